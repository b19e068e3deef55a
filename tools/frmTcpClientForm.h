/*
 * Builds the widget tree of a TCP-client terminal page and sets its translatable texts. setupUi
 * creates the server-address line edit itself and hands it to the shared endpoint-box builder.
 * That builder returns the port field, both captions and the connect button through an
 * EndpointWidgets struct, and they are copied into the named members. The options group fills the
 * inherited TcpOptions members, and the log column comes from another shared builder.
 * retranslateUi writes into those members, so it only works after setupUi, which calls it once
 * before connecting slots by name.
 */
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
        // An existing object name is kept; only an unnamed page gets the default.
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("frmTcpClient"));
        page->resize(800, 600);
        page->setFont(formparts::timesFont(10));
        auto* columns = new QHBoxLayout(page);
        auto* left = new QVBoxLayout;
        txtServerIP = new QLineEdit(page);
        txtServerIP->setObjectName(QStringLiteral("txtServerIP"));
        formparts::EndpointWidgets server;
        left->addWidget(formparts::buildEndpointBox(
            page, txtServerIP,
            {"labServerIP", "labServerPort", "txtServerPort", "btnConnect", ":/tool/tool/connect.svg"}, server));
        // The builder created these widgets and left them in server; copying them out lets
        // retranslateUi and the page reach them by name.
        labServerIP = server.addressCaption;
        labServerPort = server.portCaption;
        txtServerPort = server.port;
        btnConnect = server.button;
        auto* optionsBox = new QGroupBox(page);
        optionsBox->setLayout(formparts::buildTcpOptions(optionsBox, *this));
        left->addWidget(optionsBox, 1);
        auto* leftWidget = new QWidget(page);
        leftWidget->setLayout(left);
        // The left column is capped at 300 px, and the log column, added with stretch 1, takes the
        // rest of the width.
        leftWidget->setMaximumWidth(300);
        columns->addWidget(leftWidget);
        columns->addLayout(formparts::buildLogColumn(page, txtMain, btnSend, txtSend), 1);
        retranslateUi(page);
        // Runs last, when every child has its object name, so on_<name>_<signal> slots of the page
        // match.
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi(QWidget* page)
    {
        // Every text here is looked up under the frmTcpClient context, the same one handed to
        // retranslateTcpOptions.
        const auto tr = [](const char* source) { return QCoreApplication::translate("frmTcpClient", source); };
        page->setWindowTitle(tr("Form"));
        labServerIP->setText(tr("ServerIP"));
        labServerPort->setText(tr("ServerPort"));
        btnConnect->setText(tr("Connect"));
        formparts::retranslateTcpOptions(*this, "frmTcpClient");
        btnSend->setText(tr("Send"));
    }
};

} // namespace Ui
