/*
 * Gives the render tests their common steps: building a song, running a job on it and measuring
 * the stems. A Score collects events at times in seconds and turns them into a MIDI file builder;
 * internalOptions and render or waitFor take the written file through a RenderJob; readStem and
 * soxPeak then measure the result, one through JUCE and the other through sox as an independent
 * check. Times are converted at a fixed 960 ticks a second, so a Score must not contain tempo
 * changes.
 */
#pragma once

// Running render jobs in the tests: options for the internal synthesizer,
// waiting for the end, and reading stems back.

#include "render/RenderJob.h"

#include "RenderTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <thread>

namespace tavro::test
{
    // Sets just what an internal render needs. Options such as keepWav, flac, demo and normalize
    // keep their defaults until a test changes them.
    inline RenderOptions internalOptions (const juce::File& folder, std::vector<juce::File> files)
    {
        RenderOptions o;
        o.folder = folder;
        o.files = std::move (files);
        o.internal = true;
        o.soundFontPath = soundFont;
        return o;
    }

    /** Waits for the job's end (a minute at most) and returns its status. */
    inline RenderStatus waitFor (RenderJob& job, const std::function<void (const RenderStatus&)>& whilePolling = {})
    {
        // The steady clock is not moved by changes of the system time. After the minute the last
        // status is returned unfinished, so a hanging job shows up in the caller's checks and not
        // as an endless test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        for (;;)
        {
            auto s = job.getStatus();
            // Checked before the callback, which therefore does not see the finished status. The
            // callback runs on the calling thread and may act on the job, for instance request its
            // stop.
            if (s.finished || std::chrono::steady_clock::now() > until)
                return s;
            if (whilePolling)
                whilePolling (s);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    // The returned status is a copy, so it outlives the local job, which is destroyed on return.
    inline RenderStatus render (RenderOptions options)
    {
        RenderJob job (nullptr, std::move (options));
        return waitFor (job);
    }

    struct Stem
    {
        double rate = 0;
        int bits = 0, channels = 0;
        juce::int64 frames = 0;
        juce::AudioBuffer<float> audio;

        float peak (double fromSeconds, double toSeconds) const
        {
            // Both ends are clamped to the stem, so a window reaching past the end is cut, and one
            // wholly outside gives 0.
            const int from = (int) std::max<juce::int64> (0, (juce::int64) (fromSeconds * rate));
            const int to = (int) std::min<juce::int64> (frames, (juce::int64) (toSeconds * rate));
            float p = 0;
            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = from; i < to; ++i)
                    p = std::max (p, std::abs (audio.getSample (c, i)));
            return p;
        }
    };

    inline Stem readStem (const juce::File& file)
    {
        Stem stem;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // An unreadable file gives an empty Stem with 0 bits and 0 frames, which the callers'
        // checks on these values catch.
        if (reader == nullptr)
            return stem;
        stem.rate = reader->sampleRate;
        stem.bits = (int) reader->bitsPerSample;
        stem.channels = (int) reader->numChannels;
        stem.frames = reader->lengthInSamples;
        stem.audio.setSize (stem.channels, (int) stem.frames);
        reader->read (&stem.audio, 0, (int) stem.frames, 0, true, true);
        return stem;
    }

    /** The largest absolute sample of a stretch, measured by sox. */
    inline double soxPeak (const juce::File& wav, double fromSeconds, double toSeconds)
    {
        // The "=" makes the second position an absolute time; without it sox would take it for a
        // length. sox prints the stat table to standard error, so shell has to return that as
        // well.
        const auto text = juce::String (shell ("sox " + quoted (wav) + " -n trim " + std::to_string (fromSeconds) + " ="
                                               + std::to_string (toSeconds) + " stat"));
        const auto value = [&] (const char* label)
        {
            // A missing label leaves an empty text, which reads as 0. A failed sox command thus
            // looks like silence, so check that the file exists before testing for quiet.
            return text.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getDoubleValue();
        };
        return std::max (std::abs (value ("Maximum amplitude:")), std::abs (value ("Minimum amplitude:")));
    }

    /** 120 beats per minute at 480 ticks per quarter: 960 ticks a second. */
    constexpr uint32_t ticksPerSecond = 960;
    // Rounds to the nearest tick, as a product just under a whole number would lose a tick if cut
    // off. Seconds must not be negative, since the result is unsigned.
    inline uint32_t at (double seconds) { return (uint32_t) std::lround (seconds * ticksPerSecond); }
}

namespace tavro::test
{
    /** Events at absolute times, written as one track in time order. */
    struct Score
    {
        // The tick counts from the start of the song; the delta times a MIDI track needs are
        // worked out in into().
        struct Item { uint32_t tick; Bytes bytes; };
        std::vector<Item> items;

        Score& add (double seconds, Bytes bytes)            { items.push_back ({ at (seconds), std::move (bytes) }); return *this; }
        // Channels count from 0, so 9 is the drum channel 10 and gives the status byte 0x99. A
        // channel above 15 would spill into the message type.
        Score& note (double from, double to, int channel, int key, int velocity = 100)
        {
            add (from, { (uint8_t) (0x90 | channel), (uint8_t) key, (uint8_t) velocity });
            return add (to, { (uint8_t) (0x80 | channel), (uint8_t) key, 0 });
        }
        Score& program (double seconds, int channel, int program)  { return add (seconds, { (uint8_t) (0xC0 | channel), (uint8_t) program }); }
        // Controller 7 is the channel volume.
        Score& volume (double seconds, int channel, int value)     { return add (seconds, { (uint8_t) (0xB0 | channel), 7, (uint8_t) value }); }

        void into (MidiTrackBuilder& track, double endSeconds = -1) const
        {
            auto sorted = items;
            // A stable sort keeps events of the same tick in the order they were added, so a
            // program change added before a note at 0 s also takes effect before it.
            std::stable_sort (sorted.begin(), sorted.end(), [] (const Item& a, const Item& b) { return a.tick < b.tick; });
            uint32_t now = 0;
            for (const auto& i : sorted)
            {
                // Ticks 0, 384 and 480 are written as the deltas 0, 384 and 96.
                track.event (i.tick - now, i.bytes);
                now = i.tick;
            }
            // By default the track ends with its last event. An explicit end must not lie before
            // that event, or the unsigned difference wraps round: 3.2 s after a last event at tick
            // 2784 gives 3072 - 2784 = 288.
            track.endOfTrack (endSeconds >= 0 ? at (endSeconds) - now : 0);
        }

        MidiFileBuilder file (double endSeconds = -1) const
        {
            MidiFileBuilder b;
            into (b.track(), endSeconds);
            return b;
        }
    };
}
