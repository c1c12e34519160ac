#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** What the settings window decides, apart from its widgets: the items of
    the routing choices and their codes, the signature that tells when the
    audio choices need rebuilding, and the texts of its labels. Pure
    functions, any thread (privateMemoryBytes reads /proc).
*/
namespace SettingsRules
{
    /** The routing choices open at most this many outputs. */
    constexpr int maxOutputs = 64;

    struct RouteItem
    {
        juce::String text;
        int id = 0;
        bool operator== (const RouteItem& o) const  { return text == o.text && id == o.id; }
    };

    enum class RouteKind { main, click, stem };

    /** The items for the device's output names (at most 64 used): the fixed
        ones, then the pairs (id 2000 + c), then the monos (id 1000 + c). */
    std::vector<RouteItem> routeItems (const juce::StringArray& outputNames, bool withClickModes, bool withMainOutput);

    /** The items of a choice of this kind. */
    std::vector<RouteItem> routeItemsFor (RouteKind, const juce::StringArray& outputNames);

    /** The routing code a chosen item stands for. */
    int itemToCode (RouteKind, int itemId);

    /** The item that shows a stored code, or the kind's fallback when the
        device lacks it. Never changes the code. */
    int codeToItem (RouteKind, int code, const std::vector<RouteItem>& items);

    /** The text that changes whenever the audio choices would show something else. */
    juce::String deviceSignature (const juce::String& typeName, const juce::String& deviceName, double sampleRate,
                                  int bufferSize, const juce::StringArray& outputNames, int mainRoute, int clickRoute,
                                  const std::array<int, 7>& stemRoutes);

    /** The first IPv4 address a phone could reach (not 127.0.0.0/8, not
        169.254.0.0/16); empty when there is none. */
    juce::String reachableAddress (const juce::Array<juce::IPAddress>& addresses);

    /** The remote-control link under the key field. */
    juce::String webLabelText (const juce::String& key, const juce::String& hostLabel, const juce::String& portSuffix,
                               const juce::String& address);

    /** The memory figure: rounded MiB with " MB" below 1024, else GiB with one
        decimal and " GB"; "-" for a negative byte count (unknown). */
    juce::String memoryText (int64_t bytes);

    /** The info lines of the General page. */
    juce::String infoText (const juce::String& version, const juce::String& buildDate, const juce::String& address,
                           int webPort, const juce::String& memory);

    /** "CC07:64", or empty while no controller message came (number below 0). */
    juce::String lastControllerText (int number, int value);

    /** Private_Clean + Private_Dirty of a smaps_rollup text in bytes; -1 when absent. */
    int64_t privateBytesFromSmapsRollup (const std::string& text);

    /** This process's private memory in bytes, -1 when unreadable. */
    int64_t privateMemoryBytes();
}
