// Writes the seed corpus of every fuzz target: seeds <corpus folder> <job template>.
// Run it through the fuzz_corpus target and commit what it writes.

#include "FuzzSupport.h" // first: generated protocol headers

#include "ClientCalls.h"
#include "model/DiscoveryDatagram.h"

#include <thrift/TApplicationException.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>

namespace {

using namespace thrift;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;

// Root folder of the corpus, taken from the first argument in main before any seed is written;
// every file goes to g_root/target/name.
QString g_root;

// mkpath also succeeds when the folder already exists. Truncate replaces a seed left by an earlier
// run. A failed open or a short write stops the whole program with status 1 rather than going on
// with a seed missing.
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
    // The binary protocol writes into this memory buffer; once `encode` returns, the buffer's
    // contents are the result.
    const auto buffer = fuzzsupport::memory();
    const auto protocol = thrift::binaryProtocol(buffer);
    encode(*protocol);
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

// Frames a result as one whole protocol message: a header with the call's name, the given message
// type and sequence id 0, then the struct, then the end. T_EXCEPTION is passed only for the
// failure seed.
template <typename Result>
QByteArray reply(const char* name, const Result& result, TMessageType type = apache::thrift::protocol::T_REPLY)
{
    return encoded([&](TProtocol& out) {
        out.writeMessageBegin(name, type, 0);
        result.write(&out);
        out.writeMessageEnd();
    });
}

// Types without a specialization below get their default value; the specializations give fuller
// values to the replies that carry that type.
template <typename T>
T sample()
{
    return T();
}
template <>
std::string sample()
{
    return "Trigger count=12;Good reads=11";
}
template <>
ResultCollector sample()
{
    return fuzzsupport::sampleCollector();
}
template <>
ImageDecodingResult sample()
{
    return fuzzsupport::sampleEntry(6, 3, 2);
}
// The __set_ calls also mark the fields as set, so both the image and the field of view are
// written into the encoded reply.
template <>
AcquireImageResult sample()
{
    AcquireImageResult result;
    result.__set_image(fuzzsupport::sampleImage(5, 4));
    Fov fov;
    fov.widthMm = 40;
    fov.heightMm = 30;
    result.__set_fov(fov);
    return result;
}
template <>
ImageAutoLearnResult sample()
{
    ImageAutoLearnResult result;
    result.__set_image(fuzzsupport::sampleImage(4, 4));
    return result;
}
template <>
DeviceInfo sample()
{
    DeviceInfo info;
    info.__set_serialNumber("SN-0001");
    return info;
}

// Every client seed is one leading byte followed by a reply message. The byte is the seed's
// position in the order of the add calls: the first seed gets 0, the next 1, and so on.
void clientSeeds()
{
    int index = 0;
    const auto add = [&](const char* name, const QByteArray& message) {
        write("client", QString::fromLatin1(name), QByteArray(1, char(index++)) + message);
    };
// For calls whose result carries a typed value: the value comes from sample<Type>() and is marked
// as set, so the encoded reply includes it.
#define SEED_INTO(name, Type)                                                                                          \
    {                                                                                                                  \
        DeviceService_##name##_result result;                                                                          \
        result.success = sample<Type>();                                                                               \
        result.__isset.success = true;                                                                                 \
        add(#name, reply(#name, result));                                                                              \
    }
// For calls whose result value is only marked as set: the value stays default-constructed.
#define SEED_VALUE(name)                                                                                               \
    {                                                                                                                  \
        DeviceService_##name##_result result;                                                                          \
        result.__isset.success = true;                                                                                 \
        add(#name, reply(#name, result));                                                                              \
    }
    // The seeds are added in the order FUZZ_CLIENT_CALLS lists the calls, so that list decides
    // each seed's leading byte.
    FUZZ_CLIENT_CALLS(SEED_INTO, SEED_VALUE)
#undef SEED_INTO
#undef SEED_VALUE
    add("SetTimeStamp", reply("SetTimeStamp", DeviceService_SetTimeStamp_result()));

    // A failure the reader reports instead of a result, for the call of seed 0.
    const apache::thrift::TApplicationException failure(apache::thrift::TApplicationException::INTERNAL_ERROR, "busy");
    // The leading byte is 0, like the first seed's. Instead of a reply, the message is a
    // T_EXCEPTION whose body is an application exception.
    write("client", "exception",
          QByteArray(1, '\0') + reply("StartDeviceService", failure, apache::thrift::protocol::T_EXCEPTION));
}

// Records the bytes a client sends for one call. The protocol belongs to `encoded`, so the client
// gets a shared_ptr with a deleter that does nothing and must not outlive this call.
QByteArray call(const std::function<void(DeviceServiceClient&)>& send)
{
    return encoded([&](TProtocol& out) {
        // The client writes into the protocol it was given; share it without owning it.
        DeviceServiceClient client(std::shared_ptr<TProtocol>(&out, [](TProtocol*) {}));
        send(client);
    });
}

// Calls as the reader sends them to the PC's callback service. The last seed is two messages back
// to back, so one input holds a push followed by a time request.
void callbackSeeds()
{
    const QByteArray push = call([](DeviceServiceClient& c) { c.send_SendImageAndResult(sample<ResultCollector>()); });
    const QByteArray time = call([](DeviceServiceClient& c) { c.send_GetTimestamp(); });
    write("callback", "push", push);
    write("callback", "timestamp", time);
    // StartDeviceService is neither of the two calls the callback overrides, so this seed
    // exercises a call it reads and does nothing with.
    write("callback", "ignored-call", call([](DeviceServiceClient& c) { c.send_StartDeviceService("10.0.0.1"); }));
    write("callback", "push-then-timestamp", push + time);
}

void resultSeeds()
{
    // The first seed is the whole sample collector written as a bare struct, with no message
    // framing.
    write("results", "collector", encoded([](TProtocol& out) { sample<ResultCollector>().write(&out); }));
    ResultCollector formats;
    std::map<int32_t, ImageDecodingResult> entries;
    // Keying each entry by its format value gives five distinct entries, one per image format.
    for (int format : {int(Mono), int(Indexed8), int(RGB32), int(RGB888), int(Grayscale8)}) {
        ImageDecodingResult entry = fuzzsupport::sampleEntry(4, 2, 1);
        entry.image.format = ImageFormat(format);
        // The raw data is set to 64 bytes whatever the format or the entry's dimensions.
        entry.image.rawData.resize(64);
        entries[format] = entry;
    }
    formats.__set_results(entries);
    write("results", "formats", encoded([&](TProtocol& out) { formats.write(&out); }));
}

void discoverySeeds()
{
    using namespace model::discovery;
    const std::map<QString, QString> values = {{"UseDhcp", "false"},
                                               {"DeviceIP", "10.0.0.2"},
                                               {"SubnetMask", "255.255.255.0"},
                                               {"GatewayAddress", "10.0.0.254"},
                                               {"DnsAddress", "8.8.8.8"},
                                               {"DnsBackupAddress", "8.8.4.4"},
                                               {"SerialNumber", "SN-0001"},
                                               {"MACAddress", "00:11:22:33:44:55"},
                                               {"BroadCastAddress", "255.255.255.255"},
                                               {"Status", "Idle"},
                                               {"Master", ""},
                                               {"DeviceSerial", "SN-0001"},
                                               {"Result", "OK"}};
    // Each key is looked up with values.at, which throws std::out_of_range for a key missing from
    // the table. The table must therefore cover every key that the answer key lists name. Each
    // pair ends with ';'.
    QByteArray find = kFindAnswerPrefix;
    for (const char* key : kFindAnswerKeys)
        find += QByteArray(key) + '=' + values.at(key).toLatin1() + ';';
    write("discovery", "find", find);
    QByteArray configure = kConfigureAnswerPrefix;
    for (const char* key : kConfigureAnswerKeys)
        configure += QByteArray(key) + '=' + values.at(key).toLatin1() + ';';
    write("discovery", "configure", configure);
    // The request seeds come from the same builders that the discovery manager sends with.
    write("discovery", "request", BuildFindRequest());
    write("discovery", "configure-request",
          BuildConfigureRequest("SN-0001", "00:11:22:33:44:55", false, QHostAddress("10.0.0.3"),
                                QHostAddress("255.255.255.0"), QHostAddress("10.0.0.254"), QHostAddress("8.8.8.8"),
                                QHostAddress("8.8.4.4"), "", ""));
}

// A new document holding the template's root element without its children.
QDomDocument templateShell(const QDomElement& job, QDomElement* root)
{
    // Begins the document with the XML declaration, written as a processing instruction.
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    *root = document.importNode(job, false).toElement();
    // The root is imported shallow, without its children. It is handed back through the pointer so
    // that callers append into it, and it belongs to the returned document.
    document.appendChild(*root);
    return document;
}

void templateSeeds(const QString& jobTemplate)
{
    // An unreadable or unparsable template stops the program with status 1, before any template
    // seed is written.
    QFile file(jobTemplate);
    QDomDocument whole;
    if (!file.open(QIODevice::ReadOnly) || !whole.setContent(&file)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(jobTemplate));
        std::exit(1);
    }
    // Parsing has read the file to its end; without the seek, readAll would return nothing and the
    // "job" seed would be empty.
    file.seek(0);
    write("template", "job", file.readAll());
    const QDomElement job = whole.documentElement();
    const QDomElement listTypes = job.firstChildElement("listtype");

    // Short inputs run many times faster than the whole template: the list types alone, and
    // each setting alone inside its groups, with the list types named after it.
    QDomElement root;
    QDomDocument lists = templateShell(job, &root);
    root.appendChild(lists.importNode(listTypes, true));
    // An indent of -1 makes the writer add no whitespace, which keeps the seeds short.
    write("template", "listtypes", lists.toByteArray(-1));

    // A preorder walk over every element below the root, without recursion. Each step goes to the
    // first child or, failing that, climbs to the nearest ancestor that has a next sibling, and
    // stops at the root. For job/A/B and job/C the order is A, B, C: B has no child and no
    // sibling, so the climb reaches A, whose sibling is C.
    QList<QDomElement> elements;
    for (QDomElement e = job.firstChildElement(); !e.isNull();) {
        elements.append(e);
        QDomElement next = e.firstChildElement();
        for (QDomElement up = e; next.isNull() && up != job; up = up.parentNode().toElement())
            next = up.nextSiblingElement();
        e = next;
    }
    for (const QDomElement& setting : elements) {
        if (!setting.hasAttribute("paramId"))
            continue;
        // A setting is kept when no child element carries its own paramId, or when it has a widget
        // attribute even though it holds nested settings.
        bool leaf = true;
        for (QDomElement child = setting.firstChildElement(); leaf && !child.isNull();
             child = child.nextSiblingElement())
            leaf = !child.hasAttribute("paramId");
        if (!leaf && !setting.hasAttribute("widget"))
            continue;
        QDomDocument document = templateShell(job, &root);
        QDomElement types = document.createElement("listtype");
        // Only the list types named after the setting's tag, and after the tag with "zh" appended,
        // are copied. A name absent from the template adds nothing.
        for (const QString& name : {setting.tagName(), setting.tagName() + "zh"}) {
            const QDomElement type = listTypes.firstChildElement(name);
            if (!type.isNull())
                types.appendChild(document.importNode(type, true));
        }
        root.appendChild(types);
        QDomNode inner = document.importNode(setting, true);
        // Wraps the setting from the inside out in shallow copies of its ancestors below the root,
        // so it sits at the same path as in the full template.
        for (QDomNode parent = setting.parentNode(); parent != job; parent = parent.parentNode()) {
            QDomNode outer = document.importNode(parent, false);
            outer.appendChild(inner);
            inner = outer;
        }
        root.appendChild(inner);
        // Two settings with the same paramId write the same file name, and the later one replaces
        // the earlier.
        write("template", "setting-" + setting.attribute("paramId"), document.toByteArray(-1));
    }
}

// Seeds are named seed00, seed01 and so on. The width of 2 is a minimum, so a hundredth seed would
// be named seed100.
void writeAll(const QString& target, const std::initializer_list<QByteArray>& seeds)
{
    int index = 0;
    for (const QByteArray& seed : seeds)
        write(target, QStringLiteral("seed%1").arg(index++, 2, 10, QLatin1Char('0')), seed);
}

// Control-connection replies: single and multi-line, continuations, junk before a reply.
void ftpReplySeeds()
{
    writeAll("ftp_reply", {
                              "220 Ready.\r\n",
                              "120 Soon.\r\n220 Ready.\r\n",
                              "230-Welcome\r\n230-to the reader\r\n230 Logged in.\r\n",
                              "xx garbage\r\n2\r\n250 OK.\r\n",
                              "211-Features:\r\n EPSV\r\n PASV\r\n211 End\r\n",
                              "226\r\n",
                              "421 Too many users.\r\n",
                              "213 1234\r\n150 Opening\r\n226 Done\r\n",
                          });
}

// Passive replies: the first byte picks 227 (even) or 229 (odd), the rest is the text.
void ftpPassiveSeeds()
{
    // The leading byte is 0 or 1, so its lowest bit picks 227 or 229 in the passive fuzz target.
    const auto seed = [](char code, const char* text) { return QByteArray(1, code) + text; };
    writeAll("ftp_passive", {
                                seed(0, "Entering Passive Mode (127,0,0,1,19,137)."),
                                seed(0, "Entering Passive Mode 10,0,0,7,0,21"),
                                seed(0, "(999,0,0,1,4,1)"),
                                seed(0, "(127,0,0,1,300,1)"),
                                seed(1, "Entering Extended Passive Mode (|||6446|)"),
                                seed(1, "(!!!21!)"),
                                seed(1, "(|||70000|)"),
                                seed(1, "odd ("),
                            });
}

// Folder listings: Unix lines with folders, links and unsafe names, DOS lines, and names
// in Latin-1, UTF-8 and with control characters.
void ftpListingSeeds()
{
    // The second listing ends without a line break. In the last listing the string is split after
    // \x01 because a hex escape would otherwise also swallow the hex digit b that follows.
    writeAll("ftp_listing", {
                                "total 24\r\n"
                                "drwxr-xr-x 2 root root 4096 Jan 01  2025 sub\r\n"
                                "lrwxrwxrwx 1 root root 11 Jan 01  2025 last -> pics/a.bmp\r\n"
                                "-rw-r--r-- 1 root root 1234 Mar 05 12:30 img01.bmp\r\n"
                                "-rw-r--r-- 1 root root 1 Mar  5  2024 ../escape.bmp\r\n"
                                "-rw-r--r-- 1 root root 1 Mar  5 2024 a/b.bmp\r\n",
                                "01-02-25  10:15AM       <DIR>          Pics\r\n"
                                "12-31-99  11:59PM              123 old.bmp\r\n"
                                "01-02-25  10:15AM 9 ..\\up.bmp\r\n"
                                "01-02-2025  10:15AM 9 Short.LnK",
                                "-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xc3\xa9.bmp\r\n"
                                "-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xe9.bmp\r\n"
                                "-rw-r--r-- 1 root root 3 Jan 01  2025 a\x01"
                                "b.bmp\r\n"
                                "-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xc2\x85.bmp\r\n",
                            });
}

// Hex send texts as typed: spaced and packed pairs, tabs and line breaks, a bad pair, an
// odd last digit, and text that is not hex at all.
void hexTextSeeds()
{
    writeAll("hextext", {
                            "0A 1B 2C FF",
                            "0a1b2cff",
                            "  01\t02\r\n03 ",
                            "01 02 0g 04",
                            "ABC",
                            "0x41",
                            "hello",
                            "\xc3\xa9 41",
                        });
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly two arguments are required; anything else prints the usage and returns 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: seeds <corpus folder> <job template>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // The order in which the XML writer puts attributes follows the hash seed; a fixed one
    // writes the same seeds on every run.
    qSetGlobalQHashSeed(0);
    // templateSeeds exits the program when the template cannot be read, so on such a run the
    // targets after it get no seeds.
    discoverySeeds();
    resultSeeds();
    templateSeeds(QString::fromLocal8Bit(argv[2]));
    clientSeeds();
    callbackSeeds();
    ftpReplySeeds();
    ftpPassiveSeeds();
    ftpListingSeeds();
    hexTextSeeds();
    return 0;
}
