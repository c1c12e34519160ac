#pragma once

// The host label the responder answers for and the window shows: one rule,
// so the name shown is the name answered.

#include <string>

/** The label in "<label>.local": the ASCII letters, digits and '-' of
    webHostName, lower-cased, in order, at most 63 bytes (one DNS label);
    "tavro" when none remains. Any thread. */
std::string hostLabelFromName (const std::string& webHostName);
