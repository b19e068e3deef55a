#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QFont;
class QKeyEvent;
class QProgressBar;
class QTimer;

namespace view {

// The modal busy dialog of long operations: no frame, no cancel button, an endless bar, and
// Escape does not close it. execWithTimeout gives up after a time-out and tells the operator.
class ProgressDialogEx : public QProgressDialog
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 20000;

    // `labelText` names the operation in the time-out message; the caller sets the label.
    ProgressDialogEx(const QString& labelText, QWidget* parent, Qt::WindowFlags flags);
    ~ProgressDialogEx() override;

    // Arms the time-out, then runs exec(). Once the time-out has fired the result is
    // QDialog::Rejected, even if something accepted the dialog while its message was open.
    int execWithTimeout();

    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }
    // Whether the last execWithTimeout ran into its time-out.
    bool timedOut() const { return m_timedOut; }

    // Closing the dialog ends its time-out: an operation that finished is no failure, even
    // when a nested event loop keeps exec() from returning for a while.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onTimeout();

    QTimer* m_timer;
    QString m_labelText;
    QPointer<QWidget> m_parent;
    int m_timeoutMs = kDefaultTimeoutMs;
    bool m_timedOut = false;
};

// The look every busy dialog shares: border, endless bar without text, no cancel button,
// a centred label in `font`, 400 x 100. `bar` becomes the dialog's bar (a new one when null).
void applyBusyAppearance(ProgressDialogEx* dialog, const QString& text, const QFont& font, QProgressBar* bar = nullptr);

} // namespace view
