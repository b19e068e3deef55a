#pragma once

// Records the text of every busy dialog shown while it lives, in the order shown.

#include "view/ProgressDialogEx.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QStringList>

namespace test {

class BusyDialogTexts : public QObject
{
public:
    QStringList labels;

    BusyDialogTexts() { qApp->installEventFilter(this); }
    ~BusyDialogTexts() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<view::ProgressDialogEx*>(watched)) {
                if (auto* label = dialog->findChild<QLabel*>())
                    labels << label->text();
            }
        }
        return false;
    }
};

} // namespace test
