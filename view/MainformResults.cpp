// The main window's results: the drawn result image, the decode-message pane, statistics,
// automatic saving, the image view and history refresh, and the single and cycle
// acquisition buttons.

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "model/ImageResult.h"
#include "model/TaskManager.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "view/FrmImageSave.h"
#include "view/ImageSaveQueue.h"
#include "view/ProgressDialogEx.h"
#include "view/ScrollImageWidget.h"
#include "view/imageview/GraphicsViewEx.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace view {

namespace {

using model::DeviceManager;

constexpr int kMaxPaneLines = 100;
constexpr int kSingleStartPauseMs = 300;
constexpr int kOverlayMs = 3000;

const QColor kMatched(50, 205, 50);
const QColor kUnmatched(165, 42, 42);

// The point size that fits `label` into the outline's bounding rectangle, from the label's
// size at `pointSize`; unchanged when the label has no extent to measure.
int fittedPointSize(const QRect& outline, const QString& label, const QFontMetrics& metrics, int pointSize)
{
    const QRect text = metrics.boundingRect(label);
    if (text.height() <= 0 || text.width() <= 0 || label.isEmpty())
        return pointSize;
    const int byHeight = int(std::floor(double(outline.height() - 4) / text.height() * pointSize));
    const int byWidth = int(std::floor(double(outline.width() - 10) / label.size() / text.width() * pointSize));
    return std::max(10, std::min(byHeight, byWidth));
}

void drawCodes(QPixmap& pixmap, const model::ImageResult& result, const QBrush& labelBrush)
{
    QPainter painter(&pixmap);
    QFont font(QStringLiteral("Times"), 10, 75);
    painter.setFont(font);
    QPen pen(QBrush(result.decodeOk ? kMatched : kUnmatched), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    for (const model::CodeResult& code : result.codes) {
        pen.setColor(code.contentMatched ? kMatched : kUnmatched);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(code.outline, Qt::OddEvenFill);

        const QRect bounds = code.outline.boundingRect();
        font.setPointSize(fittedPointSize(bounds, code.name, painter.fontMetrics(), font.pointSize()));
        painter.setFont(font);
        pen.setColor(Qt::black);
        painter.setPen(pen);
        QRect textRect = painter.fontMetrics().boundingRect(code.name);
        textRect.moveCenter(bounds.center());
        painter.setBrush(labelBrush);
        painter.drawPolygon(QPolygon(textRect.adjusted(-20, -20, 20, 20)));
        painter.drawText(textRect, Qt::AlignCenter, code.name);
    }
}

} // namespace

void Mainform::Pimpl::connectResultSignals()
{
    Ui::MainWindow* ui = window->form();
    DeviceManager* manager = DeviceManager::Instance();
    // Queued even when a call on this thread emits them: the result path never runs nested
    // inside a device call.
    connect(manager, &DeviceManager::Signal_ImageReady, this, &Pimpl::onImageReady, Qt::QueuedConnection);
    connect(manager, &DeviceManager::Signal_AutoLearnReady, this, &Pimpl::onAutoLearnReady, Qt::QueuedConnection);
    connect(manager, &DeviceManager::Signal_Percent, this, &Pimpl::onPercent, Qt::QueuedConnection);
    connect(manager, &DeviceManager::Signal_StatisticsDiagnosticsReady, this, &Pimpl::onStatisticsDiagnostics,
            Qt::QueuedConnection);
    connect(manager, &DeviceManager::Signal_SwitchTriggerMode, this, &Pimpl::onSwitchTriggerMode, Qt::QueuedConnection);
    if (model::ThreadJobInfo* job = manager->getThreadManager()->Job(model::kImageResultsJob))
        connect(job, &model::ThreadJobInfo::signal_jobStopped, this, &Pimpl::onJobStopped, Qt::QueuedConnection);
    connect(ui->btn_startStop, &QPushButton::clicked, this, &Pimpl::singleStart);
    connect(ui->btn_startStopCycle, &QPushButton::clicked, this, &Pimpl::toggleCycle);
    // The pane is written and trimmed with every result for hours: a record of those edits
    // for undoing them would grow without end.
    ui->txt_decodeMsg->setUndoRedoEnabled(false);
}

void Mainform::Pimpl::onImageReady(int paramId, bool listPreview, bool treeItemSelect)
{
    showDecodeResult(paramId, true, listPreview, treeItemSelect);
}

void Mainform::Pimpl::onAutoLearnReady(int paramId)
{
    showDecodeResult(paramId, false, false, true);
}

void Mainform::Pimpl::onPercent(int, bool)
{
    window->form()->lbl_imgShow->setRoiEditable(true);
}

void Mainform::Pimpl::showDecodeResult(int paramId, bool allowAutoSave, bool listPreview, bool treeItemSelect)
{
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->FindGroup(paramId);
    // A stored result that the reader did not decode is still shown clean and may be saved.
    const std::shared_ptr<const model::ImageResult> result = group ? group->GetResult() : nullptr;
    if (!result)
        return;
    // Signals pile up while the reader outpaces the window; each one shows the group's
    // newest result, so a result already shown is neither drawn, listed nor saved again.
    std::weak_ptr<const model::ImageResult>& shown = shownResults[group->GetParamId()];
    if (shown.lock() == result) {
        // The result this announcement stood for was replaced before it could be shown.
        if (allowAutoSave && window->m_imageSaveWindow->isAutoSaveEnabled())
            autoSaveDropped();
        return;
    }
    shown = result;

    QPixmap& pixmap = window->m_displayPixmap;
    pixmap = QPixmap::fromImage(result->image);
    if (pixmap.isNull()) {
        const QList<QImage> history = group->GetHistory();
        if (!history.isEmpty()) {
            pixmap = QPixmap::fromImage(history.last());
        } else {
            pixmap = QPixmap(400, 300);
            pixmap.fill(Qt::black);
        }
    }

    if (result->decoded) {
        drawCodes(pixmap, *result, itemBrush);
        QString lines;
        for (const model::CodeResult& code : result->codes) {
            const QString time = code.decodingTimeMs != 0 ? QStringLiteral(" | %1 ms").arg(code.decodingTimeMs)
                                                          : QString();
            lines += QStringLiteral("<%1> %2 %3\n").arg(code.name, code.content, time);
        }
        appendResultBlock(lines, result->timeMs);
    }

    if (allowAutoSave && window->m_imageSaveWindow->isAutoSaveEnabled())
        autoSave(*result);

    SettingGroupManager::Instance()->UpdateGroupResult(paramId, pixmap, treeItemSelect);
    // Every widget changed above schedules its own repaint; repainting the whole window as
    // well, once per result, cost more than all of them.
    updateImageShow(false, listPreview);
}

void Mainform::Pimpl::appendResultBlock(const QString& lines, int totalTimeMs)
{
    QTextEdit* pane = window->form()->txt_decodeMsg;
    QTextCursor cursor(pane->document());
    // The new block goes in as one edit, laid out once rather than once per line.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(QString(25, QLatin1Char('-')) + QLatin1Char('\n'));
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(lines);

    QTextEdit::ExtraSelection first;
    first.format.setBackground(Qt::yellow);
    first.cursor = QTextCursor(pane->document());
    first.cursor.movePosition(QTextCursor::Start);
    first.cursor.select(QTextCursor::LineUnderCursor);
    pane->setExtraSelections({first});

    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(tr("Total Time Cost : %1 ms\n").arg(totalTimeMs));

    cursor.endEditBlock();

    // The trim is an edit of its own: one edit spanning the top and the bottom of the pane
    // would lay out and shape every line in between again, for every result.
    QTextDocument* document = pane->document();
    if (document->blockCount() > kMaxPaneLines) {
        QTextCursor last(document);
        last.beginEditBlock();
        while (document->blockCount() > kMaxPaneLines) {
            last.movePosition(QTextCursor::End);
            last.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
            last.removeSelectedText();
        }
        last.endEditBlock();
    }
    QTextCursor start(document);
    start.movePosition(QTextCursor::Start);
    pane->setTextCursor(start);
}

void Mainform::Pimpl::autoSave(const model::ImageResult& result)
{
    const int condition = settings.value(QStringLiteral("save_img_condition")).toInt();
    const bool wanted = condition == 0 || (condition == 1 && result.decodeOk) || (condition == 2 && !result.decodeOk);
    if (!wanted)
        return;
    const QString format = settings.value(QStringLiteral("save_img_fmt_text")).toString();
    const QString folder = settings.value(QStringLiteral("save_img_path")).toString();
    // Named now, written by the queue in this order; two groups of one poll share the
    // millisecond, and the queue numbers the second.
    const QString base = QStringLiteral("%1/image_%2")
                             .arg(folder, QDateTime::currentDateTime().toString(QStringLiteral("MMdd_hhmmss_zzz")));
    if (!saveQueue->enqueue(result.image, base, format.toLower(), format.toLatin1()))
        autoSaveDropped();
}

void Mainform::Pimpl::autoSaveDropped()
{
    if (autoSaveDrops++ == 0)
        qWarning() << "Automatic image saving cannot keep up: pictures are left unsaved";
    if (!autoSaveFailing && !(modeFlags & kNoDevicePage))
        saveStatusLabel->setText(autoSaveStatusText());
}

void Mainform::Pimpl::onAutoSaved(const QString& file, bool ok)
{
    // Reports that arrive after saving was switched off or the page closed are logged only.
    const bool labelled = !(modeFlags & kNoDevicePage) && window->m_imageSaveWindow->isAutoSaveEnabled();
    if (ok) {
        if (autoSaveFailing) {
            autoSaveFailing = false;
            if (labelled)
                saveStatusLabel->setText(autoSaveStatusText());
        }
        return;
    }
    // Once per failing streak: a full disk must not flood the log every 10 ms.
    if (!autoSaveFailing) {
        autoSaveFailing = true;
        qWarning() << "Automatic image saving failed:" << file;
        if (labelled)
            saveStatusLabel->setText(tr("Image saving failed (Path:%1)").arg(QDir::toNativeSeparators(file)));
    }
}

void Mainform::Pimpl::updateImageShow(bool selectEnableFlag, bool listPreview)
{
    Ui::MainWindow* ui = window->form();
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->GetSelectedGroup();
    if (!group)
        return;
    if (selectEnableFlag)
        ui->lbl_imgShow->setRoiEditable(true);
    const bool drawRoi = ui->btn_startStopCycle->property("_last_value_").toBool() || group->HasResult();
    ui->lbl_imgShow->setPixmap(group->GetPixmap(), drawRoi);
    if (!listPreview) {
        const QList<QImage> history = group->GetHistory();
        ui->widget_historyImages->setImages(history, history.size());
    }
}

void Mainform::Pimpl::onStatisticsDiagnostics(const QString& statData, const QString& diagData)
{
    Q_UNUSED(diagData)
    if (statData.isEmpty())
        return;
    QTextBrowser* pane = window->form()->textBrowser_statistics;
    pane->setHtml(statData);
    pane->setFixedHeight(int(pane->document()->size().height() + 2));
}

void Mainform::Pimpl::onSwitchTriggerMode(bool on)
{
    QLabel* overlay = window->overlayLabel;
    if (on) {
        overlay->setParent(window->form()->lbl_imgShow);
        overlay->show();
        window->overlayTimer->start(kOverlayMs);
    } else {
        overlay->hide();
        window->overlayTimer->stop();
    }
}

void Mainform::Pimpl::onJobStopped()
{
    cycleStopping = false;
    setCycleIdle(true);
    if (busyDialog)
        busyDialog->accept();
}

void Mainform::Pimpl::singleStart()
{
    Ui::MainWindow* ui = window->form();
    SettingGroupManager* store = SettingGroupManager::Instance();
    store->ResetTreeItemColors();
    currentItem = nullptr;
    ui->btn_startStop->blockSignals(true);
    ui->lbl_imgShow->setRoiEditable(true);

    // A failing acquisition is reported once the call is back, not from inside it.
    QStringList warnings;
    {
        QObject collector;
        connect(DeviceManager::Instance(), &DeviceManager::Signal_UnexpectedBehavior, &collector,
                [&warnings](const QString& what) { warnings << what; });
        DeviceManager::Instance()->GetImageAndResult(store->CurrentGroupParamId());
    }
    QTimer::singleShot(kSingleStartPauseMs, this, &Pimpl::afterSingleStart);
    for (const QString& what : warnings)
        showDeviceFailure(what);
}

void Mainform::Pimpl::afterSingleStart()
{
    window->form()->btn_startStop->blockSignals(false);
    // The tree may have been rebuilt meanwhile: onTreeItemClicked checks the item is still in it.
    if (currentItem)
        onTreeItemClicked(currentItem, false);
}

void Mainform::Pimpl::showCycleStopping()
{
    const QString text = tr("Cycle Stop ...");
    const QFont font = model::TaskManager::Instance()->font;
    if (!busyDialog) {
        busyDialog = new ProgressDialogEx(text, window, Qt::FramelessWindowHint);
        busyBar = new QProgressBar;
    }
    applyBusyAppearance(busyDialog, text, font, busyBar);
    busyDialog->setWindowModality(Qt::NonModal);
    busyDialog->setAttribute(Qt::WA_ShowModal, false);
    busyDialog->setLabelText(text);
    busyDialog->show();
}

void Mainform::Pimpl::toggleCycle()
{
    if (modeFlags & kNoDevicePage)
        return;
    // A click while the stop is still under way would start a cycle that the late
    // stop report then shows as idle.
    if (cycleStopping)
        return;
    Ui::MainWindow* ui = window->form();
    SettingGroupManager* store = SettingGroupManager::Instance();
    DeviceManager* manager = DeviceManager::Instance();
    const bool running = modeFlags & kCycleRunning;
    store->SetCycleMode(!running);
    // Before anything below serves events (showing the group's page again does): a warning
    // of the stopping cycle served there must find it stopped, not stop and report it again.
    modeFlags ^= kCycleRunning;

    if (running) {
        cycleStopping = true;
        showCycleStopping();
        manager->StopImageRecordCycle();
        disconnect(warningConnection);
        ui->btn_startStopCycle->setProperty("_last_value_", true);
        if (currentItem)
            onTreeItemClicked(currentItem, false);
    } else {
        store->ResetTreeItemColors();
        setCycleIdle(false);
        currentItem = nullptr;
        manager->StartImageRecordCycle();
        disconnect(warningConnection);
        warningConnection = connect(manager, &DeviceManager::Signal_UnexpectedBehavior, this, &Pimpl::cycleWarning,
                                    Qt::QueuedConnection);
        if (currentExpander) {
            currentExpander->hide();
            currentExpander = nullptr;
        }
    }
}

void Mainform::Pimpl::cycleWarning(const QString& what)
{
    // Any running cycle, configuration mode included: a dead reader would otherwise fail
    // every 10 ms unseen.
    if (!(modeFlags & kCycleRunning) || (modeFlags & kNoDevicePage))
        return;
    // A lost reader's cycle ends with its session on the lost-device road; a stop of its own
    // here would run inside that road's busy dialog.
    if (!DeviceManager::Instance()->ReaderLost())
        toggleCycle();
    showDeviceFailure(what);
}

} // namespace view
