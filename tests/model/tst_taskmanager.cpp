/*
 * Exercises model::TaskManager through its public members and the private data that Private()
 * exposes. The tests cover the singleton and its worker thread, and how LoadTemplate turns job
 * template XML into a paramId index, a tree of IndexNode values and list-type tables. They also
 * cover the version check and what survives malformed or hostile input. indexedIds and treeText
 * flatten the loaded state into forms that QCOMPARE can check. Every test except the singleton
 * check builds its own TaskManager, so no test sees another test's template.
 */
#include "model/TaskManagerPimpl.h"
#include "view/task/ITranslatable.h"

#include <QFile>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <set>

using model::TaskManager;

namespace {

// Reads data/job_template.xml under the TEST_SOURCE_DIR environment variable. qFatal aborts the
// whole run when the file cannot be opened, so a missing fixture never shows up as an empty
// template.
std::string fixture()
{
    QFile file(qEnvironmentVariable("TEST_SOURCE_DIR") + "/data/job_template.xml");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("job template fixture missing");
    return file.readAll().toStdString();
}

// An ordered set lets two loads be compared with == whatever iteration order paramIndex has.
std::set<int> indexedIds(const TaskManager& manager)
{
    std::set<int> ids;
    for (const auto& entry : manager.Private().paramIndex)
        ids.insert(entry.first);
    return ids;
}

// Writes the id first, then the children in brackets, joined by commas. Leaves get no brackets.
// For example, root 0 with children 10 (which holds 20 and 30(31)) and 40 gives
// "0(10(20,30(31)),40)".
QString treeText(const model::IndexNode& node)
{
    QString text = QString::number(node.paramId);
    if (!node.children.empty()) {
        QStringList children;
        for (const auto& child : node.children)
            children << treeText(child);
        text += "(" + children.join(",") + ")";
    }
    return text;
}

// Matches the debug line LoadTemplate prints when parsing fails: any error text, then the row and
// column in brackets.
const QRegularExpression kParseFailure("^Failed to analyze template : .+ at \\(\\d+, \\d+\\)$");

// Checks that QThread::currentThread() inside a job posted to `thread` is that thread.
QThread* runOn(QThread* thread)
{
    QThread* ranOn = nullptr;
    QObject receiver;
    receiver.moveToThread(thread);
    // BlockingQueuedConnection makes this call wait until the lambda has run in the receiver's
    // thread. It blocks for good if that thread runs no event loop.
    QMetaObject::invokeMethod(
        &receiver, [&] { ranOn = QThread::currentThread(); }, Qt::BlockingQueuedConnection);
    return ranOn;
}

// Shows the current text for one language by copying translations[languageId], which comes from
// ITranslatable, into shown.
class Caption : public ITranslatable
{
public:
    void retranslate(int languageId) override { shown = translations[languageId]; }
    QString shown;
};

} // namespace

class TestTaskManager : public QObject
{
    Q_OBJECT

private slots:
    void instanceAndWorkerThread();
    void fixtureLoads();
    void versionComparison_data();
    void versionComparison();
    void indexing_data();
    void indexing();
    void listTypes();
    void emptyListType();
    void parseErrorKeepsPreviousTemplate();
    void hostileTemplatesAreRefused_data();
    void hostileTemplatesAreRefused();
    void sharedMembers();
    void learnDialogPosition();
    void signalsCarryDefaults();
};

// Instance must hand back the same pointer each time. A fresh manager has a running worker thread,
// root id -1, list width 0, null window pointers and changed cleared.
void TestTaskManager::instanceAndWorkerThread()
{
    TaskManager* manager = TaskManager::Instance();
    QCOMPARE(TaskManager::Instance(), manager);
    QVERIFY(manager->workerThread.isRunning());
    // Confirms that work posted to workerThread really runs in that thread.
    QCOMPARE(runOn(&manager->workerThread), &manager->workerThread);
    QCOMPARE(manager->Private().indexRoot.paramId, -1);
    QCOMPARE(manager->Private().listWidth, 0);
    QVERIFY(!manager->asciiBoard);
    QVERIFY(!manager->outputTypePicker);
    QVERIFY(!manager->navigationItem);
    QVERIFY(!manager->mainWindow);
    QVERIFY(!manager->changed);

    // A manager of its own ends its thread when it goes.
    QThread* thread = nullptr;
    {
        TaskManager local;
        thread = &local.workerThread;
        // A stand-alone manager gets its own thread, which already has an event dispatcher, so
        // runOn cannot hang on it.
        QVERIFY(local.workerThread.eventDispatcher());
        QCOMPARE(runOn(thread), thread);
        QVERIFY(&local != manager);
    }
}

void TestTaskManager::fixtureLoads()
{
    TaskManager manager;
    // "3.2.0" must equal the first value of the element indexed as paramId 1 in the fixture
    // (checked again in parseErrorKeepsPreviousTemplate).
    QVERIFY(manager.LoadTemplate(fixture(), "3.2.0"));
    const auto& d = manager.Private();
    // The fixture's root carries paramId 0 and has four indexed child elements.
    QCOMPARE(d.indexRoot.paramId, 0);
    QCOMPARE(d.indexRoot.children.size(), size_t(4));
    const std::set<int> ids = indexedIds(manager);
    for (int id :
         {0, 1, 101, 1000000, 1100000, 1110001, 1210000, 1213001, 1230000, 1242002, 1900000, 1910002, 2100003, 3100001})
        QVERIFY2(ids.count(id), qPrintable(QString::number(id)));
    QVERIFY(!ids.count(1910009));
    QCOMPARE(d.paramIndex.at(1210000).toElement().attribute("name"), QString("Image Settings Group 1"));
    QCOMPARE(d.listTypes.size(), size_t(11));
    // List values are keyed by each enumeration's id attribute, so at(1) is the entry with id 1,
    // not the second entry.
    QCOMPARE(d.listTypes.at("TriggerModezh").values.at(1), std::string("外部触发"));
    QCOMPARE(d.listTypes.at("OutputInterface").values.size(), size_t(3));
    QCOMPARE(d.listTypes.at("OutputInterface").values.at(2), std::string("TCP Server"));
    QCOMPARE(d.listTypes.at("BaudRate").listName, std::string("Baud Rate"));
    QCOMPARE(d.document.documentElement().tagName(), QString("Job"));
}

// Together the rows pin down the version rule. The element indexed as paramId 1 must have a first
// value child whose text equals the argument exactly: no trimming, case-sensitive, and later value
// children do not count. That element must be reachable through indexed ancestors, and it may be
// the root itself. An empty value child matches an empty string.
void TestTaskManager::versionComparison_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("matches");

    const QString doc = "<J paramId='0'><S paramId='10'><V paramId='1'><value>V2.1a</value>"
                        "<value>other</value></V></S></J>";
    QTest::newRow("equal") << doc << "V2.1a" << true;
    QTest::newRow("trailing space") << doc << "V2.1a " << false;
    QTest::newRow("letter case") << doc << "v2.1a" << false;
    QTest::newRow("extra component") << doc << "V2.1a.0" << false;
    QTest::newRow("second value") << doc << "other" << false;
    QTest::newRow("empty") << doc << "" << false;
    QTest::newRow("value text untrimmed") << "<J paramId='0'><V paramId='1'><value> 1.0 </value></V></J>"
                                          << "1.0" << false;
    QTest::newRow("empty value") << "<J paramId='0'><V paramId='1'><value/></V></J>"
                                 << "" << true;
    QTest::newRow("no value child") << "<J paramId='0'><V paramId='1'>1.0</V></J>"
                                    << "1.0" << false;
    QTest::newRow("no id 1") << "<J paramId='0'><V paramId='2'><value>1.0</value></V></J>"
                             << "1.0" << false;
    QTest::newRow("id 1 not indexed") << "<J paramId='0'><X><V paramId='1'><value>1.0</value></V></X></J>"
                                      << "1.0" << false;
    QTest::newRow("root without paramId") << "<J><V paramId='1'><value>1.0</value></V></J>"
                                          << "1.0" << false;
    QTest::newRow("version on the root") << "<J paramId='1'><value>7</value></J>"
                                         << "7" << true;
}

void TestTaskManager::versionComparison()
{
    QFETCH(QString, xml);
    QFETCH(QString, version);
    QFETCH(bool, matches);
    TaskManager manager;
    // A fresh manager per row keeps each result tied to that row's template alone.
    QCOMPARE(manager.LoadTemplate(xml.toStdString(), version.toStdString()), matches);
}

// Only elements with a paramId attribute enter the tree. An element without one cuts off its whole
// subtree, so 5 and 7 vanish even though they carry ids. A non-numeric id reads as 0, and text and
// comment nodes are skipped. A root without paramId leaves the root at -1 and nothing indexed.
void TestTaskManager::indexing_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("tree");

    QTest::newRow("layers") << "<J paramId='0'><S paramId='10'><G paramId='20'/><G paramId='30'>"
                               "<A paramId='31'/></G></S><T paramId='40'/></J>"
                            << "0(10(20,30(31)),40)";
    QTest::newRow("unindexed parent hides subtree")
        << "<J paramId='0'><X><A paramId='5'/></X><B paramId='6'><Y><C paramId='7'/></Y></B></J>"
        << "0(6)";
    QTest::newRow("not a number reads 0") << "<J paramId='0'><A paramId='x9'/></J>"
                                          << "0(0)";
    QTest::newRow("comments and text skipped") << "<J paramId='0'>text<!-- c --><A paramId='3'/></J>"
                                               << "0(3)";
    QTest::newRow("root without paramId") << "<J><A paramId='3'/></J>"
                                          << "-1";
}

void TestTaskManager::indexing()
{
    QFETCH(QString, xml);
    QFETCH(QString, tree);
    TaskManager manager;
    // None of these templates defines list types, so LoadTemplate must log "empty list type".
    // ignoreMessage fails the row if that line never arrives.
    QTest::ignoreMessage(QtDebugMsg, "empty list type");
    // The empty version never matches, so the return value is ignored; the index is built
    // regardless.
    manager.LoadTemplate(xml.toStdString(), "");
    QCOMPARE(treeText(manager.Private().indexRoot), tree);
    if (tree == "-1")
        QVERIFY(manager.Private().paramIndex.empty());
}

void TestTaskManager::listTypes()
{
    TaskManager manager;
    // A later element with the same id replaces the earlier one in the index.
    const std::string xml = "<J paramId='0'><A paramId='1' tag='first'><value>1</value></A>"
                            "<B paramId='1' tag='second'><value>2</value></B>"
                            "<listtype>"
                            "<Mode><listname>Mode</listname><list><enumeration id='1'><value>one</value></enumeration>"
                            "<enumeration id='1'><value>uno</value></enumeration>"
                            "<enumeration id='z'><value>zero</value></enumeration></list></Mode>"
                            "<Mode><listname>Other</listname><list><enumeration id='5'><value>five</value>"
                            "</enumeration></list></Mode>"
                            "<NoName><list><enumeration id='0'><value>x</value></enumeration></list></NoName>"
                            "<NoEntries><listname>Empty</listname><list/></NoEntries>"
                            "<Deep><listname>Deep</listname><list><a><b><enumeration id='2'><value>two</value>"
                            "</enumeration></b></a></list></Deep>"
                            "</listtype><listtype><Late><listname>Late</listname><list><enumeration id='0'>"
                            "<value>late</value></enumeration></list></Late></listtype></J>";
    // Duplicate paramIds: the index keeps the later element, while the tree keeps a node for each.
    // For list types, the first definition of a tag wins, so the second Mode is dropped whole.
    // Within a list, the first entry for a repeated id wins, and id "z" reads as 0. Entries
    // without listname or without enumerations are dropped. Enumerations nested below list are
    // still found, and only the first listtype section is read, so Late is absent.
    QVERIFY(manager.LoadTemplate(xml, "2"));
    const auto& d = manager.Private();
    QCOMPARE(d.paramIndex.at(1).toElement().attribute("tag"), QString("second"));
    QCOMPARE(treeText(d.indexRoot), QString("0(1,1)"));
    QCOMPARE(d.listTypes.size(), size_t(2));
    const model::ListType& mode = d.listTypes.at("Mode");
    QCOMPARE(mode.listName, std::string("Mode"));
    QCOMPARE(mode.values.size(), size_t(2));
    QCOMPARE(mode.values.at(1), std::string("one"));
    QCOMPARE(mode.values.at(0), std::string("zero"));
    QCOMPARE(d.listTypes.at("Deep").values.at(2), std::string("two"));
}

void TestTaskManager::emptyListType()
{
    TaskManager manager;
    QTest::ignoreMessage(QtDebugMsg, "empty list type");
    // An empty listtype yields no tables and the debug line, yet the load still succeeds because
    // the version matches.
    QVERIFY(manager.LoadTemplate("<J paramId='1'><value>1</value><listtype/></J>", "1"));
    QVERIFY(manager.Private().listTypes.empty());
}

void TestTaskManager::parseErrorKeepsPreviousTemplate()
{
    TaskManager manager;
    QVERIFY(manager.LoadTemplate(fixture(), "3.2.0"));
    const std::set<int> ids = indexedIds(manager);
    const QString tree = treeText(manager.Private().indexRoot);

    // The mismatched closing tag sits on the second line, after the newline, so the reported row
    // must be 2.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to analyze template : .+ at \\(2, \\d+\\)$"));
    QVERIFY(!manager.LoadTemplate("<J paramId='0'>\n<A paramId='1'></B></J>", ""));

    const auto& d = manager.Private();
    // A failed parse must leave the earlier index, tree and list tables exactly as they were.
    QCOMPARE(indexedIds(manager), ids);
    QCOMPARE(treeText(d.indexRoot), tree);
    QCOMPARE(d.listTypes.size(), size_t(11));
    // The index still points into a live document.
    QCOMPARE(d.document.documentElement().tagName(), QString("Job"));
    QCOMPARE(d.paramIndex.at(1).firstChildElement("value").text(), QString("3.2.0"));
    // Index nodes must still belong to the kept document, not to the discarded one.
    QCOMPARE(d.paramIndex.at(1).ownerDocument(), d.document);

    // A version mismatch is no parse error: the new template stays loaded.
    QVERIFY(!manager.LoadTemplate("<J paramId='1'><value>9</value></J>", "8"));
    // The mismatched template replaced the fixture: its root is paramId 1 with no children.
    QCOMPARE(treeText(manager.Private().indexRoot), QString("1"));
}

void TestTaskManager::hostileTemplatesAreRefused_data()
{
    QTest::addColumn<QByteArray>("xml");

    // Builds 200000 nested elements that each carry a paramId, so a recursive walk over them would
    // be very deep.
    const int depth = 200000;
    QByteArray deep;
    deep.reserve(depth * 16);
    for (int i = 0; i < depth; ++i)
        deep += "<a paramId='1'>";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    QTest::newRow("deeply nested") << deep;

    // Ten entity levels, each referring to the one before it ten times, expand the 20-character
    // base entity by a factor of ten billion.
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE J [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaa'>";
    QByteArray previous = "a";
    for (int level = 0; level < 10; ++level) {
        const QByteArray name = "e" + QByteArray::number(level);
        laughs += "<!ENTITY " + name + " '" + QByteArray("&" + previous + ";").repeated(10) + "'>";
        previous = name;
    }
    laughs += "]><J paramId='1'><value>&" + previous + ";</value></J>";
    QTest::newRow("entity expansion") << laughs;

    QByteArray huge = "<J paramId='1'><value>";
    // A single value of 65 MiB.
    huge += QByteArray(65 * 1024 * 1024, 'x');
    huge += "</value></J>";
    QTest::newRow("too large") << huge;

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("\x01\x02 garbage", 11);
    QTest::newRow("truncated") << QByteArray("<J paramId='1'><value>1</va");
}

void TestTaskManager::hostileTemplatesAreRefused()
{
    QFETCH(QByteArray, xml);
    TaskManager manager;
    // Loads a small valid template first so the check after the refusal can prove it survived.
    QVERIFY(manager.LoadTemplate("<J paramId='1'><value>1</value><listtype/></J>", "1"));
    QTest::ignoreMessage(QtDebugMsg, kParseFailure);
    QElapsedTimer timer;
    timer.start();
    // Every row must be refused as a parse failure, logging the kParseFailure line.
    QVERIFY(!manager.LoadTemplate(xml.toStdString(), "1"));
    // Each refusal must finish within ten seconds.
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(treeText(manager.Private().indexRoot), QString("1"));
}

// ClearChangedFlag resets changed, SetListWidth stores the width in the private data, and
// ClearWidgetLists empties translatables.
void TestTaskManager::sharedMembers()
{
    TaskManager manager;
    manager.changed = true;
    manager.ClearChangedFlag();
    QVERIFY(!manager.changed);

    manager.SetListWidth(640);
    QCOMPARE(manager.Private().listWidth, 640);

    Caption first;
    Caption second;
    first.addTranslation(0, "A");
    // A second translation for the same language id is kept out: "A" stays, as the next checks
    // show.
    first.addTranslation(0, "B");
    first.addTranslation(1, "甲");
    first.retranslate(0);
    QCOMPARE(first.shown, QString("A"));
    first.retranslate(1);
    QCOMPARE(first.shown, QString("甲"));
    manager.translatables = {&first, &second};
    manager.ClearWidgetLists();
    QVERIFY(manager.translatables.empty());

    manager.font = QFont("Times New Roman", 12);
    QCOMPARE(manager.font.pointSize(), 12);
}

// With no mainWindow, LearnDialogPosition returns (0,0) and logs "0 1111 0". With a window that
// holds a child named scrollArea_control, it returns that panel's global left edge a third of the
// way down and logs the x and y around 1111.
void TestTaskManager::learnDialogPosition()
{
    TaskManager manager;
    QTest::ignoreMessage(QtDebugMsg, "0 1111 0");
    QCOMPARE(manager.LearnDialogPosition(), QPoint(0, 0));

    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* spacer = new QWidget(&window);
    // The spacer pushes the panel down by 100 pixels, so the expected point is not simply the
    // window's top.
    spacer->setFixedHeight(100);
    auto* panel = new QScrollArea(&window);
    panel->setObjectName("scrollArea_control");
    layout->addWidget(spacer);
    layout->addWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::waitMs(5000)));
    manager.mainWindow = &window;

    const QPoint expected = panel->mapToGlobal(QPoint(0, panel->height() / 3));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("%1 1111 %2").arg(expected.x()).arg(expected.y())));
    QCOMPARE(manager.LearnDialogPosition(), expected);
}

void TestTaskManager::signalsCarryDefaults()
{
    TaskManager manager;
    // Both bool parameters of Signal_UpdateImgShow default to false, which the first recorded
    // argument list shows.
    QSignalSpy images(&manager, &TaskManager::Signal_UpdateImgShow);
    QSignalSpy expander(&manager, &TaskManager::Signal_RefreshExpander);
    emit manager.Signal_UpdateImgShow();
    emit manager.Signal_UpdateImgShow(true, true);
    emit manager.Signal_RefreshExpander();
    QCOMPARE(images.count(), 2);
    QCOMPARE(images.at(0), (QVariantList{false, false}));
    QCOMPARE(images.at(1), (QVariantList{true, true}));
    QCOMPARE(expander.count(), 1);
}

QTEST_MAIN(TestTaskManager)
#include "tst_taskmanager.moc"
