#pragma once

#include <QComboBox>
#include <QList>
#include <QMap>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QPair>
#include <QString>
#include <QStringList>

class QTimer;

// The IPv4 addresses (with netmask, dotted decimal) that an interface contributes to the
// address box. Depends only on its arguments, so it can be checked without real interfaces.
QList<QPair<QString, QString>> listableAddresses(const QString& humanReadableName,
                                                 QNetworkInterface::InterfaceFlags flags,
                                                 const QList<QNetworkAddressEntry>& entries);

// The host's IPv4 addresses, re-read on a left press and, while a user runs searchTimer, on
// every tick. ipChange tells the user that the address shown is about to go.
class AutoSearchTcpComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit AutoSearchTcpComboBox(QWidget* parent = nullptr);
    ~AutoSearchTcpComboBox() override;

    void refreshAddresses();

    // The netmask of that index of the last refresh; empty when there is none.
    QString netmask(int index) const;

    QTimer* searchTimer;

signals:
    void ipChange();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void onSearch();

private:
    QStringList m_addresses;
    QMap<int, QString> m_netmasks;
};
