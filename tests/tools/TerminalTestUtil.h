#pragma once

#include <QColor>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace terminaltest {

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
        ready = m_socat.waitForStarted(5000)
                && QTest::qWaitFor([this] { return QFile::exists(a) && QFile::exists(b); }, 5000);
    }
    ~PtyPair() { kill(); }

    void kill()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.kill();
        m_socat.waitForFinished(5000);
    }

    bool ready = false;
    QString a;
    QString b;

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

} // namespace terminaltest
