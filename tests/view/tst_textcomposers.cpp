/*
 * Exercises the two base64 text composers, TaskAsciiTextBox and TaskOutputDataTemplateBox,
 * together with the pickers FrmAsciiBoard and FrmOutputType that their buttons open modally. A
 * composer shows its bytes as text fragments and picture resources and keeps the last committed
 * text in the edit's _last_value_ property. It sends the base64 of the text through a Sink only
 * when the text has changed at commit. init creates fresh pickers for each test and registers them
 * on the TaskManager singleton, from where the composers open them. The picker tests check button
 * layout, the text or picture each button emits, and translated captions.
 */
#include "SettingTestSupport.h"

#include "model/TaskManager.h"
#include "view/task/FrmPickers.h"
#include "view/task/TaskFactory.h"
#include "view/task/TaskTextComposers.h"
#include "view/task/XmlTypeBase.h"

#include <QClipboard>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <memory>

using settingtest::Element;
using settingtest::Sink;
using settingtest::valuesOf;

namespace {

QString composerSetting(const QString& widget, const QByteArray& bytes)
{
    // Base64-encodes the bytes as Latin-1 into the value element. For example, "AB" is stored as
    // "QUI=".
    return QStringLiteral("<Prefix paramId=\"7\" enable=\"true\" widget=\"%1\" datatype=\"base64string\" "
                          "name=\"Prefix\" cname=\"前缀\"><value>%2</value></Prefix>")
        .arg(widget, QString::fromLatin1(bytes.toBase64()));
}

// The edit's content, fragment by fragment: "text:..." or "img:<resource name>".
QStringList contentOf(const QTextEdit* edit)
{
    QStringList parts;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                // An image fragment holds one character per picture, and adjacent identical
                // pictures merge into a single fragment. Adding one entry per character keeps a
                // repeated picture as separate entries.
                for (int i = 0; i < fragment.length(); ++i)
                    parts << "img:" + fragment.charFormat().toImageFormat().name();
            } else {
                parts << "text:" + fragment.text();
            }
        }
    }
    return parts;
}

void showActive(QWidget& widget)
{
    // Typing tests need an active window with focus. QVERIFY in this void helper returns only from
    // the helper, so a timeout is recorded but the calling test continues.
    widget.show();
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget, test::waitMs(5000)));
}

// Runs `inside` once the dialog runs modally, then closes it.
void whileModal(QDialog* dialog, std::function<void()> inside)
{
    // Must be armed before the click that opens the dialog, because that click blocks until the
    // dialog closes. With a zero delay the timer fires inside the modal loop. QTRY_VERIFY waits
    // for the dialog to appear, and reject ends the loop. Using the dialog as the context object
    // drops the timer if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, inside] {
        QTRY_VERIFY(dialog->isVisible());
        inside();
        dialog->reject();
    });
}

QPushButton* boardButton(QDialog* picker, const QString& name)
{
    // Picker buttons are found by object name: pushButton_ followed by a two-digit hex code.
    return picker->findChild<QPushButton*>(name);
}

} // namespace

class TestTextComposers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedBytesShowAsTextAndPictures_data();
    void storedBytesShowAsTextAndPictures();
    void returnCommitsWithoutALineBreak();
    void typedTextBeyondLatin1IsSentAsQuestionMark();
    void closingThePickerEmptySendsNothing();
    void boardInsertsIntoThePrefix();
    void outputTemplateTakesTokensAndBackspaceOnly();
    void outputTemplateCopiesAndPastesAfterACopy();
    void pushedBase64ShowsPicturesAndIsNotSentBack_data();
    void pushedBase64ShowsPicturesAndIsNotSentBack();

    void boardButtonsEmitTextOrPictures_data();
    void boardButtonsEmitTextOrPictures();
    void tokenPickerHidesAngle();
    void picturesAreDrawn();
    void tokenCaptionsFollowTheLanguage();

private:
    FrmAsciiBoard* m_board = nullptr;
    FrmOutputType* m_tokens = nullptr;
};

void TestTextComposers::init()
{
    // Each test gets new pickers, so state such as targetEdit or a hidden dialog does not carry
    // over.
    m_board = new FrmAsciiBoard;
    m_tokens = new FrmOutputType;
    model::TaskManager::Instance()->asciiBoard = m_board;
    model::TaskManager::Instance()->outputTypePicker = m_tokens;
}

void TestTextComposers::cleanup()
{
    // The pickers are unregistered before they are deleted, so the singleton never holds pointers
    // to deleted pickers between tests.
    model::TaskManager::Instance()->asciiBoard = nullptr;
    model::TaskManager::Instance()->outputTypePicker = nullptr;
    delete m_board;
    delete m_tokens;
}

void TestTextComposers::storedBytesShowAsTextAndPictures_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("content");
    // last is the Latin-1 text expected both in _last_value_ and from CollectComposerText.
    QTest::addColumn<QString>("last");

    // Printable characters stay as text. CR and LF become pictures named by their hex codes 0d and
    // 0a, and so does the space (20) on the next row.
    QTest::newRow("text and line end") << "asciitextbox" << QByteArray("AB\r\n")
                                       << QStringList{"text:AB", "img::/img/ascii/0d.svg", "img::/img/ascii/0a.svg"}
                                       << "AB\r\n";
    QTest::newRow("blank") << "asciitextbox" << QByteArray(" ") << QStringList{"img::/img/ascii/20.svg"} << " ";
    // 02, 7f and ff show as pictures and ! and ~ stay as text. Both 02 bytes must appear even
    // though they are adjacent.
    QTest::newRow("same picture twice") << "asciitextbox" << QByteArray("\x02\x02!~\x7f\xff", 6)
                                        << QStringList{"img::/img/ascii/02.svg", "img::/img/ascii/02.svg", "text:!~",
                                                       "img::/img/ascii/7f.svg", "img::/img/ascii/ff.svg"}
                                        << QString::fromLatin1("\x02\x02!~\x7f\xff", 6);
    // The template keeps only its token characters. The 9 in "1392" is dropped, and 1, 3, 2 become
    // pictures named by their character codes 31, 33, 32, leaving "132".
    QTest::newRow("tokens") << "outputdatatemplatebox" << QByteArray("1392")
                            << QStringList{"img::/img/outputtype/31.svg", "img::/img/outputtype/33.svg",
                                           "img::/img/outputtype/32.svg"}
                            << "132";
}

void TestTextComposers::storedBytesShowAsTextAndPictures()
{
    QFETCH(QString, widget);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, content);
    QFETCH(QString, last);
    Sink sink;
    const Element element(composerSetting(widget, bytes));
    // The unique_ptr owns the widget, because no parent is given.
    std::unique_ptr<QObject> made(CreateTaskWidget("/Job/Prefix", element.element, nullptr, 300, sink.func()));
    auto* composer = qobject_cast<QWidget*>(made.get());
    QVERIFY(composer);
    // The edit's object name is the setting's xpath.
    auto* edit = composer->findChild<QTextEdit*>("/Job/Prefix");
    QVERIFY(edit);

    QCOMPARE(contentOf(edit), content);
    QCOMPARE(edit->property("_last_value_").toString(), last);
    QCOMPARE(view::CollectComposerText(edit), last);

    // Collected unchanged: nothing goes out.
    QFocusEvent out(QEvent::FocusOut);
    // The text still equals _last_value_, so losing focus commits nothing.
    QApplication::sendEvent(edit, &out);
    QVERIFY(sink.sent.isEmpty());
}

void TestTextComposers::returnCommitsWithoutALineBreak()
{
    Sink sink;
    view::TaskAsciiTextBox composer(Element(composerSetting("asciitextbox", "AB")).record(), sink.func());
    showActive(composer);
    composer.textEdit->setFocus();
    composer.textEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(composer.textEdit, "C ");
    QTest::keyClick(composer.textEdit, Qt::Key_Return);
    // Return commits "ABC " without adding a block. The keypad Enter that follows finds the text
    // unchanged and sends nothing, so exactly one send occurs.
    QTest::keyClick(composer.textEdit, Qt::Key_Enter, Qt::KeypadModifier);

    QCOMPARE(composer.textEdit->document()->blockCount(), 1);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{QString::fromLatin1(QByteArray("ABC ").toBase64())});
    QCOMPARE(composer.textEdit->property("_last_value_").toString(), QStringLiteral("ABC "));
}

void TestTextComposers::typedTextBeyondLatin1IsSentAsQuestionMark()
{
    Sink sink;
    view::TaskAsciiTextBox composer(Element(composerSetting("asciitextbox", "")).record(), sink.func());
    showActive(composer);
    composer.textEdit->setFocus();
    // A character outside Latin-1 goes out as '?', so the base64 sent is that of "?a".
    settingtest::typeText(composer.textEdit, QStringLiteral("中a"));
    QTest::keyClick(composer.textEdit, Qt::Key_Return);
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{QString::fromLatin1(QByteArray("?a").toBase64())});
}

void TestTextComposers::closingThePickerEmptySendsNothing()
{
    Sink sink;
    view::TaskAsciiTextBox composer(Element(composerSetting("asciitextbox", "\x02\x03")).record(), sink.func());
    auto* button = composer.findChild<QPushButton*>();
    // The ascii composer's picker button has the caption C; the template composer's (below) has B.
    QCOMPARE(button->text(), QStringLiteral("C"));
    bool served = false;
    // Evaluated while the board is modal: at that moment the board must be pointing at this
    // composer's edit.
    whileModal(m_board, [&] { served = m_board->targetEdit == composer.textEdit; });
    button->click();

    QVERIFY(served);
    // Closing the board clears targetEdit and sends nothing, because the text did not change.
    QVERIFY(!m_board->targetEdit);
    QVERIFY(sink.sent.isEmpty());
    // The board no longer serves the composer once it is closed.
    emit m_board->Signal_BtnAddText(true, "x", QString());
    // The edit still holds only its two pictures (02, 03), so the emitted "x" went nowhere.
    QCOMPARE(contentOf(composer.textEdit).size(), 2);
}

void TestTextComposers::boardInsertsIntoThePrefix()
{
    Sink sink;
    view::TaskAsciiTextBox composer(Element(composerSetting("asciitextbox", "\x02\x03")).record(), sink.func());
    composer.textEdit->moveCursor(QTextCursor::End);
    whileModal(m_board, [&] { boardButton(m_board, "pushButton_0D")->click(); });
    composer.findChild<QPushButton*>()->click();

    QCOMPARE(sink.sent.size(), 1);
    // Bytes 02 03 0D encode to "AgMN". The send happens once the board is closed, because the
    // inserted CR changed the text.
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{"AgMN"});
    QCOMPARE(contentOf(composer.textEdit),
             (QStringList{"img::/img/ascii/02.svg", "img::/img/ascii/03.svg", "img::/img/ascii/0d.svg"}));
}

void TestTextComposers::outputTemplateTakesTokensAndBackspaceOnly()
{
    Sink sink;
    view::TaskOutputDataTemplateBox composer(Element(composerSetting("outputdatatemplatebox", "12")).record(),
                                             sink.func());
    QCOMPARE(composer.findChild<QPushButton*>()->text(), QStringLiteral("B"));
    showActive(composer);
    composer.textEdit->setFocus();
    composer.textEdit->moveCursor(QTextCursor::End);
    // Typed characters, even the token digit 3, are ignored. Left, Home and Delete are swallowed
    // too, so the cursor stays at the end, position 2, and nothing is removed.
    QTest::keyClicks(composer.textEdit, "a3 ");
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete})
        QTest::keyClick(composer.textEdit, key);
    QCOMPARE(composer.textEdit->textCursor().position(), 2);
    QCOMPARE(view::CollectComposerText(composer.textEdit), QStringLiteral("12"));

    // Backspace is the one editing key accepted, and it removes the token before the cursor.
    QTest::keyClick(composer.textEdit, Qt::Key_Backspace);
    QCOMPARE(view::CollectComposerText(composer.textEdit), QStringLiteral("1"));

    // Token button 03 emits '4' (button i emits '1'+i, see tokenPickerHidesAngle). "1" plus the
    // new token gives "14" to send.
    whileModal(m_tokens, [&] { boardButton(m_tokens, "pushButton_03")->click(); });
    composer.findChild<QPushButton*>()->click();
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), QStringList{QString::fromLatin1(QByteArray("14").toBase64())});
}

void TestTextComposers::outputTemplateCopiesAndPastesAfterACopy()
{
    Sink sink;
    view::TaskOutputDataTemplateBox composer(Element(composerSetting("outputdatatemplatebox", "13")).record(),
                                             sink.func());
    showActive(composer);
    view::TextEditForOutputType* edit = composer.textEdit;
    edit->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("outside"));

    // Pasting before any copy from such an edit does nothing.
    edit->moveCursor(QTextCursor::End);
    // Control is held down across both pastes and released at the end, after which ctrlHeld must
    // be false.
    QTest::keyPress(edit, Qt::Key_Control);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Outside text on the clipboard is not pasted into a template edit that has not copied yet.
    QCOMPARE(view::CollectComposerText(edit), QStringLiteral("13"));

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(edit->copied);
    // Copying replaces the clipboard text and sets the edit's copied flag.
    QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("outside")));
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyRelease(edit, Qt::Key_Control);
    QVERIFY(!edit->ctrlHeld);
    // Pasting at the end appends the copied tokens, so "13" becomes "1313".
    QCOMPARE(view::CollectComposerText(edit), QStringLiteral("1313"));
}

void TestTextComposers::pushedBase64ShowsPicturesAndIsNotSentBack_data()
{
    QTest::addColumn<QString>("pushed");
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<QString>("last");

    // A valid base64 push replaces the content. A push that is not base64, or contains characters
    // beyond Latin-1, leaves "AB" in place. An empty push clears the edit.
    QTest::newRow("base64") << QString::fromLatin1(QByteArray("\x02OK\r").toBase64())
                            << QStringList{"img::/img/ascii/02.svg", "text:OK", "img::/img/ascii/0d.svg"} << "\x02OK\r";
    QTest::newRow("not base64") << "no base64!" << QStringList{"text:AB"} << "AB";
    QTest::newRow("beyond Latin-1") << "QUI中" << QStringList{"text:AB"} << "AB";
    QTest::newRow("empty") << "" << QStringList() << "";
}

void TestTextComposers::pushedBase64ShowsPicturesAndIsNotSentBack()
{
    QFETCH(QString, pushed);
    QFETCH(QStringList, content);
    QFETCH(QString, last);
    Sink sink;
    view::TaskAsciiTextBox composer(Element(composerSetting("asciitextbox", "AB")).record(), sink.func());

    // setValue stores the pushed text as _last_value_ without sending it.
    composer.setValue(pushed);

    QCOMPARE(contentOf(composer.textEdit), content);
    QCOMPARE(composer.textEdit->property("_last_value_").toString(), last);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(composer.textEdit, &out);
    // The later focus-out finds the text equal to _last_value_, so nothing echoes back.
    QVERIFY(sink.sent.isEmpty());
    std::shared_ptr<view::XmlTypeBase> value;
    composer.value(value);
    // value() yields the current bytes, which must equal last encoded as Latin-1.
    QCOMPARE(value->toVariant().toByteArray(), last.toLatin1());
}

void TestTextComposers::boardButtonsEmitTextOrPictures_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("imgPath");

    // The HTML snippet the board emits for a picture, with an exact spacing and height attribute
    // that the comparison depends on.
    const auto picture = [](const QString& code) {
        return "<img src = ':/img/ascii/" + code + ".svg'  height = 16 />";
    };
    QTest::newRow("blank") << "pushButton_20" << false << " " << picture("20");
    QTest::newRow("delete") << "pushButton_7F" << false << "\x7f" << picture("7f");
    // Printable characters from 21 to 7E are emitted as text with an empty picture path.
    QTest::newRow("!") << "pushButton_21" << true << "!"
                       << "";
    QTest::newRow("~") << "pushButton_7E" << true << "~"
                       << "";
    QTest::newRow("line feed") << "pushButton_0A" << false << "\n" << picture("0a");
    QTest::newRow("high") << "pushButton_FF" << false << QString(QChar(0xFF)) << picture("ff");
}

void TestTextComposers::boardButtonsEmitTextOrPictures()
{
    QFETCH(QString, button);
    QFETCH(bool, isText);
    QFETCH(QString, value);
    QFETCH(QString, imgPath);
    // The board holds one button for each of the 256 byte values in a fixed-size window.
    QCOMPARE(m_board->size(), QSize(680, 510));
    QCOMPARE(m_board->windowTitle(), QStringLiteral("Ascii"));
    QCOMPARE(m_board->findChildren<QPushButton*>().size(), 256);
    QSignalSpy added(m_board, &FrmAsciiBoard::Signal_BtnAddText);
    m_board->show();

    QPushButton* pushButton = boardButton(m_board, button);
    QVERIFY(pushButton);
    const int code = button.right(2).toInt(nullptr, 16);
    // Buttons are laid out in columns of 32 rows: code/32 picks the column and code%32 the row.
    // For example, 0x7E = 126 sits at x = 10+80*3 = 250, y = 10+15*30 = 460.
    QCOMPARE(pushButton->geometry(), QRect(10 + 80 * (code / 32), 10 + 15 * (code % 32), 80, 15));
    pushButton->click();

    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toBool(), isText);
    QCOMPARE(added.at(0).at(1).toString(), value);
    QCOMPARE(added.at(0).at(2).toString(), imgPath);
    // Clicking a button does not close the board.
    QVERIFY(m_board->isVisible());
}

void TestTextComposers::tokenPickerHidesAngle()
{
    QCOMPARE(m_tokens->size(), QSize(520, 120));
    QCOMPARE(m_tokens->windowTitle(), QStringLiteral("Type"));
    // The picker must be shown for isVisible to report on each button's own visibility.
    m_tokens->show();
    QSignalSpy added(m_tokens, &FrmOutputType::Signal_BtnAddText);
    const QStringList captions{"code_content", "code_type", "code_pos", "decode_length", "angle"};
    for (int i = 0; i < 5; ++i) {
        QPushButton* button = boardButton(m_tokens, QStringLiteral("pushButton_0%1").arg(i));
        QCOMPARE(button->text(), captions.at(i));
        // The fifth button, angle, is hidden, yet clicking it still emits its token. Button i
        // emits '1'+i with picture 3(i+1).svg.
        QCOMPARE(button->isVisible(), i < 4);
        button->click();
        QCOMPARE(added.last().at(1).toString(), QString(QChar('1' + i)));
        QCOMPARE(added.last().at(2).toString(),
                 QStringLiteral("<img src = ':/img/outputtype/3%1.svg'  height = 16 />").arg(i + 1));
    }
}

void TestTextComposers::picturesAreDrawn()
{
    // InitTextPictures has to run before the picture resources below can load.
    InitTextPictures();
    for (const char* name :
         {":/img/ascii/00.svg", ":/img/ascii/ff.svg", ":/img/outputtype/35.svg", ":/asciiButton/asciiButton/7e.svg"}) {
        const QImage image(QString::fromLatin1(name));
        QVERIFY2(!image.isNull(), name);
    }
    // The button art is 80x15, the same size as each board button's geometry.
    QCOMPARE(QImage(":/asciiButton/asciiButton/41.svg").size(), QSize(80, 15));
}

void TestTextComposers::tokenCaptionsFollowTheLanguage()
{
    QTranslator chinese;
    // TRANSLATION_QM is the path of a compiled translation file, supplied at build time.
    QVERIFY(chinese.load(QStringLiteral(TRANSLATION_QM)));
    QCoreApplication::installTranslator(&chinese);
    // Installing a translator posts a LanguageChange event, so the caption changes only after
    // events are processed; QTRY_COMPARE waits for that. The board title is not translated.
    QTRY_COMPARE(boardButton(m_tokens, "pushButton_03")->text(), QStringLiteral("解码内容长度"));
    QCOMPARE(m_board->windowTitle(), QStringLiteral("Ascii"));
    QCoreApplication::removeTranslator(&chinese);
    // Removing the translator restores the English caption the same way.
    QTRY_COMPARE(boardButton(m_tokens, "pushButton_03")->text(), QStringLiteral("decode_length"));
}

QTEST_MAIN(TestTextComposers)
#include "tst_textcomposers.moc"
