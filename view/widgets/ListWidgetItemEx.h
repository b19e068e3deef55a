#pragma once

#include <QIcon>
#include <QListWidgetItem>
#include <QPointer>

#include "view/widgets/PushButtonEx.h"

class QListWidget;

// An entry of a ListWidgetEx, drawn as a picture button.
class ListWidgetItemEx : public QListWidgetItem
{
public:
    // Appends the entry to the list, which owns it.
    explicit ListWidgetItemEx(QListWidget* list);
    ~ListWidgetItemEx() override;

    // The selected icon also serves while hovered and pressed.
    void setIcons(const QIcon& normal, const QIcon& selected);
    void setSelectedIcon(bool selected);
    void setToolTip(const QString& text);

    void showNormalIcon();
    void showSelectedIcon();

    PushButtonEx* button() const { return m_button; }

private:
    QPointer<PushButtonEx> m_button;
};
