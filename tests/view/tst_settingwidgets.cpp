/*
 * Tests the task setting widgets that are built from XML setting elements. It checks that
 * CreateTaskWidget picks a widget class from the widget and datatype attributes, and that every
 * widget keeps two directions of data apart. Values pushed in through setValue must change the
 * display without being reported, while user edits reach the Sink callback as value fragments that
 * valuesOf unpacks from sink.sent. The helpers share one set of list types and wrap each setting's
 * XML in fixed attributes. Tests that depend on focus or keys show the widget and make its window
 * active first.
 */
#include "SettingTestSupport.h"

#include "view/task/LineEditEx.h"
#include "view/task/TaskCheckBox.h"
#include "view/task/TaskComBoxList.h"
#include "view/task/TaskContainers.h"
#include "view/task/TaskFactory.h"
#include "view/task/TaskRadioButtonList.h"
#include "view/task/TaskSlider.h"
#include "view/task/TaskTextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>
#include "Slack.h"

#include <memory>

using settingtest::Element;
using settingtest::Sink;
using settingtest::valuesOf;

namespace {

// Builds the list types the tests look up by element tag. Mode is the base list, and Modezh holds
// the texts that retranslate(1) shows. Gapped has ids that differ from positions, and Ten is large
// enough to spread over columns.
view::ListTypes listTypes()
{
    view::ListTypes types;
    settingtest::addListType(types, "Mode", {{0, "Off"}, {1, "On"}, {2, "Auto"}});
    // The fourth entry here must never appear: listEntriesFollowTheLanguage expects exactly three
    // texts per widget after switching, one for each entry of the base list.
    settingtest::addListType(types, "Modezh", {{0, "关"}, {1, "开"}, {2, "自动"}, {3, "多余"}});
    // Ids with gaps: the position of an entry is not its id.
    settingtest::addListType(types, "Gapped", {{1, "One"}, {5, "Five"}, {9, "Nine"}});
    QMap<int, QString> ten;
    std::map<int, std::string> entries;
    // Gives ids 0 to 9 the texts "Entry 0" to "Entry 9", the same strings
    // checkBoxListLaysEntriesInColumns measures to find the widest entry.
    for (int id = 0; id < 10; ++id)
        entries[id] = "Entry " + std::to_string(id);
    settingtest::addListType(types, "Ten", entries);
    return types;
}

// Wraps a setting in an element named by tag, with paramId 7, enabled, and the caption cname that
// the translation test expects after retranslate(1). With the default empty values the element has
// no children.
QString setting(const QString& tag, const QString& attributes, const QString& values = QString())
{
    return QStringLiteral("<%1 paramId=\"7\" enable=\"true\" name=\"Caption\" cname=\"标题\" %2>%3</%1>")
        .arg(tag, attributes, values);
}

// Shows `widget` in an active window so that focus and keys reach it.
void showActive(QWidget& widget)
{
    // Activation is needed, not just showing, because focus changes, key clicks and the commits
    // they trigger only reach widgets in the active window.
    widget.show();
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget, test::waitMs(5000)));
}

// Sends one wheel notch upward (an angle delta of 120) at the centre of target. sendEvent delivers
// it directly, so the widget needs to be shown but not active.
void wheelOver(QWidget* target)
{
    const QPoint centre = target->rect().center();
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

} // namespace

// Qt Test runs these private slots in the order they are declared. Each _data slot supplies the
// rows for the slot of the same name without the suffix.
class TestSettingWidgets : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesTheWidgetOfTheKind_data();
    void factoryMakesTheWidgetOfTheKind();

    void checkBoxShowsPushedValueWithoutSending_data();
    void checkBoxShowsPushedValueWithoutSending();
    void checkBoxDependentsFollowTheBoxAndCommitOnce();
    void checkBoxRefitsItsGroupBoxOncePerDependent();
    void checkBoxListLaysEntriesInColumns_data();
    void checkBoxListLaysEntriesInColumns();
    void checkBoxListSendsChosenIdsAndOneEmptyEntryForNone();
    void listEntriesFollowTheLanguage();

    void comboFindsEntriesById();
    void radioListChoosesAndShowsChildrenById();

    void spinBoxCommitsFinishedEditsOnce();
    void pushedNumbersOutsideTheRangeAreIgnored_data();
    void pushedNumbersOutsideTheRangeAreIgnored();
    void sliderSendsKeyboardStepsAndDragsOnRelease();
    void sliderKeysArrivingTogetherSendEachStepOnce_data();
    void sliderKeysArrivingTogetherSendEachStepOnce();
    void wheelChangesNoNumber();

    void textBoxClampsOnlyBeyondTheRange_data();
    void textBoxClampsOnlyBeyondTheRange();
    void textBoxFinishedNumbersGoIntoRange_data();
    void textBoxFinishedNumbersGoIntoRange();
    void emptiedTextBoxes_data();
    void emptiedTextBoxes();
    void textBoxOfOtherKindSendsNothing();
    void base64TextBoxStartsEmptyAndSendsLatin1();
};

// Each row pairs a setting element with the class name the factory must produce, where an empty
// name means a null result. The rows show that capitalised keywords are accepted and that a
// checkbox needs a boolean or list datatype. A rangeslider needs a pair, a combobox needs a known
// list type, and a setting without a cname gets no widget. A radio list is still built when the
// element has no value.
void TestSettingWidgets::factoryMakesTheWidgetOfTheKind_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("className"); // empty: no widget

    QTest::newRow("container") << setting("Box", "group=\"true\"") << "view::TaskExpander";
    QTest::newRow("radio list") << setting("Mode", "widget=\"radiobutton\" datatype=\"list\"", "<value>1</value>")
                                << "view::TaskRadioButtonList";
    QTest::newRow("check box") << setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>1</value>")
                               << "view::TaskCheckBox";
    QTest::newRow("check box list") << setting("Mode", "widget=\"CheckBox\" datatype=\"List\"", "<value>1</value>")
                                    << "view::TaskCheckBoxList";
    QTest::newRow("check box of integer")
        << setting("Flag", "widget=\"checkbox\" datatype=\"integer\"", "<value>1</value>") << "";
    QTest::newRow("combo box") << setting("Mode", "widget=\"combobox\" datatype=\"list\"", "<value>1</value>")
                               << "view::TaskComBoxList";
    QTest::newRow("slider") << setting("Level", "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"9\" step=\"1\"",
                                       "<value>3</value>")
                            << "view::TaskSlider";
    QTest::newRow("spin box") << setting(
        "Level", "widget=\"spinbox\" datatype=\"integer\" min=\"0\" max=\"9\" step=\"1\"", "<value>3</value>")
                              << "view::TaskSpinBox";
    QTest::newRow("text box") << setting("Name", "widget=\"textbox\" datatype=\"string\"", "<value>x</value>")
                              << "view::TaskTextBox";
    QTest::newRow("text box of float") << setting("Ratio", "widget=\"textbox\" datatype=\"float\"",
                                                  "<value>1.5</value>")
                                       << "view::TaskTextBox";
    QTest::newRow("range slider") << setting("Len", "widget=\"rangeslider\" datatype=\"pair\" min=\"1\" max=\"9\"",
                                             "<lower><value>2</value></lower><upper><value>5</value></upper>")
                                  << "view::TaskRangeSlider";
    QTest::newRow("range slider of integer")
        << setting("Len", "widget=\"rangeslider\" datatype=\"integer\"", "<value>2</value>") << "";
    QTest::newRow("ascii composer") << setting("Text", "widget=\"asciitextbox\" datatype=\"base64string\"")
                                    << "view::TaskAsciiTextBox";
    QTest::newRow("output template composer")
        << setting("Text", "widget=\"outputdatatemplatebox\" datatype=\"base64string\"", "<value>MQ==</value>")
        << "view::TaskOutputDataTemplateBox";
    QTest::newRow("unknown keyword") << setting("Led", "widget=\"ledbutton\"") << "";
    QTest::newRow("spin box of text") << setting("Level", "widget=\"spinbox\" datatype=\"text\"", "<value>3</value>")
                                      << "";
    QTest::newRow("slider without datatype") << setting("Level", "widget=\"slider\"", "<value>3</value>") << "";
    QTest::newRow("combo box without list type")
        << setting("Missing", "widget=\"combobox\" datatype=\"list\"", "<value>1</value>") << "";
    QTest::newRow("radio list without entries value")
        << setting("Mode", "widget=\"radiobutton\" datatype=\"list\"") << "view::TaskRadioButtonList";
    QTest::newRow("without cname") << "<Flag paramId=\"1\" widget=\"checkbox\" datatype=\"boolean\" name=\"x\"/>"
                                   << "";
}

// Builds each row's widget under the path "/Job/S/<tag>" with width 300. Comparing
// metaObject()->className() also requires each widget class to carry its own meta-object. Building
// a widget must never send anything.
void TestSettingWidgets::factoryMakesTheWidgetOfTheKind()
{
    QFETCH(QString, xml);
    QFETCH(QString, className);
    const Element element(xml);
    const view::ListTypes types = listTypes();
    Sink sink;

    // The unique_ptr deletes each row's widget before the next row runs.
    std::unique_ptr<QObject> widget(
        CreateTaskWidget("/Job/S/" + element.element.tagName(), element.element, &types, 300, sink.func()));

    QCOMPARE(widget ? QString(widget->metaObject()->className()) : QString(), className);
    if (widget)
        QCOMPARE(widget->objectName(), "/Job/S/" + element.element.tagName());
    QVERIFY(sink.sent.isEmpty());
}

// Any positive number checks the box. Zero, negative, empty and non-numeric text all uncheck it.
void TestSettingWidgets::checkBoxShowsPushedValueWithoutSending_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    for (const char* text : {"1", "2", "17"})
        QTest::newRow(text) << QString(text) << true;
    // An empty string cannot name a data row, so that row is called "empty".
    for (const char* text : {"0", "-1", "", "abc"})
        QTest::newRow(*text ? text : "empty") << QString(text) << false;
}

void TestSettingWidgets::checkBoxShowsPushedValueWithoutSending()
{
    QFETCH(QString, text);
    QFETCH(bool, checked);
    // Each pushed text is tried from both starting states, so the expected state depends on the
    // text alone and not on whether it changes the box.
    for (const char* initial : {"0", "1"}) {
        Sink sink;
        view::TaskCheckBox box(Element(setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"",
                                               QString("<value>%1</value>").arg(initial)))
                                   .record(),
                               sink.func());
        box.setValue(text);
        QCOMPARE(box.checkBox->isChecked(), checked);
        QVERIFY(sink.sent.isEmpty());
    }
}

// Three fixed-height labels follow the box: they stay hidden while it is unchecked and show when
// it is checked. A click sends exactly one "1" and makes the enclosing expander taller. A value
// pushed through setValue hides the labels again without sending.
void TestSettingWidgets::checkBoxDependentsFollowTheBoxAndCommitOnce()
{
    Sink sink;
    auto* box = new view::TaskCheckBox(
        Element(setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>0</value>")).record(), sink.func());
    view::TaskExpander section(Element(setting("Section", "group=\"true\"")).record());
    auto* content = new QVBoxLayout;
    content->addWidget(box);
    QWidget* dependents[3];
    for (QWidget*& dependent : dependents) {
        dependent = new QLabel("dependent");
        dependent->setFixedHeight(30);
        content->addWidget(dependent);
        box->attachDependents(dependent);
    }
    section.setContentLayout(content);
    // The check box finds the container it must refit through this property. The expander grows
    // after the click only because this property is set.
    box->checkBox->setProperty("ParentWidget", QVariant::fromValue<QWidget*>(&section));
    showActive(section);
    section.setExpanded(true, false);
    // Taken after showing and expanding, while the dependents are still hidden, so the later
    // comparison measures only the growth that revealing them causes.
    const int closedHeight = section.maximumHeight();
    for (QWidget* dependent : dependents)
        QVERIFY(!dependent->isVisible());

    box->checkBox->click();

    for (QWidget* dependent : dependents)
        QVERIFY(dependent->isVisible());
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{"1"});
    QVERIFY(section.maximumHeight() > closedHeight);

    // A value pushed by the reader moves the dependents too, but is not sent back.
    box->setValue("0");
    for (QWidget* dependent : dependents)
        QVERIFY(!dependent->isVisible());
    QCOMPARE(sink.sent.size(), 1);
}

namespace {

// A group box that counts the refit requests reaching it.
class CountingGroupBox : public view::TaskGroupBox
{
public:
    using view::TaskGroupBox::TaskGroupBox;
    // Counts each refit call without laying anything out, so the test sees how many requests
    // arrive and not what they do.
    void setExpanded(bool, bool) override { ++requests; }
    int requests = 0;
};

} // namespace

// The box starts checked, so one click unchecks it and sends "0". Every attached dependent
// triggers its own refit, which makes three requests for three labels. The holder is never shown,
// so requests arrive without any widget being visible.
void TestSettingWidgets::checkBoxRefitsItsGroupBoxOncePerDependent()
{
    Sink sink;
    TaskConfig boxRecord;
    boxRecord.xpath = "/Job/Settings/Box";
    CountingGroupBox holder(boxRecord);
    view::TaskCheckBox box(
        Element(setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>1</value>")).record(), sink.func());
    box.checkBox->setProperty("ParentWidget", QVariant::fromValue<QWidget*>(&holder));
    QLabel dependents[3];
    for (QLabel& dependent : dependents)
        box.attachDependents(&dependent);

    box.checkBox->click();

    QCOMPARE(holder.requests, 3);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{"0"});
}

void TestSettingWidgets::checkBoxListLaysEntriesInColumns_data()
{
    // The list width is a whole number of entry widths plus half an entry. For example, widths 4
    // with a widest entry of 80 px gives 4*80+40 = 360 px, which fits 4 columns but not 5. A width
    // of 0 still gives one column. Twenty widths give only 10 columns because the list has ten
    // entries.
    QTest::addColumn<int>("widths"); // list width in entry widths, +1/2
    QTest::addColumn<int>("columns");
    QTest::newRow("four fit") << 4 << 4;
    QTest::newRow("one fits") << 1 << 1;
    QTest::newRow("no width") << 0 << 1;
    QTest::newRow("wider than all") << 20 << 10;
}

void TestSettingWidgets::checkBoxListLaysEntriesInColumns()
{
    QFETCH(int, widths);
    QFETCH(int, columns);
    const view::ListTypes types = listTypes();
    int widest = 0;
    for (int id = 0; id < 10; ++id)
        widest = std::max(widest, QCheckBox(QString("Entry %1").arg(id)).sizeHint().width());
    const int listWidth = widths == 0 ? 0 : widths * widest + widest / 2;
    Sink sink;

    view::TaskCheckBoxList list(
        Element(setting("Ten", "widget=\"checkbox\" datatype=\"list\"", "<value>3</value><value>7</value>")).record(),
        sink.func(), &types, listWidth);

    auto* grid = qobject_cast<QGridLayout*>(list.groupBox->layout());
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), columns);
    // The rows come from ceiling division. For example, 10 entries in 4 columns gives (10+3)/4 = 3
    // rows.
    QCOMPARE(grid->rowCount(), (10 + columns - 1) / columns);
    QStringList checked;
    // Each check box carries its entry id in "_list_index_", so the checked ids can be read
    // without relying on position.
    for (QCheckBox* box : list.groupBox->findChildren<QCheckBox*>())
        if (box->isChecked())
            checked << box->property("_list_index_").toString();
    QCOMPARE(checked, (QStringList{"3", "7"}));
    // The group box keeps the last value as the ids joined by "&&", in id order.
    QCOMPARE(list.groupBox->property("_last_value_").toString(), QString("3&&7"));
}

// Mode has ids 0, 1 and 2, and the list starts with 1 checked. Clicking 2 sends {1,2}, clicking 1
// sends {2}, and clicking 2 again sends one empty value. The pushed "0&&2" sends nothing. Clicking
// 0 then sends {2}, and clicking 2 empties the list again, for five sends in all. The test relies
// on findChildren returning the boxes in entry order.
void TestSettingWidgets::checkBoxListSendsChosenIdsAndOneEmptyEntryForNone()
{
    const view::ListTypes types = listTypes();
    Sink sink;
    view::TaskCheckBoxList list(
        Element(setting("Mode", "widget=\"checkbox\" datatype=\"list\"", "<value>1</value>")).record(), sink.func(),
        &types, 300);
    QList<QCheckBox*> boxes = list.groupBox->findChildren<QCheckBox*>();
    QCOMPARE(boxes.size(), 3);

    boxes[2]->click();
    boxes[1]->click();
    boxes[2]->click();
    // Pushed text separates ids with "&&", the same form as "_last_value_".
    list.setValue("0&&2");
    boxes[0]->click();
    boxes[2]->click();

    QCOMPARE(sink.sent.size(), 5);
    QCOMPARE(valuesOf(sink.sent[0]), (QStringList{"1", "2"}));
    QCOMPARE(valuesOf(sink.sent[1]), QStringList{"2"});
    QCOMPARE(valuesOf(sink.sent[2]), QStringList{""});
    QCOMPARE(valuesOf(sink.sent[3]), QStringList{"2"});
    QCOMPARE(valuesOf(sink.sent[4]), QStringList{""});
    // An empty selection is sent as exactly one empty value element, not as no value element at
    // all.
    QCOMPARE(sink.sent[4].count("<value>"), 1);
}

void TestSettingWidgets::listEntriesFollowTheLanguage()
{
    const view::ListTypes types = listTypes();
    Sink sink;
    const Element element(setting("Mode", "widget=\"checkbox\" datatype=\"list\"", "<value>1</value>"));
    // All three widgets read the same Mode element. The check and radio lists take a width of 300,
    // and the combo box takes none.
    view::TaskCheckBoxList checks(element.record(), sink.func(), &types, 300);
    view::TaskRadioButtonList radios(element.record(), sink.func(), &types, 300);
    view::TaskComBoxList combo(element.record(), sink.func(), &types);
    // Collects the check box texts, then the radio button texts, then the combo items. Each
    // expected list is therefore three copies of one language's texts.
    const auto texts = [&] {
        QStringList result;
        for (QCheckBox* box : checks.groupBox->findChildren<QCheckBox*>())
            result << box->text();
        for (QRadioButton* button : radios.groupBox->findChildren<QRadioButton*>())
            result << button->text();
        for (int i = 0; i < combo.comboBox->count(); ++i)
            result << combo.comboBox->itemText(i);
        return result;
    };
    const QStringList english{"Off", "On", "Auto"};
    const QStringList chinese{"关", "开", "自动"};

    // Switching goes through the ITranslatable interface that all three widgets implement.
    // Language 1 gives the Modezh texts and the cname caption on the group box title and the combo
    // label.
    for (ITranslatable* widget : std::initializer_list<ITranslatable*>{&checks, &radios, &combo})
        widget->retranslate(1);
    QCOMPARE(texts(), chinese + chinese + chinese);
    QCOMPARE(checks.groupBox->title(), QString("标题"));
    QCOMPARE(combo.label->text(), QString("标题"));

    for (ITranslatable* widget : std::initializer_list<ITranslatable*>{&checks, &radios, &combo})
        widget->retranslate(2);
    // Language 2 brings back the base entry texts.
    QCOMPARE(texts(), english + english + english);
    QCOMPARE(checks.groupBox->title(), QString("标题")); // no caption for 2
    QVERIFY(sink.sent.isEmpty());
}

// Gapped has ids 1, 5 and 9 at positions 0, 1 and 2. Lookups go by id, so value 5 shows "Five".
// Pushing an unknown id (2) or a negative one (-1) leaves the current choice in place, and pushes
// never send.
void TestSettingWidgets::comboFindsEntriesById()
{
    const view::ListTypes types = listTypes();
    Sink sink;
    view::TaskComBoxList combo(
        Element(setting("Gapped", "widget=\"combobox\" datatype=\"list\"", "<value>5</value>")).record(), sink.func(),
        &types);
    QCOMPARE(combo.comboBox->currentText(), QString("Five"));

    combo.setValue("9");
    QCOMPARE(combo.comboBox->currentText(), QString("Nine"));
    combo.setValue("2"); // no entry has id 2
    combo.setValue("-1");
    QCOMPARE(combo.comboBox->currentText(), QString("Nine"));
    QVERIFY(sink.sent.isEmpty());

    // Changing the index from code counts as a user choice and sends. Position 0 sends its id "1",
    // not the index "0".
    combo.comboBox->setCurrentIndex(0);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{"1"});

    view::TaskComBoxList unknown(
        Element(setting("Gapped", "widget=\"combobox\" datatype=\"list\"", "<value>2</value>")).record(), sink.func(),
        &types);
    // An initial id with no entry leaves nothing selected. Choosing position 2 afterwards still
    // sends that entry's id, 9.
    QCOMPARE(unknown.comboBox->currentIndex(), -1);
    unknown.comboBox->setCurrentIndex(2);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{"9"});
}

// The radio list starts at id 5, which sits at position 1. Four labels are attached for positions
// 0 to 3, and only the label whose position matches the checked button shows. Clicking the third
// button sends "9" and moves visibility to child 2.
void TestSettingWidgets::radioListChoosesAndShowsChildrenById()
{
    const view::ListTypes types = listTypes();
    Sink sink;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new view::TaskRadioButtonList(
        Element(setting("Gapped", "widget=\"radiobutton\" datatype=\"list\"", "<value>5</value>")).record(),
        sink.func(), &types, 300);
    layout->addWidget(list);
    QWidget* children[4];
    std::vector<QWidget*> targets;
    for (int k = 0; k < 4; ++k) {
        children[k] = new QLabel(QString("child %1").arg(k));
        layout->addWidget(children[k]);
        // The third argument is the option position whose selection shows the child. Position 3
        // matches none of the three buttons, so child 3 is never shown, and the targets vector
        // ends with three entries.
        list->attachOptionChild(children[k], false, k, &targets);
    }
    showActive(window);
    const auto visible = [&] {
        QList<bool> result;
        for (QWidget* child : children)
            result << child->isVisible();
        return result;
    };
    QCOMPARE(list->checkedIdText, QString("5"));
    QCOMPARE(visible(), (QList<bool>{false, true, false, false}));
    QCOMPARE(int(targets.size()), 3);

    QList<QRadioButton*> buttons = list->groupBox->findChildren<QRadioButton*>();
    QTest::mouseClick(buttons[2], Qt::LeftButton);

    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{"9"});
    QCOMPARE(visible(), (QList<bool>{false, false, true, false}));
}

// Range 0..50 in steps of 5, starting at 10. Three Up keys raise it to 25 with nothing sent.
// Moving focus away commits 25 once. Afterwards, pressing Return with no change sends nothing, and
// neither does Return after a pushed 40, because the shown value then matches the pushed one.
void TestSettingWidgets::spinBoxCommitsFinishedEditsOnce()
{
    Sink sink;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new view::TaskSpinBox(
        Element(setting("Level", "widget=\"spinbox\" datatype=\"integer\" min=\"0\" max=\"50\" step=\"5\"",
                        "<value>10</value>"))
            .record(),
        sink.func());
    // The window's layout takes ownership of both widgets, so the test keeps references and never
    // deletes them.
    view::TaskSpinBox& box = *spin;
    auto* otherEdit = new QLineEdit;
    QLineEdit& other = *otherEdit;
    layout->addWidget(spin);
    layout->addWidget(otherEdit);
    showActive(window);
    box.spinBox->setFocus();
    // Focus changes are applied through the event loop, so QTRY polls until they land. The commit
    // on losing focus is awaited the same way.
    QTRY_VERIFY(box.spinBox->hasFocus());

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(box.spinBox, Qt::Key_Up);
    QVERIFY(sink.sent.isEmpty());
    other.setFocus();
    QTRY_COMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{"25"});

    box.spinBox->setFocus();
    QTRY_VERIFY(box.spinBox->hasFocus());
    QTest::keyClick(box.spinBox, Qt::Key_Return);
    box.setValue("40");
    QTest::keyClick(box.spinBox, Qt::Key_Return);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(box.spinBox->value(), 40);
}

void TestSettingWidgets::pushedNumbersOutsideTheRangeAreIgnored_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");
    QTest::newRow("inside") << 0 << "7" << 7;
    // Values above the maximum of 10 are ignored, and the initial 5 stays.
    QTest::newRow("above") << 0 << "11" << 5;
    // Letters are read as 0 and then checked against the range. With minimum 1 the 0 is rejected
    // and 5 stays, while with minimum 0 it is accepted.
    QTest::newRow("letters, 0 outside") << 1 << "abc" << 5;
    QTest::newRow("letters, 0 inside") << 0 << "abc" << 0;
}

void TestSettingWidgets::pushedNumbersOutsideTheRangeAreIgnored()
{
    QFETCH(int, min);
    QFETCH(QString, text);
    QFETCH(int, shown);
    Sink sink;
    const QString attributes = QString("datatype=\"integer\" min=\"%1\" max=\"10\" step=\"1\"").arg(min);
    view::TaskSpinBox spin(Element(setting("Level", "widget=\"spinbox\" " + attributes, "<value>5</value>")).record(),
                           sink.func());
    view::TaskSlider slider(Element(setting("Level", "widget=\"slider\" " + attributes, "<value>5</value>")).record(),
                            sink.func());

    spin.setValue(text);
    slider.setValue(text);

    QCOMPARE(spin.spinBox->value(), shown);
    // The slider widget has its own spin box and slider, and a push must leave both in step.
    QCOMPARE(slider.spinBox->value(), shown);
    QCOMPARE(slider.slider->value(), shown);
    QVERIFY(sink.sent.isEmpty());
}

// Range 0..100 in steps of 10, starting at 10. Each arrow key sends at once, so two presses give
// two sends ending at 30. During a drag nothing is sent until the button is released, which sends
// 100 once. A later click where the handle already sits changes nothing, so nothing is sent.
void TestSettingWidgets::sliderSendsKeyboardStepsAndDragsOnRelease()
{
    Sink sink;
    view::TaskSlider widget(
        Element(setting("Level", "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"100\" step=\"10\"",
                        "<value>10</value>"))
            .record(),
        sink.func());
    widget.resize(400, 40);
    showActive(widget);
    widget.slider->setFocus();
    QTRY_VERIFY(widget.slider->hasFocus());

    QTest::keyClick(widget.slider, Qt::Key_Right);
    QTest::keyClick(widget.slider, Qt::Key_Right);
    QCOMPARE(widget.spinBox->value(), 30);
    QCOMPARE(sink.sent.size(), 2);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{"30"});

    // Drag the handle to the far end: nothing goes out before the release, then once.
    QSlider* slider = widget.slider;
    // The handle rectangle is computed the way the style draws it. The press must land on the
    // handle to start a drag rather than a page step.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
    // A hand-built move event carries the held left button, so the slider treats the move as
    // dragging the handle.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider->width() - 1, handle.center().y()), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QCOMPARE(sink.sent.size(), 2);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, handle.center().y()));
    QCOMPARE(sink.sent.size(), 3);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{"100"});
    QCOMPARE(widget.spinBox->value(), 100);

    // Releasing where it was pressed sends nothing.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, handle.center().y()));
    QCOMPARE(sink.sent.size(), 3);
}

void TestSettingWidgets::sliderKeysArrivingTogetherSendEachStepOnce_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("two") << 2 << QStringList{"80", "85"};
    QTest::newRow("three") << 3 << QStringList{"80", "85", "90"};
}

// Posting every press and release before any is handled copies keys typed faster than each commit
// finishes. Starting at 75 with step 5, N presses must send exactly 80, 85 and so on, once each.
void TestSettingWidgets::sliderKeysArrivingTogetherSendEachStepOnce()
{
    QFETCH(int, presses);
    QFETCH(QStringList, sent);
    Sink sink;
    view::TaskSlider widget(
        Element(setting("Level", "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"100\" step=\"5\"",
                        "<value>75</value>"))
            .record(),
        sink.func());
    widget.resize(400, 40);
    showActive(widget);
    widget.slider->setFocus();
    QTRY_VERIFY(widget.slider->hasFocus());

    // Queued as the window system delivers keys pressed quickly: the later ones are handled
    // while the first one's commit processes events.
    for (int i = 0; i < presses; ++i) {
        QCoreApplication::postEvent(widget.slider, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        QCoreApplication::postEvent(widget.slider, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
    }
    QTRY_COMPARE(sink.sent.size(), presses);
    // Flushes any events still queued after the expected count arrives, so a late duplicate send
    // would still show up in the comparison.
    QCoreApplication::processEvents();

    QStringList values;
    for (const QString& fragment : sink.sent)
        values << valuesOf(fragment);
    QCOMPARE(values, sent);
    QCOMPARE(widget.spinBox->value(), sent.last().toInt());
    // After the last commit the stored config value agrees with the last value sent.
    QCOMPARE(widget.config.value->toVariant().toInt(), sent.last().toInt());
}

// A wheel notch over the slider, the slider's spin box, or a plain spin box must change no value
// and send nothing.
void TestSettingWidgets::wheelChangesNoNumber()
{
    Sink sink;
    const QString integer = "datatype=\"integer\" min=\"0\" max=\"100\" step=\"10\"";
    view::TaskSlider slider(Element(setting("Level", "widget=\"slider\" " + integer, "<value>50</value>")).record(),
                            sink.func());
    view::TaskSpinBox spin(Element(setting("Level", "widget=\"spinbox\" " + integer, "<value>50</value>")).record(),
                           sink.func());
    slider.show();
    spin.show();

    wheelOver(slider.slider);
    wheelOver(slider.spinBox);
    wheelOver(spin.spinBox);

    QCOMPARE(slider.slider->value(), 50);
    QCOMPARE(slider.spinBox->value(), 50);
    QCOMPARE(spin.spinBox->value(), 50);
    QVERIFY(sink.sent.isEmpty());
}

// Integer range 10..100, starting at 50. After a refused key, text below 10 becomes 10 and text
// above 100 becomes 100. Text inside the range stays, and empty text stays empty. Nothing is sent
// either way.
void TestSettingWidgets::textBoxClampsOnlyBeyondTheRange_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    QTest::newRow("inside stays") << "50"
                                  << "50";
    QTest::newRow("below goes to minimum") << "5"
                                           << "10";
    QTest::newRow("above goes to maximum") << "500"
                                           << "100";
    QTest::newRow("empty stays") << ""
                                 << "";
}

void TestSettingWidgets::textBoxClampsOnlyBeyondTheRange()
{
    QFETCH(QString, shown);
    QFETCH(QString, after);
    Sink sink;
    view::TaskTextBox box(
        Element(setting("Count", "widget=\"textbox\" datatype=\"integer\" min=\"10\" max=\"100\" step=\"1\"",
                        "<value>50</value>"))
            .record(),
        sink.func());
    showActive(box);
    box.lineEdit->setFocus();
    box.lineEdit->setText(shown);

    // A letter cannot go into an integer box, and its refusal is what puts the text into range.
    QTest::keyClick(box.lineEdit, Qt::Key_A);
    QCoreApplication::processEvents(); // the refusal is handled once the key is done

    QCOMPARE(box.lineEdit->text(), after);
    QVERIFY(sink.sent.isEmpty());
}

// Each entry is typed and committed with Return. 5 is sent as 10 and 500 as 100. A second 50
// equals the last value sent, so it is not sent again. After 10 is sent, 3 is clamped to 10, which
// also equals the last value sent, so only one value goes out.
void TestSettingWidgets::textBoxFinishedNumbersGoIntoRange_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("below") << QStringList{"5"} << QStringList{"10"};
    QTest::newRow("above") << QStringList{"500"} << QStringList{"100"};
    QTest::newRow("inside, twice") << QStringList{"50", "50"} << QStringList{"50"};
    QTest::newRow("below, at the last sent minimum") << QStringList{"10", "3"} << QStringList{"10"};
}

void TestSettingWidgets::textBoxFinishedNumbersGoIntoRange()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, sent);
    Sink sink;
    view::TaskTextBox box(
        Element(setting("Count", "widget=\"textbox\" datatype=\"integer\" min=\"10\" max=\"100\" step=\"1\"",
                        "<value>20</value>"))
            .record(),
        sink.func());
    showActive(box);
    box.lineEdit->setFocus();
    for (const QString& text : typed) {
        // Clearing first means each typed string replaces the text rather than adding to it.
        box.lineEdit->clear();
        QTest::keyClicks(box.lineEdit, text);
        QTest::keyClick(box.lineEdit, Qt::Key_Return);
    }
    QStringList values;
    for (const QString& fragment : sink.sent)
        values += valuesOf(fragment);
    QCOMPARE(values, sent);
}

void TestSettingWidgets::emptiedTextBoxes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("integer refills and sends its minimum") << "datatype=\"integer\" min=\"10\" max=\"100\" step=\"1\""
                                                           << "10" << QStringList{"10"};
    QTest::newRow("string stays empty and sends it") << "datatype=\"string\""
                                                     << "" << QStringList{""};
}

// Empties the box with Delete, commits with Return, then moves focus away. An integer box refills
// with its minimum, while a string box stays empty. Return and the focus change together produce
// exactly one send.
void TestSettingWidgets::emptiedTextBoxes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, shown);
    QFETCH(QStringList, sent);
    Sink sink;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new view::TaskTextBox(
        Element(setting("Count", "widget=\"textbox\" " + attributes, "<value>20</value>")).record(), sink.func());
    auto* other = new QLineEdit;
    layout->addWidget(box);
    layout->addWidget(other);
    showActive(window);
    box->lineEdit->setFocus();
    QTRY_VERIFY(box->lineEdit->hasFocus());
    box->lineEdit->selectAll();
    QTest::keyClick(box->lineEdit, Qt::Key_Delete);
    QTest::keyClick(box->lineEdit, Qt::Key_Return);

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QCOMPARE(box->lineEdit->text(), shown);
    QStringList values;
    for (const QString& fragment : sink.sent)
        values += valuesOf(fragment);
    QCOMPARE(values, sent);
}

// A float text box starts empty even though its value is 1.5. Committing typed text logs "has no
// value to send" and sends nothing, and the stored value stays 1.5.
void TestSettingWidgets::textBoxOfOtherKindSendsNothing()
{
    Sink sink;
    view::TaskTextBox box(
        Element(setting("Ratio", "widget=\"textbox\" datatype=\"float\"", "<value>1.5</value>")).record(), sink.func());
    QCOMPARE(box.lineEdit->text(), QString());
    showActive(box);
    box.lineEdit->setFocus();
    QTest::keyClicks(box.lineEdit, "2.5");
    // The expected warning must be declared before the key that triggers it, or Qt Test would
    // count it as unexpected output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no value to send"));
    QTest::keyClick(box.lineEdit, Qt::Key_Return);
    QVERIFY(sink.sent.isEmpty());
    QCOMPARE(box.config.value->toVariant().toFloat(), 1.5f);
}

// A base64 text box also starts empty whatever its value holds. Typed text is sent as the base64
// of its Latin-1 bytes. Here é becomes the single byte 0xE9 followed by "!", not the two bytes
// that UTF-8 would give.
void TestSettingWidgets::base64TextBoxStartsEmptyAndSendsLatin1()
{
    Sink sink;
    view::TaskTextBox box(
        Element(setting("Prefix", "widget=\"textbox\" datatype=\"base64string\"", "<value>AgM=</value>")).record(),
        sink.func());
    QCOMPARE(box.lineEdit->text(), QString());
    showActive(box);
    box.lineEdit->setFocus();
    settingtest::typeText(box.lineEdit, QString::fromUtf8("é!"));
    QTest::keyClick(box.lineEdit, Qt::Key_Return);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.first()), QStringList{QString(QByteArray("\xe9!").toBase64())});
}

// QTEST_MAIN creates the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared inside this .cpp file.
QTEST_MAIN(TestSettingWidgets)
#include "tst_settingwidgets.moc"
