#pragma once

// Answers message boxes that the code under test opens (modal boxes run their own event
// loop, so the answer comes from a timer) and records what they said. In strict mode a box
// whose text was not announced with expect() fails the running test; it is closed all the
// same, so the test does not hang in the box's event loop.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest>

namespace test {

class MessageBoxAnswerer : public QObject
{
public:
    enum class Mode { AnswerAny, Strict };

    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok, Mode mode = Mode::AnswerAny)
        : m_answer(answer)
        , m_mode(mode)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

    // A box with this text may open (strict mode).
    void expect(const QString& text) { m_expected << text; }
    // Boxes with this text get `button` instead of the default answer.
    void answerWith(const QString& text, QMessageBox::StandardButton button) { m_answers.insert(text, button); }

    QList<Box> boxes;
    QStringList texts() const
    {
        QStringList result;
        for (const Box& box : boxes)
            result << box.text;
        return result;
    }

private:
    void poll()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* widget : windows) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            if (m_mode == Mode::Strict && !m_expected.contains(box->text()))
                QTest::qFail(
                    qPrintable(
                        QStringLiteral("unexpected message box \"%1\": \"%2\"").arg(box->windowTitle(), box->text())),
                    __FILE__, __LINE__);
            const QMessageBox::StandardButton answer = m_answers.value(box->text(), m_answer);
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->done(answer);
        }
    }

    QMessageBox::StandardButton m_answer;
    Mode m_mode;
    QStringList m_expected;
    QMap<QString, QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

} // namespace test
