/*
 * Exercises the value kinds derived from XmlTypeBase through their shared interface: toPairs,
 * assign, moveFrom, fromVariant and toVariant. Rows hold factories, so each case builds a fresh
 * value. Two helpers make DOM elements and turn a thrown std::exception into its message. Most
 * cases check both the result and that a refused call leaves the value as it was, by comparing
 * pairs or variants taken before and after.
 */
#include "view/task/XmlTypeBase.h"

#include <QDomDocument>
#include <QPoint>
#include <QtTest>

#include <functional>
#include <memory>

using namespace view;

namespace {

using ValuePtr = std::shared_ptr<XmlTypeBase>;
using Factory = std::function<ValuePtr()>;

// Creates an element and appends it directly to the document, so it becomes a child of the
// document node itself.
QDomElement element(QDomDocument& doc, const QString& tag)
{
    QDomElement e = doc.createElement(tag);
    doc.appendChild(e);
    return e;
}

// Returns the message of a std::exception thrown by action, or an empty string when nothing is
// thrown; exceptions of other types are not caught here and leave the test.
QString thrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

// Both registrations let QTest data columns hold these types.
Q_DECLARE_METATYPE(Factory)
Q_DECLARE_METATYPE(view::XmlPairs)

class TestXmlTypes : public QObject
{
    Q_OBJECT

private slots:
    void toPairs_data();
    void toPairs();
    void toPairsEmptiesTheList();
    void assignCopiesOnlyTheValue();
    void mismatchTexts_data();
    void mismatchTexts();
    void moveFrom();
    void variants();
    void fromVariantRefusals_data();
    void fromVariantRefusals();
};

void TestXmlTypes::toPairs_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<XmlPairs>("pairs");

    // Each pair is a text plus a key; kinds with a single value give one pair with an empty key.
    QTest::newRow("boolean true") << Factory([] { return std::make_shared<XmlBoolean>(true); }) << XmlPairs{{"1", ""}};
    QTest::newRow("boolean false") << Factory([] { return std::make_shared<XmlBoolean>(false); })
                                   << XmlPairs{{"0", ""}};
    QTest::newRow("integer negative") << Factory([] { return std::make_shared<XmlInterger>(-42, 0, 100, 5); })
                                      << XmlPairs{{"-42", ""}};
    // The float 0.1 is not exact, yet rounding to six significant digits brings it back to 0.1.
    QTest::newRow("float 0.1") << Factory([] { return std::make_shared<XmlFloat>(0.1f); }) << XmlPairs{{"0.1", ""}};
    QTest::newRow("float 1234567") << Factory([] { return std::make_shared<XmlFloat>(1234567.0f); })
                                   << XmlPairs{{"1.23457e+06", ""}};
    QTest::newRow("float 0.00001") << Factory([] { return std::make_shared<XmlFloat>(0.00001f); })
                                   << XmlPairs{{"1e-05", ""}};
    QTest::newRow("float 2.5e-05") << Factory([] { return std::make_shared<XmlFloat>(2.5e-05f); })
                                   << XmlPairs{{"2.5e-05", ""}};
    QTest::newRow("float 100") << Factory([] { return std::make_shared<XmlFloat>(100.0f); }) << XmlPairs{{"100", ""}};
    QTest::newRow("float -0.5") << Factory([] { return std::make_shared<XmlFloat>(-0.5f); }) << XmlPairs{{"-0.5", ""}};
    QTest::newRow("string") << Factory([] { return std::make_shared<XmlString>("a<b"); }) << XmlPairs{{"a<b", ""}};
    // The explicit length 3 keeps the byte 0x02 in the data; the expected text is its standard
    // Base64 form.
    QTest::newRow("base64") << Factory([] { return std::make_shared<XmlBase64String>(QByteArray("\r\n\x02", 3)); })
                            << XmlPairs{{"DQoC", ""}};
    QTest::newRow("list") << Factory([] {
        auto list = std::make_shared<XmlList>();
        // The string "1" and the integer 3 both come out as plain text, one pair per entry.
        list->fromVariant(QVariantList{"1", 3});
        return list;
    }) << XmlPairs{{"1", ""}, {"3", ""}};
    QTest::newRow("empty list") << Factory([] { return std::make_shared<XmlList>(); }) << XmlPairs{};
    QTest::newRow("box") << Factory([] {
        // A QRect built from corners counts both ends: width 109 - 10 + 1 = 100 and height 69 - 20
        // + 1 = 50.
        return std::make_shared<XmlBox>(QRect(QPoint(10, 20), QPoint(109, 69)), QDomElement(), QDomElement(),
                                        QDomElement(), QDomElement());
    }) << XmlPairs{{"10", "x"}, {"20", "y"}, {"100", "w"}, {"50", "h"}};
    QTest::newRow("box spanning int range") << Factory([] {
        // Width is 2147483647 - (-2147483648) + 1 = 4294967296, above the int range, and the
        // expectation needs that full number as text; height is 0 - 0 + 1 = 1.
        return std::make_shared<XmlBox>(QRect(QPoint(INT_MIN, 0), QPoint(INT_MAX, 0)), QDomElement(), QDomElement(),
                                        QDomElement(), QDomElement());
    }) << XmlPairs{{"-2147483648", "x"}, {"0", "y"}, {"4294967296", "w"}, {"1", "h"}};
    QTest::newRow("pair") << Factory([] {
        // Static so the document outlives the factory; the pair takes its keys from the tag names
        // of the two elements it is given.
        static QDomDocument doc;
        QDomElement root = element(doc, "range");
        QDomElement low = doc.createElement("lower");
        QDomElement high = doc.createElement("upper");
        root.appendChild(low);
        root.appendChild(high);
        return std::make_shared<XmlPair>(4, 64, low, high, 1, 100);
    }) << XmlPairs{{"4", "lower"}, {"64", "upper"}};
}

void TestXmlTypes::toPairs()
{
    QFETCH(Factory, make);
    QFETCH(XmlPairs, pairs);
    XmlPairs actual;
    make()->toPairs(actual);
    QCOMPARE(actual, pairs);
}

void TestXmlTypes::toPairsEmptiesTheList()
{
    // Stale entries show that toPairs replaces the list instead of appending, both when it has
    // nothing to add and when it has one pair.
    XmlPairs pairs{{"stale", "x"}, {"stale", ""}};
    XmlList().toPairs(pairs);
    QVERIFY(pairs.isEmpty());
    pairs = {{"stale", "x"}};
    XmlBoolean(true).toPairs(pairs);
    QCOMPARE(pairs, (XmlPairs{{"1", ""}}));
}

void TestXmlTypes::assignCopiesOnlyTheValue()
{
    // assign takes only the value: min, max and step stay 1, 10 and 1 although the source has 0, 5
    // and 2.
    XmlInterger model(3, 1, 10, 1);
    XmlInterger edited(7, 0, 5, 2);
    model.assign(&edited);
    QCOMPARE(model.value(), 7);
    QCOMPARE(model.min(), 1);
    QCOMPARE(model.max(), 10);
    QCOMPARE(model.step(), 1);

    QDomDocument doc;
    QDomElement x = element(doc, "x");
    // All four keys use the same element x, so comparing two of them shows the elements survive
    // assign while the rect is replaced.
    XmlBox box(QRect(0, 0, 10, 10), x, x, x, x);
    XmlBox fresh(QRect(5, 6, 7, 8), QDomElement(), QDomElement(), QDomElement(), QDomElement());
    box.assign(&fresh);
    QCOMPARE(box.rect(), QRect(5, 6, 7, 8));
    QCOMPARE(box.xElement(), x);
    QCOMPARE(box.hElement(), x);

    QDomElement a = doc.createElement("a");
    QDomElement b = doc.createElement("b");
    XmlPair pair(1, 2, a, b, 0, 10);
    // Only the two numbers come over; the range 0 to 10 and the elements stay, and the new numbers
    // need not lie in that range.
    XmlPair other(8, 9, QDomElement(), QDomElement(), -5, 50);
    pair.assign(&other);
    QCOMPARE(pair.first(), 8);
    QCOMPARE(pair.second(), 9);
    QCOMPARE(pair.min(), 0);
    QCOMPARE(pair.max(), 10);
    QCOMPARE(pair.firstElement(), a);

    XmlBase64String bytes(QByteArray("old"));
    XmlBase64String newBytes(QByteArray("new"));
    bytes.assign(&newBytes);
    QCOMPARE(bytes.data(), QByteArray("new"));
    // Unlike moveFrom on strings, assign leaves the source holding its own data.
    QCOMPARE(newBytes.data(), QByteArray("new"));
}

void TestXmlTypes::mismatchTexts_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("text");
    // The message names the kind of the receiving value, not the kind it was given.
    QTest::newRow("boolean") << Factory([] { return std::make_shared<XmlBoolean>(true); }) << "value is boolean type";
    QTest::newRow("integer") << Factory([] { return std::make_shared<XmlInterger>(1, 0, 2, 1); })
                             << "value is integer type";
    QTest::newRow("list") << Factory([] { return std::make_shared<XmlList>(); }) << "value is list type";
    QTest::newRow("float") << Factory([] { return std::make_shared<XmlFloat>(1.0f); }) << "value is float type";
    QTest::newRow("string") << Factory([] { return std::make_shared<XmlString>("s"); }) << "value is string type";
    // A base64 value reports itself with the same string text as XmlString.
    QTest::newRow("base64") << Factory([] { return std::make_shared<XmlBase64String>("b"); }) << "value is string type";
    QTest::newRow("box") << Factory([] {
        return std::make_shared<XmlBox>(QRect(), QDomElement(), QDomElement(), QDomElement(), QDomElement());
    }) << "value is box type";
    QTest::newRow("pair") << Factory([] { return std::make_shared<XmlPair>(1, 2, QDomElement(), QDomElement(), 0, 0); })
                          << "value is pair type";
}

void TestXmlTypes::mismatchTexts()
{
    QFETCH(Factory, make);
    QFETCH(QString, text);
    ValuePtr value = make();
    // Taken before the failing calls, so the end of the test can show that none of them changed
    // the value.
    const XmlPairs before = [&] {
        XmlPairs p;
        value->toPairs(p);
        return p;
    }();

    // A string and a base64 string are different kinds even though they share a text.
    const bool isString = dynamic_cast<XmlString*>(value.get()) != nullptr;
    // XmlString values get a base64 partner and every other kind gets an XmlString.
    ValuePtr other = isString ? ValuePtr(std::make_shared<XmlBase64String>("x"))
                              : ValuePtr(std::make_shared<XmlString>("x"));
    QCOMPARE(thrownText([&] { value->assign(other.get()); }), text);
    QCOMPARE(thrownText([&] { value->moveFrom(other.get()); }), text);
    // A null source is refused with the same message as a source of the wrong kind.
    QCOMPARE(thrownText([&] { value->assign(nullptr); }), text);

    XmlPairs after;
    value->toPairs(after);
    QCOMPARE(after, before);
}

void TestXmlTypes::moveFrom()
{
    XmlList target;
    XmlList source;
    source.fromVariant(QVariantList{"1", "2"});
    // For lists, moveFrom takes the entries and leaves the source empty; moving a list into itself
    // keeps its two entries.
    target.moveFrom(&source);
    QCOMPARE(target.entries(), (QVariantList{"1", "2"}));
    QVERIFY(source.entries().isEmpty());
    target.moveFrom(&target);
    QCOMPARE(target.entries().size(), 2);

    XmlString a("a");
    XmlString b("b");
    // For strings and base64 strings, moveFrom swaps the contents, so the source ends with the
    // target's old value.
    a.moveFrom(&b);
    QCOMPARE(a.value(), QString("b"));
    QCOMPARE(b.value(), QString("a"));

    XmlBase64String c(QByteArray("c"));
    XmlBase64String d(QByteArray("d"));
    c.moveFrom(&d);
    QCOMPARE(c.data(), QByteArray("d"));
    QCOMPARE(d.data(), QByteArray("c"));

    XmlInterger i(1, 0, 9, 1);
    XmlInterger j(5, 0, 9, 1);
    // For integers, moveFrom copies, so both sides end with 5.
    i.moveFrom(&j);
    QCOMPARE(i.value(), 5);
    QCOMPARE(j.value(), 5);
}

void TestXmlTypes::variants()
{
    XmlBoolean boolean(false);
    boolean.fromVariant(true);
    QCOMPARE(boolean.toVariant(), QVariant(true));

    XmlInterger integer(0, 1, 9, 2);
    // Text that converts to a number is accepted, "12" becoming 12, and only the value changes, as
    // min stays 1.
    integer.fromVariant(QString("12"));
    QCOMPARE(integer.toVariant(), QVariant(12));
    QCOMPARE(integer.min(), 1);

    XmlList list;
    // A QStringList is accepted and read into the entries "3" and "4".
    list.fromVariant(QStringList{"3", "4"});
    QCOMPARE(list.toVariant().toList(), (QVariantList{"3", "4"}));

    XmlFloat number(0);
    number.fromVariant(2.5);
    QCOMPARE(number.toVariant().toFloat(), 2.5f);

    XmlString string("");
    string.fromVariant(QString("ü"));
    QCOMPARE(string.toVariant(), QVariant(QString("ü")));

    // Bytes are taken as they are, not Base64-decoded.
    XmlBase64String bytes(QByteArray{});
    bytes.fromVariant(QByteArray("AgM="));
    QCOMPARE(bytes.data(), QByteArray("AgM="));

    XmlBox box{QRect(), QDomElement(), QDomElement(), QDomElement(), QDomElement()};
    box.fromVariant(QRect(1, 2, 3, 4));
    QCOMPARE(box.toVariant(), QVariant(QRect(1, 2, 3, 4)));

    XmlPair pair{0, 0, QDomElement(), QDomElement(), 0, 0};
    // A pair is read from a QPoint, with x becoming first.
    pair.fromVariant(QPoint(7, 9));
    QCOMPARE(pair.toVariant(), QVariant(QPoint(7, 9)));
    QCOMPARE(pair.first(), 7);
}

void TestXmlTypes::fromVariantRefusals_data()
{
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<QString>("text");
    // Each refused conversion throws a "value is not ... type" message; for the pair the message
    // names a variant map although the row passes a string.
    QTest::newRow("boolean from rect") << Factory([] { return std::make_shared<XmlBoolean>(true); })
                                       << QVariant(QRect(1, 1, 1, 1)) << "value is not boolean type";
    QTest::newRow("integer from word") << Factory([] { return std::make_shared<XmlInterger>(1, 0, 2, 1); })
                                       << QVariant("abc") << "value is not integer type";
    // An empty QVariant is refused in the same way as non-numeric text.
    QTest::newRow("integer from nothing") << Factory([] { return std::make_shared<XmlInterger>(1, 0, 2, 1); })
                                          << QVariant() << "value is not integer type";
    QTest::newRow("list from point") << Factory([] { return std::make_shared<XmlList>(); }) << QVariant(QPoint(1, 2))
                                     << "value is not list type";
    QTest::newRow("float from word") << Factory([] { return std::make_shared<XmlFloat>(1.0f); }) << QVariant("x1")
                                     << "value is not float type";
    QTest::newRow("string from rect") << Factory([] { return std::make_shared<XmlString>("s"); }) << QVariant(QRect())
                                      << "value is not string type";
    QTest::newRow("base64 from rect") << Factory([] { return std::make_shared<XmlBase64String>("b"); })
                                      << QVariant(QRect()) << "value is not string type";
    QTest::newRow("box from int") << Factory([] {
        return std::make_shared<XmlBox>(QRect(), QDomElement(), QDomElement(), QDomElement(), QDomElement());
    }) << QVariant(5) << "value is not rectangle type";
    QTest::newRow("pair from string") << Factory([] {
        return std::make_shared<XmlPair>(1, 2, QDomElement(), QDomElement(), 0, 0);
    }) << QVariant("1,2") << "value is not variant map type";
}

void TestXmlTypes::fromVariantRefusals()
{
    QFETCH(Factory, make);
    QFETCH(QVariant, variant);
    QFETCH(QString, text);
    ValuePtr value = make();
    // Kept to show that a refused fromVariant leaves the value unchanged.
    const QVariant before = value->toVariant();
    QCOMPARE(thrownText([&] { value->fromVariant(variant); }), text);
    QCOMPARE(value->toVariant(), before);
}

QTEST_GUILESS_MAIN(TestXmlTypes)
#include "tst_xmltypes.moc"
