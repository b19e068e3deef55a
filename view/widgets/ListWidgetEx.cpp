/*
 * Keeps raw pointers to the hovered, previously hovered, current and previous entries, and sets
 * each entry's button icons as the mouse and the selection move. Press only records the position
 * without calling the base class, and release picks the entry under the cursor, so a drag selects
 * nothing. Model removal and reset signals clear any remembered pointer whose row is going away,
 * before the entry is deleted.
 */
#include "view/widgets/ListWidgetEx.h"

#include "view/widgets/ListWidgetItemEx.h"

#include <QMouseEvent>

namespace {

ListWidgetItemEx* asEx(QListWidgetItem* item)
{
    return dynamic_cast<ListWidgetItemEx*>(item);
}

} // namespace

ListWidgetEx::ListWidgetEx(QWidget* parent)
    : QListWidget(parent)
{
    // Tracking on both the widget and its viewport makes mouseMoveEvent arrive with no button
    // held, which drives the hover icons.
    setAttribute(Qt::WA_MouseTracking);
    viewport()->setMouseTracking(true);
    connect(this, &QListWidget::itemSelectionChanged, this, &ListWidgetEx::updateSelectedIcon);
    // Entries may be removed while we remember them as hovered or selected.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { forgetRows(first, last); });
    // A reset drops every row; on an empty list count() - 1 is -1, and the range 0..-1 matches no
    // slot.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this]() { forgetRows(0, count() - 1); });
}

ListWidgetEx::~ListWidgetEx()
{
    // The base classes clear and delete the model after this part is gone; the handlers
    // above must not run on a half-destroyed list then.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(this, &QListWidget::itemSelectionChanged, this, &ListWidgetEx::updateSelectedIcon);
}

void ListWidgetEx::forgetRows(int first, int last)
{
    for (QListWidgetItem** slot : {&m_hovered, &m_previousHovered, &m_current, &m_previous}) {
        if (!*slot)
            continue;
        const int r = row(*slot);
        if (r >= first && r <= last)
            *slot = nullptr;
    }
}

void ListWidgetEx::updateSelectedIcon()
{
    if (m_current)
        m_previous = m_current;
    m_current = currentItem();
    if (m_current) {
        if (m_current != m_previous) {
            if (ListWidgetItemEx* previous = asEx(m_previous))
                previous->setSelectedIcon(false);
            if (ListWidgetItemEx* current = asEx(m_current))
                current->setSelectedIcon(true);
        }
        setCurrentItem(m_current);
    } else {
        // Example: select A, then B; if the current item then becomes null, m_previous is B, so B
        // is made current again and the selection does not stay empty.
        m_current = m_previous;
        if (m_current)
            setCurrentItem(m_current);
    }
}

void ListWidgetEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->pos();
}

void ListWidgetEx::mouseReleaseEvent(QMouseEvent* event)
{
    // Example: releasing 3 pixels right and 2 down of the press gives a Manhattan length of 5,
    // which is within kClickTolerance and selects the entry there.
    if ((event->pos() - m_pressPos).manhattanLength() <= kClickTolerance)
        setCurrentItem(itemAt(event->pos()));
}

void ListWidgetEx::mouseMoveEvent(QMouseEvent* event)
{
    m_previousHovered = m_hovered;
    m_hovered = itemAt(event->pos());
    if (m_hovered == m_previousHovered)
        return;
    if (m_previousHovered && !m_previousHovered->isSelected()) {
        if (ListWidgetItemEx* item = asEx(m_previousHovered))
            item->showNormalIcon();
    }
    if (m_hovered && !m_hovered->isSelected()) {
        if (ListWidgetItemEx* item = asEx(m_hovered))
            item->showSelectedIcon();
    }
}

void ListWidgetEx::leaveEvent(QEvent* event)
{
    if (m_hovered && !m_hovered->isSelected()) {
        if (ListWidgetItemEx* item = asEx(m_hovered))
            item->showNormalIcon();
    }
    m_hovered = nullptr;
    m_previousHovered = nullptr;
    QListWidget::leaveEvent(event);
}
