/*
 * Runs the desktop opener against a fake xdg-open placed first on PATH, and checks the resident
 * memory figure on fixed status texts and on the running process. The fake runs as a separate
 * process, so what it received comes back through a file that the test polls for. PATH belongs to
 * the whole process, so whatever changes it here also puts it back.
 */
#include "app/platform/Platform.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    struct FakeOpener
    {
        juce::File folder = juce::File::createTempFile ("tavro-opener");
        // Copied into a string before the constructor body calls setenv, which may invalidate the
        // pointer getenv returned.
        std::string previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";

        FakeOpener()
        {
            folder.createDirectory();
            // The script writes to args.part and renames it at the end, so a poll that finds args
            // finds it complete.
            auto script = folder.getChildFile ("xdg-open");
            // Records its argument count and every argument, NUL-terminated.
            script.replaceWithText ("#!/bin/sh\n"
                                    "out=\"$(dirname \"$0\")/args\"\n"
                                    "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                                    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n"
                                    "mv \"$out.part\" \"$out\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);
            // The old PATH stays behind the folder because the script itself needs dirname and mv.
            setenv ("PATH", (folder.getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
        }

        ~FakeOpener()
        {
            setenv ("PATH", previousPath.c_str(), 1);
            folder.deleteRecursively();
        }

        /** What the opener received, once it has run (generous wait for a loaded machine). */
        juce::MemoryBlock waitForArguments() const
        {
            auto args = folder.getChildFile ("args");
            // Up to 600 waits of 50 ms, about 30 s; if args never appears the returned block is
            // empty.
            for (int i = 0; i < 600 && ! args.existsAsFile(); ++i)
                juce::Thread::sleep (50);
            juce::MemoryBlock data;
            args.loadFileAsData (data);
            return data;
        }
    };
}

TEST (PlatformOpener, PassesTheTextAsOneArgumentAndRunsNothing)
{
    FakeOpener opener;
    // The text names this file in several touch commands, so it would exist if a shell had
    // interpreted any of them.
    const auto marker = opener.folder.getChildFile ("ran");
    const auto path = marker.getFullPathName().toStdString();
    const std::string text = "http://localhost:8888/?key=$(touch " + path + ")&x=`touch " + path
                             + "` 'single' \"double\" spaced words; touch " + path + " | cat";

    ASSERT_TRUE (Platform::openWithDesktop (text));

    const auto data = opener.waitForArguments();
    ASSERT_GT (data.getSize(), 0u) << "the fake opener did not run";
    const std::string received (static_cast<const char*> (data.getData()), data.getSize());
    // One argument, then the text byte for byte; the final NUL is built by length because a "\0"
    // literal would append nothing.
    EXPECT_EQ (received, "1\n" + text + std::string (1, '\0'));
    EXPECT_FALSE (marker.exists());
}

TEST (PlatformOpener, FolderPathWithBlanks)
{
    FakeOpener opener;
    const std::string text = "/tmp/My Songs/it's \"here\"";
    ASSERT_TRUE (Platform::openWithDesktop (text));
    const auto data = opener.waitForArguments();
    const std::string received (static_cast<const char*> (data.getData()), data.getSize());
    EXPECT_EQ (received, "1\n" + text + std::string (1, '\0'));
}

TEST (PlatformOpener, EmptyTextOpensNothing)
{
    EXPECT_FALSE (Platform::openWithDesktop (""));
}

TEST (PlatformOpener, MissingOpenerIsReported)
{
    const std::string previous = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    auto empty = juce::File::createTempFile ("tavro-nopath");
    empty.createDirectory();
    setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    // EXPECT rather than ASSERT, so a failure still reaches the lines that restore PATH.
    EXPECT_FALSE (Platform::openWithDesktop ("http://localhost/"));
    setenv ("PATH", previous.c_str(), 1);
    empty.deleteRecursively();
}

TEST (PlatformMemory, ResidentFigureFromStatusText)
{
    // 1234 kB gives 1234 * 1024 = 1263616 bytes; a missing or unreadable figure gives 0.
    EXPECT_EQ (Platform::residentBytesFromStatus ("Name:\ttavro\nVmRSS:\t   1234 kB\nVmSwap: 0 kB\n"), 1234 * 1024);
    EXPECT_EQ (Platform::residentBytesFromStatus ("Name:\ttavro\n"), 0);
    EXPECT_EQ (Platform::residentBytesFromStatus ("VmRSS: garbage\n"), 0);
    EXPECT_EQ (Platform::residentBytesFromStatus (""), 0);
}

TEST (PlatformMemory, OfThisProcess)
{
    const auto bytes = Platform::residentMemoryBytes();
    EXPECT_GT (bytes, 1024 * 1024);
    // The cast comes first so the product, 68719476736, is computed in 64 bits.
    EXPECT_LT (bytes, (int64_t) 64 * 1024 * 1024 * 1024);
}
