#pragma once

#include <QFrame>

#include <array>

class QLineEdit;

// An IPv4 address typed as four octet fields: each field takes 0 to 255 without leading
// zeros, and the keys move between the fields as an address is typed.
class ControlIPAddress : public QFrame
{
    Q_OBJECT

public:
    using Octets = std::array<quint8, 4>;

    explicit ControlIPAddress(QWidget* parent = nullptr);

    // The four fields, first octet first; an empty field reads as 0.
    Octets octets() const;
    // The four field texts joined with "." (empty fields stay empty).
    QString addressText() const;
    void setOctets(const Octets& octets);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void signalTextChanged(QLineEdit* pEdit);
    void signalContentChanged();

private slots:
    void onTextChanged(QLineEdit* edit);

private:
    int indexOf(const QObject* field) const;
    void focusPrevious(int index);
    void focusNext(int index);
    void moveOn(int index);

    std::array<QLineEdit*, 4> m_fields{};
    // Set when a key changed a field's text; only such a change moves on by itself.
    std::array<bool, 4> m_edited{};
    // The field just reached by an automatic move, until the next key.
    QLineEdit* m_landedByMove = nullptr;
};
