#include "view/MainformPimpl.h"

#include "view/imageview/GraphicsViewEx.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

namespace view {

// Minimal refresh of the image view from the selected group; the results display replaces
// this function with the full one (history strip, drawn results).
void Mainform::Pimpl::updateImageShow(bool selectEnableFlag, bool listPreview)
{
    Q_UNUSED(listPreview)
    GraphicsViewEx* view = window->form()->lbl_imgShow;
    if (selectEnableFlag)
        view->setRoiEditable(true);
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->GetSelectedGroup();
    if (!group)
        return;
    view->setPixmap(group->GetPixmap(), true);
    view->fitToView();
}

} // namespace view
