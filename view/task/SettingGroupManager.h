#pragma once

#include "model/ImageResult.h"
#include "model/ImageStore.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QLineEdit;
class QTreeWidgetItem;
class QWidget;

namespace view {
class LineEditEx;
class SettingGroupManager;
class TaskRoiBox;
} // namespace view

// One image-settings group: the region fields of one region-of-interest box and the images
// the reader delivered for it. Every member is guarded; the data accessors may be called on
// any thread. The field pointers, GetPixmap and SetPixmap belong to the GUI thread.
class ImageSettingGroup
{
public:
    static constexpr int kMaxHistory = 20;

    // Group key addressed by a result or parameter id: q / 10000 * 10000.
    static int KeyOf(int paramId);
    // Key of the group a region-of-interest box with parameter id p creates: p / 10000 * 10000,
    // or p / 100000 * 100000 when p is itself a multiple of 10000.
    static int KeyForBox(int paramId);

    // `edits` are the x, y, width and height fields; anything but exactly four is ignored.
    ImageSettingGroup(bool keep, int paramId, const std::vector<QLineEdit*>& edits);
    ~ImageSettingGroup();

    ImageSettingGroup(const ImageSettingGroup&) = delete;
    ImageSettingGroup& operator=(const ImageSettingGroup&) = delete;

    int GetParamId() const { return m_paramId; }
    bool IsKeep() const { return m_keep; }
    bool HasResult() const;
    bool IsDecodeOk() const;

    // Oldest first, at most kMaxHistory; a copy shares the pixel data.
    QList<QImage> GetHistory() const;
    void SetHistory(const QList<QImage>& history);

    // The last protocol image stored (an empty image when none).
    thrift::Image GetImage() const;
    void SetImage(const thrift::Image& image);

    // The last result stored; empty when none.
    std::shared_ptr<const model::ImageResult> GetResult() const;

    // GUI thread only. The stored pixmap while the history holds images, else a black
    // pixmap of the width and height fields' maxima.
    QPixmap GetPixmap() const;
    // GUI thread only; a null pixmap never replaces the stored one.
    void SetPixmap(const QPixmap& pixmap);

    // (x, y, x + width - 1, y + height - 1) from the fields' texts; a text that is no
    // number counts as 0. Safe on any thread: off the GUI thread it reads the values the
    // fields last showed.
    QRect GetRectFromText() const;
    // The same from the fields' maxima.
    QRect GetMaxRect() const;

    // GUI thread only; null when the group has no such field (or it is gone).
    view::LineEditEx* GetXEdit() const;
    view::LineEditEx* GetYEdit() const;
    view::LineEditEx* GetWidthEdit() const;
    view::LineEditEx* GetHeightEdit() const;

    // The box that made the group; set once while the box is built, on the GUI thread.
    view::TaskRoiBox* owner = nullptr;

private:
    friend class view::SettingGroupManager;
    struct FieldCache;

    void StoreResult(const std::shared_ptr<const model::ImageResult>& result, bool noHistory);
    void TakeDisplayFrom(const ImageSettingGroup& other);
    std::shared_ptr<const thrift::Image> ImagePtr() const;
    view::LineEditEx* Field(int index) const;

    const bool m_keep;
    const int m_paramId;
    QPointer<QLineEdit> m_edits[4];
    std::shared_ptr<FieldCache> m_fields;
    std::vector<QMetaObject::Connection> m_connections;

    mutable std::mutex m_mutex;
    std::shared_ptr<const model::ImageResult> m_result;
    QList<QImage> m_history;
    std::shared_ptr<const thrift::Image> m_image;
    bool m_hasResult = false;
    bool m_decodeOk = false;
    QPixmap m_pixmap;
};

namespace view {

// The process-wide image store: image-settings groups by index, the registries the settings
// builder fills, and the current and selected group. Collector threads, the callback server,
// the background worker and the GUI thread all call it, so every member is guarded; work on
// tree items and pixmaps is carried out on the GUI thread (at once when called there, else
// posted to it).
class SettingGroupManager : public QObject, public model::IImageStore
{
    Q_OBJECT

public:
    // Made on first use, and then the default store of the device manager.
    static SettingGroupManager* Instance();

    explicit SettingGroupManager(QObject* parent = nullptr);
    ~SettingGroupManager() override;

    // Removes every group and registry entry, ends the cycle mode and restores the start
    // indexes; the selected rectangle and the current page stay.
    void Clear();

    // Takes ownership; the group's index is the number of groups held before.
    void AddGroup(ImageSettingGroup* group);

    // The group at the current index in cycle mode, else at the selected index; empty when
    // no group has that index. The returned group stays valid after a Clear.
    std::shared_ptr<ImageSettingGroup> GetSelectedGroup() const;
    std::shared_ptr<ImageSettingGroup> GetGroup(int index) const;
    // The first group (in index order) whose key is paramId / 10000 * 10000.
    std::shared_ptr<ImageSettingGroup> FindGroup(int paramId) const;
    int GroupCount() const;

    void SelectGroup(int paramId);
    // The selection step for a group index (a click into a region field).
    void SelectGroupAt(int index);

    // Stores a drawn result pixmap and colours the group's navigation item. The pixmap
    // form is for the GUI thread; other threads pass the picture as a QImage.
    void UpdateGroupResult(int paramId, const QPixmap& pixmap, bool select);
    void UpdateGroupResult(int paramId, const QImage& picture, bool select) override;

    using model::IImageStore::AddImageResult;
    void AddImageResult(const model::ImageResult& result, bool noHistory) override;
    void ResetTreeItemColors() override;
    QRect UpdateSelectedRect() override;
    bool SelectedGroup(model::GroupSnapshot& group) const override;
    void SetSelectedGroupImage(const thrift::Image& image) override;

    void RegisterParamWidget(const QString& paramId, QWidget* widget);
    void RegisterGroupPage(const QString& paramId, QWidget* page);
    void RegisterTreeItem(const QString& paramId, QTreeWidgetItem* item);
    QWidget* ParamWidget(const QString& paramId) const;
    QWidget* GroupPage(const QString& paramId) const;
    QTreeWidgetItem* TreeItem(const QString& paramId) const;
    // Appends every registered group page in parameter-id text order.
    void CollectGroupPages(std::vector<QWidget*>& pages) const;

    int CurrentIndex() const;
    int SelectedIndex() const;
    int CurrentGroupParamId() const override;
    bool CycleMode() const;
    void SetCycleMode(bool running);
    QRect SelectedRect() const;
    void SetSelectedRect(const QRect& rect);
    QWidget* CurrentPage() const;
    void SetCurrentPage(QWidget* page);

public slots:
    // Shows learned values (parameter id to value text) in the registered settings widgets.
    void SetLearnedValues(const QMap<int, QString>& values);

signals:
    void Signal_ResultSucceedItem(QTreeWidgetItem* item);

private:
    using Lock = std::lock_guard<std::mutex>;

    void Reset();
    std::shared_ptr<ImageSettingGroup> GroupLocked(int index) const;
    std::shared_ptr<ImageSettingGroup> FindLocked(int paramId) const;
    void AddSharedResult(const std::shared_ptr<const model::ImageResult>& stored, bool noHistory) override;
    void UpdateGroupResultOnGui(int paramId, const QPixmap& pixmap, bool select);
    void RunOnGui(std::function<void()> function);

    mutable std::mutex m_mutex;
    int m_currentIndex = 1;
    int m_selectedIndex = 1;
    int m_currentGroupParamId = 0;
    QMap<int, std::shared_ptr<ImageSettingGroup>> m_groups;
    QRect m_selectedRect;
    QMap<QString, QWidget*> m_groupPages;
    QMap<QString, QWidget*> m_paramWidgets;
    QMap<QString, QTreeWidgetItem*> m_treeItems;
    bool m_cycleMode = false;
    QWidget* m_currentPage = nullptr;
    // Expires with the store; calls posted to the GUI thread check it before they run.
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace view
