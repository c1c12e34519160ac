#include "remote/HostLabel.h"

std::string hostLabelFor (const std::string& setting)
{
    constexpr size_t maximumLabelBytes = 63;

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
