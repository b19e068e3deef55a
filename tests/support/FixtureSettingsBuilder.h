#pragma once

// A settings builder for tests of the device page and the image view: it makes
// image-settings groups with real region fields, the shell region box that owns each, their
// navigation items and hidden group pages, as the settings editor will.

#include "model/SettingsBuilder.h"
#include "model/TaskManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/ControlCustomExpander.h"
#include "view/task/TaskRoiBox.h"

#include <QRect>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QWidget>

#include <QPointer>

#include <functional>
#include <stdexcept>
#include <vector>

namespace test {

struct FixtureGroup
{
    int paramId;
    bool keep;
    QRect rect;      // the four fields' texts
    QRect max;       // the four fields' maxima: x, y, width, height
    int step = 1;    // step of every field
    int minimum = 1; // minimum of the width and height fields
    bool hasPage = true;
};

class FixtureSettingsBuilder : public model::ISettingsBuilder
{
public:
    static constexpr int kParamIdRole = Qt::UserRole + 1000;
    static constexpr int kStartItem = 1210000;

    // The image window 2592 x 1944 (group 0) and one kept region group, the start item.
    static std::vector<FixtureGroup> defaultGroups()
    {
        return {{1200000, false, QRect(0, 0, 2592, 1944), QRect(0, 0, 2592, 1944)},
                {kStartItem, true, QRect(100, 100, 400, 300), QRect(2591, 1943, 2592, 1944)}};
    }

    std::vector<FixtureGroup> groups = defaultGroups();
    bool withStartItem = true;
    // Throws after building this many groups; -1: never.
    int throwAfter = -1;
    int advancedPages = 1;
    // Width hint of every group page.
    int pageWidth = 300;
    // Height of every section's content (section pages only).
    int pageHeight = 120;
    // Pages are collapsible sections holding the region box, as the settings editor makes them.
    bool expanderPages = false;

    // Runs inside BuildBasicSettings once every group is built, as a slow build that lets
    // events through would.
    std::function<void()> duringBuild;

    std::vector<view::TaskRoiBox*> boxes;
    std::vector<QWidget*> builtPages;

    ~FixtureSettingsBuilder() override
    {
        // Pages of a build that threw were never handed over.
        for (const QPointer<QWidget>& page : m_made) {
            if (page && !page->parent())
                delete page.data();
        }
    }

    bool BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree) override
    {
        boxes.clear();
        builtPages.clear();
        view::SettingGroupManager* store = view::SettingGroupManager::Instance();
        int built = 0;
        for (const FixtureGroup& spec : groups) {
            if (built == throwAfter)
                throw std::runtime_error("fixture: malformed group");
            ++built;
            auto* layout = new QVBoxLayout;
            QWidget* page = nullptr;
            view::TaskRoiBox* box = nullptr;
            if (expanderPages) {
                auto* expander = new view::ControlCustomExpander(QStringLiteral("Group"), nullptr, true);
                auto* content = new QWidget;
                content->setMinimumSize(pageWidth, pageHeight);
                layout->addWidget(content);
                box = new view::TaskRoiBox(content);
                expander->setContentLayout(layout);
                page = expander;
            } else {
                page = new QWidget;
                page->setMinimumWidth(pageWidth);
                page->setLayout(layout);
                box = new view::TaskRoiBox(page);
                layout->addWidget(box);
            }
            m_made.push_back(page);
            std::vector<QLineEdit*> edits;
            const int texts[4] = {spec.rect.x(), spec.rect.y(), spec.rect.width(), spec.rect.height()};
            const int maxima[4] = {spec.max.x(), spec.max.y(), spec.max.width(), spec.max.height()};
            for (int i = 0; i < 4; ++i) {
                auto* edit = new view::LineEditEx(box);
                edit->min = i < 2 ? 0 : spec.minimum;
                edit->max = maxima[i];
                edit->step = spec.step;
                edit->setText(QString::number(texts[i]));
                edit->lastText = edit->text();
                edits.push_back(edit);
            }
            auto* group = new ImageSettingGroup(spec.keep, spec.paramId, edits);
            group->owner = box;
            store->AddGroup(group);
            boxes.push_back(box);

            const QString id = QString::number(spec.paramId);
            auto* item = new QTreeWidgetItem(tree, QStringList(QStringLiteral("Group %1").arg(spec.paramId)));
            item->setData(0, kParamIdRole, id);
            store->RegisterTreeItem(id, item);
            if (withStartItem && spec.paramId == kStartItem)
                model::TaskManager::Instance()->navigationItem = item;
            if (spec.hasPage) {
                page->hide();
                store->RegisterGroupPage(id, page);
                pages.push_back(page);
                builtPages.push_back(page);
            } else {
                // No page for this item; the fields still live as long as the tree.
                page->setParent(tree);
                page->hide();
            }
        }
        if (duringBuild)
            duringBuild();
        return true;
    }

    bool BuildAdvancedSettings(std::vector<QWidget*>& pages) override
    {
        for (int i = 0; i < advancedPages; ++i)
            pages.push_back(new QWidget);
        return true;
    }

private:
    std::vector<QPointer<QWidget>> m_made;
};

} // namespace test
