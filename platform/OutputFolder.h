#pragma once

#include <QString>

namespace platform {

// Where the program keeps files it writes by itself (log files, crash reports): the folder
// `name` inside `preferredParent` when that can be written (it exists and is writable, or
// the nearest existing folder on its way is), otherwise `name` inside the user's data folder
// (QStandardPaths::AppDataLocation). A program installed where its users may not write thus
// still keeps its files, each user their own.
QString outputFolder(const QString& preferredParent, const QString& name);

} // namespace platform
