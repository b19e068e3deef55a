#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "SettingTestSupport.h"

#include "model/TaskManager.h"
#include "view/task/ControlCustomExpander.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/SettingsActivity.h"
#include "view/task/SettingsTreeBuilder.h"
#include "view/task/TaskCheckBox.h"
#include "view/task/TaskComBoxList.h"
#include "view/task/TaskContainers.h"
#include "view/task/TaskRadioButtonList.h"
#include "view/task/TaskSlider.h"
#include "view/task/TaskTextBox.h"
#include "view/task/LineEditEx.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include "Slack.h"

namespace {

constexpr int kParamIdRole = Qt::UserRole + 1000;

QByteArray templateFile(const QString& name)
{
    QFile file(qEnvironmentVariable("TEST_SOURCE_DIR") + "/data/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

template <class T>
T* widgetAt(const QString& path)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == path)
            if (auto* typed = qobject_cast<T*>(widget))
                return typed;
    return nullptr;
}

// The layout's widgets in order, by object name (rows by the name of what they hold).
QStringList layoutOrder(QLayout* layout)
{
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (!widget)
            continue;
        if (widget->objectName().isEmpty() && widget->layout() && widget->layout()->count() > 0
            && widget->layout()->itemAt(0)->widget())
            widget = widget->layout()->itemAt(0)->widget();
        names << widget->objectName().section('/', -1);
    }
    return names;
}

// Option children are hidden through their rows.
bool shownInItsWindow(QWidget* widget)
{
    return widget->isVisibleTo(widget->window());
}

} // namespace

class TestSettingsBuilder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void basicPassFillsTreeAndPages();
    void settingsAreBuiltFromTheirOwnElements();
    void containersPlaceTheirChildren();
    void advancedPassBuildsOnlyTheAdvancedGroup();
    void basicPassWritesItsDebugLines();
    void containerWithoutChineseCaptionStopsTheWalk();
    void captionsFollowTheChosenLanguage();
    void teardownAskedDuringBuildWaitsAndStopsIt();
    void withoutBuilderNothingIsBuilt();

private:
    bool load(const QByteArray& xml);
    bool buildBasic();

    QTreeWidget* m_tree = nullptr;
    std::vector<QWidget*> m_pages;
};

void TestSettingsBuilder::init()
{
    QSettings().remove("trans_path");
    view::RegisterSettingsTreeBuilder();
    model::TaskManager::Instance()->SetListWidth(600);
    m_tree = new QTreeWidget;
    m_pages.clear();
}

void TestSettingsBuilder::cleanup()
{
    model::TaskManager::Instance()->ClearWidgetLists();
    view::SettingGroupManager::Instance()->Clear();
    for (QWidget* page : m_pages)
        delete page;
    m_pages.clear();
    delete m_tree;
    model::TaskManager::Instance()->navigationItem = nullptr;
}

bool TestSettingsBuilder::load(const QByteArray& xml)
{
    model::TaskManager::Instance()->LoadTemplate(xml.toStdString(), "1.0");
    return true;
}

bool TestSettingsBuilder::buildBasic()
{
    return model::TaskManager::Instance()->BuildBasicSettings(m_pages, m_tree);
}

void TestSettingsBuilder::basicPassFillsTreeAndPages()
{
    load(templateFile("job_template_edges.xml"));
    QVERIFY(buildBasic());

    // One top-level item per enabled group of every section with `enable`.
    QCOMPARE(m_tree->topLevelItemCount(), 2);
    QTreeWidgetItem* basic = m_tree->topLevelItem(0);
    QCOMPARE(basic->text(0), QString("Basic Setting"));
    QCOMPARE(basic->data(0, kParamIdRole).toString(), QString("1210000"));
    QCOMPARE(m_tree->topLevelItem(1)->text(0), QString("Output Message"));
    QCOMPARE(model::TaskManager::Instance()->navigationItem, basic);

    // Icon groups are child items and registered; one whose children are all disabled
    // keeps its item but makes no page.
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    QCOMPARE(basic->childCount(), 2);
    QCOMPARE(basic->child(0)->text(0), QString("Image Quality"));
    QCOMPARE(store->TreeItem("1211000"), basic->child(0));
    QCOMPARE(store->TreeItem("1212000"), basic->child(1));
    QVERIFY(!store->GroupPage("1212000"));

    QWidget* page = store->GroupPage("1211000");
    QVERIFY(qobject_cast<view::TaskExpander*>(page));
    QCOMPARE(m_pages, std::vector<QWidget*>{page});
    QVERIFY(page->isHidden());

    // Settings of the second section carry its own path.
    QVERIFY(widgetAt<view::TaskTextBox>("/Job/Second/OutputMessage/Separator"));
    QVERIFY(store->ParamWidget("2100001"));
    // Disabled groups and sections without `enable` build nothing.
    QVERIFY(!widgetAt<QWidget>("/Job/Settings/Disabled/Never"));
    QVERIFY(!widgetAt<QWidget>("/Job/Factory/Calibration/Offset"));
    QVERIFY(!widgetAt<QWidget>("/Job/Settings/Advanced/Gapped"));
    // Settings directly under a top-level group are built and registered, on no page.
    auto* topFlag = widgetAt<view::TaskCheckBox>("/Job/Settings/Basic/TopFlag");
    QVERIFY(topFlag);
    QCOMPARE(store->ParamWidget("1210001"), topFlag);

    // Radio lists are never registered; every other setting widget is.
    QVERIFY(!store->ParamWidget("1211101"));
    QVERIFY(qobject_cast<view::TaskComBoxList*>(store->ParamWidget("1211001")));
    QVERIFY(store->ParamWidget("1211102"));

    // Every setting and container is translatable, the containers included.
    const auto& translatables = model::TaskManager::Instance()->translatables;
    QVERIFY(std::find(translatables.begin(), translatables.end(),
                      static_cast<ITranslatable*>(static_cast<view::TaskExpander*>(page)))
            != translatables.end());

    // The unshown top-level container goes with the next clearing of the widget lists.
    QPointer<QWidget> topContainer = topFlag->parentWidget();
    QVERIFY(topContainer);
    model::TaskManager::Instance()->ClearWidgetLists();
    QVERIFY(topContainer.isNull());
    QVERIFY(page); // pages are the main window's to keep
}

void TestSettingsBuilder::settingsAreBuiltFromTheirOwnElements()
{
    load(templateFile("job_template_edges.xml"));
    QVERIFY(buildBasic());
    const QString base = "/Job/Settings/Basic/ImageQuality/";

    // Two settings share an id: each keeps its own element; the registry keeps the later.
    auto* first = widgetAt<view::TaskSpinBox>(base + "First");
    auto* second = widgetAt<view::TaskSpinBox>(base + "Second");
    QVERIFY(first && second);
    QCOMPARE(first->spinBox->value(), 1);
    QCOMPARE(second->spinBox->value(), 2);
    QCOMPARE(first->label->text(), QString("First Twin"));
    QCOMPARE(view::SettingGroupManager::Instance()->ParamWidget("1211007"), second);
    // A non-numeric id reads as 0, the document element's id: still its own setting.
    QVERIFY(widgetAt<view::TaskCheckBox>(base + "OddId"));

    // Mixed-case keywords, gapped ids, a Chinese value, and kinds the widgets cannot take.
    auto* combo = widgetAt<view::TaskComBoxList>(base + "Gapped");
    QVERIFY(combo);
    QCOMPARE(combo->comboBox->currentText(), QString("Five"));
    QCOMPARE(widgetAt<view::TaskTextBox>(base + "ReaderName")->lineEdit->text(), QString::fromUtf8("读码器 一号"));
    QVERIFY(!widgetAt<QWidget>(base + "Level"));
    QVERIFY(!widgetAt<QWidget>(base + "Missing"));
    QCOMPARE(widgetAt<view::TaskTextBox>(base + "Ratio")->lineEdit->text(), QString());
    auto* modes = widgetAt<view::TaskCheckBoxList>(base + "Mode");
    QVERIFY(modes);
    QCOMPARE(modes->groupBox->property("_last_value_").toString(), QString());
}

void TestSettingsBuilder::containersPlaceTheirChildren()
{
    load(templateFile("job_template_edges.xml"));
    QVERIFY(buildBasic());
    const QString base = "/Job/Settings/Basic/ImageQuality/";

    auto* options = widgetAt<view::TaskGroupBox>(base + "Options");
    QVERIFY(options);
    // The radio list and its option children are siblings, in the list's order.
    QCOMPARE(layoutOrder(options->layout()), (QStringList{"Gapped", "ForOne", "ForFive", "After"}));
    QVERIFY(!shownInItsWindow(widgetAt<QWidget>(base + "Options/Gapped/ForOne")));
    QVERIFY(shownInItsWindow(widgetAt<QWidget>(base + "Options/Gapped/ForFive")));

    auto* page = qobject_cast<view::TaskExpander*>(view::SettingGroupManager::Instance()->GroupPage("1211000"));
    QCOMPARE(options->parentContainer, page);
    QCOMPARE(layoutOrder(page->contentArea()->layout()),
             (QStringList{"Gapped", "", "Ratio", "Mode", "", "ReaderName", "First", "Second", "OddId", "", "Options",
                          "Shown"}));
    // Settings the factory cannot make leave empty rows; disabled ones and those without
    // `widget` leave nothing.
    // The radio buttons of option children learn their container.
    auto* radios = widgetAt<view::TaskRadioButtonList>(base + "Options/Gapped");
    for (QRadioButton* button : radios->groupBox->findChildren<QRadioButton*>().mid(0, 2))
        QCOMPARE(button->property("ParentWidget").value<QWidget*>(), static_cast<QWidget*>(options));
    // A pass-through element shows only its first child.
    QVERIFY(widgetAt<view::TaskSpinBox>(base + "PassThrough/Shown"));
    QVERIFY(!widgetAt<QWidget>(base + "PassThrough/NotShown"));
}

void TestSettingsBuilder::advancedPassBuildsOnlyTheAdvancedGroup()
{
    load(templateFile("job_template_edges.xml"));
    std::vector<QWidget*> widgets;
    QVERIFY(model::TaskManager::Instance()->BuildAdvancedSettings(widgets));
    QCOMPARE(int(widgets.size()), 1);
    m_pages = widgets;
    QVERIFY(!widgetAt<QWidget>("/Job/Settings/Basic/TopFlag"));
    QCOMPARE(m_tree->topLevelItemCount(), 0);

    // No container collects siblings here: the list and its children share its row.
    const QString base = "/Job/Settings/Advanced/Gapped";
    auto* list = widgetAt<view::TaskRadioButtonList>(base);
    QVERIFY(list);
    QVERIFY(widgets.front()->isAncestorOf(list));
    const QStringList children{"ForOne", "ForFive", "ForNine", "Surplus"};
    QList<bool> hidden;
    for (const QString& child : children) {
        QWidget* widget = widgetAt<view::TaskSpinBox>(base + "/" + child);
        QVERIFY(widget && widgets.front()->isAncestorOf(widget));
        hidden << !shownInItsWindow(widget);
    }
    // Value 9 is the third option; the child beyond the last option stays hidden.
    QCOMPARE(hidden, (QList<bool>{true, true, false, true}));
}

void TestSettingsBuilder::basicPassWritesItsDebugLines()
{
    load(templateFile("job_template_edges.xml"));
    fixture::MessageLog messages;
    QVERIFY(buildBasic());
    const QString base = "/Job/Settings/Basic/ImageQuality/";
    QVERIFY(messages.contains("##### EMPTY XPATH : " + base + "NoWidget"));
    QVERIFY(messages.contains("unknown widget type : ledbutton"));
    QVERIFY(messages.contains(base + "First took "));
    QCOMPARE(messages.count("milliseconds"), messages.count(" took "));
    QVERIFY(messages.contains(base + "Off took "));
    QVERIFY(!messages.contains(base + "NoWidget took"));
}

void TestSettingsBuilder::containerWithoutChineseCaptionStopsTheWalk()
{
    load(R"(<Job paramId="0"><S paramId="1" enable="">
        <G1 paramId="10000" enable="true" group="true" name="Image Quality" cname="1">
          <Page paramId="11000" enable="true" group="true" name="Image Quality" cname="2">
            <A paramId="11001" enable="true" widget="spinbox" datatype="integer" min="0" max="9" step="1" name="A" cname="A"><value>1</value></A>
          </Page>
        </G1>
        <G2 paramId="20000" enable="true" group="true" name="Output Message" cname="3">
          <Page paramId="21000" enable="true" group="true" name="Image Quality" cname="4">
            <B paramId="21001" enable="true" widget="spinbox" datatype="integer" min="0" max="9" step="1" name="B" cname="B"><value>1</value></B>
          </Page>
          <Broken paramId="22000" enable="true" group="true" name="Broken">
            <C paramId="22001" enable="true" widget="spinbox" datatype="integer" min="0" max="9" step="1" name="C" cname="C"><value>1</value></C>
          </Broken>
        </G2>
      </S></Job>)");
    QTest::ignoreMessage(QtWarningMsg, "invalid DomElement");
    QVERIFY(!buildBasic());

    // The first group's page stays; what the broken group registered stays in the store.
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    QCOMPARE(m_pages, std::vector<QWidget*>{store->GroupPage("11000")});
    QVERIFY(store->GroupPage("21000"));
}

void TestSettingsBuilder::captionsFollowTheChosenLanguage()
{
    QSettings().setValue("trans_path", 1);
    load(templateFile("job_template_edges.xml"));
    QVERIFY(buildBasic());
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QString::fromUtf8("基本设置"));
    QCOMPARE(m_tree->topLevelItem(0)->child(0)->text(0), QString::fromUtf8("图像质量"));

    for (ITranslatable* widget : model::TaskManager::Instance()->translatables)
        widget->retranslate(1);
    auto* page = qobject_cast<view::TaskExpander*>(view::SettingGroupManager::Instance()->GroupPage("1211000"));
    QCOMPARE(page->headerButton->text(), QString::fromUtf8("图像质量"));
    auto* combo = widgetAt<view::TaskComBoxList>("/Job/Settings/Basic/ImageQuality/Gapped");
    QCOMPARE(combo->comboBox->itemText(1), QString::fromUtf8("五"));
}

void TestSettingsBuilder::teardownAskedDuringBuildWaitsAndStopsIt()
{
    load(templateFile("job_template_edges.xml"));
    bool tornDown = false;
    bool busyWhenTornDown = true;
    // Queued before the build: the first event point of the build runs it.
    QTimer::singleShot(0, [&] {
        view::SettingsActivity::RequestTeardown([&] {
            busyWhenTornDown = view::SettingsActivity::Busy();
            model::TaskManager::Instance()->ClearWidgetLists();
            view::SettingGroupManager::Instance()->Clear();
            for (QWidget* page : m_pages)
                delete page;
            m_pages.clear();
            m_tree->clear();
            tornDown = true;
        });
    });

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("being torn down"));
    const bool built = buildBasic();

    QVERIFY(!built);
    QVERIFY(!tornDown);
    QTRY_VERIFY(tornDown);
    QVERIFY(!busyWhenTornDown);
    QVERIFY(!view::SettingsActivity::TeardownPending());
}

void TestSettingsBuilder::withoutBuilderNothingIsBuilt()
{
    model::TaskManager::Instance()->SetSettingsBuilder(nullptr);
    load(templateFile("job_template_edges.xml"));
    QVERIFY(buildBasic());
    QCOMPARE(m_tree->topLevelItemCount(), 0);
    QVERIFY(m_pages.empty());
}

QTEST_MAIN(TestSettingsBuilder)
#include "tst_settingsbuilder.moc"
