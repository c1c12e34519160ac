#pragma once

// State changes for the fixture host, one line each, read from its standard
// input so that a test can drive what the remote page sees:
//
//   title TEXT            transpose N           position SECONDS (stops the clock)
//   play 0|1              next TEXT             key TEXT (may be empty)
//   setlist NAME          row SECONDS TITLE     setlists (pushes the setlists begun above)
//   where SELECTED SETLIST ROW REMAINING APPROX [RESUME LABEL]
//   family I VOLUME ENABLED                     name I TEXT
//   level I VALUE (0..1)  mask BITS
//   song                  ppq N                 timing 0|1
//   tempo TICK SECONDS BPM                      sig TICK NUMERATOR DENOMINATOR
//   section SECONDS NAME  chord START END LABEL end SECONDS (the last event)
//   lyric SECONDS LINE FLAGS TEXT   (FLAGS: four 0/1 for startsNewWord,
//                                    endsWord, startsNewLine, endsLine)
//   load                  (hands the song begun with "song" to the server)
//
// Fields are split at single blanks; a TEXT is the rest of the line as it is.

#include "remote/WebServer.h"
#include "song/Song.h"

#include <mutex>
#include <string>

class FixtureScript
{
public:
    explicit FixtureScript (WebServer& server);

    /** Applies one line; false with a reason for a line it cannot read.
        The reading thread. */
    bool apply (const std::string& line, std::string& error);

    /** Whether the host's clock still moves the position. Any thread. */
    bool clockRuns() const;

    /** The levels and stem mask the host's ticker pushes. Any thread. */
    void pushLevels();

private:
    WebServer& server;
    mutable std::mutex lock;
    bool clockRunning = true;
    float levels[8] = { 0.5f, 0.25f, 0, 0, 0, 0, 0, 0.1f };
    int stemMask = 0;
    int volumes[8] = { 127, 127, 127, 127, 127, 127, 127, 127 };
    bool enabled[8] = { true, true, true, true, true, true, true, true };
    std::string names[8];
    bool playing = true;
    std::string nextTitle = "Next Song";
    std::vector<SetlistSnapshot> pendingSetlists;
    Song pendingSong;
};
