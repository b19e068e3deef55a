#pragma once

#include <QIcon>
#include <QPushButton>

// A push button whose icon follows the mouse: normal, hovered and pressed.
class PushButtonEx : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButtonEx(QWidget* parent = nullptr);
    ~PushButtonEx() override;

    void setIcons(const QIcon& normal, const QIcon& hover, const QIcon& pressed);

    // A selected button keeps its icon when the mouse leaves it.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    void showNormalIcon();
    void showHoverIcon();
    void showPressedIcon();

protected:
    bool event(QEvent* event) override;

private:
    QIcon m_normal;
    QIcon m_hover;
    QIcon m_pressed;
    bool m_selected = false;
};
