// A job template as a reader sends it: parsed and indexed, each indexed element read into
// its setting and typed value, and each value written back as the fragment that sets it.

#include "model/TaskManager.h"
#include "model/TaskManagerPimpl.h"
#include "view/task/TaskConfig.h"
#include "view/task/XmlFragment.h"
#include "view/task/XmlTypeBase.h"

#include "FuzzSupport.h"

#include <QDomDocument>
#include <QDomElement>

#include <exception>
#include <string>

namespace {

QString pathOf(QDomNode node)
{
    QString path;
    for (; node.isElement(); node = node.parentNode())
        path.prepend(QLatin1Char('/') + node.toElement().tagName());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quiet();
    fuzzsupport::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    model::TaskManager* manager = model::TaskManager::Instance();
    manager->LoadTemplate(std::string(reinterpret_cast<const char*>(data), size), "1.0");
    for (const auto& [paramId, node] : manager->Private().paramIndex) {
        const QString xpath = pathOf(node);
        TaskConfig config;
        try {
            config = ReadTaskConfig(xpath, node.toElement());
        } catch (const std::exception&) {
            continue;
        }
        if (!config.value)
            continue;
        view::XmlPairs pairs;
        config.value->toPairs(pairs);
        config.value->fromVariant(config.value->toVariant());
        QString fragment;
        WriteXmlFragment(xpath, config.value.get(), fragment);
        // The fragment goes to the reader as a document of its own.
        if (!fragment.isEmpty() && !QDomDocument().setContent(fragment))
            __builtin_trap();
    }
    return 0;
}
