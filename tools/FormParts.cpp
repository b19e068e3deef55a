/*
 * Builds the shared widgets of the TCP terminal pages and holds small helpers those pages call on
 * each event. The builders create widgets parented to the page, name and font them, and hand them
 * back through out-structs or reference pointers, so a page must build before it translates or
 * touches those pointers. readAvailable and SendBoxText serve the traffic path: one reuses a
 * single buffer across reads, the other keeps a send box's plain text until a change marks it
 * stale.
 */
#include "tools/FormParts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIODevice>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace formparts {

namespace {

// Names and fonts a widget in one step and returns the same pointer, so creating, naming and
// storing a widget fit in one expression.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    widget->setFont(timesFont(10));
    return widget;
}

} // namespace

QPushButton* pictureButton(const char* name, const QString& picture, QWidget* parent)
{
    auto* button = named(new QPushButton(parent), name);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(32, 32));
    return button;
}

// Sizes the buffer to what the device reports, then shrinks it to what read returned. With nothing
// available, or a read giving -1, the buffer ends empty, which callers take as nothing arrived.
void readAvailable(QIODevice* device, QByteArray& buffer)
{
    // Reserved capacity survives resizing down, also to nothing.
    if (buffer.capacity() < int(kReadChunk))
        buffer.reserve(int(kReadChunk));
    const qint64 available = device->bytesAvailable();
    buffer.resize(int(qMax<qint64>(0, available)));
    const qint64 read = available > 0 ? device->read(buffer.data(), available) : 0;
    // A read shorter than reported keeps only the bytes filled: 300 reported and 120 read gives
    // size 120.
    buffer.resize(int(qMax<qint64>(0, read)));
}

// The state is a check box state, so any non-zero value starts the cycle. The function acts only
// on a change: a second start while running does not restart the timer, and the interval stays as
// it was read at start.
void switchCycle(QTimer* timer, QLineEdit* interval, int state)
{
    if (state != 0 && !timer->isActive()) {
        // "250" gives 250 ms; "-5" and "abc" both give 0, a timer that fires on every pass of the
        // event loop.
        timer->start(qMax(0, decimalOrZero(interval->text())));
        interval->setEnabled(false);
    } else if (state == 0 && timer->isActive()) {
        timer->stop();
        interval->setEnabled(true);
    }
}

// The widgets are parented to `parent`, but the returned layout is not; the caller must install
// it. Texts stay empty until retranslateTcpOptions runs, except the interval, which starts at
// 1000.
QLayout* buildTcpOptions(QWidget* parent, TcpOptions& o)
{
    auto* column = new QVBoxLayout;
    auto* hexRow = new QHBoxLayout;
    o.ckHexSend = named(new QCheckBox(parent), "ckHexSend");
    o.ckHexReceive = named(new QCheckBox(parent), "ckHexReceive");
    hexRow->addWidget(o.ckHexSend);
    hexRow->addWidget(o.ckHexReceive);
    column->addLayout(hexRow);
    auto* cycleRow = new QHBoxLayout;
    o.chkTimSend = named(new QCheckBox(parent), "chkTimSend");
    o.txtSendMs = named(new QLineEdit(parent), "txtSendMs");
    o.txtSendMs->setMaximumWidth(60);
    o.txtSendMs->setText(QStringLiteral("1000"));
    o.lblMs = named(new QLabel(parent), "lblMs");
    cycleRow->addWidget(o.chkTimSend);
    cycleRow->addWidget(o.txtSendMs);
    cycleRow->addWidget(o.lblMs);
    column->addLayout(cycleRow);
    o.btnClear = pictureButton("btnClear", QStringLiteral(":/tool/tool/clear.svg"), parent);
    column->addWidget(o.btnClear);
    auto* counters = new QHBoxLayout;
    o.lblSend = named(new QLabel(parent), "lblSend");
    o.lblReceive = named(new QLabel(parent), "lblReceive");
    counters->addWidget(o.lblSend);
    counters->addWidget(o.lblReceive);
    column->addLayout(counters);
    column->addStretch(1);
    return column;
}

// Dereferences every pointer in `o`, so buildTcpOptions must have run first. Each call also resets
// the counter labels to zero.
void retranslateTcpOptions(TcpOptions& o, const char* context)
{
    const auto tr = [context](const char* source) { return QCoreApplication::translate(context, source); };
    o.ckHexSend->setText(tr("Hex Send"));
    o.ckHexReceive->setText(tr("Hex Recv"));
    o.chkTimSend->setText(tr("Cycle"));
    o.lblMs->setText(tr("ms"));
    o.btnClear->setText(tr("Clear"));
    o.lblSend->setText(tr("TX:0"));
    o.lblReceive->setText(tr("RX:0"));
}

// `fault` must be a valid index into `text`, as hexSendBytes gives when it is not -1. A hex digit
// there lacks its partner; any other character is no digit. "ABC" with fault 2 reads as a lone
// digit at position 3.
QString hexFaultText(const char* context, const QString& text, int fault)
{
    const bool lone = QStringLiteral("0123456789abcdefABCDEF").contains(text.at(fault));
    const char* source = lone ? "\"%1\" not sent: the digit at position %2 has no partner"
                              : "\"%1\" not sent: position %2 is not a hexadecimal digit";
    // One pass: a typed "%1" stays as typed.
    return QCoreApplication::translate(context, source).arg(text, QString::number(fault + 1));
}

QString backlogText(const char* context, qint64 unwritten)
{
    return QCoreApplication::translate(context, "Sending skipped: %1 bytes are still unwritten").arg(unwritten);
}

// The caller's address widget is placed into the box by the grid and gets the 11-point font, but
// keeps its own object name. Address is row 0, port row 1, and the button spans both columns of
// row 2.
QWidget* buildEndpointBox(QWidget* page, QWidget* address, const EndpointNames& names, EndpointWidgets& w)
{
    auto* box = new QGroupBox(page);
    auto* grid = new QGridLayout(box);
    w.addressCaption = new QLabel(box);
    w.addressCaption->setObjectName(QLatin1String(names.addressCaption));
    address->setFont(timesFont(11));
    w.portCaption = new QLabel(box);
    w.portCaption->setObjectName(QLatin1String(names.portCaption));
    w.port = new QLineEdit(box);
    w.port->setObjectName(QLatin1String(names.port));
    w.port->setFont(timesFont(11));
    w.button = pictureButton(names.button, QLatin1String(names.picture), box);
    w.button->setMinimumHeight(50);
    grid->addWidget(w.addressCaption, 0, 0);
    grid->addWidget(address, 0, 1);
    grid->addWidget(w.portCaption, 1, 0);
    grid->addWidget(w.port, 1, 1);
    grid->addWidget(w.button, 2, 0, 1, 2);
    return box;
}

// The log gets stretch 1, so it takes the spare height. In the send row the button and the box
// share the width 1 to 4, and the box is capped at 80 pixels high.
QLayout* buildLogColumn(QWidget* parent, QTextEdit*& txtMain, QPushButton*& btnSend, QTextEdit*& txtSend)
{
    auto* column = new QVBoxLayout;
    txtMain = named(new QTextEdit(parent), "txtMain");
    txtMain->setReadOnly(true);
    column->addWidget(txtMain, 1);
    auto* sendRow = new QHBoxLayout;
    btnSend = pictureButton("btnSend", QStringLiteral(":/tool/tool/send.svg"), parent);
    txtSend = named(new QTextEdit(parent), "txtSend");
    txtSend->setMaximumHeight(80);
    sendRow->addWidget(btnSend, 1);
    sendRow->addWidget(txtSend, 4);
    column->addLayout(sendRow);
    return column;
}

// Dropping the old connection first keeps a previously watched box from marking this cache stale.
// m_known is reset so the first text() reads the new box.
void SendBoxText::watch(QTextEdit* box)
{
    QObject::disconnect(m_changed);
    m_box = box;
    m_known = false;
    m_changed = QObject::connect(box, &QTextEdit::textChanged, [this] { m_known = false; });
}

// The connected lambda captures this, so the connection must go before the object does.
SendBoxText::~SendBoxText()
{
    QObject::disconnect(m_changed);
}

// Needs watch() first, since m_box is dereferenced. The returned reference points at the cached
// member and stays valid until a later call reads the box again.
const QString& SendBoxText::text()
{
    // A document put into the box is read afresh too.
    if (!m_known || m_document != m_box->document()) {
        m_text = m_box->toPlainText();
        m_document = m_box->document();
        m_known = true;
    }
    return m_text;
}

} // namespace formparts
