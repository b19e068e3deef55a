// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/autolearn/AutoLearnDialogs.h"

#include "model/ThreadManager.h"
#include "view/task/SettingGroupManager.h"

#include "ui_FrmCodeAutoLearn.h"
#include "ui_FrmImageAutoLearn.h"
#include "ui_FrmSmartAutoLearn.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Every dialog with choices uses these keys in its default-constructed QSettings, so a choice made
// in one dialog shows up in the others and in later sessions.
const char kKey1D[] = "checkbox_1d";
const char kKey2D[] = "checkbox_2d";

// Title bar without a close button: the dialog can be left only through Close or Escape, and
// reject() turns both away while a run goes on.
constexpr Qt::WindowFlags kTitleOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

AutoLearnDialog::AutoLearnDialog(int value, QWidget* parent)
    : QDialog(parent)
    , m_value(value)
{
}

// Must run after setupUi, since it stores and wires the generated widgets. The checkbox handlers
// read m_parts, and they and loadChoices are set up only when both boxes exist.
void AutoLearnDialog::bind(const Parts& parts, int job, const char* failureTitle, const char* failureText)
{
    m_parts = parts;
    m_job = job;
    m_failureTitle = failureTitle;
    m_failureText = failureText;
    setWindowFlags(kTitleOnly);
    connect(parts.close, &QPushButton::clicked, this, &QDialog::reject);
    connect(parts.stop, &QPushButton::clicked, this, &AutoLearnDialog::stopRun);
    if (parts.box1D && parts.box2D) {
        connect(parts.box1D, &QCheckBox::clicked, this,
                [this] { choose(m_parts.box1D, kKey1D, m_parts.box2D, kKey2D); });
        connect(parts.box2D, &QCheckBox::clicked, this,
                [this] { choose(m_parts.box2D, kKey2D, m_parts.box1D, kKey1D); });
        loadChoices();
    }
}

void AutoLearnDialog::loadChoices()
{
    m_parts.box1D->setChecked(m_settings.value(QLatin1String(kKey1D)).toBool());
    m_parts.box2D->setChecked(m_settings.value(QLatin1String(kKey2D)).toBool());
    // Neither choice stored, for example on first use: 2D is checked and saved so that at least
    // one kind is always selected.
    if (!m_parts.box1D->isChecked() && !m_parts.box2D->isChecked()) {
        m_parts.box2D->setChecked(true);
        m_settings.setValue(QLatin1String(kKey2D), true);
    }
}

void AutoLearnDialog::choose(QCheckBox* clicked, const char* key, QCheckBox* other, const char* otherKey)
{
    // The clicked box's state is saved. Unchecking it forces the other box on: if only 2D was
    // checked and the user unchecks it, 1D becomes checked and both keys are written.
    m_settings.setValue(QLatin1String(key), clicked->isChecked());
    if (!clicked->isChecked()) {
        other->setChecked(true);
        m_settings.setValue(QLatin1String(otherKey), true);
    }
}

void AutoLearnDialog::resetAutoLearnProgress()
{
    m_parts.bar->setValue(0);
}

void AutoLearnDialog::setAutoLearnButtonsIdle(bool idle)
{
    m_parts.start->setEnabled(idle);
    m_parts.close->setEnabled(idle);
    if (m_parts.box1D)
        m_parts.box1D->setEnabled(idle);
    if (m_parts.box2D)
        m_parts.box2D->setEnabled(idle);
    m_parts.stop->setEnabled(!idle);
}

model::DeviceManager* AutoLearnDialog::manager() const
{
    return m_manager ? m_manager : model::DeviceManager::Instance();
}

bool AutoLearnDialog::include1D() const
{
    return m_parts.box1D && m_parts.box1D->isChecked();
}

bool AutoLearnDialog::include2D() const
{
    return m_parts.box2D && m_parts.box2D->isChecked();
}

QString AutoLearnDialog::text(const char* source) const
{
    // className() gives the concrete subclass, for example FrmCodeAutoLearn, so the texts are
    // looked up in that class's translation context rather than in AutoLearnDialog's.
    return QCoreApplication::translate(metaObject()->className(), source);
}

void AutoLearnDialog::beginRun(const std::function<void()>& startCall)
{
    // Buttons are locked and m_running is set before the start call, so updateUI accepts the first
    // progress reports.
    setAutoLearnButtonsIdle(false);
    m_running = true;
    startCall();
    // The only sign of a failed start is the reader's job not running afterwards. Buttons are
    // re-enabled only if the dialog survived the failure box.
    if (!manager()->getThreadManager()->IsRunning(m_job)) {
        m_running = false;
        if (showFailure())
            setAutoLearnButtonsIdle(true);
    }
}

void AutoLearnDialog::stopRun()
{
    // Cleared first so that reports still queued from the reader are ignored; the run is stopped
    // without saving.
    m_running = false;
    stopCall(false);
    setAutoLearnButtonsIdle(true);
}

void AutoLearnDialog::reject()
{
    // Escape and Close both end here, so nothing closes the dialog while a run is active.
    if (!m_running)
        QDialog::reject();
}

void AutoLearnDialog::updateUI(int percent, bool successFlag)
{
    // Reports queued before a stop, or from a run this dialog did not start, change nothing.
    if (!m_running)
        return;
    // Only 100 % ends a run; any other value just moves the bar.
    m_parts.bar->setValue(percent);
    if (percent != 100)
        return;
    // Cleared before any box opens: reports delivered inside the box's nested event loop then
    // change nothing.
    m_running = false;
    // Both boxes run nested event loops during which this dialog can be deleted, so every later
    // access checks this guard.
    QPointer<AutoLearnDialog> self(this);
    if (successFlag) {
        askSaveResult();
    } else if (showFailure()) {
        stopCall(false);
    }
    if (self)
        setAutoLearnButtonsIdle(true);
}

bool AutoLearnDialog::runBox(QMessageBox* box, QAbstractButton** clicked)
{
    // A lost connection tears the settings pages down, this dialog included, while the box
    // waits: neither the box nor this dialog may be touched after that.
    QPointer<AutoLearnDialog> self(this);
    // The box is a child of this dialog and dies with it, so it is guarded separately; the clicked
    // button is read before the box is deleted.
    QPointer<QMessageBox> guard(box);
    box->exec();
    if (!self)
        return false;
    if (clicked)
        *clicked = guard ? guard->clickedButton() : nullptr;
    // Deleting through the guard is a no-op when the box is already gone.
    delete guard.data();
    return true;
}

void AutoLearnDialog::askSaveResult()
{
    auto* box = new QMessageBox(QMessageBox::Warning, text(QT_TR_NOOP("Save Result")),
                                text(QT_TR_NOOP("Do you want to save current result?")), QMessageBox::NoButton, this);
    QAbstractButton* yes = box->addButton(QMessageBox::Yes);
    yes->setText(text(QT_TR_NOOP("yes")));
    QPushButton* no = box->addButton(QMessageBox::No);
    no->setText(text(QT_TR_NOOP("no")));
    // No is the default, so pressing Enter does not save.
    box->setDefaultButton(no);
    QAbstractButton* clicked = nullptr;
    if (!runBox(box, &clicked))
        return;
    // The save signal goes out before the stop call asks the reader to keep the result.
    if (clicked == yes) {
        emit Signal_SaveResult();
        stopCall(true);
    } else {
        stopCall(false);
    }
}

bool AutoLearnDialog::showFailure()
{
    auto* box = new QMessageBox(QMessageBox::Warning, text(m_failureTitle), text(m_failureText), QMessageBox::NoButton,
                                this);
    box->addButton(text(QT_TR_NOOP("OK")), QMessageBox::AcceptRole);
    return runBox(box, nullptr);
}

// ---------------------------------------------------------------------------------------

FrmCodeAutoLearn::FrmCodeAutoLearn(int value, QWidget* parent)
    : AutoLearnDialog(value, parent)
    , ui(new Ui::FrmCodeAutoLearn)
{
    // setupUi must come first, since bind reads the generated widgets.
    ui->setupUi(this);
    bind(
        {ui->progressBar, ui->pushButtonStart, ui->pushButtonStop, ui->pushButtonClose, ui->checkBox1D, ui->checkBox2D},
        model::kCodeAutoLearnJob, QT_TR_NOOP("Code Auto Learn"), QT_TR_NOOP("Code Auto Learn Failed!"));
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &FrmCodeAutoLearn::startLearn);
}

FrmCodeAutoLearn::~FrmCodeAutoLearn()
{
    delete ui;
}

void FrmCodeAutoLearn::startLearn()
{
    const std::shared_ptr<ImageSettingGroup> group = view::SettingGroupManager::Instance()->GetSelectedGroup();
    // No selected group counts like an empty history and gets the same warning.
    const QList<QImage> history = group ? group->GetHistory() : QList<QImage>();
    if (history.isEmpty()) {
        QMessageBox::warning(this, tr("Current Image is null"),
                             tr("Please load the image or grab the image and try again! "), QMessageBox::Ok);
        return;
    }
    // The newest image is the last one in the history. It is captured by reference, which holds
    // because beginRun calls the lambda before returning.
    QImage image = history.last();
    beginRun([&] { manager()->StartCodeAutolearn(m_value, include1D(), include2D(), image); });
}

void FrmCodeAutoLearn::stopCall(bool saveFlag)
{
    manager()->StopCodeAutolearn(saveFlag);
}

FrmSmartAutoLearn::FrmSmartAutoLearn(int value, QWidget* parent)
    : AutoLearnDialog(value, parent)
    , ui(new Ui::FrmSmartAutoLearn)
{
    ui->setupUi(this);
    bind(
        {ui->progressBar, ui->pushButtonStart, ui->pushButtonStop, ui->pushButtonClose, ui->checkBox1D, ui->checkBox2D},
        model::kSmartAutoLearnJob, QT_TR_NOOP("Smart Auto Learn"), QT_TR_NOOP("Smart Auto Learn Failed!"));
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &FrmSmartAutoLearn::startLearn);
}

FrmSmartAutoLearn::~FrmSmartAutoLearn()
{
    delete ui;
}

void FrmSmartAutoLearn::startLearn()
{
    // Smart auto-learn needs no image; only the parameter value and the 1D/2D choices are passed.
    beginRun([this] { manager()->StartSmartAutolearn(m_value, include1D(), include2D()); });
}

void FrmSmartAutoLearn::stopCall(bool saveFlag)
{
    manager()->StopSmartAutolearn(saveFlag);
}

FrmImageAutoLearn::FrmImageAutoLearn(int value, QWidget* parent)
    : AutoLearnDialog(value, parent)
    , ui(new Ui::FrmImageAutoLearn)
{
    ui->setupUi(this);
    // Null boxes mean no choice wiring: include1D and include2D report false, and idle switching
    // skips the boxes.
    bind({ui->progressBar, ui->pushButtonStart, ui->pushButtonStop, ui->pushButtonClose, nullptr, nullptr},
         model::kImageAutoLearnJob, QT_TR_NOOP("Image Auto Learn"), QT_TR_NOOP("Image Auto Learn Failed!"));
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &FrmImageAutoLearn::startLearn);
}

FrmImageAutoLearn::~FrmImageAutoLearn()
{
    delete ui;
}

void FrmImageAutoLearn::startLearn()
{
    beginRun([this] { manager()->StartImageAutolearn(m_value); });
}

void FrmImageAutoLearn::stopCall(bool saveFlag)
{
    manager()->StopImageAutolearn(saveFlag);
}
