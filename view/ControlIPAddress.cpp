/*
 * Builds an IPv4 entry from four line edits separated by dot labels and moves the keyboard focus
 * between them. Every key press in a field reaches eventFilter before the field sees it.
 * eventFilter handles arrows, Backspace, dot, comma and zero at once, and for other keys emits
 * signalTextChanged. That queued signal reaches onTextChanged after the field has applied the key;
 * there a complete octet moves on, and signalContentChanged then tells the owner. m_edited and
 * m_landedByMove carry state from one of these passes to the next.
 */
#include "view/ControlIPAddress.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>

ControlIPAddress::ControlIPAddress(QWidget* parent)
    : QFrame(parent)
{
    // Registered because signalTextChanged carries a QLineEdit* over a queued connection, which
    // needs the type known to the meta-type system.
    qRegisterMetaType<QLineEdit*>("QLineEdit*");
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Accepts 0 to 255 with no leading zero: "0", "7", "42", "199" and "255" match, while "007"
    // and "256" do not.
    const QRegExp octet(QStringLiteral("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$"));
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setStyleSheet(QStringLiteral("background: white"));
            layout->addWidget(dot, 0);
        }
        auto* field = new QLineEdit(this);
        // The frame filters the field's events, so eventFilter sees each key before the field
        // does.
        field->installEventFilter(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(QFont(QStringLiteral("Times New Roman"), 12));
        field->setValidator(new QRegExpValidator(octet, field));
        layout->addWidget(field, 1);
        m_fields[i] = field;
        // textEdited fires only for the user's own edits and not for setText, so setOctets and the
        // zero handling in eventFilter never mark a field as edited.
        connect(field, &QLineEdit::textEdited, this, [this, i] { m_edited[i] = true; });
    }
    setMinimumWidth(200);
    // Queued: the handler sees the field after the key has been applied.
    connect(this, &ControlIPAddress::signalTextChanged, this, &ControlIPAddress::onTextChanged, Qt::QueuedConnection);
}

ControlIPAddress::Octets ControlIPAddress::octets() const
{
    // An empty field gives toUInt's 0, and the validator keeps typed text at or below 255, so the
    // narrowing to quint8 keeps the value.
    Octets result{};
    for (size_t i = 0; i < m_fields.size(); ++i)
        result[i] = quint8(m_fields[i]->text().toUInt());
    return result;
}

QString ControlIPAddress::addressText() const
{
    QStringList parts;
    for (const QLineEdit* field : m_fields)
        parts << field->text();
    return parts.join(QLatin1Char('.'));
}

void ControlIPAddress::setOctets(const Octets& octets)
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number(octets[i]));
}

int ControlIPAddress::indexOf(const QObject* field) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] == field)
            return int(i);
    }
    // -1 for any object that is not one of the four fields.
    return -1;
}

void ControlIPAddress::focusPrevious(int index)
{
    // Callers check index > 0 first. The cursor goes to the end so that further Backspace presses
    // keep deleting the previous octet.
    QLineEdit* previous = m_fields[size_t(index - 1)];
    previous->setFocus(Qt::OtherFocusReason);
    previous->setCursorPosition(previous->text().size());
}

void ControlIPAddress::focusNext(int index)
{
    // Callers check that index is not the last field. Selecting all lets the next digits typed
    // replace the old octet.
    QLineEdit* next = m_fields[size_t(index + 1)];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    next->selectAll();
}

void ControlIPAddress::moveOn(int index)
{
    focusNext(index);
    // Remembered so that a dot typed right after an automatic move does not jump a second time:
    // after "192" the focus is already in the second field, and the "." stays there.
    m_landedByMove = m_fields[size_t(index + 1)];
}

bool ControlIPAddress::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int index = indexOf(watched);
    if (index < 0)
        return QFrame::eventFilter(watched, event);

    // The key still reaches the field afterwards, where the validator may refuse it.
    QLineEdit* field = m_fields[size_t(index)];
    const bool last = index == int(m_fields.size()) - 1;
    const int cursor = field->cursorPosition();
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Read before the reset below. Modifier keys leave the mark in place, so a modifier pressed on
    // the way to the dot does not clear it.
    const bool landedByMove = m_landedByMove == field;
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta
        && key != Qt::Key_AltGr)
        m_landedByMove = nullptr;
    switch (key) {
    case Qt::Key_Left:
        if (cursor == 0 && index > 0)
            focusPrevious(index);
        break;
    case Qt::Key_Right:
        if ((field->text().isEmpty() || cursor == field->text().size()) && !last)
            focusNext(index);
        break;
    case Qt::Key_Backspace:
        // Backspace at the start of a field, or in an empty one, goes back to the previous field.
        // The signal still names the field left behind, which has lost focus by the time the
        // handler runs and so does not move on.
        if ((field->text().isEmpty() || cursor == 0) && index > 0)
            focusPrevious(index);
        emit signalTextChanged(field);
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // Everyone types the dot after three digits: the move already made stands for it.
        if (!last && !landedByMove && !field->text().isEmpty())
            focusNext(index);
        break;
    case Qt::Key_0:
        // A lone 0 is already a complete octet because leading zeros are refused. Typing 0 into an
        // empty field sets "0" and jumps on at once.
        if (field->text().isEmpty() || field->text() == QLatin1String("0")) {
            field->setText(QStringLiteral("0"));
            if (!last)
                moveOn(index);
        }
        emit signalTextChanged(field);
        break;
    default:
        emit signalTextChanged(field);
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void ControlIPAddress::onTextChanged(QLineEdit* edit)
{
    const int index = indexOf(edit);
    if (index >= 0) {
        // Keys that leave the text alone (Tab, Shift+Tab, Shift, End...) never move on, and
        // neither does a field that the focus has left meanwhile.
        const bool edited = m_edited[size_t(index)];
        m_edited[size_t(index)] = false;
        const QString text = edit->text();
        // "192" typed with the cursor ending at 3 moves on. "19", or "192" with the cursor at 1,
        // does not.
        const bool complete = (text.size() == 3 && edit->cursorPosition() == 3) || text == QLatin1String("0");
        if (edited && complete && edit->hasFocus() && index < int(m_fields.size()) - 1)
            moveOn(index);
    }
    emit signalContentChanged();
}
