/*
 * Edits a setting in one line edit. Integer settings get a digits-only validator, a range tip on
 * refused keys and a refill of an emptied box with the minimum; string and base64 settings take
 * text as typed. editingFinished leads to commitText, which clamps an integer into its range and
 * emits valueChanged only when the text differs from lastText. value() then converts the current
 * text into the setting's type.
 */
#include "view/task/TaskTextBox.h"

#include "view/task/LineEditEx.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskWidgetSupport.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QToolTip>

namespace view {

namespace {
// Marks an integer field in LineEditEx::kind; commitText clamps only fields that carry it.
const QString kInteger = QStringLiteral("integer");
}

TaskTextBox::TaskTextBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskTextBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

TaskTextBox::~TaskTextBox()
{
    // QWidget's destructor hides a shown box, and the focus leaving the line edit then
    // finishes its editing: by that time this object is only a QWidget.
    lineEdit->disconnect(this);
    lineEdit->removeEventFilter(this);
}

void TaskTextBox::buildUi()
{
    QHBoxLayout* layout = MakeRowLayout(this);
    const auto* integer = dynamic_cast<const XmlInterger*>(config.value.get());
    const auto* string = dynamic_cast<const XmlString*>(config.value.get());
    // Both checks are needed. An Integer record whose value is not an integer, a String record
    // without a string, and any base64 record all start empty.
    const bool isInteger = config.dataType == TaskDataType::Integer && integer;
    QString initial;
    if (isInteger)
        initial = QString::number(integer->value());
    else if (config.dataType == TaskDataType::String && string)
        initial = string->value();

    label = new QLabel(QCoreApplication::translate("view::TaskTextBox", config.name.toUtf8().constData()));
    lineEdit = new LineEditEx;
    // Defaults for non-integer kinds; the integer branch below replaces min, max and step.
    lineEdit->min = 0;
    lineEdit->max = 0;
    lineEdit->groupIndex = -1;
    lineEdit->step = 1;
    lineEdit->setObjectName(config.xpath);
    lineEdit->setText(initial);
    lineEdit->lastText = initial;
    lineEdit->setStyleSheet(QStringLiteral("QLineEdit:hover { border:1px solid blue; background:lightblue; } "));
    connect(lineEdit, &QLineEdit::editingFinished, this, [this] { commitText(); });

    if (isInteger) {
        lineEdit->min = integer->min();
        lineEdit->max = integer->max();
        lineEdit->step = integer->step();
        lineEdit->kind = kInteger;
        lineEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), lineEdit));
        // The line edit restores its text after announcing the refusal; the clamped text
        // must come after that.
        connect(
            lineEdit, &QLineEdit::inputRejected, this, [this] { clampText(); }, Qt::QueuedConnection);
        // Sees the focus leave before the line edit refills an emptied box, so the refilled
        // minimum is committed like any other finished number.
        lineEdit->installEventFilter(this);
    }

    label->setFont(SettingsFont());
    lineEdit->setFont(SettingsFont());
    layout->addWidget(label, 1);
    layout->addWidget(lineEdit, 1);
}

bool TaskTextBox::eventFilter(QObject* watched, QEvent* event)
{
    // Example with minimum 5: an emptied box becomes "5" here, before the line edit handles the
    // focus loss.
    if (watched == lineEdit && event->type() == QEvent::FocusOut && lineEdit->text().isEmpty())
        lineEdit->setText(QString::number(lineEdit->min));
    return TaskWidget::eventFilter(watched, event);
}

void TaskTextBox::showRangeTip()
{
    QToolTip::showText(lineEdit->mapToGlobal(QPoint(0, 0)),
                       tr("Available Value Range[%1 , %2]").arg(lineEdit->min).arg(lineEdit->max));
}

void TaskTextBox::clampText()
{
    showRangeTip();
    lineEdit->clampIntoRange();
}

void TaskTextBox::commitText()
{
    SettingsActivity::Scope busy;
    QString text = lineEdit->text();
    if (lineEdit->kind == kInteger) {
        // The validator passes only digits, so the text is unsigned. Digits beyond 64 bits parse
        // as 0.
        const qulonglong number = text.toULongLong();
        // Example with range [10, 200]: "5" becomes "10" and "999" becomes "200", each with the
        // range tip. A negative minimum skips the first test, since no digit string lies below it.
        // A negative maximum sends every number to the maximum.
        if (lineEdit->min >= 0 && number < qulonglong(lineEdit->min)) {
            text = QString::number(lineEdit->min);
            lineEdit->setText(text);
            showRangeTip();
        } else if (lineEdit->max < 0 || number > qulonglong(lineEdit->max)) {
            text = QString::number(lineEdit->max);
            lineEdit->setText(text);
            showRangeTip();
        }
    }
    // The clamped text is compared, so a 999 clamped to an already committed 200 sends nothing.
    if (text == lineEdit->lastText)
        return;
    lineEdit->lastText = text;
    qDebug().noquote() << lineEdit->objectName() << text;
    emit valueChanged();
}

void TaskTextBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    switch (config.dataType) {
    case TaskDataType::Integer:
        // Text outside the int range converts to 0.
        out = std::make_shared<XmlInterger>(lineEdit->text().toInt(), lineEdit->min, lineEdit->max, lineEdit->step);
        break;
    case TaskDataType::String:
        out = std::make_shared<XmlString>(lineEdit->text());
        break;
    case TaskDataType::Base64String:
        // Each character becomes one Latin-1 byte; characters outside Latin-1 become '?'.
        out = std::make_shared<XmlBase64String>(lineEdit->text().toLatin1());
        break;
    default:
        // Kinds other than these three give a null value.
        out.reset();
        break;
    }
}

void TaskTextBox::setValue(QString text)
{
    // lastText is set first, so a later editingFinished on the same text sends nothing. No range
    // check is applied.
    lineEdit->lastText = text;
    lineEdit->setText(text);
}

void TaskTextBox::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

} // namespace view
