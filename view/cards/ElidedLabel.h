#pragma once

#include <QLabel>

namespace view {

// A one-line label that may be narrower than its text: it then shows the text cut at a
// whole character and ended with "…", and its layout may shrink it that far. text() stays
// the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as painted at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace view
