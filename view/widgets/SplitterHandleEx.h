#pragma once

#include <QFrame>
#include <QPoint>

// A frame placed inside a splitter handle. While freeDrag is clear it refuses drags towards
// the guarded pane, so the owner can stop that pane at its minimum width.
class SplitterHandleEx : public QFrame
{
    Q_OBJECT

public:
    SplitterHandleEx();
    ~SplitterHandleEx() override;

    bool hovered = false;
    bool dragAllowed = true;
    bool freeDrag = true;
    QPoint lastPos;
    bool guardedPaneOnLeft = false;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
