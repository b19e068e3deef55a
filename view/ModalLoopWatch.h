#pragma once

#include <QList>
#include <QObject>

class QWidget;

namespace view {

// A modal dialog's exec(), and the static QMessageBox functions, run an event loop of their
// own with the code that opened the dialog beneath it on the stack. Whatever the loop runs
// (the teardown of a lost connection included) must not delete that dialog or its owner
// until the loop has returned: the code beneath would go on with freed objects, and a box
// made on the stack would be destroyed twice.
//
// Installed on the application, this notes the loop level under every modal window as it
// is shown, so that a teardown can tell whether such a loop is still on the stack.
class ModalLoopWatch : public QObject
{
public:
    explicit ModalLoopWatch(QObject* parent = nullptr);

    // The modal windows whose loop has not returned yet and that belong to something inside
    // `window` (a widget of its pages), not to the window itself: deleting that widget would
    // delete them.
    static QList<QWidget*> RunningWithin(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace view
