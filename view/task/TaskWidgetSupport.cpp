#include "view/task/TaskWidgetSupport.h"

#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>

namespace view {

QHBoxLayout* MakeRowLayout(QWidget* widget)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(1, 3, 1, 3);
    layout->setSpacing(5);
    return layout;
}

const QFont& SettingsFont()
{
    return model::TaskManager::Instance()->font;
}

const model::ListType* FindListType(const ListTypes* listTypes, const QString& name)
{
    if (!listTypes)
        return nullptr;
    const auto found = listTypes->find(name.toStdString());
    return found == listTypes->end() ? nullptr : &found->second;
}

std::vector<ListEntry> ListEntries(const model::ListType* listType)
{
    std::vector<ListEntry> entries;
    if (!listType)
        return entries;
    for (const auto& entry : listType->values)
        entries.push_back({entry.first, QString::fromStdString(entry.second)});
    return entries;
}

int ListColumns(int listWidth, int hintWidth, int columns)
{
    // A zero hint width counts as one pixel rather than dividing by zero.
    const int fit = listWidth / std::max(hintWidth, 1);
    return std::max(std::min(columns, fit), 1);
}

bool FindCaption(const std::map<int, QString>& translations, int languageId, QString& caption)
{
    const auto found = translations.find(languageId);
    if (found == translations.end())
        return false;
    caption = found->second;
    return true;
}

} // namespace view
