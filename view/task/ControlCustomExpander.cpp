/*
 * A collapsible section made of a checkable header button over a scroll area. The scroll area's
 * height is pinned, with equal minimum and maximum, to 0 when collapsed and to its layout's hint
 * when expanded. The section pins its own total height the same way, so surrounding layouts cannot
 * stretch it. A click on the header calls setExpanded, which resizes the section and then asks a
 * TaskBase container, if one is set, to refit.
 */
#include "view/task/ControlCustomExpander.h"

#include "model/TaskManager.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskBase.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

namespace view {

ControlCustomExpander::ControlCustomExpander(const QString& title, QWidget* parent, bool fitWidth)
    : QWidget(parent)
    , headerButton(new QToolButton(this))
    , m_contentArea(new QScrollArea(this))
    , m_fitWidth(fitWidth)
{
    setObjectName(QStringLiteral("EXPANDER"));

    headerButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background-color: rgb(195, 195, 195);}"));
    headerButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A right arrow on an unchecked button means collapsed; setExpanded keeps the arrow and the
    // check state in step.
    headerButton->setArrowType(Qt::RightArrow);
    headerButton->setText(title);
    headerButton->setCheckable(true);
    headerButton->setChecked(false);
    headerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    headerButton->setFont(model::TaskManager::Instance()->font);

    m_contentArea->setStyleSheet(QStringLiteral("QScrollArea { background-color: white; border: 1px solid grey; }"));
    m_contentArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_contentArea->setMinimumHeight(0);
    m_contentArea->setMaximumHeight(0);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 5, 0, 1);
    grid->addWidget(headerButton, 0, 0, 1, 0);
    grid->addWidget(m_contentArea, 1, 0, 1, 3);
    setLayout(grid);

    // The header's checked state after the click chooses expand or collapse; hide stays false, so
    // a click never hides the section.
    connect(headerButton, &QToolButton::clicked, this, [this](bool checked) { setExpanded(checked, false); });

    m_contentArea->setMinimumHeight(0);
    m_contentArea->setMaximumHeight(0);
}

ControlCustomExpander::~ControlCustomExpander() = default;

void ControlCustomExpander::setContentLayout(QLayout* layout)
{
    delete m_contentArea->layout();
    m_contentArea->setLayout(layout);
    m_contentArea->setMinimumHeight(0);
    m_contentArea->setMaximumHeight(0);
    // The collapsed height is the header's hint plus 8; a 24-pixel header gives 32.
    const int collapsed = headerButton->sizeHint().height() + 8;
    setMinimumHeight(collapsed);
    setMaximumHeight(collapsed);
    headerButton->setArrowType(Qt::RightArrow);
    headerButton->setChecked(false);
}

void ControlCustomExpander::setExpanded(bool expand, bool hide)
{
    QLayout* content = m_contentArea->layout();
    // Without content there is nothing to size, so the heights and the header state stay as they
    // are.
    if (!content)
        return;

    const QSize hint = content->sizeHint();
    // Example: a content hint of 100 with a 24-pixel header gives a content height of 103 and a
    // total of 32 + 103 = 135.
    const int contentHeight = hint.height() + 3;
    const int collapsed = headerButton->sizeHint().height() + 8;
    int total;
    if (expand) {
        m_contentArea->setMinimumHeight(contentHeight);
        m_contentArea->setMaximumHeight(contentHeight);
        total = collapsed + contentHeight;
        if (m_fitWidth)
            m_contentArea->setMinimumWidth(hint.width());
    } else {
        m_contentArea->setMinimumHeight(0);
        m_contentArea->setMaximumHeight(0);
        // With hide set, the section shrinks to height 0, header included.
        total = hide ? 0 : collapsed;
    }
    setMinimumHeight(total);
    setMaximumHeight(total);
    if (m_fitWidth)
        setMinimumWidth(hint.width());

    headerButton->setArrowType(expand ? Qt::DownArrow : Qt::RightArrow);
    headerButton->setChecked(expand);

    // Only a TaskBase container is asked to refit; a null container or any other kind ends here.
    if (!dynamic_cast<TaskBase*>(parentContainer))
        return;
    // Queued work (the teardown of a lost connection included) may delete the outer
    // container while events are processed.
    SettingsActivity::Scope busy;
    QPointer<QWidget> outer = parentContainer;
    // The QPointer turns null if the container is deleted while events run, and
    // ExpandParentContainer then receives null, which its dynamic_cast turns into no call.
    QCoreApplication::processEvents();
    ExpandParentContainer(outer.data());
}

void ExpandParentContainer(QWidget* container)
{
    if (auto* task = dynamic_cast<TaskBase*>(container))
        task->setExpanded(true, false);
}

} // namespace view
