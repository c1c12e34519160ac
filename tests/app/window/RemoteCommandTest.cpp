// The remote command executor against a recording fake of the main window,
// and the developer frame recorder on a small component.

#include "app/window/DevFrameRecorder.h"
#include "app/window/RemoteCommandParser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Stands in for the main window: each action appends one line of text to calls, so comparing
    // the list checks which actions ran, with which arguments and in what order. The queries
    // answer from fixed or preset values and leave no entry.
    class RecordingTarget : public RemoteCommandTarget
    {
    public:
        std::vector<std::string> calls;
        bool playing = false;
        double rate = 0.0;

        int setlistCount() const override           { return 2; }
        // Valid rows are 0:0 to 0:3 and 1:0. Setlists that do not exist also answer 1, so for
        // "playnow:2:0" row 0 would pass a row check, and only the check against setlistCount can
        // refuse it.
        int songCount (int setlist) const override  { return setlist == 0 ? 4 : 1; }
        bool isPlaying() const override             { return playing; }
        // At 0 the executor falls back to 48000: "seek:12.5" becomes 12.5 * 48000 = 600000, while
        // a rate of 44100 gives 551250.
        double deviceSampleRate() const override    { return rate; }

        void togglePlay() override                  { calls.push_back ("togglePlay"); }
        void stopPlayback() override                { calls.push_back ("stop"); }
        void playNext() override                    { calls.push_back ("next"); }
        void restoreResumeSelection() override      { calls.push_back ("resume"); }
        // One call serves two commands; the play flag picks the logged word, so a case can tell
        // "load" from "playnow".
        void loadOutOfOrder (int s, int r, bool play) override { log (play ? "playnow" : "load", s, r); }
        void queueEntry (int s, int r) override     { log ("queue", s, r); }
        void jumpTo (int s, int r) override         { log ("jump", s, r); }
        void queueSetlistRow (int s, int r) override { log ("queueRow", s, r); }
        void seekToSample (int64_t sample) override { calls.push_back ("seek " + std::to_string (sample)); }
        void startRecording (const std::string& f, int fps, float scale) override
        {
            // Two fixed decimals keep the float comparable as text: a scale held at 0.1 is logged
            // as "0.10".
            calls.push_back ("record " + f + " " + std::to_string (fps) + " " + juce::String (scale, 2).toStdString());
        }
        void stopRecording() override               { calls.push_back ("recordstop"); }
        void clickStrip (int family) override       { calls.push_back ("click " + std::to_string (family)); }
        void backupTo (const std::string& p) override    { calls.push_back ("backup " + p); }
        void restoreFrom (const std::string& p) override { calls.push_back ("restore " + p); }
        void snapshotTo (const std::string& p) override  { calls.push_back ("snapshot " + p); }
        void settingsSnapshot (int page, const std::string& p) override
        {
            calls.push_back ("settings " + std::to_string (page) + " " + p);
        }

    private:
        void log (const char* what, int s, int r) { calls.push_back (std::string (what) + " " + std::to_string (s) + ":" + std::to_string (r)); }
    };

    // Runs one command on a fresh target, so no call or state carries over from one case to the
    // next.
    std::vector<std::string> run (const std::string& command, bool playing = false, double rate = 0.0)
    {
        RecordingTarget target;
        target.playing = playing;
        target.rate = rate;
        runRemoteCommand (command, target);
        return target.calls;
    }

    using Calls = std::vector<std::string>;
}

// An empty list means the command must be ignored. Words match exactly, so "play " and "PLAY" do
// nothing. While stopped, queue turns into playnow and jumpnext into jump. Row numbers must not
// wrap: 4294967296 is 2^32, which cut to 32 bits would be the valid setlist 0.
TEST (RemoteCommands, EachTextDoesWhatItNames)
{
    // Columns are command, playing, device rate and expected calls. Bad or negative seek times go
    // to 0, and 1e300 stops at 9223372036854774784, the largest double below 2^63, since
    // converting a larger one to int64_t is undefined. A record command without numbers gets 20
    // fps and scale 1.00; given ones are held to 1..60 and 0.10..4.00, with nan ending at 0.10.
    const struct { const char* command; bool playing; double rate; Calls calls; } cases[] = {
        { "play", false, 0, { "togglePlay" } },
        { "stop", false, 0, { "stop" } },
        { "next", false, 0, { "next" } },
        { "resume", false, 0, { "resume" } },
        { "play ", false, 0, {} },
        { "PLAY", false, 0, {} },
        { "load:0:3", false, 0, { "load 0:3" } },
        { "playnow:1:0", false, 0, { "playnow 1:0" } },
        { "playnow:0:4", false, 0, {} },
        { "playnow:2:0", false, 0, {} },
        { "playnow:-1:0", false, 0, {} },
        { "playnow:4294967296:0", false, 0, {} },
        { "queue:0:3", true, 0, { "queue 0:3" } },
        { "queue:0:3", false, 0, { "playnow 0:3" } },
        { "jump:0:99", false, 0, {} },
        { "jump:0:2", true, 0, { "jump 0:2" } },
        { "jumpnext:0:1", true, 0, { "queueRow 0:1" } },
        { "jumpnext:0:1", false, 0, { "jump 0:1" } },
        { "jumpnext:5:1", true, 0, {} },
        { "seek:12.5", false, 44100, { "seek 551250" } },
        { "seek:12.5", false, 0, { "seek 600000" } },
        { "seek:nan", false, 0, { "seek 0" } },
        { "seek:inf", false, 0, { "seek 0" } },
        { "seek:0x20", false, 0, { "seek 0" } },
        { "seek:-3", false, 0, { "seek 0" } },
        { "seek:x", false, 0, { "seek 0" } },
        { "seek:1e300", false, 0, { "seek 9223372036854774784" } },
        { "click:7", false, 0, { "click 7" } },
        { "click:0", false, 0, { "click 0" } },
        { "click:8", false, 0, {} },
        { "click:-1", false, 0, {} },
        { "click:x", false, 0, {} },
        { "backupto:/tmp/a b.backup", false, 0, { "backup /tmp/a b.backup" } },
        { "restorefrom:/tmp/r.backup", false, 0, { "restore /tmp/r.backup" } },
        { "snapshot:/tmp/s.png", false, 0, { "snapshot /tmp/s.png" } },
        { "settings:2:/tmp/p.png", false, 0, { "settings 2 /tmp/p.png" } },
        { "settings:x", false, 0, { "settings 0 " } },
        { "record:/tmp/f", false, 0, { "record /tmp/f 20 1.00" } },
        { "record:/tmp/f:10:0.5", false, 0, { "record /tmp/f 10 0.50" } },
        { "record:/tmp/f:0:0", false, 0, { "record /tmp/f 1 0.10" } },
        { "record:/tmp/f:1000:1000", false, 0, { "record /tmp/f 60 4.00" } },
        { "record:/tmp/f:99999999999:nan", false, 0, { "record /tmp/f 60 0.10" } },
        { "record:/tmp/f:-5", false, 0, { "record /tmp/f 1 1.00" } },
        { "recordstop", false, 0, { "recordstop" } },
        { "unknown", false, 0, {} },
    };
    // The command is printed on failure because all the cases share this one check.
    for (const auto& c : cases)
        EXPECT_EQ (run (c.command, c.playing, c.rate), c.calls) << c.command;
}

TEST (DevFrameRecorder, IntervalsNamesAndClamps)
{
    // The interval is 1000 / fps in whole milliseconds, rounded down (3 gives 333, 60 gives 16),
    // after fps is held to 1..60; 0 therefore gives 1000 instead of a division by zero.
    const struct { int fps, ms; } cases[] = { { 20, 50 }, { 10, 100 }, { 1, 1000 }, { 0, 1000 }, { -3, 1000 },
                                              { 2, 500 }, { 3, 333 }, { 60, 16 }, { 1000, 16 } };
    for (const auto& c : cases)
        EXPECT_EQ (DevFrameRecorder::intervalFor (c.fps), c.ms) << c.fps;
    EXPECT_EQ (DevFrameRecorder::frameName (1), "00001.jpg");
    // Five digits is a minimum width: longer numbers are kept whole, not cut.
    EXPECT_EQ (DevFrameRecorder::frameName (123456), "123456.jpg");

    // The folder ends at the first colon. "b" is present but not a number, so the rate falls to
    // the lower limit 1, not to the default of 20.
    const auto record = parseRecordArgument ("a:b:c:d");
    EXPECT_EQ (record.folder, "a");
    EXPECT_EQ (record.fps, 1);
}

namespace
{
    struct Painted : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    };

    // A missing file reads as an empty string, so a CSV that was never written fails the checks on
    // its lines.
    juce::String csvOf (const juce::File& folder) { return folder.getChildFile ("frames.csv").loadFileAsString(); }
}

// The ticks are called by hand, so the frame count does not depend on a message loop or on timing.
// The CSV appears only when the recorder is destroyed, so each read of it comes after that.
TEST (DevFrameRecorder, WritesFramesAndItsCsvWhenItGoes)
{
    // Only the unique name is used; the recorder creates the folder under it, parents included.
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    Painted component;
    component.setSize (40, 30);

    auto recorder = std::make_unique<DevFrameRecorder> (component, folder.getChildFile ("deep/er"), 10, 1000.0f);
    const auto out = folder.getChildFile ("deep/er");
    EXPECT_TRUE (out.isDirectory());
    recorder->timerCallback();
    recorder->timerCallback();
    EXPECT_FALSE (out.getChildFile ("frames.csv").exists());

    const auto image = juce::ImageFileFormat::loadFrom (out.getChildFile ("00002.jpg"));
    EXPECT_EQ (image.getWidth(), 160);     // the scale is held at 4
    EXPECT_EQ (image.getHeight(), 120);

    // A new recording replaces it: the old one's lines come when it goes.
    const auto second = folder.getChildFile ("second");
    // The new recorder is built before the assignment destroys the old one, so both exist for a
    // moment, each with its own folder.
    recorder = std::make_unique<DevFrameRecorder> (component, second, 1, 0.5f);
    // Splitting on "\n" alone keeps each "\r" visible and yields an empty last token: two rows
    // make three entries.
    const auto lines = juce::StringArray::fromTokens (csvOf (out), "\n", "");
    ASSERT_EQ (lines.size(), 3) << csvOf (out);
    EXPECT_TRUE (lines[0].startsWith ("1,") && lines[0].endsWith ("\r"));
    EXPECT_TRUE (lines[1].startsWith ("2,") && lines[1].endsWith ("\r"));
    EXPECT_TRUE (lines[2].isEmpty());
    // The second column exceeds 32 bits, hence the 64-bit read, which stops at the trailing "\r".
    EXPECT_GT (lines[0].fromFirstOccurrenceOf (",", false, false).getLargeIntValue(), (juce::int64) 1600000000000);

    // An empty component still uses up a frame number: this tick gets row 1 in the CSV but no
    // 00001.jpg, and the next one writes 00002.jpg.
    component.setSize (0, 0);
    recorder->timerCallback();      // no 0 x 0 image reaches the JPEG writer
    component.setSize (40, 30);
    recorder->timerCallback();
    // Destroying the recorder writes the CSV that the next checks read.
    recorder.reset();
    EXPECT_EQ (csvOf (second).upToFirstOccurrenceOf (",", false, false), "1");
    // Without the trim, the final line break could count as a further line.
    EXPECT_EQ (juce::StringArray::fromLines (csvOf (second).trim()).size(), 2);
    EXPECT_FALSE (second.getChildFile ("00001.jpg").exists());
    // 40 wide at scale 0.5 gives 20.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (second.getChildFile ("00002.jpg")).getWidth(), 20);
    // The temporary file object deletes a single file, not a filled folder, so the folder is
    // removed here.
    folder.deleteRecursively();
}
