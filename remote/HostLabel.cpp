#include "remote/HostLabel.h"

namespace
{
    constexpr size_t maximumLabelBytes = 63;
}

std::string hostLabelFor (const std::string& setting)
{
    std::string label;
    for (const char c : setting)
    {
        if (label.size() == maximumLabelBytes)
            break;
        if (c >= 'A' && c <= 'Z')
            label += static_cast<char> (c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            label += c;
    }
    return label.empty() ? std::string (defaultHostLabel) : label;
}

std::string numberedHostLabel (const std::string& label, int number)
{
    if (number <= 1)
        return label;
    const std::string suffix = "-" + std::to_string (number);
    return label.substr (0, maximumLabelBytes - suffix.size()) + suffix;
}
