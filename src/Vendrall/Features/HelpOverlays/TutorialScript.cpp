/*
 * Supplies the interactive beginner's lesson as JavaScript source text. The script runs from top
 * to bottom and uses its waiting calls as the only pacing: a message with a button, then a
 * highlight and a tooltip on one control, then a wait until the user has operated it. Later steps
 * build on the playback state, loop bounds and step size left by earlier ones, so steps cannot be
 * reordered freely. The names of commands, properties and tooltip ids are plain strings, so
 * renaming one in the program requires the same change here.
 */
#include "StepByStepTutorial.h"

namespace ostrel::Vendrall::Features::HelpOverlays
{

// The lesson on the demo song. Its timing relies on the demo project: sections of four 3-second bars,
// the last of them (the solo) starting at 24 s, and a focus preset that keeps the solo.
const char* StepByStepTutorial::getBuiltInScript()
{
    // The raw literal hands each \n to JavaScript undecoded and must not contain its own closing
    // sequence. Playback is stopped and the metronome switched off before the user is asked to
    // start them, so that the awaited change is the intended one. The loops test before waiting,
    // because the goal may already be reached, and again afterwards, because a change may lead
    // elsewhere. Bounds are compared within 0.02 s: one 3-second bar from 24 s gives 24 to 27, and
    // the exact values set later, 24.010 and 27.016, fall inside both windows.
    return R"js(
var zoomBounds = "FILE/VIEWSTATE/zoomBounds";

function lesson (message)
{
    Tutorial.resetHighlights();
    Tutorial.showMessage (message);
    Tutorial.waitForButton ("Next");
    Tutorial.showMessage ("");
}

function between (value, low, high)
{
    return value >= low && value <= high;
}

Tutorial.initializeDemoProject();

Tutorial.showMessage ("This is an interactive tutorial.\nIt will guide you through the first basic steps with Vendrall.\nYou can access it any time again from the Tutorial page.");
Tutorial.waitForButton ("Start");

if (Vendrall.getIsPlaying())
    Vendrall.waitForPlaybackStateChanged();

lesson ("First of all we start the playback. \nFollow the instructions in the tooltip.");
Tutorial.highlightCommandButton ("PlayPause");
Tutorial.showTooltip ("play", "Click to start the playback.\nAlternatively you can use the space bar.");
Vendrall.waitForPlaybackStateChanged();

Vendrall.setProperty ("FILE/ENGINESTATE/isMetronomeEnabled", false);
lesson ("You can hear the first section of the song looped.\n\nNow, let's enable the metronome.");
Tutorial.highlightCommandButton ("ToggleMetronome");
Tutorial.showTooltip ("metronome", "Click to enable the metronome.\nAlternatively you can use the 'C' key.");
Vendrall.waitForPropertyChanged ("FILE/ENGINESTATE/isMetronomeEnabled");

lesson ("The click is set to 8th by default, by right clicking\nthe metronome button you can choose other options\n\n Next, we'll quickly browse through the song.");
Tutorial.highlightCommandButton ("ScrollRight");
Tutorial.showTooltip ("move right", "Click the button to go to the next section.\nAlternatively you can use the right arrow key.");
Vendrall.waitForCommandInvoked ("ScrollRight");
Tutorial.resetHighlights();
Tutorial.sleep (800);
Tutorial.highlightCommandButton ("ScrollRight");
Tutorial.showTooltip ("move right", "Click the button again to go to the last section.\n Or use the arrow key.");
var bounds = Vendrall.getProperty (zoomBounds);
while (! between (bounds[0], 24.0, 24.02))
{
    Vendrall.waitForCommandInvoked ("ScrollRight");
    bounds = Vendrall.getProperty (zoomBounds);
}

lesson ("So, here's the solo that we're interested in. \n\nLet's do it step by step and\nstart with the first bar and adjust our loop and step size.");
Tutorial.highlightComponentWithTooltipId ("tooltipStepSizeSpinner");
Tutorial.showTooltip ("step size dial", "Change dial to '4Bar and then to 'Bar' and then click the 'apply to loop length' button below.\nAlternatively you can hit the down arrow key twice.");
while (Vendrall.getProperty ("FILE/VIEWSTATE/zoomStepSize") != "bar")
    Vendrall.waitForPropertyChanged ("FILE/VIEWSTATE/zoomStepSize");

bounds = Vendrall.getProperty (zoomBounds);
while (! (between (bounds[0], 24.0, 24.02) && between (bounds[1], 27.0, 27.02)))
{
    Tutorial.resetHighlights();
    Tutorial.highlightCommandButton ("ApplyStepSizeToLoopLength");
    Tutorial.showTooltip ("apply to loop length", "Click here to apply the step size to the loop length.\nIf you use the up/down arrow keys the step size is applied automatically.");
    Vendrall.waitForPropertyChanged (zoomBounds);
    bounds = Vendrall.getProperty (zoomBounds);
}

lesson ("Alright, that's the first bar of the solo.\n\nLet's slow it down.");
Tutorial.highlightComponentWithTooltipId ("tooltipTempoButtons");
Tutorial.showTooltip ("tempo shortcut buttons", "Click the 1/2 button to slow it down to half the tempo.");
Vendrall.waitForCommandInvoked ("SetHalfSpeed");

// The first bar of the solo, exactly.
Vendrall.setProperty (zoomBounds, [24.010, 27.016]);

lesson ("Much easier to figure out now!\n\n Now we want to focus a bit more on the guitar.");
Tutorial.highlightCommandButton ("ToggleFocusState");
Tutorial.showTooltip ("Focus button", "Click to enable the focus mode");
Vendrall.waitForCommandInvoked ("ToggleFocusState");

lesson ("Cool, almost only the solo guitar is left to hear. \nOf course this is preset here and you have to adjust this for every song.\n\nLet's check out the next bar.");
Tutorial.highlightCommandButton ("ScrollRight");
Tutorial.showTooltip ("move right", "Click the button to go to the next bar.\nAlternatively you can use the right arrow key.");
Vendrall.waitForCommandInvoked ("ScrollRight");

lesson ("Ok, now let's extend this with the previous bar.");
Tutorial.highlightCommandButton ("ExpandLoopLengthLeft");
Tutorial.showTooltip ("extend to the left", "Click the button to extend the loop with the previous bar.\nAlternatively you can use the 'n' key.");
Vendrall.waitForCommandInvoked ("ExpandLoopLengthLeft");
Tutorial.resetHighlights();
Tutorial.resetHighlights();

Tutorial.showMessage ("And now, after you've figured out how to play it,\npractice it!");
Tutorial.waitForButton ("Next");
Tutorial.showMessage ("");
Tutorial.highlightCommandButton ("ToggleFocusState");
Tutorial.showTooltip ("Focus button", "Click the focus button again to enable the inverse focus mode");
Vendrall.waitForCommandInvoked ("ToggleFocusState");
Tutorial.sleep (1000);
Tutorial.resetHighlights();

Tutorial.showMessage ("Congratulations!\nYou can practice now the solo section you've just figured out!\n\nYou've also made it through the first steps of Vendrall, and there's so much more." + "\n\n" + "Happy practising!");
Tutorial.waitForButton ("Close");
)js";
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
