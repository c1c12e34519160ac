// Real MIDI files against an independent reader: every .mid and .kar below
// the folder named by TAVRO_CONFORMANCE_DIR must read, and its channel
// events (track, absolute tick, status, data) must equal what Debian's
// midicsv reports for it. scripts/conformance.sh fetches the files.

#include "song/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed on to posix_spawnp so that the child gets this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace
{

// The common form into which both readers' results are brought, so that they can be compared
// element by element.
struct ChannelEvent
{
    int track = 0;
    int64_t tick = 0;
    // Held as int so that values from the CSV are kept as parsed; a value above 255 then shows up
    // as a mismatch instead of being cut to a byte.
    std::vector<int> bytes;   // status and data

    bool operator== (const ChannelEvent& other) const
    {
        return track == other.track && tick == other.tick && bytes == other.bytes;
    }
};

std::ostream& operator<< (std::ostream& out, const ChannelEvent& e)
{
    static const char* const digits = "0123456789ABCDEF";
    out << "track " << e.track << " tick " << e.tick << " bytes";
    // The masks keep both indexes within the sixteen digits even for a value that is no byte, of
    // which only the low eight bits are shown.
    for (int b : e.bytes)
        out << ' ' << digits[(b >> 4) & 15] << digits[b & 15];
    return out;
}

/** The channel events of a file as read, in file order, tracks from 0. */
std::vector<ChannelEvent> channelEventsOf (const MidiFile& midi)
{
    std::vector<ChannelEvent> events;
    for (int t = 0; t < midi.getTrackCount(); ++t)
        for (int i = 0; i < midi.getEventCount (t); ++i)
        {
            const auto& event = midi.getEvent (t, i);
            // Keeps status bytes 80 to EF, the channel messages. F0 and above are system and meta
            // events, which are left out on the CSV side too.
            if (event.bytes.empty() || event.bytes[0] < 0x80 || event.bytes[0] >= 0xF0)
                continue;
            events.push_back ({ event.track, event.tick,
                                std::vector<int> (event.bytes.begin(), event.bytes.end()) });
        }
    return events;
}

std::string trimmed (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r");
    const auto last = s.find_last_not_of (" \t\r");
    // For a blank string both searches give npos, and substr would throw on that start position.
    return first == std::string::npos ? std::string() : s.substr (first, last - first + 1);
}

/** Channel events of midicsv's CSV, tracks renumbered from 0 (midicsv counts
    from 1). Other records are passed over; a malformed channel record gives
    nothing, so that the comparison fails. */
std::optional<std::vector<ChannelEvent>> parseMidicsv (const std::string& csv)
{
    // Gives the status with channel 0; the channel from the record is merged into the low four
    // bits later.
    static const std::map<std::string, int> statusOf {
        { "Note_off_c", 0x80 }, { "Note_on_c", 0x90 }, { "Poly_aftertouch_c", 0xA0 },
        { "Control_c", 0xB0 }, { "Program_c", 0xC0 }, { "Channel_aftertouch_c", 0xD0 },
        { "Pitch_bend_c", 0xE0 } };

    std::vector<ChannelEvent> events;
    std::istringstream lines (csv);
    std::string line;

    while (std::getline (lines, line))
    {
        // Splitting stops after eight fields. The longest valid channel record has six, so a
        // surplus field is still seen and refused, while a long text record is not split to its
        // end.
        std::vector<std::string> fields;
        std::istringstream cells (line);
        std::string cell;
        // Channel records hold numbers only; three fields name the record.
        while (fields.size() < 8 && std::getline (cells, cell, ','))
            fields.push_back (trimmed (cell));

        // Without a third field there is no record name to look up.
        if (fields.size() < 3)
            continue;
        const auto kind = statusOf.find (fields[2]);
        if (kind == statusOf.end())
            continue;

        std::vector<long> numbers;
        for (size_t i = 0; i < fields.size(); ++i)
        {
            // Leaving out the name shifts the later fields down by one: field 3, the channel,
            // becomes numbers[2].
            if (i == 2)
                continue;
            char* end = nullptr;
            numbers.push_back (std::strtol (fields[i].c_str(), &end, 10));
            // strtol accepts an empty string without leaving any rest, so emptiness needs its own
            // test. Any rest after the digits, as in "x" or "12a", refuses the whole CSV.
            if (fields[i].empty() || *end != '\0')
                return std::nullopt;
        }

        // numbers: track, tick, channel, then one or two values
        const size_t valueCount = numbers.size() - 3;
        // Pitch bend carries one 14-bit value in the CSV although the message has two data bytes.
        const bool oneValue = kind->second == 0xC0 || kind->second == 0xD0 || kind->second == 0xE0;
        // The size test has to stand first: a record of only three fields gives two numbers, and
        // the unsigned subtraction above wraps round to a huge count.
        if (numbers.size() < 4 || valueCount != (oneValue ? 1u : 2u))
            return std::nullopt;

        ChannelEvent event;
        event.track = (int) numbers[0] - 1;
        event.tick = numbers[1];
        event.bytes.push_back (kind->second | (int) numbers[2]);
        // MIDI sends the low seven bits first: 8192 gives 0x00 and then 8192 >> 7 = 0x40.
        if (kind->second == 0xE0)
        {
            event.bytes.push_back ((int) (numbers[3] & 0x7F));
            event.bytes.push_back ((int) ((numbers[3] >> 7) & 0x7F));
        }
        else
        {
            for (size_t i = 3; i < numbers.size(); ++i)
                event.bytes.push_back ((int) numbers[i]);
        }
        events.push_back (std::move (event));
    }

    return events;
}

/** Runs midicsv on one file, without a shell, and gives its output; nothing
    when it cannot be started or does not succeed. */
std::optional<std::string> runMidicsv (const std::string& path)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's standard output becomes the write end of the pipe. The actions run in the order
    // added, so the copy is made before both original descriptors are closed.
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);

    // argv takes pointers to writable characters, hence the two local strings, which must outlive
    // the spawn call.
    std::string program = "midicsv";
    std::string argument = path;
    char* argv[] = { program.data(), argument.data(), nullptr };

    pid_t pid = 0;
    // Returns an error number directly rather than through errno; zero means that pid is valid.
    const int spawned = posix_spawnp (&pid, "midicsv", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent must give up its own write end, or the read loop would wait forever for an end of
    // file after the child has exited.
    close (pipeEnds[1]);

    std::string output;
    if (spawned == 0)
    {
        char buffer[65536];
        // Reads to the end before waiting for the child: output larger than the pipe's buffer
        // would block the child while the parent waited for its exit. An interrupted read is
        // retried.
        for (;;)
        {
            const ssize_t n = read (pipeEnds[0], buffer, sizeof buffer);
            if (n > 0)
                output.append (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    close (pipeEnds[0]);

    if (spawned != 0)
        return std::nullopt;

    int status = 0;
    // Collects the child so that it does not stay behind as a zombie, and repeats when a signal
    // interrupts the wait.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    // Output from a run that was killed or returned an error may be incomplete, so it is dropped.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return output;
}

bool midicsvIsInstalled()
{
    const char* pathVariable = std::getenv ("PATH");
    // PATH may be unset, and a stream cannot be built from a null pointer.
    std::istringstream folders (pathVariable != nullptr ? pathVariable : "");
    std::string folder;
    while (std::getline (folders, folder, ':'))
        if (! folder.empty() && access ((folder + "/midicsv").c_str(), X_OK) == 0)
            return true;
    return false;
}

// A folder that cannot be opened gives an empty list, which the conformance test turns into a
// skip. An error while advancing ends the walk with the files found so far.
std::vector<std::string> midiFilesBelow (const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        if (! it->is_regular_file())
            continue;
        auto extension = it->path().extension().string();
        // Makes .MID and .Kar match as well. The parameter is unsigned because tolower is
        // undefined for negative values other than EOF.
        std::transform (extension.begin(), extension.end(), extension.begin(),
                        [] (unsigned char c) { return (char) std::tolower (c); });
        if (extension == ".mid" || extension == ".kar")
            files.push_back (it->path().string());
    }
    // Directory order is unspecified; sorting makes runs report the files in the same order.
    std::sort (files.begin(), files.end());
    return files;
}

//==============================================================================
TEST (MidicsvParsing, TurnsChannelRecordsIntoMessages)
{
    // The quoted title contains a comma and is split in two, which does no harm because its record
    // name is not in the table. Program_c on channel 15 gives 0xC0 | 15 = 0xCF.
    const auto events = parseMidicsv (
        "0, 0, Header, 1, 2, 480\n"
        "1, 0, Start_track\n"
        "1, 0, Title_t, \"a, b\"\n"
        "2, 10, Note_on_c, 3, 60, 0\n"
        "2, 20, Pitch_bend_c, 0, 8192\n"
        "2, 20, Program_c, 15, 5\n"
        "2, 30, Poly_aftertouch_c, 1, 61, 7\n"
        "2, 30, End_track\n");

    ASSERT_TRUE (events.has_value());
    const std::vector<ChannelEvent> expected {
        { 1, 10, { 0x93, 60, 0 } },
        { 1, 20, { 0xE0, 0x00, 0x40 } },
        { 1, 20, { 0xCF, 5 } },
        { 1, 30, { 0xA1, 61, 7 } } };
    EXPECT_EQ (*events, expected);
}

// The first record lacks the controller's value, the second has a tick that is no number.
TEST (MidicsvParsing, RefusesAMalformedChannelRecord)
{
    EXPECT_FALSE (parseMidicsv ("1, 0, Control_c, 0, 7\n").has_value());
    EXPECT_FALSE (parseMidicsv ("1, x, Note_on_c, 0, 60, 1\n").has_value());
}

// Missing folder, missing midicsv and an empty folder each skip the test. After that, a failing
// file is recorded and the loop goes on to the next, so one run lists all of them.
TEST (Conformance, EveryFileReadsAndMatchesMidicsv)
{
    const char* folder = std::getenv ("TAVRO_CONFORMANCE_DIR");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "skipped: TAVRO_CONFORMANCE_DIR names no folder of MIDI files (scripts/conformance.sh sets it)";
    if (! midicsvIsInstalled())
        GTEST_SKIP() << "skipped: midicsv is not installed (Debian package midicsv)";

    const auto files = midiFilesBelow (folder);
    if (files.empty())
        GTEST_SKIP() << "skipped: no .mid or .kar files below " << folder;

    int read = 0, matched = 0;
    size_t eventsCompared = 0;

    for (const auto& path : files)
    {
        // Adds the path to each failure reported during this pass of the loop.
        SCOPED_TRACE (path);

        MidiFile midi;
        if (! midi.read (path))
        {
            ADD_FAILURE() << "does not read";
            continue;
        }
        ++read;

        const auto csv = runMidicsv (path);
        if (! csv)
        {
            ADD_FAILURE() << "midicsv did not convert it";
            continue;
        }
        const auto expected = parseMidicsv (*csv);
        if (! expected)
        {
            ADD_FAILURE() << "midicsv wrote a channel record this test cannot parse";
            continue;
        }

        const auto actual = channelEventsOf (midi);
        // With both ends given, mismatch stops at the end of the shorter list and does not read
        // past it.
        const auto [mismatchInActual, mismatchInExpected] =
            std::mismatch (actual.begin(), actual.end(), expected->begin(), expected->end());

        // Both iterators must have reached their ends. With 5 events read and 7 expected, the
        // first five equal, the first is at its end but the second stands at index 5.
        if (mismatchInActual != actual.end() || mismatchInExpected != expected->end())
        {
            std::ostringstream where;
            where << "channel events differ at index " << (mismatchInActual - actual.begin())
                  << " (" << actual.size() << " read, " << expected->size() << " from midicsv)";
            // Either iterator may be at its end here, so each is tested before it is dereferenced.
            if (mismatchInActual != actual.end())
                where << "; read: " << *mismatchInActual;
            if (mismatchInExpected != expected->end())
                where << "; midicsv: " << *mismatchInExpected;
            ADD_FAILURE() << where.str();
            continue;
        }

        ++matched;
        eventsCompared += actual.size();
    }

    std::cout << "conformance: " << files.size() << " files, " << read << " read, " << matched
              << " matched midicsv (" << eventsCompared << " channel events compared)" << std::endl;
}

} // namespace
