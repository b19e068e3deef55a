#include "view/Mainform.h"

#include "ftp/FrmFTPDownload.h"
#include "view/FrmAbout.h"
#include "view/FrmImageSave.h"
#include "view/MainformPimpl.h"
#include "tools/frmTool.h"

#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>

#include <cstring>

// The pictures, the compiled translation and the form's icons live in this static library.
static void registerMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
    Q_INIT_RESOURCE(mainwindow_generated);
    Q_INIT_RESOURCE(translations);
}

namespace view {

Mainform::Mainform(QWidget* parent)
    : QMainWindow(parent)
    , m_form(std::make_shared<Ui::MainWindow>())
{
    registerMainWindowResources();
    d = std::make_shared<Pimpl>(this);
    setObjectName(QStringLiteral("MainDialog"));
    m_form->setupUi(this);
    m_aboutWindow = new FrmAbout(this);
    m_imageSaveWindow = new FrmImageSave(this);
    m_toolWindow = new frmTool(this);
    m_ftpWindow = new FrmFTPDownload(this);
}

Mainform::~Mainform()
{
    delete overlayLabel;
    overlayLabel = nullptr;
    delete m_toolWindow;
    // The private part goes first: it waits for the worker thread while the form still exists.
    d.reset();
}

void Mainform::init()
{
    d->init();
}

QPoint Mainform::settingsPanelAnchor() const
{
    const QWidget* panel = m_form->scrollArea_control;
    return panel->mapToGlobal(QPoint(0, panel->height() / 3));
}

bool Mainform::eventFilter(QObject* watched, QEvent* event)
{
    static const char* const inputClasses[] = {
        "QComboBox", "QCheckBox",        "view::ControlCustomExpander",
        "QSlider",   "QSpinBox",         "QRadioButton",
        "QTextEdit", "view::LineEditEx", "QLineEdit",
    };
    if (event->type() == QEvent::Wheel) {
        const char* className = watched->metaObject()->className();
        for (const char* name : inputClasses) {
            if (std::strcmp(className, name) == 0)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Mainform::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_form->retranslateUi(this);
    QMainWindow::changeEvent(event);
}

void Mainform::closeEvent(QCloseEvent* event)
{
    // The close button, the window system's close command and Alt+F4 all arrive here.
    if (d)
        d->runClosePath();
    QMainWindow::closeEvent(event);
}

} // namespace view
