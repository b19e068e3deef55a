// The log of the TCP terminal pages: one plain line per write, the shared line limit, bursts
// and floods, and a view that follows its end unless the user has scrolled away from it.

#include "TerminalTestUtil.h"

#include "tools/TerminalLog.h"
#include "tools/frmTcpClient.h"
#include "tools/frmTcpClientForm.h"
#include "tools/frmTcpServer.h"
#include "tools/frmTcpServerForm.h"

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include "Slack.h"

#include <memory>
#include <utility>

using terminaltest::appendTo;
using terminaltest::kReceive;
using terminaltest::kSend;
using terminaltest::lineColour;
using terminaltest::logLines;
using terminaltest::logOf;

namespace {

// The log rules are the same in both TCP pages; tests that only log run against either.
std::unique_ptr<QWidget> makePage(const QString& kind)
{
    if (kind == "client")
        return std::make_unique<frmTcpClient>();
    return std::make_unique<frmTcpServer>();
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

class TcpTerminalLogTest : public QObject
{
    Q_OBJECT

private slots:
    void logLinesArePlainAndOneEach_data();
    void logLinesArePlainAndOneEach();
    void lineCountIsSharedByPagesOfOneClass_data();
    void lineCountIsSharedByPagesOfOneClass();
    void lineTimeIsTheLocalTime();
    void logKeepsTheNewestLinesThroughBursts();
    void shownLogFollowsItsEnd();
    void followingOutlastsEveryRoadOfTheLog_data();
    void followingOutlastsEveryRoadOfTheLog();
    void scrolledUpLogStaysUntilTheUserReturns_data();
    void scrolledUpLogStaysUntilTheUserReturns();
};

void TcpTerminalLogTest::logLinesArePlainAndOneEach_data()
{
    terminaltest::addTcpPageRows();
}

void TcpTerminalLogTest::logLinesArePlainAndOneEach()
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

void TcpTerminalLogTest::lineCountIsSharedByPagesOfOneClass_data()
{
    logLinesArePlainAndOneEach_data();
}

void TcpTerminalLogTest::lineCountIsSharedByPagesOfOneClass()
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

void TcpTerminalLogTest::lineTimeIsTheLocalTime()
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

void TcpTerminalLogTest::logKeepsTheNewestLinesThroughBursts()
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

void TcpTerminalLogTest::shownLogFollowsItsEnd()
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

void TcpTerminalLogTest::followingOutlastsEveryRoadOfTheLog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    for (const char* kind : {"client", "server"}) {
        for (const char* road : {"lines dropped", "oldest cut", "cleared", "line limit"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(kind, road))) << QString(kind) << QString(road);
    }
}

void TcpTerminalLogTest::followingOutlastsEveryRoadOfTheLog()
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

void TcpTerminalLogTest::scrolledUpLogStaysUntilTheUserReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("back");
    for (const char* kind : {"client", "server"}) {
        for (const char* back : {"end key", "clear button"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(kind, back))) << QString(kind) << QString(back);
    }
}

void TcpTerminalLogTest::scrolledUpLogStaysUntilTheUserReturns()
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

QTEST_MAIN(TcpTerminalLogTest)
#include "tst_tcpterminallog.moc"
