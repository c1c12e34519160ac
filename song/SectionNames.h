#pragma once

#include <optional>
#include <string>

/** Recognition of song sections (verse, chorus, bridge ...) in the texts of
    marker events, in English, Dutch and German words. Pure functions,
    callable from any thread.
*/

/** The section name a marker text stands for, or nothing when the text names
    no section. "Chorus 2:" gives "Chorus 2", "CHORUS" gives "Chorus", and a
    text of the form "12@Name" is taken as the section "Name" whatever it says. */
std::optional<std::string> sectionNameFromMarker (const std::string& text);

/** Turns "Verse-2" into "Verse 2" and an all-capitals text into title case;
    mixed-case and lower-case texts keep their case. */
std::string prettifySectionName (const std::string& text);

/** The text without the C-locale white space (blank, tab, line feed,
    vertical tab, form feed, carriage return) at either end. */
std::string trimWhitespace (const std::string& text);
