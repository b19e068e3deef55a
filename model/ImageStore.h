#pragma once

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/ImageResult.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <memory>
#include <utility>

namespace model {

// What the store holds of one image-settings group, copied under its lock.
struct GroupSnapshot
{
    int paramId = 0;
    QList<QImage> history; // oldest first
    thrift::Image image;   // the last protocol image stored
};

// A result to be kept by shared pointer. Its protocol bytes go back to the buffer pool when
// the last holder lets go, so that the next received image need not allocate.
std::shared_ptr<const ImageResult> MakeSharedResult(ImageResult&& result);

// The image store as the device manager and the callback service see it: they put results
// in and read the selected group, from any thread. The view's store implements it; the
// model never reaches a widget through it.
class IImageStore
{
public:
    virtual ~IImageStore() = default;

    virtual void AddImageResult(const ImageResult& result, bool noHistory) = 0;
    // The same for a result the caller no longer needs: it is kept without a copy.
    void AddImageResult(ImageResult&& result, bool noHistory)
    {
        AddSharedResult(MakeSharedResult(std::move(result)), noHistory);
    }
    // Stores a drawn result picture for the group of paramId and marks it in the navigation.
    virtual void UpdateGroupResult(int paramId, const QImage& picture, bool select) = 0;
    virtual void ResetTreeItemColors() = 0;
    // The selected region, refreshed from the selected group's fields.
    virtual QRect UpdateSelectedRect() = 0;
    virtual int CurrentGroupParamId() const = 0;
    // False when no group is selected.
    virtual bool SelectedGroup(GroupSnapshot& group) const = 0;
    virtual void SetSelectedGroupImage(const thrift::Image& image) = 0;

    // The program's store, which registers itself here when it is made; null before.
    static IImageStore* Default();
    static void SetDefault(IImageStore* store);

protected:
    // Stores a result that is already shared; a store that keeps copies need not override it.
    virtual void AddSharedResult(const std::shared_ptr<const ImageResult>& result, bool noHistory)
    {
        AddImageResult(*result, noHistory);
    }
};

} // namespace model
