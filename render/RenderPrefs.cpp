/*
 * Moves the render settings between a RenderPrefs value and the render.* keys of a
 * juce::PropertySet. Both directions spell out the same ten key names, so a key renamed or added
 * on one side needs the same change on the other. The delay goes through clampRenderDelayMs both
 * when read and when written.
 */
#include "render/RenderPrefs.h"

#include "song/PackageManifest.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

static_assert (maxRenderDelayMs < TavroPackage::maxAudioDelayMs,
               "a clamped delay must stay one the package reader honours");

double clampRenderDelayMs (double ms) noexcept
{
    // A NaN fails both comparisons inside jlimit and would come out unchanged, so it is caught
    // first; an infinity gives 0 too, not the limit.
    if (! std::isfinite (ms))
        return 0.0;

    return juce::jlimit (-maxRenderDelayMs, maxRenderDelayMs, ms);
}

RenderPrefs RenderPrefs::fromProperties (const juce::PropertySet& s)
{
    RenderPrefs p;
    p.midiOut     = s.getValue ("render.midiOut", {});
    p.inputDevice = s.getValue ("render.inputDevice", {});
    p.input       = s.getIntValue ("render.input", 0);
    p.delayMs     = clampRenderDelayMs (s.getDoubleValue ("render.delayMs", 0.0));

    auto folder = s.getValue ("render.folder", {});
    // An empty or relative text gives the empty File, which renderStartProblem turns down because
    // it is no directory.
    p.folder = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();

    p.keepWav  = s.getBoolValue ("render.keepWav", false);
    p.flac     = s.getBoolValue ("render.flac", true);
    p.gmReset  = s.getBoolValue ("render.gmReset", false);
    p.demo     = s.getBoolValue ("render.demo", false);
    p.internal = s.getBoolValue ("render.internal", false);
    return p;
}

void RenderPrefs::toProperties (juce::PropertySet& s) const
{
    s.setValue ("render.midiOut", midiOut);
    s.setValue ("render.inputDevice", inputDevice);
    s.setValue ("render.input", input);
    s.setValue ("render.delayMs", clampRenderDelayMs (delayMs));
    s.setValue ("render.folder", folder == juce::File() ? juce::String() : folder.getFullPathName());
    s.setValue ("render.keepWav", keepWav);
    s.setValue ("render.flac", flac);
    s.setValue ("render.gmReset", gmReset);
    s.setValue ("render.demo", demo);
    s.setValue ("render.internal", internal);
}
