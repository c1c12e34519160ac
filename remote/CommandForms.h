#pragma once

// The forms of remote-control command arguments, read one way by the web
// server's check and by the main window's executor. Plain functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

/** A setlist index and a row, as a command names them. */
struct SetlistRow
{
    int setlist = 0;
    int row = 0;
};

/** Reads "S:R" from the start of a text: each number optionally preceded by
    blank space and a sign, the ':' right after the first number, anything
    after the second number ignored. Empty when the form does not match or a
    number does not fit an int (no wrapping: "4294967297:0" is no form). */
std::optional<SetlistRow> parseSetlistRow (const std::string& text);

/** The leading integer of a text (blank space and a sign allowed, the rest
    ignored); empty without digits or outside the int range. */
std::optional<int> parseLeadingInt (const std::string& text);

/** The decimal number at the start of a text: blank space, a sign, digits
    with an optional fraction and exponent. 0 when no decimal number starts
    there; "nan", "inf" and hexadecimal forms are no numbers here. A value
    too large for a double gives the largest finite value with the sign, one
    too small gives 0, whichever way the digits and the exponent make it. */
double parseDecimalSeconds (const std::string& text);

/** The sample a seek in seconds at a rate reaches, clamped to 0 .. the
    largest int64 before the conversion, truncated toward zero. */
int64_t secondsToSampleTarget (double seconds, double rate);

/** The commands the server hands on: "play", "stop", "next", "resume";
    "load:", "playnow:", "queue:", "jump:", "jumpnext:" with S:R, both at
    least 0; with developer commands allowed, any text starting "seek:",
    "snapshot:", "settings:", "record:", "click:", "backupto:",
    "restorefrom:", or exactly "recordstop". */
bool isAcceptedCommand (const std::string& command, bool developerCommandsAllowed);
