/*
 * A card widget for one reader on the start page: it shows the reader's address details and turns
 * start clicks into connect or stop signals. Session changes reach every card through
 * BtnStatusChange, which sets both buttons for an idle state, for another card's session or for
 * its own. Connecting logs the ping loss rate, and resizing scales the label fonts with the card's
 * height.
 */
#include "view/cards/ControlDeviceCard.h"

#include <QDebug>
#include <QIcon>
#include <QResizeEvent>

#include <algorithm>

// The card's pictures live in this static library; register them whenever it is used.
static void registerCardIcons()
{
    Q_INIT_RESOURCE(devicecards);
}

namespace {

// This object is constructed during static initialisation, so the icon resources are registered
// before any card is built.
const struct CardIconRegistration
{
    CardIconRegistration() { registerCardIcons(); }
} cardIconRegistration;

const char* const playIcon = ":/DeviceButton/play-circle.svg";
const char* const stopIcon = ":/DeviceButton/stop-circle.svg";

constexpr qreal minimumLabelPointSize = 7.5;

} // namespace

namespace view {

ControlDeviceCard::ControlDeviceCard(QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
    setStyleSheet(
        QStringLiteral("QFrame#frame_deviceView{border: 2px solid lightgray;background-color:rgb(219,237,197);}"));
    // A checkable button makes clicked carry its new state: true asks to connect, false to stop.
    btn_start->setCheckable(true);
    btn_start->setChecked(false);

    connect(btn_edit, &QPushButton::clicked, this, &ControlDeviceCard::Signal_EditButtonClicked);
    connect(btn_start, &QPushButton::clicked, this, &ControlDeviceCard::onBtnstartClicked);
}

ControlDeviceCard::~ControlDeviceCard() = default;

void ControlDeviceCard::setDeviceInfo(const QString& ip, const QString& serial, const QString& mac)
{
    lbl_ip->setText(tr("IP:") + ip);
    lbl_serial->setText(tr("Serial:") + serial);
    lbl_mac->setText(tr("MAC:") + mac);
}

void ControlDeviceCard::BtnStatusChange(int id, bool flag)
{
    // Busy or unreachable cards ignore status broadcasts and keep their buttons as they are.
    if (busy || !connectable)
        return;

    idle = flag;
    if (flag) {
        btn_edit->setEnabled(true);
        btn_start->setEnabled(true);
        btn_edit->setToolTip(tr("Edit Network Configuration"));
        btn_start->setToolTip(tr("Connect To Device"));
        btn_start->setChecked(false);
        btn_start->setIcon(QIcon(QString::fromLatin1(playIcon)));
    } else if (id != cardIndex) {
        btn_edit->setEnabled(false);
        btn_start->setEnabled(false);
        const QString inUse = tr("Other devices are in use, please turn off other devices first");
        btn_edit->setToolTip(inUse);
        btn_start->setToolTip(inUse);
    } else {
        // The edit button stays as it is: new network settings end the session cleanly.
        btn_start->setToolTip(tr("Disconnect To Device"));
        btn_start->setChecked(true);
        btn_start->setIcon(QIcon(QString::fromLatin1(stopIcon)));
    }
}

void ControlDeviceCard::onBtnstartClicked(bool flag)
{
    if (!flag) {
        emit Signal_DeviceStop();
        return;
    }
    if (pingsStarted > 0 && pingsAnswered < pingsStarted) {
        // Example: 10 pings started and 7 answered gives 30 % lost.
        const double lost = double(pingsStarted - pingsAnswered) * 100.0 / double(pingsStarted);
        qDebug().noquote() << QStringLiteral(" Network packet loss rate : ") + QString::number(int(lost));
    }
    // Equalises the counters, so losses already reported are not counted again on the next
    // connect.
    pingsStarted = pingsAnswered;
    emit Signal_GoButtonClicked();
}

void ControlDeviceCard::StartBtnInit()
{
    btn_start->setChecked(false);
}

void ControlDeviceCard::updateUI()
{
    retranslateUi(this);
    // retranslateUi restores the designer tooltip, so the one matching the idle state is set
    // again.
    btn_start->setToolTip(idle ? tr("Connect To Device") : tr("Disconnect To Device"));
}

void ControlDeviceCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);

    const int oldHeight = event->oldSize().height();
    // Example: a height change from 100 to 120 turns a 9 pt font into 10.8 pt. The first resize
    // has no valid old height and uses factor 1, and the result never drops below 7.5 pt.
    const qreal factor = oldHeight > 0 ? qreal(event->size().height()) / oldHeight : 1.0;
    QFont font = lbl_ip->font();
    font.setPointSizeF(std::max(minimumLabelPointSize, font.pointSizeF() * factor));
    // The size comes from lbl_ip and is applied to all three labels, so they stay equal.
    lbl_ip->setFont(font);
    lbl_serial->setFont(font);
    lbl_mac->setFont(font);
}

} // namespace view
