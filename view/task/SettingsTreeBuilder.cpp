/*
 * Turns the task template's index tree into settings widgets. A Walk visits each node and makes a
 * group box or expander for a group node, or a row of bound task widgets for a setting. As it
 * goes, it adds navigation tree items and group pages to the SettingGroupManager registries. Every
 * bound widget sends through SendSetting, which turns the device manager's failure signal into a
 * thrown SettingRefused. The walk processes events at many points under a SettingsActivity scope;
 * once a teardown is pending it throws BuildStopped, which the top-level build logs and reports as
 * false.
 */
#include "view/task/SettingsTreeBuilder.h"

#include "model/DeviceManager.h"
#include "model/TaskManager.h"
#include "model/TaskManagerPimpl.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskCheckBox.h"
#include "view/task/TaskConfig.h"
#include "view/task/TaskContainers.h"
#include "view/task/TaskFactory.h"
#include "view/task/TaskRadioButtonList.h"
#include "view/task/TaskTextComposers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

// The navigation icons live in a static library: their resource is linked in only when named.
static void initTreeItemIcons()
{
    // Called at global scope because the macro declares its init function unqualified; inside
    // namespace view the name would not refer to the library's function.
    Q_INIT_RESOURCE(treeitems);
}

namespace view {

// Default hook: it builds no learn button, and buildSetting ignores the result.
bool SettingsBuilderHooks::buildLearnButton(const QString&, QHBoxLayout*, const QString&)
{
    return false;
}
// Only composer widgets add targets; for any other widget the list stays unchanged.
void SettingsBuilderHooks::addParentWidgetTarget(QWidget* widget, std::vector<QWidget*>& targets)
{
    if (auto* composer = dynamic_cast<detail::ComposerParts*>(widget))
        composer->addParentWidgetTarget(targets);
}

void SettingsBuilderHooks::registerLayout(QWidget* widget, QLayout* layout)
{
    if (auto* composer = dynamic_cast<detail::ComposerParts*>(widget))
        composer->registerLayout(layout);
}

namespace {

// Item data role under which each navigation item keeps its group's parameter-id text.
constexpr int kParamIdRole = Qt::UserRole + 1000;
const QString kAdvancedGroup = QStringLiteral("Advanced Setting");
// The container built for the group with this parameter id sets the task manager's navigationItem.
const QString kNavigationParamId = QStringLiteral("1210000");

// A teardown is waiting: nothing built from here on would survive it.
class BuildStopped : public std::runtime_error
{
public:
    BuildStopped()
        : std::runtime_error("settings build stopped: the settings pages are being torn down")
    {
    }
};

// The sink of every setting. A setting the reader did not take must not look taken: the
// device manager only reports the failure by signal, so it is caught here, on the thread
// that sends (the GUI thread, or the worker of a setting that captures or decodes), and
// thrown to the commit, which puts the value back and then has it told.
void SendSetting(const std::string& fragment)
{
    model::DeviceManager* device = model::DeviceManager::Instance();
    QThread* const sender = QThread::currentThread();
    QString failure;
    {
        // A local receiver bounds the connection: it is disconnected when `watch` is destroyed
        // right after the call, so only failures raised during SetValueByXML are caught.
        QObject watch;
        QObject::connect(
            device, &model::DeviceManager::Signal_UnexpectedBehavior, &watch,
            [sender, &failure](const QString& what) {
                // A direct connection also runs for failures emitted on other threads; only one
                // raised on the sending thread is kept, so a concurrent setting's failure is not
                // blamed on this one.
                if (QThread::currentThread() == sender)
                    failure = what;
            },
            Qt::DirectConnection);
        device->SetValueByXML(fragment);
    }
    if (failure.isEmpty())
        return;
    // A setting cut off by a lost reader is not told on its own: the window ends the
    // connection behind its own notice.
    throw SettingRefused(failure.toStdString(), [failure] {
        if (model::DeviceManager::Instance()->ReaderLost())
            return;
        // Queued: the commit that tells it is still inside the widget's signal.
        QMetaObject::invokeMethod(
            qApp,
            [failure] {
                // Checked again because the reader may have been lost by the time the queued call
                // runs.
                if (model::DeviceManager::Instance()->ReaderLost())
                    return;
                QMessageBox::warning(model::TaskManager::Instance()->mainWindow,
                                     QCoreApplication::translate("view::SettingsTreeBuilder", "Warning"), failure,
                                     QMessageBox::Ok);
            },
            Qt::QueuedConnection);
    });
}

// Compares case-insensitively against TaskXml::trueText; `absent` is the text used when the
// attribute is missing.
bool isTrue(const QDomElement& element, const QString& attribute, const QString& absent = QString())
{
    return element.attribute(attribute, absent).toLower() == TaskXml::trueText;
}

QString lowerAttribute(const QDomElement& element, const QString& attribute)
{
    return element.attribute(attribute).toLower();
}

// One pass over the template.
class Walk
{
public:
    // Whether captions come from the cname attribute is fixed for the whole pass by reading
    // trans_path once here.
    Walk(model::TaskManager::Pimpl& d, SettingsBuilderHooks& hooks, QTreeWidget* tree)
        : d(d)
        , hooks(hooks)
        , tree(tree)
        , chinese(QSettings().value(QStringLiteral("trans_path")).toInt() == 1)
    {
    }

    // Called between steps so that queued work runs. A teardown asked for by a handler run here
    // stops the walk by exception before anything more is built on widgets that are about to go.
    void eventPoint()
    {
        QCoreApplication::processEvents();
        if (SettingsActivity::TeardownPending())
            throw BuildStopped();
    }

    void BuildSettingNode(const model::IndexNode& node, QWidget*& slot, const QString& parentPath,
                          std::vector<QWidget*>* siblingWidgets, std::vector<QWidget*>* parentWidgetTargets,
                          QTreeWidgetItem* parentItem);
    QWidget* CreateBoundTaskWidget(const QDomElement& element, const QString& path);

private:
    void buildContainer(const model::IndexNode& node, const QDomElement& element, QWidget*& slot, const QString& path,
                        std::vector<QWidget*>* siblingWidgets, QTreeWidgetItem* parentItem);
    // False for a setting without `widget`, which reports itself.
    bool buildSetting(const model::IndexNode& node, const QDomElement& element, QWidget*& slot, const QString& path,
                      std::vector<QWidget*>* siblingWidgets, std::vector<QWidget*>* parentWidgetTargets,
                      QTreeWidgetItem* parentItem);
    void BuildCheckBoxWithChildren(const model::IndexNode& node, QHBoxLayout* row, const QDomElement& element,
                                   const QString& path, std::vector<QWidget*>* parentWidgetTargets,
                                   QTreeWidgetItem* parentItem);
    void BuildRadioButtonListWithChildren(const model::IndexNode& node, QHBoxLayout* row, const QDomElement& element,
                                          const QString& path, std::vector<QWidget*>* siblingWidgets,
                                          std::vector<QWidget*>* parentWidgetTargets, QTreeWidgetItem* parentItem);

    model::TaskManager::Pimpl& d;
    SettingsBuilderHooks& hooks;
    QTreeWidget* tree;
    bool chinese;
};

// Dispatches on a node's attributes. A node whose enable is not true builds nothing. A group
// attribute other than true passes through to the first child only, group true builds a container,
// and no group attribute builds a setting. `slot` receives the top widget built.
void Walk::BuildSettingNode(const model::IndexNode& node, QWidget*& slot, const QString& parentPath,
                            std::vector<QWidget*>* siblingWidgets, std::vector<QWidget*>* parentWidgetTargets,
                            QTreeWidgetItem* parentItem)
{
    eventPoint();
    const QDomElement& element = node.element;
    const QString path = parentPath + QLatin1Char('/') + element.tagName();
    QElapsedTimer elapsed;
    elapsed.start();

    if (isTrue(element, TaskXml::enable, QStringLiteral("false"))) {
        if (element.hasAttribute(TaskXml::group) && !isTrue(element, TaskXml::group)) {
            // The child gets no sibling list, target list or tree parent, so it joins no
            // collection and adds no navigation item.
            if (!node.children.empty())
                BuildSettingNode(node.children.front(), slot, path, nullptr, nullptr, nullptr);
        } else if (element.hasAttribute(TaskXml::group)) {
            buildContainer(node, element, slot, path, siblingWidgets, parentItem);
        } else if (!buildSetting(node, element, slot, path, siblingWidgets, parentWidgetTargets, parentItem)) {
            // A setting without a widget attribute skips the closing event point and the timing
            // log.
            return;
        }
    }

    eventPoint();
    qDebug().noquote() << path + " took " + QString::number(elapsed.elapsed()) + "milliseconds";
}

// Builds a group node in three steps: an optional navigation item, then the children in a vertical
// layout, then a TaskExpander or TaskGroupBox around that layout. When no child placed anything,
// it returns without touching `slot`.
void Walk::buildContainer(const model::IndexNode& node, const QDomElement& element, QWidget*& slot, const QString& path,
                          std::vector<QWidget*>* siblingWidgets, QTreeWidgetItem* parentItem)
{
    const QString name = element.attribute(TaskXml::name);
    const QString paramIdText = element.attribute(TaskXml::paramId);
    const QString keyword = element.attribute(TaskXml::widget, QStringLiteral("groupbox")).toLower();
    const QString caption = chinese ? element.attribute(TaskXml::cname) : name;
    const QString icon = GroupIconPath(name);
    SettingGroupManager* store = SettingGroupManager::Instance();

    QTreeWidgetItem* item = nullptr;
    // A child item is made only for a group under a tree item that has children and a known icon.
    // A top-level group, passed the tree itself as `slot`, becomes a root item, which is not
    // registered.
    if (parentItem && !node.children.empty() && !icon.isEmpty()) {
        item = new QTreeWidgetItem(parentItem);
        store->RegisterTreeItem(paramIdText, item);
    } else if (tree && slot == tree) {
        item = new QTreeWidgetItem(tree);
    }
    if (item) {
        item->setText(0, caption);
        item->setIcon(0, QIcon(icon));
        item->setData(0, kParamIdRole, paramIdText);
    }
    // `item` may be null here, and then navigationItem is set to null.
    if (paramIdText == kNavigationParamId)
        model::TaskManager::Instance()->navigationItem = item;

    auto layout = std::make_unique<QVBoxLayout>();
    layout->setContentsMargins(2, 2, 5, 2);
    layout->setSpacing(0);
    std::vector<QWidget*> targets;
    std::vector<QWidget*> siblings;
    for (const model::IndexNode& child : node.children) {
        QWidget* childSlot = nullptr;
        std::vector<QWidget*> childSiblings;
        // Each child gets its own slot and sibling list, but `targets` is shared, so widgets
        // anywhere below can receive this container as their ParentWidget.
        BuildSettingNode(child, childSlot, path, &childSiblings, &targets, item);
        // Icon groups in the navigation tree are pages of their own, not part of this one.
        const auto placed = [item](QWidget* widget) { return !(item && qobject_cast<ControlCustomExpander*>(widget)); };
        // A child that collected no siblings contributes its slot widget; one that did contributes
        // its siblings instead.
        if (childSiblings.empty()) {
            if (childSlot && placed(childSlot))
                layout->addWidget(childSlot);
            continue;
        }
        for (QWidget* sibling : childSiblings) {
            eventPoint();
            if (placed(sibling)) {
                layout->addWidget(sibling);
                siblings.push_back(sibling);
            }
        }
        // A radio list with children leaves its row empty and unplaced.
        if (childSlot && std::find(childSiblings.begin(), childSiblings.end(), childSlot) == childSiblings.end())
            delete childSlot;
    }
    if (layout->count() == 0)
        return;

    const TaskConfig record = ReadTaskConfig(path, element);
    // Under a tree item, a known icon picks an expander. With no parent item the widget keyword
    // decides, and a missing keyword defaults to groupbox, giving a TaskGroupBox.
    const bool expander = parentItem ? !icon.isEmpty() : keyword != QLatin1String("groupbox");
    QWidget* container;
    if (expander) {
        auto* section = new TaskExpander(record);
        // release hands ownership of the layout to the widget; until here the unique_ptr frees it
        // on the early return or when eventPoint throws.
        section->setContentLayout(layout.release());
        container = section;
        model::TaskManager::Instance()->translatables.push_back(section);
    } else {
        auto* box = new TaskGroupBox(record);
        box->setLayout(layout.release());
        container = box;
        model::TaskManager::Instance()->translatables.push_back(box);
    }
    slot = container;
    container->setFont(model::TaskManager::Instance()->font);

    // Icon groups under the tree start hidden and are registered by parameter id;
    // BuildSettingsTree later hands the registered pages out.
    if (parentItem && !icon.isEmpty()) {
        container->hide();
        store->RegisterGroupPage(paramIdText, container);
    }
    // Nested containers collected as siblings get their enclosing container here, once it exists.
    for (QWidget* sibling : siblings) {
        eventPoint();
        if (auto* section = qobject_cast<ControlCustomExpander*>(sibling))
            section->parentContainer = container;
        else if (auto* box = qobject_cast<TaskGroupBox*>(sibling))
            box->parentContainer = container;
    }
    // Each target gathered by descendants records this container in its ParentWidget property.
    for (QWidget* target : targets) {
        eventPoint();
        target->setProperty("ParentWidget", QVariant::fromValue<QWidget*>(container));
    }
    // The parent's loop then finds this container among its siblings, so it places it and does not
    // delete it.
    if (siblingWidgets)
        siblingWidgets->push_back(container);
}

// Makes a row widget with a horizontal layout and puts it in `slot` before filling it. It then
// picks a builder from the widget keyword and the datatype. An unknown keyword or a failed build
// leaves the row empty, but the function still returns true.
bool Walk::buildSetting(const model::IndexNode& node, const QDomElement& element, QWidget*& slot, const QString& path,
                        std::vector<QWidget*>* siblingWidgets, std::vector<QWidget*>* parentWidgetTargets,
                        QTreeWidgetItem* parentItem)
{
    if (!element.hasAttribute(TaskXml::widget)) {
        qDebug().noquote() << "##### EMPTY XPATH : " + path;
        return false;
    }
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(1, 3, 1, 3);
    rowLayout->setSpacing(5);
    slot = row;

    const QString keyword = lowerAttribute(element, TaskXml::widget);
    const QString dataType = lowerAttribute(element, TaskXml::datatype);
    const QString paramIdText = element.attribute(TaskXml::paramId);
    eventPoint();

    // Kinds built as one bound widget in the row; a checkbox counts as one only with list data,
    // and a rangeslider counts whatever its type.
    static const QStringList plainKinds = {QStringLiteral("combobox"),
                                           QStringLiteral("spinbox"),
                                           QStringLiteral("slider"),
                                           QStringLiteral("textbox"),
                                           QStringLiteral("roibox"),
                                           QStringLiteral("asciitextbox"),
                                           QStringLiteral("outputdatatemplatebox")};
    static const QStringList learnButtons = {QStringLiteral("smartlearnbutton"), QStringLiteral("imglearnbutton"),
                                             QStringLiteral("codelearnbutton")};
    const bool isList = dataType == QLatin1String("list");
    if (plainKinds.contains(keyword) || (keyword == QLatin1String("checkbox") && isList)
        || keyword == QLatin1String("rangeslider")) {
        if (QWidget* widget = CreateBoundTaskWidget(element, path)) {
            rowLayout->addWidget(widget);
            SettingGroupManager::Instance()->RegisterParamWidget(paramIdText, widget);
            // Targets and layout registration apply only when a container collects targets;
            // pass-through children, top-level and advanced children, and radio-option children
            // get none.
            if (parentWidgetTargets) {
                hooks.addParentWidgetTarget(widget, *parentWidgetTargets);
                hooks.registerLayout(widget, rowLayout);
            }
        }
    } else if (keyword == QLatin1String("radiobutton") && isList) {
        BuildRadioButtonListWithChildren(node, rowLayout, element, path, siblingWidgets, parentWidgetTargets,
                                         parentItem);
    } else if (keyword == QLatin1String("checkbox") && dataType == QLatin1String("boolean")) {
        BuildCheckBoxWithChildren(node, rowLayout, element, path, parentWidgetTargets, parentItem);
    } else if (learnButtons.contains(keyword)) {
        // Learn buttons come from the hooks; the default builds none and leaves the row empty.
        hooks.buildLearnButton(keyword, rowLayout, paramIdText);
    } else {
        qDebug().noquote() << "unknown widget type : " + keyword;
    }
    return true;
}

// Builds through the task factory with SendSetting as the sink. A result that is not a widget is
// deleted and null is returned. A translatable widget is recorded with the task manager.
QWidget* Walk::CreateBoundTaskWidget(const QDomElement& element, const QString& path)
{
    QObject* made = CreateTaskWidget(path, element, &d.listTypes, d.listWidth, &SendSetting);
    auto* widget = qobject_cast<QWidget*>(made);
    if (!widget) {
        delete made;
        return nullptr;
    }
    if (auto* translatable = dynamic_cast<ITranslatable*>(widget))
        model::TaskManager::Instance()->translatables.push_back(translatable);
    return widget;
}

// A checkbox without children goes straight into the row. With children, the box and the
// dependents built from them stack in a column; each dependent is attached to the box, and a
// group-box dependent also gets the box as its parentContainer.
void Walk::BuildCheckBoxWithChildren(const model::IndexNode& node, QHBoxLayout* row, const QDomElement& element,
                                     const QString& path, std::vector<QWidget*>* parentWidgetTargets,
                                     QTreeWidgetItem* parentItem)
{
    auto* box = qobject_cast<TaskCheckBox*>(CreateBoundTaskWidget(element, path));
    if (!box)
        return;
    SettingGroupManager::Instance()->RegisterParamWidget(element.attribute(TaskXml::paramId), box);
    if (node.children.empty()) {
        row->addWidget(box);
        return;
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    row->addLayout(column);
    column->addWidget(box);
    // The inner checkBox, not the wrapper, becomes a ParentWidget target of the enclosing
    // container.
    if (parentWidgetTargets)
        parentWidgetTargets->push_back(box->checkBox);
    for (const model::IndexNode& child : node.children) {
        eventPoint();
        QWidget* dependent = nullptr;
        // Dependents share the enclosing target list but get no sibling list, so a nested radio
        // list lays out in its own column and a nested container is not collected.
        BuildSettingNode(child, dependent, path, nullptr, parentWidgetTargets, parentItem);
        if (!dependent)
            continue;
        hooks.registerLayout(dependent, column);
        dependent->setFont(model::TaskManager::Instance()->font);
        column->addWidget(dependent);
        box->attachDependents(dependent);
        if (auto* groupBox = qobject_cast<TaskGroupBox*>(dependent))
            groupBox->parentContainer = box;
    }
}

// With children, the list and each built option child either go to the caller's sibling list or
// stack in a column of the row. Each child is attached to the list with its position among the
// node's children.
void Walk::BuildRadioButtonListWithChildren(const model::IndexNode& node, QHBoxLayout* row, const QDomElement& element,
                                            const QString& path, std::vector<QWidget*>* siblingWidgets,
                                            std::vector<QWidget*>* parentWidgetTargets, QTreeWidgetItem* parentItem)
{
    auto* list = qobject_cast<TaskRadioButtonList*>(CreateBoundTaskWidget(element, path));
    if (!list)
        return;
    if (node.children.empty()) {
        row->addWidget(list);
        return;
    }
    // Where no container collects siblings, the list and its children share a column in the row.
    QVBoxLayout* column = nullptr;
    if (siblingWidgets) {
        siblingWidgets->push_back(list);
    } else {
        column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        row->addLayout(column);
        column->addWidget(list);
    }
    int position = 0;
    for (const model::IndexNode& child : node.children) {
        eventPoint();
        QWidget* optionChild = nullptr;
        BuildSettingNode(child, optionChild, path, nullptr, nullptr, parentItem);
        if (optionChild) {
            optionChild->setFont(model::TaskManager::Instance()->font);
            if (column)
                column->addWidget(optionChild);
            else
                siblingWidgets->push_back(optionChild);
            // The same test the walk uses to choose a container: enable and group both true.
            const bool childIsGroup = isTrue(child.element, TaskXml::enable) && isTrue(child.element, TaskXml::group);
            list->attachOptionChild(optionChild, childIsGroup, position, parentWidgetTargets);
        }
        // Counts every child, built or not. For example, with children A (disabled, nothing built)
        // and B, B is attached at position 1.
        ++position;
    }
}

// Walks the index root's sections. The advanced pass builds only the children of the enabled
// "Advanced Setting" group (group true) as pages. The basic pass builds every other enabled group
// into the tree and refreshes the pages from the registry after each one. Any std::exception,
// BuildStopped included, is logged and ends the build with false.
bool BuildSettingsTree(model::TaskManager::Pimpl& d, SettingsBuilderHooks& hooks, std::vector<QWidget*>& pages,
                       bool advanced, QTreeWidget* tree, std::vector<QPointer<QWidget>>& unshown)
{
    // The scope defers any teardown asked for during the build's event processing; eventPoint then
    // sees it pending and stops the walk.
    SettingsActivity::Scope busy;
    Walk walk(d, hooks, tree);
    try {
        const QDomElement root = d.indexRoot.element;
        const QString rootPath = QLatin1Char('/') + root.tagName();
        for (const model::IndexNode& section : d.indexRoot.children) {
            // A section needs only to have the enable attribute, whatever its value.
            if (section.children.empty() || !section.element.hasAttribute(TaskXml::enable))
                continue;
            const QString sectionPath = rootPath + QLatin1Char('/') + section.element.tagName();
            for (const model::IndexNode& group : section.children) {
                walk.eventPoint();
                const QString name = group.element.attribute(TaskXml::name);
                if (!isTrue(group.element, TaskXml::enable))
                    continue;
                if (advanced) {
                    if (name != kAdvancedGroup || !isTrue(group.element, TaskXml::group))
                        continue;
                    const QString groupPath = sectionPath + QLatin1Char('/') + group.element.tagName();
                    for (const model::IndexNode& child : group.children) {
                        QWidget* slot = nullptr;
                        // Each child becomes a page of its own, with no tree, no target list and
                        // no sibling list.
                        walk.BuildSettingNode(child, slot, groupPath, nullptr, nullptr, nullptr);
                        if (slot)
                            pages.push_back(slot);
                    }
                    continue;
                }
                if (name == kAdvancedGroup)
                    continue;
                // Passing the tree as the slot tells buildContainer to make a root item; a slot
                // that still equals the tree afterwards means nothing replaced it.
                QWidget* slot = tree;
                walk.BuildSettingNode(group, slot, sectionPath, nullptr, nullptr, nullptr);
                // What shows of a top-level group are its item and its pages; its own widget
                // waits, hidden, for the next clearing of the widget lists.
                if (slot && slot != tree)
                    unshown.emplace_back(slot);
                walk.eventPoint();
                std::vector<QWidget*> registered;
                // Replaces `pages` rather than appending, so after the last group it holds every
                // registered page in parameter-id text order, and whatever the caller passed in is
                // dropped.
                SettingGroupManager::Instance()->CollectGroupPages(registered);
                pages = std::move(registered);
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << e.what();
        return false;
    }
    return true;
}

} // namespace

// A null hooks pointer falls back to the default hooks, so m_hooks is never null.
SettingsTreeBuilder::SettingsTreeBuilder(std::shared_ptr<SettingsBuilderHooks> hooks)
    : m_hooks(hooks ? std::move(hooks) : std::make_shared<SettingsBuilderHooks>())
{
    initTreeItemIcons();
}

SettingsTreeBuilder::~SettingsTreeBuilder() = default;

bool SettingsTreeBuilder::BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree)
{
    return BuildSettingsTree(model::TaskManager::Instance()->Private(), *m_hooks, pages, false, tree, m_unshown);
}

bool SettingsTreeBuilder::BuildAdvancedSettings(std::vector<QWidget*>& pages)
{
    return BuildSettingsTree(model::TaskManager::Instance()->Private(), *m_hooks, pages, true, nullptr, m_unshown);
}

void SettingsTreeBuilder::ClearWidgetLists()
{
    std::vector<QPointer<QWidget>> unshown;
    // Swapped out first so the member is already empty while the deletions run. A QPointer to a
    // widget that is already destroyed yields null, and deleting null does nothing.
    unshown.swap(m_unshown);
    for (const QPointer<QWidget>& widget : unshown)
        delete widget.data();
}

// Maps a group's name attribute to its icon resource. An unknown name gives an empty string, which
// buildContainer reads as no icon: no child item, no page, and no expander under a tree item.
QString GroupIconPath(const QString& groupName)
{
    static const QString prefix = QStringLiteral(":/treeitem/treeItem/");
    static const std::map<QString, QString> icons = {
        {QStringLiteral("Basic Setting"), QStringLiteral("basicsetting.svg")},
        {QStringLiteral("General Setting"), QStringLiteral("generalsetting.svg")},
        {QStringLiteral("Statistics Data Setup"), QStringLiteral("generalsetting.svg")},
        {QStringLiteral("Cropping Region Area"), QStringLiteral("croppingarea.svg")},
        {QStringLiteral("Image Mirror"), QStringLiteral("imagemirror.svg")},
        {QStringLiteral("Code Settings"), QStringLiteral("codesettings.svg")},
        {QStringLiteral("Image Settings Group 1"), QStringLiteral("imagesettinggroup.svg")},
        {QStringLiteral("Image Settings Group 2"), QStringLiteral("imagesettinggroup.svg")},
        {QStringLiteral("Image Settings Group 3"), QStringLiteral("imagesettinggroup.svg")},
        {QStringLiteral("Image Settings Group 4"), QStringLiteral("imagesettinggroup.svg")},
        {QStringLiteral("Image Settings Group 5"), QStringLiteral("imagesettinggroup.svg")},
        {QStringLiteral("Image Quality"), QStringLiteral("imagequality.svg")},
        {QStringLiteral("Decoding Method"), QStringLiteral("decodingmethod.svg")},
        {QStringLiteral("Code Localization Box"), QStringLiteral("codelocalizationbox.svg")},
        {QStringLiteral("Code Setting"), QStringLiteral("codesetting.svg")},
        {QStringLiteral("Data Formatting"), QStringLiteral("dataformatting.svg")},
        {QStringLiteral("Output Message"), QStringLiteral("outputmessage.svg")},
    };
    const auto found = icons.find(groupName);
    return found == icons.end() ? QString() : prefix + found->second;
}

void RegisterSettingsTreeBuilder(std::shared_ptr<SettingsBuilderHooks> hooks)
{
    // Installs a new builder as the task manager's settings builder; a null `hooks` gets the
    // default hooks.
    model::TaskManager::Instance()->SetSettingsBuilder(std::make_shared<SettingsTreeBuilder>(std::move(hooks)));
}

} // namespace view
