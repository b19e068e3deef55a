// The region-field rules of model::TaskManager live with the view: they work on the image
// store's groups and their line edits.
#include "model/TaskManager.h"

#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"

#include <QLineEdit>

#include <algorithm>

namespace {

using Unsigned = quint64;

// A text as an unsigned 64-bit number; 0 when it is none (a negative text included).
Unsigned N(const QString& text)
{
    bool ok = false;
    const Unsigned n = text.toULongLong(&ok, 10);
    return ok ? n : 0;
}

// A limit as it takes part in the comparisons: sign-extended to 64 bits.
Unsigned Limit(int limit)
{
    return Unsigned(qint64(limit));
}

// A field that moves an edge (x or y) and the field of the extent beyond it (width or
// height): the far edge stays where it was committed.
int AdjustEdge(view::LineEditEx* edge, view::LineEditEx* extent, const QString& text, int v)
{
    const Unsigned n = N(text);
    const Unsigned farEdge = N(edge->lastText) - Limit(extent->min) + N(extent->text());
    if (text.size() > 10 || n > Limit(edge->max) || n > farEdge) {
        const QString least = QString::number(extent->min);
        extent->setText(least);
        extent->lastText = least;
        return int(farEdge);
    }
    if (n < Limit(edge->min))
        return edge->min;
    const Unsigned step = Unsigned(std::max(1, extent->step));
    Unsigned size = N(edge->lastText) - Unsigned(qint64(v)) + N(extent->text());
    size -= size % step;
    const QString sizeText = QString::number(size);
    extent->setText(sizeText);
    extent->lastText = sizeText;
    return v;
}

// A width or height: the far edge stays within the extent field's maximum.
int AdjustExtent(view::LineEditEx* extent, const view::LineEditEx* edge, const QString& text, int v)
{
    const Unsigned n = N(text);
    const Unsigned room = Limit(extent->max) - N(edge->text());
    if (text.size() > 10 || n > Limit(extent->max) || n > room)
        return int(room);
    if (n < Limit(extent->min))
        return extent->min;
    return v;
}

} // namespace

namespace model {

void TaskManager::AdjustRoiFields(QLineEdit* edit, QString& text)
{
    const std::shared_ptr<ImageSettingGroup> group = view::SettingGroupManager::Instance()->GetSelectedGroup();
    if (!group || !edit)
        return;
    view::LineEditEx* x = group->GetXEdit();
    view::LineEditEx* y = group->GetYEdit();
    view::LineEditEx* w = group->GetWidthEdit();
    view::LineEditEx* h = group->GetHeightEdit();
    if (!x || !y || !w || !h)
        return;

    bool ok = false;
    int r = text.toInt(&ok, 10);
    if (!ok)
        r = 0;
    const QString name = edit->objectName();
    if (name == x->objectName())
        r = AdjustEdge(x, w, text, r);
    else if (name == w->objectName())
        r = AdjustExtent(w, x, text, r);
    else if (name == y->objectName())
        r = AdjustEdge(y, h, text, r);
    else if (name == h->objectName())
        r = AdjustExtent(h, y, text, r);

    // A field without a step reads 0; it rounds as a step of 1.
    const auto* field = qobject_cast<const view::LineEditEx*>(edit);
    const int step = std::max(1, field ? field->step : 1);
    r -= r % step;
    text = QString::number(r);
    edit->setText(text);
}

} // namespace model
