#pragma once

// Reading a request line: its target and the three ways its query parameters
// are found. Each reader returns the empty text for a missing parameter.
// Plain functions; any thread.

#include <optional>
#include <string>

/** The text between the first and the second blank (to the end without a second). */
std::string requestTarget (const std::string& request);

/** '+' as a blank, '%' and two hexadecimal digits as that byte, any other '%' kept. */
std::string urlDecode (const std::string& value);

/** In the target after its first '?', the first '&'-separated pair starting
    with name and '=', URL-decoded. */
std::string queryParameter (const std::string& target, const std::string& name);

/** The first "?name=", else the first "&name=" anywhere in the target, up to
    the next '&', URL-decoded. */
std::string findQueryParameter (const std::string& target, const std::string& name);

/** The first "name=" anywhere in the target (also inside another name),
    up to the next '&', not decoded. */
std::string rawQueryParameter (const std::string& target, const std::string& name);
