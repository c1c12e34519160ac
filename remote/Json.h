#pragma once

// The two text forms every JSON document of the web server is written with.
// Plain functions without state; any thread.

#include <string>

/** The bytes of a UTF-8 text as they go between the quotes of a JSON string:
    \b \t \n \f \r \" \\ by name, other bytes below 0x20 as \u00xx, every
    other byte (0x7F and well-formed multi-byte sequences too) unchanged. A
    byte sequence that is not well-formed UTF-8 (a surrogate, a code point
    above U+10FFFF, an overlong or a cut-off form) becomes U+FFFD, one for
    each longest start that could have become a character, so that every
    document is UTF-8 to a strict reader. */
std::string jsonEscape (const std::string& text);

/** A real number with exactly six decimals and a point ("12.500000"), in any
    locale; a value that is not finite is written 0.000000. */
std::string formatFixed (double value);
