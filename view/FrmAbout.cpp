/*
 * An About dialog whose banner picture is set in code after the form is built and again after each
 * retranslation.
 */
#include "view/FrmAbout.h"

#include "ui_FrmAbout.h"

#include <QImage>
#include <QPixmap>

FrmAbout::FrmAbout(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FrmAbout)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    showBanner();
}

FrmAbout::~FrmAbout()
{
    delete ui;
}

void FrmAbout::updateUI()
{
    ui->retranslateUi(this);
    // Re-applying the texts empties the banner label, picture included.
    showBanner();
}

void FrmAbout::showBanner()
{
    const QImage banner(QStringLiteral(":/img/banner.png"));
    // Stretched to the label's current size, without keeping the picture's proportions.
    ui->label->setPixmap(
        QPixmap::fromImage(banner.scaled(ui->label->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
