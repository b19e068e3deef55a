/*
 * TCP client terminal page: initForm wires the socket, the cycle timer and the hex and clear
 * controls to this page's slots. A TerminalLog, whose line count every frmTcpClient page shares,
 * shows the traffic. Connecting and disconnecting follow the socket's signals, which set
 * m_connected, the button and the lock on the address fields, and sending is allowed only while
 * m_connected holds. Outgoing text is converted once per distinct text and mode, checked against
 * the write backlog and logged after each write.
 */
#include "tools/frmTcpClient.h"

#include "tools/FormParts.h"
#include "tools/HexText.h"
#include "tools/TerminalLog.h"
#include "tools/frmTcpClientForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using formparts::timesFont;

qint64 frmTcpClient::s_lineCount = 0;

frmTcpClient::frmTcpClient(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::frmTcpClient)
{
    ui->setupUi(this);
    initForm();
    m_connectIcon = QIcon(QStringLiteral(":/tool/tool/connect.svg"));
    m_disconnectIcon = QIcon(QStringLiteral(":/tool/tool/shutdown.svg"));
}

frmTcpClient::~frmTcpClient()
{
    qDebug() << "frmTcpClient";
    // A connected socket reports its disconnection while it is deleted: not into this page.
    m_socket->disconnect(this);
    delete m_socket;
    delete m_timer;
    delete ui;
}

void frmTcpClient::initForm()
{
    m_connected = false;
    m_socket = new QTcpSocket(this);
    // Caps the socket's read buffer at formparts::kReadChunk, so unread data waits in the system
    // instead of piling up in the socket.
    m_socket->setReadBufferSize(formparts::kReadChunk);
    connect(m_socket, &QTcpSocket::connected, this, &frmTcpClient::connected);
    // Both signals lead to disconnected(), so a failed attempt also resets the button and the
    // fields and logs the socket's error text.
    connect(m_socket, &QTcpSocket::errorOccurred, this, &frmTcpClient::disconnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &frmTcpClient::disconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &frmTcpClient::readData);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &frmTcpClient::on_btnSend_clicked);
    connect(ui->ckHexReceive, &QCheckBox::stateChanged, this, &frmTcpClient::hexReceive);
    connect(ui->ckHexSend, &QCheckBox::stateChanged, this, &frmTcpClient::hexSend);
    connect(ui->btnClear, &QPushButton::clicked, this, &frmTcpClient::onBtnClear);
    connect(ui->chkTimSend, &QCheckBox::stateChanged, this, &frmTcpClient::onChkTimSendStateChanged);
    for (QLineEdit* edit : {ui->txtServerIP, ui->txtServerPort, ui->txtSendMs})
        edit->setStyleSheet(formparts::lineEditHoverStyle());
    m_log = new TerminalLog(ui->txtMain, &s_lineCount, this);
    m_sendBox.watch(ui->txtSend);
}

void frmTcpClient::append(int type, QString data, bool clear)
{
    if (clear) {
        s_lineCount = 0;
        return;
    }
    m_log->append(type, data, tr("Time[%1] %2: %3"), type == 0 ? tr("Send") : tr("Receive"));
}

void frmTcpClient::connected()
{
    m_connected = true;
    ui->btnConnect->setText(tr("Disconnect"));
    ui->btnConnect->setIcon(m_disconnectIcon);
    append(0, tr("Server connection "));
    ui->txtServerIP->setEnabled(false);
    ui->txtServerPort->setEnabled(false);
}

void frmTcpClient::disconnected()
{
    m_connected = false;
    m_socket->abort();
    ui->btnConnect->setText(tr("Connect"));
    ui->btnConnect->setIcon(m_connectIcon);
    append(1, tr("Server disconnected ") + m_socket->errorString());
    ui->txtServerIP->setEnabled(true);
    ui->txtServerPort->setEnabled(true);
}

void frmTcpClient::readData()
{
    formparts::readAvailable(m_socket, m_readBuffer);
    const QByteArray& bytes = m_readBuffer;
    // An empty read logs nothing, and RX counts raw bytes, not the characters shown.
    if (bytes.isEmpty())
        return;
    const QString text = m_hexReceive ? bytesToHexText(bytes, TerminalLog::kDataCharacters)
                                      : QString::fromUtf8(bytes.constData());
    m_receivedCount += bytes.size();
    ui->lblReceive->setText(tr("RX:%1").arg(m_receivedCount));
    append(1, text);
}

void frmTcpClient::sendData(QString data)
{
    // A cycle sends one text over and over: it is converted once.
    if (!m_sent.holds(data, m_hexSend)) {
        m_sent.remember(data, m_hexSend);
        m_sent.fault = -1;
        if (m_hexSend) {
            m_sent.bytes = hexSendBytes(data, &m_sent.fault);
            m_sent.display = spacedHexText(m_sent.bytes, TerminalLog::kDataCharacters);
        } else {
            m_sent.bytes = data.toUtf8();
            m_sent.display = QString::fromUtf8(m_sent.bytes);
        }
    }
    if (m_sent.fault >= 0) {
        if (m_refusals.starts(formparts::SendRefusals::BadHex))
            m_log->appendError(formparts::hexFaultText("frmTcpClient", data, m_sent.fault), tr("Time[%1] %2: %3"),
                               tr("Send"));
        return;
    }
    const QByteArray bytes = m_sent.bytes;
    if (bytes.isEmpty())
        return;
    const qint64 unwritten = m_socket->bytesToWrite();
    if (unwritten > formparts::kMaxUnwritten) {
        refuse(formparts::SendRefusals::Backlog, formparts::backlogText("frmTcpClient", unwritten));
        return;
    }
    // A failed write is neither counted nor logged; otherwise the whole array counts as sent.
    if (m_socket->write(bytes) < 0)
        return;
    m_refusals.sent(unwritten == 0);
    m_sentCount += bytes.size();
    ui->lblSend->setText(tr("TX:%1").arg(m_sentCount));
    append(0, m_sent.display);
}

void frmTcpClient::refuse(formparts::SendRefusals::Kind kind, const QString& reason)
{
    if (m_refusals.starts(kind))
        m_log->appendError(reason, tr("Time[%1] %2: %3"), tr("Send"));
}

// The port field reads as a decimal: "8080" gives 8080, while "70000" or "abc" give 0. The button
// text is read before abort, because aborting a connected socket emits disconnected, whose slot
// sets the text back to Connect. Either way the old connection or attempt is dropped, and only a
// page that looked idle starts a new attempt.
void frmTcpClient::on_btnConnect_clicked()
{
    m_serverIP = ui->txtServerIP->text().trimmed();
    // Out of range reads as 0 like any other text that is no port.
    m_serverPort = formparts::decimalOrZero(ui->txtServerPort->text());
    if (m_serverPort < 0 || m_serverPort > 65535)
        m_serverPort = 0;
    const bool wasIdle = ui->btnConnect->text() == tr("Connect");
    m_socket->abort();
    if (wasIdle)
        m_socket->connectToHost(m_serverIP, quint16(m_serverPort));
}

// initForm connects this only to the timer; its name follows the on_object_signal pattern that
// Qt's connectSlotsByName uses for the button. A click, not a tick, ends the current run of
// m_refusals.
void frmTcpClient::on_btnSend_clicked()
{
    if (!m_connected)
        return;
    if (sender() != m_timer)
        m_refusals.end();
    const QString data = m_sendBox.text();
    if (!data.isEmpty())
        sendData(data);
}

void frmTcpClient::onBtnClear()
{
    ui->txtSend->clear();
    m_log->clear();
    m_receivedCount = 0;
    m_sentCount = 0;
    ui->lblSend->setText(tr("TX:0"));
    ui->lblReceive->setText(tr("RX:0"));
}

void frmTcpClient::hexSend(int state)
{
    m_hexSend = state != 0;
}

void frmTcpClient::hexReceive(int state)
{
    m_hexReceive = state != 0;
}

void frmTcpClient::onChkTimSendStateChanged(int state)
{
    formparts::switchCycle(m_timer, ui->txtSendMs, state);
}

void frmTcpClient::disconnectFromServer()
{
    // Aborts when the button shows anything but Connect, or while an attempt is pending with the
    // button still at Connect.
    if (ui->btnConnect->text() != tr("Connect") || m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

void frmTcpClient::updateUI()
{
    ui->retranslateUi(this);
}
