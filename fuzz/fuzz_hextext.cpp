// Hex texts typed into the terminals: any text parses without a crash or an endless walk, and
// whatever bytes it gives come back unchanged through their hex forms.
#include "tools/HexText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    bool complete = false;
    const QByteArray bytes = hexTextToBytes(text, &complete);
    if (bytes.size() > text.size() / 2)
        std::abort();

    bool again = false;
    if (hexTextToBytes(bytesToHexText(bytes), &again) != bytes || !again)
        std::abort();
    if (hexTextToBytes(spacedHexText(bytes), &again) != bytes || !again)
        std::abort();

    // The send path takes only a whole text; a whole text gives what the walk gave.
    const QByteArray sent = hexSendBytes(text);
    if (complete && sent != bytes)
        std::abort();
    if (!sent.isEmpty() && sent.size() > text.size() / 2)
        std::abort();
    return 0;
}
