// libFuzzer target for the web server's request function: any bytes as a
// request, from a loopback or another peer, against a server with a song,
// setlists and a key. Every reply must be framed, and its body the page or
// strict JSON. The seek argument of a command handed on is read as the
// program reads it, and the request's bytes as a JSON string must be UTF-8.

#include "remote/CommandForms.h"
#include "remote/Json.h"
#include "remote/WebServer.h"
#include "song/Song.h"
#include "tests/remote/ReplyParts.h"
#include "tests/support/StrictJson.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    WebServer& server()
    {
        static WebServer* s = []
        {
            auto* w = new WebServer();
            w->setControlKey ("k+y");
            w->setDeveloperCheck ([] { return true; });
            w->setCommandCallback ([] (const std::string& command)
            {
                if (command.rfind ("seek:", 0) != 0)
                    return;
                const double seconds = parseDecimalSeconds (command.substr (5));
                if (std::isnan (seconds) || std::isinf (seconds) || secondsToSampleTarget (seconds, 48000.0) < 0)
                {
                    std::fprintf (stderr, "bad seek value from %s\n", command.c_str());
                    std::abort();
                }
            });
            w->setFamilyCallback ([] (int, int, bool) {});
            Song song;
            song.path = "/s/Fuzz.mid";
            SongChord chord;
            chord.name = "F#m7b5/C";
            chord.endSeconds = 2.0;
            song.chords.push_back (chord);
            SongLyric lyric;
            lyric.text = "caf\xc3\xa9 \"la\"\\\t";
            song.lyrics.push_back (lyric);
            w->setSong (std::make_shared<const Song> (song));
            w->setTranspose (3);
            w->setSetlists ({ { "Main \"one\"", { "Love You", "You Love Me", "Tab\there" }, { 3.5 } }, { "B", {}, {} } });
            return w;
        }();
        return *s;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool loopback = (data[0] & 1) != 0;
    // The socket loop hands on the bytes up to the first zero byte, at most 4095.
    std::string request (reinterpret_cast<const char*> (data + 1), size - 1);
    request = request.substr (0, std::min<size_t> (request.find ('\0'), 4095));

    if (! tavro::test::StrictJson::isValid ("\"" + jsonEscape (request) + "\""))
    {
        std::fprintf (stderr, "not a JSON string: %s\n", tavro::test::StrictJson::check ("\"" + jsonEscape (request) + "\"").c_str());
        std::abort();
    }

    const auto reply = server().respond (request, loopback);
    const auto problem = tavro::test::replyProblem (reply, WebServer::pageHtml);
    if (! problem.empty())
    {
        std::fprintf (stderr, "bad reply: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
