// Writes the seed corpus of every fuzz target: seeds <corpus folder> <job template>.
// Run it through the fuzz_corpus target and commit what it writes.

#include "FuzzSupport.h" // first: generated protocol headers

#include "ClientCalls.h"
#include "model/DiscoveryDatagram.h"

#include <thrift/TApplicationException.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace thrift;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

QString g_root;

void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(g_root + '/' + target);
    QFile file(g_root + '/' + target + '/' + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// What `encode` writes into a memory buffer, as bytes.
QByteArray encoded(const std::function<void(TProtocol&)>& encode)
{
    const auto buffer = fuzzsupport::memory();
    const auto protocol = thrift::binaryProtocol(buffer);
    encode(*protocol);
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

template <typename Result>
QByteArray reply(const char* name, const Result& result, TMessageType type = apache::thrift::protocol::T_REPLY)
{
    return encoded([&](TProtocol& out) {
        out.writeMessageBegin(name, type, 0);
        result.write(&out);
        out.writeMessageEnd();
    });
}

template <typename T> T sample() { return T(); }
template <> std::string sample() { return "Trigger count=12;Good reads=11"; }
template <> ResultCollector sample() { return fuzzsupport::sampleCollector(); }
template <> ImageDecodingResult sample() { return fuzzsupport::sampleEntry(6, 3, 2); }
template <> AcquireImageResult sample()
{
    AcquireImageResult result;
    result.__set_image(fuzzsupport::sampleImage(5, 4));
    Fov fov;
    fov.widthMm = 40;
    fov.heightMm = 30;
    result.__set_fov(fov);
    return result;
}
template <> ImageAutoLearnResult sample()
{
    ImageAutoLearnResult result;
    result.__set_image(fuzzsupport::sampleImage(4, 4));
    return result;
}
template <> DeviceInfo sample()
{
    DeviceInfo info;
    info.__set_serialNumber("SN-0001");
    return info;
}

void clientSeeds()
{
    int index = 0;
    const auto add = [&](const char* name, const QByteArray& message) {
        write("client", QString::fromLatin1(name), QByteArray(1, char(index++)) + message);
    };
#define SEED_INTO(name, Type)                                   \
    {                                                           \
        DeviceService_##name##_result result;                   \
        result.success = sample<Type>();                        \
        result.__isset.success = true;                          \
        add(#name, reply(#name, result));                       \
    }
#define SEED_VALUE(name)                                        \
    {                                                           \
        DeviceService_##name##_result result;                   \
        result.__isset.success = true;                          \
        add(#name, reply(#name, result));                       \
    }
    FUZZ_CLIENT_CALLS(SEED_INTO, SEED_VALUE)
#undef SEED_INTO
#undef SEED_VALUE
    add("SetTimeStamp", reply("SetTimeStamp", DeviceService_SetTimeStamp_result()));

    // A failure the reader reports instead of a result, for the call of seed 0.
    const apache::thrift::TApplicationException failure(apache::thrift::TApplicationException::INTERNAL_ERROR,
                                                        "busy");
    write("client", "exception", QByteArray(1, '\0') + reply("StartDeviceService", failure,
                                                             apache::thrift::protocol::T_EXCEPTION));
}

QByteArray call(const std::function<void(DeviceServiceClient&)>& send)
{
    return encoded([&](TProtocol& out) {
        // The client writes into the protocol it was given; share it without owning it.
        DeviceServiceClient client(std::shared_ptr<TProtocol>(&out, [](TProtocol*) {}));
        send(client);
    });
}

void callbackSeeds()
{
    const QByteArray push = call([](DeviceServiceClient& c) { c.send_SendImageAndResult(sample<ResultCollector>()); });
    const QByteArray time = call([](DeviceServiceClient& c) { c.send_GetTimestamp(); });
    write("callback", "push", push);
    write("callback", "timestamp", time);
    write("callback", "ignored-call", call([](DeviceServiceClient& c) { c.send_StartDeviceService("10.0.0.1"); }));
    write("callback", "push-then-timestamp", push + time);
}

void resultSeeds()
{
    write("results", "collector", encoded([](TProtocol& out) { sample<ResultCollector>().write(&out); }));
    ResultCollector formats;
    std::map<int32_t, ImageDecodingResult> entries;
    for (int format : {int(Mono), int(Indexed8), int(RGB32), int(RGB888), int(Grayscale8)}) {
        ImageDecodingResult entry = fuzzsupport::sampleEntry(4, 2, 1);
        entry.image.format = ImageFormat(format);
        entry.image.rawData.resize(64);
        entries[format] = entry;
    }
    formats.__set_results(entries);
    write("results", "formats", encoded([&](TProtocol& out) { formats.write(&out); }));
}

void discoverySeeds()
{
    using namespace model::discovery;
    const std::map<QString, QString> values = {
        {"UseDhcp", "false"},           {"DeviceIP", "10.0.0.2"},        {"SubnetMask", "255.255.255.0"},
        {"GatewayAddress", "10.0.0.254"}, {"DnsAddress", "8.8.8.8"},       {"DnsBackupAddress", "8.8.4.4"},
        {"SerialNumber", "SN-0001"},    {"MACAddress", "00:11:22:33:44:55"}, {"BroadCastAddress", "255.255.255.255"},
        {"Status", "Idle"},             {"Master", ""},                  {"DeviceSerial", "SN-0001"},
        {"Result", "OK"}};
    QByteArray find = kFindAnswerPrefix;
    for (const char* key : kFindAnswerKeys)
        find += QByteArray(key) + '=' + values.at(key).toLatin1() + ';';
    write("discovery", "find", find);
    QByteArray configure = kConfigureAnswerPrefix;
    for (const char* key : kConfigureAnswerKeys)
        configure += QByteArray(key) + '=' + values.at(key).toLatin1() + ';';
    write("discovery", "configure", configure);
    write("discovery", "request", BuildFindRequest());
    write("discovery", "configure-request",
          BuildConfigureRequest("SN-0001", "00:11:22:33:44:55", false, QHostAddress("10.0.0.3"),
                                QHostAddress("255.255.255.0"), QHostAddress("10.0.0.254"),
                                QHostAddress("8.8.8.8"), QHostAddress("8.8.4.4"), "", ""));
}

void templateSeeds(const QString& jobTemplate)
{
    QFile file(jobTemplate);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(jobTemplate));
        std::exit(1);
    }
    const QByteArray whole = file.readAll();
    write("template", "job", whole);
    // The lists with each top-level section on its own, so that short inputs reach every
    // kind of setting.
    const int bodyStart = whole.indexOf('>', whole.indexOf("<Job")) + 1;
    const int close = whole.lastIndexOf("</Job>");
    QList<QByteArray> sections;
    int at = bodyStart;
    while (at < close) {
        const int start = whole.indexOf('<', at);
        if (start < 0 || start >= close)
            break;
        if (whole.mid(start, 4) == "<!--") {
            at = whole.indexOf("-->", start) + 3;
            continue;
        }
        int nameEnd = start + 1;
        while (nameEnd < whole.size() && !QByteArray(" >/\n").contains(whole.at(nameEnd)))
            ++nameEnd;
        const QByteArray name = whole.mid(start + 1, nameEnd - start - 1);
        const int end = whole.indexOf("</" + name + ">", start);
        if (end < 0)
            break;
        at = end + name.size() + 3;
        sections.append(whole.mid(start, at - start));
    }
    for (int i = 1; i < sections.size(); ++i)
        write("template", QStringLiteral("section-%1").arg(i),
              whole.left(bodyStart) + sections.first() + sections.at(i) + "</Job>");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: seeds <corpus folder> <job template>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    discoverySeeds();
    resultSeeds();
    templateSeeds(QString::fromLocal8Bit(argv[2]));
    clientSeeds();
    callbackSeeds();
    return 0;
}
