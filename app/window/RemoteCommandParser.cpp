/*
 * Matches one command text against fixed words first and then against prefixes ending in a colon,
 * and turns it into calls on the target. Whatever follows a prefix is parsed here, and row
 * commands go through validRow before the target is asked to act. Nothing is stored between
 * commands; where the outcome depends on playback, the target is asked at that moment. No result
 * is returned, so a rejected command looks the same to the caller as one that ran.
 */
#include "app/window/RemoteCommandParser.h"

#include "remote/CommandForms.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
    bool takePrefix (const std::string& command, const char* prefix, std::string& argument)
    {
        // Searching backwards from position 0 can only match at the very start. On a mismatch the
        // argument is left untouched, so one variable serves all the tests in runRemoteCommand.
        if (command.rfind (prefix, 0) != 0)
            return false;
        argument = command.substr (std::char_traits<char>::length (prefix));
        return true;
    }

    std::optional<SetlistRow> validRow (const std::string& argument, const RemoteCommandTarget& target)
    {
        const auto place = parseSetlistRow (argument);
        // The order matters: songCount is only asked once the setlist index is known to be in
        // range.
        if (! place || place->setlist < 0 || place->setlist >= target.setlistCount()
            || place->row < 0 || place->row >= target.songCount (place->setlist))
            return std::nullopt;
        return place;
    }

    // Empty pieces are kept, so "a::b" gives "a", "" and "b". Even an empty text gives one token,
    // which lets parseRecordArgument read tokens[0] unchecked.
    std::vector<std::string> splitAtColons (const std::string& text)
    {
        std::vector<std::string> tokens;
        size_t start = 0;
        for (;;)
        {
            const auto colon = text.find (':', start);
            tokens.push_back (text.substr (start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                return tokens;
            start = colon + 1;
        }
    }
}

RecordRequest parseRecordArgument (const std::string& argument)
{
    const auto tokens = splitAtColons (argument);
    RecordRequest request;
    request.folder = tokens[0];
    if (tokens.size() >= 2)
    {
        // Only a number too large for an int fails after a digit; it asks for the most.
        const auto fps = parseLeadingInt (tokens[1]);
        const auto first = tokens[1].find_first_not_of (" \t+");
        const bool tooLarge = ! fps && first != std::string::npos && tokens[1][first] >= '0' && tokens[1][first] <= '9';
        // With no parsed number, a text starting with a digit becomes 60 and any other becomes 0,
        // which the clamp raises to 1. The default of 20 stays only when the fps part is left out
        // entirely.
        request.fps = std::clamp (fps.value_or (tooLarge ? 60 : 0), 1, 60);
    }
    if (tokens.size() >= 3)
        request.scale = (float) std::clamp (parseDecimalSeconds (tokens[2]), 0.1, 4.0);
    return request;
}

void runRemoteCommand (const std::string& command, RemoteCommandTarget& target)
{
    // Whole words are compared exactly, so "play" with anything after it does not match here.
    if (command == "play")   { target.togglePlay(); return; }
    if (command == "stop")   { target.stopPlayback(); return; }
    if (command == "next")   { target.playNext(); return; }
    if (command == "resume") { target.restoreResumeSelection(); return; }

    std::string argument;
    if (takePrefix (command, "seek:", argument))
    {
        // With no open device the rate is 0, so 48000 stands in to give the conversion a usable
        // rate.
        const double rate = target.deviceSampleRate() > 0.0 ? target.deviceSampleRate() : 48000.0;
        target.seekToSample (secondsToSampleTarget (parseDecimalSeconds (argument), rate));
        return;
    }
    if (takePrefix (command, "record:", argument))
    {
        const auto request = parseRecordArgument (argument);
        target.startRecording (request.folder, request.fps, request.scale);
        return;
    }
    if (command == "recordstop")
    {
        target.stopRecording();
        return;
    }
    if (takePrefix (command, "click:", argument))
    {
        const auto family = parseLeadingInt (argument);
        // The range matches the eight strips of MainLayout, counted from 0.
        if (family && *family >= 0 && *family < 8)
            target.clickStrip (*family);
        return;
    }
    if (takePrefix (command, "backupto:", argument))   { target.backupTo (argument); return; }
    if (takePrefix (command, "restorefrom:", argument)) { target.restoreFrom (argument); return; }
    if (takePrefix (command, "snapshot:", argument))    { target.snapshotTo (argument); return; }
    if (takePrefix (command, "settings:", argument))
    {
        // Only the first colon splits, so the path may contain more: "2:C:/a.png" gives page 2 and
        // "C:/a.png". Without a colon the whole argument is the page and the path is empty.
        const auto colon = argument.find (':');
        const auto page = parseLeadingInt (argument.substr (0, colon));
        target.settingsSnapshot (page.value_or (0), colon == std::string::npos ? std::string() : argument.substr (colon + 1));
        return;
    }

    if (takePrefix (command, "load:", argument))
    {
        // The false loads without starting playback; "playnow:" makes the same call with true.
        if (const auto place = validRow (argument, target))
            target.loadOutOfOrder (place->setlist, place->row, false);
        return;
    }
    if (takePrefix (command, "jumpnext:", argument))
    {
        if (const auto place = validRow (argument, target))
        {
            // A running song is left to finish and only the continuation changes. When stopped
            // there is nothing to wait for, so this acts like "jump:".
            if (target.isPlaying())
                target.queueSetlistRow (place->setlist, place->row);
            else
                target.jumpTo (place->setlist, place->row);
        }
        return;
    }
    // The colon in the prefix keeps this from catching "jumpnext:", so the order of the two tests
    // does not matter.
    if (takePrefix (command, "jump:", argument))
    {
        if (const auto place = validRow (argument, target))
            target.jumpTo (place->setlist, place->row);
        return;
    }
    if (takePrefix (command, "playnow:", argument))
    {
        if (const auto place = validRow (argument, target))
            target.loadOutOfOrder (place->setlist, place->row, true);
        return;
    }
    if (takePrefix (command, "queue:", argument))
    {
        if (const auto place = validRow (argument, target))
        {
            // When nothing is playing, the entry starts at once, out of setlist order, just as
            // "playnow:" does.
            if (target.isPlaying())
                target.queueEntry (place->setlist, place->row);
            else
                target.loadOutOfOrder (place->setlist, place->row, true);
        }
    }
}
