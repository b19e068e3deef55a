#pragma once

#include <QString>

#include <string>

namespace view {

// Writes `bytes` as the whole new content of `path`. True only when every byte reached the
// file and it was closed cleanly; otherwise the file keeps its old content (or does not
// come into being).
bool writeWholeFile(const QString& path, const std::string& bytes);

// Reads the whole of `path` into `bytes`. False when it cannot be opened, is larger than
// `maxBytes`, fails while being read, or does not end where its size at opening said.
// `tooLarge`, when given, tells the second case from the others; such a file is not read.
bool readWholeFile(const QString& path, std::string& bytes, qint64 maxBytes, bool* tooLarge = nullptr);

} // namespace view
