#pragma once

#include <QColor>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>
#include "Slack.h"

#include <memory>

namespace terminaltest {

// The colours of sent and received lines in a terminal page's log.
const QColor kSend("darkgreen");
const QColor kReceive("red");

inline QStringList logLines(const QTextEdit* log)
{
    const QString text = log->document()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The colour a log line was written in.
inline QColor lineColour(const QTextEdit* log, int line)
{
    const QTextBlock block = log->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

// A line of `type` (0 sent, 1 received) appended to a terminal page's log.
inline void appendTo(QWidget* page, int type, const QString& data)
{
    QVERIFY(QMetaObject::invokeMethod(page, "append", Q_ARG(int, type), Q_ARG(QString, data)));
}

inline QTextEdit* logOf(QWidget* page)
{
    return page->findChild<QTextEdit*>("txtMain");
}

// One row for each TCP page (a "kind" column: "client" or "server").
inline void addTcpPageRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("client") << "client";
    QTest::newRow("server") << "server";
}

// Hex send texts that do not parse whole, with what the log tells of them (the 1-based
// position of the first character that is not part of a pair); every terminal page refuses
// them alike. Rows for each of `kinds` (a "kind" column) when given.
inline void addRefusedHexRows(const QStringList& kinds = {QString()})
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* told;
    };
    static const Row rows[] = {
        {"bad digit", "0G", "\"0G\" not sent: position 2 is not a hexadecimal digit"},
        {"odd digit count", "123", "\"123\" not sent: the digit at position 3 has no partner"},
        {"0x prefix", "0x41", "\"0x41\" not sent: position 2 is not a hexadecimal digit"},
        {"blank inside a pair", "4 1", "\"4 1\" not sent: the digit at position 1 has no partner"},
        {"lone last digit", "41 4", "\"41 4\" not sent: the digit at position 4 has no partner"},
        {"typed marker stays", "%1 zz", "\"%1 zz\" not sent: position 1 is not a hexadecimal digit"},
    };
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("told");
    for (const QString& kind : kinds) {
        for (const Row& row : rows) {
            const QString name = kind.isEmpty() ? QString(row.name) : kind + ", " + row.name;
            QTest::newRow(qPrintable(name)) << kind << QString(row.text) << QString(row.told);
        }
    }
}

// A pseudo-terminal pair made by socat; the two ends are links in a folder of the test's own,
// so no two tests share a name (nor the lock file derived from it).
class PtyPair
{
public:
    PtyPair()
    {
        a = m_dir.filePath(QStringLiteral("ttyPageA"));
        b = m_dir.filePath(QStringLiteral("ttyPeerB"));
        m_socat.start(QStringLiteral("socat"),
                      {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
        ready = m_socat.waitForStarted(test::waitMs(5000))
                && QTest::qWaitFor([this] { return QFile::exists(a) && QFile::exists(b); }, test::waitMs(5000));
    }
    ~PtyPair() { kill(); }

    void kill()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.kill();
        m_socat.waitForFinished(test::waitMs(5000));
    }

    bool ready = false;
    QString a;
    QString b;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

} // namespace terminaltest
