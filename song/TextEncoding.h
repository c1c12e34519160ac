#pragma once

#include <string>

/** The two text encodings found in MIDI files: UTF-8, and Windows-1252 from
    older sequencers and karaoke files. Pure functions, callable from any thread.
*/

/** True when the bytes form UTF-8 by the loose rule the song reader uses:
    lead bytes C2-DF, E0-EF and F0-F4 with 1, 2 or 3 continuation bytes
    (80-BF). Overlong three- and four-byte forms and surrogates pass. */
bool isValidUtf8 (const std::string& text);

/** The text with every byte that does not begin a well-formed UTF-8 sequence
    (no overlong forms, surrogates or code points above U+10FFFF, no cut-off
    sequence) replaced by U+FFFD; well-formed text comes back unchanged. */
std::string withInvalidUtf8Replaced (const std::string& text);

/** Converts Windows-1252 bytes to UTF-8. The five bytes the code page leaves
    unassigned (81, 8D, 8F, 90, 9D) become the code points of the same value. */
std::string cp1252ToUtf8 (const std::string& text);
