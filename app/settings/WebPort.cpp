/*
 * Turns the text of an environment variable into a port, with a fallback instead of an error, and
 * a port into the end of a web address.
 */
#include "app/settings/WebPort.h"

#include "remote/WebServer.h"

#include <cctype>

int webPortFromEnvironment (const char* value)
{
    constexpr int defaultPort = 80;
    constexpr long highestPort = 65535;

    if (value == nullptr)
        return defaultPort;

    const char* p = value;
    // The cast matters here and for isdigit: both are undefined for the negative values that
    // non-ASCII bytes have where char is signed.
    while (std::isspace (static_cast<unsigned char> (*p)))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');

    long number = 0;
    bool tooLarge = false;
    for (; std::isdigit (static_cast<unsigned char> (*p)); ++p)
    {
        // Stop counting past the highest port so a long number cannot wrap around.
        if (! tooLarge)
        {
            number = number * 10 + (*p - '0');
            tooLarge = number > highestPort;
        }
    }

    // " +8080x" gives 8080, while "-5", "70000" and "abc" give 80.
    if (negative || tooLarge || number < 1)
        return defaultPort;
    return static_cast<int> (number);
}

std::string webPortSuffixFor (int port)
{
    return port == 80 ? std::string() : ":" + std::to_string (port);
}

std::string webPortSuffix()
{
    return webPortSuffixFor (publishedWebPort.load());
}
