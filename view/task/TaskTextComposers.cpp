/*
 * Shows a base64 setting as text mixed with pictures. The ASCII box draws printable characters as
 * text and every other byte as a picture; the output template box draws only the bytes '1' to '5',
 * as pictures. ComposerParts builds the row, filters the edit's events and runs the shared
 * pickers. CollectComposerText turns the document back into one character per byte, and a commit
 * stores that in the edit's last-value property and emits valueChanged only on change. value()
 * reads the stored string, so text not yet collected is left out.
 */
#include "view/task/TaskTextComposers.h"

#include "model/TaskManager.h"
#include "view/task/FrmPickers.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskContainers.h"
#include "view/task/TaskWidgetSupport.h"
#include "view/task/XmlTypeBase.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

namespace view {

namespace {

// On the edit: the last collected content, one Latin-1 character per byte.
const char kLastValue[] = "_last_value_";
// On the composer: the last document height.
const char kHeight[] = "_height_";

// The picture name is the byte as two lowercase hex digits. For example, folder "ascii" and code
// 10 give ':/img/ascii/0a.svg', and CollectComposerText reads that name back.
QString pictureMarkup(const char* folder, int code)
{
    return QStringLiteral("<img src = ':/img/%1/%2.svg' height=16 />")
        .arg(QLatin1String(folder))
        .arg(code, 2, 16, QLatin1Char('0'));
}

void insertText(QTextEdit* edit, const QString& text)
{
    // A plain format: text typed or shown after a picture must not take the picture's format.
    edit->textCursor().insertText(text, QTextCharFormat());
}

void setLineHeight(QTextEdit* edit)
{
    QTextCursor cursor = edit->textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    // Fixed 30-pixel lines, applied only to the block that holds the cursor.
    format.setLineHeight(30, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
}

int documentHeight(const QTextEdit* edit)
{
    return int(edit->document()->size().height());
}

// The base64 text of a pushed value; false (with a debug line) for text that is not base64.
bool decodePushed(const QString& text, QByteArray& bytes)
{
    // Characters beyond Latin-1 become '?', which no base64 text holds.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        qDebug().noquote() << "ignored a pushed value that is not base64:" << text;
        return false;
    }
    bytes = *result;
    return true;
}

} // namespace

void TextEditForOutputType::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The flag, not the event's modifiers, decides below. The Ctrl press itself is ignored and
    // goes on to the parent.
    if (key == Qt::Key_Control) {
        ctrlHeld = true;
        event->ignore();
        return;
    }
    const bool keypadEnter = key == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier);
    // Only Backspace, keypad Enter, Ctrl+C and a Ctrl+V after an earlier Ctrl+C reach the text
    // edit. Every other key is ignored, so template content can't be typed and enters only through
    // the picker.
    bool reaches = key == Qt::Key_Backspace || keypadEnter;
    if (ctrlHeld) {
        if (key == Qt::Key_C) {
            // The clipboard is emptied before the text edit copies, so Ctrl+C with no selection
            // leaves it empty.
            QApplication::clipboard()->clear();
            copied = true;
            reaches = true;
        } else if (key == Qt::Key_V) {
            reaches = copied;
        }
    }
    if (reaches)
        QTextEdit::keyPressEvent(event);
    else
        event->ignore();
}

void TextEditForOutputType::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlHeld = false;
    QTextEdit::keyReleaseEvent(event);
}

void showAsciiText(QTextEdit* edit, const char* property, const QString& base64Text)
{
    // Example: the bytes 'A' and 0x0A show as the letter A and the picture 0a.svg. Space, 0x20,
    // fails the printable test and is drawn as a picture too.
    const QByteArray bytes = QByteArray::fromBase64(base64Text.toLatin1());
    for (const char c : bytes) {
        const int b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b <= 0x7E)
            insertText(edit, QString(QChar(b)));
        else
            edit->insertHtml(pictureMarkup("ascii", b));
    }
    // Every byte is kept, whether drawn as text or as a picture.
    edit->setProperty(property, QString::fromLatin1(bytes));
}

void showOutputTemplate(QTextEdit* edit, const char* property, const QString& base64Text)
{
    const QByteArray bytes = QByteArray::fromBase64(base64Text.toLatin1());
    QString kept;
    for (const char c : bytes) {
        // Other bytes are dropped from the display and from the stored value alike; for example,
        // "1x3" keeps "13".
        if (c < '1' || c > '5')
            continue;
        edit->insertHtml(pictureMarkup("outputtype", c));
        kept += QLatin1Char(c);
    }
    edit->setProperty(property, kept);
}

QString CollectComposerText(const QTextEdit* edit)
{
    QString bytes;
    // Blocks are joined with nothing between them, so a paragraph break adds no byte.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) {
                bytes += fragment.text();
                continue;
            }
            bool ok = false;
            // Example: ':/img/ascii/0a.svg' has the base name "0a", read as hex 10. The output
            // picture for '1' is named 31 and reads back as 0x31, '1'. A name that is not hex
            // gives character 0.
            const int code = QFileInfo(format.toImageFormat().name()).baseName().toLower().toInt(&ok, 16);
            const QChar byte(ushort(ok ? code % 256 : 0));
            // Equal pictures side by side share one fragment, one replacement character each.
            for (const QChar c : fragment.text())
                bytes += c == QChar::ObjectReplacementCharacter ? byte : c;
        }
    }
    return bytes;
}

namespace detail {

void ComposerParts::buildRow(QWidget* composer, QTextEdit* edit, const char* context, const QString& caption,
                             const QString& buttonText, const QByteArray& bytes, ShowFunction show)
{
    InitTextPictures();
    m_composer = composer;
    m_edit = edit;
    QHBoxLayout* layout = MakeRowLayout(composer);
    label = new QLabel(QCoreApplication::translate(context, caption.toUtf8().constData()));
    m_button = new QPushButton(buttonText);
    m_button->setMaximumWidth(25);
    edit->setObjectName(composer->objectName());
    edit->setStyleSheet(QStringLiteral("QTextEdit:hover { border:1px solid blue; background:lightblue; } "));
    // No scroll bar: adjustHeight grows the edit to fit its whole document instead.
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The initial value goes through the same path as a pushed one, which also fills the
    // last-value property, so the first collect sees no change.
    show(edit, kLastValue, QString::fromLatin1(bytes.toBase64()));
    setLineHeight(edit);
    // The composer is the context object, so these connections end when it is destroyed.
    QObject::connect(edit, &QTextEdit::textChanged, composer, [this] { adjustHeight(); });
    QObject::connect(m_button, &QPushButton::clicked, composer, [this] { onEditClicked(); });

    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(5);
    inner->addWidget(edit, 1);
    inner->addWidget(m_button);
    for (QWidget* part : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit), static_cast<QWidget*>(m_button)})
        part->setFont(SettingsFont());
    layout->addWidget(label, 1);
    layout->addLayout(inner, 1);
    edit->installEventFilter(composer);
}

bool ComposerParts::collectChanged()
{
    const QString collected = CollectComposerText(m_edit);
    if (collected == m_edit->property(kLastValue).toString())
        return false;
    m_edit->setProperty(kLastValue, collected);
    return true;
}

void ComposerParts::adjustHeight()
{
    // Before the first adjustment the property is unset and reads 0.
    const int last = m_composer->property(kHeight).toInt();
    m_edit->setFixedHeight(documentHeight(m_edit));
    if (last == m_edit->height())
        return;
    m_composer->setProperty(kHeight, m_edit->document()->size().height());
    for (QLayout* layout : layouts)
        layout->update();
    // The expander comes from the edit's "ParentWidget" property; without one, only the layouts
    // are updated.
    auto* expander = qobject_cast<TaskExpander*>(m_edit->property("ParentWidget").value<QWidget*>());
    if (!expander)
        return;
    SettingsActivity::Scope busy;
    // Pending events run before and after the re-expansion; they may destroy the expander, and the
    // QPointer is then null.
    QPointer<TaskExpander> alive(expander);
    QCoreApplication::processEvents();
    if (alive)
        alive->setExpanded(true, false);
    QCoreApplication::processEvents();
}

bool ComposerParts::filter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter commits and is consumed, so the edit never gets a new line.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            collectText();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut)
        collectText();
    // Every event of the edit resets its height to the document, and returning false lets the
    // event go on to the edit.
    m_edit->setFixedHeight(documentHeight(m_edit));
    return false;
}

template <class Picker>
void ComposerParts::runPicker(Picker* picker)
{
    // A null picker does nothing.
    if (!picker)
        return;
    SettingsActivity::Scope busy;
    QTextEdit* edit = m_edit;
    QObject::connect(picker, &Picker::Signal_BtnAddText, m_composer,
                     [picker, edit](bool isText, const QString& value, const QString& imgPath) {
                         // Every composer of a kind gets the same picker from the task manager, so
                         // only the edit the picker was opened for takes the insertion.
                         if (!picker->targetEdit || picker->targetEdit != edit)
                             return;
                         if (isText)
                             insertText(edit, value);
                         else
                             edit->insertHtml(imgPath);
                     });
    picker->targetEdit = m_edit;
    // The picker is modal. Insertions arrive while it runs, and the content is collected once,
    // when it closes.
    picker->exec();
    picker->targetEdit = nullptr;
    collectText();
    // Drops every connection of this signal, not only the one made above.
    QObject::disconnect(picker, &Picker::Signal_BtnAddText, nullptr, nullptr);
}

void ComposerParts::showPushed(const QString& base64Text, ShowFunction show)
{
    QByteArray bytes;
    // A pushed value that is not base64 leaves the shown content and the stored value unchanged.
    if (!decodePushed(base64Text, bytes))
        return;
    m_edit->clear();
    // Showing also rewrites the last-value property, so the pushed value is not sent back.
    show(m_edit, kLastValue, QString::fromLatin1(bytes.toBase64()));
    setLineHeight(m_edit);
}

void ComposerParts::retranslateLabel(const std::map<int, QString>& translations, int languageId)
{
    QString caption;
    if (FindCaption(translations, languageId, caption))
        label->setText(caption);
}

} // namespace detail

namespace {

QByteArray storedBytes(const TaskConfig& record)
{
    // A record without a value starts empty.
    return record.value ? record.value->toVariant().toByteArray() : QByteArray();
}

void composerValue(const QTextEdit* edit, std::shared_ptr<XmlTypeBase>& out)
{
    // Typed text that has not been collected yet is left out; characters beyond Latin-1 become
    // '?'.
    out = std::make_shared<XmlBase64String>(edit->property(kLastValue).toString().toLatin1());
}

} // namespace

TaskAsciiTextBox::TaskAsciiTextBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskAsciiTextBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    textEdit = new TextEditEx;
    buildRow(this, textEdit, "view::TaskAsciiTextBox", config.name, QStringLiteral("C"), storedBytes(config),
             showAsciiText);
}

void TaskAsciiTextBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    composerValue(textEdit, out);
}

void TaskAsciiTextBox::setValue(QString text)
{
    showPushed(text, showAsciiText);
}

void TaskAsciiTextBox::retranslate(int languageId)
{
    retranslateLabel(translations, languageId);
}

bool TaskAsciiTextBox::eventFilter(QObject* watched, QEvent* event)
{
    // The composer handles the event first; whatever filter does not consume goes on to
    // TaskWidget.
    return filter(watched, event) || TaskWidget::eventFilter(watched, event);
}

void TaskAsciiTextBox::collectText()
{
    if (collectChanged())
        emit valueChanged();
}

void TaskAsciiTextBox::onEditClicked()
{
    runPicker(model::TaskManager::Instance()->asciiBoard);
}

TaskOutputDataTemplateBox::TaskOutputDataTemplateBox(const TaskConfig& record, const model::TaskFunc& sink)
    : Task<TaskOutputDataTemplateBox>(record, this)
{
    SetUpTaskWidget(this, record, sink);
    textEdit = new TextEditForOutputType;
    buildRow(this, textEdit, "view::TaskOutputDataTemplateBox", config.name, QStringLiteral("B"), storedBytes(config),
             showOutputTemplate);
}

void TaskOutputDataTemplateBox::value(std::shared_ptr<XmlTypeBase>& out)
{
    composerValue(textEdit, out);
}

void TaskOutputDataTemplateBox::setValue(QString text)
{
    showPushed(text, showOutputTemplate);
}

void TaskOutputDataTemplateBox::retranslate(int languageId)
{
    retranslateLabel(translations, languageId);
}

bool TaskOutputDataTemplateBox::eventFilter(QObject* watched, QEvent* event)
{
    return filter(watched, event) || TaskWidget::eventFilter(watched, event);
}

void TaskOutputDataTemplateBox::collectText()
{
    if (collectChanged())
        emit valueChanged();
}

void TaskOutputDataTemplateBox::onEditClicked()
{
    runPicker(model::TaskManager::Instance()->outputTypePicker);
}

} // namespace view
