#pragma once

// Answers message boxes that the code under test opens (modal boxes run their own event
// loop, so the answer comes from a timer) and records what they said.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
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

    QList<Box> boxes;

private:
    void poll()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* widget : windows) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            if (QAbstractButton* button = box->button(m_answer))
                button->click();
            else
                box->done(m_answer);
        }
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
