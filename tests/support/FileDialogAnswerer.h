#pragma once

// Answers the file dialogs that the code under test runs modally: records each one's title,
// start folder and mode, then accepts it with a chosen path or rejects it.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class FileDialogAnswerer : public QObject
{
public:
    struct Dialog
    {
        QString title;
        QString directory;
        QFileDialog::FileMode fileMode;
        QFileDialog::AcceptMode acceptMode;
        QStringList nameFilters;
    };

    // An empty `path` rejects every dialog.
    explicit FileDialogAnswerer(QString path = QString())
        : m_path(std::move(path))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

    QList<Dialog> dialogs;

private:
    void poll()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* widget : windows) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            dialogs.append({dialog->windowTitle(), dialog->directory().absolutePath(), dialog->fileMode(),
                            dialog->acceptMode(), dialog->nameFilters()});
            if (m_path.isEmpty()) {
                dialog->reject();
            } else {
                const QFileInfo info(m_path);
                if (info.isDir()) {
                    dialog->setDirectory(m_path);
                } else {
                    // Typed, as a user would: the dialog's own file list loads asynchronously.
                    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        edit->setText(info.absoluteFilePath());
                }
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
                if (dialog->isVisible())
                    dialog->reject(); // the dialog refused the path: do not hang the test
            }
        }
    }

    QString m_path;
    QTimer m_timer;
};
