// The network settings dialog on its own: the address checks, the four-octet field's keys,
// and what the dialog shows, enables and hands back.

#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "view/ControlIPAddress.h"
#include "view/DialogDeviceEnvConfig.h"
#include "view/task/ControlCustomExpander.h"

#include "MessageBoxAnswerer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>
#include "Slack.h"

#include <memory>

using view::DialogDeviceEnvConfig;

namespace {

std::shared_ptr<model::EthernetDevice> reader(bool dhcp = false)
{
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("192.168.1.20", 8848);
    device->SetNetworkConfiguration(dhcp, "192.168.1.1", "255.255.255.0", "192.168.1.254", "8.8.8.8", "");
    device->subnetAddress = QHostAddress("255.255.255.0");
    device->macAddress = "00:1A:2B:3C:4D:5E";
    device->serialNumber = "SN-1";
    return device;
}

// The dialog's address fields in the order IP, mask, gateway, DNS, backup DNS.
QList<ControlIPAddress*> fields(DialogDeviceEnvConfig& dialog)
{
    // The tests index this list directly (0 is IP, 1 mask, 2 gateway), so they depend on
    // findChildren returning the fields in that order; dialogShowsTheReader expects five of them.
    return dialog.findChildren<ControlIPAddress*>();
}

// Each address control is expected to hold exactly four line edits, one per octet, left to right;
// keys() checks the count before it indexes them.
QList<QLineEdit*> octetFields(ControlIPAddress* control)
{
    return control->findChildren<QLineEdit*>();
}

} // namespace

// QtTest runs the private slots in declaration order, and each slot with a _data partner runs once
// for every row that partner adds.
class TestNetworkSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hostAddress_data();
    void hostAddress();
    void subnetMask_data();
    void subnetMask();

    void keys_data();
    void keys();
    void octetsAndText();

    void dialogShowsTheReader();
    void dhcpShowsOnlyTheMac();
    void okOnceChanged();
    void validation_data();
    void validation();
    void readAddressesKeepsWhatWasNotChanged();
    void hostAddressChangeRejects();
};

void TestNetworkSettings::initTestCase()
{
    // Set once, before any test builds a widget, so every control and dialog here is created with
    // this same font on the shared TaskManager instance.
    model::TaskManager::Instance()->font = QFont(QStringLiteral("Times New Roman"), 12);
}

void TestNetworkSettings::hostAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask"); // empty: the plain check
    QTest::addColumn<bool>("valid");

    // Without a mask the check refuses a leading 0 and a last octet of 0 or 255, whatever the rest
    // of the address is.
    QTest::newRow("ordinary") << "10.0.0.1"
                              << "" << true;
    QTest::newRow("first octet 0") << "0.1.2.3"
                                   << "" << false;
    QTest::newRow("last octet 0") << "10.0.0.0"
                                  << "" << false;
    QTest::newRow("last octet 255") << "10.0.0.255"
                                    << "" << false;
    QTest::newRow("octet above 255") << "1.2.3.256"
                                     << "" << false;
    QTest::newRow("three octets") << "1.2.3"
                                  << "" << false;
    QTest::newRow("empty octet") << "192..1.5"
                                 << "" << false;
    QTest::newRow("limited broadcast") << "255.255.255.255"
                                       << "" << false;
    QTest::newRow("four digits") << "1.2.3.1000"
                                 << "" << false;
    QTest::newRow("leading blank") << " 10.0.0.1"
                                   << "" << false;

    // Under a new mask only that subnet's own network and broadcast addresses are refused.
    QTest::newRow("x.x.x.255 inside a /16") << "10.0.0.255"
                                            << "255.255.0.0" << true;
    QTest::newRow("x.x.x.0 inside a /16") << "10.0.1.0"
                                          << "255.255.0.0" << true;
    QTest::newRow("network of a /16") << "10.0.0.0"
                                      << "255.255.0.0" << false;
    // Host bits 255.255 are all ones, which makes this the /16's broadcast address.
    QTest::newRow("broadcast of a /16") << "10.0.255.255"
                                        << "255.255.0.0" << false;
    QTest::newRow("network of a /24") << "10.0.0.0"
                                      << "255.255.255.0" << false;
    QTest::newRow("broadcast of a /26") << "10.0.0.63"
                                        << "255.255.255.192" << false;
    // 62 is 111110, so at least one host bit is 0 and the address is a host.
    QTest::newRow("host of a /26") << "10.0.0.62"
                                   << "255.255.255.192" << true;
    // A /31 has one host bit, and the row expects its all-zeros end to be accepted as a host.
    QTest::newRow("both ends of a /31") << "10.0.0.0"
                                        << "255.255.255.254" << true;
    // The leading-zero rule still holds when a valid mask is given.
    QTest::newRow("first octet 0 under a mask") << "0.0.1.1"
                                                << "255.255.0.0" << false;
    QTest::newRow("invalid mask: plain check") << "10.0.0.255"
                                               << "255.0.255.0" << false;
}

void TestNetworkSettings::hostAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(bool, valid);
    // The one-argument overload is the plain check, so a row's mask is passed only when it is not
    // empty.
    QCOMPARE(mask.isEmpty() ? view::isValidHostAddress(address) : view::isValidHostAddress(address, mask), valid);
}

void TestNetworkSettings::subnetMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("valid");

    QTest::newRow("/24") << "255.255.255.0" << true;
    QTest::newRow("/31") << "255.255.255.254" << true;
    // 128 is 10000000, so the ones stay contiguous across the second octet.
    QTest::newRow("/9") << "255.128.0.0" << true;
    QTest::newRow("/1") << "128.0.0.0" << true;
    QTest::newRow("all ones") << "255.255.255.255" << false;
    QTest::newRow("all zeros") << "0.0.0.0" << false;
    QTest::newRow("hole") << "255.0.255.0" << false;
    QTest::newRow("ones after a hole") << "255.255.0.255" << false;
    // Once an octet is below 255, every later octet must be 0; here 128 follows 192.
    QTest::newRow("two partial octets") << "255.192.128.0" << false;
    // 253 is 11111101, a zero bit followed by a one, so it is no mask octet.
    QTest::newRow("not a mask octet") << "255.255.253.0" << false;
    QTest::newRow("three octets") << "255.255.0" << false;
    QTest::newRow("empty octet") << "255.255..0" << false;
}

void TestNetworkSettings::subnetMask()
{
    QFETCH(QString, mask);
    QFETCH(bool, valid);
    QCOMPARE(view::isValidSubnetMask(mask), valid);
}

void TestNetworkSettings::keys_data()
{
    QTest::addColumn<QString>("start");    // the address preset
    QTest::addColumn<int>("field");        // the field that has the focus, all selected
    // typed; "<" Left, ">" Right, "#" Backspace, "^" Home, "$" End, "|" Tab, "\\" Shift+Tab
    // (the Shift key first, as a keyboard sends it)
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("address");  // addressText afterwards
    QTest::addColumn<int>("focused");      // the field with the focus afterwards
    QTest::addColumn<QString>("selected"); // its selected text

    // Three digits fill an octet, so focus jumps to the next field with its whole text selected,
    // which is why "20" is reported as selected.
    QTest::newRow("three digits move on") << "10.20.30.40" << 0 << "192"
                                          << "192.20.30.40" << 1 << "20";
    // The typed dot only moves focus on and is never inserted into the octet.
    QTest::newRow("a dot moves on without a dot") << "10.20.30.40" << 0 << "7."
                                                  << "7.20.30.40" << 1 << "20";
    QTest::newRow("a comma moves on") << "10.20.30.40" << 1 << "5,"
                                      << "10.5.30.40" << 2 << "30";
    // Backspace clears the selected "20"; a lone 0 can take no further digit, so focus moves on.
    QTest::newRow("zero in an empty field moves on") << "10.20.30.40" << 1 << "#0"
                                                     << "10.0.30.40" << 2 << "30";
    // "25" is kept, but a 6 would make 256, so it is dropped and focus stays with no selection.
    QTest::newRow("above 255 is refused") << "10.20.30.40" << 0 << "256"
                                          << "25.20.30.40" << 0 << "";
    // Backspace clears "30"; 0 moves on to field 3 and selects "40", and 5 replaces that
    // selection, giving 10.20.0.5.
    QTest::newRow("no leading zero: the next digit goes on") << "10.20.30.40" << 2 << "#05"
                                                             << "10.20.0.5" << 3 << "";
    // The first Backspace deletes the selected "20"; the second, at position 0, moves back to
    // field 0 and selects nothing there.
    QTest::newRow("backspace at the start moves back") << "10.20.30.40" << 1 << "##"
                                                       << "10..30.40" << 0 << "";
    // Moving back through Left leaves the previous field unselected, unlike moving forward through
    // Right.
    QTest::newRow("left at the start moves back") << "10.20.30.40" << 2 << "^<"
                                                  << "10.20.30.40" << 1 << "";
    QTest::newRow("left inside stays") << "10.20.30.40" << 2 << "$<"
                                       << "10.20.30.40" << 2 << "";
    // Right at the end of a field moves on and selects the next field's text.
    QTest::newRow("right at the end moves on") << "10.20.30.40" << 0 << "$>"
                                               << "10.20.30.40" << 1 << "20";
    QTest::newRow("right inside stays") << "10.20.30.40" << 0 << "^>"
                                        << "10.20.30.40" << 0 << "";
    // The last field has nowhere to move, so the dot after "255" does nothing.
    QTest::newRow("last field stays") << "10.20.30.40" << 3 << "255."
                                      << "10.20.30.255" << 3 << "";
    // Each dot moves on and selects the next "0", which the following digit replaces.
    QTest::newRow("typed through") << "0.0.0.0" << 0 << "10.1.2.3"
                                   << "10.1.2.3" << 3 << "";

    // Everyone types the dots, also after three digits.
    QTest::newRow("an address as typed") << "..." << 0 << "198.51.100.2"
                                         << "198.51.100.2" << 3 << "";
    // The dot right after a three-digit jump is swallowed, so focus lands on field 1, not field 2.
    QTest::newRow("three digits and a dot move on once") << "10.20.30.40" << 0 << "198."
                                                         << "198.20.30.40" << 1 << "20";
    // Each 0 moves on by itself and the dot after it is swallowed, so the four octets still land
    // in four fields.
    QTest::newRow("zero and a dot move on once") << "..." << 0 << "10.0.0.1"
                                                 << "10.0.0.1" << 3 << "";
    // The first dot moves from "1" to the empty field 1; the second dot, typed into that empty
    // field, keeps focus there.
    QTest::newRow("a dot in an empty field stays") << "..." << 0 << "1.."
                                                   << "1..." << 1 << "";
    // "255" moves on and its dot is swallowed; "2." then moves on normally to field 2.
    QTest::newRow("after the kept dot the next dot moves on") << "..." << 0 << "255.2."
                                                              << "255.2.." << 2 << "";
    // Keys that change no text never move on.
    QTest::newRow("shift tab from a full field moves back") << "10.200.30.40" << 1 << "\\"
                                                            << "10.200.30.40" << 0 << "10";
    // Tab moves focus exactly once, to field 2 with "30" selected, even though "200" is a full
    // three-digit octet.
    QTest::newRow("tab from a full field moves on once") << "10.200.30.40" << 1 << "|"
                                                         << "10.200.30.40" << 2 << "30";
    // Home then End change no text, so focus stays on the full field.
    QTest::newRow("end in a full field stays") << "10.200.30.40" << 1 << "^$"
                                               << "10.200.30.40" << 1 << "";
}

void TestNetworkSettings::keys()
{
    QFETCH(QString, start);
    QFETCH(int, field);
    QFETCH(QString, keys);
    QFETCH(QString, address);
    QFETCH(int, focused);
    QFETCH(QString, selected);

    // A bare top-level window hosts the control; it must be shown and active before focus and key
    // events reach the octet fields.
    QWidget window;
    auto* control = new ControlIPAddress(&window);
    const QStringList parts = start.split('.');
    QCOMPARE(parts.size(), 4);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window, test::waitMs(5000)));
    // The octets are filled through setText after the window is active, and the focused one is
    // fully selected, as when a user tabs in.
    const QList<QLineEdit*> octets = octetFields(control);
    QCOMPARE(octets.size(), 4);
    for (int i = 0; i < 4; ++i)
        octets[i]->setText(parts[i]);
    octets[field]->setFocus();
    octets[field]->selectAll();

    for (const QChar key : keys) {
        // Each key goes to whatever has focus now, since the previous key may have moved focus to
        // another octet.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        if (key == '<')
            QTest::keyClick(target, Qt::Key_Left);
        else if (key == '>')
            QTest::keyClick(target, Qt::Key_Right);
        else if (key == '#')
            QTest::keyClick(target, Qt::Key_Backspace);
        else if (key == '^')
            QTest::keyClick(target, Qt::Key_Home);
        else if (key == '$')
            QTest::keyClick(target, Qt::Key_End);
        else if (key == '|')
            QTest::keyClick(target, Qt::Key_Tab);
        else if (key == '\\') {
            // Shift is pressed first and its event processed, as a keyboard sends it; the Backtab
            // and the release then go to the current focus widget, which may already have changed.
            QTest::keyPress(target, Qt::Key_Shift);
            QCoreApplication::processEvents();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Shift, Qt::ShiftModifier);
        } else
            QTest::keyClick(target, key.toLatin1());
        // The field's own handler runs queued, after the key.
        QCoreApplication::processEvents();
    }
    QCOMPARE(control->addressText(), address);
    // indexOf gives -1 if focus has left the four octets, which fails the comparison.
    QCOMPARE(octets.indexOf(qobject_cast<QLineEdit*>(QApplication::focusWidget())), focused);
    QCOMPARE(octets[focused]->selectedText(), selected);
}

void TestNetworkSettings::octetsAndText()
{
    ControlIPAddress control;
    control.setOctets({172, 16, 0, 9});
    QCOMPARE(control.addressText(), QStringLiteral("172.16.0.9"));
    QCOMPARE(control.octets(), (ControlIPAddress::Octets{172, 16, 0, 9}));
    // An emptied field reads as 0 and stays empty in the text.
    octetFields(&control)[2]->clear();
    // The text keeps the empty octet as an empty part, while octets() reads it as 0.
    QCOMPARE(control.addressText(), QStringLiteral("172.16..9"));
    QCOMPARE(control.octets(), (ControlIPAddress::Octets{172, 16, 0, 9}));
    // The control's minimum width is fixed at 200.
    QCOMPARE(control.minimumWidth(), 200);
}

void TestNetworkSettings::dialogShowsTheReader()
{
    DialogDeviceEnvConfig dialog(reader(), nullptr, QStringLiteral("Device Environment Configuration"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, test::waitMs(5000)));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Device Environment Configuration"));
    // The dialog drops the title bar's context help button.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    const auto sections = dialog.findChildren<view::ControlCustomExpander*>();
    QVERIFY(!sections.isEmpty());
    // The first expander is the Ethernet section; it starts expanded, with a visible content area
    // and no minimum width.
    view::ControlCustomExpander* ethernet = sections.first();
    QCOMPARE(ethernet->headerButton->text(), QStringLiteral("Ethernet Setting"));
    QVERIFY(ethernet->headerButton->isChecked());
    QVERIFY(ethernet->contentArea()->height() > 0);
    QCOMPARE(ethernet->minimumWidth(), 0);

    // The first line edit that does not belong to an address control is taken to be the MAC field,
    // which is shown read-only by being disabled.
    auto* mac = ethernet->findChild<QLineEdit*>();
    QVERIFY(mac && !qobject_cast<ControlIPAddress*>(mac->parentWidget()));
    QCOMPARE(mac->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));
    QVERIFY(!mac->isEnabled());

    const QList<ControlIPAddress*> all = fields(dialog);
    QCOMPARE(all.size(), 5);
    // The empty backup DNS appears as 0.0.0.0.
    const QStringList values{"192.168.1.20", "255.255.255.0", "192.168.1.254", "8.8.8.8", "0.0.0.0"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(all[i]->addressText(), values[i]);
        // Only IP, mask and gateway are on screen; the DNS fields keep their values unseen.
        QCOMPARE(all[i]->isVisible(), i < 3);
    }
    QStringList shownLabels;
    // Labels inside the address controls are skipped so that only the section's row captions are
    // collected, in child order.
    for (QLabel* label : ethernet->findChildren<QLabel*>()) {
        if (label->isVisible() && !qobject_cast<ControlIPAddress*>(label->parentWidget()))
            shownLabels << label->text();
    }
    QCOMPARE(shownLabels, QStringList({"MAC Address", "IP Address", "Subnet Mask", "Gateway Address"}));

    // The PC's interfaces follow, collapsed.
    for (int i = 1; i < sections.size(); ++i) {
        QVERIFY(!sections[i]->headerButton->isChecked());
        // The collapsed sections each keep a minimum width of 500.
        QCOMPARE(sections[i]->minimumWidth(), 500);
    }
}

void TestNetworkSettings::dhcpShowsOnlyTheMac()
{
    DialogDeviceEnvConfig dialog(reader(true), nullptr, QStringLiteral("t"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, test::waitMs(5000)));
    // With DHCP on, all five address fields are hidden, leaving only the MAC.
    for (ControlIPAddress* field : fields(dialog))
        QVERIFY(!field->isVisible());
    // The first push button is the OK button, and it starts disabled because nothing has changed
    // yet.
    auto* ok = dialog.findChild<QPushButton*>();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(!ok->isEnabled());
}

void TestNetworkSettings::okOnceChanged()
{
    DialogDeviceEnvConfig dialog(reader(), nullptr, QStringLiteral("t"));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog, test::waitMs(5000)));
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    QPushButton* ok = buttons.value(0);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(buttons.value(1)->text(), QStringLiteral("Cancel"));
    QVERIFY(!ok->isEnabled());

    // The last octet of the IP field, holding "20", gets focus with its text selected, so typing
    // '2' replaces it.
    QLineEdit* last = octetFields(fields(dialog)[0])[3];
    last->setFocus();
    last->selectAll();
    QTest::keyClick(last, '2');
    // QTRY_VERIFY polls because the field's handler runs queued after the key.
    QTRY_VERIFY(ok->isEnabled());
    QCOMPARE(ok->focusPolicy(), Qt::StrongFocus);
    // Changed back, it stays enabled.
    QTest::keyClick(last, Qt::Key_Backspace);
    for (const char key : {'2', '0'})
        QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
    QCOMPARE(fields(dialog)[0]->addressText(), QStringLiteral("192.168.1.20"));
    // OK stays enabled even though the text matches the original again; it does not track equality
    // with the starting values.
    QVERIFY(ok->isEnabled());

    // Cancel rejects.
    buttons.value(1)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestNetworkSettings::validation_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("box"); // empty: accepted

    QTest::newRow("valid change") << "192.168.1.30"
                                  << "255.255.255.0"
                                  << "192.168.1.254"
                                  << "";
    // Under a /24, .0 is the network address, so the IP check fails.
    QTest::newRow("network address") << "192.168.1.0"
                                     << "255.255.255.0"
                                     << "192.168.1.254"
                                     << "IP Address error!!!  \r\n";
    QTest::newRow("x.x.x.255 in a /16") << "192.168.1.255"
                                        << "255.255.0.0"
                                        << "192.168.1.254"
                                        << "";
    QTest::newRow("bad mask") << "192.168.1.30"
                              << "255.0.255.0"
                              << "192.168.1.254"
                              << "Subnet Mask error!!!  \r\n";
    // Under a /24, .255 is the broadcast address, so the gateway check fails.
    QTest::newRow("bad gateway") << "192.168.1.30"
                                 << "255.255.255.0"
                                 << "192.168.1.255"
                                 << "Gateway Address error!!!  \r\n";
    // The empty second octet fails validation even though octets() would read it as 0.
    QTest::newRow("empty octet") << "192..1.30"
                                 << "255.255.255.0"
                                 << "192.168.1.254"
                                 << "IP Address error!!!  \r\n";
    // Both the IP and the mask are bad, yet only the IP message appears: IP is checked first and
    // checking stops at the first failure.
    QTest::newRow("first failure only") << "0.168.1.30"
                                        << "255.0.255.0"
                                        << "192.168.1.254"
                                        << "IP Address error!!!  \r\n";
}

void TestNetworkSettings::validation()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, box);

    // The reader's own gateway ends in .0: unchanged fields are not checked.
    auto device = reader();
    device->gatewayAddress = QHostAddress("192.168.1.0");
    DialogDeviceEnvConfig dialog(device, nullptr, QStringLiteral("t"));
    const QList<ControlIPAddress*> all = fields(dialog);
    const QStringList texts{ip, mask, gateway};
    // Each address is split on dots and written straight into the octet edits; "192..1.30" leaves
    // octet 1 empty.
    for (int i = 0; i < 3; ++i) {
        const QStringList parts = texts[i].split('.');
        const QList<QLineEdit*> octets = octetFields(all[i]);
        for (int j = 0; j < 4; ++j)
            octets[j]->setText(parts[j]);
    }
    // The answerer is created before validation, so it records each message box shown (title, text
    // and icon) for the checks below.
    test::MessageBoxAnswerer boxes;
    dialog.show();
    // Validation is called directly; a failure shows exactly one critical box titled "error" and
    // leaves the dialog open.
    dialog.validateAndAccept();
    QCOMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("error"));
        QCOMPARE(boxes.boxes[0].text, box);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(dialog.isVisible());
    } else {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
}

void TestNetworkSettings::readAddressesKeepsWhatWasNotChanged()
{
    auto device = reader();
    DialogDeviceEnvConfig dialog(device, nullptr, QStringLiteral("t"));
    // Only the IP field is changed, to 192.168.1.33.
    fields(dialog)[0]->setOctets({192, 168, 1, 33});
    // The outputs are preset to values the call must overwrite (dhcp) or leave alone (the two
    // master strings).
    bool dhcp = true;
    QHostAddress ip, mask, gateway, dns, backup;
    std::string masterMac = "keep";
    std::string masterIp = "keep too";
    dialog.readAddresses(dhcp, ip, mask, gateway, dns, backup, masterMac, masterIp);
    // The device was built with DHCP off, so dhcp comes back false.
    QVERIFY(!dhcp);
    QCOMPARE(ip, QHostAddress("192.168.1.33"));
    QCOMPARE(mask, QHostAddress("255.255.255.0"));
    QCOMPARE(gateway, QHostAddress("192.168.1.254"));
    QCOMPARE(dns, QHostAddress("8.8.8.8"));
    // The reader had no backup DNS: none is made up.
    QVERIFY(backup.isNull());
    // readAddresses leaves the master MAC and master IP strings as they were passed in.
    QCOMPARE(masterMac, std::string("keep"));
    QCOMPARE(masterIp, std::string("keep too"));
}

void TestNetworkSettings::hostAddressChangeRejects()
{
    DialogDeviceEnvConfig dialog(reader(), nullptr, QStringLiteral("t"));
    // The zero-delay timer fires inside exec()'s event loop, so ipChange runs while the dialog is
    // modal, and exec() must then return Rejected.
    QTimer::singleShot(0, &dialog, &DialogDeviceEnvConfig::ipChange);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

// QTEST_MAIN creates the QApplication the widget tests need and runs the slots; the moc include
// that follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNetworkSettings)
#include "tst_networksettings.moc"
