/*
 * Prepares the process (time zone cache, UTF-8 locale codec, widget attribute) before QApplication
 * exists, then sets the names that a default-constructed QSettings uses. Log flags are applied
 * next, then a second instance is refused. The controller shows the window, and the event loop
 * runs. Teardown goes in a fixed order: window, workers, instance guard, application.
 */
#include "controller/MainformController.h"
#include "controller/Startup.h"
#include "platform/CrashHandler.h"
#include "platform/LocalTime.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QBitmap>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QTextCodec>

#include <memory>

int main(int argc, char** argv)
{
    platform::cacheLocalTimeZone();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // Application attributes like this one must be set before QApplication is constructed.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    auto app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillomarbeck.example"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    Controller::applyLogOptions(Controller::parseCommandLine(QCoreApplication::arguments()));

    auto guard = std::make_unique<platform::SingleInstanceGuard>(QLatin1String(Controller::kInstanceKey));
    // No window exists yet at this point, so the box usually has no parent.
    if (!guard->tryAcquire()) {
        QMessageBox::critical(QApplication::activeWindow(), QObject::tr("Warning"),
                              QObject::tr("Application is already started!"), QMessageBox::Ok);
        return -1;
    }

    int result = -1;
    auto controller = std::make_unique<Controller::MainformController>();
    if (!controller->start()) {
        QMessageBox::critical(QApplication::activeWindow(), QObject::tr("Initialization failed"),
                              QObject::tr("Application failed to initialize"), QMessageBox::Ok);
    } else {
        QPixmap icon(QStringLiteral(":/img/icon.ico"));
        // The heuristic mask makes the icon's corner colour transparent.
        icon.setMask(icon.createHeuristicMask(true));
        QApplication::setWindowIcon(QIcon(icon));
        // The crash handler is installed only on the path that runs the event loop.
        platform::installCrashHandler();
        result = QApplication::exec();
    }

    controller.reset();
    // Background workers end before the application object, not during static destruction.
    Controller::shutdownWorkers();
    // The guard is released while the application object still exists, and the application goes
    // last.
    guard.reset();
    app.reset();
    return result;
}
