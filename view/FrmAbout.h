#pragma once

#include <QDialog>

namespace Ui {
class FrmAbout;
}

// The About box: a banner picture and a short product note.
class FrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit FrmAbout(QWidget* parent = nullptr);
    ~FrmAbout() override;

public slots:
    void updateUI();

private:
    void showBanner();

    Ui::FrmAbout* ui;
};
