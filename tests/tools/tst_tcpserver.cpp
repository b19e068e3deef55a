/*
 * Qt Test suite, run without a GUI, for the hex text helpers and for TcpServer. Table-driven tests
 * check how text is parsed into byte pairs and how bytes are joined back into text. The server
 * tests start the server on port 0 and connect loopback QTcpSocket peers through connectPeer. They
 * then watch clientConnected, receiveData, sendData and clientDisconnected with QSignalSpy,
 * addressing a peer by host and the peer's own local port. readFrom waits in the event loop,
 * because the server writes from there.
 */
#include "tools/HexText.h"
#include "tools/TcpServer.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>
#include "Slack.h"

#include <memory>
#include <vector>

namespace {

// A peer on loopback, connected and accepted.
std::unique_ptr<QTcpSocket> connectPeer(TcpServer& server, const QString& host = "127.0.0.1")
{
    auto peer = std::make_unique<QTcpSocket>();
    // The spy exists before the connection starts, so the server's clientConnected cannot be
    // missed.
    QSignalSpy accepted(&server, &TcpServer::clientConnected);
    peer->connectToHost(host, server.serverPort());
    // Null unless both the socket connects and the server reports the client within 5 s each;
    // callers QVERIFY the pointer.
    if (!peer->waitForConnected(test::waitMs(5000)) || !accepted.wait(test::waitMs(5000)))
        return nullptr;
    return peer;
}

QByteArray readFrom(QTcpSocket& peer, int size)
{
    // The server side writes from the event loop, so wait there rather than in the peer.
    const bool arrived = QTest::qWaitFor([&] { return peer.bytesAvailable() >= size; }, test::waitMs(5000));
    Q_UNUSED(arrived) // the caller compares what came
    return peer.readAll();
}

} // namespace

class TcpServerTest : public QObject
{
    Q_OBJECT

private slots:
    void hexTextToBytesWalksPairs_data();
    void hexTextToBytesWalksPairs();
    void hexSendNeedsTheWholeText_data();
    void hexSendNeedsTheWholeText();
    void bytesToHexTextJoinsPairs();

    void receivedBlocksAreShownByFlag_data();
    void receivedBlocksAreShownByFlag();
    void sentBlocksAreConvertedByFlag_data();
    void sentBlocksAreConvertedByFlag();
    void peersFromOneHostAreToldApartByPort();
    void mappedPeerShowsPlainAddress();
    void newPeerIsReportedBeforeListedAndFlagged();
    void stopClosesEveryPeerWithOneReportEach();
    void erroredConnectionLeavesTheListOnce();
    void outOfRangePortDoesNotListen();
};

void TcpServerTest::hexTextToBytesWalksPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    // Parsing stops at the first pair that fails: "12G4" keeps 0x12 and is incomplete, and "1 2"
    // yields nothing.
    QTest::newRow("blanks") << "AA BB CC" << QByteArray("\xaa\xbb\xcc") << true;
    QTest::newRow("lower case, no blanks") << "aabbcc" << QByteArray("\xaa\xbb\xcc") << true;
    QTest::newRow("single trailing digit dropped") << "12 3" << QByteArray("\x12") << false;
    QTest::newRow("blank inside a pair") << "1 2" << QByteArray() << false;
    QTest::newRow("bad digit") << "12G4" << QByteArray("\x12") << false;
    QTest::newRow("wide character") << QString::fromUtf8("12\xe4\xb8\xad\xe4\xb8\xad") << QByteArray("\x12") << false;
    QTest::newRow("empty") << "" << QByteArray() << true;
}

void TcpServerTest::hexTextToBytesWalksPairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    // The flag starts opposite to the expected value, so a function that leaves it untouched fails
    // the check.
    bool whole = !complete;
    QCOMPARE(hexTextToBytes(text, &whole), bytes);
    QCOMPARE(whole, complete);
}

void TcpServerTest::hexSendNeedsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fault");
    QTest::newRow("line breaks and tabs are blanks") << "0a\t1b\r\n2c\n" << QByteArray("\x0a\x1b\x2c") << -1;
    // The fault is the index of the first bad character: the 'g' in "01 02 0g 04" sits at index 7,
    // the 'x' of "0x41" at 1, and the lone digit of "414" at 2.
    QTest::newRow("prefix before a bad pair is not sent") << "01 02 0g 04" << QByteArray() << 7;
    QTest::newRow("0x prefix") << "0x41" << QByteArray() << 1;
    QTest::newRow("odd digit") << "414" << QByteArray() << 2;
    QTest::newRow("digit before a line break") << "41 4\n" << QByteArray() << 3;
    QTest::newRow("bad first character") << "G0" << QByteArray() << 0;
    QTest::newRow("blanks only") << "  " << QByteArray() << -1;
}

void TcpServerTest::hexSendNeedsTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, fault);
    QCOMPARE(hexSendBytes(text), bytes);
    // -2 is a value no row expects, so the function must write the out value; the call without it
    // above must give the same bytes.
    int found = -2;
    QCOMPARE(hexSendBytes(text, &found), bytes);
    QCOMPARE(found, fault);
}

void TcpServerTest::bytesToHexTextJoinsPairs()
{
    QCOMPARE(bytesToHexText(QByteArray("\xaa\xbb\xcc")), QString("AA BB CC"));
    QCOMPARE(bytesToHexText(QByteArray()), QString());
    QCOMPARE(spacedHexText(QByteArray("\x0a\x1b")), QString("0A 1B "));
    // Every byte value, against Qt's own hex encoding.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    // Qt's encoding with a blank between pairs, upper-cased: "00 01 ... FF".
    const QString upper = QString::fromLatin1(all.toHex(' ').toUpper());
    QCOMPARE(bytesToHexText(all), upper);
    // The spaced form is the same text with one trailing blank.
    QCOMPARE(spacedHexText(all), upper + ' ');
}

void TcpServerTest::receivedBlocksAreShownByFlag_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hex") << true << QByteArray("\x00\x0a\xff", 3) << "00 0A FF";
    QTest::newRow("text stops at a zero byte") << false << QByteArray("AB\0CD", 5) << "AB";
    QTest::newRow("text is UTF-8") << false << QByteArray("\xe4\xb8\xad") << QString::fromUtf8("\xe4\xb8\xad");
}

void TcpServerTest::receivedBlocksAreShownByFlag()
{
    QFETCH(bool, hex);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    TcpServer server;
    // Port 0 lets the system pick a free port, which connectPeer reads back through serverPort.
    server.listenPort = 0;
    server.hexReceiveDefault = hex;
    QVERIFY(server.start());
    auto peer = connectPeer(server);
    QVERIFY(peer);
    QSignalSpy received(&server, &TcpServer::receiveData);
    peer->write(bytes);
    QTRY_COMPARE(received.count(), 1);
    // The arguments are host, peer port, shown text and raw byte count: 3 for "\x00\x0a\xff", and
    // 5 for "AB\0CD" even though only "AB" is shown.
    QCOMPARE(received[0][0].toString(), QString("127.0.0.1"));
    QCOMPARE(received[0][1].toInt(), int(peer->localPort()));
    QCOMPARE(received[0][2].toString(), shown);
    QCOMPARE(received[0][3].toInt(), bytes.size());
}

void TcpServerTest::sentBlocksAreConvertedByFlag_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hex") << true << "41 42" << QByteArray("AB") << "41 42 ";
    QTest::newRow("text") << false << QString::fromUtf8("a\xc3\xa9") << QByteArray("a\xc3\xa9")
                          << QString::fromUtf8("a\xc3\xa9");
}

void TcpServerTest::sentBlocksAreConvertedByFlag()
{
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QString, shown);
    TcpServer server;
    server.listenPort = 0;
    QVERIFY(server.start());
    auto peer = connectPeer(server);
    QVERIFY(peer);
    server.setHexSend(hex);
    QSignalSpy sent(&server, &TcpServer::sendData);
    server.writeData("127.0.0.1", peer->localPort(), text);
    // sendData is checked at once with no waiting, so it is emitted within writeData.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent[0][2].toString(), shown);
    // The wire size is 2 for "41 42" in hex and 3 for the UTF-8 "aé".
    QCOMPARE(sent[0][3].toInt(), wire.size());
    QCOMPARE(readFrom(*peer, wire.size()), wire);

    // A text that does not parse as a whole sends and reports nothing.
    server.setHexSend(true);
    // Hex is turned on and "xyz" does not parse, so nothing is written or reported.
    server.writeData("xyz");
    QCOMPARE(sent.count(), 1);
}

void TcpServerTest::peersFromOneHostAreToldApartByPort()
{
    TcpServer server;
    server.listenPort = 0;
    QVERIFY(server.start());
    auto first = connectPeer(server);
    auto second = connectPeer(server);
    QVERIFY(first && second);
    server.writeData("127.0.0.1", second->localPort(), "to second");
    QCOMPARE(readFrom(*second, 9), QByteArray("to second"));
    QSignalSpy sent(&server, &TcpServer::sendData);
    server.writeData("127.0.0.1", 1, "nobody");
    server.remove("127.0.0.2", first->localPort());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(server.clients().size(), 2);
    QCOMPARE(first->bytesAvailable(), 0);
}

void TcpServerTest::mappedPeerShowsPlainAddress()
{
    // A dual-stack listener sees an IPv4 peer as ::ffff:127.0.0.1.
    TcpServer server;
    // Listens on Any directly instead of through start, to get a dual-stack socket.
    if (!server.listen(QHostAddress::Any, 0))
        QSKIP("no dual-stack listening on this host");
    QSignalSpy accepted(&server, &TcpServer::clientConnected);
    auto peer = connectPeer(server);
    QVERIFY(peer);
    // The connection is reported with the plain IPv4 form.
    QCOMPARE(accepted[0][0].toString(), QString("127.0.0.1"));
    // Rows show the plain address; addressing a peer by it reaches the connection.
    QSignalSpy sent(&server, &TcpServer::sendData);
    server.writeData("127.0.0.1", peer->localPort(), "x");
    QCOMPARE(sent.count(), 1);
}

void TcpServerTest::newPeerIsReportedBeforeListedAndFlagged()
{
    TcpServer server;
    server.listenPort = 0;
    QVERIFY(server.start());
    QStringList seen;
    connect(&server, &TcpServer::clientConnected, this, [&] {
        // Records the list size at the moment of the signal and sets the hex default from inside
        // the handler.
        seen << QString("connected, %1 listed").arg(server.clients().size());
        server.hexSendDefault = true;
    });
    connect(&server, &TcpServer::sendData, this, [&](QString, int, QString data, int size) {
        seen << QString("%1 %2, %3 listed").arg(data).arg(size).arg(server.clients().size());
    });
    auto peer = connectPeer(server);
    QVERIFY(peer);
    // The new peer is reported, then a "Client online" sendData of size 0 follows, both before it
    // is listed; the flag set in the handler still reaches it.
    QCOMPARE(seen, QStringList({"connected, 0 listed", "Client online 0, 0 listed"}));
    QCOMPARE(server.clients().size(), 1);
    QVERIFY(server.clients().first()->hexSend);
}

void TcpServerTest::stopClosesEveryPeerWithOneReportEach()
{
    TcpServer server;
    server.listenPort = 0;
    QVERIFY(server.start());
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(connectPeer(server));
        QVERIFY(peers.back());
    }
    QSignalSpy gone(&server, &TcpServer::clientDisconnected);
    QSignalSpy lines(&server, &TcpServer::sendData);
    server.stop();
    // stop gives one disconnect and one "Client offline" line per peer: 3 each for 3 peers.
    QTRY_COMPARE(gone.count(), 3);
    QCOMPARE(lines.count(), 3);
    for (const auto& line : lines)
        QCOMPARE(line[2].toString(), QString("Client offline"));
    QVERIFY(server.clients().isEmpty());
    QVERIFY(!server.isListening());
    for (auto& peer : peers)
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
}

void TcpServerTest::erroredConnectionLeavesTheListOnce()
{
    TcpServer server;
    server.listenPort = 0;
    QVERIFY(server.start());
    auto peer = connectPeer(server);
    QVERIFY(peer);
    // The QPointer turns null once the connection object is deleted.
    QPointer<TcpClient> connection = server.clients().first();
    QSignalSpy gone(&server, &TcpServer::clientDisconnected);

    // An error with no disconnection after it: the connection deletes itself later.
    QVERIFY(QMetaObject::invokeMethod(connection, "errorOccurred",
                                      Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::NetworkError)));
    // The removal is immediate, while the deletion only comes later through the event loop, hence
    // QTRY_VERIFY.
    QCOMPARE(gone.count(), 1);
    QVERIFY(server.clients().isEmpty());
    QTRY_VERIFY(!connection);

    server.writeData("after");
    server.writeData("127.0.0.1", peer->localPort(), "after");
    server.stop();
    // Writes after the removal reach no one, and stop does not report the gone client a second
    // time.
    QCOMPARE(gone.count(), 1);
}

void TcpServerTest::outOfRangePortDoesNotListen()
{
    TcpServer server;
    // 70000 is above the highest TCP port, 65535, so start fails and nothing listens.
    server.listenPort = 70000;
    QVERIFY(!server.start());
    QVERIFY(!server.isListening());
}

QTEST_GUILESS_MAIN(TcpServerTest)
#include "tst_tcpserver.moc"
