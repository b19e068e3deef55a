#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"

#include <QTextEdit>

#include <map>
#include <vector>

class QLabel;
class QLayout;
class QPushButton;

namespace view {

// A rich-text edit the wheel does not scroll.
class TextEditEx : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    void wheelEvent(QWheelEvent*) override { }
};

// The output template's edit: built from picker tokens only; Backspace deletes, and Ctrl+C
// / Ctrl+V copy and paste between such edits.
class TextEditForOutputType : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    bool ctrlHeld = false;
    bool copied = false;

protected:
    void wheelEvent(QWheelEvent*) override { }
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Shows stored bytes (as base64 text) in `edit` and keeps them, one character per byte, in
// the edit's `property`. Printable ASCII stays text; every other byte is its picture.
void showAsciiText(QTextEdit* edit, const char* property, const QString& base64Text);
// The same for an output template: only the tokens '1' to '5' are kept, all as pictures.
void showOutputTemplate(QTextEdit* edit, const char* property, const QString& base64Text);
// The bytes an edit holds: text as it stands, each picture as the byte its name carries.
QString CollectComposerText(const QTextEdit* edit);

namespace detail {

// What both composers share: the edit's row, collecting and committing, its height and the
// modal run of a picker.
class ComposerParts
{
public:
    virtual ~ComposerParts() = default;

    void registerLayout(QLayout* layout) { layouts.push_back(layout); }
    // Runs on every change of the edit's text: the edit as high as its document, and the
    // containers refitted when that height changed.
    void adjustHeight();
    void addParentWidgetTarget(std::vector<QWidget*>& targets) { targets.push_back(m_edit); }

    QLabel* label = nullptr;
    std::vector<QLayout*> layouts;

protected:
    using ShowFunction = void (*)(QTextEdit*, const char*, const QString&);
    void buildRow(QWidget* composer, QTextEdit* edit, const char* context, const QString& caption,
                  const QString& buttonText, const QByteArray& bytes, ShowFunction show);
    // True when the edit's bytes differ from the last value, which then takes them.
    bool collectChanged();
    void retranslateLabel(const std::map<int, QString>& translations, int languageId);
    bool filter(QObject* watched, QEvent* event);
    // Runs `picker` modally for this composer's edit.
    template <class Picker>
    void runPicker(Picker* picker);
    void showPushed(const QString& base64Text, ShowFunction show);

    virtual void collectText() = 0;
    virtual void onEditClicked() = 0;

    QWidget* m_composer = nullptr;
    QTextEdit* m_edit = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace detail

// Any bytes of a base64string setting; "C" opens the byte board.
class TaskAsciiTextBox : public TaskWidget,
                         public ITranslatable,
                         public Task<TaskAsciiTextBox>,
                         public detail::ComposerParts
{
    Q_OBJECT

public:
    TaskAsciiTextBox(const TaskConfig& record, const model::TaskFunc& sink);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // The reader's base64 text: shown as the build shows it, never sent back.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }
    bool eventFilter(QObject* watched, QEvent* event) override;

    void collectText() override;
    void onEditClicked() override;

    TextEditEx* textEdit = nullptr;

signals:
    void valueChanged() override;
};

// The output data template; "B" opens the token picker.
class TaskOutputDataTemplateBox : public TaskWidget,
                                  public ITranslatable,
                                  public Task<TaskOutputDataTemplateBox>,
                                  public detail::ComposerParts
{
    Q_OBJECT

public:
    TaskOutputDataTemplateBox(const TaskConfig& record, const model::TaskFunc& sink);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }
    bool eventFilter(QObject* watched, QEvent* event) override;

    void collectText() override;
    void onEditClicked() override;

    TextEditForOutputType* textEdit = nullptr;

signals:
    void valueChanged() override;
};

} // namespace view
