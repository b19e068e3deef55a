// A 200-step drag of the range slider's upper handle, each step repainted, against the same
// drag of a plain QSlider's handle in the same run.
#include "view/task/RangeSlider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The steps per drag equal the slider range, so step n aims at value n.
constexpr int kSteps = 200;
constexpr int kRounds = 7;

// Asks the slider's style where the handle would be drawn at a given position. It builds the
// option from the slider's range rather than its current value, so the drag can aim ahead of the
// handle.
QPoint handleCentre(const QSlider& slider, int position)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = position;
    option.sliderValue = position;
    option.state |= QStyle::State_Horizontal;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

void send(QSlider& slider, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // sendEvent delivers synchronously, so the slider has handled each move before the next step
    // is aimed.
    QMouseEvent event(type, at, slider.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&slider, &event);
}

// Milliseconds for one drag from position 0 up `kSteps` positions and back to the start.
double drag(QSlider& slider, QImage& canvas)
{
    // qobject_cast picks out the range slider at run time, and both of its positions are reset to
    // 0. A plain QSlider only has its value reset.
    if (auto* range = qobject_cast<view::detail::RangeSlider*>(&slider))
        range->setPositions(0, 0);
    else
        slider.setValue(0);
    QElapsedTimer timer;
    timer.start();
    send(slider, QEvent::MouseButtonPress, handleCentre(slider, 0), Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= kSteps; ++step) {
        send(slider, QEvent::MouseMove, handleCentre(slider, step), Qt::NoButton, Qt::LeftButton);
        // Rendering into the image forces a full paint of the slider at every step, inside the
        // timed span.
        slider.render(&canvas);
    }
    send(slider, QEvent::MouseButtonRelease, handleCentre(slider, kSteps), Qt::LeftButton, Qt::NoButton);
    // Converts nanoseconds to milliseconds, keeping the fractional part.
    return timer.nsecsElapsed() / 1e6;
}

// Takes the values by copy, so sorting leaves the caller's vector alone. With kRounds of 7 it
// returns sorted index 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSlider plain(Qt::Horizontal);
    view::detail::RangeSlider range;
    for (QSlider* slider : {&plain, static_cast<QSlider*>(&range)}) {
        slider->setRange(0, kSteps);
        // The width is 4 * 200 + 40 = 840 px, about four pixels of groove per step.
        slider->resize(4 * kSteps + 40, 30);
        slider->show();
    }
    range.setTracking(false);
    range.setValues(0, 0);
    plain.setValue(0);

    // Painting into an image runs every paint event, whether or not a screen shows the window.
    QImage canvas(plain.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> plainMs;
    std::vector<double> rangeMs;
    // Alternating the two sliders within each round spreads machine noise over both measurements.
    for (int round = 0; round < kRounds; ++round) {
        plainMs.push_back(drag(plain, canvas));
        rangeMs.push_back(drag(range, canvas));
    }
    const double p = median(plainMs);
    const double r = median(rangeMs);
    std::printf("%d-step drag, repainted each step (median of %d)\n", kSteps, kRounds);
    std::printf("  QSlider:     %8.2f ms\n", p);
    std::printf("  RangeSlider: %8.2f ms\n", r);
    std::printf("  ratio RangeSlider / QSlider: %.2f\n", p > 0 ? r / p : 0.0);
    // The final positions show whether each drag carried its handle all the way to 200.
    std::printf("  handles ended at %d (QSlider) and %d (RangeSlider) of %d\n", plain.value(), range.maximumPosition(),
                kSteps);
    return 0;
}
