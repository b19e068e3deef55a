#include "view/ProgressDialogEx.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

namespace view {

ProgressDialogEx::ProgressDialogEx(const QString& labelText, QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(parent, flags)
    , m_timer(new QTimer(this))
    , m_labelText(labelText)
    , m_parent(parent)
{
    // QProgressDialog would show itself a few seconds after construction; this dialog is
    // shown only when its owner says so.
    reset();
    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the operation gets its whole time.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
}

ProgressDialogEx::~ProgressDialogEx() = default;

void ProgressDialogEx::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

int ProgressDialogEx::execWithTimeout()
{
    m_timedOut = false;
    m_timer->start(m_timeoutMs);
    const QPointer<ProgressDialogEx> self(this);
    const int result = exec();
    if (!self)
        return QDialog::Rejected;
    m_timer->stop();
    return m_timedOut ? QDialog::Rejected : result;
}

void ProgressDialogEx::done(int result)
{
    m_timer->stop();
    QProgressDialog::done(result);
}

void ProgressDialogEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressDialogEx::onTimeout()
{
    m_timedOut = true;
    close();
    QMessageBox::critical(m_parent, tr("error"), tr("Processing(%1) failed try again!  \r\n").arg(m_labelText),
                          QMessageBox::Ok);
}

void applyBusyAppearance(ProgressDialogEx* dialog, const QString& text, const QFont& font, QProgressBar* bar)
{
    dialog->setStyleSheet(QStringLiteral("QDialog { border: 2px solid rgb(180, 180, 180);}"));
    if (!bar)
        bar = new QProgressBar;
    bar->setTextVisible(false);
    // The shared busy dialog keeps its bar from one use to the next.
    if (bar->parent() != dialog)
        dialog->setBar(bar);
    dialog->setRange(0, 0);
    dialog->setCancelButton(nullptr);
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    dialog->setLabel(label);
    dialog->resize(400, 100);
}

} // namespace view
