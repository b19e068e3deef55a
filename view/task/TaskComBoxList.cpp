/*
 * Builds a single-choice list setting as a combo box whose items carry their list entry's id under
 * kIdRole. The current index is mirrored in a "_last_value_" property. A user change that differs
 * from it is recorded and announced through valueChanged, while setValue records the index first,
 * so the display changes without sending. The model value is a list whose first entry is the
 * chosen id, and value returns that same shape. Two name lists stored on the combo box let
 * retranslate replace the item texts by position.
 */
#include "view/task/TaskComBoxList.h"

#include "view/task/SettingsActivity.h"
#include "view/task/XmlTypeBase.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

#include <stdexcept>

namespace view {

namespace {
const char kLastValue[] = "_last_value_";
}

TaskComBoxList::TaskComBoxList(const TaskConfig& record, const model::TaskFunc& sink, const ListTypes* listTypes)
    : Task<TaskComBoxList>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi(listTypes);
}

void TaskComBoxList::buildUi(const ListTypes* listTypes)
{
    const model::ListType* listType = FindListType(listTypes, config.tagName);
    if (!config.value || !listType)
        throw std::logic_error("list setting without its value or list type");
    QHBoxLayout* layout = MakeRowLayout(this);

    const QVariantList chosen = config.value->toVariant().toList();
    // An empty model list means no entry is current.
    const QString currentId = chosen.isEmpty() ? QString() : chosen.first().toString();

    label = new QLabel(QCoreApplication::translate("view::TaskComBoxList", config.name.toUtf8().constData()));
    comboBox = new QComboBox;
    QStringList englishNames;
    for (const ListEntry& entry : ListEntries(listType)) {
        QCoreApplication::processEvents();
        comboBox->addItem(QIcon(), entry.text);
        comboBox->setItemData(comboBox->count() - 1, entry.id, kIdRole);
        englishNames << entry.text;
    }
    // Names of the list type whose tag has "zh" appended, stored for retranslate.
    QStringList chineseNames;
    for (const ListEntry& entry : ListEntries(FindListType(listTypes, config.tagName + "zh")))
        chineseNames << entry.text;

    comboBox->setObjectName(config.xpath);
    comboBox->setFocusPolicy(Qt::StrongFocus);
    // The value is an id; with gaps between ids the position of an entry is not its id.
    bool isNumber = false;
    const int id = currentId.toInt(&isNumber);
    // With item ids 0, 3 and 7, the value "7" selects index 2; a non-numeric or unknown id gives
    // -1, so no item is current.
    const int index = isNumber ? comboBox->findData(id, kIdRole) : -1;
    // Set before the handler is connected, so building the box announces nothing.
    comboBox->setProperty(kLastValue, index);
    comboBox->setCurrentIndex(index);
    comboBox->setStyleSheet(QStringLiteral("QComboBox:hover { border:1px solid blue; background:lightblue; } "));
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) { onIndexChanged(i); });

    label->setFont(SettingsFont());
    comboBox->setFont(SettingsFont());
    layout->addWidget(label);
    layout->addWidget(comboBox);
    comboBox->setProperty("_cname_", chineseNames);
    comboBox->setProperty("_ename_", englishNames);
}

void TaskComBoxList::onIndexChanged(int index)
{
    SettingsActivity::Scope busy;
    const int last = comboBox->property(kLastValue).toInt();
    qDebug().noquote() << comboBox->objectName() << last << index;
    // Reselecting the recorded index, as after setValue, sends nothing.
    if (index == last)
        return;
    comboBox->setProperty(kLastValue, index);
    emit valueChanged();
}

void TaskComBoxList::value(std::shared_ptr<XmlTypeBase>& out)
{
    // With no current item the id is invalid, and one empty entry goes out.
    const QVariant id = comboBox->currentIndex() < 0 ? QVariant() : comboBox->currentData(kIdRole);
    auto list = std::make_shared<XmlList>();
    list->fromVariant(QVariantList{id.isValid() ? id.toString() : QString()});
    out = list;
}

void TaskComBoxList::setValue(QString text)
{
    bool isNumber = false;
    const int id = text.toInt(&isNumber);
    const int index = isNumber ? comboBox->findData(id, kIdRole) : -1;
    // An unknown or non-numeric id leaves both the display and the recorded index unchanged.
    if (index < 0)
        return;
    qDebug().noquote().nospace() << comboBox->objectName() << "setValue   " << id;
    // Recorded before setCurrentIndex so onIndexChanged sees no change and nothing is sent.
    comboBox->setProperty(kLastValue, index);
    comboBox->setCurrentIndex(index);
}

void TaskComBoxList::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
    // languageId 1 picks the "_cname_" names and any other the "_ename_" ones; texts are set by
    // position, up to the shorter of the name list and the item count.
    const QStringList names = comboBox->property(languageId == 1 ? "_cname_" : "_ename_").toStringList();
    for (int k = 0; k < names.size() && k < comboBox->count(); ++k)
        comboBox->setItemText(k, names.at(k));
}

} // namespace view
