#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

/**
    Carries out the user's corrections of the song's analysis. This is its frame: registration with the
    application and the document, the reactions that keep the correction mode consistent, and how it comes
    apart. The corrections themselves run on the beat re-analysis job.
*/
class EditController : public ControllerBase, public Application::Listener, public ModelPropertyListener
{
public:
    explicit EditController (Application& application);
    ~EditController() override;

    void applicationAboutToQuit() override;
    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    JUCE_DECLARE_NON_COPYABLE (EditController)
};

} // namespace ostrel::Vendrall
