/*
 * Shows a pair setting as a two-handle slider over the pair's min to max range, with a line edit
 * under each half. The slider's kMin and kMax properties hold the pair last announced or pushed.
 * announce compares positions with them, updates the edits and emits valueChanged only when a
 * bound differs. Typed numbers move the handles; a mouse drag only updates the edits until
 * release. value reads the handles, not the stored properties.
 */
#include "view/task/TaskRangeSlider.h"

#include "view/task/RangeSlider.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskWidgetSupport.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace view {

namespace {
const char kMin[] = "__min__";
const char kMax[] = "__max__";

const XmlPair& PairValueOf(const TaskConfig& record)
{
    // A null value fails the cast too, so anything but an XmlPair throws, and the factory then
    // makes no widget.
    const auto* pair = dynamic_cast<const XmlPair*>(record.value.get());
    if (!pair)
        throw std::logic_error("setting is not a pair");
    return *pair;
}
} // namespace

namespace detail {

MyIntValidator::MyIntValidator(int bottom, int top, QObject* parent)
    : QIntValidator(bottom, top, parent)
{
}

QValidator::State MyIntValidator::validate(QString& text, int& position) const
{
    const State state = QIntValidator::validate(text, position);
    if (state == Invalid)
        return state;
    // Empty counts as acceptable so that editingFinished fires on it and the edit handlers can
    // restore a bound.
    if (text.isEmpty())
        return Acceptable;
    // A lone 0 is refused when 0 lies outside the range, e.g. 5..100, and so is any leading 00
    // such as "007".
    if (text == QLatin1String("0") && (top() < 0 || bottom() > 0))
        return Invalid;
    if (text.size() > 1 && text.startsWith(QLatin1String("00")))
        return Invalid;
    return state;
}

void MyIntValidator::fixup(QString& text) const
{
    // Drops repeated leading zeros: "0007" becomes "07" and "00" becomes "0".
    while (text.size() > 1 && text.startsWith(QLatin1String("00")))
        text.remove(0, 1);
    // A bare 0 outside the range snaps to the nearer bound: 5..100 gives "5", -50..-1 gives "-1".
    if (text == QLatin1String("0")) {
        if (bottom() > 0)
            text = QString::number(bottom());
        else if (top() < 0)
            text = QString::number(top());
        else
            QIntValidator::fixup(text);
        return;
    }
    QIntValidator::fixup(text);
}

} // namespace detail

TaskRangeSlider::TaskRangeSlider(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskRangeSlider>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    buildUi();
}

TaskRangeSlider::~TaskRangeSlider()
{
    // An edit that loses the focus while the page goes finishes: not into a widget that is
    // half gone.
    for (QObject* part :
         {static_cast<QObject*>(minEdit), static_cast<QObject*>(maxEdit), static_cast<QObject*>(rangeSlider)})
        part->disconnect(this);
}

void TaskRangeSlider::buildUi()
{
    const XmlPair& pair = PairValueOf(config);
    QHBoxLayout* layout = MakeRowLayout(this);
    // The caption starts as the translated name; retranslate may replace it.
    label = new QLabel(QCoreApplication::translate("view::TaskRangeSlider", config.name.toUtf8().constData()));

    rangeSlider = new detail::RangeSlider;
    rangeSlider->setMinimum(pair.min());
    rangeSlider->setMaximum(pair.max());
    rangeSlider->setValues(pair.first(), pair.second());
    // Seeds the announced pair with the template's values, so the first announce fires only on a
    // real change.
    rangeSlider->setProperty(kMin, pair.first());
    rangeSlider->setProperty(kMax, pair.second());
    rangeSlider->setTracking(false);
    rangeSlider->setObjectName(config.xpath);
    rangeSlider->installEventFilter(this);
    label->setFont(SettingsFont());

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(1);
    // The sample text sizes both end labels to one fixed width, so the slider keeps its place
    // whatever the digits of the bounds.
    auto* low = new QLabel(QStringLiteral("xxxxx"));
    auto* high = new QLabel;
    low->setFont(SettingsFont());
    high->setFont(SettingsFont());
    const int width = low->sizeHint().width();
    for (QLabel* end : {low, high}) {
        end->setMinimumWidth(width);
        end->setMaximumWidth(width);
    }
    low->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    high->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    low->setText(QString::number(pair.min()).leftJustified(4, QLatin1Char(' ')));
    high->setText(QString::number(pair.max()).rightJustified(4, QLatin1Char(' ')));
    grid->addWidget(low, 0, 0);
    grid->addWidget(rangeSlider, 0, 1, 1, 2);
    grid->addWidget(high, 0, 3);

    minEdit = new QLineEdit;
    // Each edit accepts the whole range; keeping min at or below max is left to the edit handlers.
    minEdit->setValidator(new detail::MyIntValidator(pair.min(), pair.max(), minEdit));
    minEdit->setFont(SettingsFont());
    minEdit->setText(QString::number(pair.first()));
    // Each edit gets half its natural width so the two fit side by side under the slider's two
    // columns.
    const int half = minEdit->sizeHint().width() / 2;
    minEdit->setMaximumWidth(half);
    maxEdit = new QLineEdit;
    maxEdit->setValidator(new detail::MyIntValidator(pair.min(), pair.max(), maxEdit));
    maxEdit->setFont(SettingsFont());
    maxEdit->setText(QString::number(pair.second()));
    maxEdit->setMaximumWidth(half);
    grid->addWidget(minEdit, 1, 1);
    grid->addWidget(maxEdit, 1, 2);

    layout->addWidget(label, 1);
    layout->addLayout(grid, 1);

    connect(rangeSlider, &detail::RangeSlider::positionsChanged, this,
            [this](int lo, int hi) { onPositionsChanged(lo, hi); });
    connect(rangeSlider, &QSlider::sliderReleased, this, [this] { onSliderReleased(); });
    connect(minEdit, &QLineEdit::editingFinished, this, [this] { onMinEdited(); });
    connect(maxEdit, &QLineEdit::editingFinished, this, [this] { onMaxEdited(); });
}

void TaskRangeSlider::onPositionsChanged(int min, int max)
{
    // A commit may be a synchronous reader call or a busy dialog: none while the mouse
    // moves a handle; the edits follow and the release commits once.
    if (rangeSlider->isSliderDown()) {
        // During a drag only the edits follow; the stored pair is left for the release to compare
        // against.
        minEdit->setText(QString::number(min));
        maxEdit->setText(QString::number(max));
        return;
    }
    announce(min, max);
}

void TaskRangeSlider::onSliderReleased()
{
    announce(rangeSlider->minimumPosition(), rangeSlider->maximumPosition());
}

void TaskRangeSlider::announce(int min, int max)
{
    SettingsActivity::Scope busy;
    // Each bound is compared on its own; both changing still emits once.
    bool changed = false;
    if (min != rangeSlider->property(kMin).toInt()) {
        rangeSlider->setProperty(kMin, min);
        minEdit->setText(QString::number(min));
        changed = true;
    }
    if (max != rangeSlider->property(kMax).toInt()) {
        rangeSlider->setProperty(kMax, max);
        maxEdit->setText(QString::number(max));
        changed = true;
    }
    if (changed)
        emit valueChanged();
}

void TaskRangeSlider::onMinEdited()
{
    if (minEdit->text().isEmpty()) {
        // An emptied edit shows the range minimum again and moves nothing.
        minEdit->setText(QString::number(rangeSlider->minimum()));
        return;
    }
    const int n = minEdit->text().toInt();
    // The other handle is pushed along to keep lo at or below hi: max at 20, typed 30 gives 30,30.
    rangeSlider->setPositions(n, std::max(n, rangeSlider->maximumPosition()));
}

void TaskRangeSlider::onMaxEdited()
{
    if (maxEdit->text().isEmpty()) {
        maxEdit->setText(QString::number(rangeSlider->maximum()));
        return;
    }
    const int n = maxEdit->text().toInt();
    // Symmetric: min at 40, typed 30 gives 30,30.
    rangeSlider->setPositions(std::min(rangeSlider->minimumPosition(), n), n);
}

void TaskRangeSlider::value(std::shared_ptr<XmlTypeBase>& out)
{
    const XmlPair& pair = PairValueOf(config);
    // A fresh pair from the handle positions, carrying the template's elements and bounds;
    // config.value itself is left as it was.
    out = std::make_shared<XmlPair>(rangeSlider->minimumPosition(), rangeSlider->maximumPosition(), pair.firstElement(),
                                    pair.secondElement(), pair.min(), pair.max());
}

void TaskRangeSlider::setValue(QString text)
{
    qDebug().noquote() << QStringLiteral("%1 set to %2").arg(config.xpath, text);
    // Whitespace is stripped before the split, so " 20 , 80" gives two parts; any count but two is
    // ignored, and a part that is no number reads as 0.
    const QStringList parts = text.remove(QRegularExpression(QStringLiteral("\\s"))).split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    const int a = parts.at(0).toInt();
    const int b = parts.at(1).toInt();
    // The pushed pair is what the reader holds: stored as announced first, so that moving
    // the handles to it sends nothing back.
    const int lo = std::max(rangeSlider->minimum(), std::min(std::min(a, b), rangeSlider->maximum()));
    // Order and range are normalised: "80,20" on a 0..50 slider gives lo 20 and hi 50.
    const int hi = std::max(rangeSlider->minimum(), std::min(std::max(a, b), rangeSlider->maximum()));
    rangeSlider->setProperty(kMin, lo);
    rangeSlider->setProperty(kMax, hi);
    rangeSlider->setPositions(lo, hi);
    minEdit->setText(QString::number(rangeSlider->minimumPosition()));
    maxEdit->setText(QString::number(rangeSlider->maximumPosition()));
}

void TaskRangeSlider::retranslate(int languageId)
{
    QString caption;
    // Without a caption for that language the label keeps its text.
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

} // namespace view
