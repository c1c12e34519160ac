/*
 * Cuts a command line into tokens and looks in them for a song file or a render request.
 * firstSongFile starts from the raw text and goes through tokenize and unquote, while
 * asksForHeadlessRender takes tokens that are already split.
 */
#include "app/shell/CommandLine.h"

namespace CommandLine
{

juce::StringArray tokenize (const juce::String& commandLine)
{
    juce::StringArray tokens;
    juce::String current;
    bool inQuotes = false;

    for (auto c : commandLine)
    {
        // The quote only flips the state and is then added like other characters, so the text a "b
        // c" gives the tokens a and "b c", quotes included. A quote that is never closed keeps the
        // rest of the line in one token.
        if (c == '"')
            inQuotes = ! inQuotes;

        if (! inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
        {
            if (current.isNotEmpty())
                tokens.add (current);
            current.clear();
            continue;
        }
        current += juce::String::charToString (c);
    }

    if (current.isNotEmpty())
        tokens.add (current);
    return tokens;
}

juce::String unquote (const juce::String& token)
{
    auto text = token;
    if (text.startsWithChar ('"'))
        text = text.substring (1);
    if (text.endsWithChar ('"'))
        text = text.dropLastCharacters (1);
    return text;
}

juce::File firstSongFile (const juce::String& commandLine)
{
    for (auto& token : tokenize (commandLine))
    {
        const auto path = unquote (token);
        if (path.isEmpty())
            continue;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (! file.existsAsFile())
            continue;

        const auto extension = file.getFileExtension().toLowerCase();
        if (extension == ".mid" || extension == ".midi" || extension == ".kar" || extension == ".tavro")
            return file;
    }
    return {};
}

bool asksForHeadlessRender (const juce::StringArray& tokens)
{
    const int keyword = tokens.indexOf ("--render-internal");
    // The keyword counts as one of the four, so after a true result the indices keyword + 1 to
    // keyword + 3 exist.
    return keyword >= 0 && tokens.size() - keyword >= 4;
}

} // namespace CommandLine
