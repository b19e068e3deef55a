// The image history strip, the automatic-saving settings and the image view's menus:
// thumbnails newest on top, a click sends the picture to the reader emulator, saving the
// current image or the history, loading an image into the reader.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/ResultConversion.h"
#include "model/TaskRunner.h"
#include "view/FrmImageSave.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/ScrollImageWidget.h"

#include "ui_FrmImageSave.h"
#include "ui_MainWindow.h"

#include "FileDialogAnswerer.h"
#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include "Slack.h"

#include <memory>

using fixture::Store;
using test::ReaderEmulator;
using view::Mainform;

// Test-support helpers may live in namespace test.
namespace test {
}
using namespace test;

namespace {

// Builds a solid grey RGB32 picture with `shade` in all three channels. The colour of any one
// pixel therefore shows which picture it came from, and the tests read pixel (0, 0) back to tell
// saved images apart.
QImage picture(int width, int height, int shade)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
}

// Results for the selected group (the first stored group), oldest first.
void fillHistory(int count, QSize size = QSize(64, 48))
{
    // Result i gets shade 10 + 20 * i, so three results give 10, 30 and 50, and the newest is 50.
    // QColor takes channels from 0 to 255, so counts above 13 would push the shade out of range.
    for (int i = 0; i < count; ++i) {
        model::ImageResult result;
        result.paramId = ReaderEmulator::kDefaultGroup;
        result.image = picture(size.width(), size.height(), 10 + 20 * i);
        // The raw form is converted from the same image, so both forms of the result hold the same
        // picture.
        result.raw = model::ToThriftImage(result.image);
        view::SettingGroupManager::Instance()->AddImageResult(result, false);
    }
}

// Chooses the menu entry with `text` from the next popup menu, or closes it when empty,
// and records every menu's entries.
class MenuChooser : public QObject
{
public:
    // Polling starts at once, every 20 ms, and keeps running while the object lives. QMenu::exec
    // blocks in a nested event loop, and the timer fires inside it. So the chooser must exist
    // before the menu is shown, and it acts on every menu opened during its lifetime.
    explicit MenuChooser(QString text)
        : m_text(std::move(text))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    // Holds one list of entry texts per menu seen, in the order seen. value(0) gives an empty list
    // when no menu appeared.
    QList<QStringList> menus;

private:
    void poll()
    {
        // This is null while no popup is open; the poll just returns and tries again on the next
        // tick.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QStringList entries;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (action->text() == m_text)
                chosen = action;
        }
        menus << entries;
        // When no entry matches, including the empty text, the menu closes without triggering
        // anything.
        if (!chosen) {
            menu->close();
            return;
        }
        // Making the action active and pressing Return triggers it as a user would. Its handler,
        // and any file dialog or message box it opens, runs before showImageMenu or showLogMenu
        // returns.
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    QString m_text;
    QTimer m_timer;
};

void sendMouse(QWidget* widget, QEvent::Type type)
{
    // The event is sent to the widget's centre with sendEvent, so the widget handles it before
    // this function returns.
    const QPoint at = widget->rect().center();
    // On a release the button has already gone up, so the held buttons are empty while the changed
    // button stays left.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QStringList filesIn(const QString& folder)
{
    // Names are sorted, so stamp_0.bmp to stamp_4.bmp come back in index order.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestImageHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each test starts from empty settings, so stored paths and flags from an earlier test cannot
    // leak in. imageSaveDialogKeys depends on this when it expects no keys after Cancel.
    void init() { QSettings().clear(); }

    void stripShowsNewestOnTop();
    void redrawnStripLooksLikeANewOne();
    void clickSendsThePictureToTheReader();
    void imageSaveDialogKeys_data();
    void imageSaveDialogKeys();
    void imageSaveFolderChooser();
    void saveStatusFollowsTheDialog();
    void saveLastImages();
    void saveCurrentImage();
    void failedSaveIsReported();
    void saveWithoutImagesWarns();
    void loadOnlyInConfigurationMode();
    void logMenuClears();

private:
    std::unique_ptr<Mainform> makeWindow();
};

void TestImageHistory::initTestCase()
{
    // The organization and application names give the default-constructed QSettings used
    // throughout a fixed place to store values.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    // Closing the many dialogs and windows must not end the test's event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    model::DiscoveryTimings timings;
    // Short search windows make each window's first device search finish quickly.
    timings.searchWindowMs = 50;
    timings.retryWindowMs = 50;
    model::DeviceDiscoveryManager::Instance()->SetTimings(timings);
    model::TaskManager::Instance();
}

std::unique_ptr<Mainform> TestImageHistory::makeWindow()
{
    // The spy is created before the window, so the finished signal of the window's first search
    // cannot be missed.
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    auto window = std::make_unique<Mainform>();
    window->init();
    // The window's first search runs behind a modal busy dialog, which would close a menu
    // or dialog a test opens meanwhile; on a slow machine it comes after the test's start.
    if (!test::waitForFirstSearch(searched))
        QTest::qFail("the window's first search did not end", __FILE__, __LINE__);
    return window;
}

void TestImageHistory::stripShowsNewestOnTop()
{
    // The strip shows the newest image in slot 0 and marks only that slot as selected. Slot i
    // holds image 2 - i and carries the 1-based history number 3 - i in its "_index_" property.
    // Slots past the history stay blank.
    ScrollImageWidget strip;
    strip.resize(150, 800);
    strip.show();
    QList<QImage> images{picture(8, 6, 10), picture(8, 6, 20), picture(8, 6, 30)};
    strip.setImages(images, images.size());

    for (int i = 0; i < ScrollImageWidget::kThumbnails; ++i) {
        ImageWidget* slot = strip.findChild<ImageWidget*>(QStringLiteral("video%1").arg(i + 1));
        QCOMPARE(slot, strip.thumbnail(i));
        // Both asserted minimum heights equal a tenth of the strip's height: 80 at 800 and 50 at
        // 500.
        QCOMPARE(slot->minimumHeight(), 80);
        QCOMPARE(slot->isSelected(), i == 0);
        if (i < 3) {
            QCOMPARE(slot->image(), images.at(2 - i));
            QCOMPARE(slot->property("_index_").toInt(), 3 - i);
        } else {
            QVERIFY(slot->image().isNull());
        }
    }
    strip.resize(150, 500);
    QCOMPARE(strip.thumbnail(19)->minimumHeight(), 50);

    // A shorter history empties the slots it no longer fills.
    strip.setImages(images.mid(0, 1), 1);
    QCOMPARE(strip.thumbnail(0)->image(), images.at(0));
    QVERIFY(strip.thumbnail(1)->image().isNull());
}

void TestImageHistory::redrawnStripLooksLikeANewOne()
{
    // Each slot keeps parts of its drawing between paints; after the history moves on, is
    // renumbered and resized, the strip looks as one drawn from scratch in that state.
    const QList<QImage> images{picture(2592, 1944, 60), picture(640, 480, 200), picture(100, 300, 120)};
    // grab() forces a paint, so slots keep drawing from the first history. The pictures differ in
    // size and aspect ratio, and a count of 7 that differs from the list length renumbers the
    // slots.
    ScrollImageWidget used;
    used.resize(150, 800);
    used.show();
    used.setImages(images.mid(0, 2), 2);
    used.grab();
    used.setImages(images, 7);
    used.grab();
    used.resize(170, 900);
    // Delivers the pending resize before the two strips are grabbed and compared.
    QApplication::processEvents();

    ScrollImageWidget fresh;
    fresh.resize(170, 900);
    fresh.show();
    fresh.setImages(images, 7);
    QApplication::processEvents();
    QCOMPARE(used.grab().toImage(), fresh.grab().toImage());
}

void TestImageHistory::clickSendsThePictureToTheReader()
{
    fixture::Reader reader; // registry and emulator; the strip talks to the program's manager
    // The stored group's image window is 60 by 40. The picture sent from the strip is cropped to
    // that size.
    Store store({ReaderEmulator::kDefaultGroup}, QSize(60, 40));
    model::DeviceManager* manager = model::DeviceManager::Instance();
    // An hour-long heartbeat period keeps periodic calls off the emulator during the test.
    manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    QVERIFY(manager->Init(fixture::makeDevice(reader.emulator.port())));
    // The worker must run for the send task to reach the emulator. The spies are attached before
    // any click.
    TaskRunner::Instance()->StartWorker();
    QSignalSpy ends(TaskRunner::Instance(), &TaskRunner::TaskEndSignal);
    QSignalSpy begins(TaskRunner::Instance(), &TaskRunner::TaskBeginSignal);

    ScrollImageWidget strip;
    strip.resize(150, 800);
    QImage sent = picture(100, 80, 200);
    strip.setImages({sent}, 1);
    QSignalSpy selections(&strip, &ScrollImageWidget::ImageSelectSignal);

    // Blank thumbnails ignore clicks.
    sendMouse(strip.thumbnail(1), QEvent::MouseButtonPress);
    sendMouse(strip.thumbnail(1), QEvent::MouseButtonRelease);
    sendMouse(strip.thumbnail(1), QEvent::MouseButtonDblClick);
    // This gives any wrongly queued task time to reach the emulator before zero calls are
    // asserted.
    QTest::qWait(100);
    QCOMPARE(reader.emulator.callCount("SetExtraImage"), 0);
    QCOMPARE(selections.count(), 0);

    sendMouse(strip.thumbnail(0), QEvent::MouseButtonPress);
    sendMouse(strip.thumbnail(0), QEvent::MouseButtonRelease);
    QVERIFY(reader.emulator.waitForCall("SetExtraImage"));
    const auto image = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
    // Cropped to the image window's region, centred.
    QCOMPARE(QSize(image.width, image.height), QSize(60, 40));
    QTRY_COMPARE(ends.count(), 1);
    QCOMPARE(ends.at(0).at(0).toString(), QString("Synchronizing OK"));
    QCOMPARE(ends.at(0).at(1).toBool(), false);
    QCOMPARE(begins.at(0).at(0).toString(), QString("Synchronizing..."));

    // A double click brings two releases: two sends, one selection.
    sendMouse(strip.thumbnail(0), QEvent::MouseButtonPress);
    sendMouse(strip.thumbnail(0), QEvent::MouseButtonRelease);
    sendMouse(strip.thumbnail(0), QEvent::MouseButtonDblClick);
    sendMouse(strip.thumbnail(0), QEvent::MouseButtonRelease);
    // Three calls in total: one from the single click above and one from each of the two releases
    // here.
    QVERIFY(reader.emulator.waitForCall("SetExtraImage", 3));
    QCOMPARE(selections.count(), 1);
    // The selection carries the slot's history number, which is 1 for a history of one image.
    QCOMPARE(selections.at(0).at(0).toInt(), 1);
    QTRY_COMPARE(ends.count(), 3);
    // The manager is a process-wide instance, so it is stopped before later tests reuse it.
    manager->Stop();
}

void TestImageHistory::imageSaveDialogKeys_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("formatText");
    // The format index maps to the text stored beside it: 0 to BMP, 1 to PNG, 2 to JPG.
    QTest::newRow("off, BMP, all") << false << 0 << 0 << "BMP";
    QTest::newRow("on, PNG, successful") << true << 1 << 1 << "PNG";
    QTest::newRow("on, JPG, failed") << true << 2 << 2 << "JPG";
}

void TestImageHistory::imageSaveDialogKeys()
{
    QFETCH(bool, enable);
    QFETCH(int, format);
    QFETCH(int, condition);
    QFETCH(QString, formatText);

    FrmImageSave dialog;
    QCOMPARE(dialog.size(), QSize(500, 300));
    QCOMPARE(dialog.windowTitle(), QString("ImageSave"));
    auto* path = dialog.findChild<QTextEdit*>("lbl_autoSaveFolderPath");
    // With settings cleared, the folder shown defaults to the home directory.
    QCOMPARE(path->toPlainText(), QDir::homePath());
    QVERIFY(path->isReadOnly());

    dialog.findChild<QCheckBox*>("checkBox_enableAutoSave")->setChecked(enable);
    dialog.findChild<QComboBox*>("comboBox_autoSaveFMT")->setCurrentIndex(format);
    dialog.findChild<QComboBox*>("comboBox_autoSaveCondition")->setCurrentIndex(condition);
    // Setting the text in code bypasses the read-only flag, as the folder chooser does.
    path->setPlainText("/tmp/somewhere");

    // Cancel writes nothing.
    dialog.findChild<QPushButton*>("btn_cancel")->click();
    QCOMPARE(QSettings().allKeys(), QStringList());

    dialog.findChild<QPushButton*>("btn_ok")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QSettings settings;
    QCOMPARE(settings.value("save_img_enable").toBool(), enable);
    QCOMPARE(settings.value("save_img_path").toString(), QString("/tmp/somewhere"));
    QCOMPARE(settings.value("save_img_condition").toInt(), condition);
    QCOMPARE(settings.value("save_img_fmt").toInt(), format);
    QCOMPARE(settings.value("save_img_fmt_text").toString(), formatText);
    QCOMPARE(dialog.isAutoSaveEnabled(), enable);

    // A fresh dialog shows what was stored.
    FrmImageSave again;
    QCOMPARE(again.findChild<QCheckBox*>("checkBox_enableAutoSave")->isChecked(), enable);
    QCOMPARE(again.findChild<QComboBox*>("comboBox_autoSaveFMT")->currentIndex(), format);
    QCOMPARE(again.findChild<QComboBox*>("comboBox_autoSaveCondition")->currentIndex(), condition);
    QCOMPARE(again.findChild<QTextEdit*>("lbl_autoSaveFolderPath")->toPlainText(), QString("/tmp/somewhere"));
}

void TestImageHistory::imageSaveFolderChooser()
{
    QTemporaryDir folder;
    FrmImageSave dialog;
    auto* path = dialog.findChild<QTextEdit*>("lbl_autoSaveFolderPath");
    {
        // An empty answer cancels the dialog. Each opened dialog's caption, mode and start
        // directory are recorded. The braces destroy this answerer before the next one is
        // installed.
        test::FileDialogAnswerer cancel;
        cancel.answer(QString());
        dialog.chooseFolder();
        QCOMPARE(cancel.dialogs.size(), 1);
        QCOMPARE(cancel.dialogs[0].caption, QString("Save Images In"));
        QCOMPARE(cancel.dialogs[0].fileMode, QFileDialog::Directory);
        QCOMPARE(cancel.dialogs[0].directory, QDir::homePath());
        QCOMPARE(path->toPlainText(), QDir::homePath());
    }
    // A stored path that is no folder still leaves the chooser starting at home. The stored value
    // stays unchanged until OK.
    QSettings().setValue("save_img_path", "false");
    test::FileDialogAnswerer choose;
    choose.answer(folder.path());
    dialog.chooseFolder();
    QCOMPARE(choose.dialogs.value(0).directory, QDir::homePath());
    QCOMPARE(path->toPlainText(), folder.path());
    // Stored only by OK.
    QCOMPARE(QSettings().value("save_img_path").toString(), QString("false"));
}

void TestImageHistory::saveStatusFollowsTheDialog()
{
    auto window = makeWindow();
    auto* d = window->privatePart();
    auto* dialog = window->findChild<FrmImageSave*>();
    QVERIFY(dialog);
    // The window creates the dialog as its own child, so a test can reach it with findChild.
    QCOMPARE(dialog->parentWidget(), window.get());

    auto answer = [dialog](bool enable, bool ok) {
        // The single shot is parented to the dialog and fires 50 ms later, inside the modal loop
        // that the button click starts. The click returns only after this closes the dialog.
        QTimer::singleShot(50, dialog, [dialog, enable, ok] {
            dialog->findChild<QCheckBox*>("checkBox_enableAutoSave")->setChecked(enable);
            dialog->findChild<QTextEdit*>("lbl_autoSaveFolderPath")->setPlainText("/data/pics");
            dialog->findChild<QPushButton*>(ok ? "btn_ok" : "btn_cancel")->click();
        });
    };
    answer(true, true);
    window->form()->btn_imgSave->click();
    QCOMPARE(d->saveStatusLabel->text(), QString("Image saving... (Path:/data/pics)"));
    answer(false, false);
    window->form()->btn_imgSave->click();
    // Cancel leaves the label from the earlier OK in place. OK with saving disabled then clears
    // it.
    QCOMPARE(d->saveStatusLabel->text(), QString("Image saving... (Path:/data/pics)"));
    answer(false, true);
    window->form()->btn_imgSave->click();
    QCOMPARE(d->saveStatusLabel->text(), QString());
}

void TestImageHistory::saveLastImages()
{
    auto window = makeWindow();
    Store store;
    fillHistory(5);
    QTemporaryDir folder;
    MenuChooser chooser("Save Last 20 Images");
    test::FileDialogAnswerer answer;
    answer.answer(folder.path());
    window->privatePart()->showImageMenu(QPoint(10, 10));

    // Outside configuration mode the menu has only the two save entries.
    QCOMPARE(chooser.menus.value(0), (QStringList{"Save Current Image", "Save Last 20 Images"}));
    QCOMPARE(answer.dialogs.value(0).caption, QString("Save Images In"));
    QCOMPARE(answer.dialogs.value(0).directory, QDir::homePath());
    const QStringList files = filesIn(folder.path());
    QCOMPARE(files.size(), 5);
    // The first three underscore-separated parts of a name form the shared time stamp. The last
    // part is the image's position in the history.
    const QString stamp = files.first().section('_', 0, 2);
    QVERIFY(QRegularExpression("^\\d{4}_\\d{6}_\\d{3}$").match(stamp).hasMatch());
    for (int i = 0; i < 5; ++i) {
        // Without a stored format, the files are saved as BMP.
        const QString file = folder.filePath(QStringLiteral("%1_%2.bmp").arg(stamp).arg(i));
        QImage saved(file, "BMP");
        QVERIFY2(!saved.isNull(), qPrintable(file));
        // Oldest first.
        QCOMPARE(saved.pixelColor(0, 0), QColor(10 + 20 * i, 10 + 20 * i, 10 + 20 * i));
    }
    // The chosen folder becomes the start directory for a later "Save Current Image".
    QCOMPARE(QSettings().value("save_current_img_path").toString(), folder.path());
}

void TestImageHistory::saveCurrentImage()
{
    auto window = makeWindow();
    Store store;
    fillHistory(3);
    QTemporaryDir folder;
    QSettings().setValue("save_current_img_path", folder.path());
    {
        // Cancelled: no file, no setting changed.
        MenuChooser chooser("Save Current Image");
        test::FileDialogAnswerer cancel;
        cancel.answer(QString());
        window->privatePart()->showImageMenu(QPoint(10, 10));
        QCOMPARE(cancel.dialogs.value(0).caption, QString("Save Image As"));
        QCOMPARE(cancel.dialogs.value(0).acceptMode, QFileDialog::AcceptSave);
        // The stored save_current_img_path is used as the start directory of the save dialog.
        QCOMPARE(cancel.dialogs.value(0).directory, folder.path());
        QCOMPARE(cancel.dialogs.value(0).nameFilters, QStringList{"Images (*.bmp *.png *.jpg)"});
        QCOMPARE(filesIn(folder.path()), QStringList());
    }
    QTemporaryDir other;
    MenuChooser chooser("Save Current Image");
    test::FileDialogAnswerer answer;
    answer.answer(other.filePath("current.png"));
    window->privatePart()->showImageMenu(QPoint(10, 10));
    QImage saved(other.filePath("current.png"), "PNG");
    // The newest image.
    QCOMPARE(saved.pixelColor(0, 0), QColor(50, 50, 50));
    // The folder of the chosen file is stored, not the file itself.
    QCOMPARE(QSettings().value("save_current_img_path").toString(), other.path());
}

void TestImageHistory::failedSaveIsReported()
{
    auto window = makeWindow();
    Store store;
    fillHistory(2);
    QTemporaryDir folder;
    // An unknown extension makes the image write fail, which must show exactly one warning. The
    // warning names the target in native separators.
    const QString target = folder.filePath("no-such-format.xyz");
    MenuChooser chooser("Save Current Image");
    test::FileDialogAnswerer answer;
    answer.answer(target);
    MessageBoxAnswerer boxes;
    window->privatePart()->showImageMenu(QPoint(10, 10));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].title, QString("Warning"));
    QVERIFY2(boxes.boxes[0].text.contains(QDir::toNativeSeparators(target)), qPrintable(boxes.boxes[0].text));
}

void TestImageHistory::saveWithoutImagesWarns()
{
    auto window = makeWindow();
    // The case is checked both with a stored group and with none. In each case both save entries
    // warn and no file dialog opens. The Store is destroyed at the end of each pass.
    for (bool withGroup : {true, false}) {
        std::unique_ptr<Store> store;
        if (withGroup)
            store = std::make_unique<Store>();
        for (const char* entry : {"Save Current Image", "Save Last 20 Images"}) {
            MenuChooser chooser(entry);
            MessageBoxAnswerer boxes;
            test::FileDialogAnswerer files;
            window->privatePart()->showImageMenu(QPoint(10, 10));
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QString("Current Image is null"));
            QCOMPARE(boxes.boxes[0].text, QString("Please grab the image and try again! "));
            QCOMPARE(files.dialogs.size(), 0);
        }
    }
}

void TestImageHistory::loadOnlyInConfigurationMode()
{
    fixture::Reader reader;
    Store store;
    model::DeviceManager* manager = model::DeviceManager::Instance();
    manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    auto window = makeWindow();
    QVERIFY(manager->Init(fixture::makeDevice(reader.emulator.port())));
    auto* d = window->privatePart();
    QTemporaryDir folder;
    const QString file = folder.filePath("load.png");
    QVERIFY(picture(32, 24, 77).save(file));

    // Monitor mode, alone or with an extra flag bit, hides the load entry.
    for (int mode : {Mainform::Pimpl::kMonitorMode, Mainform::Pimpl::kMonitorMode | 1}) {
        d->modeFlags = mode;
        MenuChooser chooser("Load Image To Device");
        window->privatePart()->showImageMenu(QPoint(10, 10));
        QCOMPARE(chooser.menus.value(0), (QStringList{"Save Current Image", "Save Last 20 Images"}));
    }

    d->modeFlags = Mainform::Pimpl::kConfigMode;
    {
        MenuChooser chooser("Load Image To Device");
        test::FileDialogAnswerer cancel;
        cancel.answer(QString());
        d->showImageMenu(QPoint(10, 10));
        // In configuration mode "Load Image To Device" is the third entry.
        QCOMPARE(chooser.menus.value(0).value(2), QString("Load Image To Device"));
        QCOMPARE(cancel.dialogs.value(0).caption, QString("Load Image From"));
        QCOMPARE(cancel.dialogs.value(0).directory, QDir::homePath());
        // A cancelled load stores no path and sends nothing to the reader.
        QCOMPARE(QSettings().value("load_img_path"), QVariant());
        QCOMPARE(reader.emulator.callCount("SetExtraImage"), 0);
    }
    MenuChooser chooser("Load Image To Device");
    test::FileDialogAnswerer answer;
    answer.answer(file);
    d->showImageMenu(QPoint(10, 10));
    QCOMPARE(reader.emulator.callCount("SetExtraImage"), 1);
    const auto sent = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
    // The loaded file is sent at its own 32 by 24 size.
    QCOMPARE(QSize(sent.width, sent.height), QSize(32, 24));
    QCOMPARE(QSettings().value("load_img_path").toString(), file);
    manager->Stop();
}

void TestImageHistory::logMenuClears()
{
    auto window = makeWindow();
    window->form()->txt_decodeMsg->setPlainText("line");
    {
        // An empty text records the menu and closes it, so the log text must survive.
        MenuChooser close("");
        window->privatePart()->showLogMenu(QPoint(10, 10));
        QCOMPARE(close.menus.value(0), QStringList{"Clear"});
        QCOMPARE(window->form()->txt_decodeMsg->toPlainText(), QString("line"));
    }
    MenuChooser chooser("Clear");
    // Choosing "Clear" empties the decode message box.
    window->privatePart()->showLogMenu(QPoint(10, 10));
    QCOMPARE(window->form()->txt_decodeMsg->toPlainText(), QString());
}

QTEST_MAIN(TestImageHistory)
#include "tst_imagehistory.moc"
