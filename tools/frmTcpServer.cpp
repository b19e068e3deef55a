/*
 * Drives a TCP-server terminal page. The constructor builds the form, routes a TcpServer's
 * connect, disconnect, traffic and backlog signals into the page, fills the listen-address combo
 * and loads the two button icons. The Listen button's caption doubles as state: any caption other
 * than "Listen" makes a click close the server. Peers are shown as "ip:port" rows, which
 * selectedPeer parses back to send to, or shut down, one peer when "To all clients" is unchecked.
 * Sending checks hex text through the cached m_checked result and reports a bad one through
 * m_refusals. The log line counter is static, so every server page shares it.
 */
#include "tools/frmTcpServer.h"

#include "tools/AutoSearchTcpComboBox.h"
#include "tools/FormParts.h"
#include "tools/HexText.h"
#include "tools/TcpServer.h"
#include "tools/TerminalLog.h"
#include "tools/frmTcpServerForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using formparts::timesFont;

// One counter for every frmTcpServer page, passed by address to each page's TerminalLog; append
// with clear zeroes it for all of them.
qint64 frmTcpServer::s_lineCount = 0;

// A connection must convert at least as many characters as one log line shows.
static_assert(TcpClient::kShownCharacters >= TerminalLog::kDataCharacters,
              "connections must convert at least what a log line shows");

frmTcpServer::frmTcpServer(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::frmTcpServer)
{
    // setupUi comes first: initForm and initIP connect to and fill widgets it creates.
    ui->setupUi(this);
    initForm();
    initIP();
    m_listenIcon = QIcon(QStringLiteral(":/tool/tool/listen.svg"));
    m_closeIcon = QIcon(QStringLiteral(":/tool/tool/listenclose.svg"));
}

frmTcpServer::~frmTcpServer()
{
    qDebug() << "frmTcpServer";
    // Connections still open report their end while they are deleted: not into this page.
    m_server->disconnect(this);
    // Deleted explicitly, while the page is still whole, rather than in QObject's child cleanup
    // after this body.
    delete m_server;
    delete m_timer;
    delete ui;
}

void frmTcpServer::initForm()
{
    m_listening = false;
    m_server = new TcpServer(this);
    connect(m_server, &TcpServer::clientConnected, this, &frmTcpServer::clientConnected);
    connect(m_server, &TcpServer::clientDisconnected, this, &frmTcpServer::clientDisconnected);
    connect(m_server, &TcpServer::sendData, this, &frmTcpServer::sendData);
    connect(m_server, &TcpServer::receiveData, this, &frmTcpServer::receiveData);
    // A write skipped because of unsent backlog becomes a red log line naming the peer and the
    // unwritten byte count.
    connect(m_server, &TcpServer::sendSkipped, this, [this](QString ip, int port, qint64 unwritten) {
        logError(QStringLiteral("[%1:%2] %3").arg(ip).arg(port).arg(formparts::backlogText("frmTcpServer", unwritten)));
    });
    m_timer = new QTimer(this);
    // Timed sends reach the same slot; there sender() is m_timer, which is how on_btnSend_clicked
    // tells a tick from a click.
    connect(m_timer, &QTimer::timeout, this, &frmTcpServer::on_btnSend_clicked);
    connect(ui->ckHexSend, &QCheckBox::stateChanged, this, &frmTcpServer::hexSend);
    connect(ui->ckHexReceive, &QCheckBox::stateChanged, this, &frmTcpServer::hexReceive);
    connect(ui->btnClear, &QPushButton::clicked, this, &frmTcpServer::onBtnClear);
    connect(ui->chkTimSend, &QCheckBox::stateChanged, this, &frmTcpServer::onChkTimSendStateChanged);
    // The address that vanished cannot be listened on; a listening page stops, an idle one
    // (perhaps in a hidden window) has nothing to do.
    connect(ui->cboxListenIP, &AutoSearchTcpComboBox::ipChange, this, &frmTcpServer::stopListening);
    ui->cboxListenIP->setStyleSheet(formparts::comboHoverStyle());
    ui->txtListenPort->setStyleSheet(formparts::lineEditHoverStyle());
    ui->txtSendMs->setStyleSheet(formparts::lineEditHoverStyle());
    // The log shares the static line counter across pages.
    m_log = new TerminalLog(ui->txtMain, &s_lineCount, this);
    m_sendBox.watch(ui->txtSend);
}

void frmTcpServer::initIP()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        // Only the addresses listableAddresses returns for each interface are offered; the
        // loopback entry is added after all of them.
        const auto listed = listableAddresses(iface.humanReadableName(), iface.flags(), iface.addressEntries());
        for (const auto& address : listed)
            ui->cboxListenIP->addItem(address.first);
    }
    ui->cboxListenIP->addItem(QStringLiteral("127.0.0.1"));
    // Default port shown until the user types another.
    ui->txtListenPort->setText(QStringLiteral("8849"));
}

void frmTcpServer::append(int type, QString data, bool clear)
{
    if (clear) {
        s_lineCount = 0;
        return;
    }
    // Type 0 is labelled Send and any other type Receive.
    m_log->append(type, data, tr("Time[%1] %2: %3"), type == 0 ? tr("Send") : tr("Receive"));
}

void frmTcpServer::logError(const QString& text)
{
    // Errors are labelled as Send lines.
    m_log->appendError(text, tr("Time[%1] %2: %3"), tr("Send"));
}

void frmTcpServer::clientConnected(QString ip, int port)
{
    // The "ip:port" form must stay the same as in clientDisconnected and selectedPeer, which match
    // and split it.
    ui->listWidget->addItem(QStringLiteral("%1:%2").arg(ip).arg(port));
    ui->labCount->setText(QStringLiteral("%1").arg(ui->listWidget->count()));
    // Each new connection gets the current hex check boxes pushed to the server again.
    applyHexBoxes();
}

void frmTcpServer::clientDisconnected(QString ip, int port)
{
    const QString row = QStringLiteral("%1:%2").arg(ip).arg(port);
    // Removes only the first row with the same text, then refreshes the count from the list size.
    for (int i = 0; i < ui->listWidget->count(); ++i) {
        if (ui->listWidget->item(i)->text() == row) {
            delete ui->listWidget->takeItem(i);
            break;
        }
    }
    ui->labCount->setText(QStringLiteral("%1").arg(ui->listWidget->count()));
}

void frmTcpServer::sendData(QString ip, int port, QString data, int size)
{
    // A zero size leaves the TX counter unchanged, but the line is still logged.
    if (size != 0)
        m_sentCount += size;
    ui->lblSend->setText(tr("TX:%1").arg(m_sentCount));
    // A message containing the translated "offline" is logged as type 1, i.e. with the Receive
    // label.
    const int type = data.contains(tr("offline")) ? 1 : 0;
    append(type, QStringLiteral("[%1:%2] %3").arg(ip).arg(port).arg(data));
}

void frmTcpServer::receiveData(QString ip, int port, QString data, int size)
{
    if (size != 0)
        m_receivedCount += size;
    ui->lblReceive->setText(tr("RX:%1").arg(m_receivedCount));
    append(1, QStringLiteral("[%1:%2] %3").arg(ip).arg(port).arg(data));
}

void frmTcpServer::on_btnListen_clicked()
{
    // Any caption but "Listen" means the page is listening, so the click closes instead.
    if (ui->btnListen->text() != tr("Listen")) {
        closeListening();
        return;
    }
    m_server->listenIP = ui->cboxListenIP->currentText();
    bool number = false;
    // Trimmed so that " 8849 " still parses as 8849.
    const int port = ui->txtListenPort->text().trimmed().toInt(&number, 10);
    // Text that is no number lets the platform choose; a number out of range fails below.
    m_server->listenPort = number ? port : 0;
    // On failure the caption stays "Listen" and the address and port fields stay editable.
    m_listening = m_server->start();
    if (!m_listening) {
        QMessageBox::critical(this, tr("error"), tr("Open Port error!!!  \r\n"), QMessageBox::Ok);
        return;
    }
    append(0, tr("Listen succeed"));
    ui->btnListen->setText(tr("Close"));
    ui->btnListen->setIcon(m_closeIcon);
    // Address and port are locked while listening and unlocked by closeListening.
    ui->cboxListenIP->setEnabled(false);
    ui->txtListenPort->setEnabled(false);
    applyHexBoxes();
}

void frmTcpServer::closeListening()
{
    m_listening = false;
    m_server->stop();
    ui->btnListen->setText(tr("Listen"));
    ui->btnListen->setIcon(m_listenIcon);
    ui->cboxListenIP->setEnabled(true);
    ui->txtListenPort->setEnabled(true);
}

void frmTcpServer::stopListening()
{
    // Also checks m_listening, because retranslateUi resets the caption to "Listen" even on a
    // listening page.
    if (ui->btnListen->text() != tr("Listen") || m_listening)
        closeListening();
}

void frmTcpServer::startAddressSearch()
{
    // Re-searches the addresses every 200 ms until stopAddressSearch.
    ui->cboxListenIP->searchTimer->start(200);
}

void frmTcpServer::stopAddressSearch()
{
    ui->cboxListenIP->searchTimer->stop();
}

void frmTcpServer::applyHexBoxes()
{
    const bool hexSendOn = ui->ckHexSend->isChecked();
    const bool hexReceiveOn = ui->ckHexReceive->isChecked();
    m_server->setHexSend(hexSendOn);
    // Both the live hex mode and the server's default field take the box's state.
    m_server->hexSendDefault = hexSendOn;
    m_server->setHexReceive(hexReceiveOn);
    m_server->hexReceiveDefault = hexReceiveOn;
}

bool frmTcpServer::selectedPeer(QString* ip, int* port) const
{
    const QListWidgetItem* row = ui->listWidget->currentItem();
    // No current row, or one that is deselected, gives false, so nothing is sent or closed.
    if (!row || !row->isSelected())
        return false;
    const QString text = row->text();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    *ip = text.left(colon);
    *port = text.mid(colon + 1).toInt();
    return true;
}

void frmTcpServer::on_btnSend_clicked()
{
    const QString data = m_sendBox.text();
    // Nothing is sent while not listening or with an empty send box, whether from a click or a
    // tick.
    if (!m_listening || data.isEmpty())
        return;
    // Every connection would refuse the text alike: the page tells once.
    if (sender() != m_timer)
        m_refusals.end();
    const bool hex = ui->ckHexSend->isChecked();
    // The hex parse runs again only when the text or the hex mode changed; fault -1 means no
    // fault, and hexSendBytes may set a value of 0 or more.
    if (!m_checked.holds(data, hex)) {
        m_checked.remember(data, hex);
        m_checked.fault = -1;
        if (hex)
            hexSendBytes(data, &m_checked.fault);
    }
    const int fault = m_checked.fault;
    if (fault >= 0) {
        // The error is logged only when starts(BadHex) returns true.
        if (m_refusals.starts(formparts::SendRefusals::BadHex))
            logError(formparts::hexFaultText("frmTcpServer", data, fault));
        return;
    }
    // A text that passes ends any refusal.
    m_refusals.end();
    // With "To all clients" checked every connection gets the text; otherwise only the selected
    // row, and none if no row is selected.
    if (ui->ckSelectAll->isChecked()) {
        m_server->writeData(data);
        return;
    }
    QString ip;
    int port = 0;
    if (selectedPeer(&ip, &port))
        m_server->writeData(ip, port, data);
}

void frmTcpServer::on_btnClose_clicked()
{
    if (ui->ckSelectAll->isChecked()) {
        // With no arguments, remove shuts down every connection.
        m_server->remove();
        return;
    }
    QString ip;
    int port = 0;
    if (selectedPeer(&ip, &port))
        m_server->remove(ip, port);
}

void frmTcpServer::onBtnClear()
{
    // Clears the send box, the log and both byte counters, and resets their labels to zero.
    ui->txtSend->clear();
    m_log->clear();
    m_receivedCount = 0;
    m_sentCount = 0;
    ui->lblReceive->setText(tr("RX:0"));
    ui->lblSend->setText(tr("TX:0"));
}

void frmTcpServer::hexSend(int state)
{
    m_server->setHexSend(state != 0);
    m_server->hexSendDefault = state != 0;
}

void frmTcpServer::hexReceive(int state)
{
    m_server->setHexReceive(state != 0);
    m_server->hexReceiveDefault = state != 0;
}

void frmTcpServer::onChkTimSendStateChanged(int state)
{
    // switchCycle starts or stops the send timer according to state, using the period in
    // txtSendMs.
    formparts::switchCycle(m_timer, ui->txtSendMs, state);
}

void frmTcpServer::updateUI()
{
    // This also resets the Listen caption to "Listen", so the page should not be listening;
    // frmTool::updateUI stops it first.
    ui->retranslateUi(this);
}
