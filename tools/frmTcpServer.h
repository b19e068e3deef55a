#pragma once

#include "tools/FormParts.h"

#include <QIcon>
#include <QWidget>

class QTimer;
class TcpServer;
class TerminalLog;

namespace Ui {
class frmTcpServer;
}

// A TCP server terminal page: listen on a local address, list the peers, log the traffic of
// each and send to all of them or to the selected one.
class frmTcpServer : public QWidget
{
    Q_OBJECT

public:
    explicit frmTcpServer(QWidget* parent = nullptr);
    ~frmTcpServer() override;

    void stopListening();
    void startAddressSearch();
    void stopAddressSearch();

    Ui::frmTcpServer* form() const { return ui; }
    TcpServer* server() const { return m_server; }
    bool isListening() const { return m_listening; }
    qint64 sentBytes() const { return m_sentCount; }
    qint64 receivedBytes() const { return m_receivedCount; }

private slots:
    void initForm();
    void initIP();
    void append(int type, QString data, bool clear = false);
    void clientConnected(QString ip, int port);
    void clientDisconnected(QString ip, int port);
    void sendData(QString ip, int port, QString data, int size);
    void receiveData(QString ip, int port, QString data, int size);
    void on_btnListen_clicked();
    void onBtnClear();
    void on_btnSend_clicked();
    void on_btnClose_clicked();
    void hexSend(int state);
    void hexReceive(int state);
    void onChkTimSendStateChanged(int state);

public slots:
    void updateUI();

private:
    void closeListening();
    void applyHexBoxes();
    bool selectedPeer(QString* ip, int* port) const;
    void logError(const QString& text);

    Ui::frmTcpServer* ui;
    bool m_listening = false;
    TcpServer* m_server = nullptr;
    QTimer* m_timer = nullptr;
    TerminalLog* m_log = nullptr;
    qint64 m_receivedCount = 0;
    qint64 m_sentCount = 0;
    QIcon m_listenIcon;
    QIcon m_closeIcon;
    formparts::SendRefusals m_refusals;
    formparts::SendBoxText m_sendBox;
    // Whether the send box's text parses as hex (the fault), kept while it is sent unchanged.
    formparts::SendConversion m_checked;

    static qint64 s_lineCount;
};
