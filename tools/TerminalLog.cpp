#include "tools/TerminalLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The data without line breaks, cut after kDataCharacters characters with an ellipsis when
// more follows.
QString cleanedData(const QString& data)
{
    const int size = data.size();
    // Mostly there is no line break among the characters that are kept.
    const QStringView head = QStringView(data).left(TerminalLog::kDataCharacters + 1);
    if (head.indexOf(QLatin1Char('\r')) < 0 && head.indexOf(QLatin1Char('\n')) < 0) {
        if (size <= TerminalLog::kDataCharacters)
            return data;
        QString cut(TerminalLog::kDataCharacters + 1, Qt::Uninitialized);
        memcpy(cut.data(), data.constData(), TerminalLog::kDataCharacters * sizeof(QChar));
        cut[TerminalLog::kDataCharacters] = QChar(0x2026);
        return cut;
    }
    const QChar* const begin = data.constData();
    QString cleaned(qMin(size, TerminalLog::kDataCharacters + 1), Qt::Uninitialized);
    QChar* out = cleaned.data();
    int kept = 0;
    for (int i = 0; i < size; ++i) {
        const QChar c = begin[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (kept == TerminalLog::kDataCharacters) {
            out[kept++] = QChar(0x2026);
            break;
        }
        out[kept++] = c;
    }
    cleaned.resize(kept);
    return cleaned;
}

} // namespace

TerminalLog::TerminalLog(QTextEdit* view, qint64* lineCount, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_lineCount(lineCount)
{
    m_view->setUndoRedoEnabled(false);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalLog::flushSlice);
}

void TerminalLog::append(int type, const QString& data, const QString& lineFormat, const QString& label)
{
    static const QColor sent(QStringLiteral("darkgreen"));
    static const QColor received(QStringLiteral("red"));
    add(type == 0 ? sent : received, data, lineFormat, label);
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
    const QString time = timeStamp();
    const QString cleaned = cleanedData(data);
    if (m_pending.size() >= size_t(kViewLines))
        m_pending.pop_front();
    m_pending.push_back({lineFormat.arg(time).arg(label).arg(cleaned), colour});
    ++*m_lineCount;
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

QString TerminalLog::timeStamp()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    const int millisecond = int(now - second * 1000);
    if (second != m_stampSecond || m_stampPrefix.isEmpty()) {
        m_stampPrefix = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime)
                            .time()
                            .toString(QStringLiteral("HH:mm:ss "));
        m_stampSecond = second;
    }
    QString stamp = m_stampPrefix;
    stamp.reserve(m_stampPrefix.size() + 3);
    stamp.append(QLatin1Char(char('0' + millisecond / 100)));
    stamp.append(QLatin1Char(char('0' + millisecond / 10 % 10)));
    stamp.append(QLatin1Char(char('0' + millisecond % 10)));
    return stamp;
}

void TerminalLog::clear()
{
    m_pending.clear();
    m_flushTimer.stop();
    m_flushTimer.setInterval(kFlushMs);
    m_view->clear();
}

void TerminalLog::flush()
{
    m_flushTimer.stop();
    m_flushTimer.setInterval(kFlushMs);
    write(-1);
}

void TerminalLog::flushSlice()
{
    // Lines enough to replace the whole view are written at once, so that the view never
    // shows older lines next to a gap left by lines that were dropped before they were shown.
    write(m_pending.size() >= size_t(kViewLines) ? -1 : qint64(kFlushSliceMs) * 1000 * 1000);
    if (m_pending.empty()) {
        m_flushTimer.setInterval(kFlushMs);
    } else {
        m_flushTimer.setInterval(0);
        m_flushTimer.start();
    }
}

void TerminalLog::write(qint64 budgetNs)
{
    if (m_pending.empty())
        return;
    QElapsedTimer clock;
    clock.start();
    QScrollBar* bar = m_view->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* document = m_view->document();
    // The newest lines go in first and the oldest are cut from the top after them, in one
    // edit: a document trimming itself block by block costs far more than the lines it shows,
    // and a cut ahead of the lines would make the document pack its whole text buffer twice
    // as often. Lines that would replace the whole view empty it first.
    int lines = document->isEmpty() ? 0 : document->blockCount();
    if (budgetNs < 0 && lines > 0 && m_pending.size() >= size_t(kViewLines)) {
        document->clear();
        lines = 0;
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Peer text goes in as plain text in the line's colour, never as markup.
    int written = 0;
    for (const Line& line : m_pending) {
        QTextCharFormat format;
        format.setForeground(line.colour);
        if (!document->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(line.text, format);
        ++written;
        // The edit's end lays the new lines out (in a shown view far more work than putting
        // them in): it counts against the budget at the rate it took lately.
        if (budgetNs >= 0 && written % 32 == 0 && clock.nsecsElapsed() + written * m_finishNsPerLine >= budgetNs)
            break;
    }
    const int overflow = lines + written - kViewLines;
    if (overflow > 0) {
        QTextCursor top(document);
        top.setPosition(document->findBlockByNumber(overflow).position(), QTextCursor::KeepAnchor);
        top.removeSelectedText();
    }
    const qint64 finishStart = clock.nsecsElapsed();
    cursor.endEditBlock();
    m_finishNsPerLine = (m_finishNsPerLine + (clock.nsecsElapsed() - finishStart) / written) / 2;
    m_pending.erase(m_pending.begin(), m_pending.begin() + written);
    if (atEnd)
        bar->setValue(bar->maximum());
}
