#pragma once

#include <QString>

namespace ftpnames {

// True when a name can become a file name inside the download folder: not empty, not "."
// or "..", no "/" or "\" and no control characters.
bool isSafeName(const QString& name);

// The local file name for a listed name. Names travel as Latin-1 so that a download asks
// for the server's exact bytes; when those bytes are valid UTF-8, the file is named by
// their UTF-8 reading instead of landing double-encoded.
QString localName(const QString& listedName);

// The local file name a listed name is downloaded to, or a null text when the name must
// be skipped. Only the name as it would be saved is checked: in the Latin-1 reading of
// UTF-8 names, bytes 0x80-0x9F look like control characters.
QString downloadName(const QString& listedName);

// The listed name as the operator should read it: its local name with control characters
// shown as U+FFFD.
QString displayName(const QString& listedName);

} // namespace ftpnames
