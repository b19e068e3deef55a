/*
 * Helpers the settings widgets share: a row layout, the common settings font, and list-setting
 * support that finds a list type by tag, turns its values into id/text entries, lays one button
 * per entry into a grid in as many columns as the width fits, and keeps each button's English and
 * Chinese texts as properties. RetranslateEntries only reads those properties, so it works only on
 * buttons made by LayOutListEntries.
 */
#include "view/task/TaskWidgetSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGridLayout>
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
    // A reference into the TaskManager singleton's font, not a copy.
    return model::TaskManager::Instance()->font;
}

const model::ListType* FindListType(const ListTypes* listTypes, const QString& name)
{
    if (!listTypes)
        return nullptr;
    // The map is keyed by std::string, hence the conversion; an unknown tag gives null.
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
    // Example: width 300 and hint 70 give a fit of 4, so 3 columns stay 3; a hint wider than the
    // list gives a fit of 0, which is raised to 1.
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

std::vector<QAbstractButton*> LayOutListEntries(QGridLayout* grid, const ListTypes* listTypes, const QString& tag,
                                                int listWidth,
                                                const std::function<QAbstractButton*(const ListEntry&)>& make)
{
    std::vector<QAbstractButton*> buttons;
    // Starts at the largest int so the first entry's fit sets the count, and each later entry can
    // only lower it.
    int columns = 2147483647;
    for (const ListEntry& entry : ListEntries(FindListType(listTypes, tag))) {
        // Lets pending events run between buttons while a long list is built.
        QCoreApplication::processEvents();
        QAbstractButton* button = make(entry);
        // Measured before the settings font is applied.
        columns = ListColumns(listWidth, button->sizeHint().width(), columns);
        button->setFont(SettingsFont());
        button->setProperty("_ename_", entry.text);
        buttons.push_back(button);
    }
    const std::vector<ListEntry> chinese = ListEntries(FindListType(listTypes, tag + "zh"));
    // Chinese texts are matched by position; buttons past the end of that list get no _cname_
    // property.
    for (size_t k = 0; k < chinese.size() && k < buttons.size(); ++k)
        buttons[k]->setProperty("_cname_", chinese[k].text);
    for (size_t k = 0; k < buttons.size(); ++k)
        grid->addWidget(buttons[k], int(k) / columns, int(k) % columns);
    return buttons;
}

void RetranslateEntries(const std::vector<QAbstractButton*>& buttons, int languageId)
{
    const char* key = languageId == 1 ? "_cname_" : "_ename_";
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        (*it)->setText((*it)->property(key).toString());
}

} // namespace view
