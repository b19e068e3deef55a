/*
 * Checks ReadTaskConfig, which turns one setting element of a job XML into a TaskConfig record.
 * The record holds numeric data and widget type codes, a handful of flags, and a typed value
 * object. Data-driven rows pass small inline XML through parse, then compare the codes, the flags
 * and the value's toPairs output. Rejected input must throw with the message "invalid DomElement".
 * The last test reads every setting in a shared fixture file and counts the distinct codes. parse
 * leaves its QDomDocument with the caller, so each element stays usable only while that document
 * lives.
 */
#include "view/task/TaskConfig.h"

#include <QDomDocument>
#include <QFile>
#include <QtTest>

#include <functional>

using namespace view;

namespace {

// Parses without namespace processing and returns the root element. Malformed test XML aborts the
// whole run through qFatal, because a broken fixture is an error in the test rather than in the
// reader.
QDomElement parse(QDomDocument& doc, const QString& xml)
{
    QString message;
    if (!doc.setContent(xml, false, &message))
        qFatal("bad test XML: %s", qPrintable(message));
    return doc.documentElement();
}

// Returns the what() text of the exception ReadTaskConfig throws, or an empty string when reading
// succeeds. A missing throw therefore shows up as a failed string comparison rather than a crash.
// The document lives in this frame for the whole call.
QString failureOf(const QString& xml)
{
    QDomDocument doc;
    const QDomElement element = parse(doc, xml);
    try {
        ReadTaskConfig("/A", element);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Flattens the value into (text, tag) pairs. A config with no value object yields an empty list,
// which happens for the data type 8 rows.
XmlPairs pairsOf(const TaskConfig& config)
{
    XmlPairs pairs;
    if (config.value)
        config.value->toPairs(pairs);
    return pairs;
}

} // namespace

// Lets values_data use XmlPairs as a column type.
Q_DECLARE_METATYPE(view::XmlPairs)

class TestTaskConfig : public QObject
{
    Q_OBJECT

private slots:
    void codes_data();
    void codes();
    void values_data();
    void values();
    void recordFields();
    void failures_data();
    void failures();
    void boxKeepsItsElements();
    void pairReadsItsChildren();
    void fixtureSettingsAllRead();
};

void TestTaskConfig::codes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<int>("widgetType");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("enable");

    // Every row carries both name and cname, which failures_data shows are required attributes.
    const QString names = QStringLiteral(" name='N' cname='C'");
    auto setting = [&](const QString& attributes) { return QStringLiteral("<S%1 %2/>").arg(names, attributes); };
    // Keywords are matched without regard to case: 'SpinBox' and 'INTEGER' give the same codes 1
    // and 5 as the lower-case spellings.
    QTest::newRow("mixed case keywords") << setting("widget='SpinBox' datatype='INTEGER'") << 1 << 5 << false << false;
    // A group attribute, even with the value 'false', takes precedence over widget and datatype.
    // The codes become 8 and 0 and the group flag stays false.
    QTest::newRow("group false wins over widget")
        << setting("group='false' widget='spinbox' datatype='integer'") << 8 << 0 << false << false;
    // The group flag accepts 'TRUE', so its comparison ignores case.
    QTest::newRow("group TRUE") << setting("group='TRUE'") << 8 << 0 << true << false;
    QTest::newRow("enable True") << setting("enable='True' widget='checkbox' datatype='boolean'") << 0 << 2 << false
                                 << true;
    // Only the word true, in any case, turns enable on. '1' here and 'true ' with a trailing space
    // on the next row both read as false.
    QTest::newRow("enable 1") << setting("enable='1' widget='checkbox' datatype='boolean'") << 0 << 2 << false << false;
    QTest::newRow("enable with space") << setting("enable='true ' widget='slider' datatype='integer'") << 1 << 4
                                       << false << false;
    // A datatype of 'text' and a missing datatype both give 8, the data type that codes() checks
    // has no value object.
    QTest::newRow("datatype text") << setting("widget='textbox' datatype='text'") << 8 << 6 << false << false;
    QTest::newRow("no datatype") << setting("widget='textbox'") << 8 << 6 << false << false;
    QTest::newRow("radiobutton list") << setting("widget='radiobutton' datatype='list'") << 2 << 1 << false << false;
    QTest::newRow("combobox") << setting("widget='combobox' datatype='list'") << 2 << 3 << false << false;
    QTest::newRow("float textbox") << setting("widget='textbox' datatype='float'") << 3 << 6 << false << false;
    QTest::newRow("string textbox") << setting("widget='textbox' datatype='string'") << 4 << 6 << false << false;
    QTest::newRow("ascii") << setting("widget='asciitextbox' datatype='base64string'") << 5 << 7 << false << false;
    QTest::newRow("output template") << setting("widget='outputdatatemplatebox' datatype='base64string'") << 5 << 8
                                     << false << false;
    QTest::newRow("roibox") << setting("widget='roibox' datatype='box'") << 6 << 9 << false << false;
    // A pair needs exactly two child elements, as failures_data shows, so this row supplies
    // <a/><b/>.
    QTest::newRow("rangeslider") << "<S name='N' cname='C' widget='rangeslider' datatype='pair'><a/><b/></S>" << 7 << 10
                                 << false << false;
}

void TestTaskConfig::codes()
{
    QFETCH(QString, xml);
    QFETCH(int, dataType);
    QFETCH(int, widgetType);
    QFETCH(bool, group);
    QFETCH(bool, enable);
    QDomDocument doc;
    // The xpath is fixed because these rows check only the codes and flags.
    const TaskConfig config = ReadTaskConfig("/A/S", parse(doc, xml));
    QCOMPARE(config.dataType, dataType);
    QCOMPARE(config.widgetType, widgetType);
    QCOMPARE(config.group, group);
    QCOMPARE(config.enable, enable);
    // A value object must exist exactly when the data type is not 8.
    QCOMPARE(bool(config.value), dataType != 8);
}

void TestTaskConfig::values_data()
{
    QTest::addColumn<QString>("xml");
    // Each pair is the value text plus, for box and pair, the tag of the child it came from. Plain
    // values carry an empty tag.
    QTest::addColumn<XmlPairs>("pairs");

    const QString head = QStringLiteral("<S name='N' cname='C' ");
    // Boolean values are read as integers. The text 'true' therefore becomes 0, 2 counts as
    // non-zero and becomes 1, and a missing value gives 0.
    QTest::newRow("boolean true text is false")
        << head + "widget='checkbox' datatype='boolean'><value>true</value></S>" << XmlPairs{{"0", ""}};
    QTest::newRow("boolean 2 is true") << head + "widget='checkbox' datatype='boolean'><value>2</value></S>"
                                       << XmlPairs{{"1", ""}};
    QTest::newRow("boolean without value") << head + "widget='checkbox' datatype='boolean'/>" << XmlPairs{{"0", ""}};
    QTest::newRow("integer") << head + "widget='spinbox' datatype='integer'><value>-17</value></S>"
                             << XmlPairs{{"-17", ""}};
    // 99999999999 does not fit an int, and '12ab' has trailing junk; both read as 0 instead of
    // failing.
    QTest::newRow("integer overflowing") << head + "widget='spinbox' datatype='integer'><value>99999999999</value></S>"
                                         << XmlPairs{{"0", ""}};
    QTest::newRow("integer junk") << head + "widget='spinbox' datatype='integer'><value>12ab</value></S>"
                                  << XmlPairs{{"0", ""}};
    QTest::newRow("float") << head + "widget='textbox' datatype='float'><value>0.75</value></S>"
                           << XmlPairs{{"0.75", ""}};
    // A decimal comma is rejected, and the out-of-range 1e300 also reads as 0.
    QTest::newRow("float comma") << head + "widget='textbox' datatype='float'><value>0,75</value></S>"
                                 << XmlPairs{{"0", ""}};
    QTest::newRow("float too large") << head + "widget='textbox' datatype='float'><value>1e300</value></S>"
                                     << XmlPairs{{"0", ""}};
    // Only the first value child is used, and the entity in a&amp;b is decoded to a&b.
    QTest::newRow("string first value")
        << head + "widget='textbox' datatype='string'><value>a&amp;b</value><value>x</value></S>"
        << XmlPairs{{"a&b", ""}};
    // Whitespace inside base64 text is dropped: ' D Q\n o =' is stored as 'DQo='.
    QTest::newRow("base64 skips junk")
        << head + "widget='asciitextbox' datatype='base64string'><value> D Q\n o =</value></S>"
        << XmlPairs{{"DQo=", ""}};
    // A list takes only value elements that are direct children. The value inside <x> is skipped,
    // leaving 1 and 3.
    QTest::newRow("list")
        << head + "widget='checkbox' datatype='list'><value>1</value><x><value>9</value></x><value>3</value></S>"
        << XmlPairs{{"1", ""}, {"3", ""}};
    QTest::newRow("empty list") << head + "widget='combobox' datatype='list'/>" << XmlPairs{};
    // A box reads the value of its x, y, w and h children, in that order, and tags each pair with
    // its child's name.
    QTest::newRow("box") << head
                                + "widget='roibox' datatype='box'><x><value>10</value></x><y><value>20</value></y>"
                                  "<w><value>100</value></w><h><value>50</value></h></S>"
                         << XmlPairs{{"10", "x"}, {"20", "y"}, {"100", "w"}, {"50", "h"}};
    // Missing children read as 0 but keep their place in the order.
    QTest::newRow("box missing children") << head + "widget='roibox' datatype='box'><w><value>4</value></w></S>"
                                          << XmlPairs{{"0", "x"}, {"0", "y"}, {"4", "w"}, {"0", "h"}};
    // The width is limited so the right edge x+w-1 stays within int. With x = 2147483647, w comes
    // back as 1, since 2147483647+1-1 still fits.
    QTest::newRow("box beyond int range")
        << head
               + "widget='roibox' datatype='box'><x><value>2147483647</value></x><y><value>0</value></y>"
                 "<w><value>2147483647</value></w><h><value>1</value></h></S>"
        << XmlPairs{{"2147483647", "x"}, {"0", "y"}, {"1", "w"}, {"1", "h"}};
    // The comment and the text node between the children are ignored. The pair takes only its two
    // child elements, tagged lo and hi.
    QTest::newRow("pair with comment")
        << head + "widget='rangeslider' datatype='pair'><!-- c --><lo><value>4</value></lo>text<hi><value>64</value></hi></S>"
        << XmlPairs{{"4", "lo"}, {"64", "hi"}};
}

void TestTaskConfig::values()
{
    QFETCH(QString, xml);
    QFETCH(XmlPairs, pairs);
    QDomDocument doc;
    QCOMPARE(pairsOf(ReadTaskConfig("/A/S", parse(doc, xml))), pairs);
}

void TestTaskConfig::recordFields()
{
    QDomDocument doc;
    // keep='TRUE' and capture='True' read as true, but decode='yes' reads as false, because only
    // the word true counts.
    const TaskConfig config = ReadTaskConfig(
        "/Job/Settings/Exposure",
        parse(doc, "<Exposure paramId='1211001' enable='true' widget='slider' datatype='integer' "
                   "keep='TRUE' decode='yes' capture='True' name='Exposure' cname='' min='10' "
                   "max='100000' step='10'><value>500</value></Exposure>"));
    QCOMPARE(config.xpath, QString("/Job/Settings/Exposure"));
    QCOMPARE(config.tagName, QString("Exposure"));
    QCOMPARE(config.paramId, 1211001);
    QVERIFY(config.keep);
    QVERIFY(!config.decode);
    QVERIFY(config.capture);
    QCOMPARE(config.name, QString("Exposure"));
    // An empty cname is accepted and kept. Only a missing cname is rejected (see failures_data).
    QCOMPARE(config.cname, QString());
    // min, max and step come from the setting's own attributes and are stored on the integer value
    // object.
    auto integer = std::dynamic_pointer_cast<XmlInterger>(config.value);
    QVERIFY(integer);
    QCOMPARE(integer->value(), 500);
    QCOMPARE(integer->min(), 10);
    QCOMPARE(integer->max(), 100000);
    QCOMPARE(integer->step(), 10);

    // A non-numeric paramId such as 'x12' becomes 0. Absent min, max and step all read as 0.
    const TaskConfig bare = ReadTaskConfig(
        "", parse(doc, "<G paramId='x12' widget='spinbox' datatype='integer' name='' cname=''/>"));
    QCOMPARE(bare.paramId, 0);
    auto limits = std::dynamic_pointer_cast<XmlInterger>(bare.value);
    QVERIFY(limits);
    QCOMPARE(limits->min(), 0);
    QCOMPARE(limits->max(), 0);
    QCOMPARE(limits->step(), 0);
}

void TestTaskConfig::failures_data()
{
    QTest::addColumn<QString>("xml");
    // A pair with three children or with one child fails the same way as a missing attribute or an
    // unknown keyword.
    QTest::newRow("no cname") << "<S name='N' widget='spinbox' datatype='integer'/>";
    QTest::newRow("no name") << "<S cname='C' widget='spinbox' datatype='integer'/>";
    QTest::newRow("neither group nor widget") << "<S name='N' cname='C' datatype='integer'/>";
    QTest::newRow("unknown widget") << "<S name='N' cname='C' widget='dial' datatype='integer'/>";
    // The learn-button keyword is rejected here, which is why fixtureSettingsAllRead skips
    // learnbutton widgets.
    QTest::newRow("learn button keyword") << "<S name='N' cname='C' widget='codelearnbutton'/>";
    QTest::newRow("pair with three children")
        << "<S name='N' cname='C' widget='rangeslider' datatype='pair'><a/><b/><c/></S>";
    QTest::newRow("pair with one child") << "<S name='N' cname='C' widget='rangeslider' datatype='pair'><a/></S>";
}

void TestTaskConfig::failures()
{
    QFETCH(QString, xml);
    // An empty string from failureOf, meaning nothing was thrown, makes this comparison fail.
    QCOMPARE(failureOf(xml), QString("invalid DomElement"));
}

void TestTaskConfig::boxKeepsItsElements()
{
    QDomDocument doc;
    // The spaces around ' 10 ' must be trimmed for x to read as 10.
    const QDomElement element = parse(doc, "<Roi name='R' cname='R' widget='roibox' datatype='box'>"
                                           "<x max='1280'><value> 10 </value></x><y><value>20</value></y>"
                                           "<w><value>100</value></w><h><value>50</value></h></Roi>");
    const TaskConfig config = ReadTaskConfig("/Job/Roi", element);
    auto box = std::dynamic_pointer_cast<XmlBox>(config.value);
    QVERIFY(box);
    // QRect's bottom-right corner is inclusive. From x=10, y=20, w=100, h=50 it is (10+100-1,
    // 20+50-1) = (109, 69).
    QCOMPARE(box->rect(), QRect(QPoint(10, 20), QPoint(109, 69)));
    // The box keeps its child elements, so attributes on them, such as max on x, can still be
    // reached.
    QCOMPARE(box->xElement().attribute("max"), QString("1280"));
    QCOMPARE(box->hElement().tagName(), QString("h"));
}

void TestTaskConfig::pairReadsItsChildren()
{
    QDomDocument doc;
    const QDomElement element = parse(
        doc, "<Len name='L' cname='L' widget='rangeslider' datatype='pair' min='1' "
             "max='100'><lower><value>4</value></lower><upper><value>64</value></upper></Len>");
    auto pair = std::dynamic_pointer_cast<XmlPair>(ReadTaskConfig("/Len", element).value);
    QVERIFY(pair);
    // first and second come from the two children in document order. min and max come from the
    // parent element's attributes.
    QCOMPARE(pair->first(), 4);
    QCOMPARE(pair->second(), 64);
    QCOMPARE(pair->min(), 1);
    QCOMPARE(pair->max(), 100);
    QCOMPARE(pair->firstElement().tagName(), QString("lower"));
    QCOMPARE(pair->secondElement().tagName(), QString("upper"));
}

// Every setting and container of the shared fixture reads, except the learn buttons and the
// unknown widget, which the tree builder handles before the reader sees them.
void TestTaskConfig::fixtureSettingsAllRead()
{
    // The file is found through the TEST_SOURCE_DIR environment variable. If it cannot be opened,
    // the test fails on the next line.
    QFile file(qEnvironmentVariable("TEST_SOURCE_DIR") + "/data/job_template.xml");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(&file));
    QSet<int> dataTypes;
    QSet<int> widgetTypes;
    int read = 0;
    QList<QDomElement> all;
    // std::function lets the lambda call itself. The walk is depth-first, and each parent is
    // appended before its descendants.
    std::function<void(const QDomElement&)> collect = [&](const QDomElement& parent) {
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            all.append(e);
            collect(e);
        }
    };
    collect(doc.documentElement());
    for (const QDomElement& element : all) {
        // Only elements with a widget or group attribute are settings; everything else is a
        // container or a child of one.
        if (!element.hasAttribute("widget") && !element.hasAttribute("group"))
            continue;
        const QString widget = element.attribute("widget");
        if (widget.endsWith("learnbutton") || widget == "ledbutton")
            continue;
        // The xpath is just the tag name, since only the codes are gathered.
        const TaskConfig config = ReadTaskConfig("/" + element.tagName(), element);
        dataTypes.insert(config.dataType);
        widgetTypes.insert(config.widgetType);
        ++read;
    }
    QVERIFY(read > 60);
    // Nine data types and eleven widget types match the code ranges 0–8 and 0–10 that codes_data
    // exercises. The fixture is expected to use every one of them.
    QCOMPARE(dataTypes.size(), 9);
    QCOMPARE(widgetTypes.size(), 11);
}

QTEST_GUILESS_MAIN(TestTaskConfig)
#include "tst_taskconfig.moc"
