#pragma once

#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall
{

/**
    Base of every controller: the application and its model, which all controllers work on, and the
    virtual destructor through which the application owns them all. A controller's destructor unregisters
    whatever the controller registered before its members go.
*/
class ControllerBase
{
public:
    explicit ControllerBase (Application& app) : application (&app), model (&app.getModel()) {}
    virtual ~ControllerBase() = default;

protected:
    Application* application;
    Model::Model* model;

private:
    ControllerBase (const ControllerBase&) = delete;
    ControllerBase& operator= (const ControllerBase&) = delete;
};

} // namespace ostrel::Vendrall
