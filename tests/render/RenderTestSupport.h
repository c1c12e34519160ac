#pragma once

// Shared pieces of the render tests: a private temporary folder per test
// (JUCE's temporary folder follows TMPDIR), the General MIDI SoundFont,
// MIDI files from the builder, and the command-line tools that judge audio
// (sox, soxi, flac, unzip).

#include "tests/support/MidiFileBuilder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavro::test
{
    inline const char* const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    /** The output of a shell command, its standard error merged in. */
    inline std::string shell (const std::string& command, int* exitStatus = nullptr)
    {
        std::string out;
        if (FILE* p = popen ((command + " 2>&1").c_str(), "r"))
        {
            char buffer[4096];
            size_t n;
            while ((n = fread (buffer, 1, sizeof (buffer), p)) > 0)
                out.append (buffer, n);
            const int status = pclose (p);
            if (exitStatus != nullptr)
                *exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }
        return out;
    }

    inline std::string quoted (const juce::File& f)
    {
        return "'" + f.getFullPathName().replace ("'", "'\\''").toStdString() + "'";
    }

    /** The names in an archive, from zipinfo, each checked to be stored uncompressed. */
    inline std::vector<std::string> zipNames (const juce::File& zip)
    {
        std::vector<std::string> names;
        const auto listing = juce::StringArray::fromLines (shell ("zipinfo -s " + quoted (zip)));
        for (const auto& line : listing)
        {
            if (! line.startsWith ("-"))
                continue;
            EXPECT_TRUE (line.contains (" stor ")) << line;
            names.push_back (line.fromLastOccurrenceOf (" ", false, false).toStdString());
        }
        return names;
    }

    /** A fresh folder for the test with TMPDIR pointing into it. */
    class RenderScratch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Taken once, before the first test moves TMPDIR.
            static const juce::File outer = juce::File::getSpecialLocation (juce::File::tempDirectory);
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            root = outer.getChildFile ("tavro-render-test-" + juce::String (getpid()) + "-" + info->name());
            root.deleteRecursively();
            root.createDirectory();
            temp = root.getChildFile ("tmp");
            temp.createDirectory();
            setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
            out = root.getChildFile ("out");
            out.createDirectory();
        }

        void TearDown() override
        {
            // Every work folder is gone once a job or a build has ended.
            EXPECT_EQ (temp.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 0)
                << "left in the temporary folder";
            root.deleteRecursively();
        }

        juce::File write (const MidiFileBuilder& builder, const juce::String& name) const
        {
            const auto file = root.getChildFile (name);
            builder.writeTo (file.getFullPathName().toStdString());
            return file;
        }

        juce::File root, temp, out;
    };

    /** A track holding one note on a channel: on at startTick, off after length ticks. */
    inline MidiTrackBuilder& note (MidiTrackBuilder& t, uint32_t delta, int channel, int key, uint32_t length, int velocity = 100)
    {
        return t.noteOn (delta, channel, key, velocity).noteOff (length, channel, key);
    }
}

#include <csignal>
#include <sys/resource.h>

namespace tavro::test
{
    /** Files larger than this fail to grow while it lives, as on a full disk:
        writes past the limit fail with EFBIG instead of ending the process. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &previous);
            oldHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit = previous;
            limit.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, oldHandler);
        }

    private:
        rlimit previous {};
        void (*oldHandler) (int) = nullptr;
    };
}
