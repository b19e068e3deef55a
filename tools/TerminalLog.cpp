#include "tools/TerminalLog.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

TerminalLog::TerminalLog(QTextEdit* view, qint64* lineCount, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_lineCount(lineCount)
{
    m_view->setUndoRedoEnabled(false);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalLog::flush);
}

void TerminalLog::append(int type, const QString& data, const QString& lineFormat, const QString& label)
{
    add(QColor(type == 0 ? QStringLiteral("darkgreen") : QStringLiteral("red")), data, lineFormat, label);
}

void TerminalLog::appendError(const QString& data, const QString& lineFormat, const QString& label)
{
    add(QColor(QStringLiteral("red")), data, lineFormat, label);
}

void TerminalLog::add(const QColor& colour, const QString& data, const QString& lineFormat, const QString& label)
{
    if (*m_lineCount >= kLineLimit) {
        clear();
        *m_lineCount = 0;
    }
    QString cleaned;
    cleaned.reserve(qMin(data.size(), kDataCharacters + 1));
    for (const QChar c : data) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (cleaned.size() == kDataCharacters) {
            cleaned.append(QChar(0x2026));
            break;
        }
        cleaned.append(c);
    }
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss zzz"));
    if (m_pending.size() >= size_t(kViewLines))
        m_pending.pop_front();
    m_pending.push_back({lineFormat.arg(time).arg(label).arg(cleaned), colour});
    ++*m_lineCount;
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void TerminalLog::clear()
{
    m_pending.clear();
    m_flushTimer.stop();
    m_view->clear();
}

void TerminalLog::flush()
{
    m_flushTimer.stop();
    if (m_pending.empty())
        return;
    QScrollBar* bar = m_view->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* document = m_view->document();
    // Make room for the newest lines in one cut from the top: a document trimming itself
    // block by block costs far more than the lines it shows.
    const int lines = document->isEmpty() ? 0 : document->blockCount();
    const int overflow = lines + int(m_pending.size()) - kViewLines;
    if (overflow >= lines) {
        document->clear();
    } else if (overflow > 0) {
        QTextCursor top(document);
        top.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, overflow);
        top.removeSelectedText();
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Peer text goes in as plain text in the line's colour, never as markup.
    for (const Line& line : m_pending) {
        QTextCharFormat format;
        format.setForeground(line.colour);
        if (!document->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
    m_pending.clear();
    if (atEnd)
        bar->setValue(bar->maximum());
}
