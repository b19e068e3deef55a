// The FTP client against a scripted server that records every line (for the replies a real
// server never sends) and against Debian's pyftpdlib. The test runs in a network namespace
// of its own.

#include "ftp/QFtp.h"

#include "FakeFtpServer.h"
#include "NetLab.h"
#include "PyFtpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <memory>

using Setup = std::function<void(FakeFtpServer&)>;
// Lets a setup function travel through the faultyReplies table by way of QTest::addColumn and
// QFETCH.
Q_DECLARE_METATYPE(Setup)

namespace {

// Each byte depends on its position, so a lost, repeated or shifted piece makes a comparison with
// the original fail; e.g. byte 0 is 0, byte 1 is 7 and byte 37 is 259 & 0xff = 3.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Records what a client reported, command by command.
struct Recorder
{
    // Keeps three views of one client: events holds the raw order of starts, finishes and done,
    // outcome holds one letter per finished command, and errors holds the errorString of each
    // failed finish, with "!" marking an error in the first two.
    explicit Recorder(QFtp& ftp)
    {
        QObject::connect(&ftp, &QFtp::commandStarted, [this](int id) { events << QStringLiteral("start %1").arg(id); });
        QObject::connect(&ftp, &QFtp::commandFinished, [this, &ftp](int id, bool error) {
            events << QStringLiteral("finish %1%2").arg(id).arg(error ? "!" : "");
            // Indexed by currentCommand(), which still names the finishing command inside
            // commandFinished; as the expected strings show, C is connect, L login, D cd, G get
            // and - list, while '?' fills the other slots.
            static const char* const letters = "???CL?-DG";
            outcome
                << QStringLiteral("%1%2").arg(QChar::fromLatin1(letters[ftp.currentCommand()])).arg(error ? "!" : "");
            if (error)
                errors << ftp.errorString();
        });
        QObject::connect(&ftp, &QFtp::done, [this](bool error) {
            events << QStringLiteral("done%1").arg(error ? "!" : "");
            ++doneCount;
        });
    }

    bool waitDone(int count = 1)
    {
        // Spins the event loop in 20 ms steps for up to 15 s; QTRY_LOOP_IMPL itself never fails
        // the test, so callers wrap the returned result in QVERIFY.
        QTRY_LOOP_IMPL(doneCount >= count, 15000, 20);
        return doneCount >= count;
    }

    QStringList events;
    QStringList outcome;
    QStringList errors;
    int doneCount = 0;
};

} // namespace

class TestFtpClient : public QObject
{
    Q_OBJECT

public:
    // isolated and reason come from main's attempt to enter a private network namespace.
    TestFtpClient(bool isolated, const QString& reason)
        : m_isolated(isolated)
        , m_reason(reason)
    {
    }

private slots:
    // Runs before every test function, so a failed namespace attempt skips all of them with that
    // reason instead of running them outside the namespace.
    void init()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_reason));
    }

    // Must stay the first test: it makes the process's first commands.
    void idsComeFromOneCounterStartingAtOne()
    {
        QFtp first;
        // Ids are handed out when a command is queued, before any event loop turn, so nothing has
        // to answer on port 1 for the numbering to be checked; the second object's cd getting 3
        // shows that one counter serves all instances.
        QCOMPARE(first.connectToHost(QStringLiteral("127.0.0.1"), 1), 1);
        QCOMPARE(first.login(), 2);
        QFtp second;
        QCOMPARE(second.cd(QStringLiteral("x")), 3);
        QCOMPARE(first.list(), 4);
        second.clearPendingCommands();
    }

    void commandsSendExactlyTheirLines()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        server.files.insert(QStringLiteral("a.bin"), pattern(5000));
        server.listing = "-rw-r--r-- 1 root root 5000 Jan 12  2025 a.bin\r\n";

        QFtp ftp;
        Recorder record(ftp);
        QSignalSpy states(&ftp, &QFtp::stateChanged);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        // Six commands are queued before the event loop runs: connect, login, cd, two listings and
        // a get.
        const int connectId = ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login();
        ftp.cd(QStringLiteral("pics"));
        ftp.list();
        ftp.list(QStringLiteral("sub dir"));
        const int getId = ftp.get(QStringLiteral("a.bin"), &target);
        QVERIFY(record.events.isEmpty()); // nothing starts inside the caller
        QVERIFY(record.waitDone());

        // login() without arguments sends anonymous credentials; each listing sends TYPE A and
        // PASV before LIST, the argument "sub dir" goes out with its space unchanged, and the get
        // sends TYPE I, SIZE, PASV and RETR.
        QCOMPARE(server.received,
                 QStringList({"USER anonymous", "PASS anonymous@", "CWD pics", "TYPE A", "PASV", "LIST", "TYPE A",
                              "PASV", "LIST sub dir", "TYPE I", "SIZE a.bin", "PASV", "RETR a.bin"}));
        QStringList expected;
        // This relies on the six commands having consecutive ids, each of which starts and
        // finishes in turn, followed by a single done.
        for (int id = connectId; id <= getId; ++id)
            expected << QStringLiteral("start %1").arg(id) << QStringLiteral("finish %1").arg(id);
        expected << QStringLiteral("done");
        QCOMPARE(record.events, expected);
        QCOMPARE(target.data(), server.files.value(QStringLiteral("a.bin")));
        QCOMPARE(ftp.currentCommand(), QFtp::None);
        QCOMPARE(ftp.state(), QFtp::LoggedIn);
        // Connected has to appear among the state changes even though the client ends up in
        // LoggedIn.
        QVERIFY(states.contains(QVariantList{int(QFtp::Connected)}));
        QCOMPARE(ftp.error(), QFtp::NoError);
    }

    // setup prepares the server, outcome lists the command letters with "!" on the failed one,
    // error is a substring of the single errorString, and neverSent is a line prefix the server
    // must not receive; an empty error or neverSent skips that check.
    void faultyReplies_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("neverSent");

        const QByteArray content = pattern(3000);
        // Every row serves f.bin with the same content, so rows ending in a plain G can compare
        // the download; the extra setup may be empty, hence the null check.
        auto withFile = [content](Setup more) {
            return Setup([content, more](FakeFtpServer& s) {
                s.files.insert(QStringLiteral("f.bin"), content);
                if (more)
                    more(s);
            });
        };

        QTest::newRow("plain") << withFile({}) << "C L D G"
                               << ""
                               << "";
        // A 421 greeting fails the connect, and the queued login, cd and get go with it, so no
        // USER ever arrives.
        QTest::newRow("421 greeting, then closed") << withFile([](FakeFtpServer& s) {
            s.greeting = "421 Too many users.\r\n";
            s.closeAfterGreeting = true;
        }) << "C!"
                                                   << "Connecting to host failed:\nConnection closed by host 127.0.0.1"
                                                   << "USER";
        // A 1yz preliminary reply comes before the 220, and the client has to wait for the 220
        // before it logs in.
        QTest::newRow("1yz greeting before 220")
            << withFile([](FakeFtpServer& s) { s.greeting = "120 Soon.\r\n220 Ready.\r\n"; }) << "C L D G"
            << ""
            << "";
        QTest::newRow("530 to PASS") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASS"), "530 Login incorrect.\r\n");
        }) << "C L!"
                                     << "Login failed:\nLogin incorrect."
                                     << "CWD";
        // A 230 to USER ends the login, so no PASS is sent.
        QTest::newRow("230 to USER") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("USER"), "230 No password needed.\r\n");
        }) << "C L D G"
                                     << ""
                                     << "PASS";
        // The "230-" lines continue the reply until the line that starts with "230 ".
        QTest::newRow("230 of several lines") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASS"), "230-Welcome\r\n230-to the reader\r\n230 Logged in.\r\n");
        }) << "C L D G"
                                              << ""
                                              << "";
        // A 202 to CWD counts as a failure, and the queued get is dropped before it sends RETR.
        QTest::newRow("202 to CWD") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("CWD"), "202 Superfluous.\r\n");
        }) << "C L D!"
                                    << "Changing directory failed:\nSuperfluous."
                                    << "RETR";
        QTest::newRow("502 to PASV") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"), "502 No passive mode.\r\n");
        }) << "C L D G!"
                                     << "Downloading file failed:\nNo passive mode."
                                     << "RETR";
        // A bad 227 fails the get and shows the reply text in the error; in the next row 300 * 256
        // + 1 = 76801, which exceeds 65535.
        QTest::newRow("227 numbers beyond a byte") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"), "227 Entering Passive Mode (999,0,0,1,4,1).\r\n");
        }) << "C L D G!"
                                                   << "Entering Passive Mode (999,0,0,1,4,1)."
                                                   << "RETR";
        QTest::newRow("227 port beyond 16 bits") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"), "227 Entering Passive Mode (127,0,0,1,300,1).\r\n");
        }) << "C L D G!"
                                                 << "(127,0,0,1,300,1)"
                                                 << "RETR";
        QTest::newRow("227 announcing a foreign host") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"),
                 [](FakeFtpServer& server, const QString&) { server.reply(server.passiveReply("10,9,9,9")); });
        }) << "C L D G"
                                                       << ""
                                                       << "";
        // The six numbers still follow the reply text once the brackets are turned into spaces.
        QTest::newRow("227 without parentheses") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"), [](FakeFtpServer& server, const QString&) {
                server.reply(server.passiveReply().replace('(', ' ').replace(')', ' '));
            });
        }) << "C L D G"
                                                 << ""
                                                 << "";
        // The 226 comes on the control connection before any data, and no 226 follows; 3000 bytes
        // go out in 700-byte pieces, one every 5 ms (four of 700 and a last one of 200), and the
        // whole file still has to arrive.
        QTest::newRow("226 before the data close") << withFile([content](FakeFtpServer& s) {
            s.on(QStringLiteral("RETR"), [content](FakeFtpServer& server, const QString&) {
                FakeFtpServer::DataPlan plan;
                plan.bytes = content;
                plan.replyBefore = "226 Done early.\r\n";
                plan.replyAfter.clear();
                plan.chunk = 700;
                server.sendData(plan);
            });
        }) << "C L D G"
                                                   << ""
                                                   << "";
        // SIZE reports all 3000 bytes because files holds the full content, so a 226 after only
        // 1000 of them fails the get.
        QTest::newRow("226 after a short transfer") << withFile([content](FakeFtpServer& s) {
            s.on(QStringLiteral("RETR"),
                 [content](FakeFtpServer& server, const QString&) { server.sendData(content.left(1000)); });
        }) << "C L D G!"
                                                    << "ended after 1000 of 3000 bytes"
                                                    << "";
        // Half of the content (1500 bytes) is written, then the control connection closes while
        // the data connection stays open.
        QTest::newRow("control closed during the transfer") << withFile([content](FakeFtpServer& s) {
            s.on(QStringLiteral("RETR"), [content](FakeFtpServer& server, const QString&) {
                FakeFtpServer::DataPlan plan;
                plan.bytes = content;
                plan.closeControlMidway = true;
                server.sendData(plan);
            });
        }) << "C L D G!"
                                                            << "Connection closed by host"
                                                            << "";
        // A refused SIZE leaves the download intact, since the size is only used when it is known.
        QTest::newRow("SIZE refused") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("SIZE"), "550 Not allowed.\r\n");
        }) << "C L D G"
                                      << ""
                                      << "";
        // The lines without a proper code before the 250 have to be skipped, not taken as the
        // reply.
        QTest::newRow("reply line without a code before the reply")
            << withFile([](FakeFtpServer& s) { s.on(QStringLiteral("CWD"), "xx garbage\r\n2\r\n250 OK.\r\n"); })
            << "C L D G"
            << ""
            << "";
        // The announced port belonged to a QTcpServer that was closed at once, so the data
        // connection is refused, and RETR must not be sent after that.
        QTest::newRow("data connection refused") << withFile([](FakeFtpServer& s) {
            s.on(QStringLiteral("PASV"), [](FakeFtpServer& server, const QString&) {
                QTcpServer closed;
                closed.listen(QHostAddress::LocalHost);
                const quint16 p = closed.serverPort();
                closed.close();
                server.reply(QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n")
                                 .arg(p / 256)
                                 .arg(p % 256)
                                 .toLatin1());
            });
        }) << "C L D G!"
                                                 << "Connection refused for data connection"
                                                 << "RETR";
    }

    // Every row queues the same connect, login, cd and get, and expects exactly one done.
    void faultyReplies()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, outcome);
        QFETCH(QString, error);
        QFETCH(QString, neverSent);

        FakeFtpServer server;
        QVERIFY(server.listen());
        setup(server);
        QFtp ftp;
        Recorder record(ftp);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login(QStringLiteral("u"), QStringLiteral("p"));
        ftp.cd(QStringLiteral("d"));
        ftp.get(QStringLiteral("f.bin"), &target);
        QVERIFY(record.waitDone());

        QCOMPARE(record.outcome.join(' '), outcome);
        QCOMPARE(record.doneCount, 1);
        if (!error.isEmpty()) {
            QCOMPARE(record.errors.size(), 1);
            QVERIFY2(record.errors.first().contains(error), qPrintable(record.errors.first()));
        }
        if (!neverSent.isEmpty()) {
            for (const QString& line : qAsConst(server.received))
                QVERIFY2(!line.startsWith(neverSent), qPrintable(line));
        }
        // A G without "!" means success, so the buffer must then hold exactly the served file.
        if (outcome.endsWith(QLatin1String("G")))
            QCOMPARE(target.data(), server.files.value(QStringLiteral("f.bin")));
        // A single control connection shows that no row made the client reconnect.
        QCOMPARE(server.connections, 1);
    }

    void failureDropsQueuedCommandsButNotThoseQueuedOnItsReport()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        // The prefix "CWD missing" matches only the failing cd, so "CWD dropped" would get the
        // built-in 250 if it were ever sent.
        server.on(QStringLiteral("CWD missing"), "550 No such folder.\r\n");
        QFtp ftp;
        Recorder record(ftp);
        // The new list is queued from inside the failure report; it must run (the trailing "-" in
        // the outcome), while the cd and list queued before the failure are dropped.
        connect(&ftp, &QFtp::commandFinished, this, [&ftp](int, bool error) {
            if (error)
                ftp.list(QStringLiteral("queued-on-report"));
        });
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login();
        ftp.cd(QStringLiteral("missing"));
        ftp.cd(QStringLiteral("dropped"));
        ftp.list(QStringLiteral("dropped"));
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C L D! -"));
        QVERIFY(server.received.contains(QStringLiteral("LIST queued-on-report")));
        QVERIFY(!server.received.contains(QStringLiteral("CWD dropped")));
        QVERIFY(!server.received.contains(QStringLiteral("LIST dropped")));
        QCOMPARE(ftp.currentCommand(), QFtp::None);
    }

    // A data connection's failure ends with the command it happened in: the next download
    // sends its RETR and succeeds. The failure reply comes a moment after the data
    // connection closed, as servers send it once they noticed.
    void dataFailureEndsWithItsCommand_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::addColumn<QString>("error");
        QTest::newRow("short transfer, then 426") << false << "Downloading file failed:\nTransfer aborted.";
        QTest::newRow("missing folder listed, then 450") << true << "Listing directory failed:\nNo such folder.";
    }

    void dataFailureEndsWithItsCommand()
    {
        QFETCH(bool, listing);
        QFETCH(QString, error);
        const QByteArray content = pattern(3000);
        FakeFtpServer server;
        QVERIFY(server.listen());
        server.files.insert(QStringLiteral("bad.bin"), content);
        server.files.insert(QStringLiteral("good.bin"), pattern(5000));
        // Writes the data and closes the data connection without a 226, then sends the failure
        // reply 200 ms later; the timer is bound to the server, which lives until the end of the
        // test.
        auto failLater = [](FakeFtpServer& s, const QByteArray& data, const QByteArray& reply) {
            FakeFtpServer::DataPlan plan;
            plan.bytes = data;
            plan.replyAfter.clear();
            s.sendData(plan);
            QTimer::singleShot(200, &s, [&s, reply] { s.reply(reply); });
        };
        // The rule prefix includes the name, so "RETR good.bin" still gets the built-in answer and
        // its full file.
        server.on(QStringLiteral("RETR bad.bin"), [&](FakeFtpServer& s, const QString&) {
            failLater(s, content.left(1000), "426 Transfer aborted.\r\n");
        });
        server.on(QStringLiteral("LIST /gone"), [&](FakeFtpServer& s, const QString&) {
            failLater(s, "ls: /gone: No such file or directory\r\n", "450 No such folder.\r\n");
        });

        QFtp ftp;
        Recorder record(ftp);
        QBuffer first;
        first.open(QIODevice::WriteOnly);
        QBuffer second;
        second.open(QIODevice::WriteOnly);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        if (listing)
            ftp.list(QStringLiteral("/gone"));
        else
            ftp.get(QStringLiteral("bad.bin"), &first);
        QVERIFY(record.waitDone());
        QCOMPARE(record.errors, QStringList{error});
        // The second download is queued only after the first done, so it has to work on the same
        // connection after the failure.
        ftp.get(QStringLiteral("good.bin"), &second);
        QVERIFY(record.waitDone(2));

        // No login is queued in this test, so the outcome has no L; listing failures show as "-!"
        // and download failures as "G!".
        QCOMPARE(record.outcome.join(' '), listing ? QStringLiteral("C -! G") : QStringLiteral("C G! G"));
        QCOMPARE(record.errors.size(), 1);
        QVERIFY(server.received.contains(QStringLiteral("RETR good.bin")));
        QCOMPARE(second.data(), server.files.value(QStringLiteral("good.bin")));
    }

    void connectFailureDropsTheLogin()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // A port that was just released, so the connection attempt is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        QFtp ftp;
        Recorder record(ftp);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), port);
        ftp.login();
        QVERIFY(record.waitDone());
        QCOMPARE(record.events.last(), QStringLiteral("done!"));
        // The refused connect drops the queued login, so only C finishes.
        QCOMPARE(record.outcome, QStringList{"C!"});
        QCOMPARE(ftp.error(), QFtp::ConnectionRefused);
        QCOMPARE(ftp.errorString(), QStringLiteral("Connecting to host failed:\nConnection refused to host 127.0.0.1"));
    }

    void idleAbortAndDestructionWriteNothing()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        {
            QFtp ftp;
            Recorder record(ftp);
            ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
            ftp.login();
            QVERIFY(record.waitDone());
            // abort() on an idle, logged-in client and the destructor that follows must not write
            // to the control connection.
            ftp.abort();
        }
        QTest::qWait(50); // nothing to wait for: the check is that no line arrives
        QCOMPARE(server.received, QStringList({"USER anonymous", "PASS anonymous@"}));
    }

    void abortDuringACommandSendsAborOnce()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        // The CWD rule never replies, so cd stays the current command until it is aborted.
        server.on(QStringLiteral("CWD"), [](FakeFtpServer&, const QString&) {}); // never answers
        QFtp ftp;
        Recorder record(ftp);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.login();
        ftp.cd(QStringLiteral("slow"));
        ftp.list();
        QTRY_VERIFY(server.received.contains(QStringLiteral("CWD slow")));
        ftp.abort();
        // A second abort while the first is still pending must not send another ABOR.
        ftp.abort();
        // abort() does not end the command synchronously, so cd is still current right after it.
        QCOMPARE(ftp.currentCommand(), QFtp::Cd);
        QTRY_VERIFY(server.received.contains(QStringLiteral("ABOR")));
        QCOMPARE(server.received.count(QStringLiteral("ABOR")), 1);
        // The queued list never starts, so its TYPE A is never sent.
        QVERIFY(!server.received.contains(QStringLiteral("TYPE A")));
    }

    void progressComesInPieces_data()
    {
        QTest::addColumn<bool>("sizeKnown");
        QTest::newRow("SIZE answered") << true;
        QTest::newRow("SIZE refused") << false;
    }

    void progressComesInPieces()
    {
        QFETCH(bool, sizeKnown);
        const QByteArray content = pattern(40000);
        FakeFtpServer server;
        QVERIFY(server.listen());
        server.files.insert(QStringLiteral("big.bin"), content);
        // With SIZE refused the client cannot know the total, and it reports 0 as the total in
        // every progress signal.
        if (!sizeKnown)
            server.on(QStringLiteral("SIZE"), "550 Not allowed.\r\n");
        // Ten writes of 4000 bytes, one every 5 ms, let the progress reports come in several
        // pieces instead of one.
        server.on(QStringLiteral("RETR"), [content](FakeFtpServer& s, const QString&) {
            FakeFtpServer::DataPlan plan;
            plan.bytes = content;
            plan.chunk = 4000;
            s.sendData(plan);
        });
        QFtp ftp;
        Recorder record(ftp);
        QSignalSpy progress(&ftp, &QFtp::dataTransferProgress);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.get(QStringLiteral("big.bin"), &target);
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C G"));
        // More than three reports shows that progress follows the pieces, not only the start and
        // the end.
        QVERIFY2(progress.size() > 3, qPrintable(QString::number(progress.size())));
        const qint64 total = sizeKnown ? content.size() : 0;
        // The first report is (0, total) before any bytes, then received counts never go down and
        // end at 40000.
        QCOMPARE(progress.first(), (QVariantList{qint64(0), total}));
        qint64 last = 0;
        for (const QVariantList& report : qAsConst(progress)) {
            QCOMPARE(report.at(1).toLongLong(), total);
            QVERIFY(report.at(0).toLongLong() >= last);
            last = report.at(0).toLongLong();
        }
        QCOMPARE(last, qint64(content.size()));
        QCOMPARE(target.data(), content);
    }

    void failedWriteFailsTheDownload()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        server.files.insert(QStringLiteral("f.bin"), pattern(1000));
        QFtp ftp;
        Recorder record(ftp);
        // A buffer opened read-only makes every write of the download fail; QBuffer's warning is
        // expected exactly once, so an unexpected message still fails the test.
        QBuffer readOnly;
        readOnly.open(QIODevice::ReadOnly);
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.get(QStringLiteral("f.bin"), &readOnly);
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C G!"));
    }

    void listingLinesBecomeEntries()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        // The "total" line yields no entry, the symlink is reported as a folder, "../escape.bmp"
        // keeps its name as it is, byte 0xe9 is read as Latin-1, DOS-style lines are parsed too,
        // and the last line counts even without a line end.
        server.listing = "total 12\r\n"
                         "drwxr-xr-x 2 root root 4096 Jan 12  2025 sub\r\n"
                         "lrwxrwxrwx 1 root root 7 Jan 12  2025 link -> target\r\n"
                         "-rw-r--r-- 1 root root 10 Jan 12  2025 ../escape.bmp\r\n"
                         "-rw-r--r-- 1 root root 10 Jan 12  2025 caf\xe9.bmp\r\n"
                         "01-02-25  10:15AM       <DIR>          dosdir\r\n"
                         "01-02-25  10:15AM                  123 dos.bmp\r\n"
                         "-rw-r--r-- 1 root root 10 Jan 12  2025 last.bmp";
        QFtp ftp;
        Recorder record(ftp);
        QStringList names;
        connect(&ftp, &QFtp::listInfo, this,
                [&names](const QUrlInfo& info) { names << info.name() + (info.isDir() ? "/" : ""); });
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.list();
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C -"));
        QCOMPARE(names, QStringList({"sub/", "link/", "../escape.bmp", QStringLiteral("caf\u00e9.bmp"), "dosdir/",
                                     "dos.bmp", "last.bmp"}));
    }

    void missingFolderLineFailsTheListing()
    {
        FakeFtpServer server;
        QVERIFY(server.listen());
        // The only line on the data connection is an "ls:" error, which must turn an otherwise
        // complete listing into a failure.
        server.listing = "ls: /nowhere: No such file or directory\r\n";
        QFtp ftp;
        Recorder record(ftp);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ftp.list(QStringLiteral("/nowhere"));
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C -!"));
        QVERIFY(record.errors.first().startsWith(QStringLiteral("Listing directory failed:\nls: /nowhere")));
    }

    void extendedPassiveFallsBackQuietly()
    {
        FakeFtpServer server;
        // The fake server is bound to the IPv6 loopback so that the client tries EPSV first.
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("no IPv6 loopback here");
        server.files.insert(QStringLiteral("f.bin"), pattern(2000));
        server.on(QStringLiteral("EPSV"), "500 EPSV not understood.\r\n");
        QFtp ftp;
        Recorder record(ftp);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        ftp.connectToHost(QStringLiteral("::1"), server.port());
        ftp.get(QStringLiteral("f.bin"), &target);
        ftp.list();
        QVERIFY(record.waitDone());
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C G -"));
        // After EPSV is refused once, the client uses PASV for both the download and the listing
        // and does not try EPSV again.
        QCOMPARE(server.received.count(QStringLiteral("EPSV")), 1);
        QCOMPARE(server.received.count(QStringLiteral("PASV")), 2);
        QCOMPARE(target.data(), server.files.value(QStringLiteral("f.bin")));
    }

    void realServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4, PASV") << "127.0.0.1";
        QTest::newRow("IPv6, EPSV") << "::1";
    }

    void realServer()
    {
        QFETCH(QString, host);
        // IPv6 rows are skipped when a listener cannot bind the IPv6 loopback.
        if (host.contains(':')) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHostIPv6))
                QSKIP("no IPv6 loopback here");
        }
        QTemporaryDir root;
        // The folder names are passed to cd one at a time, so the "+" in "lost+found" has to reach
        // the server unchanged.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lost+found/picture")));
        const QByteArray content = pattern(300000);
        QFile file(root.path() + QStringLiteral("/lost+found/picture/p1.bmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        PyFtpServer python;
        // No extra options are given, and the server listens on the row's host.
        QVERIFY(python.start(root.path(), {}, host));

        QFtp ftp;
        Recorder record(ftp);
        QStringList names;
        connect(&ftp, &QFtp::listInfo, this, [&names](const QUrlInfo& info) { names << info.name(); });
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        ftp.connectToHost(host, python.port());
        ftp.login(QStringLiteral("root"), QStringLiteral("QuillomarBeck"));
        ftp.cd(QStringLiteral("lost+found"));
        ftp.cd(QStringLiteral("picture"));
        ftp.list();
        ftp.get(QStringLiteral("p1.bmp"), &target);
        QVERIFY(record.waitDone());
        // Two cds and a listing that names only p1.bmp show that the server's working folder
        // moved, before the 300000-byte download is compared byte by byte.
        QCOMPARE(record.outcome.join(' '), QStringLiteral("C L D D - G"));
        QCOMPARE(names, QStringList{"p1.bmp"});
        QCOMPARE(target.data(), content);
    }

private:
    bool m_isolated;
    QString m_reason;
};

int main(int argc, char** argv)
{
    QString reason;
    // The namespace attempt comes first, and its result and reason go to the test object, so a
    // failure skips the tests instead of ending the program.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QCoreApplication app(argc, argv);
    TestFtpClient test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftpclient.moc"
