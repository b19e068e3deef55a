#pragma once

#include <QObject>

#include <memory>

namespace view {
class Mainform;
}

namespace Controller {

// Creates and shows the main window; owns it until the controller goes.
class MainformController : public QObject
{
    Q_OBJECT

public:
    class Pimpl;

    MainformController();
    ~MainformController() override;

    // Creates the main window when there is none, initialises it and shows it maximised.
    bool start();

    // Null until start() ran.
    view::Mainform* window() const;

private:
    std::shared_ptr<Pimpl> d;
};

} // namespace Controller
