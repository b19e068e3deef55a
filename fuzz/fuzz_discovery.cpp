// Find and configure answers as they arrive from any host on the network.

#include "FuzzSupport.h" // first: generated protocol headers

#include "model/DiscoveryDatagram.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>

using namespace model::discovery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    ParseDatagram(datagram);

    FindAnswer find;
    if (ReadFindAnswer(datagram, find) == AnswerCheck::Accepted) {
        // What discovery does next with the answer's texts.
        const QString mask = QString::fromStdString(find.subnetMask);
        InSubnet(find.deviceAddress, QString::fromStdString(find.deviceIp), mask);
        InSubnet(QHostAddress(QString::fromStdString(find.gatewayAddress)), find.deviceAddress.toString(), mask);
        IsHostOfSubnet(find.deviceAddress, QHostAddress(QString::fromStdString(find.gatewayAddress)),
                       QHostAddress(mask));
    }
    ConfigureAnswer configure;
    ReadConfigureAnswer(datagram, configure);
    return 0;
}
