/*
 * Integer settings shown either as a slider paired with a spin box or as a spin box alone. Each
 * keeps its last committed number in a dynamic property and emits valueChanged only when a
 * finished number differs from it. In the slider pair the spin box is the one point of commit: a
 * slider release, a slider keyboard step or a typed number all end in the spin box's valueChanged
 * and so in onValueChanged. setValue writes the stored number before the widgets, so the signals
 * caused by its own writes find nothing new and send nothing back.
 */
#include "view/task/TaskSlider.h"

#include "view/task/SettingsActivity.h"
#include "view/task/TaskWidgetSupport.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <stdexcept>

namespace view {

namespace {
// The last committed number: kept on the slider by TaskSlider and on the spin box by TaskSpinBox.
const char kLastValue[] = "_last_value_";
const QString kSpinBoxStyle = QStringLiteral(
    "QSpinBox { border:1px solid gray;} QSpinBox:hover { border:1px solid blue;} ");
} // namespace

const XmlInterger& IntegerValueOf(const TaskConfig& record)
{
    // A record whose value is another kind, or null, fails the cast and throws, so no widget is
    // built without a range.
    const auto* integer = dynamic_cast<const XmlInterger*>(record.value.get());
    if (!integer)
        throw std::logic_error("setting is not an integer");
    return *integer;
}

SliderEx::SliderEx(QWidget* parent)
    : QSlider(parent)
{
}

void SliderEx::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
}

void SliderEx::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class ends the drag first, so value() already holds the released position. The spin
    // box emits only when the number differs, and onValueChanged drops a number already committed.
    QSlider::mouseReleaseEvent(event);
    if (pairedSpinBox)
        pairedSpinBox->setValue(value());
}

TaskSlider::TaskSlider(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskSlider>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

void TaskSlider::buildUi()
{
    const XmlInterger& integer = IntegerValueOf(config);
    QHBoxLayout* layout = MakeRowLayout(this);
    label = new QLabel(QCoreApplication::translate("view::TaskSlider", config.name.toUtf8().constData()));
    slider = new SliderEx;
    spinBox = new QSpinBox;

    slider->setRange(integer.min(), integer.max());
    slider->setSingleStep(integer.step());
    slider->setPageStep(integer.step());
    slider->setValue(integer.value());
    slider->setOrientation(Qt::Horizontal);
    // Without tracking the value stays put while the handle is dragged and moves only on release,
    // so a drag commits once.
    slider->setTracking(false);
    slider->setObjectName(config.xpath);
    slider->pairedSpinBox = spinBox;
    slider->setProperty(kLastValue, integer.value());

    spinBox->setRange(integer.min(), integer.max());
    spinBox->setSingleStep(integer.step());
    spinBox->setValue(integer.value());
    // A typed number is reported only on Enter or focus loss, not after each digit.
    spinBox->setKeyboardTracking(false);
    spinBox->setStyleSheet(kSpinBoxStyle);

    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int n) { onValueChanged(n); });
    // Keyboard steps on the slider change its value outside a drag; the spin box takes them
    // over so that they are shown and sent like any other change.
    connect(slider, &QSlider::valueChanged, this, [this](int n) {
        // While the handle is held, the release handler does the hand-over. The echo of
        // onValueChanged's own slider->setValue arrives here with the number the spin box already
        // holds, so the spin box emits nothing and the loop ends.
        if (!slider->isSliderDown())
            spinBox->setValue(n);
    });

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(5);
    controls->addWidget(slider, 1);
    controls->addWidget(spinBox, 0);

    label->setFont(SettingsFont());
    slider->setFont(SettingsFont());
    spinBox->setFont(SettingsFont());
    layout->addWidget(label, 1);
    layout->addLayout(controls, 1);

    slider->installEventFilter(this);
    spinBox->installEventFilter(this);
}

void TaskSlider::onValueChanged(int n)
{
    SettingsActivity::Scope busy;
    // Example: last committed 10, spin box now 12: the property and the slider become 12 and the
    // change is sent. A second 12 returns here.
    const int last = slider->property(kLastValue).toInt();
    if (n == last)
        return;
    slider->setProperty(kLastValue, n);
    slider->setValue(n);
    qDebug().noquote() << slider->objectName() << n << last;
    emit valueChanged();
}

void TaskSlider::value(std::shared_ptr<XmlTypeBase>& out)
{
    // The slider is read, not the spin box; onValueChanged and setValue keep the two equal. Range
    // and step come from the spin box, which was set from the same record.
    const int v = slider->value();
    qDebug().noquote() << slider->objectName() << v;
    out = std::make_shared<XmlInterger>(v, spinBox->minimum(), spinBox->maximum(), spinBox->singleStep());
}

void TaskSlider::setValue(QString text)
{
    // Text that is not a number gives 0, which is shown when 0 lies inside the range.
    const int n = text.toInt();
    if (n > spinBox->maximum() || n < spinBox->minimum())
        return;
    // Stored first, so the spin box's valueChanged raised by the writes below reaches
    // onValueChanged with n equal to the stored number and returns without sending.
    slider->setProperty(kLastValue, n);
    slider->setValue(n);
    spinBox->setValue(n);
}

void TaskSlider::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

TaskSpinBox::TaskSpinBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskSpinBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

void TaskSpinBox::buildUi()
{
    const XmlInterger& integer = IntegerValueOf(config);
    QHBoxLayout* layout = MakeRowLayout(this);
    label = new QLabel(QCoreApplication::translate("view::TaskSpinBox", config.name.toUtf8().constData()));
    spinBox = new QSpinBox;
    spinBox->setRange(integer.min(), integer.max());
    spinBox->setSingleStep(integer.step());
    spinBox->setValue(integer.value());
    spinBox->setObjectName(config.xpath);
    spinBox->setProperty(kLastValue, integer.value());
    // Fires on Enter or focus loss, so arrow steps are committed only once the edit ends.
    connect(spinBox, &QSpinBox::editingFinished, this, [this] { onEditingFinished(); });
    spinBox->setStyleSheet(kSpinBoxStyle);

    label->setFont(SettingsFont());
    spinBox->setFont(SettingsFont());
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(spinBox);
    spinBox->installEventFilter(this);
}

void TaskSpinBox::onEditingFinished()
{
    // For example, focus leaving an untouched box sends nothing.
    if (spinBox->value() == spinBox->property(kLastValue).toInt())
        return;
    SettingsActivity::Scope busy;
    spinBox->setProperty(kLastValue, spinBox->value());
    emit valueChanged();
}

void TaskSpinBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    out = std::make_shared<XmlInterger>(spinBox->value(), spinBox->minimum(), spinBox->maximum(),
                                        spinBox->singleStep());
}

void TaskSpinBox::setValue(QString text)
{
    const int n = text.toInt();
    if (n > spinBox->maximum() || n < spinBox->minimum())
        return;
    // Stored before the box changes, so the next editingFinished on this number finds nothing new.
    spinBox->setProperty(kLastValue, n);
    spinBox->setValue(n);
}

void TaskSpinBox::retranslate(int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

} // namespace view
