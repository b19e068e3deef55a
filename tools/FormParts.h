#pragma once

#include <QFont>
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
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;
class QWidget;

namespace formparts {

QPushButton* pictureButton(const char* name, const QString& picture, QWidget* parent);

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

// The log above the send row (Send button and send box) of a TCP page.
QLayout* buildLogColumn(QWidget* parent, QTextEdit*& txtMain, QPushButton*& btnSend, QTextEdit*& txtSend);

} // namespace formparts
