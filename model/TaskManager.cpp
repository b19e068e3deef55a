/*
 * Loads the job template, XML received from a reader, into the task manager's private state, and
 * forwards the building of settings pages to a registered builder. LoadTemplate screens the text
 * for size and nesting, parses it into a DOM, rebuilds the paramId index tree and the list-type
 * table, and then checks the version entry. The singleton also owns a worker thread, started in
 * the constructor and stopped in the destructor. Page-building calls go to the last
 * ISettingsBuilder set and report success when none is set.
 */
#include "model/TaskManagerPimpl.h"

#include "platform/CrashHandler.h"
#include "model/TaskXml.h"
#include "model/ThreadStart.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNodeList>
#include <QMetaObject>
#include <QWidget>
#include <QXmlStreamReader>

namespace model {

namespace {

// The template comes from the network. Real templates are a few hundred kilobytes and a
// dozen levels deep; these bounds keep a hostile one from exhausting memory or the stack
// (parsing, indexing and freeing a DOM tree all recurse per level).
constexpr qsizetype kMaxTemplateBytes = 64 * 1024 * 1024;
constexpr int kMaxTemplateDepth = 256;

struct ParseFailure
{
    QString message;
    qint64 line = 0;
    qint64 column = 0;
};

// Screens the text with a streaming reader, which needs no stack per level, before the
// DOM parser sees it. Returns false with the reason when the text must not be parsed.
bool screenTemplate(const QString& xml, ParseFailure& failure)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The limit is tested at each start tag, so the failure is reported at the line and
            // column of the element that first goes too deep.
            if (++depth > kMaxTemplateDepth) {
                failure = {QStringLiteral("elements nested too deeply"), reader.lineNumber(),
                           reader.columnNumber() + 1};
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A malformed document also ends the loop through atEnd, so the error is checked after the
    // loop.
    if (reader.hasError()) {
        failure = {reader.errorString(), reader.lineNumber(), reader.columnNumber() + 1};
        return false;
    }
    return true;
}

} // namespace

void TaskManager::Pimpl::IndexParamIds(const QDomNode& node, IndexNode& target, int depth)
{
    // The depth test repeats the screening limit, so the recursion stays bounded however the node
    // was obtained.
    if (node.isNull() || depth > kMaxTemplateDepth)
        return;
    if (node.isElement()) {
        const QDomElement element = node.toElement();
        // An element without a paramId ends the walk: none of its descendants is indexed, even
        // those that carry ids.
        if (!element.hasAttribute(TaskXml::paramId))
            return;
        const int id = ReadIntAttribute(element, TaskXml::paramId);
        // A later element with the same id replaces the earlier one in paramIndex, although both
        // stay in the tree.
        paramIndex[id] = node;
        target.paramId = id;
        target.element = element;
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        IndexNode childNode;
        IndexParamIds(child, childNode, depth + 1);
        if (childNode.paramId != -1)
            target.children.push_back(std::move(childNode));
    }
}

void TaskManager::Pimpl::ParseListTypes()
{
    // Each child of listtype is one list type, keyed by its tag name. Every enumeration's value
    // text is keyed by that enumeration's id. Children lacking a listname or any enumeration are
    // skipped.
    const QDomElement listTypeRoot = document.documentElement().firstChildElement(QStringLiteral("listtype"));
    if (listTypeRoot.isNull() || !listTypeRoot.hasChildNodes()) {
        qDebug() << "empty list type";
        return;
    }
    for (QDomNode child = listTypeRoot.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QDomElement typeElement = child.toElement();
        const QDomElement listName = typeElement.firstChildElement(QStringLiteral("listname"));
        if (listName.isNull())
            continue;
        const QDomNodeList enumerations =
            typeElement.firstChildElement(QStringLiteral("list")).elementsByTagName(QStringLiteral("enumeration"));
        if (enumerations.isEmpty())
            continue;
        ListType listType;
        listType.listName = listName.text().toStdString();
        for (int i = 0; i < enumerations.size(); ++i) {
            const QDomElement enumeration = enumerations.item(i).toElement();
            const int id = ReadIntAttribute(enumeration, QStringLiteral("id"));
            listType.values.emplace(id, enumeration.firstChildElement(TaskXml::value).text().toStdString());
        }
        listTypes.emplace(typeElement.tagName().toStdString(), std::move(listType));
    }
}

TaskManager* TaskManager::Instance()
{
    // The instance is created on first use and never deleted, so its destructor does not run at
    // exit.
    static TaskManager* const instance = new TaskManager;
    return instance;
}

TaskManager::TaskManager()
    : QObject(nullptr)
    , d(std::make_shared<Pimpl>())
{
    connect(
        &workerThread, &QThread::started, &workerThread, [] { platform::prepareThreadForCrashReports(); },
        Qt::DirectConnection);
    // Jobs may be posted to the thread as soon as the constructor returns.
    StartWithEventDispatcher(workerThread);
}

TaskManager::~TaskManager()
{
    workerThread.quit();
    workerThread.wait();
}

bool TaskManager::LoadTemplate(const std::string& xml, const std::string& version)
{
    ParseFailure failure;
    QDomDocument document;
    bool parsed = false;
    QString text;
    // The size test comes first, so an oversized text is never converted to a QString.
    if (xml.size() > size_t(kMaxTemplateBytes)) {
        failure.message = QStringLiteral("document too large");
    } else if (text = QString::fromStdString(xml); screenTemplate(text, failure)) {
        int line = 0;
        int column = 0;
        parsed = document.setContent(text, false, &failure.message, &line, &column);
        failure.line = line;
        failure.column = column;
    }
    if (!parsed) {
        qDebug().noquote() << tr("Failed to analyze template : %1 at (%2, %3)")
                                  .arg(failure.message)
                                  .arg(failure.line)
                                  .arg(failure.column);
        return false;
    }

    // Only a document that parsed replaces the previous one.
    d->document = document;
    // The index and list types are rebuilt from scratch; indexRoot stands for the document with id
    // -1.
    d->paramIndex.clear();
    d->listTypes.clear();
    d->indexRoot.children.clear();
    d->indexRoot.paramId = -1;
    d->indexRoot.element.clear();
    d->IndexParamIds(d->document.documentElement(), d->indexRoot, 1);
    d->ParseListTypes();

    // paramId 1 holds the template's version. A template without it or its value element stays
    // loaded but reports false, as does a version mismatch.
    const auto versionEntry = d->paramIndex.find(1);
    if (versionEntry == d->paramIndex.end())
        return false;
    const QDomElement versionValue = versionEntry->second.firstChildElement(TaskXml::value);
    if (versionValue.isNull())
        return false;
    return versionValue.text() == QString::fromStdString(version);
}

void TaskManager::ClearChangedFlag()
{
    changed = false;
}

void TaskManager::ClearWidgetLists()
{
    translatables.clear();
    if (const std::shared_ptr<ISettingsBuilder> builder = d->settingsBuilder)
        builder->ClearWidgetLists();
}

void TaskManager::SetListWidth(int width)
{
    d->listWidth = width;
}

void TaskManager::SetSettingsBuilder(std::shared_ptr<ISettingsBuilder> builder)
{
    d->settingsBuilder = std::move(builder);
}

std::shared_ptr<ISettingsBuilder> TaskManager::SettingsBuilder() const
{
    return d->settingsBuilder;
}

bool TaskManager::BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree)
{
    const std::shared_ptr<ISettingsBuilder> builder = d->settingsBuilder;
    // With no builder registered, this reports success without building anything.
    return !builder || builder->BuildBasicSettings(pages, tree);
}

bool TaskManager::BuildAdvancedSettings(std::vector<QWidget*>& pages)
{
    const std::shared_ptr<ISettingsBuilder> builder = d->settingsBuilder;
    return !builder || builder->BuildAdvancedSettings(pages);
}

QPoint TaskManager::LearnDialogPosition() const
{
    QPoint position;
    if (mainWindow) {
        const QMetaObject* meta = mainWindow->metaObject();
        bool anchored = false;
        // A main window that offers settingsPanelAnchor() supplies the position itself. Otherwise
        // the position is the point a third of the way down the left edge of the
        // scrollArea_control panel, or of the window itself. With no main window the result is (0,
        // 0).
        if (meta->indexOfMethod("settingsPanelAnchor()") >= 0) {
            anchored = QMetaObject::invokeMethod(mainWindow, "settingsPanelAnchor", Qt::DirectConnection,
                                                 Q_RETURN_ARG(QPoint, position));
        }
        if (!anchored) {
            const QWidget* panel = mainWindow->findChild<QWidget*>(QStringLiteral("scrollArea_control"));
            if (!panel)
                panel = mainWindow;
            position = panel->mapToGlobal(QPoint(0, panel->height() / 3));
        }
    }
    qDebug() << position.x() << "1111" << position.y();
    return position;
}

} // namespace model
