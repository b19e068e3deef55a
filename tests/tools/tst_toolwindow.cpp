/*
 * Checks the tool window that stacks serial, TCP server and TCP client pages behind a list. It
 * covers the window's starting size, flags and page, how rows switch pages and start only the
 * shown server page's address search, that reject and updateUI shut open pages, its translated
 * texts, and that the main window's tool button keeps one parentless window that deletes itself on
 * close. Serial tests feed pseudo-terminal pairs to AutoSearchComboBox through setPortSource,
 * which is shared static state, so each such test sets it back to an empty list at the end.
 */
#include "model/DeviceDiscoveryManager.h" // first: generated protocol headers
#include "view/Mainform.h"

#include "TerminalTestUtil.h"
#include "tools/AutoSearchComboBox.h"
#include "tools/TcpServer.h"
#include "tools/frmSerialForm.h"
#include "tools/frmTcpClientForm.h"
#include "tools/frmTcpServerForm.h"
#include "tools/frmTool.h"
#include "tools/frmToolForm.h"
#include "ui_MainWindow.h"
#include "view/widgets/ListWidgetItemEx.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTranslator>
#include <QtTest>
#include "Slack.h"

using terminaltest::PtyPair;

class ToolWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsOnTheLastPageWithNoRow();
    void rowsSwitchPagesAndAddressSearches();
    void rejectLeavesEveryPageIdle();
    void updateUIShutsTheFirstPagesBeforeTheTexts();
    void showsChinese();
    void toolButtonKeepsOneWindowAndClosingDeletesIt();
};

// Keeps the application running when windows close, lists no serial ports, and shortens the
// discovery search and retry windows to 50 ms for the whole run.
void ToolWindowTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    AutoSearchComboBox::setPortSource([] { return QStringList(); });
    model::DiscoveryTimings timings;
    timings.searchWindowMs = 50;
    timings.retryWindowMs = 50;
    model::DeviceDiscoveryManager::Instance()->SetTimings(timings);
}

// A fresh window shows page_tcpClient2 with no row selected among six rows, and stays hidden until
// shown.
void ToolWindowTest::startsOnTheLastPageWithNoRow()
{
    frmTool window;
    Ui::frmTool* ui = window.form();
    QCOMPARE(window.objectName(), QString("frmTool"));
    QCOMPARE(window.windowTitle(), QString("Tool"));
    QCOMPARE(window.size(), QSize(800, 600));
    QCOMPARE(window.minimumSize(), QSize(600, 400));
    // Qt adds the title and system menu hints itself; no context-help button.
    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint) && flags.testFlag(Qt::WindowMaximizeButtonHint)
            && flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(ui->stackedWidget_toolSelect->currentWidget(), ui->page_tcpClient2);
    QCOMPARE(ui->listWidget_tool->currentRow(), -1);
    QCOMPARE(ui->listWidget_tool->count(), 6);
    QCOMPARE(ui->listWidget_tool->styleSheet().size(), 255);
    QVERIFY(!window.isVisible());
}

// Row 2 shows the first server page and starts only its 200 ms address search; row 3 moves the
// running search to the second server page; row 0, a serial page, stops both.
void ToolWindowTest::rowsSwitchPagesAndAddressSearches()
{
    frmTool window;
    Ui::frmTool* ui = window.form();
    QTimer* first = ui->page_tcpServer->form()->cboxListenIP->searchTimer;
    QTimer* second = ui->page_tcpServer2->form()->cboxListenIP->searchTimer;
    ui->listWidget_tool->setCurrentRow(2);
    QCOMPARE(ui->stackedWidget_toolSelect->currentWidget(), ui->page_tcpServer);
    QVERIFY(first->isActive() && !second->isActive());
    QCOMPARE(first->interval(), 200);
    ui->listWidget_tool->setCurrentRow(3);
    QVERIFY(!first->isActive() && second->isActive());
    ui->listWidget_tool->setCurrentRow(0);
    QCOMPARE(ui->stackedWidget_toolSelect->currentWidget(), ui->page_serial);
    QVERIFY(!first->isActive() && !second->isActive());
}

void ToolWindowTest::rejectLeavesEveryPageIdle()
{
    PtyPair one;
    PtyPair two;
    QVERIFY(one.ready && two.ready);
    const QStringList names{one.a, two.a};
    AutoSearchComboBox::setPortSource([names] { return names; });
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));

    frmTool window;
    window.show();
    Ui::frmTool* ui = window.form();
    // Index 1 makes the second serial page open the second pty, so both pages hold different
    // devices.
    ui->page_serial2->form()->cmbSerialPort->setCurrentIndex(1);
    frmSerial* serials[] = {ui->page_serial, ui->page_serial2};
    frmTcpServer* servers[] = {ui->page_tcpServer, ui->page_tcpServer2};
    frmTcpClient* clients[] = {ui->page_tcpClient, ui->page_tcpClient2};
    for (frmSerial* page : serials) {
        page->form()->btnSwitch->click();
        QVERIFY(page->port()->isOpen());
    }
    for (frmTcpServer* page : servers) {
        page->form()->cboxListenIP->setCurrentText("127.0.0.1");
        page->form()->txtListenPort->setText("0");
        page->form()->btnListen->click();
        QVERIFY(page->isListening());
    }
    for (frmTcpClient* page : clients) {
        page->form()->txtServerIP->setText("127.0.0.1");
        page->form()->txtServerPort->setText(QString::number(peer.serverPort()));
        page->form()->btnConnect->click();
        QTRY_COMPARE(page->form()->btnConnect->text(), QString("Disconnect"));
    }
    // The port is captured before reject so it can be bound again afterwards.
    const quint16 listened = ui->page_tcpServer2->server()->serverPort();
    // Showing the second server page starts its address search, so the check below also proves
    // that reject stops it.
    ui->listWidget_tool->setCurrentRow(3);

    // Reject must close both serial ports, stop both servers, disconnect both clients and stop the
    // search timer.
    window.reject();
    QVERIFY(!window.isVisible());
    for (frmSerial* page : serials) {
        QVERIFY(!page->port()->isOpen());
        QCOMPARE(page->form()->btnSwitch->text(), QString("Open"));
        QVERIFY(page->form()->cmbBaudRate->isEnabled());
    }
    for (frmTcpServer* page : servers)
        QVERIFY(!page->server()->isListening());
    for (frmTcpClient* page : clients)
        QCOMPARE(page->socket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!ui->page_tcpServer2->form()->cboxListenIP->searchTimer->isActive());

    // Reopening the same pty and binding the same port show that the resources were released.
    QSerialPort again(two.a);
    QVERIFY(again.open(QIODevice::ReadWrite));
    QTcpServer reuse;
    QVERIFY(reuse.listen(QHostAddress::LocalHost, listened));
    AutoSearchComboBox::setPortSource([] { return QStringList(); });
}

void ToolWindowTest::updateUIShutsTheFirstPagesBeforeTheTexts()
{
    PtyPair pty;
    QVERIFY(pty.ready);
    const QStringList names{pty.a};
    AutoSearchComboBox::setPortSource([names] { return names; });
    frmTool window;
    frmSerial* page = window.form()->page_serial;
    page->form()->btnSwitch->click();
    QVERIFY(page->port()->isOpen());
    // updateUI closes the open serial page and resets its button to "Open" before it resets the
    // texts.
    window.updateUI();
    QVERIFY(!page->port()->isOpen());
    QCOMPARE(page->form()->btnSwitch->text(), QString("Open"));
    AutoSearchComboBox::setPortSource([] { return QStringList(); });
}

void ToolWindowTest::showsChinese()
{
    QTranslator chinese;
    // TRANSLATION_QM names the compiled translation file; the translator is removed at the end so
    // the other tests see the untranslated texts.
    QVERIFY(chinese.load(QStringLiteral(TRANSLATION_QM)));
    QCoreApplication::installTranslator(&chinese);
    frmTool window;
    QCOMPARE(window.windowTitle(), QString::fromUtf8("工具"));
    QCOMPARE(window.form()->page_tcpServer->form()->btnListen->text(), QString::fromUtf8("监听"));
    QCOMPARE(window.form()->page_serial->form()->lblSend->text(), QString::fromUtf8("发:0"));
    // The translated serial error ends in "\n" where the source text ends in "\r\n".
    QCOMPARE(QCoreApplication::translate("frmSerial", "Open Serial Port error!!!  \r\n"),
             QString::fromUtf8("打开串口错误!!!  \n"));
    QCOMPARE(QCoreApplication::translate("TcpServer", "Client offline"), QString::fromUtf8("客户端离线"));
    QCoreApplication::removeTranslator(&chinese);
}

void ToolWindowTest::toolButtonKeepsOneWindowAndClosingDeletesIt()
{
    auto window = std::make_unique<view::Mainform>();
    window->init();
    auto tools = [&] {
        QList<frmTool*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* tool = qobject_cast<frmTool*>(widget))
                found << tool;
        }
        return found;
    };
    // init creates one hidden frmTool as a child of the main window.
    QCOMPARE(window->findChildren<frmTool*>().size(), 1);
    QVERIFY(!window->findChild<frmTool*>()->isVisible());
    // Two presses still leave one top-level tool window, shown and with no parent.
    window->form()->btn_tool->click();
    window->form()->btn_tool->click();
    QCOMPARE(tools().size(), 1);
    QPointer<frmTool> shown = tools().first();
    QVERIFY(shown->isVisible());
    QVERIFY(!shown->parent());

    // Closing the main window makes the tool window delete itself, which QPointer sees as null.
    window->form()->btn_close->click();
    QTRY_VERIFY(!shown);
    QVERIFY(tools().isEmpty());
}

QTEST_MAIN(ToolWindowTest)
#include "tst_toolwindow.moc"
