#pragma once

#include "model/SettingsBuilder.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QHBoxLayout;
class QLayout;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace model {
struct IndexNode;
}

namespace view {

// What the walk asks of the settings it does not make itself: the learn buttons and the
// text composers. Without them a learn button leaves its row empty and composers are
// ordinary widgets.
class SettingsBuilderHooks
{
public:
    virtual ~SettingsBuilderHooks() = default;

    // Puts the learn button of `keyword` into `row`; false when it has none.
    virtual bool buildLearnButton(const QString& keyword, QHBoxLayout* row, const QString& paramId);
    // When `widget` is a text composer: its editor joins the container's "ParentWidget"
    // targets and `layout` its layouts to update.
    virtual void addParentWidgetTarget(QWidget* widget, std::vector<QWidget*>& targets);
    virtual void registerLayout(QWidget* widget, QLayout* layout);
};

// Builds the settings pages of the loaded job template; registered with the template
// manager by the main window.
class SettingsTreeBuilder : public model::ISettingsBuilder
{
public:
    explicit SettingsTreeBuilder(std::shared_ptr<SettingsBuilderHooks> hooks = nullptr);
    ~SettingsTreeBuilder() override;

    bool BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree) override;
    bool BuildAdvancedSettings(std::vector<QWidget*>& pages) override;
    // Deletes the unshown containers of the top-level groups of the last basic pass.
    void ClearWidgetLists() override;

private:
    std::shared_ptr<SettingsBuilderHooks> m_hooks;
    std::vector<QPointer<QWidget>> m_unshown;
};

// The navigation icon of a group name; empty for names without one.
QString GroupIconPath(const QString& groupName);

// Registers the builder with the template manager.
void RegisterSettingsTreeBuilder(std::shared_ptr<SettingsBuilderHooks> hooks = nullptr);

} // namespace view
