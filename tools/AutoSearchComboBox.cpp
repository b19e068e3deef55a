#include "tools/AutoSearchComboBox.h"

#include <QMouseEvent>
#include <QSerialPortInfo>

namespace {

AutoSearchComboBox::PortSource& portSource()
{
    static AutoSearchComboBox::PortSource source;
    return source;
}

} // namespace

AutoSearchComboBox::AutoSearchComboBox(QWidget* parent)
    : QComboBox(parent)
{
    refreshPorts();
}

QStringList AutoSearchComboBox::systemPorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports)
        names.append(port.portName());
    return names;
}

void AutoSearchComboBox::setPortSource(PortSource source)
{
    portSource() = std::move(source);
}

void AutoSearchComboBox::refreshPorts()
{
    // A glance at the list must not move the choice to another port (the first one may be a
    // line that nobody meant to open).
    const QString previous = currentText();
    const QStringList names = portSource() ? portSource()() : systemPorts();
    clear();
    addItems(names);
    const int kept = names.indexOf(previous);
    if (kept >= 0)
        setCurrentIndex(kept);
}

void AutoSearchComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    refreshPorts();
    showPopup();
}
