#pragma once

#include <QDomElement>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QThread>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FrmAsciiBoard;
class FrmOutputType;
class ITranslatable;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace model {

class ISettingsBuilder;

// One indexed element of the job template; paramId -1 means no indexed element stands here.
struct IndexNode
{
    std::list<IndexNode> children;
    int paramId = -1;
    // The element itself: ids may repeat, so the id alone does not find it.
    QDomElement element;
};

// The options of a list setting, keyed by enumeration id. Texts are UTF-8.
struct ListType
{
    std::string listName;
    std::map<int, std::string> values;
};

// Holder of the connected reader's job template and of what the settings widgets share.
// The program uses the one instance from Instance(); it is never destroyed.
class TaskManager : public QObject
{
    Q_OBJECT

public:
    struct Pimpl;

    static TaskManager* Instance();

    TaskManager();
    ~TaskManager() override;

    // Parses the job template and reports whether its version (the first `value` of the
    // element with paramId 1) equals `version` exactly. A document that cannot be parsed
    // leaves the previous template in place.
    bool LoadTemplate(const std::string& xml, const std::string& version);

    void ClearChangedFlag();
    void ClearWidgetLists();
    void SetListWidth(int width);

    // The settings pages are built by the builder the view registers; without one nothing
    // is built and both calls succeed. The builder is shared, so a later registration
    // never frees one that is building.
    void SetSettingsBuilder(std::shared_ptr<ISettingsBuilder> builder);
    std::shared_ptr<ISettingsBuilder> SettingsBuilder() const;
    bool BuildBasicSettings(std::vector<QWidget*>& pages, QTreeWidget* tree);
    bool BuildAdvancedSettings(std::vector<QWidget*>& pages);

    // Where an auto-learn dialog opens: beside the main window's settings panel.
    QPoint LearnDialogPosition() const;

    // Keeps the selected group's region fields consistent after `edit`, one of them, was
    // edited to `text`: the opposite edge stays, values stay within their limits and steps.
    // `text` and the field take the adjusted value. Nothing happens without a selected group.
    static void AdjustRoiFields(QLineEdit* edit, QString& text);

    Pimpl& Private() const { return *d; }

    QThread workerThread;
    QFont font;
    std::vector<ITranslatable*> translatables;
    FrmAsciiBoard* asciiBoard = nullptr;
    FrmOutputType* outputTypePicker = nullptr;
    bool changed = false;
    QTreeWidgetItem* navigationItem = nullptr;
    // Guarded: a warning queued by a failed setting may outlive the window.
    QPointer<QWidget> mainWindow;

signals:
    void Signal_UpdateImgShow(bool selectEnableFlag = false, bool listPreview = false);
    void Signal_RefreshExpander();

private:
    std::shared_ptr<Pimpl> d;
};

} // namespace model
