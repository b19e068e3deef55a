/*
 * Checks WriteXmlFragment, XmlStartTag and XmlEscape against exact text. Each row pairs a slash
 * path with a factory that builds a fresh value. The expected fragment has one element per
 * non-empty path part, indented two spaces per level, with the value's text in value elements.
 * Where a value has keys, those value elements sit under one element per key. A second table lists
 * inputs that must leave the output string as it was.
 */
#include "view/task/XmlFragment.h"
#include "view/task/XmlTypeBase.h"

#include <QDomDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace view;

namespace {

using Factory = std::function<std::shared_ptr<XmlTypeBase>()>;

// Builds an XmlList through fromVariant so rows can give list entries as plain variants.
std::shared_ptr<XmlTypeBase> listOf(const QVariantList& entries)
{
    auto list = std::make_shared<XmlList>();
    list->fromVariant(entries);
    return list;
}

} // namespace

// Lets QTest columns hold the std::function factory, so each row builds its own value when the
// test runs.
Q_DECLARE_METATYPE(Factory)

class TestXmlFragment : public QObject
{
    Q_OBJECT

private slots:
    void fragments_data();
    void fragments();
    void nothingToWrite_data();
    void nothingToWrite();
    void startTagAndEscape();
};

void TestXmlFragment::fragments_data()
{
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer") << "/A/B" << Factory([] { return std::make_shared<XmlInterger>(5, 0, 10, 1); })
                             << "<A>\n  <B>\n    <value>5</value>\n  </B>\n</A>\n";
    QTest::newRow("box") << "/A/B" << Factory([] {
        // The null elements still yield the keys x, y, w and h, and QRect(10, 20, 100, 50) gives
        // width 100 and height 50 directly.
        return std::make_shared<XmlBox>(QRect(10, 20, 100, 50), QDomElement(), QDomElement(), QDomElement(),
                                        QDomElement());
    })
                         << "<A>\n  <B>\n"
                            "    <x>\n      <value>10</value>\n    </x>\n"
                            "    <y>\n      <value>20</value>\n    </y>\n"
                            "    <w>\n      <value>100</value>\n    </w>\n"
                            "    <h>\n      <value>50</value>\n    </h>\n"
                            "  </B>\n</A>\n";
    QTest::newRow("list") << "/A/B" << Factory([] {
        return listOf({"1", "3"});
    }) << "<A>\n  <B>\n    <value>1</value>\n    <value>3</value>\n  </B>\n</A>\n";
    // Leading, doubled and trailing slashes add no empty tags, so this writes the same A then B
    // nesting as "/A/B".
    QTest::newRow("empty parts ignored") << "A//B/"
                                         << Factory([] { return std::make_shared<XmlInterger>(5, 0, 10, 1); })
                                         << "<A>\n  <B>\n    <value>5</value>\n  </B>\n</A>\n";
    QTest::newRow("pair keys") << "/Job/Len" << Factory([] {
        // Static so the document outlives the factory call; the elements' tag names become the
        // keys lower and upper.
        static QDomDocument doc;
        QDomElement low = doc.createElement("lower");
        QDomElement high = doc.createElement("upper");
        // -64 lies outside the min and max of 0 and is still written, so writing does no clamping.
        return std::make_shared<XmlPair>(4, -64, low, high, 0, 0);
    })
                               << "<Job>\n  <Len>\n    <lower>\n      <value>4</value>\n    </lower>\n"
                                  "    <upper>\n      <value>-64</value>\n    </upper>\n  </Len>\n</Job>\n";
    QTest::newRow("boolean") << "/A" << Factory([] { return std::make_shared<XmlBoolean>(true); })
                             << "<A>\n  <value>1</value>\n</A>\n";
    // Written with six significant digits, so 1234567 becomes 1.23457e+06.
    QTest::newRow("float") << "/A" << Factory([] { return std::make_shared<XmlFloat>(1234567.0f); })
                           << "<A>\n  <value>1.23457e+06</value>\n</A>\n";
    QTest::newRow("base64") << "/A" << Factory([] { return std::make_shared<XmlBase64String>(QByteArray("\r\n")); })
                            << "<A>\n  <value>DQo=</value>\n</A>\n";
    QTest::newRow("escaped string") << "/A" << Factory([] {
        // An existing entity is escaped again: &amp; becomes &amp;amp;.
        return std::make_shared<XmlString>("<a> & \"b\" 'c' &amp;");
    }) << "<A>\n  <value>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &amp;amp;</value>\n</A>\n";
    // Path parts go into tag names as they are, spaces and angle brackets included.
    QTest::newRow("tag names unescaped") << "/a b/<c" << Factory([] { return std::make_shared<XmlBoolean>(false); })
                                         << "<a b>\n  <<c>\n    <value>0</value>\n  </<c>\n</a b>\n";
    QTest::newRow("non-ascii and line breaks")
        << "/A" << Factory([] { return std::make_shared<XmlString>(QString::fromUtf8("触发\r\nü")); })
        << QString::fromUtf8("<A>\n  <value>触发\r\nü</value>\n</A>\n");
}

void TestXmlFragment::fragments()
{
    QFETCH(QString, xpath);
    QFETCH(Factory, make);
    QFETCH(QString, expected);
    auto value = make();
    // A non-empty start shows that the fragment replaces the string instead of being appended to
    // it.
    QString out = "previous";
    WriteXmlFragment(xpath, value.get(), out);
    QCOMPARE(out, expected);
}

void TestXmlFragment::nothingToWrite_data()
{
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<Factory>("make");
    // Each of these rows has nothing to write, so the output keeps its old text.
    QTest::newRow("root only") << "/" << Factory([] { return std::make_shared<XmlBoolean>(true); });
    QTest::newRow("empty path") << "" << Factory([] { return std::make_shared<XmlBoolean>(true); });
    QTest::newRow("empty list") << "/A/B" << Factory([] { return listOf({}); });
    QTest::newRow("no value") << "/A/B" << Factory([] { return nullptr; });
}

void TestXmlFragment::nothingToWrite()
{
    QFETCH(QString, xpath);
    QFETCH(Factory, make);
    auto value = make();
    QString out = "previous";
    WriteXmlFragment(xpath, value.get(), out);
    QCOMPARE(out, QString("previous"));
}

void TestXmlFragment::startTagAndEscape()
{
    QCOMPARE(XmlStartTag("value", {}), QString("<value>"));
    // A leading slash in the name gives the closing form of the tag.
    QCOMPARE(XmlStartTag("/value", {}), QString("</value>"));
    QMap<QString, QString> attributes{{"b", "x\"y"}, {"a", "1<2"}};
    // Attributes come out sorted by key, a before b, whatever order they were given in, with
    // quotes and angle brackets in the values escaped.
    QCOMPARE(XmlStartTag("e", attributes), QString("<e a=\"1&lt;2\" b=\"x&quot;y\">"));
    QCOMPARE(XmlEscape("&lt;"), QString("&amp;lt;"));
    QCOMPARE(XmlEscape("plain"), QString("plain"));
}

QTEST_GUILESS_MAIN(TestXmlFragment)
#include "tst_xmlfragment.moc"
