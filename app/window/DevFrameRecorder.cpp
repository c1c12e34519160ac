/*
 * Saves a component as numbered JPEG files on a timer and gathers a CSV line per tick in memory.
 * The CSV file exists only once the destructor has written it.
 */
#include "app/window/DevFrameRecorder.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
    constexpr int streamBuffer = 32768;
}

// A NaN would pass through jlimit, as comparisons with it are false, so a scale that is not finite
// becomes 1 first.
DevFrameRecorder::DevFrameRecorder (juce::Component& c, const juce::File& f, int fps, float s)
    : component (c), folder (f), csvFile (f.getChildFile ("frames.csv")),
      scale (juce::jlimit (0.1f, 4.0f, std::isfinite (s) ? s : 1.0f))
{
    folder.createDirectory();
    csvFile.deleteFile();
    startTimer (intervalFor (fps));
}

DevFrameRecorder::~DevFrameRecorder()
{
    stopTimer();
    // 8-bit text without a byte-order mark, each line ending in CR LF.
    csvFile.appendText (csvText, false, false, "\r\n");
}

int DevFrameRecorder::intervalFor (int fps)
{
    fps = juce::jlimit (1, 60, fps);
    // The division drops the remainder: 30 fps gives 33 ms, 60 fps gives 16.
    return fps >= 2 ? juce::jmax (1, 1000 / fps) : 1000;
}

juce::String DevFrameRecorder::frameName (int frame)
{
    return juce::String (frame).paddedLeft ('0', 5) + ".jpg";
}

void DevFrameRecorder::timerCallback()
{
    const auto now = juce::Time::currentTimeMillis();
    const auto bounds = component.getLocalBounds();
    // Counts ticks without an image too, so file numbers and CSV lines stay matched.
    const int n = ++frames;

    // An empty component would make a 0 x 0 image, which the JPEG writer cannot take.
    if (! bounds.isEmpty())
    {
        const auto image = component.createComponentSnapshot (bounds, true, scale);
        const auto file = folder.getChildFile (frameName (n));
        // FileOutputStream appends to an existing file, so an old frame must go first.
        file.deleteFile();
        juce::FileOutputStream out (file, streamBuffer);
        if (out.openedOk() && image.isValid())
        {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality (0.93f);
            jpeg.writeImageToStream (image, out);
        }
    }
    csvText << n << "," << now << "\n";
}
