/*
 * Checks how the command line is read and how the main window words a few texts and picks its
 * controller input. The line is one string: tokenize() splits it, asksForHeadlessRender() judges
 * the tokens, and firstSongFile() takes the raw line and looks at the disk. The MainComponent
 * functions are called without an object, so no window is needed.
 */
#include "app/shell/CommandLine.h"
#include "app/window/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
    // createTempFile() just picks a free name, so the constructor makes the folder itself. The
    // destructor removes it with its contents, also when an ASSERT leaves the test early.
    struct TempFolder
    {
        juce::File folder = juce::File::createTempFile ("tavro-cmdline");
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
    };
}

TEST (CommandLine, Tokens)
{
    struct Case { const char* line; std::vector<juce::String> tokens; };
    // Blanks, tabs and line ends separate tokens, except between quotes. The quotes stay in the
    // token, wherever they stand in it, and one that is not closed holds everything to the end of
    // the line.
    const Case cases[] = {
        { "", {} },
        { "a b", { "a", "b" } },
        { "  a\t\tb\r\nc  ", { "a", "b", "c" } },
        { "\"/my folder/x.sf2\" out", { "\"/my folder/x.sf2\"", "out" } },
        { "pre\"fix and\"post x", { "pre\"fix and\"post", "x" } },
        { "\"unclosed quote", { "\"unclosed quote" } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto tokens = CommandLine::tokenize (c.line);
        // The sizes must agree before the loop uses the same index in both lists.
        ASSERT_EQ (tokens.size(), (int) c.tokens.size());
        for (int i = 0; i < tokens.size(); ++i)
            EXPECT_EQ (tokens[i], c.tokens[(size_t) i]);
    }
    EXPECT_EQ (CommandLine::unquote ("\"/my folder/x.sf2\""), "/my folder/x.sf2");
    EXPECT_EQ (CommandLine::unquote ("plain"), "plain");
}

TEST (CommandLine, HeadlessRenderNeedsThreeTokensAfterTheKeyword)
{
    struct Case { const char* line; bool render; };
    // The keyword may follow other tokens but must match in case and stand without quotes. Three
    // tokens have to come after it: "a.sf2 out" is two and gives false, while "--demo" counts as a
    // third.
    const Case cases[] = {
        { "--render-internal a.sf2 out", false },
        { "--render-internal a.sf2 out --demo", true },
        { "--render-internal a.sf2 out song.mid", true },
        { "x --render-internal \"a b.sf2\" out song.mid", true },
        { "song.mid", false },
        { "--RENDER-INTERNAL a.sf2 out song.mid", false },
        { "\"--render-internal\" a.sf2 out song.mid", false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (CommandLine::asksForHeadlessRender (CommandLine::tokenize (c.line)), c.render);
    }
}

TEST (CommandLine, FirstSongFileSkipsWhatIsNotASong)
{
    TempFolder temp;
    // Three ways not to be a song: this file exists with the wrong extension, the folder has the
    // right extension but is no file, and the third path in the line does not exist. The song
    // comes last, so each of them has to be passed over.
    auto text = temp.folder.getChildFile ("notes.txt");
    auto song = temp.folder.getChildFile ("My Song.MID");
    auto sub = temp.folder.getChildFile ("folder.mid");
    ASSERT_TRUE (text.replaceWithText ("x"));
    ASSERT_TRUE (song.replaceWithText ("x"));
    ASSERT_TRUE (sub.createDirectory());

    // The song's name has a blank in it, so it needs the quotes to stay one token.
    const auto line = text.getFullPathName() + " " + sub.getFullPathName() + " /no/such/file.mid \""
                      + song.getFullPathName() + "\"";
    EXPECT_EQ (CommandLine::firstSongFile (line), song);
    EXPECT_EQ (CommandLine::firstSongFile (text.getFullPathName()), juce::File());

    for (auto* extension : { "midi", "kar", "tavro", "Kar" })
    {
        auto other = temp.folder.getChildFile (juce::String ("s.") + extension);
        ASSERT_TRUE (other.replaceWithText ("x"));
        EXPECT_EQ (CommandLine::firstSongFile (other.getFullPathName()), other);
    }
}

TEST (MainComponentText, SoundFontButtonCutsLongNames)
{
    // 23 letters and ".sf2" make 27 characters, the longest name shown whole. At 28 the first 24
    // are kept and "..." is added, which comes to 27 again.
    const juce::String name27 = juce::String::repeatedString ("a", 23) + ".sf2";
    const juce::String name28 = juce::String::repeatedString ("b", 24) + ".sf2";
    ASSERT_EQ (name27.length(), 27);
    EXPECT_EQ (MainComponent::soundFontButtonText (name27), name27);
    EXPECT_EQ (MainComponent::soundFontButtonText (name28), juce::String::repeatedString ("b", 24) + "...");
}

TEST (MainComponentText, RemotePageAddress)
{
    EXPECT_EQ (MainComponent::remotePageAddress ("", "", false), "http://localhost/");
    // A key is given but the last argument is false, so it must not appear in the address. The
    // next line is the reverse: a key is asked for but empty, and no "?key=" is added.
    EXPECT_EQ (MainComponent::remotePageAddress (":8888", "secret", false), "http://localhost:8888/");
    EXPECT_EQ (MainComponent::remotePageAddress ("", "", true), "http://localhost/");

    // A blank, "&" or "=" left as it is would break up the query, so the key must contain none of
    // them once escaped and must come back unchanged when unescaped.
    const auto withKey = MainComponent::remotePageAddress (":8888", "a b&c=d", true);
    ASSERT_TRUE (withKey.startsWith ("http://localhost:8888/?key="));
    const auto escaped = withKey.fromFirstOccurrenceOf ("?key=", false, false);
    EXPECT_FALSE (escaped.containsAnyOf (" &="));
    EXPECT_EQ (juce::URL::removeEscapeChars (escaped), "a b&c=d");
}

TEST (MainComponentText, ControllerInputChoice)
{
    // With no stored choice the nanoKONTROL2 is recognised by its name and its identifier is
    // returned. A stored choice wins over that, even an empty one.
    const std::vector<MidiDevices::Device> devices { { "Keyboard", "kbd", {} }, { "nanoKONTROL2 MIDI 1", "nano", {} } };
    const std::vector<MidiDevices::Device> keyboardOnly { { "Keyboard", "kbd", {} } };

    EXPECT_EQ (MainComponent::chooseControllerInput (false, {}, devices), "nano");
    EXPECT_EQ (MainComponent::chooseControllerInput (true, {}, devices), "");   // stored empty: none
    EXPECT_EQ (MainComponent::chooseControllerInput (true, "kbd", devices), "kbd");
    EXPECT_EQ (MainComponent::chooseControllerInput (false, {}, keyboardOnly), "");
}
