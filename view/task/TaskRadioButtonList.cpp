#include "view/task/TaskRadioButtonList.h"

#include "model/TaskManager.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskContainers.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QRadioButton>

#include <stdexcept>

namespace view {

namespace {
const char kLastValue[] = "_last_value_";
}

TaskRadioButtonList::TaskRadioButtonList(const TaskConfig& record, const model::TaskFunc& sink,
                                         const ListTypes* listTypes, int listWidth)
    : Task<TaskRadioButtonList>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi(listTypes, listWidth);
}

void TaskRadioButtonList::buildUi(const ListTypes* listTypes, int listWidth)
{
    const model::ListType* listType = FindListType(listTypes, config.tagName);
    if (!config.value || !listType)
        throw std::logic_error("list setting without its value or list type");
    QHBoxLayout* layout = MakeRowLayout(this);

    const QVariantList chosen = config.value->toVariant().toList();
    initialValueText = chosen.isEmpty() ? QString() : chosen.first().toString();

    groupBox = new QGroupBox;
    auto* grid = new QGridLayout(groupBox);
    groupBox->setProperty(kLastValue, initialValueText);
    groupBox->setObjectName(config.xpath);
    groupBox->setFont(SettingsFont());
    groupBox->setTitle(translations[0]);

    m_buttons = LayOutListEntries(grid, listTypes, config.tagName, listWidth, [this](const ListEntry& entry) {
        auto* button = new QRadioButton(entry.text, groupBox);
        const QString idText = QString::number(entry.id);
        // Checked before it is connected, so the build commits nothing.
        if (idText == initialValueText) {
            button->setChecked(true);
            checkedIdText = idText;
        }
        button->setProperty("_list_index_", idText);
        connect(button, &QRadioButton::toggled, this, [this] { collectChecked(); });
        button->resize(button->sizeHint());
        return button;
    });
    layout->addWidget(groupBox);
}

void TaskRadioButtonList::collectChecked()
{
    if (m_restoring)
        return;
    SettingsActivity::Scope busy;
    const QString last = groupBox->property(kLastValue).toString();
    QString text;
    for (QAbstractButton* button : m_buttons) {
        if (button->isChecked()) {
            text = button->property("_list_index_").toString();
            checkedIdText = text;
        }
    }
    if (text == last)
        return;
    qDebug().noquote() << groupBox->objectName() << text;
    const QPointer<TaskRadioButtonList> self(this);
    const int heldShown = m_heldShown;
    emit valueChanged();
    // The commit may have outlived the widget, or put back the option the reader holds.
    if (!self || m_heldShown != heldShown)
        return;
    groupBox->setProperty(kLastValue, text);
    checkedIdText = text;
}

void TaskRadioButtonList::showHeld(const XmlTypeBase& held)
{
    ++m_heldShown;
    const QVariantList entries = held.toVariant().toList();
    const QString id = entries.isEmpty() ? QString() : entries.first().toString();
    groupBox->setProperty(kLastValue, id);
    checkedIdText = id;
    m_restoring = true;
    // Checked from the event loop, not from inside the click that chose the refused option;
    // that click may still report its toggles afterwards (the option children follow what is
    // checked, not those reports).
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            m_restoring = false;
            bool shown = false;
            for (QAbstractButton* button : m_buttons) {
                if (button->property("_list_index_").toString() == id) {
                    button->setChecked(true);
                    shown = true;
                }
            }
            if (shown)
                return;
            // A value that names no option shows none checked.
            for (QAbstractButton* button : m_buttons) {
                if (!button->isChecked())
                    continue;
                button->setAutoExclusive(false);
                button->setChecked(false);
                button->setAutoExclusive(true);
            }
        },
        Qt::QueuedConnection);
}

void TaskRadioButtonList::value(std::shared_ptr<XmlTypeBase>& out)
{
    auto list = std::make_shared<XmlList>();
    list->fromVariant(QVariantList{checkedIdText});
    out = list;
}

void TaskRadioButtonList::attachOptionChild(QWidget* child, bool childIsGroup, int position,
                                            std::vector<QWidget*>* targets)
{
    if (position < 0 || position >= optionCount()) {
        child->hide();
        return;
    }
    auto* button = static_cast<QRadioButton*>(m_buttons[size_t(position)]);
    // The option is found by its id, so a child follows its own option even with gapped ids.
    if (button->property("_list_index_").toString() != initialValueText)
        child->hide();
    m_optionChildren.push_back({button, child});
    QPointer<QWidget> guarded = child;
    if (childIsGroup) {
        connect(button, &QRadioButton::toggled, this, [this, guarded] {
            if (guarded)
                showOptionGroup(guarded);
        });
        return;
    }
    if (targets)
        targets->push_back(button);
    connect(button, &QRadioButton::toggled, this, [this, button, guarded] {
        if (guarded)
            showOptionChildren(button);
    });
}

// A toggle may be reported after the options have changed again: the events processed in the
// handlers run whatever is queued, a refused option being checked back included, and the
// click that chose it reports its own toggles afterwards. So every report brings all the
// children in line with the options as they are checked now, not with what it reports.
void TaskRadioButtonList::showCheckedOptionChildren()
{
    for (const OptionChild& bound : m_optionChildren) {
        if (!bound.child)
            continue;
        const bool checked = bound.button->isChecked();
        bound.child->setVisible(checked);
        bound.child->setEnabled(checked);
    }
}

void TaskRadioButtonList::showOptionChildren(QRadioButton* button)
{
    SettingsActivity::Scope busy;
    showCheckedOptionChildren();
    QCoreApplication::processEvents();
    QWidget* holder = button->property("ParentWidget").value<QWidget*>();
    if (auto* section = qobject_cast<TaskExpander*>(holder))
        section->setExpanded(true, false);
    else if (auto* box = qobject_cast<TaskGroupBox*>(holder))
        box->setExpanded(true, false);
    emit model::TaskManager::Instance()->Signal_RefreshExpander();
}

void TaskRadioButtonList::showOptionGroup(QWidget* child)
{
    SettingsActivity::Scope busy;
    showCheckedOptionChildren();
    QCoreApplication::processEvents();
    if (auto* section = qobject_cast<TaskExpander*>(child))
        section->setExpanded(true, false);
    emit model::TaskManager::Instance()->Signal_RefreshExpander();
}

void TaskRadioButtonList::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        groupBox->setTitle(caption);
    RetranslateEntries(m_buttons, languageId);
}

} // namespace view
