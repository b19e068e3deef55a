// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/autolearn/LearnButtons.h"

#include "model/TaskManager.h"
#include "view/autolearn/AutoLearnDialogs.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace view {

namespace {

// Decimal only; an empty or non-numeric id such as "12a" gives 0, while "12" gives 12.
int dialogParamId(const QString& paramId)
{
    bool number = false;
    const int value = paramId.toInt(&number, 10);
    return number ? value : 0;
}

// One opening of a dialog. Progress reaches the dialog through an object that lives only as
// long as this run: reports still queued when the dialog closes are dropped with it.
void runLearnDialog(AutoLearnDialog* dialog, const char* tag, bool giveFont)
{
    qDebug().noquote() << QLatin1String(tag) + QLatin1String(" Clicked");
    model::DeviceManager* device = model::DeviceManager::Instance();
    model::TaskManager* templates = model::TaskManager::Instance();
    // The dialog may be destroyed while exec runs, so the progress handler checks this guard.
    QPointer<AutoLearnDialog> guard(dialog);
    {
        // The connections use this object as context and end with it when the block closes.
        // Reports queued after the dialog closes are therefore dropped, and reopening the dialog
        // does not add a second save connection.
        QObject run;
        QObject::connect(device, &model::DeviceManager::Signal_Percent, &run, [guard](int percent, bool successFlag) {
            if (guard)
                guard->updateUI(percent, successFlag);
        });
        QObject::connect(dialog, &AutoLearnDialog::Signal_SaveResult, &run, [device] { device->SaveResult(); });
        dialog->resetAutoLearnProgress();
        // The image dialog gets its font once, when it is built; the code and smart dialogs get it
        // again at each opening.
        if (giveFont)
            dialog->setFont(templates->font);
        // Placed next to the settings panel on every opening.
        dialog->move(templates->LearnDialogPosition());
        // The settings pages, this dialog with them, may be torn down while it runs.
        dialog->exec();
    }
    qDebug().noquote() << QLatin1String(tag) + QLatin1String(" end");
}

template <class Dialog>
QPushButton* buildLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId,
                              const char* caption, void (*onClicked)(Dialog*), bool fontAtBuild)
{
    auto* button = new QPushButton(model::TaskManager::tr(caption));
    button->setFont(templates.font);
    // The dialog's parent is the button, so it is destroyed together with the button.
    auto* dialog = new Dialog(dialogParamId(paramId), button);
    if (fontAtBuild)
        dialog->setFont(templates.font);
    // The dialog is the connection's context, so the connection goes away when the dialog is
    // deleted.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, onClicked] { onClicked(dialog); });
    row->addWidget(button);
    return button;
}

} // namespace

QPushButton* BuildCodeLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId)
{
    return buildLearnButton<FrmCodeAutoLearn>(
        templates, row, paramId, QT_TRANSLATE_NOOP("model::TaskManager", "CodeAutoLearn"), &OnCodeLearnClicked, false);
}

QPushButton* BuildImageLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId)
{
    return buildLearnButton<FrmImageAutoLearn>(
        templates, row, paramId, QT_TRANSLATE_NOOP("model::TaskManager", "ImageAutoLearn"), &OnImageLearnClicked, true);
}

QPushButton* BuildSmartLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId)
{
    return buildLearnButton<FrmSmartAutoLearn>(templates, row, paramId,
                                               QT_TRANSLATE_NOOP("model::TaskManager", "SmartAutoLearn"),
                                               &OnSmartLearnClicked, false);
}

void OnCodeLearnClicked(FrmCodeAutoLearn* dialog)
{
    runLearnDialog(dialog, "codeAutoLearn", true);
}

void OnImageLearnClicked(FrmImageAutoLearn* dialog)
{
    runLearnDialog(dialog, "imgAutoLearn", false);
}

void OnSmartLearnClicked(FrmSmartAutoLearn* dialog)
{
    runLearnDialog(dialog, "smartAutoLearn", true);
}

// A built button converts to true. A keyword that matches none of the three exactly, case
// included, returns false.
bool LearnButtonHooks::buildLearnButton(const QString& keyword, QHBoxLayout* row, const QString& paramId)
{
    model::TaskManager& templates = *model::TaskManager::Instance();
    if (keyword == QLatin1String("codelearnbutton"))
        return BuildCodeLearnButton(templates, row, paramId);
    if (keyword == QLatin1String("imglearnbutton"))
        return BuildImageLearnButton(templates, row, paramId);
    if (keyword == QLatin1String("smartlearnbutton"))
        return BuildSmartLearnButton(templates, row, paramId);
    return false;
}

} // namespace view
