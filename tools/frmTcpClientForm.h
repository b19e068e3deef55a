#pragma once

#include "tools/FormParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace Ui {

class frmTcpClient : public formparts::TcpOptions
{
public:
    QLabel* labServerIP;
    QLineEdit* txtServerIP;
    QLabel* labServerPort;
    QLineEdit* txtServerPort;
    QPushButton* btnConnect;
    QTextEdit* txtMain;
    QPushButton* btnSend;
    QTextEdit* txtSend;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("frmTcpClient"));
        page->resize(800, 600);
        page->setFont(formparts::timesFont(10));
        auto* columns = new QHBoxLayout(page);
        auto* left = new QVBoxLayout;
        auto* serverBox = new QGroupBox(page);
        auto* server = new QGridLayout(serverBox);
        labServerIP = new QLabel(serverBox);
        labServerIP->setObjectName(QStringLiteral("labServerIP"));
        txtServerIP = new QLineEdit(serverBox);
        txtServerIP->setObjectName(QStringLiteral("txtServerIP"));
        txtServerIP->setFont(formparts::timesFont(11));
        labServerPort = new QLabel(serverBox);
        labServerPort->setObjectName(QStringLiteral("labServerPort"));
        txtServerPort = new QLineEdit(serverBox);
        txtServerPort->setObjectName(QStringLiteral("txtServerPort"));
        txtServerPort->setFont(formparts::timesFont(11));
        btnConnect = formparts::pictureButton("btnConnect", QStringLiteral(":/tool/tool/connect.svg"),
                                              serverBox);
        btnConnect->setMinimumHeight(50);
        server->addWidget(labServerIP, 0, 0);
        server->addWidget(txtServerIP, 0, 1);
        server->addWidget(labServerPort, 1, 0);
        server->addWidget(txtServerPort, 1, 1);
        server->addWidget(btnConnect, 2, 0, 1, 2);
        left->addWidget(serverBox);
        auto* optionsBox = new QGroupBox(page);
        optionsBox->setLayout(formparts::buildTcpOptions(optionsBox, *this));
        left->addWidget(optionsBox, 1);
        auto* leftWidget = new QWidget(page);
        leftWidget->setLayout(left);
        leftWidget->setMaximumWidth(300);
        columns->addWidget(leftWidget);
        columns->addLayout(formparts::buildLogColumn(page, txtMain, btnSend, txtSend), 1);
        retranslateUi(page);
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi(QWidget* page)
    {
        const auto tr = [](const char* source) {
            return QCoreApplication::translate("frmTcpClient", source);
        };
        page->setWindowTitle(tr("Form"));
        labServerIP->setText(tr("ServerIP"));
        labServerPort->setText(tr("ServerPort"));
        btnConnect->setText(tr("Connect"));
        ckHexSend->setText(tr("Hex Send"));
        ckHexReceive->setText(tr("Hex Recv"));
        chkTimSend->setText(tr("Cycle"));
        lblMs->setText(tr("ms"));
        btnClear->setText(tr("Clear"));
        lblSend->setText(tr("TX:0"));
        lblReceive->setText(tr("RX:0"));
        btnSend->setText(tr("Send"));
    }
};

} // namespace Ui
