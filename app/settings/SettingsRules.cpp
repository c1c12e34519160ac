/*
 * Translates between routing choices and stored routing codes, and formats the texts the settings
 * window shows. The route functions share one numbering: item ids from 2000 are output pairs, ids
 * from 1000 are single outputs, and smaller ids are fixed choices whose meaning depends on the
 * kind. routeItems assigns those ids, itemToCode turns a chosen one into a code, and codeToItem
 * goes back, checking the result against the items on offer. The functions keep no state between
 * calls; privateMemoryBytes alone reads from the system.
 */
#include "app/settings/SettingsRules.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace SettingsRules
{

// Both flags add an item with id 1, so a caller needing unique ids sets at most one of them, as
// routeItemsFor does.
std::vector<RouteItem> routeItems (const juce::StringArray& outputNames, bool withClickModes, bool withMainOutput)
{
    std::vector<RouteItem> items;
    if (withMainOutput)
        items.push_back ({ "Main output", 1 });
    if (withClickModes)
    {
        items.push_back ({ "Auto (first free pair, else in the main mix)", 1 });
        items.push_back ({ "In the main mix", 2 });
        items.push_back ({ "Split: click left, music (mono) right", 3 });
    }

    // Past 64 outputs nothing is opened, and past 100 a mono code would read as a pair.
    const int n = juce::jmin (outputNames.size(), maxOutputs);
    // Pairs start on even channels only, so an odd last output appears just as a mono. Three
    // outputs give the pair 2000 and the monos 1000, 1001 and 1002.
    for (int c = 0; c + 1 < n; c += 2)
        items.push_back ({ outputNames[c] + " + " + outputNames[c + 1], 2000 + c });
    for (int c = 0; c < n; ++c)
        items.push_back ({ outputNames[c] + " (mono)", 1000 + c });
    return items;
}

std::vector<RouteItem> routeItemsFor (RouteKind kind, const juce::StringArray& outputNames)
{
    return routeItems (outputNames, kind == RouteKind::click, kind == RouteKind::stem);
}

// Ids map to codes by a fixed offset per range: pair 2002 becomes 202 and mono 1005 becomes 105.
// The larger range must be tested first, since a pair id also passes the mono test.
int itemToCode (RouteKind kind, int id)
{
    if (id >= 2000)
        return id - 1800;
    if (id >= 1000)
        return id - 900;
    // Click items 1, 2 and 3 become codes 0, 1 and 2; the clamp turns id 0, a combo box without a
    // selection, into 0 as well.
    if (kind == RouteKind::click)
        return juce::jlimit (0, 2, id - 1);
    if (kind == RouteKind::main)
        return id - 900;
    return 0;
}

// Works out the id the code would have, then looks for it among the items. Code 202 wants item
// 2002, code 105 wants 1005, and click code 2 wants item 3. A main code below 100 wants the first
// pair.
int codeToItem (RouteKind kind, int code, const std::vector<RouteItem>& items)
{
    int wanted = 0;
    if (code >= 200)
        wanted = code + 1800;
    else if (code >= 100)
        wanted = code + 900;
    else if (kind == RouteKind::main)
        wanted = 2000;
    else if (kind == RouteKind::click)
        wanted = code == 1 ? 2 : (code == 2 ? 3 : 1);
    else
        wanted = 1;

    for (const auto& item : items)
        if (item.id == wanted)
            return wanted;

    // A main route has no fixed item to fall back on, so the first one offered is shown: the mono
    // 1000 on a device with a single output, or 0 when there are no outputs.
    if (kind == RouteKind::main)
        return items.empty() ? 0 : items.front().id;
    return 1;
}

// Meant for comparison with an earlier signature. Anything that affects the displayed audio
// choices has to be included here, or a change in it goes unnoticed.
juce::String deviceSignature (const juce::String& typeName, const juce::String& deviceName, double sampleRate,
                              int bufferSize, const juce::StringArray& outputNames, int mainRoute, int clickRoute,
                              const std::array<int, 7>& stemRoutes)
{
    juce::String s;
    s << typeName << "|" << deviceName << "|" << sampleRate << "|" << bufferSize << "|"
      << outputNames.joinIntoString (",") << "|" << mainRoute << "|" << clickRoute << "|";
    for (auto code : stemRoutes)
        s << code << ",";
    return s;
}

// The order of the list decides when several addresses qualify.
juce::String reachableAddress (const juce::Array<juce::IPAddress>& addresses)
{
    for (const auto& a : addresses)
    {
        if (a.isIPv6 || a.isNull())
            continue;
        // Loopback and link-local addresses cannot be reached from a phone.
        if (a.address[0] == 127 || (a.address[0] == 169 && a.address[1] == 254))
            continue;
        return a.toString();
    }
    return {};
}

juce::String webLabelText (const juce::String& key, const juce::String& hostLabel, const juce::String& portSuffix,
                           const juce::String& address)
{
    if (key.isEmpty())
        return "Empty: the web page is view-only and can never control Tavro.";

    const auto shownAddress = address.isEmpty() ? juce::String ("<ip>") : address;
    return "Remote control: http://" + hostLabel + ".local" + portSuffix + "/?key=" + key
         + "  (or http://" + shownAddress + portSuffix + "/?key=" + key + ")  Without the key: view only.";
}

juce::String memoryText (int64_t bytes)
{
    if (bytes < 0)
        return "-";
    // Rounding comes before the choice of unit, so 1023.6 MiB counts as 1024 and shows as "1.0
    // GB", not "1024 MB".
    const auto mib = (int64_t) std::llround ((double) bytes / (1024.0 * 1024.0));
    if (mib < 1024)
        return juce::String (mib) + " MB";
    return juce::String ((double) mib / 1024.0, 1) + " GB";
}

juce::String infoText (const juce::String& version, const juce::String& buildDate, const juce::String& address,
                       int webPort, const juce::String& memory)
{
    return "Version " + version + "    built " + buildDate + "\n"
         + "IP address " + (address.isEmpty() ? juce::String ("-") : address) + "    web port " + juce::String (webPort) + "\n"
         + "Memory " + memory;
}

juce::String lastControllerText (int number, int value)
{
    if (number < 0)
        return {};
    return "CC" + juce::String (number).paddedLeft ('0', 2) + ":" + juce::String (value);
}

// Adds the two figures, which the kernel gives in kB: 8 and 120 make 128 * 1024 = 131072 bytes.
int64_t privateBytesFromSmapsRollup (const std::string& text)
{
    std::istringstream lines (text);
    std::string line;
    int64_t kib = 0;
    int found = 0;
    while (std::getline (lines, line))
    {
        for (const char* key : { "Private_Clean:", "Private_Dirty:" })
        {
            const std::string k (key);
            // The key must open the line, colon included, so a longer field name does not match.
            if (line.compare (0, k.size(), k) != 0)
                continue;
            std::istringstream value (line.substr (k.size()));
            int64_t v = -1;
            // A field without a readable, non-negative number is not counted, which makes the
            // whole result -1 rather than a partial sum.
            if (value >> v && v >= 0)
            {
                kib += v;
                ++found;
            }
        }
    }
    return found == 2 ? kib * 1024 : -1;
}

// Where the file cannot be opened, as on systems without this Linux interface, the -1 reaches
// memoryText as "unknown" and shows as "-".
int64_t privateMemoryBytes()
{
    std::ifstream file ("/proc/self/smaps_rollup");
    if (! file)
        return -1;
    std::stringstream text;
    text << file.rdbuf();
    return privateBytesFromSmapsRollup (text.str());
}

} // namespace SettingsRules
