#pragma once

// Calls back when the widget it watches (as an event filter) is hidden: a test can look at
// the world at the moment a window goes.

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace test {

class HideWatcher : public QObject
{
public:
    explicit HideWatcher(std::function<void()> onHide)
        : m_onHide(std::move(onHide))
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_onHide();
        return false;
    }

private:
    std::function<void()> m_onHide;
};

} // namespace test
