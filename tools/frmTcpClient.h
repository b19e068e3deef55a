#pragma once

#include "tools/FormParts.h"

#include <QIcon>
#include <QWidget>

class QTcpSocket;
class QTimer;
class TerminalLog;

namespace Ui {
class frmTcpClient;
}

// A TCP client terminal page: connect to any server, send text or hex once or cyclically, and
// log what arrives.
class frmTcpClient : public QWidget
{
    Q_OBJECT

public:
    explicit frmTcpClient(QWidget* parent = nullptr);
    ~frmTcpClient() override;

    // Drops the connection, and a pending attempt too.
    void disconnectFromServer();

    Ui::frmTcpClient* form() const { return ui; }
    QTcpSocket* socket() const { return m_socket; }
    qint64 sentBytes() const { return m_sentCount; }
    qint64 receivedBytes() const { return m_receivedCount; }

private slots:
    void initForm();
    void append(int type, QString data, bool clear = false);
    void connected();
    void disconnected();
    void readData();
    void sendData(QString data);
    void on_btnConnect_clicked();
    void on_btnSend_clicked();
    void onBtnClear();
    void hexSend(int state);
    void hexReceive(int state);
    void onChkTimSendStateChanged(int state);

public slots:
    void updateUI();

private:
    void refuse(formparts::SendRefusals::Kind kind, const QString& reason);

    Ui::frmTcpClient* ui;
    bool m_connected = false;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    TerminalLog* m_log = nullptr;
    qint64 m_receivedCount = 0;
    // Each arrival is read into this one buffer.
    QByteArray m_readBuffer;
    qint64 m_sentCount = 0;
    QString m_serverIP;
    int m_serverPort = 0;
    bool m_hexSend = false;
    bool m_hexReceive = false;
    QIcon m_connectIcon;
    QIcon m_disconnectIcon;
    formparts::SendRefusals m_refusals;
    formparts::SendBoxText m_sendBox;
    formparts::SendConversion m_sent;

    static qint64 s_lineCount;
};
