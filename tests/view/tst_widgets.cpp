/*
 * Tests the custom widgets. PushButtonEx swaps normal, hover and pressed icons, and
 * ListWidgetItemEx hosts such a button as its item widget. ListWidgetEx selects on click but not
 * on drag, never stays without a selection, and highlights the hovered item. SplitterHandleEx
 * tracks hover and refuses drags toward a guarded pane. Icons are compared by cacheKey, and Enter,
 * Leave and mouse events are sent directly with sendEvent. One data-driven test also checks that
 * every SVG resource renders at 48x48.
 */
#include "view/widgets/ListWidgetEx.h"
#include "view/widgets/ListWidgetItemEx.h"
#include "view/widgets/PushButtonEx.h"
#include "view/widgets/SplitterHandleEx.h"

#include <QDirIterator>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtTest>
#include "Slack.h"

namespace {

QIcon colourIcon(Qt::GlobalColor colour)
{
    // Solid colours give each state its own icon, so the icon a button shows can be identified.
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

bool shows(const QAbstractButton* button, const QIcon& icon)
{
    // cacheKey matches only copies sharing the same icon data. An icon loaded again from the same
    // file would not match.
    return button->icon().cacheKey() == icon.cacheKey();
}

// The widget may move while dragged, so positions are given globally.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    // Moves carry no button of their own, only the held buttons mask. The local position is mapped
    // from the global one at the moment of sending.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void sendPlain(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_Widgets : public QObject
{
    Q_OBJECT

private slots:
    void icons_data();
    void icons();

    void pushButtonIconsFollowTheMouse();
    void listItemIsAPictureButton();

    void listClickSelects_data();
    void listClickSelects();
    void listSelectionNeverEndsEmpty();
    void listHoverHighlight();
    void listForgetsRemovedEntries();

    void splitterHandleTracksHover();
    void splitterHandleGuardsPane_data();
    void splitterHandleGuardsPane();

private:
    struct ListFixture
    {
        // The list owns the items. items keeps raw pointers for lookup, and normal[i] and
        // selected[i] belong to items[i].
        ListWidgetEx list;
        QList<ListWidgetItemEx*> items;
        QList<QIcon> normal;
        QList<QIcon> selected;
    };
    std::unique_ptr<ListFixture> makeList();
};

void tst_Widgets::icons_data()
{
    QTest::addColumn<QString>("path");
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(path)) << path;
        ++count;
    }
    // Guards against an empty resource tree, which would otherwise produce no rows and pass
    // silently.
    QVERIFY(count > 0);
}

void tst_Widgets::icons()
{
    QFETCH(QString, path);
    const QPixmap pixmap = QIcon(path).pixmap(48, 48);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(48, 48));
}

void tst_Widgets::pushButtonIconsFollowTheMouse()
{
    PushButtonEx button;
    // The button's default icon size is 48x48.
    QCOMPARE(button.iconSize(), QSize(48, 48));
    const QIcon normal = QIcon(QStringLiteral(":/DeviceButton/home_w.svg"));
    const QIcon hover = QIcon(QStringLiteral(":/DeviceButton/home_r.svg"));
    const QIcon pressed = colourIcon(Qt::blue);
    button.setIcons(normal, hover, pressed);
    QVERIFY(shows(&button, normal));
    button.resize(60, 60);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button, test::waitMs(5000)));

    // The expected sequence is: Enter shows the hover icon, a press shows pressed, a release shows
    // hover again, and Leave restores normal.
    sendPlain(&button, QEvent::Enter);
    QVERIFY(shows(&button, hover));
    QTest::mousePress(&button, Qt::LeftButton);
    QVERIFY(shows(&button, pressed));
    QTest::mouseRelease(&button, Qt::LeftButton);
    QVERIFY(shows(&button, hover));
    sendPlain(&button, QEvent::Leave);
    QVERIFY(shows(&button, normal));

    // A selected button keeps the pressed icon when the mouse leaves it.
    button.setSelected(true);
    QTest::mousePress(&button, Qt::LeftButton);
    sendPlain(&button, QEvent::Leave);
    QVERIFY(shows(&button, pressed));
    QTest::mouseRelease(&button, Qt::LeftButton);
}

void tst_Widgets::listItemIsAPictureButton()
{
    QListWidget list;
    auto* item = new ListWidgetItemEx(&list);
    QCOMPARE(list.count(), 1);
    // The item creates its own PushButtonEx as the list's item widget, with a 64x64 size hint.
    QCOMPARE(item->sizeHint(), QSize(64, 64));
    auto* button = qobject_cast<PushButtonEx*>(list.itemWidget(item));
    QVERIFY(button);
    QCOMPARE(button, item->button());
    QCOMPARE(button->styleSheet(), QStringLiteral("QPushButton {border:none;background-color: :transparent;}"));
    QCOMPARE(button->iconSize(), QSize(48, 48));

    const QIcon normal = colourIcon(Qt::white);
    const QIcon selected = colourIcon(Qt::red);
    item->setIcons(normal, selected);
    QVERIFY(shows(button, normal));
    // setSelectedIcon also sets the button's selected state.
    item->setSelectedIcon(true);
    QVERIFY(shows(button, selected));
    QVERIFY(button->isSelected());
    item->setSelectedIcon(false);
    QVERIFY(shows(button, normal));

    item->setToolTip(QStringLiteral("Basic Config"));
    // The tooltip is forwarded to the button and also kept on the item.
    QCOMPARE(button->toolTip(), QStringLiteral("Basic Config"));
    QCOMPARE(item->toolTip(), QStringLiteral("Basic Config"));

    delete list.takeItem(0);
    QCOMPARE(list.count(), 0);
}

std::unique_ptr<tst_Widgets::ListFixture> tst_Widgets::makeList()
{
    auto fixture = std::make_unique<ListFixture>();
    // Item i gets colours 2i (normal) and 2i+1 (selected): red/green, blue/cyan and
    // magenta/yellow.
    const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
    for (int i = 0; i < 3; ++i) {
        auto* item = new ListWidgetItemEx(&fixture->list);
        fixture->normal << colourIcon(colours[2 * i]);
        fixture->selected << colourIcon(colours[2 * i + 1]);
        item->setIcons(fixture->normal.last(), fixture->selected.last());
        fixture->items << item;
    }
    // At 400 pixels tall, three 64-pixel items leave the bottom empty, which is where the tests
    // use the point (50, 390).
    fixture->list.resize(100, 400);
    fixture->list.show();
    if (!QTest::qWaitForWindowExposed(&fixture->list, test::waitMs(5000)))
        return nullptr;
    return fixture;
}

void tst_Widgets::listClickSelects_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("selects");
    // A release still counts as a click when its Manhattan distance from the press is at most 5:
    // (3,-2) gives 5 and selects, while (3,3) gives 6 and counts as a drag.
    QTest::newRow("same point") << QPoint(0, 0) << true;
    QTest::newRow("five pixels") << QPoint(3, -2) << true;
    QTest::newRow("six pixels is a drag") << QPoint(3, 3) << false;
    QTest::newRow("long drag") << QPoint(0, 20) << false;
}

void tst_Widgets::listClickSelects()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, selects);
    auto f = makeList();
    QVERIFY(f);
    QWidget* viewport = f->list.viewport();
    const QPoint first = f->list.visualItemRect(f->items[0]).center();
    const QPoint second = f->list.visualItemRect(f->items[1]).center();

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(f->list.currentItem(), f->items[0]);
    QVERIFY(shows(f->items[0]->button(), f->selected[0]));

    // A press alone selects nothing.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, second);
    QCOMPARE(f->list.currentItem(), f->items[0]);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, second + offset);

    QCOMPARE(f->list.currentItem(), selects ? f->items[1] : f->items[0]);
    QCOMPARE(f->items[1]->isSelected(), selects);
    // The previously selected item returns to its normal icon only when the selection actually
    // moves.
    QVERIFY(shows(f->items[0]->button(), selects ? f->normal[0] : f->selected[0]));
    QVERIFY(shows(f->items[1]->button(), selects ? f->selected[1] : f->normal[1]));
}

void tst_Widgets::listSelectionNeverEndsEmpty()
{
    auto f = makeList();
    QVERIFY(f);
    QWidget* viewport = f->list.viewport();
    QSignalSpy changes(&f->list, &QListWidget::itemSelectionChanged);

    const QPoint empty(50, 390);
    QVERIFY(!f->list.itemAt(empty));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, f->list.visualItemRect(f->items[2]).center());
    QCOMPARE(f->list.currentItem(), f->items[2]);
    changes.clear();

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, empty);
    // Clicking empty space clears the selection at least once, but the list selects items[2]
    // again.
    QVERIFY(changes.count() >= 1); // cleared for a moment
    QCOMPARE(f->list.currentItem(), f->items[2]);
    QVERIFY(f->items[2]->isSelected());
    QVERIFY(shows(f->items[2]->button(), f->selected[2]));

    // Clearing from code is undone too.
    f->list.clearSelection();
    QCOMPARE(f->list.currentItem(), f->items[2]);
    QVERIFY(f->items[2]->isSelected());
}

void tst_Widgets::listHoverHighlight()
{
    auto f = makeList();
    QVERIFY(f);
    QWidget* viewport = f->list.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, f->list.visualItemRect(f->items[0]).center());

    QTest::mouseMove(viewport, f->list.visualItemRect(f->items[1]).center());
    // The hovered item shows its selected icon, and moving on to another item restores its normal
    // icon.
    QCOMPARE(f->list.hoveredItem(), f->items[1]);
    QVERIFY(shows(f->items[1]->button(), f->selected[1]));

    QTest::mouseMove(viewport, f->list.visualItemRect(f->items[2]).center());
    QVERIFY(shows(f->items[1]->button(), f->normal[1]));
    QVERIFY(shows(f->items[2]->button(), f->selected[2]));

    // The selected entry keeps its selected icon while hovered and after.
    QTest::mouseMove(viewport, f->list.visualItemRect(f->items[0]).center());
    QVERIFY(shows(f->items[2]->button(), f->normal[2]));
    // The selected item keeps its selected icon both while hovered and after the mouse moves away.
    QVERIFY(shows(f->items[0]->button(), f->selected[0]));
    QTest::mouseMove(viewport, f->list.visualItemRect(f->items[1]).center());
    QVERIFY(shows(f->items[0]->button(), f->selected[0]));

    // Leaving the list clears hoveredItem and any highlight, but not the selection.
    sendPlain(&f->list, QEvent::Leave);
    QVERIFY(!f->list.hoveredItem());
    QVERIFY(shows(f->items[1]->button(), f->normal[1]));
    QVERIFY(shows(f->items[0]->button(), f->selected[0]));
}

void tst_Widgets::listForgetsRemovedEntries()
{
    auto f = makeList();
    QVERIFY(f);
    QWidget* viewport = f->list.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, f->list.visualItemRect(f->items[1]).center());
    QTest::mouseMove(viewport, f->list.visualItemRect(f->items[2]).center());
    QCOMPARE(f->list.hoveredItem(), f->items[2]);

    // hoveredItem returns null once the hovered item is removed. The following move and Leave must
    // work without the removed item.
    delete f->list.takeItem(2);
    QVERIFY(!f->list.hoveredItem());
    QTest::mouseMove(viewport, QPoint(50, 390));
    sendPlain(&f->list, QEvent::Leave);

    delete f->list.takeItem(1);
    f->list.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    // With every item removed, a click leaves no current item, since there is nothing to select
    // again.
    QVERIFY(!f->list.currentItem());
}

void tst_Widgets::splitterHandleTracksHover()
{
    SplitterHandleEx handle;
    // The defaults are: not hovered, drag allowed, free drag on, guarded pane on the right, last
    // position at the origin.
    QVERIFY(!handle.hovered);
    QVERIFY(handle.dragAllowed);
    QVERIFY(handle.freeDrag);
    QVERIFY(!handle.guardedPaneOnLeft);
    QCOMPARE(handle.lastPos, QPoint(0, 0));
    sendPlain(&handle, QEvent::Enter);
    QVERIFY(handle.hovered);
    sendPlain(&handle, QEvent::Leave);
    QVERIFY(!handle.hovered);
}

void tst_Widgets::splitterHandleGuardsPane_data()
{
    QTest::addColumn<bool>("guardedPaneOnLeft");
    QTest::addColumn<int>("refusedStep");
    // refusedStep points toward the guarded pane. Moving 15 pixels left would shrink a guarded
    // left pane, and moving 15 right would shrink a guarded right pane.
    QTest::newRow("guarded pane on the left") << true << -15;
    QTest::newRow("guarded pane on the right") << false << 15;
}

void tst_Widgets::splitterHandleGuardsPane()
{
    QFETCH(bool, guardedPaneOnLeft);
    QFETCH(int, refusedStep);

    QSplitter splitter(Qt::Horizontal);
    splitter.setOpaqueResize(true);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.setGeometry(50, 50, 400, 200);
    splitter.setSizes({200, 200});
    // The handle fills splitter handle 1 through a margin-free layout, so mouse presses on it
    // drive the splitter.
    auto* layout = new QVBoxLayout(splitter.handle(1));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* handle = new SplitterHandleEx;
    handle->setFrameShape(QFrame::NoFrame);
    layout->addWidget(handle);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter, test::waitMs(5000)));
    const int start = splitter.sizes().first();

    // Positions are global because the handle moves with the splitter while it is dragged.
    QPoint pos = handle->mapToGlobal(handle->rect().center());
    sendMouse(handle, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    pos += QPoint(10, 0);
    sendMouse(handle, QEvent::MouseMove, pos, Qt::LeftButton);
    // With freeDrag on, the first pane follows the mouse exactly, growing by 10.
    QCOMPARE(splitter.sizes().first(), start + 10);
    QVERIFY(handle->dragAllowed);

    handle->freeDrag = false;
    handle->guardedPaneOnLeft = guardedPaneOnLeft;
    const int held = splitter.sizes().first();

    // A move toward the guarded pane is refused: the sizes stay put and dragAllowed turns false.
    sendMouse(handle, QEvent::MouseMove, pos + QPoint(refusedStep, 0), Qt::LeftButton);
    QCOMPARE(splitter.sizes().first(), held);
    QVERIFY(!handle->dragAllowed);
    // The handle has not moved since the refused step, so it sits at the same place this move
    // targets.
    sendMouse(handle, QEvent::MouseMove, pos, Qt::LeftButton); // no move is refused too
    QVERIFY(!handle->dragAllowed);

    sendMouse(handle, QEvent::MouseMove, pos - QPoint(refusedStep, 0), Qt::LeftButton);
    // Moving away from the guarded pane is accepted in full, measured from where the handle
    // stands, which gives held minus refusedStep. dragAllowed turns true again.
    QCOMPARE(splitter.sizes().first(), held - refusedStep);
    QVERIFY(handle->dragAllowed);
    sendMouse(handle, QEvent::MouseButtonRelease, pos - QPoint(refusedStep, 0), Qt::NoButton);
}

QTEST_MAIN(tst_Widgets)
#include "tst_widgets.moc"
