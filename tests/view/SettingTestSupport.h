#pragma once

// Settings elements written in the test, and a sink that records what would reach the reader.

#include "model/TaskFunc.h"
#include "model/TaskManager.h"
#include "view/task/TaskConfig.h"
#include "view/task/TaskWidgetSupport.h"

#include <QApplication>
#include <QDomDocument>
#include <QInputMethodEvent>
#include <QStringList>
#include <QtTest>

#include <string>

namespace settingtest {

// Keeps the document alive as long as its element is used.
struct Element
{
    QDomDocument document;
    QDomElement element;

    explicit Element(const QString& xml)
    {
        QString error;
        if (!document.setContent(xml, &error))
            qFatal("bad test element: %s", qPrintable(error));
        element = document.documentElement();
    }
    TaskConfig record(const QString& xpath = QString()) const
    {
        return ReadTaskConfig(xpath.isEmpty() ? "/Job/Settings/" + element.tagName() : xpath, element);
    }
};

struct Sink
{
    QStringList sent;
    model::TaskFunc func()
    {
        return
            [this](const std::string& fragment) { sent << QString::fromUtf8(fragment.data(), int(fragment.size())); };
    }
};

// The value texts of a fragment, in order.
inline QStringList valuesOf(const QString& fragment)
{
    QStringList values;
    QDomDocument document;
    if (!document.setContent(fragment))
        return {"<not xml>"};
    const QDomNodeList nodes = document.elementsByTagName("value");
    for (int i = 0; i < nodes.size(); ++i)
        values << nodes.at(i).toElement().text();
    return values;
}

// Types `text` as an input method commits it (keyboard clicks cannot carry non-ASCII text).
inline void typeText(QWidget* target, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

// List types with entries {id: text}.
inline void addListType(view::ListTypes& types, const std::string& name, std::map<int, std::string> entries)
{
    model::ListType type;
    type.listName = name;
    type.values = std::move(entries);
    types[name] = type;
}

} // namespace settingtest
