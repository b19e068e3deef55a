// A Qt generic plugin loaded into a child process of a test (QT_PLUGIN_PATH pointing at the
// folder above "generic", QT_QPA_GENERIC_PLUGINS=boxanswerer). It watches the windows the
// program shows and writes one line per event to the file named by BOXANSWERER_LOG (and to
// standard output):
//   box <tab> title <tab> text    a message box; it is answered with its default button
//   shown                         the main window ("MainDialog") was shown
// With BOXANSWERER_ACTION=close the main window's close button is pressed (or the window
// closed) shortly after it was shown. Nothing here belongs to the program.

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Answerer : public QObject
{
public:
    Answerer()
        : m_logPath(qEnvironmentVariable("BOXANSWERER_LOG"))
        , m_action(qEnvironmentVariable("BOXANSWERER_ACTION"))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            QPointer<QMessageBox> guarded(box);
            QTimer::singleShot(50, box, [this, guarded] { answer(guarded); });
        } else if (widget->objectName() == QLatin1String("MainDialog") && !m_shown) {
            m_shown = true;
            write(QStringLiteral("shown"));
            if (m_action == QLatin1String("close")) {
                QPointer<QWidget> window(widget);
                QTimer::singleShot(300, widget, [window] { pressClose(window); });
            }
        }
        return false;
    }

private:
    void answer(QMessageBox* box)
    {
        if (!box || !box->isVisible())
            return;
        write(QStringLiteral("box\t%1\t%2").arg(box->windowTitle(), box->text()));
        QAbstractButton* button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
        else
            box->done(0);
    }

    static void pressClose(QWidget* window)
    {
        if (!window)
            return;
        if (auto* close = window->findChild<QAbstractButton*>(QStringLiteral("btn_close")))
            close->click();
        else
            window->close();
    }

    void write(const QString& line)
    {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        if (m_logPath.isEmpty())
            return;
        QFile file(m_logPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream stream(&file);
            stream.setCodec("UTF-8");
            stream << line << '\n';
        }
    }

    QString m_logPath;
    QString m_action;
    bool m_shown = false;
};

} // namespace

class BoxAnswererPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "boxanswerer.json")

public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("boxanswerer"), Qt::CaseInsensitive) != 0)
            return nullptr;
        auto* answerer = new Answerer;
        QCoreApplication::instance()->installEventFilter(answerer);
        return answerer;
    }
};

#include "BoxAnswererPlugin.moc"
