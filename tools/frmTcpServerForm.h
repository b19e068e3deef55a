/*
 * Builds the TCP-server page's widgets. The shared endpoint builder lays out a non-editable
 * AutoSearchTcpComboBox for the listen address, the port box and the Listen button. Below them a
 * bottom-tabbed widget holds the shared TCP options on its first tab. The second tab holds the
 * peer list, the "To all clients" box, the count labels and the shut-down button, and the log
 * column fills the right. retranslateUi sets every caption, including the Listen button's, which
 * frmTcpServer reads as its listening state, so calling it on a listening page puts that caption
 * back to "Listen".
 */
#pragma once

#include "tools/FormParts.h"
#include "tools/AutoSearchTcpComboBox.h"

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

class frmTcpServer : public formparts::TcpOptions
{
public:
    QLabel* labListenIP;
    AutoSearchTcpComboBox* cboxListenIP;
    QLabel* labListenPort;
    QLineEdit* txtListenPort;
    QPushButton* btnListen;
    QTabWidget* tabWidget;
    QWidget* tabOperate;
    QWidget* tabClient;
    QPushButton* btnClose;
    QListWidget* listWidget;
    QCheckBox* ckSelectAll;
    QLabel* labCount;
    QLabel* labCount_2;
    QTextEdit* txtMain;
    QPushButton* btnSend;
    QTextEdit* txtSend;

    void setupUi(QWidget* page)
    {
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("frmTcpServer"));
        page->resize(800, 600);
        page->setFont(formparts::timesFont(10));
        auto* columns = new QHBoxLayout(page);
        auto* left = new QVBoxLayout;
        cboxListenIP = new AutoSearchTcpComboBox(page);
        cboxListenIP->setObjectName(QStringLiteral("cboxListenIP"));
        // Not editable: only the addresses put into the list can be chosen.
        cboxListenIP->setEditable(false);
        formparts::EndpointWidgets listen;
        left->addWidget(formparts::buildEndpointBox(
            page, cboxListenIP,
            {"labListenIP", "labListenPort", "txtListenPort", "btnListen", ":/tool/tool/listen.svg"}, listen));
        // Copied out of the struct the builder filled, so the page and retranslateUi reach them by
        // name.
        labListenIP = listen.addressCaption;
        labListenPort = listen.portCaption;
        txtListenPort = listen.port;
        btnListen = listen.button;

        tabWidget = new QTabWidget(page);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        tabWidget->setDocumentMode(true);
        tabWidget->setTabPosition(QTabWidget::South);
        tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab { width: 130px; height: 40px; }"));
        // Created without a parent; addTab reparents both tabs into the tab widget.
        tabOperate = new QWidget;
        tabOperate->setObjectName(QStringLiteral("tabOperate"));
        // The options layout fills the inherited TcpOptions members, the same way the client page
        // does.
        tabOperate->setLayout(formparts::buildTcpOptions(tabOperate, *this));
        tabClient = new QWidget;
        tabClient->setObjectName(QStringLiteral("tabClient"));
        auto* clients = new QVBoxLayout(tabClient);
        listWidget = new QListWidget(tabClient);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setFont(formparts::timesFont(11));
        ckSelectAll = new QCheckBox(tabClient);
        ckSelectAll->setObjectName(QStringLiteral("ckSelectAll"));
        // Checked at start, so sending and shutting down go to every peer until it is unchecked.
        ckSelectAll->setChecked(true);
        auto* countRow = new QHBoxLayout;
        labCount = new QLabel(tabClient);
        labCount->setObjectName(QStringLiteral("labCount"));
        labCount->setAlignment(Qt::AlignCenter);
        labCount->setFont(formparts::timesFont(12));
        // Placeholder until the first connect or disconnect, when the page writes the list size.
        labCount->setText(QStringLiteral("0 "));
        labCount_2 = new QLabel(tabClient);
        labCount_2->setObjectName(QStringLiteral("labCount_2"));
        labCount_2->setAlignment(Qt::AlignCenter);
        countRow->addWidget(labCount);
        countRow->addWidget(labCount_2);
        // A picture button that closes the selected peer, or every peer while "To all clients" is
        // checked.
        btnClose = formparts::pictureButton("btnClose", QStringLiteral(":/tool/tool/shutdown.svg"), tabClient);
        clients->addWidget(listWidget, 1);
        clients->addWidget(ckSelectAll);
        clients->addLayout(countRow);
        clients->addWidget(btnClose);
        // Titles are left empty here and set in retranslateUi.
        tabWidget->addTab(tabOperate, QString());
        tabWidget->addTab(tabClient, QString());
        // The page opens on the options tab.
        tabWidget->setCurrentIndex(0);
        left->addWidget(tabWidget, 1);

        auto* leftWidget = new QWidget(page);
        leftWidget->setLayout(left);
        // The left column is capped at 300 px; the log column with stretch 1 takes the rest.
        leftWidget->setMaximumWidth(300);
        columns->addWidget(leftWidget);
        columns->addLayout(formparts::buildLogColumn(page, txtMain, btnSend, txtSend), 1);
        retranslateUi(page);
        QMetaObject::connectSlotsByName(page);
    }

    void retranslateUi(QWidget* page)
    {
        // Every text is looked up under the frmTcpServer context, the same one passed to
        // retranslateTcpOptions.
        const auto tr = [](const char* source) { return QCoreApplication::translate("frmTcpServer", source); };
        page->setWindowTitle(tr("Form"));
        formparts::retranslateTcpOptions(*this, "frmTcpServer");
        // Finding the tabs through indexOf keeps the titles right whatever order they were added
        // in.
        tabWidget->setTabText(tabWidget->indexOf(tabOperate), tr("Server"));
        tabWidget->setTabText(tabWidget->indexOf(tabClient), tr("Client"));
        ckSelectAll->setText(tr("To all clients"));
        btnClose->setText(tr("Shut down"));
        labCount_2->setText(tr("Clients"));
        btnSend->setText(tr("Send"));
        labListenIP->setText(tr("ListenIP"));
        labListenPort->setText(tr("ListenPort"));
        btnListen->setText(tr("Listen"));
    }
};

} // namespace Ui
