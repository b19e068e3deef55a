/*
 * Sets up and maintains the main window's three splitters: the start page's device list and
 * detail, the basic page's tree, image and control columns, and the image page's picture and
 * statistics. initSplitters connects each splitter's splitterMoved to a handler that shows a
 * button when a pane has been dragged to zero size, and each button's click to a handler that
 * hides both of that splitter's buttons and resets its sizes. initSplitterSizes adapts the layout
 * to the width of the screen under the cursor, and initStyleSheets paints the banner, left menu
 * and device buttons. The two handles added to the basic page report their hovered state to
 * onBasicSplitterMoved, which keeps the image pane from shrinking below kMinimumImageWidth and
 * sets each handle's freeDrag flag.
 */
#include "view/MainformPimpl.h"

#include "model/TaskManager.h"
#include "view/WindowGeometry.h"
#include "view/widgets/PushButtonEx.h"
#include "view/widgets/SplitterHandleEx.h"

#include "ui_MainWindow.h"

#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QVBoxLayout>

namespace view {

namespace {

// Dark background that turns white on hover, given to each of the four left-menu buttons in
// initStyleSheets.
const char kLeftMenuButtonStyle[] = "QPushButton {border:none;background-color: rgb(57, 57, 57);}   "
                                    "QPushButton:hover{background-color: rgb(255, 255, 255);} ";

const char kDeviceButtonGradient[] =
    "QPushButton{background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,                                        "
    "stop: 0 #f6f7fa, stop: 1 #dadbde);padding-top: 5px;padding-bottom: 5px;border-width: 1px;border-style: "
    "solid;border-color: #d1d2d4;}QPushButton:hover{  background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1, stop: 0 #d8e3e7, stop: 1 #51c4d3);  border-color: #126e82;  border-width: 1px;  border-style: "
    "solid;}QPushButton:pressed{  background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "#51c4d3, stop: 1 #d8e3e7);  border-color: #126e82;  border-width: 1px;  border-style: "
    "solid;}QPushButton{    text-align: left;}";

const char kDeviceButtonAlignment[] = "QPushButton{    padding-left: 20px;    text-align: left;}";

// Builds both paths from `name`: "home" gives ":/DeviceButton/home_w.svg" for the first argument
// of setIcons and ":/DeviceButton/home_r.svg" for the other two.
void setPictureIcons(PushButtonEx* button, const QString& name)
{
    const QIcon normal(QStringLiteral(":/DeviceButton/%1_w.svg").arg(name));
    const QIcon active(QStringLiteral(":/DeviceButton/%1_r.svg").arg(name));
    button->setIcons(normal, active, active);
}

} // namespace

// All six restore buttons start hidden, because no pane is collapsed yet; the handlers below show
// them only when a pane's size reaches zero.
void Mainform::Pimpl::initSplitters()
{
    Ui::MainWindow* ui = window->form();

    connect(ui->splitterStartPage, &QSplitter::splitterMoved, this, &Pimpl::onStartSplitterMoved);
    connect(ui->btn_startPageLeft, &QPushButton::clicked, this, &Pimpl::onStartPageButton);
    connect(ui->btn_startPageRight, &QPushButton::clicked, this, &Pimpl::onStartPageButton);
    connect(ui->splitterBasicPage, &QSplitter::splitterMoved, this, &Pimpl::onBasicSplitterMoved);
    connect(ui->btn_basicPageLeft, &QPushButton::clicked, this, &Pimpl::onBasicPageButton);
    connect(ui->btn_basicPageRight, &QPushButton::clicked, this, &Pimpl::onBasicPageButton);
    connect(ui->splitterShowImg, &QSplitter::splitterMoved, this, &Pimpl::onImageSplitterMoved);
    connect(ui->btn_imgBottom, &QPushButton::clicked, this, &Pimpl::onImagePageButton);
    connect(ui->btn_imgTop, &QPushButton::clicked, this, &Pimpl::onImagePageButton);

    for (QPushButton* button : {ui->btn_startPageLeft, ui->btn_startPageRight, ui->btn_basicPageLeft,
                                ui->btn_basicPageRight, ui->btn_imgBottom, ui->btn_imgTop})
        button->hide();

    // Stretch factors share out space the splitter gains or loses: with 2 and 8, 100 extra pixels
    // go 20 to the device list and 80 to the detail.
    ui->splitterStartPage->setStretchFactor(0, 2);
    ui->splitterStartPage->setStretchFactor(1, 8);
    ui->splitterBasicPage->setStretchFactor(0, 1);
    ui->splitterBasicPage->setStretchFactor(1, 3);
    ui->splitterBasicPage->setStretchFactor(2, 20);
    // A factor of 0 for the statistics pane gives every change in height to the picture.
    ui->splitterShowImg->setStretchFactor(0, 1);
    ui->splitterShowImg->setStretchFactor(1, 0);

    // Handle 1 sits between the tree and the image pane, handle 2 between the image pane and the
    // controls; a QSplitter never shows handle 0.
    addSplitterHandle(ui->splitterBasicPage->handle(1), &treeImageHandle);
    addSplitterHandle(ui->splitterBasicPage->handle(2), &imageControlHandle);
    // The image pane lies right of the first handle and left of the second.
    treeImageHandle->guardedPaneOnLeft = false;
    imageControlHandle->guardedPaneOnLeft = true;
}

// A zero-margin layout makes the SplitterHandleEx cover the whole handle, and the handle takes
// ownership of both; `out` receives the frame so the move handler can read its flags.
void Mainform::Pimpl::addSplitterHandle(QWidget* handle, SplitterHandleEx** out)
{
    auto* layout = new QVBoxLayout(handle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new SplitterHandleEx;
    frame->setFrameShape(QFrame::NoFrame);
    layout->addWidget(frame);
    *out = frame;
}

void Mainform::Pimpl::initStyleSheets()
{
    Ui::MainWindow* ui = window->form();

    // The object-name selector limits the grey to the central widget; a bare QWidget rule would
    // cascade into every child.
    window->setStyleSheet(QStringLiteral("QWidget#centralwidget { background: rgb(220, 220, 220);}"));
    ui->banner->setStyleSheet(QStringLiteral("QFrame#banner{background-color: rgb(0, 85, 255);border: 0px;}"));
    ui->frame_top->setStyleSheet(QStringLiteral("QFrame#frame_top {background: rgb(255, 255, 255)}"));

    // The orange matches label_home1 below; only the hover colour is shared with the other
    // left-menu buttons.
    ui->btn_gettingStarted->setStyleSheet(
        QStringLiteral("QPushButton {border:none;background-color: rgb(232, 65, 20);}   "
                       "QPushButton:hover{background-color: rgb(255, 255, 255);} "));
    setPictureIcons(ui->btn_gettingStarted, QStringLiteral("home"));
    ui->label_home1->setStyleSheet(QStringLiteral("QLabel {background-color: rgb(232, 65, 20)}"));
    ui->label_home2->setStyleSheet(QStringLiteral("QLabel {background-color: rgb(57, 57, 57)}"));
    ui->groupBox_LeftMenu->setStyleSheet(
        QStringLiteral("QGroupBox { border-style: none; background-color: rgb(57, 57, 57)}"));

    // Each button is paired with its icon base name: btn_tool, for example, gets tool_w.svg and
    // tool_r.svg.
    const std::pair<PushButtonEx*, const char*> leftMenu[] = {{ui->btn_findDevices, "auto"},
                                                              {ui->btn_manualFindDevice, "manual"},
                                                              {ui->btn_tool, "tool"},
                                                              {ui->btn_help, "help"}};
    for (const auto& entry : leftMenu) {
        entry.first->setStyleSheet(QLatin1String(kLeftMenuButtonStyle));
        setPictureIcons(entry.first, QLatin1String(entry.second));
    }

    // Two QLabel rules are joined into one sheet, giving the section titles a dark background and
    // white text.
    const QString sectionStyle = QStringLiteral("QLabel {background-color: rgb(57, 57, 57)}")
                                 + QStringLiteral("QLabel {color: rgb(255, 255, 255)}");
    ui->label_selectDeviceDetail->setStyleSheet(sectionStyle);
    ui->label_taskList->setStyleSheet(sectionStyle);

    ui->listWidget_configLeftMenu->setStyleSheet(
        QStringLiteral("QListWidget {background-color: rgb(57, 57, 57)}  "
                       "QListWidget::Item:hover{background-color:rgb(89, 189, 255);}   "
                       "QListWidget::Item:selected{ background-color: rgb(255, 255, 255);}   "
                       "QListWidget::Item:selected:active{background-color: rgb(255, 255, 255);}  "));

    const QString deviceButtonStyle = QLatin1String(kDeviceButtonGradient) + QLatin1String(kDeviceButtonAlignment);
    for (QPushButton* button :
         {ui->btn_openDeviceConfig, ui->btn_monitorDevice, ui->btn_downloadConfig, ui->btn_uploadConfig,
          ui->btn_restore, ui->btn_downloadFirmware, ui->btn_uploadFirmware})
        button->setStyleSheet(deviceButtonStyle);
}

// Without a screen under the cursor the width passed is kNarrowScreenWidth itself, which skips the
// narrow-screen branch and sets the task list to a third of that value.
void Mainform::Pimpl::initSplitterSizes()
{
    QScreen* screen = screenUnderCursor();
    initSplitterSizes(screen ? screen->availableGeometry().width() : kNarrowScreenWidth);
}

// On a narrow screen the start page's panes are set to equal halves of the window's width; for
// example, a 1000 px window gives 500 and 500.
void Mainform::Pimpl::initSplitterSizes(int availableWidth)
{
    Ui::MainWindow* ui = window->form();

    if (availableWidth < kNarrowScreenWidth) {
        ui->splitterStartPage->setStretchFactor(0, 4);
        ui->splitterStartPage->setStretchFactor(1, 6);
        const int half = window->width() / 2;
        ui->splitterStartPage->setSizes({half, half});
    }

    // Only the image pane follows the window's width: the navigation tree and the settings
    // column keep theirs, so neither cuts its texts nor fields when the window shrinks. The
    // image pane gives way below its tool bar's width when the window has no more room.
    QSizePolicy imagePolicy = ui->widgetImgShow->sizePolicy();
    imagePolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    ui->widgetImgShow->setSizePolicy(imagePolicy);
    ui->splitterBasicPage->setStretchFactor(0, 0);
    ui->splitterBasicPage->setStretchFactor(1, 1);
    ui->splitterBasicPage->setStretchFactor(2, 0);
    // The basic page's current width is split equally between tree and image, and the control
    // column collapses: 300 + 900 + 400 gives 800, 800, 0.
    const int total = ui->treeWidgetXmlRoot->width() + ui->widgetImgShow->width() + ui->scrollArea_control->width();
    const int half = total / 2;
    ui->splitterBasicPage->setSizes({half, half, 0});
    // setSizes does not emit splitterMoved, so the button that restores the collapsed control
    // column has to be shown here.
    ui->btn_basicPageRight->show();

    // The task list takes a third of the available width: 1920 px gives 640.
    model::TaskManager::Instance()->SetListWidth(availableWidth / 3);
}

void Mainform::Pimpl::onStartSplitterMoved()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_startPageLeft->setVisible(ui->box_deviceList->width() == 0);
    ui->btn_startPageRight->setVisible(ui->scrollAreaDetail->width() == 0);
}

// Both buttons share this slot, so a click on either hides both and restores the default split.
void Mainform::Pimpl::onStartPageButton()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_startPageLeft->hide();
    ui->btn_startPageRight->hide();
    resetStartSplitter();
}

// The device list gets a third and the detail gets the rest, so the two add up to the total: 1000
// gives 333 and 667.
void Mainform::Pimpl::resetStartSplitter()
{
    Ui::MainWindow* ui = window->form();
    const int total = ui->box_deviceList->width() + ui->scrollAreaDetail->width();
    ui->splitterStartPage->setSizes({total / 3, total - total / 3});
}

// btn_imgBottom appears when the statistics pane has been dragged shut, btn_imgTop when the
// picture has; the picture is then redrawn at its new size.
void Mainform::Pimpl::onImageSplitterMoved()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_imgBottom->setVisible(ui->groupBox_Statistics->height() == 0);
    ui->btn_imgTop->setVisible(ui->scrollAreaImgShow->height() == 0);
    updateImageShow(false, false);
}

void Mainform::Pimpl::onImagePageButton()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_imgBottom->hide();
    ui->btn_imgTop->hide();
    resetImageSplitter();
}

// The picture gets two thirds and the statistics one: 600 gives 400 and 200.
void Mainform::Pimpl::resetImageSplitter()
{
    Ui::MainWindow* ui = window->form();
    const int third = (ui->scrollAreaImgShow->height() + ui->groupBox_Statistics->height()) / 3;
    ui->splitterShowImg->setSizes({2 * third, third});
    // Repaints the picture label at its new size.
    ui->lbl_imgShow->update();
}

// Widths are read after the drag; the clamp applies only to the handle under the mouse, so a move
// that neither handle reports leaves the sizes alone.
void Mainform::Pimpl::onBasicSplitterMoved()
{
    Ui::MainWindow* ui = window->form();
    const int tree = ui->treeWidgetXmlRoot->width();
    const int image = ui->widgetImgShow->width();
    const int control = ui->scrollArea_control->width();

    if (treeImageHandle->hovered) {
        if (image > kMinimumImageWidth) {
            treeImageHandle->freeDrag = true;
        } else {
            // The tree gives up what the image pane lacks: with tree 500, image 100 and a minimum
            // of 150, the result is 450, 150 and the control column unchanged.
            ui->splitterBasicPage->setSizes({tree + image - kMinimumImageWidth, kMinimumImageWidth, control});
            treeImageHandle->freeDrag = false;
        }
    } else if (imageControlHandle->hovered) {
        if (image > kMinimumImageWidth) {
            imageControlHandle->freeDrag = true;
        } else {
            // Here the control column makes up the shortfall instead, and the tree keeps its
            // width.
            ui->splitterBasicPage->setSizes({tree, kMinimumImageWidth, control + image - kMinimumImageWidth});
            imageControlHandle->freeDrag = false;
        }
    }
    // Widths are read again rather than taken from the locals, because setSizes above may have
    // changed them.
    ui->btn_basicPageLeft->setVisible(ui->treeWidgetXmlRoot->width() == 0);
    ui->btn_basicPageRight->setVisible(ui->scrollArea_control->width() == 0);
    updateImageShow(false, false);
}

// The order matters: sizes are reset first, so the image is redrawn and the expander refreshed at
// the restored widths.
void Mainform::Pimpl::onBasicPageButton()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_basicPageLeft->hide();
    ui->btn_basicPageRight->hide();
    resetConfigSplitter();
    updateImageShow(false, false);
    onRefreshExpander();
}

void Mainform::Pimpl::resetConfigSplitter()
{
    // The page's own widths rather than fixed proportions: a column narrower than its widest
    // page cuts the settings off behind a scroll bar.
    layoutBasicPanes(true);
}

} // namespace view
