#pragma once

#include <QLineEdit>
#include <QString>

class QFocusEvent;
class QMouseEvent;

namespace view {

// Integer line edit of the region fields and the text box. The owning widget sets the
// members itself; a left click into a field that belongs to an image-settings group
// selects that group.
class LineEditEx : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEditEx(QWidget* parent = nullptr);

    int min = 0;
    int max = 0;
    QString kind;
    QString lastText;    // the text last committed or shown from the reader
    int groupIndex = -1; // -1: the field belongs to no image-settings group
    int step = 1;

    // A number typed beyond an end of the range becomes that end; one inside the range,
    // or a text that is no number, stays.
    void clampIntoRange();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace view
