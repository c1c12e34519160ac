#include "remote/HostLabel.h"

#include "remote/MdnsResponder.h"

std::string hostLabelFromName (const std::string& webHostName)
{
    // One DNS label: its length byte must stay below the 0xC0 pointer mark.
    constexpr size_t maxLabelBytes = 63;

    std::string label;
    for (const char c : webHostName)
    {
        if (label.size() == maxLabelBytes)
            break;
        if (c >= 'A' && c <= 'Z')
            label += char (c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            label += c;
    }
    return label.empty() ? std::string (MdnsResponder::defaultHostLabel) : label;
}
