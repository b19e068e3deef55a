#include "TerminalTestUtil.h"

#include "MessageBoxAnswerer.h"
#include "tools/HexText.h"
#include "tools/TcpServer.h"
#include "tools/TerminalLog.h"
#include "tools/frmTcpClient.h"
#include "tools/frmTcpClientForm.h"
#include "tools/frmTcpServer.h"
#include "tools/frmTcpServerForm.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QTcpSocket>
#include <QtTest>
#include "Slack.h"

#include <memory>
#include <vector>

using terminaltest::lineColour;
using terminaltest::logLines;

namespace {

const QColor kSend("darkgreen");
const QColor kReceive("red");

// A listening peer for the client page; accepted sockets stay with it.
struct Peer
{
    Peer() { listening = server.listen(QHostAddress::LocalHost, 0); }
    QTcpSocket* accept()
    {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(test::waitMs(5000)))
            return nullptr;
        return server.nextPendingConnection();
    }
    QTcpServer server;
    bool listening = false;
};

bool connectClient(frmTcpClient& page, quint16 port)
{
    page.form()->txtServerIP->setText(" 127.0.0.1 ");
    page.form()->txtServerPort->setText(QString::number(port));
    page.form()->btnConnect->click();
    // Until the attempt has ended either way: a refused one need not wait out the slack.
    const bool ended = QTest::qWaitFor(
        [&] {
            const QAbstractSocket::SocketState state = page.socket()->state();
            return state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState;
        },
        test::waitMs(5000));
    return ended && page.form()->btnConnect->text() == "Disconnect";
}

// A client page connected to a peer on loopback, with the peer's accepted socket.
struct ConnectedClient
{
    ConnectedClient()
    {
        if (peer.listening && connectClient(page, peer.server.serverPort()))
            accepted = peer.accept();
    }
    Peer peer;
    frmTcpClient page;
    QTcpSocket* accepted = nullptr;
};

bool listenOn(frmTcpServer& page, const QString& port = "0")
{
    page.form()->cboxListenIP->setCurrentText("127.0.0.1");
    page.form()->txtListenPort->setText(port);
    page.form()->btnListen->click();
    return page.isListening();
}

std::unique_ptr<QTcpSocket> peerOf(frmTcpServer& page)
{
    auto peer = std::make_unique<QTcpSocket>();
    const int before = page.form()->listWidget->count();
    peer->connectToHost(QHostAddress::LocalHost, page.server()->serverPort());
    if (!peer->waitForConnected(test::waitMs(5000))
        || !QTest::qWaitFor([&] { return page.form()->listWidget->count() == before + 1; }, test::waitMs(5000)))
        return nullptr;
    return peer;
}

// Either TCP page ("client" or "server") connected to a far end on loopback; both pages are
// set up so that a test reads the same for either. `page` stays null when a step failed.
struct ConnectedPage
{
    explicit ConnectedPage(const QString& kind)
    {
        if (!link.accepted || !listenOn(server) || !(serverPeer = peerOf(server)))
            return;
        page = kind == "client" ? static_cast<QWidget*>(&link.page) : &server;
        farEnd = kind == "client" ? link.accepted : serverPeer.get();
    }
    ConnectedClient link;
    frmTcpServer server;
    std::unique_ptr<QTcpSocket> serverPeer;
    QWidget* page = nullptr;
    QTcpSocket* farEnd = nullptr;
};

QString peerText(const QTcpSocket& peer)
{
    return QString("[127.0.0.1:%1]").arg(peer.localPort());
}

// The log rules are the same in both TCP pages; tests that only log run against either.
std::unique_ptr<QWidget> makePage(const QString& kind)
{
    if (kind == "client")
        return std::make_unique<frmTcpClient>();
    return std::make_unique<frmTcpServer>();
}

void appendTo(QWidget* page, int type, const QString& data)
{
    QVERIFY(QMetaObject::invokeMethod(page, "append", Q_ARG(int, type), Q_ARG(QString, data)));
}

QTextEdit* logOf(QWidget* page)
{
    return page->findChild<QTextEdit*>("txtMain");
}

// A shown page of either TCP kind whose log gets numbered lines.
struct ShownLog
{
    explicit ShownLog(const QString& kind)
        : page(makePage(kind))
        , view(logOf(page.get()))
        , bar(view->verticalScrollBar())
        , log(page->findChild<TerminalLog*>())
    {
        page->resize(800, 500);
        page->show();
        exposed = QTest::qWaitForWindowExposed(page.get(), test::waitMs(5000));
    }
    void write(int lines)
    {
        const QString filler(60, QLatin1Char('x'));
        for (int i = 0; i < lines; ++i, ++written)
            appendTo(page.get(), 1, QString("line %1 %2").arg(written).arg(filler));
    }
    // Writes `lines` lines to the view at once, then one more by the log's own timer, which
    // comes while the document may still be laying out the first ones.
    void writeAndOneMore(int lines)
    {
        write(lines);
        log->flush();
        write(1);
    }
    QString newest() const { return QString(": line %1 ").arg(written - 1); }
    bool holdsNewest() const { return view->document()->lastBlock().text().contains(newest()); }
    QString lineAt(int y) const { return view->cursorForPosition(QPoint(5, y)).block().text(); }
    bool showsNewest() const
    {
        return bar->value() == bar->maximum() && lineAt(view->viewport()->height() - 5).contains(newest());
    }
    // The line in the middle of the view and the height in the view of that line's middle.
    std::pair<QString, int> lineInSight() const
    {
        const QTextBlock block = view->cursorForPosition(QPoint(5, view->viewport()->height() / 2)).block();
        const QRectF rect = view->document()->documentLayout()->blockBoundingRect(block);
        return {block.text(), qRound(rect.center().y()) - bar->value()};
    }
    void clickClear() { page->findChild<QPushButton*>("btnClear")->click(); }

    std::unique_ptr<QWidget> page;
    QTextEdit* view;
    QScrollBar* bar;
    TerminalLog* log;
    bool exposed = false;
    int written = 0;
};

} // namespace

class TcpTerminalsTest : public QObject
{
    Q_OBJECT

private slots:
    void refusedConnectIsOneReceiveLine();
    void connectedClientLocksItsAddressUntilThePeerCloses();
    void clientShowsTextToTheFirstZeroByte();
    void clientHexSendWithoutValidPairsSendsNothing();
    void zeroIntervalAgainstAStalledPeerStaysBounded();

    void serverListsPeersFromOneHostByPort();
    void serverSendsToAllOrToTheSelectedRow();
    void serverListenPortText_data();
    void serverListenPortText();
    void vanishedAddressStopsOnlyAListeningPage();

    void logLinesArePlainAndOneEach_data();
    void logLinesArePlainAndOneEach();
    void lineCountIsSharedByPagesOfOneClass_data();
    void lineCountIsSharedByPagesOfOneClass();

    void refusedHexTextIsToldAndNotSent_data();
    void refusedHexTextIsToldAndNotSent();
    void serverTellsSkippedSendsOncePerStalledPeer();
    void floodIsCountedToTheByte_data();
    void floodIsCountedToTheByte();
    void shownHexIsThatOfTheWholeConversion_data();
    void shownHexIsThatOfTheWholeConversion();
    void sentBytesFollowTheSendBoxAndTheHexBox_data();
    void sentBytesFollowTheSendBoxAndTheHexBox();
    void lineTimeIsTheLocalTime();
    void logKeepsTheNewestLinesThroughBursts();
    void shownLogFollowsItsEnd();
    void followingOutlastsEveryRoadOfTheLog_data();
    void followingOutlastsEveryRoadOfTheLog();
    void scrolledUpLogStaysUntilTheUserReturns_data();
    void scrolledUpLogStaysUntilTheUserReturns();
};

void TcpTerminalsTest::refusedConnectIsOneReceiveLine()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    frmTcpClient page;
    QVERIFY(!connectClient(page, port));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Receive: Server disconnected Connection refused"));
    QCOMPARE(lineColour(page.form()->txtMain, 0), kReceive);
    QCOMPARE(page.form()->btnConnect->text(), QString("Connect"));
    QVERIFY(page.form()->txtServerIP->isEnabled());
}

void TcpTerminalsTest::connectedClientLocksItsAddressUntilThePeerCloses()
{
    Peer peer;
    QVERIFY(peer.listening);
    frmTcpClient page;
    QVERIFY(connectClient(page, peer.server.serverPort()));
    QVERIFY(!page.form()->txtServerIP->isEnabled());
    QVERIFY(!page.form()->txtServerPort->isEnabled());
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: Server connection "));

    QTcpSocket* accepted = peer.accept();
    QVERIFY(accepted);
    accepted->close();
    QTRY_COMPARE(page.form()->btnConnect->text(), QString("Connect"));
    QVERIFY(page.form()->txtServerIP->isEnabled());
    QVERIFY(page.form()->txtServerPort->isEnabled());
    page.form()->txtSend->setPlainText("late");
    page.form()->btnSend->click();
    QCOMPARE(page.sentBytes(), 0);
}

void TcpTerminalsTest::clientShowsTextToTheFirstZeroByte()
{
    ConnectedClient link;
    QVERIFY(link.accepted);
    frmTcpClient& page = link.page;
    QTcpSocket* accepted = link.accepted;
    accepted->write(QByteArray("\x31\x00\x32", 3));
    QTRY_COMPARE(page.form()->lblReceive->text(), QString("RX:3"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);
    QVERIFY(logLines(page.form()->txtMain).at(1).endsWith("Receive: 1"));

    page.form()->ckHexReceive->setChecked(true);
    accepted->write(QByteArray("\x0a\x1b"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 3);
    QVERIFY(logLines(page.form()->txtMain).at(2).endsWith("Receive: 0A 1B"));
}

void TcpTerminalsTest::clientHexSendWithoutValidPairsSendsNothing()
{
    ConnectedClient link;
    QVERIFY(link.accepted);
    frmTcpClient& page = link.page;
    QTcpSocket* accepted = link.accepted;
    page.form()->ckHexSend->setChecked(true);
    page.form()->txtSend->setPlainText("xyz");
    page.form()->btnSend->click();
    page.form()->txtSend->setPlainText("0a\n1b");
    page.form()->btnSend->click();
    QByteArray arrived;
    QTRY_COMPARE(arrived += accepted->readAll(), QByteArray("\x0a\x1b"));
    QCOMPARE(page.form()->lblSend->text(), QString("TX:2"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 3);
    QVERIFY(
        logLines(page.form()->txtMain).at(1).endsWith("Send: \"xyz\" not sent: position 1 is not a hexadecimal digit"));
    QCOMPARE(lineColour(page.form()->txtMain, 1), kReceive);
    QVERIFY(logLines(page.form()->txtMain).at(2).endsWith("Send: 0A 1B "));
    QCOMPARE(lineColour(page.form()->txtMain, 2), kSend);
}

void TcpTerminalsTest::zeroIntervalAgainstAStalledPeerStaysBounded()
{
    ConnectedClient link;
    QVERIFY(link.accepted);
    frmTcpClient& page = link.page;
    QTcpSocket* accepted = link.accepted;
    accepted->setReadBufferSize(1024); // reads next to nothing, so the link backs up

    const QString block(64 * 1024, QLatin1Char('x'));
    page.form()->txtSend->setPlainText(block);
    page.form()->txtSendMs->setText("abc");
    page.form()->chkTimSend->setChecked(true);
    QVERIFY(!page.form()->txtSendMs->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(page.socket()->bytesToWrite() > 1024 * 1024, test::waitMs(20000));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QTest::qWait(10);
        QVERIFY(page.socket()->bytesToWrite() <= 1024 * 1024 + block.size());
    }
    page.form()->chkTimSend->setChecked(false);
    QVERIFY(page.form()->txtSendMs->isEnabled());

    // The skipping streak is told once, in the error colour.
    page.findChild<TerminalLog*>()->flush();
    const QStringList lines = logLines(page.form()->txtMain);
    const QStringList skipped = lines.filter("Sending skipped: ");
    QCOMPARE(skipped.size(), 1);
    QVERIFY(skipped[0].contains(QRegularExpression("Send: Sending skipped: \\d+ bytes are still unwritten$")));
    QCOMPARE(lineColour(page.form()->txtMain, lines.indexOf(skipped[0])), kReceive);
}

void TcpTerminalsTest::serverListsPeersFromOneHostByPort()
{
    frmTcpServer page;
    QVERIFY(listenOn(page));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: Listen succeed"));
    auto first = peerOf(page);
    auto second = peerOf(page);
    QVERIFY(first && second);
    QCOMPARE(page.form()->labCount->text(), QString("2"));
    QCOMPARE(page.form()->listWidget->item(1)->text(), QString("127.0.0.1:%1").arg(second->localPort()));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 3);
    QVERIFY(logLines(page.form()->txtMain).at(1).endsWith(peerText(*first) + " Client online"));
    QCOMPARE(lineColour(page.form()->txtMain, 2), kSend);

    const QString firstPeer = peerText(*first);
    first->close();
    QTRY_COMPARE(page.form()->labCount->text(), QString("1"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 4);
    QVERIFY(logLines(page.form()->txtMain).at(3).endsWith(firstPeer + " Client offline"));
    QCOMPARE(lineColour(page.form()->txtMain, 3), kReceive);
    QCOMPARE(page.sentBytes(), 0);
}

void TcpTerminalsTest::serverSendsToAllOrToTheSelectedRow()
{
    frmTcpServer page;
    QVERIFY(listenOn(page));
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(peerOf(page));
        QVERIFY(peers.back());
    }
    page.form()->txtSend->setPlainText("hi");
    page.form()->btnSend->click();
    QCOMPARE(page.form()->lblSend->text(), QString("TX:6"));
    for (auto& peer : peers) {
        QByteArray arrived;
        QTRY_COMPARE(arrived += peer->readAll(), QByteArray("hi"));
    }

    page.form()->ckSelectAll->setChecked(false);
    page.form()->listWidget->clearSelection();
    page.form()->btnSend->click();
    page.form()->btnClose->click();
    QCOMPARE(page.sentBytes(), 6);
    QCOMPARE(page.form()->listWidget->count(), 3);

    page.form()->listWidget->setCurrentRow(1);
    page.form()->btnSend->click();
    QCOMPARE(page.sentBytes(), 8);
    QByteArray arrived;
    QTRY_COMPARE(arrived += peers[1]->readAll(), QByteArray("hi"));
    page.form()->btnClose->click();
    QTRY_COMPARE(peers[1]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(page.form()->listWidget->count(), 2);

    page.form()->ckSelectAll->setChecked(true);
    page.form()->btnClose->click();
    QTRY_COMPARE(page.form()->listWidget->count(), 0);
    QCOMPARE(page.form()->labCount->text(), QString("0"));
}

void TcpTerminalsTest::serverListenPortText_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("listens");
    QTest::newRow("not a number: the platform picks") << "x" << true;
    QTest::newRow("out of range") << "70000" << false;
}

void TcpTerminalsTest::serverListenPortText()
{
    QFETCH(QString, port);
    QFETCH(bool, listens);
    frmTcpServer page;
    test::MessageBoxAnswerer answerer;
    QCOMPARE(listenOn(page, port), listens);
    QCOMPARE(page.server()->isListening(), listens);
    if (listens) {
        QVERIFY(page.server()->serverPort() != 0);
        QCOMPARE(page.form()->btnListen->text(), QString("Close"));
        QVERIFY(!page.form()->txtListenPort->isEnabled());
        QVERIFY(answerer.boxes.isEmpty());
    } else {
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QString("error"));
        QCOMPARE(answerer.boxes[0].text, QString("Open Port error!!!  \r\n"));
        QCOMPARE(page.form()->btnListen->text(), QString("Listen"));
    }
}

void TcpTerminalsTest::vanishedAddressStopsOnlyAListeningPage()
{
    frmTcpServer page;
    test::MessageBoxAnswerer answerer;
    emit page.form()->cboxListenIP->ipChange();
    QVERIFY(!page.isListening());
    QVERIFY(!page.server()->isListening());

    QVERIFY(listenOn(page));
    auto peer = peerOf(page);
    QVERIFY(peer);
    emit page.form()->cboxListenIP->ipChange();
    QVERIFY(!page.server()->isListening());
    QCOMPARE(page.form()->btnListen->text(), QString("Listen"));
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(answerer.boxes.isEmpty());
}

void TcpTerminalsTest::logLinesArePlainAndOneEach_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("client") << "client";
    QTest::newRow("server") << "server";
}

void TcpTerminalsTest::logLinesArePlainAndOneEach()
{
    QFETCH(QString, kind);
    auto page = makePage(kind);
    appendTo(page.get(), 0, "a\r\nb");
    appendTo(page.get(), 1, "<b>x</b>");
    QTRY_COMPARE(logLines(logOf(page.get())).size(), 2);
    const QRegularExpression stamp("^Time\\[\\d\\d:\\d\\d:\\d\\d \\d\\d\\d\\] Send: ab$");
    QVERIFY(stamp.match(logLines(logOf(page.get())).at(0)).hasMatch());
    QVERIFY(logLines(logOf(page.get())).at(1).endsWith("Receive: <b>x</b>"));
    QCOMPARE(lineColour(logOf(page.get()), 0), kSend);
    QCOMPARE(lineColour(logOf(page.get()), 1), kReceive);
}

void TcpTerminalsTest::lineCountIsSharedByPagesOfOneClass_data()
{
    logLinesArePlainAndOneEach_data();
}

void TcpTerminalsTest::lineCountIsSharedByPagesOfOneClass()
{
    QFETCH(QString, kind);
    auto first = makePage(kind);
    auto second = makePage(kind);
    QVERIFY(
        QMetaObject::invokeMethod(first.get(), "append", Q_ARG(int, 0), Q_ARG(QString, QString()), Q_ARG(bool, true)));
    for (int i = 0; i < 99999; ++i)
        appendTo(first.get(), 0, "line");
    appendTo(second.get(), 0, "last before the limit");
    QTRY_COMPARE(logLines(logOf(second.get())).size(), 1);
    QTRY_COMPARE(logLines(logOf(first.get())).size(), 10000);

    appendTo(second.get(), 1, "after");
    QTRY_COMPARE(logLines(logOf(second.get())).size(), 1);
    QVERIFY(logLines(logOf(second.get())).at(0).endsWith("Receive: after"));
    QCOMPARE(logLines(logOf(first.get())).size(), 10000);
}

void TcpTerminalsTest::refusedHexTextIsToldAndNotSent_data()
{
    terminaltest::addRefusedHexRows({"client", "server"});
}

void TcpTerminalsTest::refusedHexTextIsToldAndNotSent()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, told);
    ConnectedPage connected(kind);
    QVERIFY(connected.page);
    QWidget* page = connected.page;
    QTcpSocket* farEnd = connected.farEnd;
    page->findChild<QCheckBox*>("ckHexSend")->setChecked(true);
    page->findChild<QTextEdit*>("txtSend")->setPlainText(text);
    QPushButton* send = page->findChild<QPushButton*>("btnSend");
    auto* log = page->findChild<TerminalLog*>();
    log->flush();
    const int before = logLines(logOf(page)).size();

    // A cycle refusing on every tick tells once for its whole streak.
    page->findChild<QLineEdit*>("txtSendMs")->setText("5");
    page->findChild<QCheckBox*>("chkTimSend")->setChecked(true);
    QTRY_COMPARE(logLines(logOf(page)).size(), before + 1);
    QTest::qWait(100);
    page->findChild<QCheckBox*>("chkTimSend")->setChecked(false);
    log->flush();
    QCOMPARE(logLines(logOf(page)).size(), before + 1);
    QCOMPARE(logLines(logOf(page)).last().section("] ", 1), "Send: " + told);
    QCOMPARE(lineColour(logOf(page), before), kReceive);
    QCOMPARE(page->findChild<QLabel*>("lblSend")->text(), QString("TX:0"));

    // A press of Send tells again.
    send->click();
    QTRY_COMPARE(logLines(logOf(page)).size(), before + 2);
    QCOMPARE(logLines(logOf(page)).last().section("] ", 1), "Send: " + told);

    // The first bytes the far end sees are those of the next good text.
    page->findChild<QTextEdit*>("txtSend")->setPlainText("7e");
    send->click();
    QByteArray arrived;
    QTRY_COMPARE(arrived += farEnd->readAll(), QByteArray("\x7e"));
}

void TcpTerminalsTest::serverTellsSkippedSendsOncePerStalledPeer()
{
    frmTcpServer page;
    QVERIFY(listenOn(page));
    auto peer = peerOf(page);
    QVERIFY(peer);
    peer->setReadBufferSize(1024); // reads next to nothing, so the link backs up
    const QString block(64 * 1024, QLatin1Char('x'));
    page.form()->txtSend->setPlainText(block);
    page.form()->txtSendMs->setText("0");
    page.form()->chkTimSend->setChecked(true);
    const QString told = peerText(*peer) + " Sending skipped: ";
    QTRY_VERIFY_WITH_TIMEOUT(!logLines(page.form()->txtMain).filter(told).isEmpty(), test::waitMs(20000));
    QTest::qWait(300);
    page.form()->chkTimSend->setChecked(false);
    page.findChild<TerminalLog*>()->flush();
    const QStringList lines = logLines(page.form()->txtMain);
    QCOMPARE(lines.filter(told).size(), 1);
    QCOMPARE(lineColour(page.form()->txtMain, lines.indexOf(lines.filter(told).first())), kReceive);
}

void TcpTerminalsTest::floodIsCountedToTheByte_data()
{
    logLinesArePlainAndOneEach_data();
}

void TcpTerminalsTest::floodIsCountedToTheByte()
{
    QFETCH(QString, kind);
    constexpr qint64 kFlood = 48LL * 1024 * 1024;
    QByteArray chunk(1024 * 1024, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 13 + 1);
    ConnectedPage connected(kind);
    QVERIFY(connected.page);
    QWidget* page = connected.page;
    QTcpSocket* farEnd = connected.farEnd;
    page->findChild<QCheckBox*>("ckHexReceive")->setChecked(true);
    page->show();
    for (qint64 written = 0; written < kFlood; written += chunk.size())
        farEnd->write(chunk);
    const auto received = [&] { return kind == "client" ? connected.link.page.receivedBytes() : connected.server.receivedBytes(); };
    QTRY_COMPARE_WITH_TIMEOUT(received(), kFlood, test::waitMs(120000));
    QCOMPARE(page->findChild<QLabel*>("lblReceive")->text(), QString("RX:%1").arg(kFlood));
    // Every arrival is one line showing its leading bytes.
    page->findChild<TerminalLog*>()->flush();
    const QStringList lines = logLines(logOf(page)).filter("Receive: ");
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.first().contains(bytesToHexText(chunk.left(8))));

    // Arrivals are read into one buffer: a small one after the flood shows its bytes only.
    farEnd->write("BC");
    QTRY_COMPARE(received(), kFlood + 2);
    page->findChild<TerminalLog*>()->flush();
    const QString last = logLines(logOf(page)).last();
    QVERIFY2(last.endsWith(kind == "client" ? "Receive: 42 43" : QString("%1 42 43").arg(peerText(*farEnd))),
             qPrintable(last));
}

void TcpTerminalsTest::shownHexIsThatOfTheWholeConversion_data()
{
    QTest::addColumn<int>("size");
    for (int size : {0, 1, 2, 340, 341, 342, 343, 1000, 100000})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TcpTerminalsTest::shownHexIsThatOfTheWholeConversion()
{
    QFETCH(int, size);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 29 + 5);
    frmTcpClient page;
    const QString conversions[][2] = {
        {bytesToHexText(bytes), bytesToHexText(bytes, TerminalLog::kDataCharacters)},
        {spacedHexText(bytes), spacedHexText(bytes, TerminalLog::kDataCharacters)},
    };
    for (const auto& whole : conversions) {
        QVERIFY(whole[0].startsWith(whole[1]));
        appendTo(&page, 1, whole[0]);
        appendTo(&page, 1, whole[1]);
    }
    page.findChild<TerminalLog*>()->flush();
    const QStringList lines = logLines(page.form()->txtMain);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 4; i += 2)
        QCOMPARE(lines[i + 1].section("] ", 1), lines[i].section("] ", 1));
}

void TcpTerminalsTest::sentBytesFollowTheSendBoxAndTheHexBox_data()
{
    logLinesArePlainAndOneEach_data();
}

void TcpTerminalsTest::sentBytesFollowTheSendBoxAndTheHexBox()
{
    QFETCH(QString, kind);
    ConnectedPage connected(kind);
    QVERIFY(connected.page);
    QWidget* page = connected.page;
    QTcpSocket* farEnd = connected.farEnd;
    auto* box = page->findChild<QTextEdit*>("txtSend");
    auto* hex = page->findChild<QCheckBox*>("ckHexSend");
    QPushButton* send = page->findChild<QPushButton*>("btnSend");
    const auto sendAndRead = [&](qsizetype expected) {
        send->click();
        QByteArray arrived;
        if (!QTest::qWaitFor([&] { return (arrived += farEnd->readAll()).size() >= expected; }, test::waitMs(5000)))
            qWarning() << "only" << arrived << "arrived";
        return arrived;
    };

    // Each step sends what the box and the hex box say at that moment, the same text twice
    // as well as a changed one.
    hex->setChecked(true);
    box->setPlainText("41 42");
    QCOMPARE(sendAndRead(2), QByteArray("AB"));
    QCOMPARE(sendAndRead(2), QByteArray("AB"));
    box->setPlainText("43");
    QCOMPARE(sendAndRead(1), QByteArray("C"));
    hex->setChecked(false);
    QCOMPARE(sendAndRead(2), QByteArray("43"));
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(" 44");
    QCOMPARE(sendAndRead(5), QByteArray("43 44"));
    hex->setChecked(true);
    QCOMPARE(sendAndRead(2), QByteArray("CD"));
    box->setPlainText("4");
    send->click();
    box->setPlainText("45");
    QCOMPARE(sendAndRead(1), QByteArray("E"));

    page->findChild<TerminalLog*>()->flush();
    QStringList shown;
    for (const QString& line : logLines(logOf(page)).filter("Send: "))
        shown << line.section("Send: ", 1);
    const QString prefix = kind == "client" ? QString() : peerText(*farEnd) + " ";
    const QStringList expected = {"41 42 ", "41 42 ", "43 ", "43", "43 44", "43 44 ",
                                  "\"4\" not sent: the digit at position 1 has no partner", "45 "};
    QVERIFY(shown.size() >= expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString want = expected[i].startsWith('"') ? expected[i] : prefix + expected[i];
        QCOMPARE(shown[shown.size() - expected.size() + i], want);
    }
    QCOMPARE(page->findChild<QLabel*>("lblSend")->text(), QString("TX:%1").arg(2 + 2 + 1 + 2 + 5 + 2 + 1));
}

void TcpTerminalsTest::lineTimeIsTheLocalTime()
{
    // Two zones far apart, the second set while the log keeps writing: the stamp follows the
    // zone from the next second on.
    const QByteArray zone = qgetenv("TZ");
    QTextEdit view;
    qint64 count = 0;
    TerminalLog log(&view, &count);
    for (const char* name : {"UTC-5:30", "UTC+11"}) {
        qputenv("TZ", name);
        if (qstrcmp(name, "UTC+11") == 0)
            QTest::qWait(1100);
        const QTime before = QTime::currentTime();
        const QString stamp = log.timeStamp();
        const QTime after = QTime::currentTime();
        const QTime time = QTime::fromString(stamp, "HH:mm:ss zzz");
        QVERIFY2(time.isValid(), qPrintable(stamp));
        if (after < before)
            continue; // midnight in between
        QVERIFY2(before <= time && time <= after,
                 qPrintable(QString("%1: %2 not within %3 to %4").arg(name, stamp, before.toString("HH:mm:ss zzz"),
                                                                       after.toString("HH:mm:ss zzz"))));
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

void TcpTerminalsTest::logKeepsTheNewestLinesThroughBursts()
{
    // Bursts far beyond what the view keeps, written by the log's own timer and by
    // direct flushes: the view ends with an unbroken run of the newest lines, in order and in
    // their colours, at least kViewLines long (or all lines) and at most kViewSlack longer.
    QTextEdit view;
    qint64 count = 0;
    TerminalLog log(&view, &count);
    const int total = 3 * TerminalLog::kViewLines + 1234;
    const QString format = "Time[%1] %2: %3";
    int written = 0;
    auto checkNewestRun = [&view](int written) {
        const QStringList lines = logLines(&view);
        QVERIFY2(lines.size() >= qMin(written, int(TerminalLog::kViewLines)), qPrintable(QString::number(lines.size())));
        QVERIFY2(lines.size() <= TerminalLog::kViewLines + TerminalLog::kViewSlack,
                 qPrintable(QString::number(lines.size())));
        for (int i = 0; i < lines.size(); ++i) {
            const int number = written - lines.size() + i;
            QVERIFY2(lines[i].endsWith(QString(": line %1").arg(number)), qPrintable(lines[i]));
            if (i % 997 == 0)
                QCOMPARE(lineColour(&view, i), number % 3 == 0 ? kSend : kReceive);
        }
    };
    // 700 lines in the view when the next burst overflows what waits for it.
    for (const int burst : {700, TerminalLog::kViewLines + 5, 1, 2 * TerminalLog::kViewLines / 3, 4000}) {
        for (int i = 0; i < burst && written < total; ++i, ++written)
            log.append(written % 3 == 0 ? 0 : 1, QString("line %1").arg(written), format, "Send");
        const QString newest = QString(": line %1").arg(written - 1);
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(&view).isEmpty() && logLines(&view).last().endsWith(newest),
                                 test::waitMs(30000));
        checkNewestRun(written);
    }
    for (; written < total; ++written)
        log.append(written % 3 == 0 ? 0 : 1, QString("line %1").arg(written), format, "Send");
    log.flush();
    checkNewestRun(written);
    QCOMPARE(count, qint64(total));
}

void TcpTerminalsTest::shownLogFollowsItsEnd()
{
    // A shown log at its end stays there while lines keep coming, also once the oldest lines
    // are cut: after every write the line at the bottom of the view is the newest.
    QTextEdit view;
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitMs(5000)));
    qint64 count = 0;
    TerminalLog log(&view, &count);
    const QString data(200, QLatin1Char('A'));
    const int perWrite = 250;
    int written = 0;
    auto bottomLine = [&view] {
        return view.cursorForPosition(QPoint(5, view.viewport()->height() - 5)).block().text();
    };
    while (written < TerminalLog::kViewLines + 5 * perWrite) {
        for (int i = 0; i < perWrite; ++i, ++written)
            log.append(1, QString("%1 %2").arg(written).arg(data), "Time[%1] %2: %3", "Receive");
        const QString newest = QString(": %1 ").arg(written - 1);
        QTRY_VERIFY_WITH_TIMEOUT(view.document()->lastBlock().text().contains(newest), test::waitMs(30000));
        QTRY_VERIFY2_WITH_TIMEOUT(bottomLine().contains(newest), qPrintable(bottomLine().left(40)),
                                  test::waitMs(30000));
    }
    QVERIFY(view.document()->blockCount() >= TerminalLog::kViewLines);
    QVERIFY(view.document()->blockCount() <= TerminalLog::kViewLines + TerminalLog::kViewSlack);
}

void TcpTerminalsTest::followingOutlastsEveryRoadOfTheLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    for (const char* kind : {"client", "server"}) {
        for (const char* road : {"lines dropped", "oldest cut", "cleared", "line limit"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(kind, road))) << QString(kind) << QString(road);
    }
}

void TcpTerminalsTest::followingOutlastsEveryRoadOfTheLog()
{
    // A log the user has not scrolled away from shows its newest line, whatever the log does
    // to its view on the way: the scroll bar's range grows only as the document lays out a
    // large edit, after the write that made it, and further writes land before that.
    QFETCH(QString, kind);
    QFETCH(QString, road);
    ShownLog shown(kind);
    QVERIFY(shown.exposed);
    shown.writeAndOneMore(3000);
    QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));

    if (road == "lines dropped") {
        // More lines wait than the view keeps: the oldest are dropped and the view starts afresh.
        shown.writeAndOneMore(TerminalLog::kViewLines + 1);
    } else if (road == "oldest cut") {
        shown.writeAndOneMore(TerminalLog::kViewLines - 1 - shown.written);
        shown.writeAndOneMore(TerminalLog::kViewSlack + 1);
        QVERIFY(shown.view->document()->blockCount() < TerminalLog::kViewLines + TerminalLog::kViewSlack);
    } else if (road == "cleared") {
        shown.clickClear();
        shown.writeAndOneMore(TerminalLog::kViewLines);
    } else {
        QVERIFY(QMetaObject::invokeMethod(shown.page.get(), "append", Q_ARG(int, 0), Q_ARG(QString, QString()),
                                          Q_ARG(bool, true)));
        shown.write(int(TerminalLog::kLineLimit));
        shown.writeAndOneMore(TerminalLog::kViewLines / 2);
        QCOMPARE(shown.view->document()->blockCount(), TerminalLog::kViewLines / 2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));
    shown.writeAndOneMore(1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));
}

void TcpTerminalsTest::scrolledUpLogStaysUntilTheUserReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("back");
    for (const char* kind : {"client", "server"}) {
        for (const char* back : {"end key", "clear button"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(kind, back))) << QString(kind) << QString(back);
    }
}

void TcpTerminalsTest::scrolledUpLogStaysUntilTheUserReturns()
{
    // The user scrolls a few lines up with the wheel: the lines in sight stay in sight while
    // lines keep coming, while the oldest are cut, when the next cut would reach them and
    // while lines are dropped on the way; once the user is back at the end (or has emptied the
    // log), the log shows its newest line and follows its end again.
    QFETCH(QString, kind);
    QFETCH(QString, back);
    ShownLog shown(kind);
    QVERIFY(shown.exposed);
    shown.writeAndOneMore(TerminalLog::kViewLines - 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));
    QWidget* viewport = shown.view->viewport();
    QWheelEvent wheel(QPointF(50, 50), QPointF(viewport->mapToGlobal(QPoint(50, 50))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(shown.bar->value() < shown.bar->maximum());
    const auto [inSight, height] = shown.lineInSight();

    shown.writeAndOneMore(TerminalLog::kViewSlack / 2);
    QTRY_VERIFY_WITH_TIMEOUT(shown.holdsNewest(), test::waitMs(30000));
    QCOMPARE(shown.lineAt(height), inSight);
    shown.writeAndOneMore(TerminalLog::kViewSlack / 2);
    QTRY_VERIFY_WITH_TIMEOUT(shown.holdsNewest(), test::waitMs(30000));
    QVERIFY(shown.view->document()->blockCount() < TerminalLog::kViewLines + TerminalLog::kViewSlack / 2);
    QCOMPARE(shown.lineAt(height), inSight);

    shown.writeAndOneMore(TerminalLog::kViewSlack);
    QCOMPARE(shown.lineAt(height), inSight);
    QVERIFY(!shown.holdsNewest());
    shown.write(TerminalLog::kViewLines + 1);
    shown.log->flush();
    QCOMPARE(shown.lineAt(height), inSight);
    QVERIFY(!shown.holdsNewest());

    if (back == "end key") {
        QTest::keyClick(shown.view, Qt::Key_End);
        QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));
    } else {
        shown.clickClear();
    }
    shown.writeAndOneMore(TerminalLog::kViewLines + 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.showsNewest(), test::waitMs(30000));
}

QTEST_MAIN(TcpTerminalsTest)
#include "tst_tcpterminals.moc"
