/*
 * Serial terminal page: Ui::frmSerial builds the widgets, and initForm wires the buttons, the two
 * timers and the QSerialPort to this page's slots. Incoming bytes go from readyRead into
 * m_receiveBuffer. A 100 ms window, started by a burst's first byte, then hands the whole burst to
 * the TerminalLog as one line. Sending, by click or by m_sendTimer ticks, converts the send box's
 * text once per distinct text and mode, checks the write backlog and logs each accepted write. The
 * switch button's text stands for the open or closed state, and every frmSerial page shares one
 * line count.
 */
#include "tools/frmSerial.h"

#include "platform/SerialLine.h"
#include "tools/FormParts.h"
#include "tools/HexText.h"
#include "tools/TerminalLog.h"
#include "tools/frmSerialForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QSerialPort>
#include <QTextCodec>
#include <QTimer>

using formparts::pictureButton;
using formparts::timesFont;

// Shared by every frmSerial page, whose logs all count their lines in it by address.
qint64 frmSerial::s_lineCount = 0;

namespace {

// Translates in the frmSerial context, the same one the page's tr() uses, so the form's texts and
// the page's texts share translations.
QString text(const char* source)
{
    return QCoreApplication::translate("frmSerial", source);
}

// Adds the label and the box as one row, with the box taking the spare width, and returns the
// label, whose text retranslateUi sets later.
QLabel* settingRow(QVBoxLayout* column, const char* labelName, const char* boxName, QComboBox* box, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(labelName));
    label->setFont(timesFont(10));
    box->setObjectName(QLatin1String(boxName));
    box->setFont(timesFont(11));
    box->setMinimumHeight(25);
    row->addWidget(label);
    row->addWidget(box, 1);
    column->addLayout(row);
    return label;
}

template <typename W>
W* named(W* widget, const char* name, int pointSize)
{
    widget->setObjectName(QLatin1String(name));
    widget->setFont(timesFont(pointSize));
    return widget;
}

// Entry texts, in entry order. onBtnSwitchClicked reads the baud rate and data bits from the entry
// text but the stop bits and parity from the index, so kStops and kChecks must keep the order of
// its switch cases.
const char* const kBaudRates[] = {"1200",   "2400",   "4800",   "9600",   "14400",  "19200",
                                  "38400",  "43000",  "57600",  "76800",  "115200", "128000",
                                  "230400", "256000", "460800", "921600", "1382400"};
const char* const kStops[] = {"1", "1.5", "2"};
const char* const kData[] = {"5", "6", "7", "8"};
const char* const kChecks[] = {"NONE", "ODD", "EVEN"};

// Adds one empty entry per string and uses the array only for its size; retranslateEntries must
// get the same array so the indexes line up.
template <size_t N>
void addEntries(QComboBox* box, const char* const (&)[N])
{
    for (size_t i = 0; i < N; ++i)
        box->addItem(QString());
}

template <size_t N>
void retranslateEntries(QComboBox* box, const char* const (&entries)[N])
{
    for (size_t i = 0; i < N; ++i)
        box->setItemText(int(i), text(entries[i]));
}

} // namespace

namespace Ui {

// Lays out the settings at grid cell (0,0), the log at (0,1) over two rows, the options at (1,0)
// over two rows and the send box at (2,1), all inside a resizable scroll area.
void frmSerial::setupUi(QWidget* page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("frmSerial"));
    page->resize(800, 600);
    gridLayout = new QGridLayout(page);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    scrollArea_2 = new QScrollArea(page);
    scrollArea_2->setObjectName(QStringLiteral("scrollArea_2"));
    scrollArea_2->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    gridLayout_3 = new QGridLayout(scrollAreaWidgetContents);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));

    frame_5 = new QFrame(scrollAreaWidgetContents);
    frame_5->setObjectName(QStringLiteral("frame_5"));
    frame_5->setFrameShape(QFrame::Box);
    frame_5->setFrameShadow(QFrame::Sunken);
    frame_5->setMinimumWidth(300);
    frame_5->setMaximumSize(350, 280);
    frame_5->setFont(timesFont(9));
    auto* settings = new QVBoxLayout(frame_5);
    settings->setSpacing(7);
    settings->setContentsMargins(10, 10, 10, 10);
    cmbSerialPort = new AutoSearchComboBox(frame_5);
    lblSerialPort = settingRow(settings, "lblSerialPort", "cmbSerialPort", cmbSerialPort, frame_5);
    cmbBaudRate = new QComboBox(frame_5);
    cmbBaudRate->setEditable(false);
    cmbBaudRate->setMaxVisibleItems(20);
    lblBaudRate = settingRow(settings, "lblBaudRate", "cmbBaudRate", cmbBaudRate, frame_5);
    cmbStop = new QComboBox(frame_5);
    lblStop = settingRow(settings, "lblStop", "cmbStop", cmbStop, frame_5);
    cmbData = new QComboBox(frame_5);
    lblData = settingRow(settings, "lblData", "cmbData", cmbData, frame_5);
    cmbCheck = new QComboBox(frame_5);
    lblCheck = settingRow(settings, "lblCheck", "cmbCheck", cmbCheck, frame_5);
    btnSwitch = pictureButton("btnSwitch", QStringLiteral(":/tool/tool/serialon.svg"), frame_5);
    btnSwitch->setMinimumHeight(50);
    settings->addWidget(btnSwitch);
    gridLayout_3->addWidget(frame_5, 0, 0);

    txtMain = named(new QTextEdit(scrollAreaWidgetContents), "txtMain", 10);
    txtMain->setReadOnly(true);
    gridLayout_3->addWidget(txtMain, 0, 1, 2, 1);

    frame_6 = new QFrame(scrollAreaWidgetContents);
    frame_6->setObjectName(QStringLiteral("frame_6"));
    frame_6->setFrameShape(QFrame::Box);
    frame_6->setFrameShadow(QFrame::Sunken);
    frame_6->setMinimumWidth(300);
    frame_6->setMaximumWidth(350);
    auto* options = new QVBoxLayout(frame_6);
    groupBox_6 = new QGroupBox(frame_6);
    groupBox_6->setObjectName(QStringLiteral("groupBox_6"));
    auto* hexRow = new QHBoxLayout(groupBox_6);
    chkSend = named(new QCheckBox(groupBox_6), "chkSend", 10);
    chkRec = named(new QCheckBox(groupBox_6), "chkRec", 10);
    hexRow->addWidget(chkSend);
    hexRow->addWidget(chkRec);
    options->addWidget(groupBox_6);
    groupBox_5 = new QGroupBox(frame_6);
    groupBox_5->setObjectName(QStringLiteral("groupBox_5"));
    auto* cycleRow = new QHBoxLayout(groupBox_5);
    chkTimSend = named(new QCheckBox(groupBox_5), "chkTimSend", 10);
    txtSendMs = named(new QLineEdit(groupBox_5), "txtSendMs", 10);
    txtSendMs->setMaximumWidth(60);
    lblMs = named(new QLabel(groupBox_5), "lblMs", 10);
    cycleRow->addWidget(chkTimSend);
    cycleRow->addWidget(txtSendMs);
    cycleRow->addWidget(lblMs);
    options->addWidget(groupBox_5);
    btnClear = pictureButton("btnClear", QStringLiteral(":/tool/tool/clear.svg"), frame_6);
    btnClear->setMinimumHeight(35);
    btnClear->setMaximumHeight(50);
    options->addWidget(btnClear);
    groupBox_2 = new QGroupBox(frame_6);
    groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
    auto* counters = new QHBoxLayout(groupBox_2);
    lblSend = named(new QLabel(groupBox_2), "lblSend", 10);
    lblReceive = named(new QLabel(groupBox_2), "lblReceive", 10);
    counters->addWidget(lblSend);
    counters->addWidget(lblReceive);
    options->addWidget(groupBox_2);
    gridLayout_3->addWidget(frame_6, 1, 0, 2, 1);

    groupBox_4 = new QGroupBox(scrollAreaWidgetContents);
    groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    groupBox_4->setMaximumHeight(100);
    auto* sendGrid = new QGridLayout(groupBox_4);
    btnSend = pictureButton("btnSend", QStringLiteral(":/tool/tool/send.svg"), groupBox_4);
    btnSend->setMaximumWidth(200);
    txtSend = named(new QTextEdit(groupBox_4), "txtSend", 10);
    sendGrid->addWidget(btnSend, 0, 0, 2, 1);
    sendGrid->addWidget(txtSend, 0, 1);
    sendGrid->setColumnStretch(0, 1);
    sendGrid->setColumnStretch(1, 4);
    gridLayout_3->addWidget(groupBox_4, 2, 1);

    scrollArea_2->setWidget(scrollAreaWidgetContents);
    gridLayout->addWidget(scrollArea_2, 0, 0);

    // The entries are added before retranslateUi gives them text by index, and the defaults are
    // chosen only after that.
    addEntries(cmbBaudRate, kBaudRates);
    addEntries(cmbStop, kStops);
    addEntries(cmbData, kData);
    addEntries(cmbCheck, kChecks);
    retranslateUi(page);
    // Index 10 of kBaudRates is "115200" and index 3 of kData is "8"; the stop bits and parity
    // stay at index 0.
    cmbBaudRate->setCurrentIndex(10);
    cmbData->setCurrentIndex(3);
    QMetaObject::connectSlotsByName(page);
}

// Also run by updateUI on a language change. onBtnSwitchClicked and closePort compare the button
// text with tr("Open"), so both sides must see the same translation.
void frmSerial::retranslateUi(QWidget* page)
{
    page->setWindowTitle(text("Form"));
    lblSerialPort->setText(text("SerialPort"));
    lblBaudRate->setText(text("BaudRate"));
    lblStop->setText(text("Stop"));
    lblData->setText(text("Data"));
    lblCheck->setText(text("Check"));
    retranslateEntries(cmbBaudRate, kBaudRates);
    retranslateEntries(cmbStop, kStops);
    retranslateEntries(cmbData, kData);
    retranslateEntries(cmbCheck, kChecks);
    btnSwitch->setText(text("Open"));
    chkSend->setText(text("Hex Send"));
    chkRec->setText(text("Hex Recv"));
    chkTimSend->setText(text("Cycle"));
    txtSendMs->setText(text("1000"));
    lblMs->setText(text("ms"));
    btnClear->setText(text("Clear"));
    lblSend->setText(text("TX:0"));
    lblReceive->setText(text("RX:0"));
    btnSend->setText(text("Send"));
}

} // namespace Ui

frmSerial::frmSerial(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::frmSerial)
{
    ui->setupUi(this);
    initForm();
}

// The timers go first so that no tick follows. The port is detached from this page before it is
// deleted, so nothing it emits while closing reaches the page.
frmSerial::~frmSerial()
{
    qDebug() << "frmSerial";
    delete m_sendTimer;
    delete m_receiveTimer;
    m_port->disconnect(this);
    delete m_port;
    delete ui;
}

void frmSerial::initForm()
{
    m_sendTimer = new QTimer;
    m_receiveTimer = new QTimer;
    m_port = new QSerialPort(this);
    m_log = new TerminalLog(ui->txtMain, &s_lineCount, this);
    m_sendBox.watch(ui->txtSend);
    connect(ui->btnSwitch, &QPushButton::clicked, this, &frmSerial::onBtnSwitchClicked);
    connect(ui->btnClear, &QPushButton::clicked, this, &frmSerial::onBtnClearClicked);
    connect(ui->btnSend, &QPushButton::clicked, this, &frmSerial::onBtnSendClicked);
    connect(ui->chkTimSend, &QCheckBox::stateChanged, this, &frmSerial::onChkTimSendStateChanged);
    connect(m_sendTimer, &QTimer::timeout, this, &frmSerial::onBtnSendClicked);
    connect(m_receiveTimer, &QTimer::timeout, this, &frmSerial::serialPortRead_Slot);
    connect(m_port, &QSerialPort::readyRead, this, &frmSerial::com_rece);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onPortError(error); });
    for (QComboBox* box : settingBoxes())
        box->setStyleSheet(formparts::comboHoverStyle());
    ui->txtSendMs->setStyleSheet(formparts::lineEditHoverStyle());
    m_sendTimer->setInterval(1000);
}

void frmSerial::updateUI()
{
    ui->retranslateUi(this);
}

// With clear set, only the shared line count is reset, for every frmSerial page, and nothing is
// logged. Otherwise type 0 is labelled Send and any other type Receive.
void frmSerial::append(int type, const QString& data, bool clear)
{
    if (clear) {
        s_lineCount = 0;
        return;
    }
    m_log->append(type, data, tr("Time[%1] %2: %3"), type == 0 ? tr("Send") : tr("Receive"));
}

void frmSerial::onBtnClearClicked()
{
    m_log->clear();
    ui->txtSend->clear();
    m_sentCount = 0;
    m_receivedCount = 0;
    ui->lblSend->setText(tr("TX:%1").arg(0));
    ui->lblReceive->setText(tr("RX:%1").arg(0));
}

// The window starts at a burst's first byte, and later bytes do not extend it: bytes at 0, 40 and
// 90 ms go out as one line at 100 ms, while a byte at 130 ms opens a new window.
void frmSerial::com_rece()
{
    if (!m_receiveTimer->isActive())
        m_receiveTimer->start(100);
    m_receiveBuffer.append(m_port->readAll());
}

// Ends a window and logs all gathered bytes as one Receive line, as spaced hex cut to
// kDataCharacters when Hex Recv is ticked. Stopping the timer lets the next readyRead open a fresh
// window. An empty buffer, as when onPortError calls this outside a burst, logs nothing.
void frmSerial::serialPortRead_Slot()
{
    m_receiveTimer->stop();
    if (m_receiveBuffer.isEmpty())
        return;
    m_receivedCount += m_receiveBuffer.size();
    ui->lblReceive->setText(tr("RX:%1").arg(m_receivedCount));
    append(1, ui->chkRec->isChecked() ? spacedHexText(m_receiveBuffer, TerminalLog::kDataCharacters)
                                      : QString::fromLocal8Bit(m_receiveBuffer.constData()));
    m_receiveBuffer.clear();
}

// Any button text other than tr("Open") closes the port. Opening applies the settings first; if
// open fails, the button and the setting boxes stay as they were, ready for another try.
void frmSerial::onBtnSwitchClicked()
{
    // Closing first: settings applied to a port whose far end is gone fail, and that failure
    // must not close the port under the click and turn it into an attempt to open.
    if (ui->btnSwitch->text() != tr("Open")) {
        if (m_port->isOpen())
            m_port->close();
        showClosedState();
        return;
    }
    // The text "115200" gives 115200. The data bits work the same way, since QSerialPort's values
    // equal their bit counts (Data8 is 8).
    m_port->setBaudRate(qint32(ui->cmbBaudRate->currentText().toUInt()));
    m_port->setDataBits(QSerialPort::DataBits(ui->cmbData->currentText().toInt()));
    // Any index outside these cases falls back to one stop bit here, and to no parity below.
    switch (ui->cmbStop->currentIndex()) {
    case 1:
        m_port->setStopBits(QSerialPort::OneAndHalfStop);
        break;
    case 2:
        m_port->setStopBits(QSerialPort::TwoStop);
        break;
    default:
        m_port->setStopBits(QSerialPort::OneStop);
    }
    switch (ui->cmbCheck->currentIndex()) {
    case 1:
        m_port->setParity(QSerialPort::OddParity);
        break;
    case 2:
        m_port->setParity(QSerialPort::EvenParity);
        break;
    default:
        m_port->setParity(QSerialPort::NoParity);
    }
    m_port->setPortName(ui->cmbSerialPort->currentText());
    if (!m_port->open(QIODevice::ReadWrite)) {
        QMessageBox::critical(this, tr("error"), tr("Open Serial Port error!!!  \r\n"), QMessageBox::Ok);
        return;
    }
    ui->btnSwitch->setText(tr("Close"));
    ui->btnSwitch->setIcon(QIcon(QStringLiteral(":/tool/tool/serialoff.svg")));
    setSettingsEnabled(false);
}

QList<QComboBox*> frmSerial::settingBoxes() const
{
    return {ui->cmbSerialPort, ui->cmbBaudRate, ui->cmbStop, ui->cmbData, ui->cmbCheck};
}

void frmSerial::setSettingsEnabled(bool enabled)
{
    for (QComboBox* box : settingBoxes())
        box->setEnabled(enabled);
}

// The closed look: the text Open, which onBtnSwitchClicked reads as closed, the open icon, and
// unlocked setting boxes.
void frmSerial::showClosedState()
{
    ui->btnSwitch->setText(tr("Open"));
    ui->btnSwitch->setIcon(QIcon(QStringLiteral(":/tool/tool/serialon.svg")));
    setSettingsEnabled(true);
}

// Returns at once only when the page looks closed and the port is closed. Otherwise it closes the
// port and restores the closed look, so the button and the port agree again.
void frmSerial::closePort()
{
    if (ui->btnSwitch->text() == tr("Open") && !m_port->isOpen())
        return;
    m_port->close();
    showClosedState();
}

// Runs for each errorOccurred signal; once the port is closed, any later report stops at the first
// test.
void frmSerial::onPortError(int error)
{
    // A vanished far end makes the port report these without pause (every read gives no bytes,
    // every write fails) while the page would stay open: close it once and say why. A read that
    // gives no bytes sets no system error of its own, so the port words its report with whatever
    // error came last, and that decides whether it calls it a read or a resource error. So the
    // line itself is asked whether it was hung up, and the port's text is shown only when not.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_port->isOpen())
        return;
    const bool hungUp = error == QSerialPort::ReadError || platform::serialLineHungUp(m_port->handle());
    const QString reason = hungUp ? tr("The far end of the port hung up") : m_port->errorString();
    m_port->close();
    m_port->clearError();
    showClosedState();
    // The log keeps the order of events: the burst gathered so far arrived before the fault, so
    // it is shown now rather than after its window. It is all there is: the line drops what was
    // still unread when it was hung up.
    serialPortRead_Slot();
    append(1, reason);
}

// Runs for clicks and for m_sendTimer ticks. An empty send box or a closed port sends nothing, and
// each tick sends whatever the box holds at that moment.
void frmSerial::onBtnSendClicked()
{
    const QString typed = m_sendBox.text();
    if (typed.isEmpty() || !m_port->isOpen())
        return;
    // Only a click, not a tick, ends the current run of m_refusals.
    if (sender() != m_sendTimer)
        m_refusals.end();
    const bool hex = ui->chkSend->isChecked();
    // A cycle sends one text over and over: it is converted once (again when the locale's
    // encoding is another by now).
    const QTextCodec* codec = hex ? nullptr : QTextCodec::codecForLocale();
    // The conversion is redone only when the text, the hex mode or the locale codec has changed. A
    // fault of -1 means none, and a value of 0 or more from hexSendBytes refuses the send.
    if (!m_sent.holds(typed, hex) || m_sentCodec != codec) {
        m_sent.remember(typed, hex);
        m_sentCodec = codec;
        m_sent.fault = -1;
        m_sent.bytes = hex ? hexSendBytes(typed, &m_sent.fault) : typed.toLocal8Bit();
        m_sent.display = hex ? spacedHexText(m_sent.bytes, TerminalLog::kDataCharacters) : typed;
    }
    const int fault = m_sent.fault;
    const QByteArray bytes = m_sent.bytes;
    if (fault >= 0) {
        refuse(formparts::SendRefusals::BadHex, formparts::hexFaultText("frmSerial", typed, fault));
        return;
    }
    if (bytes.isEmpty())
        return;
    // Once more than kMaxUnwritten bytes are still waiting to be written, sends are refused, so a
    // cycle cannot keep growing the port's write buffer.
    const qint64 unwritten = m_port->bytesToWrite();
    if (unwritten > formparts::kMaxUnwritten) {
        refuse(formparts::SendRefusals::Backlog, formparts::backlogText("frmSerial", unwritten));
        return;
    }
    // TX grows by what write accepted; a write that accepts nothing is neither counted nor logged.
    const qint64 accepted = m_port->write(bytes);
    if (accepted <= 0)
        return;
    m_refusals.sent(unwritten == 0);
    m_sentCount += accepted;
    ui->lblSend->setText(tr("TX:%1").arg(m_sentCount));
    append(0, m_sent.display);
}

// Logs the reason as a Send line in the error colour only when m_refusals.starts returns true for
// this kind; otherwise the refusal is silent.
void frmSerial::refuse(formparts::SendRefusals::Kind kind, const QString& reason)
{
    if (m_refusals.starts(kind))
        m_log->appendError(reason, tr("Time[%1] %2: %3"), tr("Send"));
}

// Unchecking stops the cycle and unlocks the interval field. Checking reads the field as a
// decimal, with any other text counting as 0, and refuses anything under 20 ms: "abc" and "15" are
// refused, while "20" ticks every 20 ms. The field stays locked while the timer runs, since the
// timer keeps the interval it started with.
void frmSerial::onChkTimSendStateChanged(int state)
{
    if (state == 0) {
        m_sendTimer->stop();
        ui->txtSendMs->setEnabled(true);
        return;
    }
    const int interval = formparts::decimalOrZero(ui->txtSendMs->text());
    if (interval < 20) {
        // Not setChecked: inside a click the box would not report the change and would
        // ignore the next click.
        ui->chkTimSend->setCheckState(Qt::Unchecked);
        QMessageBox::critical(this, tr("error"), tr("The minimum interval of timed sending is 20ms\r\n"),
                              QMessageBox::Ok);
        return;
    }
    m_sendTimer->start(interval);
    ui->txtSendMs->setEnabled(false);
}
