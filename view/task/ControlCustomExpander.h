#pragma once

#include <QWidget>

class QLayout;
class QScrollArea;
class QToolButton;

namespace view {

// A collapsible section: a header button over a content area whose height is fixed to its
// content. Heights stay fixed between calls of setExpanded, which also asks the container
// holding this section to refit.
class ControlCustomExpander : public QWidget
{
    Q_OBJECT

public:
    ControlCustomExpander(const QString& title, QWidget* parent, bool fitWidth);
    ~ControlCustomExpander() override;

    // Replaces the content (the old layout is deleted) and leaves the section collapsed.
    void setContentLayout(QLayout* layout);
    void setExpanded(bool expand, bool hide);

    QScrollArea* contentArea() const { return m_contentArea; }
    bool fitWidth() const { return m_fitWidth; }

    QToolButton* headerButton;
    // The container holding this section, set by whoever places it; not owned.
    QWidget* parentContainer = nullptr;

private:
    QScrollArea* m_contentArea;
    bool m_fitWidth;
};

// Asks `container` to refit when it is a settings container or widget; anything else ends
// the chain silently.
void ExpandParentContainer(QWidget* container);

} // namespace view
