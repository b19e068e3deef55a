#pragma once

#include <QDialog>
#include <QSettings>
#include <QString>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace model {
class DeviceManager;
}

namespace Ui {
class FrmCodeAutoLearn;
class FrmSmartAutoLearn;
class FrmImageAutoLearn;
} // namespace Ui

// What the three auto-learn dialogs share: the run state, the progress bar, the question
// or failure box at 100 % and the 1D/2D choices (where a dialog has them).
class AutoLearnDialog : public QDialog
{
    Q_OBJECT

public:
    // Progress bar back to 0 before a run.
    void resetAutoLearnProgress();
    // The dialog's device manager; model::DeviceManager::Instance() unless set.
    void setDeviceManager(model::DeviceManager* manager) { m_manager = manager; }
    bool isRunning() const { return m_running; }

signals:
    void Signal_SaveResult();

public slots:
    void updateUI(int percent, bool successFlag);
    // Refused while a run goes on: Close is disabled then, and Escape must not get round it.
    void reject() override;

protected:
    AutoLearnDialog(int value, QWidget* parent);

    struct Parts
    {
        QProgressBar* bar;
        QPushButton* start;
        QPushButton* stop;
        QPushButton* close;
        QCheckBox* box1D; // null where the dialog has no choices
        QCheckBox* box2D;
    };
    void bind(const Parts& parts, int job, const char* failureTitle, const char* failureText);

    // Start and Stop: idle true enables Start, Close and the choices and disables Stop.
    void setAutoLearnButtonsIdle(bool idle);
    // Runs `startCall` and goes running; a start that left the reader's job not running is
    // a failed run (the device manager only logs why).
    void beginRun(const std::function<void()>& startCall);
    void stopRun();
    void askSaveResult();
    virtual void stopCall(bool saveFlag) = 0;

    model::DeviceManager* manager() const;
    bool include1D() const;
    bool include2D() const;
    // Texts in the context of the concrete dialog's class.
    QString text(const char* source) const;

    const int m_value;

private:
    void loadChoices();
    void choose(QCheckBox* clicked, const char* key, QCheckBox* other, const char* otherKey);
    // False when this dialog was deleted while the box was open.
    bool showFailure();
    bool runBox(QMessageBox* box, QAbstractButton** clicked);

    Parts m_parts{};
    int m_job = -1;
    const char* m_failureTitle = "";
    const char* m_failureText = "";
    bool m_running = false;
    model::DeviceManager* m_manager = nullptr;
    QSettings m_settings;
};

// Code auto-learn on the selected group's newest image, for 1D and/or 2D codes.
class FrmCodeAutoLearn : public AutoLearnDialog
{
    Q_OBJECT

public:
    FrmCodeAutoLearn(int value, QWidget* parent = nullptr);
    ~FrmCodeAutoLearn() override;

    void startLearn();

protected:
    void stopCall(bool saveFlag) override;

private:
    Ui::FrmCodeAutoLearn* ui;
};

// Smart auto-learn for 1D and/or 2D codes; needs no image.
class FrmSmartAutoLearn : public AutoLearnDialog
{
    Q_OBJECT

public:
    FrmSmartAutoLearn(int value, QWidget* parent = nullptr);
    ~FrmSmartAutoLearn() override;

    void startLearn();

protected:
    void stopCall(bool saveFlag) override;

private:
    Ui::FrmSmartAutoLearn* ui;
};

// Image auto-learn; no choices, needs no image.
class FrmImageAutoLearn : public AutoLearnDialog
{
    Q_OBJECT

public:
    FrmImageAutoLearn(int value, QWidget* parent = nullptr);
    ~FrmImageAutoLearn() override;

    void startLearn();

protected:
    void stopCall(bool saveFlag) override;

private:
    Ui::FrmImageAutoLearn* ui;
};
