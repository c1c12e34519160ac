#pragma once

// The developer frame recorder of the remote command "record:": JPEG frames
// of a component at a steady rate and a CSV of when each was taken.

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes 00001.jpg, 00002.jpg, ... of the component into a folder on each
    tick; its destructor appends "n,milliseconds" lines with CRLF to
    frames.csv there. Message thread. */
class DevFrameRecorder : public juce::Timer
{
public:
    /** Creates the folder, deletes an old frames.csv and starts the timer.
        fps is clamped to 1..60 and scale to 0.1..4. */
    DevFrameRecorder (juce::Component& component, const juce::File& folder, int fps, float scale);
    ~DevFrameRecorder() override;

    void timerCallback() override;

    /** 1000 / fps ms from 2 fps on, else 1000 ms; at least 1 ms. */
    static int intervalFor (int fps);
    /** The frame's number padded to five digits, then ".jpg". */
    static juce::String frameName (int frame);

    int framesWritten() const   { return frames; }

private:
    juce::Component& component;
    juce::File folder;
    juce::File csvFile;
    float scale;
    int frames = 0;
    juce::String csvText;

    JUCE_DECLARE_NON_COPYABLE (DevFrameRecorder)
};
