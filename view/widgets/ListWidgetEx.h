#pragma once

#include <QListWidget>
#include <QPoint>

class ListWidgetItemEx;

// An icon list of ListWidgetItemEx entries: a click (not a drag) selects, the entry under the
// mouse is highlighted, and once an entry is selected the selection never ends up empty.
class ListWidgetEx : public QListWidget
{
    Q_OBJECT

public:
    explicit ListWidgetEx(QWidget* parent = nullptr);
    ~ListWidgetEx() override;

    QListWidgetItem* hoveredItem() const { return m_hovered; }

    static constexpr int kClickTolerance = 5;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void updateSelectedIcon();

private:
    void forgetRows(int first, int last);

    QPoint m_pressPos;
    QListWidgetItem* m_hovered = nullptr;
    QListWidgetItem* m_previousHovered = nullptr;
    QListWidgetItem* m_current = nullptr;
    QListWidgetItem* m_previous = nullptr;
};
