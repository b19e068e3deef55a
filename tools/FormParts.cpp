#include "tools/FormParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace formparts {

namespace {

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    widget->setFont(timesFont(10));
    return widget;
}

} // namespace

QPushButton* pictureButton(const char* name, const QString& picture, QWidget* parent)
{
    auto* button = named(new QPushButton(parent), name);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(32, 32));
    return button;
}

void switchCycle(QTimer* timer, QLineEdit* interval, int state)
{
    if (state != 0 && !timer->isActive()) {
        timer->start(qMax(0, decimalOrZero(interval->text())));
        interval->setEnabled(false);
    } else if (state == 0 && timer->isActive()) {
        timer->stop();
        interval->setEnabled(true);
    }
}

QLayout* buildTcpOptions(QWidget* parent, TcpOptions& o)
{
    auto* column = new QVBoxLayout;
    auto* hexRow = new QHBoxLayout;
    o.ckHexSend = named(new QCheckBox(parent), "ckHexSend");
    o.ckHexReceive = named(new QCheckBox(parent), "ckHexReceive");
    hexRow->addWidget(o.ckHexSend);
    hexRow->addWidget(o.ckHexReceive);
    column->addLayout(hexRow);
    auto* cycleRow = new QHBoxLayout;
    o.chkTimSend = named(new QCheckBox(parent), "chkTimSend");
    o.txtSendMs = named(new QLineEdit(parent), "txtSendMs");
    o.txtSendMs->setMaximumWidth(60);
    o.txtSendMs->setText(QStringLiteral("1000"));
    o.lblMs = named(new QLabel(parent), "lblMs");
    cycleRow->addWidget(o.chkTimSend);
    cycleRow->addWidget(o.txtSendMs);
    cycleRow->addWidget(o.lblMs);
    column->addLayout(cycleRow);
    o.btnClear = pictureButton("btnClear", QStringLiteral(":/tool/tool/clear.svg"), parent);
    column->addWidget(o.btnClear);
    auto* counters = new QHBoxLayout;
    o.lblSend = named(new QLabel(parent), "lblSend");
    o.lblReceive = named(new QLabel(parent), "lblReceive");
    counters->addWidget(o.lblSend);
    counters->addWidget(o.lblReceive);
    column->addLayout(counters);
    column->addStretch(1);
    return column;
}

QLayout* buildLogColumn(QWidget* parent, QTextEdit*& txtMain, QPushButton*& btnSend,
                        QTextEdit*& txtSend)
{
    auto* column = new QVBoxLayout;
    txtMain = named(new QTextEdit(parent), "txtMain");
    txtMain->setReadOnly(true);
    column->addWidget(txtMain, 1);
    auto* sendRow = new QHBoxLayout;
    btnSend = pictureButton("btnSend", QStringLiteral(":/tool/tool/send.svg"), parent);
    txtSend = named(new QTextEdit(parent), "txtSend");
    txtSend->setMaximumHeight(80);
    sendRow->addWidget(btnSend, 1);
    sendRow->addWidget(txtSend, 4);
    column->addLayout(sendRow);
    return column;
}

} // namespace formparts
