#pragma once

#include "ui_ControlDeviceCard.h"

#include <QFrame>

namespace view {

// One found reader on the start page: its picture, address, serial number and MAC address,
// an edit button (network settings) and a start button (connect / disconnect).
class ControlDeviceCard : public QFrame, public Ui::frame_deviceView
{
    Q_OBJECT

public:
    explicit ControlDeviceCard(QWidget* parent = nullptr);
    ~ControlDeviceCard() override;

    void setDeviceInfo(const QString& ip, const QString& serial, const QString& mac);

    // Position of the card in the device list; sessions name their card by it.
    int cardIndex = -1;
    // The reader reported itself busy: the card keeps its buttons disabled.
    bool busy = false;
    // No session runs on any card (the flag of the last accepted BtnStatusChange).
    bool idle = true;
    // Cleared when the reader cannot be reached: the card keeps its start button disabled.
    bool connectable = true;
    int pingsStarted = 0;
    int pingsAnswered = 0;

signals:
    void Signal_EditButtonClicked();
    void Signal_GoButtonClicked();
    void Signal_DeviceStop();

public slots:
    // A session started on card `id` (flag false) or ended (flag true).
    void BtnStatusChange(int id, bool flag);
    void onBtnstartClicked(bool flag);
    void StartBtnInit();
    void updateUI();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace view
