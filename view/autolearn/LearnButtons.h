#pragma once

#include "view/task/SettingsTreeBuilder.h"

class FrmCodeAutoLearn;
class FrmImageAutoLearn;
class FrmSmartAutoLearn;
class QHBoxLayout;
class QPushButton;
class QString;

namespace model {
class TaskManager;
}

namespace view {

// Buttons among the settings that open the reader's auto-learn procedures. Each button owns
// its dialog, made with the setting's parameter id (0 when the id is no number); learned
// values reach the settings widgets through the device manager's SaveResult.
QPushButton* BuildCodeLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId);
QPushButton* BuildImageLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId);
QPushButton* BuildSmartLearnButton(model::TaskManager& templates, QHBoxLayout* row, const QString& paramId);

// What a click on a learn button runs: the dialog, modal, next to the settings panel.
void OnCodeLearnClicked(FrmCodeAutoLearn* dialog);
void OnImageLearnClicked(FrmImageAutoLearn* dialog);
void OnSmartLearnClicked(FrmSmartAutoLearn* dialog);

// The settings tree builder's hooks with the learn buttons.
class LearnButtonHooks : public SettingsBuilderHooks
{
public:
    bool buildLearnButton(const QString& keyword, QHBoxLayout* row, const QString& paramId) override;
};

} // namespace view
