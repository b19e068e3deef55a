/*
 * Keeps the settings for automatic image saving in QSettings under the keys below. loadSettings
 * fills the form from them at construction, and the folder button changes only the shown path.
 * Nothing is stored until accept writes every control back and closes, and Cancel leaves the
 * stored values as they were. isAutoSaveEnabled reads the stored setting, so a tick in the
 * checkbox counts only once OK has been pressed.
 */
#include "view/FrmImageSave.h"

#include "ui_FrmImageSave.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace {

// Setting names shared by loading and saving; the format's shown text is stored under its own key
// beside its index.
const char kEnableKey[] = "save_img_enable";
const char kPathKey[] = "save_img_path";
const char kConditionKey[] = "save_img_condition";
const char kFormatKey[] = "save_img_fmt";
const char kFormatTextKey[] = "save_img_fmt_text";

} // namespace

FrmImageSave::FrmImageSave(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FrmImageSave)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->btn_selectAutoSaveFolder, &QPushButton::clicked, this, &FrmImageSave::chooseFolder);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_ok, &QPushButton::clicked, this, &FrmImageSave::accept);
    ui->lbl_autoSaveFolderPath->setReadOnly(true);
    loadSettings();
}

FrmImageSave::~FrmImageSave()
{
    delete ui;
}

void FrmImageSave::loadSettings()
{
    // Missing keys read as false and 0, so the first run shows saving off and the first item of
    // each combo box.
    ui->checkBox_enableAutoSave->setChecked(settings.value(QLatin1String(kEnableKey)).toBool());
    const QString folder = settings.value(QLatin1String(kPathKey)).toString();
    ui->lbl_autoSaveFolderPath->setPlainText(folder.isEmpty() ? QDir::homePath() : folder);
    ui->comboBox_autoSaveCondition->setCurrentIndex(settings.value(QLatin1String(kConditionKey)).toInt());
    ui->comboBox_autoSaveFMT->setCurrentIndex(settings.value(QLatin1String(kFormatKey)).toInt());
}

bool FrmImageSave::isAutoSaveEnabled() const
{
    return settings.value(QLatin1String(kEnableKey)).toBool();
}

void FrmImageSave::updateUI()
{
    // The form's texts only: re-applying them would also refill the combo boxes.
    const int condition = ui->comboBox_autoSaveCondition->currentIndex();
    const int format = ui->comboBox_autoSaveFMT->currentIndex();
    const QString folder = ui->lbl_autoSaveFolderPath->toPlainText();
    // The folder text is kept too, so a folder picked but not yet saved survives a language
    // change.
    ui->retranslateUi(this);
    ui->comboBox_autoSaveCondition->setCurrentIndex(condition);
    ui->comboBox_autoSaveFMT->setCurrentIndex(format);
    ui->lbl_autoSaveFolderPath->setPlainText(folder);
}

void FrmImageSave::accept()
{
    settings.setValue(QLatin1String(kEnableKey), ui->checkBox_enableAutoSave->isChecked());
    settings.setValue(QLatin1String(kPathKey), ui->lbl_autoSaveFolderPath->toPlainText());
    settings.setValue(QLatin1String(kConditionKey), ui->comboBox_autoSaveCondition->currentIndex());
    settings.setValue(QLatin1String(kFormatTextKey), ui->comboBox_autoSaveFMT->currentText());
    settings.setValue(QLatin1String(kFormatKey), ui->comboBox_autoSaveFMT->currentIndex());
    QDialog::accept();
}

void FrmImageSave::chooseFolder()
{
    // Starts from the stored folder, not the one shown, and treats the text "false" like an unset
    // value.
    QString start = settings.value(QLatin1String(kPathKey)).toString();
    if (start.isEmpty() || start == QLatin1String("false"))
        start = QDir::homePath();
    QFileDialog dialog(this, tr("Save Images In"), start);
    dialog.setFileMode(QFileDialog::Directory);
    // A cancelled dialog, or one with no selection, leaves the shown path unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return;
    ui->lbl_autoSaveFolderPath->setPlainText(dialog.selectedUrls().first().toLocalFile());
}
