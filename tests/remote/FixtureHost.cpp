// A stand-alone web server with a scripted song and state, for tests,
// benchmarks and soak runs that need a live server without the window.
//
//   tavro_remote_host --port N [--key K] [--lyrics N] [--dev] [--dump FOLDER] [--per-address N]
//
// Prints "listening N" once it serves, then one line per callback
// ("command: ...", "family: f v e"). SIGINT or SIGTERM stop it. --dump
// writes the state and song bodies into FOLDER and quits. Lines on standard
// input change the state (FixtureScript.h); each is answered "ok WORD".

#include "remote/SongSearch.h"
#include "remote/WebServer.h"
#include "tests/remote/FixtureScript.h"
#include "song/Song.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
    // Ticks and seconds agree: 7680 ticks are 16 quarters, 8 seconds at 120 beats a minute, and
    // the next 7680 take 10 seconds at 96, which puts the chorus at 18.
    std::shared_ptr<const Song> scriptedSong (int lyricCount)
    {
        Song s;
        s.path = "/songs/Scripted Song.mid";
        s.ticksPerQuarterNote = 480;
        s.sampleRate = 48000.0;
        s.tempo = { { 0, 0.0, 120.0 }, { 7680, 8.0, 96.0 } };
        s.timeSignatures = { { 0, 0.0, 4, 4 }, { 7680, 8.0, 6, 8 } };
        s.markers = { { 0, 0.0, "Intro" }, { 3840, 4.0, "Verse" }, { 15360, 18.0, "Chorus" } };
        const char* words[] = { "Hel", "lo ", "dar", "ling, ", "caf\xc3\xa9 ", "\"night\" " };
        for (int i = 0; i < lyricCount; ++i)
        {
            SongLyric l;
            l.seconds = 1.0 + i * 0.3;
            l.line = i / 6;
            l.startsNewLine = i % 6 == 0;
            l.startsNewWord = i % 2 == 0;
            l.endsWord = i % 2 == 1;
            l.endsLine = i % 6 == 5;
            l.text = words[i % 6];
            s.lyrics.push_back (l);
        }
        const char* names[] = { "C", "Am7", "F/A", "G7sus4" };
        for (int i = 0; i < 16; ++i)
        {
            SongChord c;
            c.startSeconds = i * 2.0;
            c.endSeconds = i * 2.0 + 2.0;
            c.name = names[i % 4];
            s.chords.push_back (c);
        }
        // An end-of-track event at 32 seconds, where the last of the sixteen two-second chords
        // ends.
        SongEvent e;
        e.seconds = 32.0;
        e.bytes = { 0xFF, 0x2F, 0x00 };
        s.events.push_back (e);
        return std::make_shared<const Song> (std::move (s));
    }

    // The first list has four titles but two lengths, so it also covers rows of unknown length.
    void pushScriptedState (WebServer& server, int lyrics)
    {
        server.setSong (scriptedSong (lyrics));
        server.setSongTitle ("Scripted Song");
        server.setPlayState (true, "Next Song");
        server.setSetlists ({ { "Friday", { "Scripted Song", "Next Song", "Love You", "You Love Me" }, { 32.0, 200.0 } },
                              { "Encores", { "Lovely Day" }, { 180.0 } } });
        SetlistPosition where;
        where.setlist = 0;
        where.row = 0;
        where.remaining = 412.0;
        server.setSetlistPosition (where);
        const std::string names[8] = { "Drums", "Bass", "", "", "", "", "", "Click" };
        server.setFamilyNames (names);
    }

    // Asks the request function directly, so no port has to be open. It passes true for control,
    // which puts the control part into the state even when no key was given. The folder must
    // exist, as ofstream creates files but no folders.
    void writeBody (WebServer& server, const std::string& request, const std::string& path)
    {
        const auto reply = server.respond (request, true);
        std::ofstream (path, std::ios::binary) << reply.substr (reply.find ("\r\n\r\n") + 4);
    }
}

int main (int argc, char** argv)
{
    int port = 0, lyrics = 400;
    std::string key, dump;
    bool dev = false;
    ConnectionLimits limits;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // An option that needs a value but comes last matches none of the branches and ends in the
        // usage text with exit code 2.
        const bool more = i + 1 < argc;
        if (a == "--port" && more)        port = std::atoi (argv[++i]);
        else if (a == "--key" && more)    key = argv[++i];
        else if (a == "--lyrics" && more) lyrics = std::atoi (argv[++i]);
        else if (a == "--dump" && more)   dump = argv[++i];
        else if (a == "--dev")            dev = true;
        else if (a == "--per-address" && more) limits.perPeer = (size_t) std::max (1, std::atoi (argv[++i]));
        else
        {
            std::cerr << "usage: " << argv[0] << " --port N [--key K] [--lyrics N] [--dev] [--dump FOLDER] [--per-address N]\n";
            return 2;
        }
    }

    // Signals wait for sigwait below instead of ending a thread in the middle.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, so this has to come before the
    // server and the threads below are started. A thread without it could receive the signal,
    // whose default action ends the process.
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    WebServer server;
    // Callbacks and the input reader print from different threads; the lock keeps their lines
    // whole. endl flushes each line, so a program reading through a pipe sees it at once.
    std::mutex printing;
    server.setControlKey (key);
    server.setDeveloperCheck ([dev] { return dev; });
    server.setConnectionLimits (limits);
    server.setCommandCallback ([&] (const std::string& command)
    {
        std::lock_guard<std::mutex> lock (printing);
        std::cout << "command: " << command << std::endl;
    });
    server.setFamilyCallback ([&] (int family, int volume, bool enabled)
    {
        std::lock_guard<std::mutex> lock (printing);
        std::cout << "family: " << family << " " << volume << " " << (enabled ? 1 : 0) << std::endl;
    });
    pushScriptedState (server, lyrics);

    // Leaves before the server is started, so a dump needs no port and can run beside a live host.
    if (! dump.empty())
    {
        writeBody (server, "GET /api/state HTTP/1.1", dump + "/state.json");
        writeBody (server, "GET /api/song HTTP/1.1", dump + "/song.json");
        return 0;
    }

    if (! server.start (port))
    {
        std::cerr << "cannot listen on port " << port << std::endl;
        return 1;
    }
    // Printed only after start has succeeded, so whoever launched the host can wait for this line
    // before connecting.
    std::cout << "listening " << port << std::endl;

    FixtureScript script (server);
    std::thread reader ([&]
    {
        std::string line, error;
        while (std::getline (std::cin, line))
        {
            // Runs before the lock is taken, so a callback that fires in the meantime can still
            // print.
            const bool ok = script.apply (line, error);
            std::lock_guard<std::mutex> lock (printing);
            if (ok)
                std::cout << "ok " << line.substr (0, line.find (' ')) << std::endl;
            else
                std::cout << "error " << error << std::endl;
        }
    });
    reader.detach();    // a blocked read ends with the process

    // The window's timer pushes these 20 times a second.
    std::atomic<bool> ticking { true };
    std::thread ticks ([&]
    {
        int64_t position = 0;
        while (ticking)
        {
            if (script.clockRuns())
            {
                // 2400 samples every 50 milliseconds are 48000 a second, the rate of the scripted
                // song, so the position moves at about playing speed. While the clock is halted it
                // stays where it is, but the levels are still pushed.
                position += 2400;
                server.setPosition (position);
            }
            script.pushLevels();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    });

    int signal = 0;
    // The main thread sleeps here until one of the two blocked signals arrives; one sent earlier
    // is kept pending and is picked up at once.
    sigwait (&stopSignals, &signal);
    // The ticking thread uses the server, so it is ended and joined before the server stops. A
    // std::thread that is destroyed without being joined would also terminate the program.
    ticking = false;
    ticks.join();
    server.stop();
    std::cout << "stopped" << std::endl;
    return 0;
}
