#pragma once

#include <QString>
#include <QWidget>

namespace view {

// The widget side of every settings widget.
class TaskWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TaskWidget(QWidget* parent = nullptr);
    ~TaskWidget() override;

    // Shows `text` as the current value, in the text form of the setting's kind, without
    // sending it to the reader.
    virtual void setValue(QString text) = 0;

    // Installed on the widget's controls: a wheel turn over them changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace view
