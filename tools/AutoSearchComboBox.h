#pragma once

#include <QComboBox>
#include <QStringList>

#include <functional>

// The serial port names, re-read when built and on every left press.
class AutoSearchComboBox : public QComboBox
{
    Q_OBJECT

public:
    using PortSource = std::function<QStringList()>;

    explicit AutoSearchComboBox(QWidget* parent = nullptr);

    void refreshPorts();

    // Where every box takes its names from; the system's serial ports unless replaced.
    // A null source restores that.
    static void setPortSource(PortSource source);
    static QStringList systemPorts();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
