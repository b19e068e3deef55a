/*
 * Checks SettingGroupManager and the ImageSettingGroup entries it holds, each keeping an image
 * history, the latest result, raw image, pixmap and four region fields. KeyOf maps parameter ids
 * to group keys, and the first group with a matching key wins. Index 0 acts as the display group:
 * making a group current copies its history, pixmap and result into group 0. The manager also
 * tracks a current index, a selected index, a cycle mode, a selected rectangle read from group
 * fields, and text-keyed registries of pages, parameter widgets and tree items that
 * UpdateGroupResult colours and selects. Further cases send calls from worker threads and run
 * writers against GUI reads, checking that tree work lands on the GUI thread and that the history
 * limit holds.
 */
#include "model/TaskManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"

#include <QTreeWidget>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using view::LineEditEx;
using view::SettingGroupManager;

namespace {

// The four region fields of one box, as a region-of-interest box would make them.
struct Fields
{
    std::vector<std::unique_ptr<LineEditEx>> edits;

    // The four fields are in x, y, width, height order (GetXEdit is edits[0], GetHeightEdit is
    // edits[3]). The maxima default to 64, 48, 64, 48 and feed GetMaxRect and the black
    // placeholder size. Fields owns the edits while groups keep raw pointers, so a Fields must
    // outlive every group built from it.
    explicit Fields(const QStringList& texts = {"0", "0", "0", "0"}, const QList<int>& maxima = {64, 48, 64, 48})
    {
        for (int i = 0; i < 4; ++i) {
            auto edit = std::make_unique<LineEditEx>();
            edit->max = maxima.value(i);
            edit->setText(texts.value(i));
            edits.push_back(std::move(edit));
        }
    }

    // Returns raw pointers in field order, the form ImageSettingGroup takes; ownership stays in
    // edits.
    std::vector<QLineEdit*> pointers() const
    {
        std::vector<QLineEdit*> result;
        for (const auto& edit : edits)
            result.push_back(edit.get());
        return result;
    }
};

// The grey level encodes tag, so one pixel tells which source an image or copy came from. Tag must
// fit in 0..255, which is why the stress run uses i % 250.
QImage picture(int tag, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(uint(tag));
    return image;
}

// raw.width and three raw bytes carry tag, so GetImage().width and GetResult()->raw.width identify
// which result a group holds. The decoded and decodeOk flags drive HasResult, IsDecodeOk and the
// tree colour.
model::ImageResult result(int paramId, int tag, bool decoded = true, bool decodeOk = true)
{
    model::ImageResult r;
    r.paramId = paramId;
    r.image = picture(tag);
    r.decoded = decoded;
    r.decodeOk = decodeOk;
    r.raw.width = tag;
    r.raw.rawData = std::string(3, char(tag));
    return r;
}

QPixmap pixmapOf(int tag)
{
    // The RGB32 conversion lets the pixmap round-trip so that tagOf reads tag back as grey.
    return QPixmap::fromImage(picture(tag).convertToFormat(QImage::Format_RGB32));
}

int tagOf(const QPixmap& pixmap)
{
    return qGray(pixmap.toImage().pixel(0, 0));
}

QColor background(const QTreeWidgetItem* item)
{
    return item->background(0).color();
}

} // namespace

// Lets QSignalSpy store the QTreeWidgetItem* argument of Signal_ResultSucceedItem and
// value<QTreeWidgetItem*>() unpack it. initTestCase registers the type at run time.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

class TestSettingGroupManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QTreeWidgetItem*>(); }
    void groupKeys_data();
    void groupKeys();
    void lookupsUseTheFirstMatchingGroup();
    void startsEmptyAndClears();
    void addGroupMovesRectOrCurrentId();
    void keepsAtMostTwentyImages();
    void noHistoryAndNullImages();
    void pixmapIsBlackWithoutHistory();
    void selectionCopiesDisplayToGroupZero();
    void selectingGroupZeroChangesOnlySelection();
    void cycleModeSelectsCurrentGroup();
    void updateGroupResultColours_data();
    void updateGroupResultColours();
    void signalBeforeSelection();
    void currentGroupResultReachesGroupZero();
    void resetsTreeItemColours();
    void rectanglesFromFields();
    void registriesInTextOrder();
    void lineEditRefillsAndSelects();
    void workerCallsReachTheGuiThread();
    void threadsAddWhileGuiReads();
};

void TestSettingGroupManager::groupKeys_data()
{
    // lookupKey is KeyOf, the key an id is looked up under; for example 1219999 gives 1210000 and
    // 9999 gives 0. boxKey is KeyForBox, the key a group is created with. In this table it differs
    // from KeyOf only for 1210000 (giving 1200000) and 20000 (giving 0).
    QTest::addColumn<int>("paramId");
    QTest::addColumn<int>("lookupKey");
    QTest::addColumn<int>("boxKey");

    QTest::newRow("1210003") << 1210003 << 1210000 << 1210000;
    QTest::newRow("1219999") << 1219999 << 1210000 << 1210000;
    QTest::newRow("1210001") << 1210001 << 1210000 << 1210000;
    QTest::newRow("1210000") << 1210000 << 1210000 << 1200000;
    QTest::newRow("20000") << 20000 << 20000 << 0;
    QTest::newRow("29999") << 29999 << 20000 << 20000;
    QTest::newRow("9999") << 9999 << 0 << 0;
}

void TestSettingGroupManager::groupKeys()
{
    QFETCH(int, paramId);
    QFETCH(int, lookupKey);
    QFETCH(int, boxKey);
    QCOMPARE(ImageSettingGroup::KeyOf(paramId), lookupKey);
    QCOMPARE(ImageSettingGroup::KeyForBox(paramId), boxKey);
}

void TestSettingGroupManager::lookupsUseTheFirstMatchingGroup()
{
    SettingGroupManager store;
    Fields fields;
    // The four boxes get keys 1200000, 1210000, 1200000, 1210000, so each key has two groups and
    // every lookup must pick the earlier one.
    store.AddGroup(new ImageSettingGroup(false, ImageSettingGroup::KeyForBox(1200001), fields.pointers()));
    store.AddGroup(new ImageSettingGroup(false, ImageSettingGroup::KeyForBox(1210001), fields.pointers()));
    store.AddGroup(new ImageSettingGroup(false, ImageSettingGroup::KeyForBox(1210000), fields.pointers()));
    store.AddGroup(new ImageSettingGroup(false, ImageSettingGroup::KeyForBox(1210002), fields.pointers()));

    // 1210003 and 1219999 both reach the box with 1210001, never its twin at index 3.
    store.AddImageResult(result(1210003, 1), false);
    store.AddImageResult(result(1219999, 2), false);
    QCOMPARE(store.GetGroup(1)->GetHistory().size(), 2);
    QCOMPARE(store.GetGroup(3)->GetHistory().size(), 0);

    // The box with 1210000 has the key 1200000 and shares it with the box at index 0.
    QCOMPARE(store.GetGroup(2)->GetParamId(), 1200000);
    // KeyOf(1210000) is 1210000, so this lands on index 1, not on the box created from 1210000 at
    // index 2.
    store.SelectGroup(1210000);
    QCOMPARE(store.SelectedIndex(), 1);
    store.SelectGroup(1200000);
    QCOMPARE(store.SelectedIndex(), 0);

    // A key without group changes nothing.
    store.AddImageResult(result(40000, 3), false);
    store.SelectGroup(40000);
    QCOMPARE(store.SelectedIndex(), 0);
    QVERIFY(!store.FindGroup(40000));
    // 1215000 maps to key 1210000 and so to the group at index 1.
    QCOMPARE(store.FindGroup(1215000), store.GetGroup(1));
}

void TestSettingGroupManager::startsEmptyAndClears()
{
    SettingGroupManager store;
    // A new manager starts with both indices at 1, not 0, so a single group at index 0 is not yet
    // selected.
    QCOMPARE(store.CurrentIndex(), 1);
    QCOMPARE(store.SelectedIndex(), 1);
    QCOMPARE(store.CurrentGroupParamId(), 0);
    QCOMPARE(store.SelectedRect(), QRect());

    // Without groups nothing a caller can reach dereferences a missing group.
    store.SelectGroupAt(0);
    store.SelectGroupAt(2);
    store.SelectGroup(20000);
    store.UpdateGroupResult(20000, QPixmap(), true);
    store.AddImageResult(result(20000, 1), false);
    QCOMPARE(store.UpdateSelectedRect(), QRect());
    QVERIFY(!store.GetSelectedGroup());
    store.Clear();

    Fields fields({"1", "2", "3", "4"});
    QWidget page;
    QTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree);
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    QVERIFY(!store.GetSelectedGroup()); // one group has index 0, the selection is 1
    store.SelectGroupAt(0);
    QCOMPARE(store.GetSelectedGroup(), store.GetGroup(0));
    store.AddGroup(new ImageSettingGroup(true, 30000, fields.pointers()));
    store.SelectGroup(30000);
    store.SetCycleMode(true);
    store.SetCurrentPage(&page);
    store.RegisterGroupPage("20000", &page);
    store.RegisterParamWidget("20001", &page);
    store.RegisterTreeItem("20000", item);
    // A shared_ptr taken before Clear keeps the group alive after the manager drops it.
    const std::shared_ptr<ImageSettingGroup> held = store.GetSelectedGroup();

    // Clear drops the groups, resets both indices to 1, the current id to 0 and cycle mode to off,
    // and empties the page, widget and tree-item registries. It keeps CurrentPage and the selected
    // rectangle, here (1, 2, 3, 4) read earlier from the fields.
    store.Clear();
    QCOMPARE(store.GroupCount(), 0);
    QVERIFY(!store.GetSelectedGroup());
    QCOMPARE(store.CurrentIndex(), 1);
    QCOMPARE(store.SelectedIndex(), 1);
    QCOMPARE(store.CurrentGroupParamId(), 0);
    QVERIFY(!store.CycleMode());
    QVERIFY(!store.GroupPage("20000"));
    QVERIFY(!store.ParamWidget("20001"));
    QVERIFY(!store.TreeItem("20000"));
    std::vector<QWidget*> pages;
    store.CollectGroupPages(pages);
    QVERIFY(pages.empty());
    QCOMPARE(store.CurrentPage(), &page);
    QCOMPARE(store.SelectedRect(), QRect(1, 2, 3, 4));
    // A group handed out before the Clear stays usable.
    QCOMPARE(held->GetParamId(), 30000);
    QVERIFY(held->GetHistory().isEmpty());

    // Instance returns one process-wide object, distinct from the local managers these tests
    // build.
    QVERIFY(SettingGroupManager::Instance());
    QCOMPARE(SettingGroupManager::Instance(), SettingGroupManager::Instance());
}

void TestSettingGroupManager::addGroupMovesRectOrCurrentId()
{
    SettingGroupManager store;
    Fields a({"1", "2", "10", "20"}), b({"5", "6", "7", "8"});
    // Adding the first group with true sets the current id, and a later group added with true
    // leaves it unchanged. A group added with false instead loads the selected rectangle from its
    // fields: 5, 6, 7, 8 give corners (5, 6) and (5 + 7 - 1, 6 + 8 - 1) = (11, 13).
    store.AddGroup(new ImageSettingGroup(true, 20000, a.pointers()));
    QCOMPARE(store.CurrentGroupParamId(), 20000);
    QCOMPARE(store.SelectedRect(), QRect());
    store.AddGroup(new ImageSettingGroup(true, 30000, a.pointers()));
    QCOMPARE(store.CurrentGroupParamId(), 20000);
    store.SelectGroup(30000);
    store.AddGroup(new ImageSettingGroup(false, 40000, b.pointers()));
    QCOMPARE(store.SelectedRect(), QRect(QPoint(5, 6), QPoint(11, 13)));
    QCOMPARE(store.CurrentGroupParamId(), 30000);
    QCOMPARE(store.GroupCount(), 3);
    QCOMPARE(store.GetGroup(2)->GetParamId(), 40000);
    // GetGroup past the end returns null instead of failing.
    QVERIFY(!store.GetGroup(3));
}

void TestSettingGroupManager::keepsAtMostTwentyImages()
{
    SettingGroupManager store;
    Fields fields;
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    // Ids 20001 to 20021 all map to key 20000, so the one group receives 21 images and must drop
    // one.
    for (int tag = 1; tag <= 21; ++tag) {
        store.AddImageResult(result(20000 + tag, tag), false);
        QVERIFY(store.GetGroup(0)->GetHistory().size() <= ImageSettingGroup::kMaxHistory);
    }
    const QList<QImage> history = store.GetGroup(0)->GetHistory();
    QCOMPARE(history.size(), 20);
    QCOMPARE(qGray(history.first().pixel(0, 0)), 2); // the first image went
    QCOMPARE(qGray(history.last().pixel(0, 0)), 21);
    // GetImage and GetResult follow the newest result even though the oldest history image was
    // dropped.
    QCOMPARE(store.GetGroup(0)->GetImage().width, 21);
    QCOMPARE(store.GetGroup(0)->GetResult()->paramId, 20021);
}

void TestSettingGroupManager::noHistoryAndNullImages()
{
    SettingGroupManager store;
    Fields fields;
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    const std::shared_ptr<ImageSettingGroup> group = store.GetGroup(0);
    QVERIFY(!group->GetResult());
    QCOMPARE(group->GetImage(), thrift::Image());

    store.AddImageResult(result(20000, 1, true, true), false);
    // This add passes true, and its image stays out of the history, which still holds one entry.
    // The raw image, result and decode flags still update.
    store.AddImageResult(result(20000, 2, true, false), true);
    QCOMPARE(group->GetHistory().size(), 1);
    QCOMPARE(group->GetImage().width, 2);
    QVERIFY(group->HasResult());
    QVERIFY(!group->IsDecodeOk());
    QCOMPARE(group->GetResult()->raw.width, 2);

    // A null image with decoded false leaves the history and raw image alone. It still replaces
    // the stored result, so HasResult turns false and raw.width reads 3.
    model::ImageResult empty = result(20000, 3, false, false);
    empty.image = QImage();
    store.AddImageResult(empty, false);
    QCOMPARE(group->GetHistory().size(), 1);
    QCOMPARE(group->GetImage().width, 2);
    QVERIFY(!group->HasResult());
    QCOMPARE(group->GetResult()->raw.width, 3);

    thrift::Image raw;
    raw.width = 77;
    // SetImage overwrites the raw image directly.
    group->SetImage(raw);
    QCOMPARE(group->GetImage().width, 77);
}

void TestSettingGroupManager::pixmapIsBlackWithoutHistory()
{
    // The width and height maxima 64 and 48 set the placeholder's 64x48 size; the x and y maxima
    // 10 and 20 play no part in it.
    Fields fields({"0", "0", "0", "0"}, {10, 20, 64, 48});
    ImageSettingGroup group(true, 20000, fields.pointers());
    // With an empty history, GetPixmap returns a black placeholder instead of the pixmap just set.
    group.SetPixmap(pixmapOf(200));
    QPixmap shown = group.GetPixmap();
    QCOMPARE(shown.size(), QSize(64, 48));
    QCOMPARE(shown.toImage().pixel(5, 5), qRgb(0, 0, 0));

    // Once there is history the stored pixmap shows, and a later null pixmap keeps the old one.
    group.SetHistory({picture(1)});
    QCOMPARE(tagOf(group.GetPixmap()), 200);
    group.SetPixmap(QPixmap());
    QCOMPARE(tagOf(group.GetPixmap()), 200);

    // With no fields, the field getters return null, the pixmap is null and the rectangle is all
    // zeros.
    ImageSettingGroup noFields(true, 20000, {});
    QVERIFY(!noFields.GetXEdit());
    QVERIFY(noFields.GetPixmap().isNull());
    QCOMPARE(noFields.GetRectFromText(), QRect(0, 0, 0, 0));
}

void TestSettingGroupManager::selectionCopiesDisplayToGroupZero()
{
    SettingGroupManager store;
    Fields fields;
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 30000, fields.pointers()));
    // Both results go to group 1 (key 20000). Its two-image history and pixmap 99 are what group 0
    // should receive on selection.
    store.AddImageResult(result(20000, 5), false);
    store.AddImageResult(result(20000, 6), false);
    store.GetGroup(1)->SetPixmap(pixmapOf(99));

    // 20005 maps to the group keyed 20000. The current id becomes that group's key, not the id
    // passed in.
    store.SelectGroup(20005);
    QCOMPARE(store.SelectedIndex(), 1);
    QCOMPARE(store.CurrentIndex(), 1);
    QCOMPARE(store.CurrentGroupParamId(), 20000);
    QCOMPARE(store.GetSelectedGroup(), store.GetGroup(1));
    QCOMPARE(store.GetGroup(0)->GetHistory().size(), 2);
    QCOMPARE(tagOf(store.GetGroup(0)->GetPixmap()), 99);

    // A group without history hands group 0 its black placeholder and an empty history.
    store.SelectGroup(30000);
    QCOMPARE(store.CurrentGroupParamId(), 30000);
    QVERIFY(store.GetGroup(0)->GetHistory().isEmpty());
    store.GetGroup(0)->SetHistory({picture(1)});
    // Tag 0 shows that group 0 received the black placeholder. Giving it history makes GetPixmap
    // return the copied pixmap instead of a fresh placeholder.
    QCOMPARE(tagOf(store.GetGroup(0)->GetPixmap()), 0);
}

void TestSettingGroupManager::selectingGroupZeroChangesOnlySelection()
{
    SettingGroupManager store;
    Fields zero({"3", "4", "5", "6"});
    Fields other;
    store.AddGroup(new ImageSettingGroup(true, 10000, zero.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, other.pointers()));
    store.SelectGroup(20000);
    // Choosing index 0, the display group, changes only the selection and loads the rectangle from
    // group 0's fields; the current group stays as it was.
    store.SelectGroupAt(0);
    QCOMPARE(store.SelectedIndex(), 0);
    QCOMPARE(store.CurrentIndex(), 1);
    QCOMPARE(store.CurrentGroupParamId(), 20000);
    QCOMPARE(store.SelectedRect(), QRect(3, 4, 5, 6));

    // A negative index is stored as given and yields no selected group.
    store.SelectGroupAt(-1);
    QCOMPARE(store.SelectedIndex(), -1);
    QCOMPARE(store.CurrentIndex(), 1);
    QVERIFY(!store.GetSelectedGroup());
}

void TestSettingGroupManager::cycleModeSelectsCurrentGroup()
{
    SettingGroupManager store;
    Fields fields;
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.SelectGroup(20000);
    // In cycle mode, GetSelectedGroup returns the current group (index 1) whatever the selection
    // index is. Turning the mode off restores the selected group.
    store.SetCycleMode(true);
    store.SelectGroupAt(0);
    QCOMPARE(store.SelectedIndex(), 0);
    QCOMPARE(store.GetSelectedGroup(), store.GetGroup(1));
    store.SetCycleMode(false);
    QCOMPARE(store.GetSelectedGroup(), store.GetGroup(0));
}

void TestSettingGroupManager::updateGroupResultColours_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<bool>("decodeOk");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("selected");

    // Yellow (alpha 50) means no result or no decode, green means decoded ok, and red means
    // decoding failed. The item is selected and the signal sent only for a good decode with select
    // true.
    QTest::newRow("no result") << false << false << false << true << QColor(255, 255, 0, 50) << false;
    QTest::newRow("not decoded") << true << false << false << true << QColor(255, 255, 0, 50) << false;
    QTest::newRow("decoded ok, select") << true << true << true << true << QColor(0, 255, 0, 50) << true;
    QTest::newRow("decoded ok, no select") << true << true << true << false << QColor(0, 255, 0, 50) << false;
    QTest::newRow("decode failed") << true << true << false << true << QColor(255, 0, 0, 50) << false;
}

void TestSettingGroupManager::updateGroupResultColours()
{
    QFETCH(bool, stored);
    QFETCH(bool, decoded);
    QFETCH(bool, decodeOk);
    QFETCH(bool, select);
    QFETCH(QColor, colour);
    QFETCH(bool, selected);

    SettingGroupManager store;
    Fields fields;
    QTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree);
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.RegisterTreeItem("20000", item);
    // The tree item is registered under the group key's text, so a result for id 20001 still
    // reaches item "20000".
    if (stored)
        store.AddImageResult(result(20000, 1, decoded, decodeOk), false);

    QSignalSpy spy(&store, &SettingGroupManager::Signal_ResultSucceedItem);
    store.UpdateGroupResult(20001, pixmapOf(42), select);
    QCOMPARE(background(item), colour);
    QCOMPARE(item->background(0).style(), Qt::SolidPattern);
    QCOMPARE(item->isSelected(), selected);
    QCOMPARE(spy.count(), selected ? 1 : 0);
    if (selected)
        QCOMPARE(spy.at(0).at(0).value<QTreeWidgetItem*>(), item);
    if (stored)
        QCOMPARE(tagOf(store.GetGroup(1)->GetPixmap()), 42);

    // A null pixmap keeps the stored one; a key without group colours nothing.
    store.UpdateGroupResult(20001, QPixmap(), false);
    if (stored)
        QCOMPARE(tagOf(store.GetGroup(1)->GetPixmap()), 42);
    auto* lone = new QTreeWidgetItem(&tree);
    store.RegisterTreeItem("50000", lone);
    // 50000 has a registered tree item but no group, and the item keeps its default NoBrush.
    store.UpdateGroupResult(50000, pixmapOf(1), true);
    QCOMPARE(lone->background(0).style(), Qt::NoBrush);
}

void TestSettingGroupManager::signalBeforeSelection()
{
    SettingGroupManager store;
    Fields fields;
    QTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree);
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.RegisterTreeItem("20000", item);
    store.AddImageResult(result(20000, 1), false);

    // The lambda records the item's selection state at the moment of emission. False then, true
    // afterwards, shows that the signal precedes the selection.
    QList<bool> selectedAtSignal;
    connect(&store, &SettingGroupManager::Signal_ResultSucceedItem, this,
            [&](QTreeWidgetItem* it) { selectedAtSignal << it->isSelected(); });
    store.UpdateGroupResult(20000, QPixmap(), true);
    QCOMPARE(selectedAtSignal, QList<bool>{false});
    QVERIFY(item->isSelected());
}

void TestSettingGroupManager::currentGroupResultReachesGroupZero()
{
    SettingGroupManager store;
    Fields fields;
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.SelectGroup(20000);
    store.AddImageResult(result(20000, 7), false);
    QVERIFY(!store.GetGroup(0)->HasResult());

    // Only the exact current id counts, not another id of the same group.
    store.UpdateGroupResult(20003, pixmapOf(8), false);
    QVERIFY(!store.GetGroup(0)->HasResult());

    // The exact current id copies the group's result, history and raw image (width 7 from tag 7)
    // into group 0, together with the new pixmap 9.
    store.UpdateGroupResult(20000, pixmapOf(9), false);
    const std::shared_ptr<ImageSettingGroup> zero = store.GetGroup(0);
    QVERIFY(zero->HasResult());
    QCOMPARE(zero->GetHistory().size(), 1);
    QCOMPARE(zero->GetImage().width, 7);
    QCOMPARE(tagOf(zero->GetPixmap()), 9);
}

void TestSettingGroupManager::resetsTreeItemColours()
{
    SettingGroupManager store;
    QTreeWidget tree;
    QList<QTreeWidgetItem*> items;
    // No groups exist here. The reset still paints every registered item solid white at alpha 100,
    // over the red set beforehand.
    for (const char* key : {"20000", "1210000", "30000"}) {
        auto* item = new QTreeWidgetItem(&tree);
        item->setBackground(0, QBrush(Qt::red));
        store.RegisterTreeItem(key, item);
        items << item;
    }
    store.ResetTreeItemColors();
    for (QTreeWidgetItem* item : items) {
        QCOMPARE(background(item), QColor(255, 255, 255, 100));
        QCOMPARE(item->background(0).style(), Qt::SolidPattern);
    }
}

void TestSettingGroupManager::rectanglesFromFields()
{
    SettingGroupManager store;
    QCOMPARE(store.UpdateSelectedRect(), QRect()); // no group 0: the rectangle stays

    Fields fields({"10", "20", "30", "40"}, {100, 200, 300, 400});
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    const std::shared_ptr<ImageSettingGroup> group = store.GetGroup(0);
    // GetMaxRect reads the maxima as x, y, width and height: (100, 200, 300, 400) gives right 399
    // and bottom 599.
    QCOMPARE(group->GetMaxRect(), QRect(QPoint(100, 200), QPoint(399, 599)));
    // Texts 10, 20, 30, 40 give x 10, y 20, width 30 and height 40, so the corners are (10, 20)
    // and (39, 59). The result is also stored as the selected rectangle.
    QCOMPARE(store.UpdateSelectedRect(), QRect(QPoint(10, 20), QPoint(39, 59)));
    QCOMPARE(store.SelectedRect(), QRect(QPoint(10, 20), QPoint(39, 59)));

    // Non-numeric and empty texts both read as 0.
    fields.edits[1]->setText("abc");
    fields.edits[3]->setText("");
    QCOMPARE(store.UpdateSelectedRect(), QRect(10, 0, 30, 0));

    // Off the GUI thread the rectangle comes from what the fields last showed.
    fields.edits[1]->setText("7");
    QRect fromWorker;
    // The call runs on a std::thread and still sees the y of 7 set on the GUI thread just before.
    std::thread worker([&] { fromWorker = store.UpdateSelectedRect(); });
    worker.join();
    QCOMPARE(fromWorker, QRect(10, 7, 30, 0));

    // SetSelectedRect stores the rectangle as given, without reading any fields.
    store.SetSelectedRect(QRect(1, 1, 2, 2));
    QCOMPARE(store.SelectedRect(), QRect(1, 1, 2, 2));
    QCOMPARE(group->GetXEdit(), fields.edits[0].get());
    QCOMPARE(group->GetHeightEdit(), fields.edits[3].get());
}

void TestSettingGroupManager::registriesInTextOrder()
{
    SettingGroupManager store;
    QWidget a, b, c, d;
    // CollectGroupPages appends after what the vector already holds and orders entries by key
    // text. So "1100000" < "1210000" < "20000", although 20000 is the smallest number.
    store.RegisterGroupPage("20000", &a);
    store.RegisterGroupPage("1210000", &b);
    store.RegisterGroupPage("1100000", &c);
    std::vector<QWidget*> pages{&d};
    store.CollectGroupPages(pages);
    QCOMPARE(pages, (std::vector<QWidget*>{&d, &c, &b, &a}));

    // Registering a key again replaces its page, so d now appears once, under "1210000", and b is
    // gone.
    store.RegisterGroupPage("1210000", &d);
    pages.clear();
    store.CollectGroupPages(pages);
    QCOMPARE(pages, (std::vector<QWidget*>{&c, &d, &a}));

    // The last widget registered under a key wins, and an unknown key gives null.
    store.RegisterParamWidget("1210001", &a);
    store.RegisterParamWidget("1210001", &b);
    QCOMPARE(store.ParamWidget("1210001"), &b);
    QVERIFY(!store.ParamWidget("1210002"));
}

void TestSettingGroupManager::lineEditRefillsAndSelects()
{
    // Field clicks act on this shared instance. It is cleared first so that state left by other
    // tests cannot affect the counts.
    SettingGroupManager* store = SettingGroupManager::Instance();
    store->Clear();
    Fields zero({"1", "2", "3", "4"}), other;
    store->AddGroup(new ImageSettingGroup(true, 10000, zero.pointers()));
    store->AddGroup(new ImageSettingGroup(true, 20000, other.pointers()));
    store->AddImageResult(result(20000, 3), false);

    QSignalSpy shown(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow);
    LineEditEx* field = other.edits[0].get();
    // groupIndex names the group a field belongs to; at the default of -1 a click does nothing.
    field->groupIndex = 1;
    // A right click only selects the group. A left click also makes it current, copies its history
    // into group 0 and emits Signal_UpdateImgShow with (true, false).
    QTest::mouseClick(field, Qt::RightButton);
    QCOMPARE(store->SelectedIndex(), 1);
    QCOMPARE(shown.count(), 0);
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(store->CurrentGroupParamId(), 20000);
    QCOMPARE(store->GetGroup(0)->GetHistory().size(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0), (QList<QVariant>{true, false}));

    QTest::mouseClick(zero.edits[2].get(), Qt::LeftButton); // groupIndex -1: not a group field
    QCOMPARE(store->SelectedIndex(), 1);
    zero.edits[2]->groupIndex = 0;
    // A left click on a group 0 field selects index 0, reloads the rectangle (1, 2, 3, 4) and
    // emits the show signal once more.
    QTest::mouseClick(zero.edits[2].get(), Qt::LeftButton);
    QCOMPARE(store->SelectedIndex(), 0);
    QCOMPARE(store->SelectedRect(), QRect(1, 2, 3, 4));
    QCOMPARE(shown.count(), 2);

    // An emptied field falls back to its minimum when it loses the focus.
    QWidget window;
    // With min 16 and kind "integer", an empty field is refilled with 16 when it loses focus. The
    // window must be shown and exposed for focus changes to take effect.
    LineEditEx edit(&window);
    LineEditEx other2(&window);
    edit.min = 16;
    edit.kind = "integer";
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::waitMs(5000)));
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
    QSignalSpy finished(&edit, &QLineEdit::editingFinished);
    other2.setFocus();
    QTRY_VERIFY(other2.hasFocus());
    // The refill sets both text and lastText and emits editingFinished once.
    QCOMPARE(edit.text(), QStringLiteral("16"));
    QCOMPARE(edit.lastText, QStringLiteral("16"));
    QCOMPARE(finished.count(), 1);
    // A non-empty "5" stays as typed after focus leaves, and lastText keeps 16.
    edit.setText("5");
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
    other2.setFocus();
    QTRY_VERIFY(other2.hasFocus());
    QCOMPARE(edit.text(), QStringLiteral("5"));
    QCOMPARE(edit.lastText, QStringLiteral("16"));

    // Leaves the shared instance empty again so that groups pointing at these local fields do not
    // stay in it.
    store->Clear();
}

void TestSettingGroupManager::workerCallsReachTheGuiThread()
{
    SettingGroupManager store;
    Fields fields;
    QTreeWidget tree;
    auto* item = new QTreeWidgetItem(&tree);
    store.AddGroup(new ImageSettingGroup(true, 10000, fields.pointers()));
    store.AddGroup(new ImageSettingGroup(true, 20000, fields.pointers()));
    store.RegisterTreeItem("20000", item);
    store.SelectGroup(20000);

    QThread* signalThread = nullptr;
    // A DirectConnection runs the slot in the emitting thread, so signalThread records where the
    // emission happened: the GUI thread, even though the call came from the worker.
    connect(
        &store, &SettingGroupManager::Signal_ResultSucceedItem, this, [&] { signalThread = QThread::currentThread(); },
        Qt::DirectConnection);
    // All three calls run on a std::thread, not the GUI thread.
    std::thread worker([&] {
        store.ResetTreeItemColors();
        store.AddImageResult(result(20000, 4), false);
        store.UpdateGroupResult(20000, picture(11), true);
    });
    worker.join();
    // Nothing touched the tree item on the worker.
    QCOMPARE(item->background(0).style(), Qt::NoBrush);
    // QTRY_COMPARE spins the event loop until the work queued for the GUI thread sets the green
    // colour.
    QTRY_COMPARE(background(item), QColor(0, 255, 0, 50));
    QCOMPARE(signalThread, QThread::currentThread());
    QVERIFY(item->isSelected());
    // Group 1 is current, so its pixmap and result also reach group 0.
    QCOMPARE(tagOf(store.GetGroup(0)->GetPixmap()), 11);
    QVERIFY(store.GetGroup(0)->HasResult());

    // A group released last on a worker thread lets its pixmap go on the GUI thread.
    std::shared_ptr<ImageSettingGroup> held = store.GetGroup(1);
    store.Clear();
    std::thread releaser([&] { held.reset(); });
    releaser.join();
    // Gives the release queued for the GUI thread its turn before the objects go away.
    QCoreApplication::processEvents();
}

void TestSettingGroupManager::threadsAddWhileGuiReads()
{
    SettingGroupManager store;
    Fields fields({"1", "2", "3", "4"});
    QTreeWidget tree;
    const QList<int> keys{10000, 20000, 30000, 40000};
    // Clears the store and the tree, then adds one group and one tree item per key. All groups
    // share one Fields.
    auto build = [&] {
        store.Clear();
        tree.clear();
        for (int key : keys) {
            store.AddGroup(new ImageSettingGroup(true, key, fields.pointers()));
            store.RegisterTreeItem(QString::number(key), new QTreeWidgetItem(&tree));
        }
    };
    build();

    // Four writers of 2000 rounds each feed results, resets, updates and selected-group reads.
    // Meanwhile the GUI loop selects groups, toggles cycle mode and rebuilds everything every 97
    // loops. The loop runs at least 300 times and until all writers finish, capped at 60 s.
    const int writers = 4;
    const int rounds = 2000;
    // go holds all writers back until the GUI loop is about to start, so their work overlaps with
    // it.
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::atomic<int> badHistory{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                // Writers start on different keys (w + i) and rotate through all four.
                const int key = keys[(w + i) % keys.size()];
                if (i % 50 == 0)
                    store.ResetTreeItemColors();
                // key + i % 9999 stays in the key's range; for example 20000 + 9998 = 29998 still
                // maps to 20000. Every third result fails to decode and every seventh passes true
                // to keep its image out of the history.
                store.AddImageResult(result(key + i % 9999, i % 250, true, i % 3 != 0), i % 7 == 0);
                if (i % 10 == 0)
                    store.UpdateGroupResult(key, picture(i % 250), i % 20 == 0);
                // build may drop this group from the store at any moment. The held shared_ptr
                // keeps it usable for these calls, as startsEmptyAndClears shows for a group held
                // across Clear.
                if (const auto group = store.GetSelectedGroup()) {
                    if (group->GetHistory().size() > ImageSettingGroup::kMaxHistory)
                        ++badHistory;
                    group->GetImage();
                    group->SetImage(result(key, 1).raw);
                }
                store.UpdateSelectedRect();
            }
            ++done;
        });
    }

    QElapsedTimer timer;
    timer.start();
    int loops = 0;
    go = true;
    while ((done < writers || loops < 300) && timer.elapsed() < 60000) {
        const int key = keys[loops % keys.size()];
        store.SelectGroup(key);
        if (const auto group = store.GetSelectedGroup()) {
            group->GetPixmap();
            group->GetRectFromText();
        }
        store.UpdateGroupResult(key, pixmapOf(loops % 250), loops % 2 == 0);
        store.SetCycleMode(loops % 5 == 0);
        if (loops % 97 == 0)
            build();
        // Runs the work the writers have queued for the GUI thread.
        QCoreApplication::processEvents();
        ++loops;
    }
    for (std::thread& thread : threads)
        thread.join();
    // One last pass runs work queued just before the writers finished.
    QCoreApplication::processEvents();

    QCOMPARE(done.load(), writers);
    // No writer ever saw a selected group with more than kMaxHistory images, even mid-update.
    QCOMPARE(badHistory.load(), 0);
    for (int i = 0; i < store.GroupCount(); ++i)
        QVERIFY(store.GetGroup(i)->GetHistory().size() <= ImageSettingGroup::kMaxHistory);
}

QTEST_MAIN(TestSettingGroupManager)
#include "tst_settinggroupmanager.moc"
