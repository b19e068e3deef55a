#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>

#include <memory>

class FrmAbout;
class FrmFTPDownload;
class FrmImageSave;
class QCloseEvent;
class QLabel;
class QResizeEvent;
class QTimer;
class frmTool;

namespace Ui {
class MainWindow;
}

namespace view {

// The program's one main window: a frameless window with its own title bar, the device
// list and the device page. Its state and handlers live in the private part.
class Mainform : public QMainWindow
{
    Q_OBJECT

public:
    class Pimpl;

    explicit Mainform(QWidget* parent = nullptr);
    ~Mainform() override;

    // Window initialisation; called once, before the window is first shown.
    void init();

    // Where the auto-learn dialogs open: (0, h / 3) of the settings panel, in global
    // coordinates.
    QPoint settingsPanelAnchor() const;

    // Swallows wheel events over input widgets that have this window as event filter, so
    // scrolling the settings panel never changes a value by accident.
    bool eventFilter(QObject* watched, QEvent* event) override;

    Ui::MainWindow* form() const { return m_form.get(); }
    Pimpl* privatePart() const { return d.get(); }

    QLabel* overlayLabel = nullptr;
    QTimer* overlayTimer = nullptr;

signals:
    void Signal_BtnStatusChange(int id, bool flag);
    void Signal_StartFailed();
    void Signal_UpdateTranslation(bool isEnglish);
    void Signal_HostIPChange();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class Pimpl;

    QPixmap m_displayPixmap;
    std::shared_ptr<Ui::MainWindow> m_form;
    FrmAbout* m_aboutWindow = nullptr;
    frmTool* m_toolWindow = nullptr;
    FrmFTPDownload* m_ftpWindow = nullptr;
    FrmImageSave* m_imageSaveWindow = nullptr;
    std::shared_ptr<Pimpl> d;
};

} // namespace view
