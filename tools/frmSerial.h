#pragma once

#include "tools/FormParts.h"

#include <QByteArray>
#include <QWidget>

class QComboBox;
class QSerialPort;
class QTimer;
class TerminalLog;

namespace Ui {
class frmSerial;
}

// A serial terminal page: pick a port and its line settings, open it, send text or hex once or
// cyclically, and watch what arrives, gathered for 100 ms after the first byte of a burst.
class frmSerial : public QWidget
{
    Q_OBJECT

public:
    explicit frmSerial(QWidget* parent = nullptr);
    ~frmSerial() override;

    void append(int type, const QString& data, bool clear = false);
    void closePort();

    Ui::frmSerial* form() const { return ui; }
    QSerialPort* port() const { return m_port; }
    qint64 sentBytes() const { return m_sentCount; }
    qint64 receivedBytes() const { return m_receivedCount; }

private slots:
    void initForm();

public slots:
    void updateUI();

private slots:
    void onBtnClearClicked();
    void com_rece();
    void serialPortRead_Slot();
    void onBtnSwitchClicked();
    void onBtnSendClicked();
    void onChkTimSendStateChanged(int state);

private:
    QList<QComboBox*> settingBoxes() const;
    void setSettingsEnabled(bool enabled);
    void showClosedState();
    void onPortError(int error);
    void refuse(formparts::SendRefusals::Kind kind, const QString& reason);

    Ui::frmSerial* ui;
    QSerialPort* m_port = nullptr;
    QTimer* m_sendTimer = nullptr;
    QTimer* m_receiveTimer = nullptr;
    TerminalLog* m_log = nullptr;
    QByteArray m_receiveBuffer;
    formparts::SendRefusals m_refusals;
    formparts::SendBoxText m_sendBox;
    formparts::SendConversion m_sent;
    const void* m_sentCodec = nullptr;
    qint64 m_sentCount = 0;
    qint64 m_receivedCount = 0;

    static qint64 s_lineCount;
};
