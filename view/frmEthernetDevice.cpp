/*
 * Builds the manual-search window in code: a fixed-size window holding one group box whose grid
 * stacks the address, port and host rows above a search button. Raw pointers to the widgets are
 * kept in a Form struct, reachable through form(). updateUI sets every visible text and runs once
 * at the end of the constructor. showWindow starts the host box's search timer before showing, and
 * hideWindow and closing the window stop it, so the timer only runs while the window is shown that
 * way.
 */
#include "view/frmEthernetDevice.h"

#include "tools/AutoSearchTcpComboBox.h"
#include "view/ControlIPAddress.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace {

// Interval in milliseconds for the host box's search timer, used by showWindow.
constexpr int kRefreshMs = 200;

// Every font on the form comes from here; only the size and the weight vary.
QFont timesFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// Row caption: bold 12 point, centered. Its text is set later by updateUI.
QLabel* rowLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(timesFont(12, true));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

frmEthernetDevice::frmEthernetDevice(QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Form>())
{
    // Every widget is given this window or the group box as Qt parent, so Qt deletes them; the
    // Form only holds pointers and deletes nothing.
    Form* ui = m_form.get();
    setObjectName(QStringLiteral("frmEthernetDevice"));
    setFixedSize(500, 360);
    setFont(timesFont(9, false));

    ui->groupBox_ethParamSetup = new QGroupBox(this);
    ui->groupBox_ethParamSetup->setObjectName(QStringLiteral("groupBox_ethParamSetup"));
    // The group box is placed by absolute geometry inside the fixed 500×360 window, not by a
    // layout.
    ui->groupBox_ethParamSetup->setGeometry(14, 10, 471, 331);
    ui->groupBox_ethParamSetup->setFont(timesFont(15, true));
    QGroupBox* group = ui->groupBox_ethParamSetup;

    ui->gridLayout_5 = new QGridLayout(group);
    ui->gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    ui->gridLayout_5->setSpacing(5);
    ui->gridLayout_5->setContentsMargins(2, 2, 2, 2);

    ui->label_10 = rowLabel(group, "label_10");
    ui->directConnect_ipAddr = new ControlIPAddress(group);
    ui->directConnect_ipAddr->setObjectName(QStringLiteral("directConnect_ipAddr"));
    ui->directConnect_ipAddr->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui->directConnect_ipAddr->setFixedHeight(27);
    ui->directConnect_ipAddr->setFont(timesFont(12, true));
    ui->directConnect_ipAddr->setStyleSheet(
        QStringLiteral("QFrame#directConnect_ipAddr\n{\nborder: 1px solid gray;\n}"));
    ui->directConnect_ipAddr->setFrameShape(QFrame::StyledPanel);
    ui->directConnect_ipAddr->setFrameShadow(QFrame::Raised);
    // Rows start at 1; row 0 of the grid stays empty.
    ui->gridLayout_5->addWidget(ui->label_10, 1, 0);
    ui->gridLayout_5->addWidget(ui->directConnect_ipAddr, 1, 1);

    ui->label_11 = rowLabel(group, "label_11");
    ui->directConnect_ipPort = new QLineEdit(group);
    ui->directConnect_ipPort->setObjectName(QStringLiteral("directConnect_ipPort"));
    ui->directConnect_ipPort->setFont(timesFont(12, true));
    ui->directConnect_ipPort->setStyleSheet(
        QStringLiteral("QLineEdit#directConnect_ipPort\n{\nborder: 1px solid gray;\n}"));
    // Five characters are enough for any port number. Read only, so the user cannot edit the value
    // that updateUI puts in.
    ui->directConnect_ipPort->setMaxLength(5);
    ui->directConnect_ipPort->setFrame(false);
    ui->directConnect_ipPort->setAlignment(Qt::AlignCenter);
    ui->directConnect_ipPort->setReadOnly(true);
    ui->gridLayout_5->addWidget(ui->label_11, 2, 0);
    ui->gridLayout_5->addWidget(ui->directConnect_ipPort, 2, 1);

    ui->label_12 = rowLabel(group, "label_12");
    ui->cboxListenIP = new AutoSearchTcpComboBox(group);
    ui->cboxListenIP->setObjectName(QStringLiteral("cboxListenIP"));
    ui->cboxListenIP->setFixedHeight(27);
    ui->cboxListenIP->setFont(timesFont(12, true));
    ui->cboxListenIP->setCurrentText(QString());
    ui->gridLayout_5->addWidget(ui->label_12, 3, 0);
    ui->gridLayout_5->addWidget(ui->cboxListenIP, 3, 1);

    // The spacer in row 4 takes the spare height and pushes the button to the bottom of the group.
    ui->gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);

    ui->btn_connectSingleEthernetDevice = new QPushButton(group);
    ui->btn_connectSingleEthernetDevice->setObjectName(QStringLiteral("btn_connectSingleEthernetDevice"));
    ui->btn_connectSingleEthernetDevice->setFont(timesFont(10, true));
    ui->btn_connectSingleEthernetDevice->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    ui->btn_connectSingleEthernetDevice->setMaximumHeight(50);
    ui->btn_connectSingleEthernetDevice->setIcon(QIcon(QStringLiteral(":/DeviceButton/rocket.svg")));
    ui->btn_connectSingleEthernetDevice->setIconSize(QSize(36, 36));
    // The button spans both columns of row 5.
    ui->gridLayout_5->addWidget(ui->btn_connectSingleEthernetDevice, 5, 0, 1, 2);

    // The field column gets four times the stretch of the caption column.
    ui->gridLayout_5->setColumnStretch(0, 1);
    ui->gridLayout_5->setColumnStretch(1, 4);

    // This has to run after every Form pointer is set, because updateUI uses them all.
    updateUI();
}

frmEthernetDevice::~frmEthernetDevice() = default;

// All translatable texts in one place, so the slot can be run again to retranslate. Each run also
// sets the port back to 8848.
void frmEthernetDevice::updateUI()
{
    Form* ui = m_form.get();
    setWindowTitle(tr("Manual Find Device"));
    ui->groupBox_ethParamSetup->setTitle(tr("Ethernet Device"));
    ui->label_10->setText(tr("IP"));
    ui->label_11->setText(tr("Port"));
    // In a Qt input mask "0" is an optional digit, so the field takes up to five digits.
    ui->directConnect_ipPort->setInputMask(tr("00000"));
    ui->directConnect_ipPort->setText(tr("8848"));
    ui->label_12->setText(tr("Host"));
    ui->btn_connectSingleEthernetDevice->setText(tr("Find"));
}

void frmEthernetDevice::showWindow()
{
    // The timer is started before the window appears and runs at kRefreshMs.
    m_form->cboxListenIP->searchTimer->start(kRefreshMs);
    show();
}

void frmEthernetDevice::hideWindow()
{
    m_form->cboxListenIP->searchTimer->stop();
    hide();
}

void frmEthernetDevice::closeEvent(QCloseEvent* event)
{
    // Closing from the window frame does not go through hideWindow, so the timer is stopped here
    // as well. Accepting the event lets the close go ahead.
    m_form->cboxListenIP->searchTimer->stop();
    event->accept();
}
