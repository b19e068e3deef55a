/*
 * Exercises the collapsible sections and group boxes that hold task settings. The checks cover how
 * a ControlCustomExpander sizes itself and its content area from a content layout, when it fits
 * its width, and how open requests climb the parentContainer chain. Every height is measured from
 * the header button's size hint. A closed section is header + 8, an open one is header + 8 plus
 * the content height + 3, and a closed-and-hidden one is 0. RecordingContainer serves as the outer
 * container and captures the (expand, hide) pairs that reach it. The TaskExpander and TaskGroupBox
 * cases also check captions switching from name to cname on retranslate.
 */
#include "view/task/ControlCustomExpander.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskCheckBox.h"
#include "view/task/TaskContainers.h"
#include "view/task/XmlTypeBase.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using view::ControlCustomExpander;

namespace {

// Content whose layout asks for exactly `width` x `height`.
QLayout* contentOf(int width, int height)
{
    // Zero margins make the layout's size hint equal the filler's fixed size. The layout is
    // returned unparented for setContentLayout to take over, and a layout it replaces is deleted
    // (secondContentReplacesFirstAndCollapses checks this).
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    auto* filler = new QWidget;
    filler->setFixedSize(width, height);
    layout->addWidget(filler);
    return layout;
}

int headerHint(const ControlCustomExpander& expander)
{
    // Expected heights are written as this hint plus a fixed amount, so the checks hold whatever
    // height the style gives the header button.
    return expander.headerButton->sizeHint().height();
}

// A container that records the refit requests reaching it.
class RecordingContainer : public QWidget, public view::TaskBase
{
public:
    // Built from a default TaskConfig. Only setExpanded does anything: it appends each (expand,
    // hide) pair so a test can compare the exact sequence of requests.
    RecordingContainer()
        : view::TaskBase(TaskConfig())
    {
    }
    void value(std::shared_ptr<view::XmlTypeBase>&) override { }
    void valueChanged() override { }
    void setExpanded(bool expand, bool hide) override { requests.append({expand, hide}); }

    QList<QPair<bool, bool>> requests;
};

} // namespace

class TestSettingContainers : public QObject
{
    Q_OBJECT

private slots:
    void sectionHeightFollowsContent_data();
    void sectionHeightFollowsContent();
    void sectionWithoutContentIgnoresRequests();
    void secondContentReplacesFirstAndCollapses();
    void widthIsFittedOnlyWhenAsked_data();
    void widthIsFittedOnlyWhenAsked();
    void headerClickTogglesAndAsksOuterContainer();
    void foreignParentEndsTheChain();
    void closingANestedSectionRefitsEveryLevel();
    void containersShowCaptionsByLanguage();
    void groupBoxPassesRequestsUpThroughACheckBox();
};

void TestSettingContainers::sectionHeightFollowsContent_data()
{
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("extra"); // beyond the header's own size hint
    QTest::addColumn<int>("areaHeight");
    QTest::addColumn<Qt::ArrowType>("arrow");

    // With 200-high content an open section is header + 211 (8 + 203) with a 203 area, and hide is
    // ignored when opening. Closed is header + 8 with a 0 area. An extra of -1 marks the case
    // where the whole section drops to 0.
    QTest::newRow("open") << true << false << 211 << 203 << Qt::DownArrow;
    QTest::newRow("open, hide ignored") << true << true << 211 << 203 << Qt::DownArrow;
    QTest::newRow("closed") << false << false << 8 << 0 << Qt::RightArrow;
    QTest::newRow("closed and hidden") << false << true << -1 << 0 << Qt::RightArrow;
}

void TestSettingContainers::sectionHeightFollowsContent()
{
    QFETCH(bool, expand);
    QFETCH(bool, hide);
    QFETCH(int, extra);
    QFETCH(int, areaHeight);
    QFETCH(Qt::ArrowType, arrow);

    ControlCustomExpander expander("Section", nullptr, false);
    QCOMPARE(expander.objectName(), QString("EXPANDER"));
    expander.setContentLayout(contentOf(120, 200));
    // Switching to the opposite state first makes the second call a real change, so the result
    // does not depend on how the section was built.
    expander.setExpanded(!expand, false);
    expander.setExpanded(expand, hide);

    // An extra of -1 stands for a total of 0 rather than header - 1.
    const int total = extra < 0 ? 0 : headerHint(expander) + extra;
    QCOMPARE(expander.minimumHeight(), total);
    QCOMPARE(expander.maximumHeight(), total);
    QCOMPARE(expander.contentArea()->minimumHeight(), areaHeight);
    QCOMPARE(expander.contentArea()->maximumHeight(), areaHeight);
    QCOMPARE(expander.headerButton->arrowType(), arrow);
    QCOMPARE(expander.headerButton->isChecked(), expand);
}

void TestSettingContainers::sectionWithoutContentIgnoresRequests()
{
    // No content layout is set, so setExpanded leaves the sizes, arrow and check state as built
    // and sends nothing outward. minimumWidth stays 0 even though fitWidth is true.
    ControlCustomExpander expander("Section", nullptr, true);
    const int minHeight = expander.minimumHeight();
    const int maxHeight = expander.maximumHeight();
    RecordingContainer outer;
    expander.parentContainer = &outer;

    expander.setExpanded(true, false);

    QCOMPARE(expander.minimumHeight(), minHeight);
    QCOMPARE(expander.maximumHeight(), maxHeight);
    QCOMPARE(expander.minimumWidth(), 0);
    QCOMPARE(expander.headerButton->arrowType(), Qt::RightArrow);
    QVERIFY(!expander.headerButton->isChecked());
    QVERIFY(outer.requests.isEmpty());
}

void TestSettingContainers::secondContentReplacesFirstAndCollapses()
{
    ControlCustomExpander expander("Section", nullptr, false);
    expander.setContentLayout(contentOf(50, 40));
    // The QPointer turns null when setContentLayout deletes this layout.
    QPointer<QLayout> first = expander.contentArea()->layout();
    expander.setExpanded(true, false);

    // New content closes the section again: header + 8 and an empty area. When reopened, the area
    // takes the 90-high content plus 3, which gives 93.
    expander.setContentLayout(contentOf(50, 90));

    QVERIFY(first.isNull());
    QCOMPARE(expander.maximumHeight(), headerHint(expander) + 8);
    QCOMPARE(expander.contentArea()->maximumHeight(), 0);
    QVERIFY(!expander.headerButton->isChecked());
    expander.setExpanded(true, false);
    QCOMPARE(expander.contentArea()->maximumHeight(), 93);
}

void TestSettingContainers::widthIsFittedOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("fitWidth");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<int>("sectionWidth");
    QTest::addColumn<int>("areaWidth");

    // With fitWidth true the section always takes the content's 170 width, and the area does so
    // only while open. With fitWidth false neither width is set.
    QTest::newRow("fitted, open") << true << true << 170 << 170;
    QTest::newRow("fitted, closed") << true << false << 170 << 0;
    QTest::newRow("network dialog, open") << false << true << 0 << 0;
    QTest::newRow("network dialog, closed") << false << false << 0 << 0;
}

void TestSettingContainers::widthIsFittedOnlyWhenAsked()
{
    QFETCH(bool, fitWidth);
    QFETCH(bool, expand);
    QFETCH(int, sectionWidth);
    QFETCH(int, areaWidth);

    ControlCustomExpander expander("Section", nullptr, fitWidth);
    expander.setContentLayout(contentOf(170, 30));
    expander.setExpanded(expand, false);

    QCOMPARE(expander.minimumWidth(), sectionWidth);
    QCOMPARE(expander.contentArea()->minimumWidth(), areaWidth);
}

void TestSettingContainers::headerClickTogglesAndAsksOuterContainer()
{
    RecordingContainer outer;
    ControlCustomExpander expander("Section", nullptr, false);
    expander.parentContainer = &outer;
    expander.setContentLayout(contentOf(50, 60));

    // With 60-high content, opening gives header + 8 + 63 = header + 71. The second click closes
    // the section back to header + 8.
    expander.headerButton->click();
    QCOMPARE(expander.maximumHeight(), headerHint(expander) + 71);
    expander.headerButton->click();
    QCOMPARE(expander.maximumHeight(), headerHint(expander) + 8);

    // Closing an inner section still asks the outer one to open and refit.
    const QList<QPair<bool, bool>> expected{{true, false}, {true, false}};
    QCOMPARE(outer.requests, expected);
}

void TestSettingContainers::foreignParentEndsTheChain()
{
    // A plain QWidget is not a TaskBase and receives no request, yet the section still sizes
    // itself.
    QWidget plain;
    ControlCustomExpander expander("Section", nullptr, false);
    expander.parentContainer = &plain;
    expander.setContentLayout(contentOf(50, 60));

    expander.setExpanded(true, false);

    QCOMPARE(expander.maximumHeight(), headerHint(expander) + 71);
}

namespace {

// The xpath becomes the object name, name is the starting caption, and cname (name plus a CJK
// character) is the caption after retranslate.
TaskConfig containerRecord(const QString& tag)
{
    TaskConfig record;
    record.xpath = "/Job/Settings/" + tag;
    record.tagName = tag;
    record.name = tag;
    record.cname = tag + QString::fromUtf8("中");
    record.group = true;
    return record;
}

} // namespace

void TestSettingContainers::closingANestedSectionRefitsEveryLevel()
{
    // Each level's height is its own header + 8 plus its child section's full height + 3. For
    // example, middle = header + 8 + (header + 111) + 3 while inner is open.
    view::TaskExpander outer(containerRecord("Outer"));
    auto* middle = new view::TaskExpander(containerRecord("Middle"));
    auto* inner = new view::TaskExpander(containerRecord("Inner"));
    inner->setContentLayout(contentOf(50, 100));
    auto* middleContent = new QVBoxLayout;
    middleContent->setContentsMargins(0, 0, 0, 0);
    middleContent->setSpacing(0);
    middleContent->addWidget(inner);
    middle->setContentLayout(middleContent);
    auto* outerContent = new QVBoxLayout;
    outerContent->setContentsMargins(0, 0, 0, 0);
    outerContent->setSpacing(0);
    outerContent->addWidget(middle);
    outer.setContentLayout(outerContent);
    // The parentContainer links are set by hand so that requests climb from inner to middle to
    // outer.
    inner->parentContainer = middle;
    middle->parentContainer = &outer;

    inner->setExpanded(true, false);
    const int header = headerHint(*inner);
    QCOMPARE(inner->maximumHeight(), header + 111);
    QCOMPARE(middle->maximumHeight(), header + 8 + header + 111 + 3);
    QCOMPARE(outer.maximumHeight(), header + 8 + middle->maximumHeight() + 3);

    // Closing inner shrinks it to header + 8, and middle and outer refit around the smaller child
    // while staying open themselves.
    inner->headerButton->click();

    QCOMPARE(inner->maximumHeight(), header + 8);
    QCOMPARE(middle->maximumHeight(), header + 8 + header + 8 + 3);
    QCOMPARE(outer.maximumHeight(), header + 8 + middle->maximumHeight() + 3);
    QVERIFY(middle->headerButton->isChecked());
    QVERIFY(outer.headerButton->isChecked());
}

// Both retranslate(1) and retranslate(7) switch to cname. The group box starts with an empty
// title, while the expander starts with name.
void TestSettingContainers::containersShowCaptionsByLanguage()
{
    view::TaskExpander section(containerRecord("Section"));
    view::TaskGroupBox box(containerRecord("Box"));
    QCOMPARE(section.objectName(), QString("/Job/Settings/Section"));
    QCOMPARE(box.objectName(), QString("/Job/Settings/Box"));
    QCOMPARE(section.headerButton->text(), QString("Section"));
    QCOMPARE(box.title(), QString());

    section.retranslate(1);
    box.retranslate(1);
    QCOMPARE(section.headerButton->text(), QString::fromUtf8("Section中"));
    QCOMPARE(box.title(), QString::fromUtf8("Box中"));

    section.retranslate(7);
    box.retranslate(7);
    QCOMPARE(section.headerButton->text(), QString::fromUtf8("Section中"));
    QCOMPARE(box.title(), QString::fromUtf8("Box中"));
}

// The check box forwards requests to the widget stored in its checkBox's "ParentWidget" property.
// The group box asks for (false, true), but outer receives a single (true, false).
void TestSettingContainers::groupBoxPassesRequestsUpThroughACheckBox()
{
    RecordingContainer outer;
    TaskConfig flag = containerRecord("Flag");
    flag.group = false;
    flag.dataType = TaskDataType::Boolean;
    flag.widgetType = TaskWidgetType::CheckBox;
    flag.value = std::make_shared<view::XmlBoolean>(true);
    view::TaskCheckBox box(flag, {});
    box.checkBox->setProperty("ParentWidget", QVariant::fromValue<QWidget*>(&outer));
    view::TaskGroupBox dependent(containerRecord("Dependent"));
    dependent.parentContainer = &box;

    dependent.setExpanded(false, true);

    const QList<QPair<bool, bool>> expected{{true, false}};
    QCOMPARE(outer.requests, expected);
}

QTEST_MAIN(TestSettingContainers)
#include "tst_settingcontainers.moc"
