#include "view/task/TaskRoiBox.h"

#include "model/TaskManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskWidgetSupport.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDomElement>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace view {

namespace {

const XmlBox& BoxValueOf(const TaskConfig& record)
{
    const auto* box = dynamic_cast<const XmlBox*>(record.value.get());
    if (!box)
        throw std::logic_error("setting is not a box");
    return *box;
}

int IntAttribute(const QDomElement& element, const QString& name)
{
    return element.attribute(name).toInt();
}

} // namespace

TaskRoiBox::TaskRoiBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskRoiBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

TaskRoiBox::TaskRoiBox(QWidget* parent)
    : Task<TaskRoiBox>(TaskConfig(), this)
{
    setParent(parent);
}

TaskRoiBox::~TaskRoiBox()
{
    // A field that loses the focus while the page goes finishes its edit: not into a box
    // that is half gone.
    for (QLineEdit* edit : edits) {
        edit->disconnect(this);
        edit->removeEventFilter(this);
    }
    // The store's Clear leaves groups alive where others still hold them; none may name a
    // box that is gone.
    if (const std::shared_ptr<ImageSettingGroup> group = m_group.lock())
        group->owner = nullptr;
    SettingGroupManager* store = SettingGroupManager::Instance();
    for (int i = 0; i < store->GroupCount(); ++i) {
        if (const std::shared_ptr<ImageSettingGroup> group = store->GetGroup(i)) {
            if (group->owner == this)
                group->owner = nullptr;
        }
    }
}

void TaskRoiBox::buildUi()
{
    const XmlBox& box = BoxValueOf(config);
    QHBoxLayout* layout = MakeRowLayout(this);
    groupBox = new QGroupBox(config.name);
    auto* rows = new QVBoxLayout(groupBox);
    rows->setContentsMargins(5, 2, 5, 2);
    rows->setSpacing(0);
    groupBox->setFont(SettingsFont());

    buildField(rows, box.xElement(), config.xpath, QCoreApplication::translate("view::TaskRoiBox", "Box Start X"));
    buildField(rows, box.yElement(), config.xpath, QCoreApplication::translate("view::TaskRoiBox", "Box Start Y"));
    buildField(rows, box.wElement(), config.xpath, QCoreApplication::translate("view::TaskRoiBox", "Box Width"));
    buildField(rows, box.hElement(), config.xpath, QCoreApplication::translate("view::TaskRoiBox", "Box Height"));

    SettingGroupManager* store = SettingGroupManager::Instance();
    auto* group = new ImageSettingGroup(config.keep, ImageSettingGroup::KeyForBox(config.paramId), edits);
    group->owner = this;
    store->AddGroup(group);
    m_group = store->GetGroup(store->GroupCount() - 1);
    layout->addWidget(groupBox);
}

void TaskRoiBox::buildField(QVBoxLayout* layout, const QDomElement& element, const QString& xpath,
                            const QString& caption)
{
    const QString text = element.firstChildElement(QStringLiteral("value")).text().trimmed();
    auto* row = new QWidget;
    QHBoxLayout* rowLayout = MakeRowLayout(row);
    auto* label = new QLabel(QCoreApplication::translate("view::TaskRoiBox", caption.toUtf8().constData()));
    auto* field = new LineEditEx;
    field->setObjectName(xpath + QLatin1Char('/') + element.tagName());
    field->setText(text);
    field->lastText = text;
    field->setStyleSheet(QStringLiteral("QLineEdit:hover { border:1px solid blue; background:lightblue; } "));
    connect(field, &QLineEdit::editingFinished, this, [this, field] { commitField(field); });
    field->min = IntAttribute(element, QStringLiteral("min"));
    field->max = IntAttribute(element, QStringLiteral("max"));
    field->step = IntAttribute(element, QStringLiteral("step"));
    field->kind = QStringLiteral("integer");
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), field));
    // The field puts its text back only after announcing the refusal; the clamp must see
    // the text put back, not the refused key.
    connect(
        field, &QLineEdit::inputRejected, this, [this, field] { clampField(field); }, Qt::QueuedConnection);
    // Sees the focus leave before the field refills an emptied text as if already sent.
    field->installEventFilter(this);
    label->setFont(SettingsFont());
    field->setFont(SettingsFont());
    label->setProperty("_cname_", element.attribute(QStringLiteral("cname")));
    label->setProperty("_ename_", caption);
    field->groupIndex = SettingGroupManager::Instance()->GroupCount();
    rowLayout->addWidget(label, 1);
    rowLayout->addWidget(field, 1);
    layout->addWidget(row);
    labels.push_back(label);
    edits.push_back(field);
}

bool TaskRoiBox::eventFilter(QObject* watched, QEvent* event)
{
    // An emptied field refills with its minimum; that refill is committed like a number
    // typed, so field, image and reader agree.
    if (event->type() == QEvent::FocusOut) {
        auto* field = qobject_cast<LineEditEx*>(watched);
        if (field && field->text().isEmpty() && std::find(edits.begin(), edits.end(), field) != edits.end())
            field->setText(QString::number(field->min));
    }
    // The fields take no wheel filter: a wheel turn over them scrolls the page.
    return QWidget::eventFilter(watched, event);
}

void TaskRoiBox::clampField(LineEditEx* field)
{
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)),
                       QCoreApplication::translate("view::TaskRoiBox", "Available Value Range[%1 , %2]")
                           .arg(field->min)
                           .arg(field->max));
    field->clampIntoRange();
}

void TaskRoiBox::commitField(LineEditEx* field)
{
    // The adjustment may change the width or height and take that as committed; the
    // rectangle still has to reach the reader when only that partner changed.
    std::vector<QString> committed;
    std::vector<QString> finished;
    for (QLineEdit* edit : edits) {
        committed.push_back(static_cast<LineEditEx*>(edit)->lastText);
        finished.push_back(edit->text());
    }
    if (field->text().isEmpty())
        field->setText(QString::number(field->min));
    const QString before = field->lastText;

    QString text = field->text();
    model::TaskManager::AdjustRoiFields(field, text);
    qDebug().noquote() << field->objectName() << text << field->lastText;

    bool changed = text != before;
    for (size_t i = 0; i < edits.size(); ++i) {
        if (edits[i] != field && edits[i]->text() != committed[i])
            changed = true;
    }
    // The image shows the region the fields now hold, as it is about to be sent: a value
    // clamped, rounded or refilled here is drawn at once, not at the next picture. Only the
    // region changed: the history strip stays as it is.
    bool redraw = false;
    for (size_t i = 0; i < edits.size(); ++i) {
        if (finished[i] != committed[i] || edits[i]->text() != finished[i])
            redraw = true;
    }
    if (redraw)
        emit model::TaskManager::Instance()->Signal_UpdateImgShow(false, true);
    if (!changed)
        return;
    field->lastText = text;
    qDebug().noquote() << field->objectName() << text;
    emit valueChanged();
}

void TaskRoiBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    out.reset();
    if (edits.size() != 4)
        return;
    const XmlBox& box = BoxValueOf(config);
    const int x = edits[0]->text().toInt();
    const int y = edits[1]->text().toInt();
    const int w = edits[2]->text().toInt();
    const int h = edits[3]->text().toInt();
    out = std::make_shared<XmlBox>(QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1)), box.xElement(), box.yElement(),
                                   box.wElement(), box.hElement());
}

void TaskRoiBox::setValue(QString text)
{
    const QStringList parts =
        text.remove(QRegularExpression(QStringLiteral("\\s"))).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 4 || edits.size() != 4)
        return;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        numbers[i] = parts.at(i).toInt();
        const auto* field = static_cast<const LineEditEx*>(edits[size_t(i)]);
        if (numbers[i] < field->min || numbers[i] > field->max)
            return;
    }
    const auto* width = static_cast<const LineEditEx*>(edits[2]);
    const auto* height = static_cast<const LineEditEx*>(edits[3]);
    if (qint64(numbers[0]) + numbers[2] > width->max || qint64(numbers[1]) + numbers[3] > height->max
        || qint64(numbers[0]) + numbers[2] < width->min || qint64(numbers[1]) + numbers[3] < height->min)
        return;
    for (int i = 3; i >= 0; --i) {
        auto* field = static_cast<LineEditEx*>(edits[size_t(i)]);
        field->setText(QString::number(numbers[i]));
        field->lastText = field->text();
    }
    emit model::TaskManager::Instance()->Signal_UpdateImgShow(false, false);
}

void TaskRoiBox::retranslate(int languageId)
{
    QString caption;
    if (groupBox && FindCaption(translations, languageId, caption))
        groupBox->setTitle(caption);
}

} // namespace view
