#pragma once

#include <iosfwd>
#include <string>

/** Turns the text byte notation of a MIDI file (hexadecimal, binary, decimal,
    variable-length, pitch-bend, tempo, character and string tokens, one or
    more per line) into the bytes it spells out.

    Errors are written to the standard error stream; conversion stops at the
    first failing line and the bytes written before it stay in the output.
*/
class MidiTextConverter
{
public:
    /** Converts every line of text; false when a line fails. */
    static bool convert (std::istream& text, std::ostream& bytes);

    /** Converts one line (without its line feed); lineNumber counts from 1. */
    static bool convertLine (const std::string& line, int lineNumber, std::ostream& bytes);
};
