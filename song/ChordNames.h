#pragma once

#include <string>

/** Chord symbols: recognising them in texts ("[Am]", "Chord: Dm", "F#7/E"),
    and spelling them in one way, optionally transposed. Every function is
    pure and linear in the text's length, so any text, however long, is safe
    to pass, from any thread.

    The recognised forms, matched against the whole text:
    - bracket form: white space, one of "[({", the chord, one of "])}", white space;
    - prefix form: "chord", "akkoord", "cho" or "ch" in any case, then ":" or "=";
    - chord symbol: N.C. (dots optional) or a root A-G with up to three "#",
      "b" or "c", an optional quality (maj, min, dim, aug, sus, add, m) with
      digits and "+#b()-", and an optional "/" bass note; letters in any case.
*/

/** Transposes and respells a chord: the root and the bass get sharps when the
    root was written with "#", flats otherwise; the rest stays as written.
    "N.C.", "NC" and texts that are no chord come back trimmed but unchanged. */
std::string normaliseChordName (const std::string& name, int transpose);

/** Finds a chord in a text in the bracket or prefix form or, when allowBare is
    set, as the whole text. On success the chord is written to chord. */
bool recogniseChordText (const std::string& text, bool allowBare, std::string& chord);

/** True when the text, trimmed, is one chord symbol. */
bool isChordSymbol (const std::string& text);

/** Semitone 0 to 11 of a note letter (either case) with its accidentals:
    "#" raises, "b" and "c" lower. -1 for a letter that is no note. */
int noteToSemitone (char letter, const std::string& accidentals);

/** "C", "C#" ... or "C", "Db" ...; any semitone, negative ones included. */
std::string semitoneToNoteName (int semitone, bool sharps);

/** The text without blanks, tabs, carriage returns and line feeds at either end. */
std::string trimBlanks (const std::string& text);
