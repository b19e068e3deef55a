/*
 * Private state behind TaskManager: the parsed template document, its elements looked up by number
 * and as a tree, the options of list settings, the list width and the registered settings builder.
 */
#pragma once

#include "model/SettingsBuilder.h"
#include "model/TaskManager.h"

#include <QDomDocument>
#include <QDomNode>

namespace model {

struct TaskManager::Pimpl
{
    QDomDocument document;
    std::map<int, QDomNode> paramIndex;
    IndexNode indexRoot;
    std::map<std::string, ListType> listTypes;
    int listWidth = 0;
    std::shared_ptr<ISettingsBuilder> settingsBuilder;

    void IndexParamIds(const QDomNode& node, IndexNode& target, int depth);
    void ParseListTypes();
};

} // namespace model
