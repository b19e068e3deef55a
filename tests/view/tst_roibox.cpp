/*
 * Drives the region-of-interest box widget end to end. Each test builds a TaskRoiBox from a RoiBox
 * setting written by roiSetting, then types into, focuses, clicks or pushes values into its four
 * fields. It then checks the texts shown, what reaches the sink, the shared image setting group
 * and the drawn image region. Most tests send through a Sink, while
 * drawnRegionIsTheRegionInTheFields sends to a reader emulator through sendToReader, so a refusal
 * comes back as a thrown SettingRefused. The group store is a singleton shared by every test, so
 * init and cleanup clear it, and the emulator is started once for the whole run.
 */
#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "SettingTestSupport.h"

#include "model/TaskManager.h"
#include "view/imageview/GraphicsPixmapItemExBig.h"
#include "view/imageview/GraphicsViewEx.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskRoiBox.h"
#include "view/task/XmlTypeBase.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include "Slack.h"

#include <memory>

using settingtest::Element;
using settingtest::Sink;
using settingtest::valuesOf;

namespace {

// Values written into the setting; the defaults give a committed region of x 320, y 256, width
// 640, height 512, so its right edge sits at 960 against the width maximum of 1280.
struct Fields
{
    int x = 320, y = 256, w = 640, h = 512;
    int xStep = 4, wStep = 4;
    int wMin = 16;
    // A negative xStep leaves the step attribute off the x element entirely, for the row that
    // checks an x with no step.
    QString xStepAttribute() const { return xStep < 0 ? QString() : QStringLiteral(" step=\"%1\"").arg(xStep); }
};

// x and w take their step and width minimum from Fields, while y and h have fixed steps of 2 and a
// height minimum of 16; the group made for the box is keyed by KeyForBox of paramId, as
// buildsFieldsAndItsGroup checks.
QString roiSetting(const Fields& f, int paramId = 1213001)
{
    // The x value is padded with blanks, yet buildsFieldsAndItsGroup expects the field to show
    // plain 320; cname holds the title shown for language 1.
    return QStringLiteral("<RoiBox paramId=\"%1\" enable=\"true\" widget=\"roibox\" datatype=\"box\" keep=\"true\" "
                          "name=\"Region of Interest\" cname=\"感兴趣区域\">"
                          "<x min=\"0\" max=\"1280\"%2 cname=\"起点 X\"><value> %3 </value></x>"
                          "<y min=\"0\" max=\"1024\" step=\"2\"><value>%4</value></y>"
                          "<w min=\"%5\" max=\"1280\" step=\"%6\"><value>%7</value></w>"
                          "<h min=\"16\" max=\"1024\" step=\"2\"><value>%8</value></h></RoiBox>")
        .arg(paramId)
        .arg(f.xStepAttribute())
        .arg(f.x)
        .arg(f.y)
        .arg(f.wMin)
        .arg(f.wStep)
        .arg(f.w)
        .arg(f.h);
}

view::LineEditEx* fieldOf(view::TaskRoiBox& box, int index)
{
    // edits holds QLineEdit pointers; the box's fields are LineEditEx, so the static cast reaches
    // min, step, groupIndex and lastText. Index 0 to 3 is x, y, width, height.
    return static_cast<view::LineEditEx*>(box.edits.at(size_t(index)));
}

QStringList textsOf(view::TaskRoiBox& box)
{
    // Texts in field order x, y, width, height, the same order the tests' expected lists use.
    QStringList texts;
    for (QLineEdit* edit : box.edits)
        texts << edit->text();
    return texts;
}

void showActive(QWidget& widget)
{
    widget.show();
    // Focus, key clicks and focus-out only behave as in use when the window is active, so every
    // interactive test waits for that here.
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget, test::waitMs(5000)));
}

void finishWith(QLineEdit* field, const QString& text)
{
    field->setFocus();
    // Selecting first makes the typed text replace the field's content; Return then finishes the
    // edit as a user would.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Sends a setting to the reader, and throws as the settings pages' sink does when the reader
// did not take it.
void sendToReader(const std::string& fragment)
{
    QString failure;
    // watch is the connection's context object, so the connection is dropped when this function
    // returns and a later signal cannot write to the gone failure string.
    QObject watch;
    QObject::connect(model::DeviceManager::Instance(), &model::DeviceManager::Signal_UnexpectedBehavior, &watch,
                     [&failure](const QString& what) { failure = what; });
    model::DeviceManager::Instance()->SetValueByXML(fragment);
    // Only a signal raised before SetValueByXML returns is seen here.
    if (!failure.isEmpty())
        throw view::SettingRefused(failure.toStdString());
}

// The device page's image view, redrawn from the selected group whenever the program asks
// for it, as the main window does.
struct ImageView
{
    GraphicsViewEx view;
    ImageView()
    {
        // Context is view, so the connection ends with the view; with no selected group nothing is
        // drawn and the previous pixmap stays.
        QObject::connect(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow, &view, [this] {
            if (const std::shared_ptr<ImageSettingGroup> group =
                    view::SettingGroupManager::Instance()->GetSelectedGroup())
                view.setPixmap(group->GetPixmap(), true);
        });
    }
    // (left, top, right, bottom), right and bottom one past the region.
    QRect drawn() const { return view.imageItem()->drawnEdges(); }
    // QRect's bottomRight is inclusive, so 1 is added to match drawn(): x 100 with width 640 gives
    // right 739 + 1 = 740.
    static QRect inFields()
    {
        const QRect region = view::SettingGroupManager::Instance()->GetSelectedGroup()->GetRectFromText();
        return QRect(region.topLeft(), region.bottomRight() + QPoint(1, 1));
    }
};

} // namespace

class TestRoiBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Groups added by a test's boxes are cleared both before and after it.
    void cleanup() { view::SettingGroupManager::Instance()->Clear(); }
    void cleanupTestCase();

    void buildsFieldsAndItsGroup();
    void finishedFieldsSendTheRectangle_data();
    void finishedFieldsSendTheRectangle();
    void refusedKeyShowsTheRangeAndClampsOnlyBeyondAnEnd_data();
    void refusedKeyShowsTheRangeAndClampsOnlyBeyondAnEnd();
    void emptiedFieldLeftSendsItsRefill();
    void drawnRegionIsTheRegionInTheFields_data();
    void drawnRegionIsTheRegionInTheFields();
    void pushedRectangle_data();
    void pushedRectangle();
    void clickSelectsTheGroup();
    void languageRetitlesOnlyTheBox();
    void groupForgetsABoxThatIsGone();
    void pageGoesWhileAFieldHasTheFocus();

private:
    // One emulated reader for the whole run; drawnRegionIsTheRegionInTheFields is the test here
    // that sends to it.
    test::ReaderEmulator m_emulator;
};

void TestRoiBox::initTestCase()
{
    m_emulator.start();
    model::DeviceManager* manager = model::DeviceManager::Instance();
    // The heartbeat job period becomes one hour (3600 × 1000 ms) before the device is brought up.
    manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    QVERIFY(manager->Init(fixture::makeDevice(m_emulator.port())));
}

void TestRoiBox::init()
{
    view::SettingGroupManager::Instance()->Clear();
    // Clearing faults and the call record makes each test's callCount start from zero with no
    // failure armed.
    m_emulator.clearFaults();
    m_emulator.clearRecord();
}

void TestRoiBox::cleanupTestCase()
{
    // Disconnects before stopping the emulator it talks to.
    model::DeviceManager::Instance()->Disconnect();
    m_emulator.stop();
}

// Building alone must register one group for the box and send nothing; the field captions are
// fixed texts, not taken from the setting's elements.
void TestRoiBox::buildsFieldsAndItsGroup()
{
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(Fields())).record("/Job/RoiBox"), sink.func());
    QCOMPARE(box.groupBox->title(), QStringLiteral("Region of Interest"));
    QStringList captions;
    for (QLabel* label : box.labels)
        captions << label->text();
    QCOMPARE(captions, (QStringList{"Box Start X", "Box Start Y", "Box Width", "Box Height"}));
    QCOMPARE(fieldOf(box, 0)->objectName(), QStringLiteral("/Job/RoiBox/x"));
    QCOMPARE(fieldOf(box, 0)->text(), QStringLiteral("320"));
    QCOMPARE(fieldOf(box, 2)->min, 16);
    QCOMPARE(fieldOf(box, 2)->step, 4);
    // Every field of the first box built points to group 0.
    QCOMPARE(fieldOf(box, 3)->groupIndex, 0);

    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    QCOMPARE(store->GroupCount(), 1);
    const std::shared_ptr<ImageSettingGroup> group = store->GetGroup(0);
    QCOMPARE(group->GetParamId(), ImageSettingGroup::KeyForBox(1213001));
    QCOMPARE(group->owner, &box);
    QCOMPARE(group->GetXEdit(), fieldOf(box, 0));
    QCOMPARE(group->GetRectFromText(), QRect(320, 256, 640, 512));

    std::shared_ptr<view::XmlTypeBase> value;
    // value fills the shared pointer with an XmlBox whose rect matches the fields.
    box.value(value);
    QCOMPARE(dynamic_cast<view::XmlBox*>(value.get())->rect(), QRect(320, 256, 640, 512));
    QVERIFY(sink.sent.isEmpty());
}

// Rows type into x (field 0) or width (field 2) and give all four texts after Return; x and width
// share the step, and the right edge x + width is kept when x moves.
void TestRoiBox::finishedFieldsSendTheRectangle_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("step"); // of x and width; -1: no step attribute on x
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown"); // x, y, width, height
    QTest::addColumn<bool>("sent");

    // x 100 and width 200 put the right edge at 300; x 150 leaves a width of 300 − 150 = 150.
    QTest::newRow("x keeps the right edge")
        << 100 << 200 << 1 << 0 << "150" << QStringList{"150", "256", "150", "512"} << true;
    // Typed 101: width 296 − 101 = 195 floors to the step of 8, 192, and x floors back to 96; the
    // rectangle still goes out because the width changed.
    QTest::newRow("step 8") << 96 << 200 << 8 << 0 << "101" << QStringList{"96", "256", "192", "512"} << true;
    // Typed 109: width 296 − 109 = 187 floors to 184, and x floors to 104.
    QTest::newRow("step 8, a new value") << 96 << 200 << 8 << 0 << "109" << QStringList{"104", "256", "184", "512"}
                                         << true;
    // Only the width changed: the rectangle must still go out.
    QTest::newRow("x off the step") << 320 << 640 << 4 << 0 << "322" << QStringList{"320", "256", "636", "512"} << true;
    // An eleven-digit x is taken as beyond the right edge: x becomes 960 minus the width minimum
    // 16, that is 944.
    QTest::newRow("eleven digits") << 320 << 640 << 4 << 0 << "12345678901" << QStringList{"944", "256", "16", "512"}
                                   << true;
    // Width typed 1000 on x 320 is cut to the width maximum less x, 1280 − 320 = 960.
    QTest::newRow("width beyond the edge")
        << 320 << 640 << 4 << 2 << "1000" << QStringList{"320", "256", "960", "512"} << true;
    QTest::newRow("unchanged") << 320 << 640 << 4 << 2 << "640" << QStringList{"320", "256", "640", "512"} << false;
    // With no step on x, 321 stays as typed, while the width 960 − 321 = 639 still floors to its
    // own step of 4, giving 636.
    QTest::newRow("x without a step") << 320 << 640 << -1 << 0 << "321" << QStringList{"321", "256", "636", "512"}
                                      << true;
}

void TestRoiBox::finishedFieldsSendTheRectangle()
{
    QFETCH(int, x);
    QFETCH(int, w);
    QFETCH(int, step);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(bool, sent);
    Fields fields;
    fields.x = x;
    fields.w = w;
    fields.xStep = step;
    // The width keeps a step of 4 in the row where x has none.
    fields.wStep = step < 0 ? 4 : step;
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(fields)).record("/Job/RoiBox"), sink.func());
    // Selects the box's group before typing, as a click on one of its fields would.
    view::SettingGroupManager::Instance()->SelectGroupAt(0);
    showActive(box);

    finishWith(box.edits.at(size_t(field)), typed);

    QCOMPARE(textsOf(box), shown);
    QCOMPARE(sink.sent.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(valuesOf(sink.sent.last()), shown);
    // Finishing again without a change sends nothing more.
    Q_EMIT box.edits.at(size_t(field))->editingFinished();
    // The count stays put, which needs the first finish to have recorded the shown texts as
    // committed.
    QCOMPARE(sink.sent.size(), sent ? 1 : 0);
}

// typed is entered into x (committed at 100), then the refused key A is pressed.
void TestRoiBox::refusedKeyShowsTheRangeAndClampsOnlyBeyondAnEnd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("inside the range") << "100" << "100";
    // 99999 passes the x maximum 1280, so the refused key also clamps it; 100 lies inside 0 to
    // 1280 and is left alone.
    QTest::newRow("beyond the maximum") << "99999" << "1280";
}

void TestRoiBox::refusedKeyShowsTheRangeAndClampsOnlyBeyondAnEnd()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Fields fields;
    fields.x = 100;
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(fields)).record("/Job/RoiBox"), sink.func());
    showActive(box);
    QLineEdit* x = box.edits.at(0);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, typed);
    QCOMPARE(x->text(), typed);

    QTest::keyClick(x, Qt::Key_A);
    // QTRY_COMPARE retries while events are processed, so a tool tip or clamp that arrives later
    // still counts.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Available Value Range[0 , 1280]"));
    QTRY_COMPARE(x->text(), shown);
    // A refused key never finishes the edit, so nothing is sent.
    QVERIFY(sink.sent.isEmpty());
}

// x 96 and width 312 put the right edge at 408, with steps of 8.
void TestRoiBox::emptiedFieldLeftSendsItsRefill()
{
    Fields fields;
    fields.x = 96;
    fields.w = 312;
    fields.xStep = 8;
    fields.wStep = 8;
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(fields)).record("/Job/RoiBox"), sink.func());
    view::SettingGroupManager::Instance()->SelectGroupAt(0);
    showActive(box);
    QLineEdit* x = box.edits.at(0);
    x->setFocus();
    // Waits until the field really holds focus, so the later focus move is a real focus-out.
    QTRY_VERIFY(x->hasFocus());
    x->selectAll();
    QTest::keyClick(x, Qt::Key_Backspace);
    QCOMPARE(x->text(), QString());

    // Leaving the emptied field: its minimum is a new x, with the right edge kept.
    box.edits.at(1)->setFocus();
    QTRY_VERIFY(!x->hasFocus());
    // x is refilled with its minimum 0, and the width becomes 408 − 0 = 408.
    const QStringList refilled{"0", "256", "408", "512"};
    QCOMPARE(textsOf(box), refilled);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), refilled);
    // The group reads the same rectangle from the texts.
    QCOMPARE(view::SettingGroupManager::Instance()->GetGroup(0)->GetRectFromText(), QRect(0, 256, 408, 512));

    // The x typed before it again gives the width it had.
    finishWith(x, "96");
    // x 96 again gives a width of 408 − 96 = 312.
    const QStringList back{"96", "256", "312", "512"};
    QCOMPARE(textsOf(box), back);
    QCOMPARE(sink.sent.size(), 2);
    QCOMPARE(valuesOf(sink.sent.last()), back);
}

// road picks how the width edit ends: Return, focus moving to the height field, an emptied width
// left, or a value pushed from the reader; refused arms one exception reply from the emulator.
void TestRoiBox::drawnRegionIsTheRegionInTheFields_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("sent"); // x, y, width, height; empty: nothing is sent
    QTest::addColumn<QStringList>("shown");

    // Committed: x 100, y 100, width 640, height 512; the width's maximum is 1280.
    const QStringList before{"100", "100", "640", "512"};
    // Width 99999 is cut to 1280 − 100 = 1180.
    const QStringList toTheEdge{"100", "100", "1180", "512"};
    // An emptied width is refilled with its minimum 16.
    const QStringList refilled{"100", "100", "16", "512"};
    QTest::newRow("width beyond the edge, Return") << "Return" << false << toTheEdge << toTheEdge;
    QTest::newRow("width beyond the edge, focus leaves") << "leave" << false << toTheEdge << toTheEdge;
    QTest::newRow("emptied width refilled") << "empty" << false << refilled << refilled;
    // Refused rows still send once, but the fields go back to the committed values.
    QTest::newRow("refused, put back") << "Return" << true << toTheEdge << before;
    QTest::newRow("refused refill, put back") << "empty" << true << refilled << before;
    // A push changes the fields without sending anything.
    QTest::newRow("pushed from the reader")
        << "push" << false << QStringList() << QStringList{"10", "20", "300", "400"};
}

void TestRoiBox::drawnRegionIsTheRegionInTheFields()
{
    QFETCH(QString, road);
    QFETCH(bool, refused);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);
    Fields fields;
    fields.x = fields.y = 100;
    // sendToReader turns a reader refusal into a thrown SettingRefused, as the pages' sink does.
    view::TaskRoiBox box(Element(roiSetting(fields)).record("/Job/RoiBox"), &sendToReader);
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    // Registering under the param id lets SetLearnedValues in the push row reach this box.
    store->RegisterParamWidget("1213001", &box);
    store->SelectGroupAt(0);
    ImageView image;
    // Draws the committed region once before any edit, as a redraw request from the main window
    // would.
    emit model::TaskManager::Instance()->Signal_UpdateImgShow(false, false);
    const QRect committed = ImageView::inFields();
    QCOMPARE(image.drawn(), committed);
    showActive(box);
    if (refused)
        m_emulator.failNext("SetParameterByXML", test::Fault::ExceptionReply);
    QLineEdit* width = box.edits.at(2);

    if (road == "push") {
        store->SetLearnedValues({{1213001, "10,20,300,400"}});
    } else {
        width->setFocus();
        QTRY_VERIFY(width->hasFocus());
        width->selectAll();
        if (road == "empty") {
            QTest::keyClick(width, Qt::Key_Backspace);
        } else {
            // A number beyond an end stands as typed until the field is finished.
            QTest::keyClicks(width, "99999");
            QCOMPARE(width->text(), QStringLiteral("99999"));
        }
        // While a field is still being edited, the drawn region stays the committed one.
        QCOMPARE(image.drawn(), committed);
        if (road == "Return") {
            QTest::keyClick(width, Qt::Key_Return);
        } else {
            box.edits.at(3)->setFocus();
            QTRY_VERIFY(!width->hasFocus());
        }
    }

    QCOMPARE(textsOf(box), shown);
    // After every road the drawn region matches the fields again, including a put-back after a
    // refusal.
    QCOMPARE(image.drawn(), ImageView::inFields());
    QCOMPARE(m_emulator.callCount("SetParameterByXML"), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty()) {
        const test::ReceivedCall call = m_emulator.lastCall("SetParameterByXML");
        // The recorded call's XML is read back into its four values and compared with the expected
        // sent list.
        QCOMPARE(valuesOf(QString::fromStdString(call.arg<test::ParameterXml>().content)), sent);
    }
}

// Each push is a comma list x, y, width, height; a list that is not four numbers, or that breaks a
// range, leaves the default fields 320, 256, 640, 512.
void TestRoiBox::pushedRectangle_data()
{
    QTest::addColumn<QString>("pushed");
    QTest::addColumn<QStringList>("shown");

    const QStringList before{"320", "256", "640", "512"};
    QTest::newRow("blanks") << " 10 , 20 , 300 , 400 " << QStringList{"10", "20", "300", "400"};
    QTest::newRow("empty parts skipped") << "10,,20,300,400" << QStringList{"10", "20", "300", "400"};
    QTest::newRow("three numbers") << "10,20,300" << before;
    // 1300 passes the x maximum 1280.
    QTest::newRow("x beyond its maximum") << "1300,20,300,400" << before;
    // 1000 + 300 = 1300 passes the width maximum 1280.
    QTest::newRow("right edge beyond the width maximum") << "1000,20,300,400" << before;
    // 8 is below the width minimum 16.
    QTest::newRow("width below its minimum") << "10,20,8,400" << before;
}

void TestRoiBox::pushedRectangle()
{
    QFETCH(QString, pushed);
    QFETCH(QStringList, shown);
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(Fields())).record("/Job/RoiBox"), sink.func());
    // The spy is set up before the push so it counts the redraw requests the push raises.
    QSignalSpy redraw(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow);

    box.setValue(pushed);

    QCOMPARE(textsOf(box), shown);
    // A push also sets lastText, so a later finish with these texts counts as no change.
    for (QLineEdit* edit : box.edits)
        QCOMPARE(static_cast<view::LineEditEx*>(edit)->lastText, edit->text());
    // Only accepted pushes, the rows starting with 10, ask for a redraw, with both flags false.
    QCOMPARE(redraw.size(), shown.first() == "10" ? 1 : 0);
    if (!redraw.isEmpty())
        QCOMPARE(redraw.first(), (QList<QVariant>{false, false}));
    QVERIFY(sink.sent.isEmpty());
}

// Two boxes make groups 0 and 1; with 1 selected, a click on the first box's y field must select 0
// and ask for one redraw with flags true and false, without adding a group or sending.
void TestRoiBox::clickSelectsTheGroup()
{
    Sink sink;
    view::TaskRoiBox first(Element(roiSetting(Fields(), 1213001)).record("/Job/A/RoiBox"), sink.func());
    view::TaskRoiBox second(Element(roiSetting(Fields(), 1223001)).record("/Job/B/RoiBox"), sink.func());
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    store->SelectGroupAt(1);
    QCOMPARE(fieldOf(second, 0)->groupIndex, 1);
    showActive(first);
    QSignalSpy redraw(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow);

    QTest::mouseClick(first.edits.at(1), Qt::LeftButton);

    QCOMPARE(store->SelectedIndex(), 0);
    QCOMPARE(redraw.size(), 1);
    QCOMPARE(redraw.first(), (QList<QVariant>{true, false}));
    QCOMPARE(store->GroupCount(), 2);
    QVERIFY(sink.sent.isEmpty());
}

// Language 1 takes the box title from cname and language 0 from name; the field captions stay as
// they are.
void TestRoiBox::languageRetitlesOnlyTheBox()
{
    Sink sink;
    view::TaskRoiBox box(Element(roiSetting(Fields())).record("/Job/RoiBox"), sink.func());
    box.retranslate(1);
    QCOMPARE(box.groupBox->title(), QStringLiteral("感兴趣区域"));
    QCOMPARE(box.labels.at(0)->text(), QStringLiteral("Box Start X"));
    box.retranslate(0);
    QCOMPARE(box.groupBox->title(), QStringLiteral("Region of Interest"));
}

// A shared pointer keeps the group alive past Clear; its owner must turn null once the box is
// destroyed, rather than point at a gone box.
void TestRoiBox::groupForgetsABoxThatIsGone()
{
    Sink sink;
    auto box = std::make_unique<view::TaskRoiBox>(Element(roiSetting(Fields())).record("/Job/RoiBox"), sink.func());
    view::SettingGroupManager::Instance()->SelectGroupAt(0);
    const std::shared_ptr<ImageSettingGroup> group = view::SettingGroupManager::Instance()->GetSelectedGroup();
    view::SettingGroupManager::Instance()->Clear();
    QCOMPARE(group->owner, box.get());
    box.reset();
    QVERIFY(!group->owner);
}

// Deleting the box while a field with edited text holds focus must not send the edit, even though
// the field loses focus as it goes.
void TestRoiBox::pageGoesWhileAFieldHasTheFocus()
{
    Sink sink;
    QWidget page;
    auto* box = new view::TaskRoiBox(Element(roiSetting(Fields())).record("/Job/RoiBox"), sink.func());
    // Parented to the page, so the page's window is the one made active.
    box->setParent(&page);
    showActive(page);
    box->edits.at(2)->setFocus();
    QTRY_VERIFY(box->edits.at(2)->hasFocus());
    box->edits.at(2)->setText(QStringLiteral("700"));
    delete box;
    QVERIFY(sink.sent.isEmpty());
}

QTEST_MAIN(TestRoiBox)
#include "tst_roibox.moc"
