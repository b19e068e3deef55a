/*
 * Keeps the main window behind a Pimpl held in a shared pointer. start() creates the window the
 * first time, then initialises it and shows it maximised each time it is called. The Pimpl deletes
 * the window when it goes.
 */
#include "controller/MainformController.h"

#include "view/Mainform.h"

namespace Controller {

class MainformController::Pimpl
{
public:
    ~Pimpl() { delete window; }

    view::Mainform* window = nullptr;
};

MainformController::MainformController()
    : QObject(nullptr)
    , d(std::make_shared<Pimpl>())
{
}

MainformController::~MainformController() = default;

bool MainformController::start()
{
    if (!d->window)
        d->window = new view::Mainform(nullptr);
    d->window->init();
    d->window->showMaximized();
    return true;
}

view::Mainform* MainformController::window() const
{
    return d->window;
}

} // namespace Controller
