#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QTextEdit;

// The coloured, time-stamped log of a terminal page. Lines are counted at once (the count is
// shared by every page of one class), but reach the view at most 20 times a second and for at
// most kWriteSliceMs each time, the view keeps a run of the newest lines only and each line's
// data is cut, so a fast peer cannot make the log the bottleneck or grow memory without end.
class TerminalLog : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kLineLimit = 100000;
    // The view keeps at least the newest kViewLines lines (all of them when fewer were
    // written) and at most kViewSlack more.
    static constexpr int kViewLines = 10000;
    static constexpr int kViewSlack = 5000;
    static constexpr int kDataCharacters = 1024;
    static constexpr int kFlushMs = 50;
    // The longest the log writes lines to the view in one go from its timer.
    static constexpr int kWriteSliceMs = 8;

    // `lineCount` is the class's shared count; it outlives the log.
    TerminalLog(QTextEdit* view, qint64* lineCount, QObject* parent = nullptr);

    // One line from the translated line format and label; type 0 is sent traffic, any other
    // received. Line breaks are removed from the data, so one call is always one line.
    void append(int type, const QString& data, const QString& lineFormat, const QString& label);

    // A line telling the operator of a fault, in the error colour (that of received lines).
    void appendError(const QString& data, const QString& lineFormat, const QString& label);

    // Empties the view and what has not reached it yet; the shared count is left alone. The
    // emptied view follows its end again.
    void clear();

    // Writes the waiting lines to the view now, unless making room for them would take the
    // lines in sight from a user scrolled away from the end: they then wait until the user is
    // back at the end.
    void flush();

    // The current local time as "HH:mm:ss zzz".
    QString timeStamp();

private:
    // Empties the view and what waits for it, leaving following as the user set it.
    void empty();
    void flushSome();
    // Writes waiting lines, all of them with a negative budget, else until budgetMs have
    // passed; what is left is written kFlushMs later.
    void write(int budgetMs);
    void add(const QColor& colour, const QString& data, const QString& lineFormat, const QString& label);

    // A line's parts: it is put together only when it reaches the view, so the lines a flood
    // drops on the way cost no more than their parts.
    struct Line
    {
        QString format;
        QString time;
        QString label;
        QString data;
        QColor colour;

        QString text() const { return format.arg(time).arg(label).arg(data); }
    };

    QTextEdit* m_view;
    qint64* m_lineCount;
    std::deque<Line> m_pending;
    // Whether waiting lines were dropped (the oldest first) since the view was last written.
    bool m_dropped = false;
    // Whether the view keeps its newest line in sight. Only the user's own scrolling changes
    // it: the scroll bar's range lags behind a large edit while the document lays it out in
    // steps, so reading it from the bar at each write would lose the end for good.
    bool m_following = true;
    QTimer m_flushTimer;
    // The local time of the second stamped last, as "HH:mm:ss ": the conversion to local time
    // reads the time zone afresh, so it is done once per second rather than per line.
    qint64 m_stampSecond = -1;
    QString m_stampPrefix;
};
