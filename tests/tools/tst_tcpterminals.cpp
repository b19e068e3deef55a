/*
 * Drives the TCP client and server terminal pages over loopback through their form widgets, then
 * checks log text and colours, the byte counters and what the far end really receives. The helpers
 * build a link step by step. Peer listens and connectClient presses the client page's Connect
 * button; ConnectedClient joins the two and keeps the accepted socket. listenOn and peerOf do the
 * same for the server page, and ConnectedPage holds both kinds so one test body serves either.
 * Helpers return null or false instead of failing, so the test's own QVERIFY shows which setup
 * step broke.
 */
#include "TerminalTestUtil.h"

#include "MessageBoxAnswerer.h"
#include "tools/HexText.h"
#include "tools/TcpServer.h"
#include "tools/TerminalLog.h"
#include "tools/frmTcpClient.h"
#include "tools/frmTcpClientForm.h"
#include "tools/frmTcpServer.h"
#include "tools/frmTcpServerForm.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include "Slack.h"

#include <memory>
#include <vector>

using terminaltest::appendTo;
using terminaltest::kReceive;
using terminaltest::kSend;
using terminaltest::lineColour;
using terminaltest::logLines;
using terminaltest::logOf;

namespace {

// A listening peer for the client page; accepted sockets stay with it.
struct Peer
{
    // Port 0 lets the platform pick a free port; the result is kept in listening so callers can
    // check it instead of the constructor failing.
    Peer() { listening = server.listen(QHostAddress::LocalHost, 0); }
    QTcpSocket* accept()
    {
        // A connection already queued while the client's event loop ran is taken at once;
        // otherwise this waits up to the scaled 5 s and gives null on timeout.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(test::waitMs(5000)))
            return nullptr;
        return server.nextPendingConnection();
    }
    QTcpServer server;
    bool listening = false;
};

// The padded address text means every connect made here also goes through the page's handling of
// spaces around the IP.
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
    // A refused attempt also ends the wait, in UnconnectedState, but leaves the button on
    // "Connect", so this returns false for it.
    return ended && page.form()->btnConnect->text() == "Disconnect";
}

// A client page connected to a peer on loopback, with the peer's accepted socket.
struct ConnectedClient
{
    // Stops at the first failing step, leaving accepted null when the peer isn't listening, the
    // connect fails or no connection arrives.
    ConnectedClient()
    {
        if (peer.listening && connectClient(page, peer.server.serverPort()))
            accepted = peer.accept();
    }
    // Declared before page, so the peer listens before the page connects and is destroyed after
    // the page.
    Peer peer;
    frmTcpClient page;
    QTcpSocket* accepted = nullptr;
};

// The return value comes from the page's own isListening flag; serverListenPortText also checks
// the underlying server, since the two are separate states.
bool listenOn(frmTcpServer& page, const QString& port = "0")
{
    page.form()->cboxListenIP->setCurrentText("127.0.0.1");
    page.form()->txtListenPort->setText(port);
    page.form()->btnListen->click();
    return page.isListening();
}

// Waits until the page's peer list has grown by exactly one row, so the page has registered the
// peer before a test sends to it; null on either timeout, otherwise the caller owns the socket.
std::unique_ptr<QTcpSocket> peerOf(frmTcpServer& page)
{
    auto peer = std::make_unique<QTcpSocket>();
    // The row count is read before connecting, so a row that appears quickly is not missed.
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
    // Both links are built whatever the kind; any kind other than "client" selects the server
    // page. On any failed step, page and farEnd stay null.
    explicit ConnectedPage(const QString& kind)
    {
        if (!link.accepted || !listenOn(server) || !(serverPeer = peerOf(server)))
            return;
        // The cast gives both branches of the conditional the same pointer type.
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

} // namespace

// Each slot is one QtTest case; a slot ending in _data supplies the rows for the test of the same
// name.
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


    void refusedHexTextIsToldAndNotSent_data();
    void refusedHexTextIsToldAndNotSent();
    void serverTellsSkippedSendsOncePerStalledPeer();
    void floodIsCountedToTheByte_data();
    void floodIsCountedToTheByte();
    void shownHexIsThatOfTheWholeConversion_data();
    void shownHexIsThatOfTheWholeConversion();
    void sentBytesFollowTheSendBoxAndTheHexBox_data();
    void sentBytesFollowTheSendBoxAndTheHexBox();
};

void TcpTerminalsTest::refusedConnectIsOneReceiveLine()
{
    // Binding and then closing gives a port that nothing listens on, so the connect is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    frmTcpClient page;
    QVERIFY(!connectClient(page, port));
    // The line arrives asynchronously, and a refused connect must produce exactly one line,
    // coloured as a receive.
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
    // The expected connect line ends with a space.
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: Server connection "));

    QTcpSocket* accepted = peer.accept();
    QVERIFY(accepted);
    accepted->close();
    QTRY_COMPARE(page.form()->btnConnect->text(), QString("Connect"));
    QVERIFY(page.form()->txtServerIP->isEnabled());
    QVERIFY(page.form()->txtServerPort->isEnabled());
    // After the peer has closed, a Send press must not count any bytes.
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
    // Three bytes with a zero in the middle: RX counts all 3, while the text line at index 1
    // (index 0 is the connect line) shows only "1".
    accepted->write(QByteArray("\x31\x00\x32", 3));
    QTRY_COMPARE(page.form()->lblReceive->text(), QString("RX:3"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 2);
    QVERIFY(logLines(page.form()->txtMain).at(1).endsWith("Receive: 1"));

    page.form()->ckHexReceive->setChecked(true);
    // Built from a C string, so this is the two bytes 0A and 1B; hex receive shows them as spaced
    // uppercase pairs.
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
    // The first text is refused and the second sends two bytes across a newline, so TX:2 counts
    // only the good send. The log holds the connect line, the refusal in the receive colour, then
    // the send.
    page.form()->ckHexSend->setChecked(true);
    page.form()->txtSend->setPlainText("xyz");
    page.form()->btnSend->click();
    page.form()->txtSend->setPlainText("0a\n1b");
    page.form()->btnSend->click();
    QByteArray arrived;
    // The bytes may arrive in pieces, and QTRY re-evaluates the expression on each try, so arrived
    // builds up.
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
    // With a 1 KiB read buffer the far end stops draining, so the client's write queue grows.
    accepted->setReadBufferSize(1024); // reads next to nothing, so the link backs up

    const QString block(64 * 1024, QLatin1Char('x'));
    page.form()->txtSend->setPlainText(block);
    // The interval text is not a number, yet the timer still runs, and the interval box stays
    // locked while it does.
    page.form()->txtSendMs->setText("abc");
    page.form()->chkTimSend->setChecked(true);
    QVERIFY(!page.form()->txtSendMs->isEnabled());
    // Once more than 1 MiB is queued, the queue must never exceed 1 MiB plus one 64 KiB block
    // (1114112) for 300 ms, so sends beyond the backlog are skipped and not queued.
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
    // A single line must cover the whole skipping streak, with the count of unwritten bytes at the
    // end.
    QCOMPARE(skipped.size(), 1);
    QVERIFY(skipped[0].contains(QRegularExpression("Send: Sending skipped: \\d+ bytes are still unwritten$")));
    QCOMPARE(lineColour(page.form()->txtMain, lines.indexOf(skipped[0])), kReceive);
}

void TcpTerminalsTest::serverListsPeersFromOneHostByPort()
{
    // The log starts with the listen line, then one "Client online" line per peer, each labelled
    // with that peer's port.
    frmTcpServer page;
    QVERIFY(listenOn(page));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 1);
    QVERIFY(logLines(page.form()->txtMain).at(0).endsWith("Send: Listen succeed"));
    auto first = peerOf(page);
    auto second = peerOf(page);
    QVERIFY(first && second);
    // peerOf has already waited for each row, so the count of 2 and the second row's text can be
    // compared without retrying.
    QCOMPARE(page.form()->labCount->text(), QString("2"));
    QCOMPARE(page.form()->listWidget->item(1)->text(), QString("127.0.0.1:%1").arg(second->localPort()));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 3);
    QVERIFY(logLines(page.form()->txtMain).at(1).endsWith(peerText(*first) + " Client online"));
    QCOMPARE(lineColour(page.form()->txtMain, 2), kSend);

    // Taken before close, so the expected text does not depend on the closed socket's port.
    const QString firstPeer = peerText(*first);
    first->close();
    QTRY_COMPARE(page.form()->labCount->text(), QString("1"));
    QTRY_COMPARE(logLines(page.form()->txtMain).size(), 4);
    QVERIFY(logLines(page.form()->txtMain).at(3).endsWith(firstPeer + " Client offline"));
    QCOMPARE(lineColour(page.form()->txtMain, 3), kReceive);
    // Peers joining and leaving write log lines but send no bytes.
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
    // With select-all on, one click sends "hi" to each of the three peers: 3 × 2 = TX:6.
    page.form()->txtSend->setPlainText("hi");
    page.form()->btnSend->click();
    QCOMPARE(page.form()->lblSend->text(), QString("TX:6"));
    for (auto& peer : peers) {
        QByteArray arrived;
        QTRY_COMPARE(arrived += peer->readAll(), QByteArray("hi"));
    }

    // With select-all off and no row selected, both Send and Close have no target, so the count
    // stays 6 and all three rows remain.
    page.form()->ckSelectAll->setChecked(false);
    page.form()->listWidget->clearSelection();
    page.form()->btnSend->click();
    page.form()->btnClose->click();
    QCOMPARE(page.sentBytes(), 6);
    QCOMPARE(page.form()->listWidget->count(), 3);

    // Row 1 alone receives 2 more bytes (8 in all), and Close then drops only that peer, leaving 2
    // rows.
    page.form()->listWidget->setCurrentRow(1);
    page.form()->btnSend->click();
    QCOMPARE(page.sentBytes(), 8);
    QByteArray arrived;
    QTRY_COMPARE(arrived += peers[1]->readAll(), QByteArray("hi"));
    page.form()->btnClose->click();
    QTRY_COMPARE(peers[1]->state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(page.form()->listWidget->count(), 2);

    // With select-all on again, Close disconnects every remaining peer.
    page.form()->ckSelectAll->setChecked(true);
    page.form()->btnClose->click();
    QTRY_COMPARE(page.form()->listWidget->count(), 0);
    QCOMPARE(page.form()->labCount->text(), QString("0"));
}

void TcpTerminalsTest::serverListenPortText_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("listens");
    // Text that is not a number still listens, on a port the platform picks; 70000 is above 65535
    // and gives one error box instead.
    QTest::newRow("not a number: the platform picks") << "x" << true;
    QTest::newRow("out of range") << "70000" << false;
}

void TcpTerminalsTest::serverListenPortText()
{
    QFETCH(QString, port);
    QFETCH(bool, listens);
    frmTcpServer page;
    // Catches message boxes so a failed listen does not block the test; its boxes list is then
    // checked.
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
    // While not listening, an address change does nothing; while listening, it closes the server,
    // resets the button and drops the peer. Neither case shows a box.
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

void TcpTerminalsTest::refusedHexTextIsToldAndNotSent_data()
{
    // Supplies kind, text and told columns, for the client page and for the server page.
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
    // Flushed so the line count taken next is exact before the timed sends start.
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
    // section drops everything up to the first "] ", leaving the "Send: " part to compare.
    QCOMPARE(logLines(logOf(page)).last().section("] ", 1), "Send: " + told);
    QCOMPARE(lineColour(logOf(page), before), kReceive);
    // No bytes are counted for refused text.
    QCOMPARE(page->findChild<QLabel*>("lblSend")->text(), QString("TX:0"));

    // A press of Send tells again.
    send->click();
    QTRY_COMPARE(logLines(logOf(page)).size(), before + 2);
    QCOMPARE(logLines(logOf(page)).last().section("] ", 1), "Send: " + told);

    // The first bytes the far end sees are those of the next good text.
    page->findChild<QTextEdit*>("txtSend")->setPlainText("7e");
    send->click();
    QByteArray arrived;
    // The refused text sent nothing, so the first byte the far end reads is 7E.
    QTRY_COMPARE(arrived += farEnd->readAll(), QByteArray("\x7e"));
}

void TcpTerminalsTest::serverTellsSkippedSendsOncePerStalledPeer()
{
    frmTcpServer page;
    QVERIFY(listenOn(page));
    auto peer = peerOf(page);
    QVERIFY(peer);
    // Same backlog as in the client case; here the skip notice must name the peer and appear once.
    peer->setReadBufferSize(1024); // reads next to nothing, so the link backs up
    const QString block(64 * 1024, QLatin1Char('x'));
    page.form()->txtSend->setPlainText(block);
    page.form()->txtSendMs->setText("0");
    page.form()->chkTimSend->setChecked(true);
    const QString told = peerText(*peer) + " Sending skipped: ";
    // The notice appears only after the backlog builds, so a long scaled timeout is allowed.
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
    terminaltest::addTcpPageRows();
}

void TcpTerminalsTest::floodIsCountedToTheByte()
{
    QFETCH(QString, kind);
    // 48 MiB is sent in 1 MiB chunks (48 writes); the counter must reach exactly 50331648.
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
    // page is a QWidget*, so the counter is read from the page of the chosen kind.
    const auto received = [&] { return kind == "client" ? connected.link.page.receivedBytes() : connected.server.receivedBytes(); };
    QTRY_COMPARE_WITH_TIMEOUT(received(), kFlood, test::waitMs(120000));
    QCOMPARE(page->findChild<QLabel*>("lblReceive")->text(), QString("RX:%1").arg(kFlood));
    // Every arrival is one line showing its leading bytes.
    page->findChild<TerminalLog*>()->flush();
    const QStringList lines = logLines(logOf(page)).filter("Receive: ");
    QVERIFY(!lines.isEmpty());
    // The first arrival's line must start with the hex of the chunk's first 8 bytes.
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
    // The sizes cover empty, one and two bytes, a run from 340 to 343, and large inputs.
    for (int size : {0, 1, 2, 340, 341, 342, 343, 1000, 100000})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TcpTerminalsTest::shownHexIsThatOfTheWholeConversion()
{
    QFETCH(int, size);
    QByteArray bytes(size, '\0');
    // The byte pattern wraps modulo 256.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 29 + 5);
    frmTcpClient page;
    const QString conversions[][2] = {
        {bytesToHexText(bytes), bytesToHexText(bytes, TerminalLog::kDataCharacters)},
        {spacedHexText(bytes), spacedHexText(bytes, TerminalLog::kDataCharacters)},
    };
    // For plain and spaced hex, the limited conversion must be a prefix of the whole one, and
    // logging either must give identical lines, so the log cuts long text to the same characters.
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
    terminaltest::addTcpPageRows();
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
    // Clicks Send and collects bytes until the expected count arrives; on timeout it warns and
    // returns the short data, so QCOMPARE shows what went missing.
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
    // With hex off, the text "43" is sent as two ASCII characters.
    QCOMPARE(sendAndRead(2), QByteArray("43"));
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(" 44");
    QCOMPARE(sendAndRead(5), QByteArray("43 44"));
    hex->setChecked(true);
    QCOMPARE(sendAndRead(2), QByteArray("CD"));
    // "4" has an odd digit count and is refused without sending, so the next read holds only the
    // byte of "45".
    box->setPlainText("4");
    send->click();
    box->setPlainText("45");
    QCOMPARE(sendAndRead(1), QByteArray("E"));

    page->findChild<TerminalLog*>()->flush();
    QStringList shown;
    for (const QString& line : logLines(logOf(page)).filter("Send: "))
        shown << line.section("Send: ", 1);
    const QString prefix = kind == "client" ? QString() : peerText(*farEnd) + " ";
    // Hex sends are shown as spaced pairs with a trailing space, and text sends as typed. Only the
    // last eight Send lines are compared, because connect or listen lines come first. The refusal
    // line has no peer label.
    const QStringList expected = {"41 42 ", "41 42 ", "43 ", "43", "43 44", "43 44 ",
                                  "\"4\" not sent: the digit at position 1 has no partner", "45 "};
    QVERIFY(shown.size() >= expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString want = expected[i].startsWith('"') ? expected[i] : prefix + expected[i];
        QCOMPARE(shown[shown.size() - expected.size() + i], want);
    }
    // 2+2+1+2+5+2+1 = 15 bytes; the refused "4" adds nothing.
    QCOMPARE(page->findChild<QLabel*>("lblSend")->text(), QString("TX:%1").arg(2 + 2 + 1 + 2 + 5 + 2 + 1));
}

QTEST_MAIN(TcpTerminalsTest)
#include "tst_tcpterminals.moc"
