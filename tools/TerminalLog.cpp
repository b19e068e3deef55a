#include "tools/TerminalLog.h"

#include <QAbstractTextDocumentLayout>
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
    connect(&m_flushTimer, &QTimer::timeout, this, &TerminalLog::flushSome);
    // Every scroll by the user (wheel, keys, the bar's arrows, track and handle) is an action of
    // the bar, told before it moves; the log's own moves and the range changes of a layout are not.
    QScrollBar* bar = m_view->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar] {
        m_following = bar->sliderPosition() >= bar->maximum();
        if (m_following && !m_pending.empty() && !m_flushTimer.isActive())
            m_flushTimer.start(kFlushMs);
    });
    connect(bar, &QAbstractSlider::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_following)
            bar->setValue(maximum);
    });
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
        empty();
        *m_lineCount = 0;
    }
    if (m_pending.size() >= size_t(kViewLines)) {
        m_pending.pop_front();
        m_dropped = true;
    }
    m_pending.push_back({lineFormat, timeStamp(), label, cleanedData(data), colour});
    ++*m_lineCount;
    if (!m_flushTimer.isActive())
        m_flushTimer.start(kFlushMs);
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
    empty();
    m_following = true;
}

void TerminalLog::empty()
{
    m_pending.clear();
    m_dropped = false;
    m_flushTimer.stop();
    m_view->clear();
}

void TerminalLog::flush()
{
    write(-1);
}

void TerminalLog::flushSome()
{
    write(kWriteSliceMs);
}

void TerminalLog::write(int budgetMs)
{
    m_flushTimer.stop();
    if (m_pending.empty())
        return;
    QElapsedTimer clock;
    clock.start();
    QScrollBar* bar = m_view->verticalScrollBar();
    QTextDocument* document = m_view->document();
    // Make room for the newest lines in one cut from the top, found by block number: a
    // document trimming itself block by block costs far more than the lines it shows. The
    // document copies all the text it keeps after every cut, so the log is let grow by
    // kViewSlack lines before it is cut back to kViewLines. The cut is an edit of its own:
    // one edit spanning the top and the end of the log would lay out every kept line again,
    // and a shown view would then lag behind and stop following the end.
    const int lines = document->isEmpty() ? 0 : document->blockCount();
    const int total = lines + int(m_pending.size());
    // Lines that never reached the view are newer than all it shows: it keeps none of them,
    // so what it shows is always one unbroken run of the newest lines.
    const int overflow = m_dropped ? lines : total > kViewLines + kViewSlack ? total - kViewLines : 0;
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    const QTextBlock kept = overflow < lines ? document->findBlockByNumber(overflow) : QTextBlock();
    // A user who scrolled away from the end is never robbed of the lines in sight: when making
    // room would take them, the new lines wait (as many as ever, the oldest dropped) until the
    // user is back at the end.
    if (!m_following && overflow > 0 && (!kept.isValid() || layout->blockBoundingRect(kept).top() > bar->value()))
        return;
    m_dropped = false;
    if (overflow >= lines) {
        document->clear();
    } else if (overflow > 0) {
        // A user who scrolled away from the end keeps in sight the lines that the cut leaves.
        int position = bar->value();
        if (!m_following)
            position -= qRound(layout->blockBoundingRect(kept).top()
                               - layout->blockBoundingRect(document->begin()).top());
        QTextCursor top(document);
        top.setPosition(kept.position(), QTextCursor::KeepAnchor);
        top.removeSelectedText();
        if (!m_following)
            bar->setValue(qMax(0, position));
    }
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Peer text goes in as plain text in the line's colour, never as markup. Lines are
    // written oldest first; with a budget, what is left waits kFlushMs, so a flood of lines
    // holds the window only for short turns and the lines it cannot show in time are dropped
    // while they wait.
    int written = 0;
    while (!m_pending.empty()) {
        const Line& line = m_pending.front();
        QTextCharFormat format;
        format.setForeground(line.colour);
        if (!document->isEmpty())
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(line.text(), format);
        m_pending.pop_front();
        if (budgetMs >= 0 && ++written % 64 == 0 && clock.elapsed() >= budgetMs)
            break;
    }
    cursor.endEditBlock();
    if (m_following)
        bar->setValue(bar->maximum());
    if (!m_pending.empty())
        m_flushTimer.start(kFlushMs);
}
