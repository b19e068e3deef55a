/*
 * Keeps per-group image state and a registry of setting groups, each behind its own lock, so
 * worker threads can store decode results while the GUI thread shows them. An ImageSettingGroup
 * holds its last result, image bytes, picture history and pixmap under one mutex, and mirrors its
 * four region fields into a cache other threads can read. SettingGroupManager is a single store,
 * made the default image store on first use. It maps indices to groups, with index 0 the display
 * group that receives the selected group's history and pixmap, and maps parameter ids to widgets,
 * pages and tree items.
 */
#include "view/task/SettingGroupManager.h"

#include "model/InvokeInThread.h"
#include "model/ResultConversion.h"
#include "view/task/LineEditEx.h"
#include "view/task/TaskWidget.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QLineEdit>
#include <QThread>
#include <QTreeWidgetItem>

#include <utility>

namespace {

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object, every thread counts as off the GUI thread.
    return app && QThread::currentThread() == app->thread();
}

void RunOnGuiThread(std::function<void()> function)
{
    // On the GUI thread the call runs at once; elsewhere it is posted, and with no application it
    // is dropped.
    if (OnGuiThread()) {
        function();
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        helper::InvokeInThread(app->thread(), std::move(function));
}

const std::shared_ptr<const thrift::Image>& EmptyImage()
{
    // A single shared empty image means a group's image pointer is never null, so GetImage can
    // dereference it without a check.
    static const std::shared_ptr<const thrift::Image> empty = std::make_shared<const thrift::Image>();
    return empty;
}

void SetItemColour(QTreeWidgetItem* item, const QColor& colour)
{
    item->setBackground(0, QBrush(colour, Qt::SolidPattern));
}

} // namespace

// The values the region fields last showed, so that threads other than the GUI thread can
// read the group's rectangle without touching the widgets. Shared with the fields'
// connections, which may outlive the group by a moment.
struct ImageSettingGroup::FieldCache
{
    std::mutex mutex;
    // Index 0 is x, 1 is y, 2 is width and 3 is height, matching GetXEdit through GetHeightEdit.
    // min and max stay 0 for a plain QLineEdit.
    QString text[4];
    int min[4] = {};
    int max[4] = {};

    void Refresh(int index, const QLineEdit* edit)
    {
        const auto* ex = qobject_cast<const view::LineEditEx*>(edit);
        std::lock_guard<std::mutex> lock(mutex);
        text[index] = edit->text();
        min[index] = ex ? ex->min : 0;
        max[index] = ex ? ex->max : 0;
    }
};

int ImageSettingGroup::KeyOf(int paramId)
{
    // Rounds down to a multiple of 10000: 123456 gives 120000.
    return paramId / 10000 * 10000;
}

int ImageSettingGroup::KeyForBox(int paramId)
{
    // An id already on a multiple of 10000 rounds to a multiple of 100000 (130000 gives 100000);
    // any other id rounds as in KeyOf.
    if (paramId % 10000 == 0)
        return paramId / 100000 * 100000;
    return paramId / 10000 * 10000;
}

ImageSettingGroup::ImageSettingGroup(bool keep, int paramId, const std::vector<QLineEdit*>& edits)
    : m_keep(keep)
    , m_paramId(paramId)
    , m_fields(std::make_shared<FieldCache>())
    , m_image(EmptyImage())
{
    // Without exactly four edits the group has no fields, and its rectangles read as zeros from
    // the empty cache.
    if (edits.size() != 4)
        return;
    const std::weak_ptr<FieldCache> weakFields = m_fields;
    for (int i = 0; i < 4; ++i) {
        QLineEdit* edit = edits[static_cast<size_t>(i)];
        m_edits[i] = edit;
        if (!edit)
            continue;
        m_fields->Refresh(i, edit);
        // The edit itself is the connection's context, so the connection ends with the edit, and
        // the weak pointer lets it outlive the group.
        m_connections.push_back(QObject::connect(edit, &QLineEdit::textChanged, edit, [weakFields, i, edit] {
            if (const auto fields = weakFields.lock())
                fields->Refresh(i, edit);
        }));
    }
}

ImageSettingGroup::~ImageSettingGroup()
{
    // The connections only reach the cache through a weak pointer, so a group released on a
    // worker thread may leave them to the fields; on the GUI thread they go now.
    if (OnGuiThread()) {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
    }
    if (!m_pixmap.isNull() && !OnGuiThread() && QCoreApplication::instance()) {
        // The last reference went on a worker thread; the pixmap itself must go on the GUI thread.
        QPixmap pixmap;
        pixmap.swap(m_pixmap);
        // The swap takes the pixmap out of the member, and the posted lambda carries the only
        // copy, which is destroyed on the GUI thread when that call finishes.
        helper::InvokeInThread(QCoreApplication::instance()->thread(), [pixmap] {});
    }
}

bool ImageSettingGroup::HasResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hasResult;
}

bool ImageSettingGroup::IsDecodeOk() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decodeOk;
}

QList<QImage> ImageSettingGroup::GetHistory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history;
}

void ImageSettingGroup::SetHistory(const QList<QImage>& history)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history = history;
}

std::shared_ptr<const thrift::Image> ImageSettingGroup::ImagePtr() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

thrift::Image ImageSettingGroup::GetImage() const
{
    // Copy the pixel bytes outside the lock.
    return *ImagePtr();
}

void ImageSettingGroup::SetImage(const thrift::Image& image)
{
    // The copy is made before the lock, so the lock covers only the pointer swap.
    auto copy = std::make_shared<const thrift::Image>(image);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_image = std::move(copy);
}

std::shared_ptr<const model::ImageResult> ImageSettingGroup::GetResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

QPixmap ImageSettingGroup::GetPixmap() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stored pixmap is returned only once there is history. Before that, a black pixmap of
        // the fields' maximum size stands in, e.g. maximum width 1280 and height 1024 give a black
        // 1280×1024, or none when either is not positive.
        if (!m_history.isEmpty())
            return m_pixmap;
    }
    const QRect maxRect = GetMaxRect();
    if (maxRect.width() <= 0 || maxRect.height() <= 0)
        return QPixmap();
    QPixmap black(maxRect.width(), maxRect.height());
    black.fill(Qt::black);
    return black;
}

void ImageSettingGroup::SetPixmap(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pixmap = pixmap;
}

QRect ImageSettingGroup::GetRectFromText() const
{
    // On the GUI thread the cache is refreshed from the widgets first; other threads read what the
    // fields last reported.
    if (OnGuiThread()) {
        for (int i = 0; i < 4; ++i)
            if (m_edits[i])
                m_fields->Refresh(i, m_edits[i]);
    }
    int value[4];
    {
        std::lock_guard<std::mutex> lock(m_fields->mutex);
        for (int i = 0; i < 4; ++i)
            value[i] = m_fields->text[i].toInt(); // 0 when the text is no number
    }
    return QRect(value[0], value[1], value[2], value[3]);
}

QRect ImageSettingGroup::GetMaxRect() const
{
    if (OnGuiThread()) {
        for (int i = 0; i < 4; ++i)
            if (m_edits[i])
                m_fields->Refresh(i, m_edits[i]);
    }
    std::lock_guard<std::mutex> lock(m_fields->mutex);
    return QRect(m_fields->max[0], m_fields->max[1], m_fields->max[2], m_fields->max[3]);
}

view::LineEditEx* ImageSettingGroup::Field(int index) const
{
    // Null when the field is a plain QLineEdit or has been destroyed.
    return qobject_cast<view::LineEditEx*>(m_edits[index].data());
}

view::LineEditEx* ImageSettingGroup::GetXEdit() const
{
    return Field(0);
}
view::LineEditEx* ImageSettingGroup::GetYEdit() const
{
    return Field(1);
}
view::LineEditEx* ImageSettingGroup::GetWidthEdit() const
{
    return Field(2);
}
view::LineEditEx* ImageSettingGroup::GetHeightEdit() const
{
    return Field(3);
}

void ImageSettingGroup::StoreResult(const std::shared_ptr<const model::ImageResult>& result, bool noHistory)
{
    // What is replaced goes after the lock: its buffers return to the pool.
    std::shared_ptr<const model::ImageResult> previous = result;
    std::shared_ptr<const thrift::Image> previousImage;
    QList<QImage> dropped;
    // Declared before the guard, the three locals above are destroyed after it unlocks.
    std::lock_guard<std::mutex> lock(m_mutex);
    // A result without a picture leaves the history and image alone but still updates the flags
    // and the stored result.
    if (!result->image.isNull()) {
        if (!noHistory) {
            m_history.append(result->image);
            // The oldest pictures go first once the history holds more than kMaxHistory.
            while (m_history.size() > kMaxHistory)
                dropped.append(m_history.takeFirst());
        }
        // Shares the bytes the stored result already holds.
        previousImage = std::exchange(m_image, std::shared_ptr<const thrift::Image>(result, &result->raw));
    }
    m_hasResult = result->decoded;
    m_decodeOk = result->decodeOk;
    // After the swap, previous holds the result being replaced.
    m_result.swap(previous);
}

void ImageSettingGroup::TakeDisplayFrom(const ImageSettingGroup& other)
{
    QList<QImage> history;
    std::shared_ptr<const thrift::Image> image;
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        history = other.m_history;
        image = other.m_image;
    }
    // The pixmap is fetched after the other group's lock is released, because GetPixmap takes that
    // non-recursive mutex again.
    const QPixmap pixmap = other.GetPixmap();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history = history;
    if (!pixmap.isNull())
        m_pixmap = pixmap;
    m_image = image;
    m_hasResult = true;
}

namespace view {

SettingGroupManager* SettingGroupManager::Instance()
{
    // Created once, on first use, and registered as the default image store; it is never deleted.
    static SettingGroupManager* const instance = [] {
        auto* store = new SettingGroupManager;
        model::IImageStore::SetDefault(store);
        return store;
    }();
    return instance;
}

SettingGroupManager::SettingGroupManager(QObject* parent)
    : QObject(parent)
{
    Reset();
}

SettingGroupManager::~SettingGroupManager() = default;

void SettingGroupManager::Reset()
{
    // The old groups are swapped into a local, so their destruction happens after the lock is
    // released.
    QMap<int, std::shared_ptr<ImageSettingGroup>> groups;
    {
        Lock lock(m_mutex);
        groups.swap(m_groups);
        m_groupPages.clear();
        m_paramWidgets.clear();
        m_treeItems.clear();
        m_cycleMode = false;
        // Both indices point at the first group after the display group.
        m_currentIndex = 1;
        m_selectedIndex = 1;
        m_currentGroupParamId = 0;
    }
    // The records go here, outside the lock, unless another thread still holds one.
}

void SettingGroupManager::Clear()
{
    Reset();
}

void SettingGroupManager::AddGroup(ImageSettingGroup* group)
{
    if (!group)
        return;
    std::shared_ptr<ImageSettingGroup> owned(group);
    // The rectangle is read before the lock, since GetRectFromText may refresh the widgets.
    const QRect rect = owned->IsKeep() ? QRect() : owned->GetRectFromText();
    Lock lock(m_mutex);
    // The key is the current count, so the first group added becomes the display group at index 0.
    m_groups.insert(m_groups.size(), owned);
    // A group that is not kept supplies the selected rectangle; the first kept group becomes
    // current if none is set yet.
    if (!owned->IsKeep())
        m_selectedRect = rect;
    else if (m_currentGroupParamId == 0)
        m_currentGroupParamId = owned->GetParamId();
}

std::shared_ptr<ImageSettingGroup> SettingGroupManager::GroupLocked(int index) const
{
    return m_groups.value(index);
}

std::shared_ptr<ImageSettingGroup> SettingGroupManager::FindLocked(int paramId) const
{
    // Stored ids are compared with the rounded key, so 120345 finds the group whose id is 120000.
    const int key = ImageSettingGroup::KeyOf(paramId);
    for (const auto& group : m_groups)
        if (group->GetParamId() == key)
            return group;
    return nullptr;
}

std::shared_ptr<ImageSettingGroup> SettingGroupManager::GetSelectedGroup() const
{
    Lock lock(m_mutex);
    // In cycle mode the current group counts as selected; otherwise the one last clicked does.
    return GroupLocked(m_cycleMode ? m_currentIndex : m_selectedIndex);
}

bool SettingGroupManager::SelectedGroup(model::GroupSnapshot& snapshot) const
{
    const std::shared_ptr<ImageSettingGroup> group = GetSelectedGroup();
    if (!group)
        return false;
    snapshot.paramId = group->GetParamId();
    snapshot.history = group->GetHistory();
    // GetImage copies the image bytes into the snapshot.
    snapshot.image = group->GetImage();
    return true;
}

void SettingGroupManager::SetSelectedGroupImage(const thrift::Image& image)
{
    if (const std::shared_ptr<ImageSettingGroup> group = GetSelectedGroup())
        group->SetImage(image);
}

void SettingGroupManager::SetLearnedValues(const QMap<int, QString>& values)
{
    // Keys are matched as decimal text; widgets that are not TaskWidgets are skipped.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (auto* widget = qobject_cast<TaskWidget*>(ParamWidget(QString::number(it.key()))))
            widget->setValue(it.value());
}

std::shared_ptr<ImageSettingGroup> SettingGroupManager::GetGroup(int index) const
{
    Lock lock(m_mutex);
    return GroupLocked(index);
}

std::shared_ptr<ImageSettingGroup> SettingGroupManager::FindGroup(int paramId) const
{
    Lock lock(m_mutex);
    return FindLocked(paramId);
}

int SettingGroupManager::GroupCount() const
{
    Lock lock(m_mutex);
    return m_groups.size();
}

void SettingGroupManager::SelectGroup(int paramId)
{
    int index = -1;
    {
        Lock lock(m_mutex);
        const int key = ImageSettingGroup::KeyOf(paramId);
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
            if (it.value()->GetParamId() == key) {
                index = it.key();
                break;
            }
        }
    }
    if (index >= 0)
        SelectGroupAt(index);
}

void SettingGroupManager::SelectGroupAt(int index)
{
    std::shared_ptr<ImageSettingGroup> group;
    std::shared_ptr<ImageSettingGroup> display;
    {
        Lock lock(m_mutex);
        // The selected index is stored even for 0 or a negative value. Index 0 only refreshes the
        // rectangle from the display group, and a negative index stops here.
        m_selectedIndex = index;
        display = GroupLocked(0);
        if (index == 0) {
            if (display)
                m_selectedRect = display->GetRectFromText();
            return;
        }
        if (index < 0)
            return;
        group = GroupLocked(index);
        if (!group)
            return;
        m_currentIndex = index;
        m_currentGroupParamId = group->GetParamId();
        // The history is copied under the lock, but the pixmap goes over on the GUI thread, as
        // QPixmap belongs there.
        if (display)
            display->SetHistory(group->GetHistory());
    }
    if (!display)
        return;
    RunOnGui([group, display] {
        const QPixmap pixmap = group->GetPixmap();
        display->SetPixmap(pixmap);
    });
}

void SettingGroupManager::UpdateGroupResult(int paramId, const QPixmap& pixmap, bool select)
{
    // The pixmap overload runs directly on the GUI thread, while the QImage overload always posts
    // and converts there.
    if (OnGuiThread()) {
        UpdateGroupResultOnGui(paramId, pixmap, select);
        return;
    }
    RunOnGui([this, paramId, pixmap, select] { UpdateGroupResultOnGui(paramId, pixmap, select); });
}

void SettingGroupManager::UpdateGroupResult(int paramId, const QImage& picture, bool select)
{
    RunOnGui([this, paramId, picture, select] {
        UpdateGroupResultOnGui(paramId, picture.isNull() ? QPixmap() : QPixmap::fromImage(picture), select);
    });
}

void SettingGroupManager::UpdateGroupResultOnGui(int paramId, const QPixmap& pixmap, bool select)
{
    const int key = ImageSettingGroup::KeyOf(paramId);
    QTreeWidgetItem* item = nullptr;
    bool hasResult = false;
    bool decodeOk = false;
    {
        Lock lock(m_mutex);
        const std::shared_ptr<ImageSettingGroup> group = FindLocked(paramId);
        if (!group)
            return;
        group->SetPixmap(pixmap);
        // The raw id, not its rounded key, is compared with the current group's id.
        if (paramId == m_currentGroupParamId) {
            if (const std::shared_ptr<ImageSettingGroup> display = GroupLocked(0))
                display->TakeDisplayFrom(*group);
        }
        // Tree items are looked up by the key as decimal text.
        item = m_treeItems.value(QString::number(key));
        hasResult = group->HasResult();
        decodeOk = group->IsDecodeOk();
    }
    if (!item)
        return;
    // Translucent yellow marks no result, green a successful decode and red a failed one. Only a
    // success can select the item, after the signal is emitted.
    if (!hasResult) {
        SetItemColour(item, QColor(255, 255, 0, 50));
    } else if (decodeOk) {
        SetItemColour(item, QColor(0, 255, 0, 50));
        if (select) {
            emit Signal_ResultSucceedItem(item);
            item->setSelected(true);
        }
    } else {
        SetItemColour(item, QColor(255, 0, 0, 50));
    }
}

void SettingGroupManager::AddImageResult(const model::ImageResult& result, bool noHistory)
{
    // The protocol bytes are copied before the lock is taken; the picture is shared.
    model::ImageResult copy;
    copy.image = result.image;
    copy.decoded = result.decoded;
    copy.decodeOk = result.decodeOk;
    copy.timeMs = result.timeMs;
    copy.codes = result.codes;
    copy.paramId = result.paramId;
    // The raw image is copied into the new result, which is then stored shared.
    model::CopyImage(result.raw, copy.raw);
    AddSharedResult(model::MakeSharedResult(std::move(copy)), noHistory);
}

void SettingGroupManager::AddSharedResult(const std::shared_ptr<const model::ImageResult>& stored, bool noHistory)
{
    Lock lock(m_mutex);
    // A result whose id matches no group is dropped.
    if (const std::shared_ptr<ImageSettingGroup> group = FindLocked(stored->paramId))
        group->StoreResult(stored, noHistory);
}

void SettingGroupManager::ResetTreeItemColors()
{
    RunOnGui([this] {
        QList<QTreeWidgetItem*> items;
        {
            Lock lock(m_mutex);
            // The items are copied under the lock and coloured outside it.
            items = m_treeItems.values();
        }
        for (QTreeWidgetItem* item : items)
            if (item)
                SetItemColour(item, QColor(255, 255, 255, 100));
    });
}

QRect SettingGroupManager::UpdateSelectedRect()
{
    Lock lock(m_mutex);
    // Without a display group, the last stored rectangle is returned unchanged.
    if (const std::shared_ptr<ImageSettingGroup> display = GroupLocked(0))
        m_selectedRect = display->GetRectFromText();
    return m_selectedRect;
}

void SettingGroupManager::RegisterParamWidget(const QString& paramId, QWidget* widget)
{
    Lock lock(m_mutex);
    // A second registration under the same id replaces the first.
    m_paramWidgets.insert(paramId, widget);
}

void SettingGroupManager::RegisterGroupPage(const QString& paramId, QWidget* page)
{
    Lock lock(m_mutex);
    m_groupPages.insert(paramId, page);
}

void SettingGroupManager::RegisterTreeItem(const QString& paramId, QTreeWidgetItem* item)
{
    Lock lock(m_mutex);
    m_treeItems.insert(paramId, item);
}

QWidget* SettingGroupManager::ParamWidget(const QString& paramId) const
{
    Lock lock(m_mutex);
    return m_paramWidgets.value(paramId);
}

QWidget* SettingGroupManager::GroupPage(const QString& paramId) const
{
    Lock lock(m_mutex);
    return m_groupPages.value(paramId);
}

QTreeWidgetItem* SettingGroupManager::TreeItem(const QString& paramId) const
{
    Lock lock(m_mutex);
    return m_treeItems.value(paramId);
}

void SettingGroupManager::CollectGroupPages(std::vector<QWidget*>& pages) const
{
    Lock lock(m_mutex);
    // Pages are appended in the order of their id strings, as the map keeps them.
    for (QWidget* page : m_groupPages)
        pages.push_back(page);
}

int SettingGroupManager::CurrentIndex() const
{
    Lock lock(m_mutex);
    return m_currentIndex;
}

int SettingGroupManager::SelectedIndex() const
{
    Lock lock(m_mutex);
    return m_selectedIndex;
}

int SettingGroupManager::CurrentGroupParamId() const
{
    Lock lock(m_mutex);
    return m_currentGroupParamId;
}

bool SettingGroupManager::CycleMode() const
{
    Lock lock(m_mutex);
    return m_cycleMode;
}

void SettingGroupManager::SetCycleMode(bool running)
{
    Lock lock(m_mutex);
    m_cycleMode = running;
}

QRect SettingGroupManager::SelectedRect() const
{
    Lock lock(m_mutex);
    return m_selectedRect;
}

void SettingGroupManager::SetSelectedRect(const QRect& rect)
{
    Lock lock(m_mutex);
    m_selectedRect = rect;
}

QWidget* SettingGroupManager::CurrentPage() const
{
    Lock lock(m_mutex);
    return m_currentPage;
}

void SettingGroupManager::SetCurrentPage(QWidget* page)
{
    Lock lock(m_mutex);
    m_currentPage = page;
}

void SettingGroupManager::RunOnGui(std::function<void()> function)
{
    // A store that is gone by the time the posted call runs drops it.
    const std::weak_ptr<int> alive = m_alive;
    RunOnGuiThread([alive, function = std::move(function)] {
        if (alive.lock())
            function();
    });
}

} // namespace view
