#pragma once

// The multicast-DNS host label: the one rule that turns the setting
// webHostName into the label the responder answers and the window shows.

#include <string>

/** The built-in label, used when the setting gives no usable character. */
inline constexpr const char* defaultHostLabel = "tavro";

/** The setting's ASCII letters, digits and '-' in order, lower-cased, cut to
    the 63 bytes a DNS label holds; the default label when none remains.
    Any thread. */
std::string hostLabelFor (const std::string& setting);

/** The label a responder takes after number - 1 conflicts: the label itself
    for 1, else "<label>-<number>", the label cut so that the whole fits the
    63 bytes of a DNS label. Any thread. */
std::string numberedHostLabel (const std::string& label, int number);
