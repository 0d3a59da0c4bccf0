#include "LoopViewContent.h"

#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::WaveformView
{

LoopViewContent::LoopViewContent (Application& application)
{
    impl = std::make_unique<Impl> (*this, application);
    HelpOverlays::setTooltipId (*this, "tooltipWaveformView", HelpOverlays::TooltipMode::overview);
}

LoopViewContent::~LoopViewContent()
{
    impl = nullptr;
}

void LoopViewContent::resized()
{
    // Also called while the implementation is being made or destroyed.
    if (impl == nullptr)
        return;
    impl->layoutLayers (getLocalBounds());
    impl->getView().setBounds (0, viewTop, getWidth(), juce::jmax (getHeight() - viewTop, 0));
}

void LoopViewContent::setContent (juce::Component* component, bool takeOwnership)
{
    impl->setContent (component, takeOwnership);
}

//==============================================================================
LoopViewContent::Impl::Impl (LoopViewContent& ownerToUse, Application& app)
    : LoopViewContentImplBase (ownerToUse, app, static_cast<int> (Model::LoopViewContent::waveform)),
      view (app), gestures (app, view)
{
    createTemporaryLoopMarkers (view);
    setDragOffsetComponent (view);
}

// The gestures go, then the view, then the base with its layers.
LoopViewContent::Impl::~Impl() = default;

LoopViewContentImplBase::Layers LoopViewContent::Impl::getLayerComponents()
{
    // Above the beat grid and the temporary loop markers, below the chord lane and the play cursor.
    return {{}, {&view}, {}};
}

} // namespace ostrel::Vendrall::Features::WaveformView
