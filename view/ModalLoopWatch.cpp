#include "view/ModalLoopWatch.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QVariant>
#include <QWidget>

namespace view {

namespace {

// The event loop level at which the window was last shown modally. Its own loop, when it
// runs one, is the level above.
const char kShownAtLevel[] = "_modal_shown_at_loop_level";

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

bool ownedWithin(const QWidget* dialog, const QWidget* window)
{
    for (const QWidget* owner = dialog->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner == window)
            return false;
        if (!owner->isWindow() && owner->window() == window)
            return true;
    }
    return false;
}

bool loopRunning(const QWidget* dialog)
{
    // exec() keeps the attribute set until its loop has returned, hidden or not.
    if (!dialog->testAttribute(Qt::WA_ShowModal))
        return false;
    const QVariant level = dialog->property(kShownAtLevel);
    return level.isValid() && loopLevel() > level.toInt();
}

} // namespace

ModalLoopWatch::ModalLoopWatch(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

QList<QWidget*> ModalLoopWatch::RunningWithin(const QWidget* window)
{
    QList<QWidget*> running;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows) {
        if (candidate != window && loopRunning(candidate) && ownedWithin(candidate, window))
            running << candidate;
    }
    return running;
}

bool ModalLoopWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->testAttribute(Qt::WA_ShowModal))
            widget->setProperty(kShownAtLevel, loopLevel());
    }
    return false;
}

} // namespace view
