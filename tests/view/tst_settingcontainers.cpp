#include "view/task/ControlCustomExpander.h"
#include "view/task/TaskBase.h"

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
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    auto* filler = new QWidget;
    filler->setFixedSize(width, height);
    layout->addWidget(filler);
    return layout;
}

int headerHint(const ControlCustomExpander& expander)
{
    return expander.headerButton->sizeHint().height();
}

// A container that records the refit requests reaching it.
class RecordingContainer : public QWidget, public view::TaskBase
{
public:
    RecordingContainer()
        : view::TaskBase(TaskConfig())
    {
    }
    void value(std::shared_ptr<view::XmlTypeBase>&) override {}
    void valueChanged() override {}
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
};

void TestSettingContainers::sectionHeightFollowsContent_data()
{
    QTest::addColumn<bool>("expand");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("extra");     // beyond the header's own size hint
    QTest::addColumn<int>("areaHeight");
    QTest::addColumn<Qt::ArrowType>("arrow");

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
    expander.setExpanded(!expand, false);
    expander.setExpanded(expand, hide);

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
    QPointer<QLayout> first = expander.contentArea()->layout();
    expander.setExpanded(true, false);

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
    QWidget plain;
    ControlCustomExpander expander("Section", nullptr, false);
    expander.parentContainer = &plain;
    expander.setContentLayout(contentOf(50, 60));

    expander.setExpanded(true, false);

    QCOMPARE(expander.maximumHeight(), headerHint(expander) + 71);
}

QTEST_MAIN(TestSettingContainers)
#include "tst_settingcontainers.moc"
