/*
 * Opens and closes the tool window stored in the main window's m_toolWindow; this code creates and
 * deletes it itself.
 */
#include "view/Mainform.h"
#include "view/MainformPimpl.h"

#include "tools/frmTool.h"

namespace view {

void Mainform::Pimpl::openTools()
{
    delete window->m_toolWindow;
    window->m_toolWindow = new frmTool;
    window->m_toolWindow->show();
}

void Mainform::Pimpl::closeTools()
{
    if (!window->m_toolWindow)
        return;
    window->m_toolWindow->reject();
    delete window->m_toolWindow;
    window->m_toolWindow = nullptr;
}

} // namespace view
