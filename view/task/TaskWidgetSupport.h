#pragma once

#include "model/TaskFunc.h"
#include "model/TaskManager.h"
#include "view/task/TaskConfig.h"

#include <QString>

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QFont;
class QGridLayout;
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

// One button per entry of the list type `tag`, in ascending id order, made by `make` and
// laid out in `grid` in as many columns as `listWidth` allows; the entries of `tag` + "zh"
// give the Chinese texts by position (a surplus has no button to go to).
std::vector<QAbstractButton*> LayOutListEntries(QGridLayout* grid, const ListTypes* listTypes, const QString& tag,
                                                int listWidth,
                                                const std::function<QAbstractButton*(const ListEntry&)>& make);
// Entry texts in the language: Chinese for 1, English otherwise.
void RetranslateEntries(const std::vector<QAbstractButton*>& buttons, int languageId);

// The steps every settings widget's constructor shares: commit on valueChanged, captions
// by language, the setting's path as name, and the sink.
template <class X>
void SetUpTaskWidget(X* widget, const TaskConfig& record)
{
    QObject::connect(
        widget, &X::valueChanged, widget, [widget] { widget->commit(); }, Qt::DirectConnection);
    widget->addTranslation(0, record.name);
    widget->addTranslation(1, record.cname);
    widget->setObjectName(record.xpath);
}

template <class X>
void SetUpTaskWidget(X* widget, const TaskConfig& record, const model::TaskFunc& sink)
{
    SetUpTaskWidget(widget, record);
    widget->setTaskFunc(sink);
}

} // namespace view
