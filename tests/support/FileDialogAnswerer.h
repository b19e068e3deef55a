#pragma once

// Answers the file dialogs that the code under test opens (they run their own event loop,
// so the answer comes from a timer) and records what each one offered.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace test {

class FileDialogAnswerer : public QObject
{
public:
    struct Dialog
    {
        QString caption;
        QString directory;
        QStringList nameFilters;
        QString preselected; // the file name the dialog offered
        QFileDialog::AcceptMode acceptMode;
        QFileDialog::FileMode fileMode;
        QString defaultSuffix;
    };

    FileDialogAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

    // The next dialog selects `path` and is accepted; an empty path rejects it (Cancel).
    // `afterAccept` runs once the dialog has been accepted, before its caller goes on.
    void answer(const QString& path, std::function<void()> afterAccept = {})
    {
        m_answers.append({path, std::move(afterAccept)});
    }

    QList<Dialog> dialogs;
    // Dialogs that came when no answer was waiting; they were rejected.
    int unexpected = 0;

private:
    struct Answer
    {
        QString path;
        std::function<void()> afterAccept;
    };

    void poll()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* widget : windows) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            dialogs.append({dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
                            nameEdit ? nameEdit->text() : QString(), dialog->acceptMode(), dialog->fileMode(),
                            dialog->defaultSuffix()});
            if (m_answers.isEmpty()) {
                ++unexpected;
                dialog->reject();
                continue;
            }
            const Answer answer = m_answers.takeFirst();
            if (answer.path.isEmpty()) {
                dialog->reject();
                continue;
            }
            // As the operator types a whole path into the name field.
            if (nameEdit)
                nameEdit->setText(answer.path);
            else
                dialog->selectFile(answer.path);
            // As the accept button does: the dialog checks the choice first.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            if (answer.afterAccept)
                answer.afterAccept();
        }
    }

    QList<Answer> m_answers;
    QTimer m_timer;
};

} // namespace test
