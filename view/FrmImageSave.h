#pragma once

#include <QDialog>
#include <QSettings>

namespace Ui {
class FrmImageSave;
}

// Settings of the automatic saving of result images: on or off, format, which results and
// the folder. The saving itself happens where results are shown.
class FrmImageSave : public QDialog
{
    Q_OBJECT

public:
    explicit FrmImageSave(QWidget* parent = nullptr);
    ~FrmImageSave() override;

    void loadSettings();
    bool isAutoSaveEnabled() const;

public slots:
    void updateUI();
    void accept() override;
    void chooseFolder();

private:
    Ui::FrmImageSave* ui;
    QSettings settings;
};
