// Listing lines as a reader's FTP server (Unix or DOS style) may send them, through the
// listing parser and the name check that decides whether a name may become a local file.

#include "ftp/FtpNames.h"
#include "ftp/FtpReply.h"
#include "ftp/QFtpDTP.h"

#include <QLocale>
#include <QtTest>

namespace {

// A row that puts this value in its permissions column skips the permissions comparison in
// parseDir().
const int kAny = -1;

// Seconds are always zero, and hour and minute default to midnight. For example, at(2024, 3, 5) is
// 2024-03-05 00:00, which is what the rows that list a year but no time expect.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

// Table-driven checks. Each *_data slot fills rows that the slot of the same name fetches. Listing
// rows feed QFtpDTP::parseDir and ftpnames::isSafeName. Passive rows feed ftpreply::parsePassive.
// Name rows feed ftpnames::downloadName and parseDir together.
class TestFtpListing : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one raw listing line and what parseDir should make of it. When parsed is false,
    // the other columns go unchecked. safe is isSafeName's verdict on the parsed name, not on the
    // whole line.
    void parseDir_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "d" directory, "f" file, "dl"/"fl" also a link
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<bool>("safe");

        QTest::newRow("empty") << QByteArray() << false << ""
                               << "" << qint64(0) << kAny << QDateTime() << false;
        // A "total" summary line is expected to be rejected, like an empty line.
        QTest::newRow("total") << QByteArray("total 24\r\n") << false << ""
                               << "" << qint64(0) << kAny << QDateTime() << false;
        // The permissions rw-r----- give 0640: owner 6, group 4, others 0. The name keeps its
        // inner space, and the trailing CR LF must not end up in it.
        QTest::newRow("unix file, year") << QByteArray("-rw-r----- 1 root wheel 1234 Mar 05  2024 img 01.bmp\r\n")
                                         << true << "img 01.bmp"
                                         << "f" << qint64(1234) << 0640 << at(2024, 3, 5) << true;
        QTest::newRow("unix file, one-digit day")
            << QByteArray("-rwxrwxrwx 1 root root 5 Mar  5  2024 a.bmp") << true << "a.bmp"
            << "f" << qint64(5) << 0777 << at(2024, 3, 5) << true;
        // This row matches the previous one except for a single space before the year. Both must
        // give the same date.
        QTest::newRow("unix one-digit day, one space")
            << QByteArray("-rw-r--r-- 1 root root 5 Mar  5 2024 a.bmp") << true << "a.bmp"
            << "f" << qint64(5) << 0644 << at(2024, 3, 5) << true;
        QTest::newRow("lower-case month")
            << QByteArray("-rw-r--r-- 1 root root 5 dec 24  2023 x.bmp") << true << "x.bmp"
            << "f" << qint64(5) << kAny << at(2023, 12, 24) << true;
        QTest::newRow("directory") << QByteArray("drwxr-xr-x 2 root root 4096 Jan 01  2025 sub") << true << "sub"
                                   << "d" << qint64(4096) << 0755 << at(2025, 1, 1) << true;
        // The name stops before " -> ". Kind "dl" expects a link line to report both isDir and
        // isSymLink.
        QTest::newRow("link with target")
            << QByteArray("lrwxrwxrwx 1 root root 11 Jan 01  2025 last -> pics/a.bmp") << true << "last"
            << "dl" << qint64(11) << 0777 << at(2025, 1, 1) << true;
        // The size is above 2^32, so it is only right if parsing keeps 64 bits.
        QTest::newRow("6 GB file") << QByteArray("-rw-r--r-- 1 root root 6442450944 Jan 01  2025 big.raw") << true
                                   << "big.raw"
                                   << "f" << qint64(6442450944LL) << kAny << at(2025, 1, 1) << true;

        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime past = now.addDays(-2);
        // The C locale keeps month names English whatever the machine's locale is. Because the row
        // is built from the current time, its expected date moves with the day the test runs.
        const QString pastText = QLocale::c().toString(past, QStringLiteral("MMM dd hh:mm"));
        QTest::newRow("no year, two days ago")
            << QStringLiteral("-rw-r--r-- 1 root root 1 %1 p.bmp").arg(pastText).toLatin1() << true << "p.bmp"
            << "f" << qint64(1) << kAny << QDateTime(past.date(), QTime(past.time().hour(), past.time().minute()))
            << true;
        // A date without a year that lies in the future is expected to belong to the previous
        // year.
        const QDateTime ahead = now.addDays(10);
        const QString aheadText = QLocale::c().toString(ahead, QStringLiteral("MMM dd hh:mm"));
        // Example: when the test runs on Dec 25, 2024, ahead is Jan 4, 2025. The listing shows
        // "Jan 04". In 2024 that date is already past, so the expected year stays 2024 and is not
        // 2023.
        QDate aheadDate(now.date().year() - 1, ahead.date().month(), ahead.date().day());
        if (ahead.date().year() != now.date().year())
            aheadDate = QDate(now.date().year(), ahead.date().month(), ahead.date().day());
        QTest::newRow("no year, ten days ahead is last year")
            << QStringLiteral("-rw-r--r-- 1 root root 1 %1 q.bmp").arg(aheadText).toLatin1() << true << "q.bmp"
            << "f" << qint64(1) << kAny << QDateTime(aheadDate, QTime(ahead.time().hour(), ahead.time().minute()))
            << true;
        // An unreadable date still yields a parsed entry with its name, but lastModified is a null
        // QDateTime.
        QTest::newRow("bad date") << QByteArray("-rw-r--r-- 1 root root 1 Foo 99  2024 r.bmp") << true << "r.bmp"
                                  << "f" << qint64(1) << kAny << QDateTime() << true;

        // DOS rows expect 0666. A directory's size is 0, and 10:15AM reads as 10:15.
        QTest::newRow("dos directory") << QByteArray("01-02-25  10:15AM       <DIR>          Pics") << true << "Pics"
                                       << "d" << qint64(0) << 0666 << at(2025, 1, 2, 10, 15) << true;
        // 11:59PM reads as 23:59, and the two-digit year 99 as 1999.
        QTest::newRow("dos file, 1999") << QByteArray("12-31-99  11:59PM              123 old.bmp") << true << "old.bmp"
                                        << "f" << qint64(123) << 0666 << at(1999, 12, 31, 23, 59) << true;
        // The two-digit year pivot sits between 70 and 71: 70 gives 2070 and 71 gives 1971.
        QTest::newRow("dos year 70 is 2070") << QByteArray("06-15-70  01:00AM 7 future.bmp") << true << "future.bmp"
                                             << "f" << qint64(7) << 0666 << at(2070, 6, 15, 1, 0) << true;
        QTest::newRow("dos year 71 is 1971") << QByteArray("06-15-71  01:00AM 7 past.bmp") << true << "past.bmp"
                                             << "f" << qint64(7) << 0666 << at(1971, 6, 15, 1, 0) << true;
        QTest::newRow("dos exe") << QByteArray("01-02-25  10:15AM 9 run.exe") << true << "run.exe"
                                 << "f" << qint64(9) << 0777 << at(2025, 1, 2, 10, 15) << true;
        // Only the lower-case .exe gives 0777, so that suffix check is case-sensitive.
        QTest::newRow("dos EXE is not executable") << QByteArray("01-02-25  10:15AM 9 RUN.EXE") << true << "RUN.EXE"
                                                   << "f" << qint64(9) << 0666 << at(2025, 1, 2, 10, 15) << true;
        // The .lnk suffix marks a link whatever its case, so the kind is "fl".
        QTest::newRow("dos link any case") << QByteArray("01-02-25  10:15AM 9 Short.LnK") << true << "Short.LnK"
                                           << "fl" << qint64(9) << 0666 << at(2025, 1, 2, 10, 15) << true;
        // A four-digit DOS year still yields a parsed entry, but with a null date.
        QTest::newRow("dos four-digit year") << QByteArray("01-02-2025  10:15AM 9 y.bmp") << true << "y.bmp"
                                             << "f" << qint64(9) << 0666 << QDateTime() << true;

        // Unsafe names are still parsed. Only isSafeName rejects them.
        QTest::newRow("parent path") << QByteArray("-rw-r--r-- 1 root root 1 Jan 01  2025 ../escape.bmp") << true
                                     << "../escape.bmp"
                                     << "f" << qint64(1) << kAny << at(2025, 1, 1) << false;
        QTest::newRow("slash") << QByteArray("-rw-r--r-- 1 root root 1 Jan 01  2025 a/b.bmp") << true << "a/b.bmp"
                               << "f" << qint64(1) << kAny << at(2025, 1, 1) << false;
        QTest::newRow("backslash") << QByteArray("01-02-25  10:15AM 9 ..\\up.bmp") << true << "..\\up.bmp"
                                   << "f" << qint64(9) << kAny << at(2025, 1, 2, 10, 15) << false;
        QTest::newRow("dot-dot") << QByteArray("-rw-r--r-- 1 root root 1 Jan 01  2025 ..") << true << ".."
                                 << "f" << qint64(1) << kAny << at(2025, 1, 1) << false;
        // The literal is split so that "b", itself a hex digit, does not run into the \x01 escape
        // and form one larger value.
        QTest::newRow("control character") << QByteArray("-rw-r--r-- 1 root root 1 Jan 01  2025 a\x01"
                                                         "b.bmp")
                                           << true
                                           << "a\x01"
                                              "b.bmp"
                                           << "f" << qint64(1) << kAny << at(2025, 1, 1) << false;
        // A byte above 0x7F is read as Latin-1, and the name counts as safe.
        QTest::newRow("Latin-1 byte") << QByteArray("-rw-r--r-- 1 root root 1 Jan 01  2025 caf\xe9.bmp") << true
                                      << QStringLiteral("caf\u00e9.bmp") << "f" << qint64(1) << kAny << at(2025, 1, 1)
                                      << true;
    }

    void parseDir()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, parsed);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(int, permissions);
        QFETCH(QDateTime, modified);
        QFETCH(bool, safe);

        QUrlInfo info;
        // The second argument is the user name that the owner column is compared with. Here it is
        // empty.
        QCOMPARE(QFtpDTP::parseDir(line, QString(), &info), parsed);
        // A rejected line must also leave info invalid, not half filled.
        if (!parsed) {
            QVERIFY(!info.isValid());
            return;
        }
        QCOMPARE(info.name(), name);
        // isDir, isFile and isSymLink are decoded from the kind string, for example "dl" expects
        // directory and link.
        QCOMPARE(info.isDir(), kind.startsWith('d'));
        QCOMPARE(info.isFile(), kind.startsWith('f'));
        QCOMPARE(info.isSymLink(), kind.endsWith('l'));
        QCOMPARE(info.size(), size);
        if (permissions != kAny)
            QCOMPARE(info.permissions(), permissions);
        QCOMPARE(info.lastModified(), modified);
        QCOMPARE(ftpnames::isSafeName(info.name()), safe);
    }

    // With the owner "root" not equal to the empty user name, only the others bits count. Under
    // rw------- the file is then neither readable nor writable.
    void unixReadableAndWritableFollowOthers()
    {
        QUrlInfo info;
        QVERIFY(QFtpDTP::parseDir("-rw------- 1 root root 1 Jan 01  2025 mine.bmp", QString(), &info));
        QVERIFY(!info.isReadable());
        QVERIFY(!info.isWritable());
        // The doubled space leaves the owner column empty, so the owner bits rw apply.
        QVERIFY(QFtpDTP::parseDir("-rw------- 1  root 1 Jan 01  2025 mine.bmp", QString(), &info));
        QVERIFY(info.isReadable()); // an empty owner equals the empty user name
        // r--r--r-- makes the file readable through the others bits but never writable.
        QVERIFY(QFtpDTP::parseDir("-r--r--r-- 1 root root 1 Jan 01  2025 any.bmp", QString(), &info));
        QVERIFY(info.isReadable());
        QVERIFY(!info.isWritable());
    }

    void passiveReplies_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result"); // ftpreply::Passive
        QTest::addColumn<int>("port");
        // The result column holds the Passive enum as an int, so rows can be compared with
        // QCOMPARE.
        const int none = int(ftpreply::Passive::None), bad = int(ftpreply::Passive::Bad),
                  ok = int(ftpreply::Passive::Port);
        // The port is p1 * 256 + p2: 19 * 256 + 137 = 5001.
        QTest::newRow("227") << 227 << "Entering Passive Mode (10,0,0,7,19,137)." << ok << 19 * 256 + 137;
        QTest::newRow("227 without parentheses") << 227 << "Entering Passive Mode 10,0,0,7,0,21" << ok << 21;
        // Any number outside 0..255, or too large for an int, makes the reply Bad, and the port
        // stays 0.
        QTest::newRow("227 host number 999") << 227 << "(999,0,0,1,4,1)" << bad << 0;
        QTest::newRow("227 port byte 300") << 227 << "(127,0,0,1,300,1)" << bad << 0;
        QTest::newRow("227 number beyond int") << 227 << "(1,1,1,1,99999999999,1)" << bad << 0;
        // Five numbers are not a passive reply at all, so the result is None rather than Bad.
        QTest::newRow("227 five numbers") << 227 << "(127,0,0,1,4)" << none << 0;
        QTest::newRow("229") << 229 << "Entering Extended Passive Mode (|||6446|)" << ok << 6446;
        // The 229 delimiter is whatever character follows the parenthesis, here '!'.
        QTest::newRow("229 other delimiter") << 229 << "(!!!21!)" << ok << 21;
        QTest::newRow("229 without parenthesis") << 229 << "Entering Extended Passive Mode" << none << 0;
        QTest::newRow("229 parenthesis last") << 229 << "odd (" << none << 0;
        // A port outside 1..65535, or too few delimiters, gives Bad.
        QTest::newRow("229 port 70000") << 229 << "(|||70000|)" << bad << 0;
        QTest::newRow("229 port 0") << 229 << "(|||0|)" << bad << 0;
        QTest::newRow("229 too few parts") << 229 << "(|6446|)" << bad << 0;
        // Only codes 227 and 229 are parsed. Code 200 gives None even though its text holds six
        // numbers.
        QTest::newRow("other code") << 200 << "(10,0,0,7,19,137)" << none << 0;
    }

    void passiveReplies()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(int, port);
        // parsed starts at 0, and every None or Bad row expects it still to be 0. Those results
        // must therefore not write a port.
        quint16 parsed = 0;
        QCOMPARE(int(ftpreply::parsePassive(code, text, &parsed)), result);
        QCOMPARE(int(parsed), port);
    }

    // Names as a server lists them (raw bytes) and the local file each becomes; a null
    // expectation means the name is skipped. Each name goes through a Unix and a DOS line.
    void downloadNames_data()
    {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QString>("local");

        // UTF-8 names whose bytes include 0x80-0x9F (control characters in Latin-1).
        QTest::newRow("图片_001.jpg") << QByteArray("\xe5\x9b\xbe\xe7\x89\x87_001.jpg")
                                     << QStringLiteral("图片_001.jpg");
        // A single character whose UTF-8 bytes include a C1-range byte must still come through as
        // that character.
        QTest::newRow("图") << QByteArray("\xe5\x9b\xbe") << QStringLiteral("图");
        QTest::newRow("Straße") << QByteArray("Stra\xc3\x9f" "e") << QStringLiteral("Straße");
        QTest::newRow("Äpfel") << QByteArray("\xc3\x84pfel") << QStringLiteral("Äpfel");
        QTest::newRow("Émile") << QByteArray("\xc3\x89mile") << QStringLiteral("Émile");
        QTest::newRow("ä é ü") << QByteArray("\xc3\xa4 \xc3\xa9 \xc3\xbc.jpg") << QStringLiteral("ä é ü.jpg");
        // Last bytes 0x85 and 0xA0 are white space in Latin-1; they stay part of the name.
        QTest::newRow("ending in Å") << QByteArray("\xc3\x85") << QStringLiteral("Å");
        QTest::newRow("ending in à") << QByteArray("voil\xc3\xa0") << QStringLiteral("voilà");
        QTest::newRow("Å inside") << QByteArray("\xc3\x85ngstr\xc3\xb6m.jpg") << QStringLiteral("Ångström.jpg");
        QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbf" "a.jpg") << QStringLiteral("\ufeffa.jpg");
        // Bytes that are not valid UTF-8 keep their Latin-1 reading.
        QTest::newRow("Latin-1, not UTF-8") << QByteArray("caf\xe9.jpg") << QStringLiteral("café.jpg");
        // The overlong sequence is not taken as UTF-8, so no slash appears. The local name is the
        // Latin-1 reading of the raw bytes.
        QTest::newRow("overlong slash is no slash") << QByteArray("a\xc0\xaf" "b.jpg")
                                                    << QString::fromLatin1("a\xc0\xaf" "b.jpg");

        // Still refused.
        QTest::newRow("slash") << QByteArray("a/b.jpg") << QString();
        QTest::newRow("backslash") << QByteArray("a\\b.jpg") << QString();
        QTest::newRow("parent path") << QByteArray("../up.jpg") << QString();
        QTest::newRow("dot-dot") << QByteArray("..") << QString();
        QTest::newRow("dot") << QByteArray(".") << QString();
        QTest::newRow("ASCII control") << QByteArray("a\x01" "b.jpg") << QString();
        QTest::newRow("DEL") << QByteArray("a\x7f" "b.jpg") << QString();
        // A C1 control is refused even when it arrives encoded as UTF-8.
        QTest::newRow("U+0085 in UTF-8") << QByteArray("a\xc2\x85" "b.jpg") << QString();
        QTest::newRow("U+009F in UTF-8") << QByteArray("\xc2\x9f" "b.jpg") << QString();
        // A raw C1 byte in a name that is not UTF-8 is refused too.
        QTest::newRow("C1 byte, not UTF-8") << QByteArray("a\x85" "b\xe9.jpg") << QString();
        // A slash is refused even after a valid UTF-8 character.
        QTest::newRow("UTF-8 slash after UTF-8") << QByteArray("\xe5\x9b\xbe/b.jpg") << QString();
    }

    void downloadNames()
    {
        QFETCH(QByteArray, listed);
        QFETCH(QString, local);
        // The wire bytes are read as Latin-1, the same way the listing parser hands over names.
        const QString latin1 = QString::fromLatin1(listed);
        QCOMPARE(ftpnames::downloadName(latin1), local);
        // QString compares null and empty as equal, so this second check is what tells a skipped
        // name from an empty one.
        QCOMPARE(ftpnames::downloadName(latin1).isNull(), local.isNull());

        // The same bytes go into one Unix-style line and one DOS-style line, each ending in CR LF.
        const QByteArray lines[] = {"-rw-r--r-- 1 root root 7 Jan 01  2025 " + listed + "\r\n",
                                    "01-02-25  10:15AM 7 " + listed + "\r\n"};
        for (const QByteArray& line : lines) {
            QUrlInfo info;
            // Parsing must succeed even for names that downloadName refuses. Filtering happens
            // afterwards, not in the listing parser.
            QVERIFY(QFtpDTP::parseDir(line, QString(), &info));
            // The listed bytes come back unchanged, so RETR asks for exactly them.
            QCOMPARE(info.name().toLatin1(), listed);
        }
    }

    // Both inputs reach the same local name, one by re-reading its bytes as UTF-8 and the other by
    // keeping its Latin-1 reading.
    void localNameReadsUtf8()
    {
        // "é" as the two UTF-8 bytes, read on the wire as Latin-1.
        QCOMPARE(ftpnames::localName(QString::fromLatin1("caf\xc3\xa9.bmp")), QStringLiteral("caf\u00e9.bmp"));
        // Not UTF-8: the Latin-1 reading stays.
        QCOMPARE(ftpnames::localName(QString::fromLatin1("caf\xe9.bmp")), QStringLiteral("caf\u00e9.bmp"));
    }
};

// The test creates only a QCoreApplication, since no widgets are involved.
QTEST_GUILESS_MAIN(TestFtpListing)

#include "tst_ftplisting.moc"
