/*
 * Tests the static rule TaskManager::AdjustRoiFields applies when one of four region fields is
 * finished. The edited text is clamped and floored to its field's step. The paired extent (width
 * for x, height for y) is then recomputed so the far edge stays, or capped so edge plus extent
 * stays within the extent maximum. The fields are bare LineEditEx objects put into one selected
 * ImageSettingGroup of the singleton store. With no selected group nothing changes, and a field
 * outside the group is only floored to its own step. The store is cleared before and after each
 * test.
 */
#include "model/TaskManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"

#include <QtTest>

#include <memory>

namespace {

// Makes a field that is already committed: lastText equals text, as after a finished edit.
view::LineEditEx* field(const QString& name, int min, int max, int step, const QString& text)
{
    auto* edit = new view::LineEditEx;
    edit->setObjectName("/Job/RoiBox/" + name);
    edit->min = min;
    edit->max = max;
    edit->step = step;
    edit->setText(text);
    edit->lastText = text;
    return edit;
}

// Four region fields in the image store's one group, selected.
struct RoiFields
{
    // Each field is owned here; the group is given raw pointers to them.
    std::unique_ptr<view::LineEditEx> x{field("x", 0, 1000, 1, "100")};
    std::unique_ptr<view::LineEditEx> y{field("y", 0, 1000, 1, "100")};
    std::unique_ptr<view::LineEditEx> w{field("width", 8, 640, 1, "200")};
    std::unique_ptr<view::LineEditEx> h{field("height", 8, 640, 1, "200")};

    void addGroup()
    {
        view::SettingGroupManager* store = view::SettingGroupManager::Instance();
        // The group takes the four fields in the order x, y, width, height.
        store->AddGroup(new ImageSettingGroup(true, 1210000, {x.get(), y.get(), w.get(), h.get()}));
        store->SelectGroupAt(0);
    }
};

} // namespace

class TestRoiFields : public QObject
{
    Q_OBJECT

private slots:
    void init() { view::SettingGroupManager::Instance()->Clear(); }
    void cleanup() { view::SettingGroupManager::Instance()->Clear(); }

    void adjustment_data();
    void adjustment();
    void noSelectedGroupChangesNothing();
};

void TestRoiFields::adjustment_data()
{
    QTest::addColumn<bool>("vertical");  // y and height instead of x and width
    QTest::addColumn<QString>("edited"); // "edge", "extent" or "other"
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edgeMin");
    QTest::addColumn<int>("edgeStep");
    QTest::addColumn<int>("extentStep");
    QTest::addColumn<QString>("edgeLast");
    QTest::addColumn<QString>("extentText");
    QTest::addColumn<int>("extentMax");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("extentAfter");

    // Edge committed at 100 (0..1000), extent 200 (8..max): the far edge is at 300.
    QTest::newRow("x keeps the right edge") << false << "edge"
                                            << "150" << 0 << 1 << 1 << "100"
                                            << "200" << 640 << "150"
                                            << "150";
    // Typed 400 passes the right edge 300: x becomes 300 minus the width minimum 8, that is 292,
    // and the width becomes 8.
    QTest::newRow("x past the right edge") << false << "edge"
                                           << "400" << 0 << 1 << 1 << "100"
                                           << "200" << 640 << "292"
                                           << "8";
    // Width 600 on x 100 is capped at the width maximum less x, 640 − 100 = 540.
    QTest::newRow("width beyond the maximum") << false << "extent"
                                              << "600" << 0 << 1 << 1 << "100"
                                              << "200" << 640 << "540"
                                              << "540";
    QTest::newRow("width inside") << false << "extent"
                                  << "333" << 0 << 1 << 1 << "100"
                                  << "200" << 640 << "333"
                                  << "333";
    // The width comes from the typed 103 before x is floored: right edge 96 + 200 = 296, so the
    // width is 296 − 103 = 193 with a width step of 1; x then floors to 100 with its step of 4.
    QTest::newRow("x rounds after the width") << false << "edge"
                                              << "103" << 0 << 4 << 1 << "96"
                                              << "200" << 640 << "100"
                                              << "193";
    // Eleven digits count as beyond the edge even when their value is 150: the result is the same
    // 292 and 8 as typing 400.
    QTest::newRow("eleven digits") << false << "edge"
                                   << "00000000150" << 0 << 1 << 1 << "100"
                                   << "200" << 640 << "292"
                                   << "8";
    // 10 is raised to the x minimum 52 and floored to the step of 8, giving 48; the width stays at
    // 200.
    QTest::newRow("below the minimum") << false << "edge"
                                       << "10" << 52 << 8 << 1 << "100"
                                       << "200" << 640 << "48"
                                       << "200";
    QTest::newRow("y keeps the bottom edge") << true << "edge"
                                             << "150" << 0 << 1 << 1 << "100"
                                             << "200" << 640 << "150"
                                             << "150";
    // A height of eleven digits is capped like one beyond the maximum: 640 − 100 = 540.
    QTest::newRow("height of eleven digits") << true << "extent"
                                             << "12345678901" << 0 << 1 << 1 << "100"
                                             << "200" << 640 << "540"
                                             << "540";
    // A field outside the group is only floored to its own step of 5, so 23 becomes 20, and the
    // group's fields stay.
    QTest::newRow("a field of no group") << false << "other"
                                         << "23" << 0 << 1 << 1 << "100"
                                         << "200" << 640 << "20"
                                         << "200";
    // A step of 0 means no flooring: x stays 151 and the width becomes 300 − 151 = 149.
    QTest::newRow("steps of 0") << false << "edge"
                                << "151" << 0 << 0 << 0 << "100"
                                << "200" << 640 << "151"
                                << "149";
    // Typed 322 with steps of 4: shown 320 and a width of 636 that the box must still send.
    QTest::newRow("x off the step") << false << "edge"
                                    << "322" << 0 << 4 << 4 << "320"
                                    << "640" << 1280 << "320"
                                    << "636";
}

void TestRoiFields::adjustment()
{
    QFETCH(bool, vertical);
    QFETCH(QString, edited);
    QFETCH(QString, text);
    QFETCH(int, edgeMin);
    QFETCH(int, edgeStep);
    QFETCH(int, extentStep);
    QFETCH(QString, edgeLast);
    QFETCH(QString, extentText);
    QFETCH(int, extentMax);
    QFETCH(QString, result);
    QFETCH(QString, extentAfter);

    RoiFields fields;
    view::LineEditEx* edge = vertical ? fields.y.get() : fields.x.get();
    view::LineEditEx* extent = vertical ? fields.h.get() : fields.w.get();
    edge->min = edgeMin;
    edge->step = edgeStep;
    // edgeLast is the committed edge; the far edge kept is edgeLast plus the extent's committed
    // text.
    edge->lastText = edgeLast;
    extent->step = extentStep;
    extent->max = extentMax;
    extent->setText(extentText);
    extent->lastText = extentText;
    fields.addGroup();
    std::unique_ptr<view::LineEditEx> other(field("other", 0, 100, 5, "0"));
    view::LineEditEx* target = edited == "edge" ? edge : edited == "extent" ? extent : other.get();
    // Only the target's text changes; its lastText stays committed, so the adjustment still sees
    // the old value.
    target->setText(text);

    QString adjusted = text;
    // AdjustRoiFields rewrites both adjusted and the target's text to the same result.
    model::TaskManager::AdjustRoiFields(target, adjusted);

    QCOMPARE(adjusted, result);
    QCOMPARE(target->text(), result);
    // When the extent itself is edited its lastText is not checked; otherwise the recomputed
    // extent must be committed too.
    if (target != extent) {
        QCOMPARE(extent->text(), extentAfter);
        QCOMPARE(extent->lastText, extentAfter);
    }
    // The other pair is never touched.
    view::LineEditEx* untouched = vertical ? fields.w.get() : fields.h.get();
    QCOMPARE(untouched->text(), QStringLiteral("200"));
}

// Without addGroup no group is selected, so 400, past the right edge 300, is left as typed and the
// width stays 200.
void TestRoiFields::noSelectedGroupChangesNothing()
{
    RoiFields fields;
    fields.x->setText("400");
    QString text = "400";
    model::TaskManager::AdjustRoiFields(fields.x.get(), text);
    QCOMPARE(text, QStringLiteral("400"));
    QCOMPARE(fields.x->text(), QStringLiteral("400"));
    QCOMPARE(fields.w->text(), QStringLiteral("200"));
}

QTEST_MAIN(TestRoiFields)
#include "tst_roifields.moc"
