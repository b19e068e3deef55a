#include "view/widgets/ListWidgetItemEx.h"

#include "view/widgets/PushButtonEx.h"

#include <QListWidget>

ListWidgetItemEx::ListWidgetItemEx(QListWidget* list)
    : QListWidgetItem(list, QListWidgetItem::Type)
{
    setSizeHint(QSize(64, 64));
    m_button = new PushButtonEx(nullptr);
    m_button->setStyleSheet(QStringLiteral("QPushButton {border:none;background-color: :transparent;}"));
    // The list decides selection and hover from its own mouse events, so clicks pass the
    // button and reach the list underneath.
    m_button->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (list)
        list->setItemWidget(this, m_button);
}

ListWidgetItemEx::~ListWidgetItemEx()
{
    // The list's viewport owns the button once it is the entry's widget.
    if (m_button && !m_button->parent())
        delete m_button;
}

void ListWidgetItemEx::setIcons(const QIcon& normal, const QIcon& selected)
{
    m_button->setIcons(normal, selected, selected);
}

void ListWidgetItemEx::setSelectedIcon(bool selected)
{
    m_button->setSelected(selected);
    if (selected)
        m_button->showPressedIcon();
    else
        m_button->showNormalIcon();
}

void ListWidgetItemEx::setToolTip(const QString& text)
{
    m_button->setToolTip(text);
    // The button lets mouse events through, so the list shows the tip from the entry.
    QListWidgetItem::setToolTip(text);
}

void ListWidgetItemEx::showNormalIcon()
{
    m_button->showNormalIcon();
}

void ListWidgetItemEx::showSelectedIcon()
{
    m_button->showPressedIcon();
}
