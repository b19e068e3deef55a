/*
 * Builds the check box settings: a single boolean box that may control dependent widgets, and a
 * list setting with one check box per list entry. Each widget keeps its last announced value in a
 * "_last_value_" property and emits valueChanged only when its state differs from it. setValue
 * writes that property first, so it updates the display without sending anything. A single box
 * gets its dependents through attachDependents, which replaces the plain state handler with one
 * that also toggles visibility and expands the holding container. The list's value travels as ids
 * joined by "&&".
 */
#include "view/task/TaskCheckBox.h"

#include "view/task/ControlCustomExpander.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskContainers.h"
#include "view/task/XmlTypeBase.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <stdexcept>

namespace view {

namespace {

const char kLastValue[] = "_last_value_";
const char kParentWidget[] = "ParentWidget";
const QString kJoin = QStringLiteral("&&");

// Reads the container recorded in the object's "ParentWidget" property; null when the property is
// unset or holds no widget.
QWidget* parentWidgetOf(const QObject* object)
{
    return object->property(kParentWidget).value<QWidget*>();
}

} // namespace

TaskCheckBox::TaskCheckBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskCheckBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

void TaskCheckBox::buildUi()
{
    // A box with nothing to show or send is refused, and the exception leaves the constructor.
    if (!config.value)
        throw std::logic_error("check box without a value");
    QHBoxLayout* layout = MakeRowLayout(this);
    initialChecked = config.value->toVariant().toBool();

    label = new QLabel(QCoreApplication::translate("view::TaskCheckBox", config.name.toUtf8().constData()));
    checkBox = new QCheckBox;
    checkBox->setChecked(initialChecked);
    checkBox->setObjectName(config.xpath);
    // Seeded with the build-time state so that only a real toggle counts as a change.
    checkBox->setProperty(kLastValue, initialChecked);
    // Kept so attachDependents can swap this handler for one that also updates the dependents
    // before announcing.
    stateConnection = connect(checkBox, &QCheckBox::stateChanged, this, [this](int state) { onStateChanged(state); });

    label->setFont(SettingsFont());
    checkBox->setFont(SettingsFont());
    layout->addWidget(label);
    layout->addWidget(checkBox);
}

void TaskCheckBox::onStateChanged(int state)
{
    SettingsActivity::Scope busy;
    // Any nonzero check state, partial or full, counts as checked.
    const bool checked = state > 0;
    // A state equal to the last announced one, as after setValue, announces nothing.
    if (checkBox->property(kLastValue).toBool() == checked)
        return;
    checkBox->setProperty(kLastValue, checked);
    emit valueChanged();
    QCoreApplication::processEvents();
}

void TaskCheckBox::attachDependents(QWidget* dependent)
{
    disconnect(stateConnection);
    // Only the build-time state hides the dependent here; later changes, setValue included, reach
    // it through the toggled handler.
    if (!initialChecked)
        dependent->hide();
    // The dependent may be deleted before the box; the guard makes the handler skip it then.
    QPointer<QWidget> guarded = dependent;
    connect(checkBox, &QCheckBox::stateChanged, this, [this, guarded](int state) {
        if (guarded)
            onToggled(guarded, state);
    });
}

void TaskCheckBox::onToggled(QWidget* dependent, int state)
{
    SettingsActivity::Scope busy;
    dependent->setVisible(state != 0);

    // The holder is re-expanded after the visibility change; each guard skips a holder deleted
    // while events were processed.
    QWidget* holder = parentWidgetOf(checkBox);
    if (auto* section = qobject_cast<ControlCustomExpander*>(holder)) {
        QPointer<ControlCustomExpander> guarded = section;
        QCoreApplication::processEvents();
        if (guarded)
            guarded->setExpanded(true, false);
    } else if (auto* box = qobject_cast<TaskGroupBox*>(holder)) {
        QPointer<TaskGroupBox> guarded = box;
        QCoreApplication::processEvents();
        if (guarded)
            guarded->setExpanded(true, false);
    }
    QCoreApplication::processEvents();

    // The announcement comes after visibility and layout are updated; a state already recorded, as
    // by setValue, is not announced again.
    const bool checked = state > 0;
    if (checkBox->property(kLastValue).toBool() != checked) {
        checkBox->setProperty(kLastValue, checked);
        emit valueChanged();
        QCoreApplication::processEvents();
    }
}

void TaskCheckBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    qDebug().noquote() << label->text() << checkBox->isChecked();
    out = std::make_shared<XmlBoolean>(checkBox->isChecked());
}

void TaskCheckBox::setValue(QString text)
{
    // "1" checks the box, while "0", "-1" or non-numeric text uncheck it, since toInt gives 0 on
    // failure.
    const bool checked = text.toInt() > 0;
    // Written before setChecked so the state handler finds no change and sends nothing.
    checkBox->setProperty(kLastValue, checked);
    checkBox->setChecked(checked);
}

void TaskCheckBox::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

void TaskCheckBox::setExpanded(bool, bool)
{
    QPointer<QWidget> holder = parentWidgetOf(checkBox);
    // Only a holder that is itself a settings widget is expanded; a null or plain holder ends the
    // request here.
    if (!dynamic_cast<TaskBase*>(holder.data()))
        return;
    SettingsActivity::Scope busy;
    QCoreApplication::processEvents();
    ExpandParentContainer(holder.data());
}

TaskCheckBoxList::TaskCheckBoxList(const TaskConfig& record, const model::TaskFunc& sink, const ListTypes* listTypes,
                                   int listWidth)
    : Task<TaskCheckBoxList>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi(listTypes, listWidth);
}

void TaskCheckBoxList::buildUi(const ListTypes* listTypes, int listWidth)
{
    const model::ListType* listType = FindListType(listTypes, config.tagName);
    // Both are required; a list setting missing either throws from the constructor.
    if (!config.value || !listType)
        throw std::logic_error("list setting without its value or list type");
    QHBoxLayout* layout = MakeRowLayout(this);

    QStringList chosen;
    for (const QVariant& entry : config.value->toVariant().toList())
        chosen << entry.toString();

    groupBox = new QGroupBox;
    auto* grid = new QGridLayout(groupBox);
    // The model ids joined, e.g. entries 2 and 5 give "2&&5"; collectChecked compares each new
    // selection with this text.
    groupBox->setProperty(kLastValue, chosen.join(kJoin));
    groupBox->setObjectName(config.xpath);
    groupBox->setFont(SettingsFont());
    groupBox->setTitle(translations[0]);

    // Each entry becomes a box, checked when its id is among the model's; the id text is kept in
    // "_list_index_" for checkedIds and setValue.
    m_boxes = LayOutListEntries(grid, listTypes, config.tagName, listWidth, [this, &chosen](const ListEntry& entry) {
        auto* box = new QCheckBox(entry.text);
        const QString idText = QString::number(entry.id);
        box->setChecked(chosen.contains(idText));
        box->setProperty("_list_index_", idText);
        connect(box, &QCheckBox::stateChanged, this, [this] { collectChecked(); });
        return box;
    });
    layout->addWidget(groupBox);
}

QString TaskCheckBoxList::checkedIds() const
{
    QStringList ids;
    // Ids are joined in box order, not check order, so the same set always gives the same text.
    for (QAbstractButton* box : m_boxes)
        if (box->isChecked())
            ids << box->property("_list_index_").toString();
    return ids.join(kJoin);
}

void TaskCheckBoxList::collectChecked()
{
    SettingsActivity::Scope busy;
    // Nothing checked is the empty text: one empty entry goes out, as the template writes it.
    const QString ids = checkedIds();
    if (ids == groupBox->property(kLastValue).toString())
        return;
    qDebug().noquote() << groupBox->objectName() << ids;
    groupBox->setProperty(kLastValue, ids);
    emit valueChanged();
}

void TaskCheckBoxList::value(std::shared_ptr<XmlTypeBase>& out)
{
    auto list = std::make_shared<XmlList>();
    QVariantList entries;
    // Built from the last announced text, not the boxes; an empty text yields one empty entry.
    for (const QString& id : groupBox->property(kLastValue).toString().split(kJoin))
        entries << id;
    list->fromVariant(entries);
    out = list;
}

void TaskCheckBoxList::setValue(QString text)
{
    const QStringList ids = text.split(kJoin, Qt::SkipEmptyParts);
    for (QAbstractButton* box : m_boxes) {
        // Signals are blocked so collectChecked does not run, and announce, once per box.
        const QSignalBlocker quiet(box);
        box->setChecked(ids.contains(box->property("_list_index_").toString()));
    }
    // Ids matching no box are dropped: "2&&9" with boxes 1, 2 and 5 records "2".
    groupBox->setProperty(kLastValue, checkedIds());
}

void TaskCheckBoxList::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        groupBox->setTitle(caption);
    // The entry boxes' texts follow the language as well as the title.
    RetranslateEntries(m_boxes, languageId);
}

} // namespace view
