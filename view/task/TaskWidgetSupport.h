#pragma once

#include "model/TaskManager.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

class QFont;
class QHBoxLayout;
class QWidget;

namespace view {

using ListTypes = std::map<std::string, model::ListType>;

// The row layout every settings widget puts on itself: margins 1, 3, 1, 3, spacing 5.
QHBoxLayout* MakeRowLayout(QWidget* widget);

const QFont& SettingsFont();

// The options of a list setting, by its tag name; null when the template has none.
const model::ListType* FindListType(const ListTypes* listTypes, const QString& name);

struct ListEntry
{
    int id;
    QString text;
};
// The entries of a list type in ascending id order; none for a null list type.
std::vector<ListEntry> ListEntries(const model::ListType* listType);

// Columns a list of entries gets in `listWidth`: the narrowest fit, at least one.
int ListColumns(int listWidth, int hintWidth, int columns);

// The caption of `languageId` in `translations`, if there is one.
bool FindCaption(const std::map<int, QString>& translations, int languageId, QString& caption);

} // namespace view
