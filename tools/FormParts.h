#pragma once

#include <QByteArray>
#include <QFont>
#include <QMetaObject>
#include <QString>

// Shared looks of the terminal pages' forms.
namespace formparts {

// A link holding more than this unwritten skips further sends until it drains.
constexpr qint64 kMaxUnwritten = 1024 * 1024;
// A TCP link takes at most this much from the system per read, so that a flood is handled in
// slices with the event loop running between them.
constexpr qint64 kReadChunk = 256 * 1024;

inline QFont timesFont(int pointSize)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(pointSize);
    return font;
}

inline QString comboHoverStyle()
{
    return QStringLiteral("QComboBox:hover { border:1px solid blue; background:lightblue; } ");
}

inline QString lineEditHoverStyle()
{
    return QStringLiteral("QLineEdit:hover { border:1px solid blue; background:lightblue; } ");
}

// The interval edit: text that is not a decimal number reads as 0.
inline int decimalOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace formparts

class QCheckBox;
class QIODevice;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QWidget;

namespace formparts {

QPushButton* pictureButton(const char* name, const QString& picture, QWidget* parent);

// Reads everything `device` holds into `buffer`, which keeps its memory for the next read:
// a stream of arrivals then does not allocate and fault in a fresh buffer for each.
void readAvailable(QIODevice* device, QByteArray& buffer);

// Timed sending of the TCP pages: any interval (a non-number is 0), the edit locked meanwhile.
void switchCycle(QTimer* timer, QLineEdit* interval, int state);

// The options of a TCP terminal page: hex boxes, the cycle row, Clear and the counters.
struct TcpOptions
{
    QCheckBox* ckHexSend;
    QCheckBox* ckHexReceive;
    QCheckBox* chkTimSend;
    QLineEdit* txtSendMs;
    QLabel* lblMs;
    QPushButton* btnClear;
    QLabel* lblSend;
    QLabel* lblReceive;
};
QLayout* buildTcpOptions(QWidget* parent, TcpOptions& options);
// Their texts, translated in the page's context.
void retranslateTcpOptions(TcpOptions& options, const char* context);

// The log line for a hex send box that does not parse whole: the text and the 1-based position
// of the first character that is not part of a pair, translated in the page's context.
QString hexFaultText(const char* context, const QString& text, int fault);
// The log line for a send skipped because the link still holds more than kMaxUnwritten.
QString backlogText(const char* context, qint64 unwritten);

// A refused send is told once per streak of refusals of one kind: a cycle timer refusing on
// every tick would otherwise bury the log. A send asked for by the operator ends the streak,
// and so does a send that goes through; for a backlog, only once the link has drained, as a
// slowly draining link lets single sends through between skips.
class SendRefusals
{
public:
    enum Kind { None, BadHex, Backlog };
    // Whether this refusal starts a streak (and is to be told).
    bool starts(Kind kind)
    {
        const bool first = kind != m_last;
        m_last = kind;
        return first;
    }
    void end() { m_last = None; }
    void sent(bool drained)
    {
        if (m_last != Backlog || drained)
            m_last = None;
    }

private:
    Kind m_last = None;
};

// The box naming the other end of a TCP page: address and port rows above a tall button.
// The address field is the caller's; the rest is made here with the given object names.
struct EndpointNames
{
    const char* addressCaption;
    const char* portCaption;
    const char* port;
    const char* button;
    const char* picture;
};
struct EndpointWidgets
{
    QLabel* addressCaption;
    QLabel* portCaption;
    QLineEdit* port;
    QPushButton* button;
};
QWidget* buildEndpointBox(QWidget* page, QWidget* address, const EndpointNames& names, EndpointWidgets& widgets);

// The plain text of a send box, read from the box again only after it has changed: a cycle
// sends the same text on every tick, and reading a long text out of the box costs more than
// sending it.
class SendBoxText
{
public:
    SendBoxText() = default;
    ~SendBoxText();
    SendBoxText(const SendBoxText&) = delete;
    SendBoxText& operator=(const SendBoxText&) = delete;

    void watch(QTextEdit* box);
    const QString& text();

private:
    QTextEdit* m_box = nullptr;
    QMetaObject::Connection m_changed;
    const void* m_document = nullptr;
    bool m_known = false;
    QString m_text;
};

// What a send text was turned into, kept while the same text is sent in the same mode.
struct SendConversion
{
    QString text;
    int mode = -1;
    QByteArray bytes;
    QString display;
    int fault = -1;

    bool holds(const QString& sent, int sentMode) const
    {
        return mode == sentMode && (text.isSharedWith(sent) || text == sent);
    }
    void remember(const QString& sent, int sentMode)
    {
        text = sent;
        mode = sentMode;
    }
};

// The log above the send row (Send button and send box) of a TCP page.
QLayout* buildLogColumn(QWidget* parent, QTextEdit*& txtMain, QPushButton*& btnSend, QTextEdit*& txtSend);

} // namespace formparts
