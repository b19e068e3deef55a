/*
 * Qt Test cases for the device card widget and the scrolling gallery that lists the cards. Card
 * tests build a card directly and drive it through BtnStatusChange, updateUI, setDeviceInfo,
 * button clicks and synthetic resize events. They then check the enabled state, tooltips, shown
 * icon, emitted signals and label fonts. Helpers tell the play and stop icons apart by rendering
 * them, replay how a window marks a busy or unreachable card, capture debug output, and show the
 * translation context of each text. Gallery tests check the layout tree, eliding in a narrow list,
 * and that replaced cards are deleted later, even when they are replaced from within their own
 * click.
 */
#include "view/cards/ControlDeviceCard.h"
#include "view/cards/ControlDeviceCardGallery.h"
#include "view/cards/ElidedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>
#include "Slack.h"

#include <algorithm>
#include <limits>

using view::ControlDeviceCard;

namespace {

// Expected values. The html tooltips are the ones the form sets, and the plain ones are set by the
// card at run time, so a test can tell which source last wrote a tooltip.
const QString playIcon = QStringLiteral(":/DeviceButton/play-circle.svg");
const QString stopIcon = QStringLiteral(":/DeviceButton/stop-circle.svg");
const QString formEditTip = QStringLiteral("<html><head/><body><p>Edit Network Configuration</p></body></html>");
const QString formStartTip = QStringLiteral("<html><head/><body><p>Connect To Device</p></body></html>");
const QString inUseTip = QStringLiteral("Other devices are in use, please turn off other devices first");
const QString busyTip = QStringLiteral("Device is busy");
const QString notConnectableTip = QStringLiteral("Please modify the network configuration");

// Renders at 30x30, the start button's icon size, so icons loaded from different QIcon objects can
// be compared pixel for pixel.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(30, 30).toImage();
}

// Maps a button's icon back to whichever of the two paths renders identically. If neither matches
// it returns "other", so a failed comparison prints a readable value.
QString shownIcon(const QAbstractButton* button)
{
    const QImage shown = iconImage(button->icon());
    for (const QString& path : {playIcon, stopIcon}) {
        if (shown == iconImage(QIcon(path)))
            return path;
    }
    return QStringLiteral("other");
}

// One call to BtnStatusChange. id is the index of the card whose session changes, and flag is
// false when a session starts and true when it ends, as the data rows use it.
struct Step
{
    int id;
    bool flag;
};
using Steps = QVector<Step>;

// Kept in an int column of the test data and cast back to Setup in buttonStates.
enum Setup { Plain, Busy, NotConnectable };

// What the window does to a card of a busy or unreachable reader when it builds the list.
void prepare(ControlDeviceCard& card, Setup setup)
{
    // Busy disables and retips both buttons. NotConnectable only touches the start button, so its
    // edit button stays usable. Plain leaves the card as constructed.
    if (setup == Busy) {
        card.busy = true;
        card.btn_edit->setEnabled(false);
        card.btn_start->setEnabled(false);
        card.btn_edit->setToolTip(busyTip);
        card.btn_start->setToolTip(busyTip);
    } else if (setup == NotConnectable) {
        card.connectable = false;
        card.btn_start->setEnabled(false);
        card.btn_start->setToolTip(notConnectableTip);
    }
}

// Records debug lines; everything is passed on to the test framework's own handler too.
class MessageLog
{
public:
    // The state is static because qInstallMessageHandler takes a plain function pointer. Clearing
    // the list first means each log holds only lines from its own lifetime, and the previous
    // handler is kept for chaining and restoring.
    MessageLog()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    // Puts back whatever handler was installed when this log was created.
    ~MessageLog() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Only debug lines are recorded, but every message type is forwarded, so warnings still
        // reach the test output.
        if (type == QtDebugMsg)
            s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static QStringList s_lines;
    static QtMessageHandler s_previous;
};
QStringList MessageLog::s_lines;
QtMessageHandler MessageLog::s_previous = nullptr;

// Answers every lookup with "context|source", which shows the context each text is looked up in.
class ContextTranslator : public QTranslator
{
public:
    // Ignores the disambiguation and plural count and returns a non-null result for every lookup,
    // so each translated text shows its context as a prefix.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(source);
    }
    // Reports that it holds translations, so it is not treated as an empty translator.
    bool isEmpty() const override { return false; }
};

QLayout* contentLayout(const ControlDeviceCardGallery& gallery)
{
    // The gallery's scroll area is found as a child. The result is null when there is no area or
    // it has no content widget.
    auto* area = gallery.findChild<QScrollArea*>();
    return area && area->widget() ? area->widget()->layout() : nullptr;
}

// Cards get cardIndex 0 to count-1 and have no parent until they are handed to setCards, which
// reparents them into the gallery's content widget.
QList<QWidget*> makeCards(int count)
{
    QList<QWidget*> cards;
    for (int i = 0; i < count; ++i) {
        auto* card = new ControlDeviceCard;
        card->cardIndex = i;
        cards << card;
    }
    return cards;
}

} // namespace

// Lets QVector<Step> be used as a QTest data column.
Q_DECLARE_METATYPE(Steps)

class tst_DeviceCards : public QObject
{
    Q_OBJECT

private slots:
    void icons();
    void newCard();
    void deviceInfo();
    void translationContexts();

    void buttonStates_data();
    void buttonStates();
    void updateUiFollowsIdleFlag();

    void startClick_data();
    void startClick();
    void editClickAndStartFailure();

    void fontScaling_data();
    void fontScaling();
    void firstRealResizeKeepsFonts();

    void galleryLayout();
    void textsElideInANarrowList_data();
    void textsElideInANarrowList();
    void setCards_data();
    void setCards();
    void clearedCardsAreDeleted();
    void cardClearedFromItsOwnButton();
};

void tst_DeviceCards::icons()
{
    // shownIcon tells play from stop only by pixels, so each icon must load at full size and the
    // two must render differently.
    for (const QString& path : {QStringLiteral(":/DeviceButton/wrench.svg"), playIcon, stopIcon}) {
        const QPixmap pixmap = QIcon(path).pixmap(30, 30);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QCOMPARE(pixmap.size(), QSize(30, 30));
    }
    QVERIFY(iconImage(QIcon(playIcon)) != iconImage(QIcon(stopIcon)));
    QVERIFY(!QPixmap(QStringLiteral(":/DeviceButton/reader.svg")).isNull());
}

// Fixed geometry, style, state flags and fonts of a newly built card.
void tst_DeviceCards::newCard()
{
    ControlDeviceCard card;
    QCOMPARE(card.objectName(), QStringLiteral("frame_deviceView"));
    QCOMPARE(card.size(), QSize(450, 100));
    QCOMPARE(card.minimumSize(), QSize(320, 100));
    QCOMPARE(card.maximumSize(), QSize(1677725, 100));
    QCOMPARE(card.styleSheet(),
             QStringLiteral("QFrame#frame_deviceView{border: 2px solid lightgray;background-color:rgb(219,237,197);}"));
    QCOMPARE(card.cardIndex, -1);
    QVERIFY(!card.busy);
    QVERIFY(card.idle);
    QVERIFY(card.connectable);
    QCOMPARE(card.pingsStarted, 0);
    QCOMPARE(card.pingsAnswered, 0);

    QVERIFY(card.btn_start->isCheckable());
    QVERIFY(!card.btn_start->isChecked());
    QVERIFY(!card.btn_edit->isCheckable());
    QCOMPARE(card.btn_start->iconSize(), QSize(30, 30));
    QCOMPARE(shownIcon(card.btn_start), playIcon);
    QCOMPARE(iconImage(card.btn_edit->icon()), iconImage(QIcon(QStringLiteral(":/DeviceButton/wrench.svg"))));
    QCOMPARE(card.lbl_ip->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(card.lbl_ip->font().pointSizeF(), 10.0);

    // Re-applying the form's texts must not drop the reader's picture.
    QVERIFY(!card.lbl_deviceView->pixmap(Qt::ReturnByValue).isNull());
    // updateUI re-applies the form's texts, which is where the picture could be lost.
    card.updateUI();
    QVERIFY(!card.lbl_deviceView->pixmap(Qt::ReturnByValue).isNull());
}

// Each label is its prefix plus the value. The values must survive updateUI, which re-applies the
// form's texts.
void tst_DeviceCards::deviceInfo()
{
    ControlDeviceCard card;
    card.setDeviceInfo(QStringLiteral("192.168.1.10"), QStringLiteral("SN0042"), QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(card.lbl_ip->text(), QStringLiteral("IP:192.168.1.10"));
    QCOMPARE(card.lbl_serial->text(), QStringLiteral("Serial:SN0042"));
    QCOMPARE(card.lbl_mac->text(), QStringLiteral("MAC:00:11:22:33:44:55"));

    card.updateUI();
    QCOMPARE(card.lbl_ip->text(), QStringLiteral("IP:192.168.1.10"));
    QCOMPARE(card.lbl_serial->text(), QStringLiteral("Serial:SN0042"));
    QCOMPARE(card.lbl_mac->text(), QStringLiteral("MAC:00:11:22:33:44:55"));
}

// Form texts are looked up in the "frame_deviceView" context, and texts set at run time in
// "view::ControlDeviceCard". lbl_ip's form placeholder comes through unprefixed, so it is not
// looked up at all.
void tst_DeviceCards::translationContexts()
{
    ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Removes the translator even when a comparison returns early, so later tests see unprefixed
    // texts.
    auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

    ControlDeviceCard card;
    card.cardIndex = 1;
    QCOMPARE(card.windowTitle(), QStringLiteral("frame_deviceView|Frame"));
    QCOMPARE(card.btn_edit->toolTip(), QStringLiteral("frame_deviceView|") + formEditTip);
    QCOMPARE(card.lbl_ip->text(), QStringLiteral("TextLabel"));

    card.setDeviceInfo(QStringLiteral("10.0.0.1"), QStringLiteral("S"), QStringLiteral("M"));
    QCOMPARE(card.lbl_ip->text(), QStringLiteral("view::ControlDeviceCard|IP:10.0.0.1"));
    QCOMPARE(card.lbl_serial->text(), QStringLiteral("view::ControlDeviceCard|Serial:S"));
    QCOMPARE(card.lbl_mac->text(), QStringLiteral("view::ControlDeviceCard|MAC:M"));

    // Another card's session start gives this card the in-use tip in the card's own context, and
    // its end brings back the plain run-time tips.
    card.BtnStatusChange(0, false);
    QCOMPARE(card.btn_edit->toolTip(), QStringLiteral("view::ControlDeviceCard|") + inUseTip);
    card.BtnStatusChange(0, true);
    QCOMPARE(card.btn_edit->toolTip(), QStringLiteral("view::ControlDeviceCard|Edit Network Configuration"));
    QCOMPARE(card.btn_start->toolTip(), QStringLiteral("view::ControlDeviceCard|Connect To Device"));

    // Own session, then updateUI. The edit tip returns to the form's html text, but the start tip
    // stays the run-time disconnect text because updateUI picks it from the idle flag.
    card.BtnStatusChange(1, false);
    card.updateUI();
    QCOMPARE(card.btn_edit->toolTip(), QStringLiteral("frame_deviceView|") + formEditTip);
    QCOMPARE(card.btn_edit->whatsThis(),
             QStringLiteral("frame_deviceView|<html><head/><body><p><br/></p></body></html>"));
    QCOMPARE(card.btn_start->toolTip(), QStringLiteral("view::ControlDeviceCard|Disconnect To Device"));
}

void tst_DeviceCards::buttonStates_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("editEnabled");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("startChecked");
    QTest::addColumn<QString>("editTip");
    QTest::addColumn<QString>("startTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("idle");

    // The card under test has index 1; index 0 is another reader's card.
    QTest::newRow("idle") << int(Plain) << Steps{} << true << true << false << formEditTip << formStartTip << playIcon
                          << true;
    // The connected reader can be given new network settings: they end its session cleanly.
    QTest::newRow("own session") << int(Plain) << Steps{{1, false}} << true << true << true << formEditTip
                                 << QStringLiteral("Disconnect To Device") << stopIcon << false;
    // Once its session ends, the card shows its plain run-time tips rather than the form's html
    // ones, and the icon is back to play.
    QTest::newRow("own session ended") << int(Plain) << Steps{{1, false}, {1, true}} << true << true << false
                                       << QStringLiteral("Edit Network Configuration")
                                       << QStringLiteral("Connect To Device") << playIcon << true;
    // A session on another card disables both buttons with the in-use tip and clears idle, even
    // though this card is not connected.
    QTest::newRow("other card's session")
        << int(Plain) << Steps{{0, false}} << false << false << false << inUseTip << inUseTip << playIcon << false;
    QTest::newRow("other card's session ended")
        << int(Plain) << Steps{{0, false}, {0, true}} << true << true << false
        << QStringLiteral("Edit Network Configuration") << QStringLiteral("Connect To Device") << playIcon << true;
    QTest::newRow("second own session") << int(Plain) << Steps{{1, false}, {1, true}, {1, false}} << true << true
                                        << true << QStringLiteral("Edit Network Configuration")
                                        << QStringLiteral("Disconnect To Device") << stopIcon << false;
    // A busy card keeps both buttons disabled with the busy tip through another card's session and
    // its end. idle stays true throughout.
    QTest::newRow("busy through another session") << int(Busy) << Steps{{0, false}, {0, true}} << false << false
                                                  << false << busyTip << busyTip << playIcon << true;
    // Even its own index does not change a busy card: the button is not checked and the icon stays
    // play.
    QTest::newRow("busy ignores its own index")
        << int(Busy) << Steps{{1, false}} << false << false << false << busyTip << busyTip << playIcon << true;
    // After the other session ends, edit is enabled again, but start stays disabled with its tip.
    // The step for its own index does not check start or clear idle.
    QTest::newRow("not connectable") << int(NotConnectable) << Steps{{0, false}, {0, true}, {1, false}} << true << false
                                     << false << formEditTip << notConnectableTip << playIcon << true;
}

// Each QTEST compares one value with the data column of the same name.
void tst_DeviceCards::buttonStates()
{
    QFETCH(int, setup);
    QFETCH(Steps, steps);

    ControlDeviceCard card;
    card.cardIndex = 1;
    prepare(card, Setup(setup));
    for (const Step& step : steps)
        card.BtnStatusChange(step.id, step.flag);

    QTEST(card.btn_edit->isEnabled(), "editEnabled");
    QTEST(card.btn_start->isEnabled(), "startEnabled");
    QTEST(card.btn_start->isChecked(), "startChecked");
    QTEST(card.btn_edit->toolTip(), "editTip");
    QTEST(card.btn_start->toolTip(), "startTip");
    QTEST(shownIcon(card.btn_start), "icon");
    QTEST(card.idle, "idle");
}

// updateUI chooses the start tip from the idle flag alone: "Connect" when idle, "Disconnect"
// otherwise, even when the session belongs to another card. It always restores the form's edit
// tip.
void tst_DeviceCards::updateUiFollowsIdleFlag()
{
    ControlDeviceCard card;
    card.cardIndex = 1;
    card.updateUI();
    QCOMPARE(card.btn_start->toolTip(), QStringLiteral("Connect To Device"));
    QCOMPARE(card.btn_edit->toolTip(), formEditTip);

    // Another card's session clears the idle flag too, so the start tooltip reads as a disconnect.
    card.BtnStatusChange(0, false);
    card.updateUI();
    QCOMPARE(card.btn_start->toolTip(), QStringLiteral("Disconnect To Device"));
    QCOMPARE(card.btn_edit->toolTip(), formEditTip);
    QVERIFY(!card.btn_start->isEnabled());

    card.BtnStatusChange(0, true);
    card.updateUI();
    QCOMPARE(card.btn_start->toolTip(), QStringLiteral("Connect To Device"));
}

void tst_DeviceCards::startClick_data()
{
    QTest::addColumn<int>("started");
    QTest::addColumn<int>("answered");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("startedAfter");

    // Loss is (started - answered) / started as a truncated integer percent. For example, 4 and 3
    // give 25, 3 and 1 give 66 rather than 67, and 2 and 0 give 100. Rows that log a loss expect
    // pingsStarted to become pingsAnswered. Rows with no loss or no pings log nothing, and a stop
    // leaves the counts alone.
    const QString line = QStringLiteral(" Network packet loss rate : %1");
    QTest::newRow("loss") << 4 << 3 << true << QStringList{line.arg(25)} << 3;
    QTest::newRow("loss truncated") << 3 << 1 << true << QStringList{line.arg(66)} << 1;
    QTest::newRow("all lost") << 2 << 0 << true << QStringList{line.arg(100)} << 0;
    QTest::newRow("no loss") << 5 << 5 << true << QStringList{} << 5;
    QTest::newRow("no pings") << 0 << 0 << true << QStringList{} << 0;
    QTest::newRow("stop") << 4 << 3 << false << QStringList{} << 4;
}

void tst_DeviceCards::startClick()
{
    QFETCH(int, started);
    QFETCH(int, answered);
    QFETCH(bool, checked);

    ControlDeviceCard card;
    card.pingsStarted = started;
    card.pingsAnswered = answered;
    // Sets the opposite state, so the single click below toggles the button into the row's checked
    // state.
    card.btn_start->setChecked(!checked);
    QSignalSpy go(&card, &ControlDeviceCard::Signal_GoButtonClicked);
    QSignalSpy stop(&card, &ControlDeviceCard::Signal_DeviceStop);

    // Created only now, so just the click's debug lines are captured. It restores the handler when
    // the function returns.
    MessageLog log;
    card.btn_start->click();

    QCOMPARE(card.btn_start->isChecked(), checked);
    QCOMPARE(go.count(), checked ? 1 : 0);
    QCOMPARE(stop.count(), checked ? 0 : 1);
    QTEST(log.lines(), "log");
    QTEST(card.pingsStarted, "startedAfter");
    QCOMPARE(card.pingsAnswered, answered);
}

// The edit click emits only its own signal. The start click checks the button and emits go.
void tst_DeviceCards::editClickAndStartFailure()
{
    ControlDeviceCard card;
    QSignalSpy edit(&card, &ControlDeviceCard::Signal_EditButtonClicked);
    QSignalSpy go(&card, &ControlDeviceCard::Signal_GoButtonClicked);
    QSignalSpy stop(&card, &ControlDeviceCard::Signal_DeviceStop);

    card.btn_edit->click();
    QCOMPARE(edit.count(), 1);
    QCOMPARE(go.count(), 0);

    card.btn_start->click();
    QCOMPARE(go.count(), 1);
    QVERIFY(card.btn_start->isChecked());

    // A failed start only unchecks the button; it must not look like the operator's stop.
    card.StartBtnInit();
    QVERIFY(!card.btn_start->isChecked());
    QCOMPARE(stop.count(), 0);
    QCOMPARE(edit.count(), 1);
}

void tst_DeviceCards::fontScaling_data()
{
    // A QSize stands in for a pair here: width is the old height and height the new one.
    QTest::addColumn<QVector<QSize>>("resizes"); // pairs of (old height, new height)
    QTest::addColumn<qreal>("pointSize");

    // Rows trace point size = current size * new / old with a 7.5 floor. For example, 100 to 150
    // gives 15, 100 to 80 gives 8, and 100 to 20 gives 2, which is raised to 7.5. Then 20 to 40
    // scales 7.5 up to 15. An old height of -1 or 0 leaves the 10 pt default.
    QTest::newRow("first resize keeps") << QVector<QSize>{{-1, 100}} << 10.0;
    QTest::newRow("zero old height keeps") << QVector<QSize>{{0, 100}} << 10.0;
    QTest::newRow("grow") << QVector<QSize>{{100, 150}} << 15.0;
    QTest::newRow("shrink") << QVector<QSize>{{100, 80}} << 8.0;
    QTest::newRow("floor") << QVector<QSize>{{100, 20}} << 7.5;
    QTest::newRow("grow from floor") << QVector<QSize>{{100, 20}, {20, 40}} << 15.0;
    QTest::newRow("same height") << QVector<QSize>{{100, 100}} << 10.0;
}

void tst_DeviceCards::fontScaling()
{
    QFETCH(QVector<QSize>, resizes);

    ControlDeviceCard card;
    for (const QSize& heights : resizes) {
        // The old size is (-1, -1) when the old height is -1, the form Qt uses for a widget's
        // first resize. sendEvent only calls the card's resize handler and does not change the
        // card's geometry.
        QResizeEvent event(QSize(450, heights.height()), QSize(heights.width() < 0 ? -1 : 450, heights.width()));
        QCoreApplication::sendEvent(&card, &event);
    }
    QFETCH(qreal, pointSize);
    QCOMPARE(card.lbl_ip->font().pointSizeF(), pointSize);
    QCOMPARE(card.lbl_serial->font().pointSizeF(), pointSize);
    QCOMPARE(card.lbl_mac->font().pointSizeF(), pointSize);
    // Scaling changes only the size, so the family set by the form stays.
    QCOMPARE(card.lbl_mac->font().family(), QStringLiteral("Times New Roman"));
}

void tst_DeviceCards::firstRealResizeKeepsFonts()
{
    QWidget holder;
    holder.resize(500, 300);
    auto* card = new ControlDeviceCard(&holder);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder, test::waitMs(5000)));
    // The real first resize on show must keep the 10 pt fonts even though the old size is invalid.
    QCOMPARE(card->height(), 100);
    QCOMPARE(card->lbl_ip->font().pointSizeF(), 10.0);

    // The maximum height is 100 from construction, so it must be raised before the card can grow.
    // 10 * 150 / 100 then gives 15.
    card->setMaximumHeight(200);
    card->resize(450, 150);
    QCOMPARE(card->lbl_serial->font().pointSizeF(), 15.0);
}

void tst_DeviceCards::galleryLayout()
{
    ControlDeviceCardGallery gallery;
    auto* outer = qobject_cast<QHBoxLayout*>(gallery.layout());
    QVERIFY(outer);
    // The outer layout holds just the scroll area, edge to edge. The cards go into the content
    // widget's vertical layout, which starts empty.
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(outer->spacing(), 0);
    QCOMPARE(outer->count(), 1);
    auto* area = qobject_cast<QScrollArea*>(outer->itemAt(0)->widget());
    QVERIFY(area);
    QVERIFY(area->widgetResizable());

    auto* content = qobject_cast<QVBoxLayout*>(contentLayout(gallery));
    QVERIFY(content);
    QCOMPARE(content->contentsMargins(), QMargins(9, 9, 9, 9));
    QCOMPARE(content->spacing(), 5);
    QCOMPARE(content->count(), 0);
    QVERIFY(area->widget()->isVisibleTo(area));
}

void tst_DeviceCards::textsElideInANarrowList_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::newRow("wide") << false;
    QTest::newRow("narrow") << true;
}

void tst_DeviceCards::textsElideInANarrowList()
{
    QFETCH(bool, narrow);
    ControlDeviceCardGallery gallery;
    auto* card = new ControlDeviceCard;
    card->setDeviceInfo(QStringLiteral("192.168.100.200"), QStringLiteral("EMU0000000001"),
                        QStringLiteral("02:00:C6:00:00:01"));
    const QList<view::ElidedLabel*> labels{card->lbl_ip, card->lbl_serial, card->lbl_mac};
    // The list does not force a card's minimum width on it, so at 200 px a card is squeezed below
    // its natural width.
    int width = 200; // narrower than a card: the list keeps to its narrowest
    if (narrow) {
        // Whatever fonts this machine has, at this size no text fits into a card at its
        // narrowest, let alone into its label.
        QFont font = card->lbl_ip->font();
        const auto narrowestText = [&labels](const QFont& candidate) {
            int narrowest = std::numeric_limits<int>::max();
            for (const view::ElidedLabel* label : labels)
                narrowest = std::min(narrowest, QFontMetrics(candidate).horizontalAdvance(label->text()));
            return narrowest;
        };
        // Grows the font by a quarter each pass until even the shortest of the three texts is
        // wider than the card's minimum width. The 1000 pt cap ends the loop if the fonts never
        // get that wide.
        while (narrowestText(font) <= card->minimumWidth() && font.pointSizeF() < 1000)
            font.setPointSizeF(font.pointSizeF() * 1.25);
        for (view::ElidedLabel* label : labels)
            label->setFont(font);
    }
    gallery.setCards({card});
    if (!narrow) {
        // Room for the card at its natural width, whatever its texts measure here.
        width = std::max(900, gallery.minimumSizeHint().width() + card->sizeHint().width());
    }
    gallery.resize(width, 400);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery, test::waitMs(5000)));
    // Flushes pending layout requests so the geometries measured below are final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    auto* area = gallery.findChild<QScrollArea*>();
    // Neither row may scroll sideways. In the narrow row the card must shrink and its labels elide
    // instead.
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // The whole card, start button included, fits the list's viewport.
    QVERIFY(card->btn_start->geometry().right() < card->width());
    QVERIFY(card->geometry().right() < area->viewport()->width());
    for (view::ElidedLabel* label : labels) {
        const QString shown = label->shownText();
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        if (narrow) {
            // U+2026 is the ellipsis character. Without it the shown text must be a prefix of the
            // full text.
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            QVERIFY(label->text().startsWith(shown.chopped(1)));
        } else {
            QCOMPARE(shown, label->text());
        }
    }
}

void tst_DeviceCards::setCards_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void tst_DeviceCards::setCards()
{
    QFETCH(int, count);

    ControlDeviceCardGallery gallery;
    const QList<QWidget*> cards = makeCards(count);
    gallery.setCards(cards);

    QLayout* layout = contentLayout(gallery);
    // The stretch after the last card keeps the cards at the top; an empty list has none.
    QCOMPARE(layout->count(), count == 0 ? 0 : count + 1);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(layout->itemAt(i)->widget(), cards.at(i));
        // Each card is reparented to the content widget, which then owns it.
        QCOMPARE(cards.at(i)->parentWidget(), layout->parentWidget());
    }
    if (count > 0) {
        QSpacerItem* stretch = layout->itemAt(count)->spacerItem();
        QVERIFY(stretch);
        QVERIFY(stretch->expandingDirections() & Qt::Vertical);
    }
}

void tst_DeviceCards::clearedCardsAreDeleted()
{
    ControlDeviceCardGallery gallery;
    // Clearing an empty gallery must leave its layout empty and not fail.
    gallery.clearCards(); // nothing to clear
    QCOMPARE(contentLayout(gallery)->count(), 0);

    const QList<QWidget*> first = makeCards(2);
    const QPointer<QWidget> a = first.at(0);
    const QPointer<QWidget> b = first.at(1);
    gallery.setCards(first);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery, test::waitMs(5000)));
    QVERIFY(a->isVisible());

    const QList<QWidget*> second = makeCards(1);
    const QPointer<QWidget> c = second.at(0);
    gallery.setCards(second);
    QLayout* layout = contentLayout(gallery);
    // One card plus its stretch. The old cards' stretch must not remain.
    QCOMPARE(layout->count(), 2); // the old stretch went with the old cards
    QCOMPARE(layout->itemAt(0)->widget(), c.data());
    // The replaced card is hidden at once but only deleted later, so the QPointer still holds it
    // until deferred deletes are run.
    QVERIFY(a && !a->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
    QVERIFY(!c.isNull());

    // Clearing empties the layout and schedules the last card for deletion in the same way.
    gallery.clearCards();
    QCOMPARE(layout->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(c.isNull());

    // Setting an empty list adds no stretch.
    gallery.setCards({});
    QCOMPARE(layout->count(), 0);
}

void tst_DeviceCards::cardClearedFromItsOwnButton()
{
    // A network change started from a card's edit button ends in a new search, which
    // rebuilds the list while that button's click is still being delivered.
    ControlDeviceCardGallery gallery;
    const QList<QWidget*> cards = makeCards(2);
    auto* first = static_cast<ControlDeviceCard*>(cards.at(0));
    const QPointer<ControlDeviceCard> watched = first;
    gallery.setCards(cards);
    gallery.resize(500, 400);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery, test::waitMs(5000)));

    QList<QWidget*> rebuilt;
    // Uses the card as the context object, and the lambda replaces every card, this one included,
    // while the edit button's click is still being delivered.
    connect(first, &ControlDeviceCard::Signal_EditButtonClicked, first, [&] {
        rebuilt = makeCards(1);
        gallery.setCards(rebuilt);
    });
    QTest::mouseClick(first->btn_edit, Qt::LeftButton);

    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(contentLayout(gallery)->itemAt(0)->widget(), rebuilt.at(0));
    // The clicked card is deleted only when deferred deletes run after the click has returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched.isNull());
}

QTEST_MAIN(tst_DeviceCards)
#include "tst_devicecards.moc"
