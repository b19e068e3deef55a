#pragma once

// Answers message boxes that the code under test opens (modal boxes run their own event
// loop, so the answer comes from a timer) and records what they said.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class MessageBoxAnswerer : public QObject
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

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
            const QMessageBox::StandardButton answer = m_answers.value(box->text(), m_answer);
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->done(answer);
        }
    }

    QMessageBox::StandardButton m_answer;
    QMap<QString, QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};
