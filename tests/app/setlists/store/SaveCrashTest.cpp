// Kills the save-loop helper with SIGKILL at random moments while it saves a
// large set of setlists; after every kill the settings file and the previous
// file beside it must each be one complete save, never part of one, and a
// start must leave no temporary file behind.

#include "SaveLoopSettings.h"

#include "app/settings/SettingsRecovery.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

// POSIX leaves it to the program to declare this; the child is started with the same environment.
extern char** environ;

namespace
{
    // Each run gets its own range of numbers: run 0 starts at 1000000, run 1 at 2000000. The
    // number found in the file therefore tells which run wrote it.
    constexpr juce::int64 generationsPerRun = 1000000;

    struct Child
    {
        pid_t pid = -1;
        int output = -1;    // the read end of the child's standard output
    };

    // Starts the helper with its standard output connected to a pipe. On failure the pid is -1,
    // which the test checks before it waits or kills.
    Child startSaveLoop (const juce::File& settingsFile, juce::int64 firstGeneration)
    {
        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
            return {};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);

        const std::string program = TAVRO_SAVE_LOOP;
        const std::string path = settingsFile.getFullPathName().toStdString();
        const std::string first = std::to_string (firstGeneration);
        char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()),
                         const_cast<char*> (first.c_str()), nullptr };

        Child child;
        if (posix_spawn (&child.pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            child.pid = -1;
        // The parent closes its own write end next. Once the child is gone no writer is left, so a
        // child that dies early gives end of file at once instead of the full wait.
        posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[1]);
        child.output = pipeEnds[0];
        return child;
    }

    // True once the child reports its first complete save.
    bool waitForFirstSave (const Child& child)
    {
        // Waits at most 30 seconds. If the child exits without output, poll also returns 1, but
        // read then gives 0 bytes and the result is false.
        pollfd waiting { child.output, POLLIN, 0 };
        char byte = 0;
        return ::poll (&waiting, 1, 30000) == 1 && ::read (child.output, &byte, 1) == 1;
    }

    /** The generation a whole save of the loop holds; -1 for anything else. */
    juce::int64 wholeGeneration (const juce::File& file)
    {
        const auto text = file.loadFileAsString();
        auto parsed = juce::parseXML (text);
        if (parsed == nullptr)
            return -1;
        for (auto* e : parsed->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == "generation")
            {
                const auto generation = e->getStringAttribute ("val").getLargeIntValue();
                return text == saveloop::expectedFile (generation) ? generation : -1;
            }
        return -1;
    }

    // SIGKILL cannot be caught, so the helper gets no chance to tidy up. Waiting for its end
    // ensures that it no longer writes when the file is read, and leaves no zombie process.
    void killAndReap (Child& child)
    {
        ::kill (child.pid, SIGKILL);
        int status = 0;
        ::waitpid (child.pid, &status, 0);
        ::close (child.output);
    }
}

TEST (SettingsSaveCrash, AKilledSaveLeavesAWholeFile)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto settingsFile = folder.getChildFile ("Tavro2.settings");

    std::mt19937 random (20261221);
    std::uniform_int_distribution<int> delayMicros (0, 40000);
    int killedMidWrite = 0;

    for (int run = 0; run < 200; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto first = (run + 1) * generationsPerRun;

        auto child = startSaveLoop (settingsFile, first);
        ASSERT_GT (child.pid, 0) << "could not start " << TAVRO_SAVE_LOOP;
        const bool started = waitForFirstSave (child);
        if (started)
            ::usleep ((useconds_t) delayMicros (random));
        killAndReap (child);
        ASSERT_TRUE (started) << "the save loop did not complete its first save";

        const auto generation = wholeGeneration (settingsFile);
        ASSERT_GE (generation, first) << "the settings file is not one whole save of this run after a kill ("
                                      << settingsFile.getSize() << " bytes)";
        ASSERT_LT (generation, first + generationsPerRun);

        // The file it replaced is whole beside it; only before the second
        // save of all may there be none.
        const auto previous = AtomicSettingsFile::previousFileOf (settingsFile);
        if (run > 0 || previous.exists())
        {
            const auto older = wholeGeneration (previous);
            ASSERT_GT (older, 0) << "the previous file is not one whole save (" << previous.getSize() << " bytes)";
            ASSERT_LE (older, generation);
            ASSERT_GE (older, generation - 1 - (generation == first ? generationsPerRun : 0));
        }

        // A temporary file left behind means the kill landed inside a save;
        // the next start removes it and finds nothing to mend.
        for (auto& leftover : folder.findChildFiles (juce::File::findFiles, false))
            if (AtomicSettingsFile::isLeftoverOf (settingsFile, leftover))
                ++killedMidWrite;
        const auto start = SettingsRecovery::run (settingsFile, juce::Time::getCurrentTime());
        ASSERT_FALSE (start.needsTelling()) << start.alertText();
        for (auto& left : folder.findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (left == settingsFile || left == previous) << "left after a start: " << left.getFullPathName();
    }

    RecordProperty ("killedMidWrite", killedMidWrite);
    std::cout << "[ crash    ] " << killedMidWrite << " of 200 kills landed inside a save" << std::endl;
    folder.deleteRecursively();
}
