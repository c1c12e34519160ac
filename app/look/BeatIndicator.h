#pragma once

#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The row of beat dots and the time signature of the playing song: the
    current beat lights up and fades. Repaints only when what it shows changes.
    Message thread.
*/
class BeatIndicator : public juce::Component,
                      private juce::Timer
{
public:
    struct BeatState
    {
        int32_t numerator = 4;
        int32_t denominator = 4;
        int32_t beat = -1;      // within the bar, -1 when none
        float flash = 0.0f;     // brightness of the current beat, 0 when none
    };

    BeatIndicator();
    ~BeatIndicator() override;

    /** The playing position in seconds, negative while stopped. */
    std::function<double()> positionSource;
    std::shared_ptr<const Song> song;

    /** The bar position at the source's position in the song. */
    BeatState currentSignature() const;

    /** The same for a song and a position in seconds (negative: stopped). */
    static BeatState signatureAt (const Song* song, bool hasPosition, double seconds);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    int32_t lastKey = -1;
};
