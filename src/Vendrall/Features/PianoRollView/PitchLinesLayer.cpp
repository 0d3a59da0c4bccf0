/*
 * Paints the semitone lanes and asks for a repaint when the previewed frequency range or the state
 * of the file changes. The component hands painting to its Impl, which listens to the model and
 * reads the range, the tuning frequency and the colours afresh each time, so it keeps no copy that
 * could go stale.
 */
#include "PitchLinesLayer.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/SemitoneLanes.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

class PitchLinesLayer::Impl : private Model::File::Listener, private ModelPropertyListener
{
public:
    Impl (PitchLinesLayer& layerToUse, Application& applicationToUse)
        : layer (layerToUse), model (applicationToUse.getModel())
    {
        model.file.addListener (this);
        listenTo (model.file.getViewState().spectrogramRangePreview);
    }

    // Both registrations refer to this object, so they have to end before it does.
    ~Impl() override
    {
        unlistenAll();
        model.file.removeListener (this);
    }

    void paint (juce::Graphics& g)
    {
        const SemitoneLaneColours colours{layer.findColour (lineColourId),
                                          layer.findColour (blackKeyLaneColourId),
                                          layer.findColour (whiteKeyLaneColourId)};
        drawSemitoneLanes (g, layer.getLocalBounds(), model.file.getViewState().spectrogramRangePreview.get(),
                           model.file.getAnalysis().tuningFrequency.get(), colours);
    }

private:
    // Painting also reads the tuning frequency, which is not listened to; these two states redraw
    // the lanes with its current value.
    void fileStateChanged (int newState) override
    {
        if (newState == Model::File::resetting || newState == Model::File::analysed)
            layer.repaint();
    }

    void propertyChanged (const ModelPropertySpec&) override { layer.repaint(); }

    PitchLinesLayer& layer;
    Model::Model& model;
};

PitchLinesLayer::PitchLinesLayer (Application& application)
{
    setInterceptsMouseClicks (false, false);
    impl = std::make_unique<Impl> (*this, application);
}

PitchLinesLayer::~PitchLinesLayer()
{
    impl = nullptr;
}

void PitchLinesLayer::paint (juce::Graphics& g)
{
    impl->paint (g);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
