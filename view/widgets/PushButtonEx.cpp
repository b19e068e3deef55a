/*
 * Implements a button that swaps among three stored icons as mouse events arrive, with a selected
 * flag that keeps the current icon when the mouse leaves. A file-scope object registers the icon
 * resources during static initialization.
 */
#include "view/widgets/PushButtonEx.h"

#include <QEvent>

// The icons live in this static library; make sure they are registered whenever it is used.
static void registerIcons()
{
    // Q_INIT_RESOURCE must be expanded outside any namespace, which is why this call sits in a
    // global function that the anonymous-namespace object calls.
    Q_INIT_RESOURCE(icons);
}

namespace {

const struct IconRegistration
{
    IconRegistration() { registerIcons(); }
} iconRegistration;

} // namespace

PushButtonEx::PushButtonEx(QWidget* parent)
    : QPushButton(parent)
{
    setIconSize(QSize(48, 48));
}

PushButtonEx::~PushButtonEx() = default;

void PushButtonEx::setIcons(const QIcon& normal, const QIcon& hover, const QIcon& pressed)
{
    m_normal = normal;
    m_hover = hover;
    m_pressed = pressed;
    showNormalIcon();
}

void PushButtonEx::setSelected(bool selected)
{
    m_selected = selected;
}

void PushButtonEx::showNormalIcon()
{
    setIcon(m_normal);
}

void PushButtonEx::showHoverIcon()
{
    setIcon(m_hover);
}

void PushButtonEx::showPressedIcon()
{
    setIcon(m_pressed);
}

bool PushButtonEx::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        showPressedIcon();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Enter:
        showHoverIcon();
        break;
    case QEvent::Leave:
        if (!m_selected)
            showNormalIcon();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}
