// The hardware pass: an external sound module played through the render
// engine and recorded. Not yet built: the pass fails with a text.

#include "render/RenderJob.h"

bool RenderJob::renderPass (const RenderPlan& plan, int family, const juce::File& wav, juce::String& error)
{
    juce::ignoreUnused (plan, family, wav, engine);
    error = "Rendering through an external sound module is not available in this build.";
    return false;
}
