// The JSON documents byte for byte, the revision rules and the song cache.

#include "remote/WebServer.h"
#include "song/MidiFileReader.h"
#include "song/Song.h"
#include "tests/support/MidiFileBuilder.h"
#include "tests/support/StrictJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using tavro::test::StrictJson;

namespace
{
    // The times of the tempo and signature entries follow from the ticks: 192 ticks are two
    // quarters, 1 second at 120 beats a minute, and the next 192 take 1.333333 seconds at 90,
    // which puts tick 384 at 2.333333.
    std::shared_ptr<const Song> smallSong (double rate = 44100.0)
    {
        Song s;
        s.path = "/music/set/My Song.final.mid";
        s.ticksPerQuarterNote = 96;
        s.sampleRate = rate;
        s.tempo = { { 0, 0.0, 120.0 }, { 192, 1.0, 90.0 } };
        s.timeSignatures = { { 0, 0.0, 4, 4 }, { 384, 2.333333, 3, 8 } };
        s.events.push_back ({ 0, 0.0, 0, 1, { 0x90, 60, 100 } });
        s.events.push_back ({ 480, 3.5, (int64_t) (3.5 * rate), 1, { 0x80, 60, 0 } });
        SongLyric l;
        l.seconds = 0.5; l.line = 0; l.startsNewWord = true; l.startsNewLine = true; l.text = "Hel";
        s.lyrics.push_back (l);
        // The same object is changed and pushed again, so what is not set here, such as the line,
        // carries over from the first lyric.
        l.seconds = 0.75; l.startsNewWord = false; l.startsNewLine = false; l.endsWord = true; l.endsLine = true;
        l.text = "lo \"you\"";
        s.lyrics.push_back (l);
        SongChord c;
        c.startSeconds = 0.0; c.endSeconds = 2.0; c.name = "C";
        s.chords.push_back (c);
        c.startSeconds = 2.0; c.endSeconds = 4.25; c.name = "Am7";
        s.chords.push_back (c);
        s.markers.push_back ({ 0, 0.0, "Intro" });
        return std::make_shared<const Song> (std::move (s));
    }
}

TEST (SongDocument, BeforeAnySong)
{
    WebServer server;
    // Without a song the revisions start at 1, the duration is a bare 0, and the timing keys (ppq,
    // tempo, sigs and sections) are left out altogether.
    EXPECT_EQ (server.buildSongJson(), "{\"rev\":1,\"songRev\":1,\"song\":\"\",\"duration\":0,\"lyrics\":[],\"chords\":[]}");
    EXPECT_EQ (server.buildStateJson (false),
               "{\"rev\":1,\"songRev\":1,\"position\":0.000000,\"playing\":false,\"transpose\":0,\"next\":\"\",\"control\":false}");
}

TEST (SongDocument, ByteExactForAGeneratedSong)
{
    WebServer server;
    server.setSong (smallSong());
    // The name is the file name without its last extension, so ".final" stays. The duration is
    // 4.25, the end of the last chord, which lies after the last event at 3.5. Any change of key
    // order, spacing or number of decimals fails this test.
    const std::string expected =
        "{\"rev\":2,\"songRev\":2,\"song\":\"My Song.final\",\"duration\":4.250000,\"ppq\":96,"
        "\"tempo\":[[0,0.000000,120.000000],[192,1.000000,90.000000]],"
        "\"sigs\":[[0,4,4],[384,3,8]],"
        "\"sections\":[{\"time\":0.000000,\"name\":\"Intro\"}],"
        "\"lyrics\":[{\"time\":0.500000,\"line\":0,\"startsNewWord\":true,\"endsWord\":false,\"startsNewLine\":true,"
        "\"endsLine\":false,\"text\":\"Hel\"},{\"time\":0.750000,\"line\":0,\"startsNewWord\":false,\"endsWord\":true,"
        "\"startsNewLine\":false,\"endsLine\":true,\"text\":\"lo \\\"you\\\"\"}],"
        "\"chords\":[{\"time\":0.000000,\"end\":2.000000,\"label\":\"C\"},{\"time\":2.000000,\"end\":4.250000,\"label\":\"Am7\"}]}";
    const auto first = server.buildSongJson();
    EXPECT_EQ (first, expected);
    EXPECT_TRUE (StrictJson::isValid (first)) << StrictJson::check (first);
    EXPECT_EQ (server.buildSongJson(), first);   // from the cache
}

TEST (SongDocument, StrictUtf8ForTextTheSongReaderLetThrough)
{
    // The reader keeps MIDI text its loose rule calls UTF-8: a surrogate,
    // a code point above U+10FFFF and an overlong form in lyrics and a marker.
    const auto folder = std::filesystem::temp_directory_path() / ("tavro-utf8-" + std::to_string (getpid()));
    // The process id in the folder name keeps test runs that overlap from writing to, or removing,
    // each other's files.
    std::filesystem::create_directories (folder);
    tavro::test::MidiFileBuilder file (1, 96);
    file.track().tempo (0, 500000).text (0, 0x06, "Verse \xed\xa0\x80")
        .text (0, 0x05, "Hel\xed\xa0\x80").text (48, 0x05, "lo\xf4\x90\x80\x80/")
        .text (48, 0x05, "\xe0\x80\xaf\xc3\xa9").noteOn (0, 0, 60, 100).noteOff (96, 0, 60).endOfTrack();
    const auto path = file.writeTo ((folder / "Song \xed\xb2\x80.mid").string());
    MidiFileReader reader;
    auto song = std::make_shared<const Song> (reader.read (path, 44100.0));
    std::filesystem::remove_all (folder);
    // Makes sure that the malformed bytes really got through the reader. If it cleaned them up,
    // the checks on the document would pass without testing the server.
    ASSERT_EQ (song->lyrics.size(), 3u);
    ASSERT_EQ (song->lyrics[0].text, "Hel\xed\xa0\x80");

    WebServer server;
    server.setSong (song);
    const auto reply = server.respond ("GET /api/song HTTP/1.1", false);
    const auto bodyAt = reply.find ("\r\n\r\n");
    ASSERT_NE (bodyAt, std::string::npos);
    // The body starts after the blank line, whose four characters are skipped.
    const auto body = reply.substr (bodyAt + 4);
    EXPECT_TRUE (StrictJson::isValid (body)) << StrictJson::check (body);
    // U+FFFD in UTF-8, expected once for each malformed byte and not once per sequence: the three
    // bytes of the surrogate give three of them. The valid two-byte character right after the
    // overlong form must survive.
    const std::string r = "\xef\xbf\xbd";
    EXPECT_NE (body.find ("\"text\":\"Hel" + r + r + r + "\""), std::string::npos) << body;
    EXPECT_NE (body.find ("\"text\":\"" + r + r + r + "\xc3\xa9\""), std::string::npos) << body;
    EXPECT_NE (body.find ("\"song\":\"Song " + r + r + r + "\""), std::string::npos) << body;
}

TEST (SongDocument, TitleTransposeAndTimingFlag)
{
    WebServer server;
    Song s = *smallSong();
    // Without timing the signatures must come out as an empty list, although the song still has
    // two.
    s.hasTiming = false;
    s.path = "C:\\songs\\.hidden";
    // A backslash separates folders as a slash does, and a dot at the start of the name does not
    // begin an extension; otherwise the title would be empty.
    server.setSong (std::make_shared<const Song> (s));
    auto doc = server.buildSongJson();
    EXPECT_NE (doc.find ("\"song\":\".hidden\""), std::string::npos) << doc;
    EXPECT_NE (doc.find ("\"sigs\":[]"), std::string::npos);

    server.setSongTitle ("Tab\there \x01 \\ \"q\" caf\xc3\xa9");
    doc = server.buildSongJson();
    EXPECT_NE (doc.find ("\"song\":\"Tab\\there \\u0001 \\\\ \\\"q\\\" caf\xc3\xa9\""), std::string::npos) << doc;
    EXPECT_NE (doc.find ("\"rev\":3,"), std::string::npos);

    // Only the chord labels move: C goes up two semitones to D, Am7 to Bm7, with the suffix kept.
    server.setTranspose (2);
    doc = server.buildSongJson();
    EXPECT_NE (doc.find ("\"rev\":4,"), std::string::npos);
    EXPECT_NE (doc.find ("\"label\":\"D\""), std::string::npos) << doc;
    EXPECT_NE (doc.find ("\"label\":\"Bm7\""), std::string::npos) << doc;
}

TEST (Revisions, OnlyNewSongsTitlesAndTransposesCount)
{
    WebServer server;
    // Reads both numbers back out of the state document; 6 and 10 are the lengths of the quoted
    // keys with their colon. The opening quote keeps the search for rev from stopping inside
    // songRev.
    const auto revs = [&]
    {
        const auto doc = server.buildStateJson (false);
        const auto rev = std::stoi (doc.substr (doc.find ("\"rev\":") + 6));
        const auto songRev = std::stoi (doc.substr (doc.find ("\"songRev\":") + 10));
        return std::make_pair (rev, songRev);
    };
    using P = std::pair<int, int>;
    EXPECT_EQ (revs(), (P { 1, 1 }));
    // Taking the song away counts as a new song too, so both numbers rise.
    server.setSong (nullptr);
    EXPECT_EQ (revs(), (P { 2, 2 }));
    server.setSongTitle ("A");
    server.setSongTitle ("A");
    EXPECT_EQ (revs(), (P { 3, 2 }));
    // 0 is already the value, and setting a value again does not count, as with the repeated title
    // above.
    server.setTranspose (0);
    EXPECT_EQ (revs(), (P { 3, 2 }));
    server.setTranspose (-3);
    server.setTranspose (-3);
    EXPECT_EQ (revs(), (P { 4, 2 }));
    server.setPosition (100);
    server.setPlayState (true, "x");
    server.setSetlistPosition ({});
    EXPECT_EQ (revs(), (P { 4, 2 }));
    // Here rev has counted two songs, one title and one transpose on top of its start at 1,
    // songRev only the two songs.
    server.setSong (smallSong());
    EXPECT_EQ (revs(), (P { 5, 3 }));
}

TEST (StateDocument, PositionRemainingAndControl)
{
    WebServer server;
    // Positions are in samples, and one before the start is reported as 0.
    server.setPosition (-5);
    EXPECT_NE (server.buildStateJson (false).find ("\"position\":0.000000"), std::string::npos);
    // Before any song the server reckons with 48000 samples a second, so this is half a second.
    // Once a song is set its own rate applies, and 44100 samples make one second.
    server.setPosition (24000);
    EXPECT_NE (server.buildStateJson (false).find ("\"position\":0.500000"), std::string::npos);
    server.setSong (smallSong (44100.0));
    server.setPosition (44100);
    server.setPlayState (true, "Next \"one\"");
    SetlistPosition where;
    where.remaining = 125.5;
    where.remainingApprox = true;
    where.resumeLabel = "Main (after #2)";
    server.setSetlistPosition (where);
    // Having a key set does not open the control part. The argument of buildStateJson decides:
    // with false the document says control is false and leaves out the families and the resume
    // label.
    server.setControlKey ("k");

    EXPECT_EQ (server.buildStateJson (false),
               "{\"rev\":2,\"songRev\":2,\"position\":1.000000,\"playing\":true,\"transpose\":0,"
               "\"next\":\"Next \\\"one\\\"\",\"remaining\":125.500000,\"remainingApprox\":true,\"control\":false}");
    const auto withKey = server.buildStateJson (true);
    // The resume label must be the last key, right after the families list has closed.
    const std::string tail = "}],\"resume\":\"Main (after #2)\"}";
    EXPECT_EQ (withKey.substr (withKey.size() - tail.size()), tail) << withKey;
    EXPECT_NE (withKey.find ("\"control\":true,\"families\":[{\"volume\":127,"), std::string::npos) << withKey;
    EXPECT_TRUE (StrictJson::isValid (withKey));
}

TEST (FamiliesDocument, VolumesLevelsNamesAndSources)
{
    WebServer server;
    // Volumes are held to 0 to 127, so 200 is reported as 127 and -5 as 0.
    int volumes[8] = { 200, -5, 64, 0, 1, 2, 3, 127 };
    bool enabled[8] = { true, false, true, true, true, true, true, false };
    server.setFamilyMix (volumes, enabled);
    // Levels become whole percentages, rounded: 0.994 gives 99 and 0.995 gives 100. Values above 1
    // end at 100, while negative ones and NaN give 0, which keeps the document valid JSON.
    float levels[8] = { 0.0f, 0.5f, 0.994f, 0.995f, 1.0f, 7.0f, -1.0f, std::nanf ("") };
    // Bit 0 of the mask marks the first family as audio. The others report midi, apart from the
    // last, which is the click.
    server.setLevels (levels, 0b00000001);
    std::string names[8] = { "Drums \"kit\"", "", "", "", "", "", "", "Click" };
    server.setFamilyNames (names);

    EXPECT_EQ (server.buildFamiliesJson(),
               "{\"families\":["
               "{\"volume\":127,\"enabled\":true,\"level\":0,\"name\":\"Drums \\\"kit\\\"\",\"source\":\"audio\"},"
               "{\"volume\":0,\"enabled\":false,\"level\":50,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":64,\"enabled\":true,\"level\":99,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":0,\"enabled\":true,\"level\":100,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":1,\"enabled\":true,\"level\":100,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":2,\"enabled\":true,\"level\":100,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":3,\"enabled\":true,\"level\":0,\"name\":\"\",\"source\":\"midi\"},"
               "{\"volume\":127,\"enabled\":false,\"level\":0,\"name\":\"Click\",\"source\":\"click\"}]}");
}

TEST (SetlistDocument, RowsCurrentAndMissingLengths)
{
    WebServer server;
    EXPECT_EQ (server.buildSetlistJson(), "{\"ok\":false,\"error\":\"no setlist\"}");

    // The third list has two titles and one length, so its second row must report -1 for the
    // length it lacks.
    server.setSetlists ({ { "A", { "One" }, { 61.0 } }, { "B", {}, {} }, { "C", { "x", "y\\z" }, { 3.25 } } });
    SetlistPosition where;
    where.selectedSetlist = 2;
    server.setSetlistPosition (where);
    // No list is playing, so the selected one is shown, current is -1 and the remaining time is
    // left out.
    EXPECT_EQ (server.buildSetlistJson(),
               "{\"ok\":true,\"setlist\":2,\"name\":\"C\",\"current\":-1,\"rows\":["
               "{\"title\":\"x\",\"seconds\":3.250000},{\"title\":\"y\\\\z\",\"seconds\":-1.000000}]}");

    where.setlist = 1;
    where.row = 4;
    where.remaining = 0.0;
    // A playing list goes before the selected one, which is still 2. The row is passed on as given
    // even though this list has none, and a remaining time of 0 is a known time and gets written.
    server.setSetlistPosition (where);
    EXPECT_EQ (server.buildSetlistJson(),
               "{\"ok\":true,\"setlist\":1,\"name\":\"B\",\"current\":4,\"remaining\":0.000000,\"remainingApprox\":false,\"rows\":[]}");

    where.setlist = -1;
    where.selectedSetlist = 3;
    // With nothing playing and a selection one past the last of three lists, the answer is the
    // same error as with no lists at all.
    server.setSetlistPosition (where);
    EXPECT_EQ (server.buildSetlistJson(), "{\"ok\":false,\"error\":\"no setlist\"}");
}

TEST (SongDocument, TheSharedReplyIsMadeOncePerRev)
{
    WebServer server;
    server.setSong (smallSong());
    const auto first = server.sharedReply ("GET /api/song HTTP/1.1", false);
    // Compares pointers, not text: the second request must get the very same reply object,
    // although its path and flag differ.
    EXPECT_EQ (server.sharedReply ("GET /api/songs HTTP/1.1", true), first);
    EXPECT_EQ (*first, server.respond ("GET /api/song HTTP/1.1", false));
    server.setTranspose (1);
    const auto second = server.sharedReply ("GET /api/song HTTP/1.1", false);
    // The first reply is still held here, so its address cannot have been used again and unequal
    // pointers do mean a new object.
    EXPECT_NE (second, first);
    EXPECT_NE (second->find ("\"label\":\"Db\""), std::string::npos) << *second;
    EXPECT_EQ (*server.sharedReply ("GET /api/state", false), server.respond ("GET /api/state", false));
}
