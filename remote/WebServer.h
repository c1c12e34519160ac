#pragma once

// Not yet built: the HTTP server of the remote control. This stand-in keeps the
// main window's construction and shut-down order; it never listens.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Song;

/** The port the web server serves, 80 until one listens. Any thread. */
inline std::atomic<int> publishedWebPort { 80 };

/** Applies a family change from the web: family, volume, on/off. Accept thread. */
using FamilyMixCallback = std::function<void (int family, int volume, bool enabled)>;

/** Receives an accepted control command. Accept thread. */
using CommandCallback = std::function<void (const std::string& command)>;

/** One setlist as the server sees it. */
struct SetlistSnapshot
{
    std::string name;
    std::vector<std::string> titles;
    std::vector<double> seconds;    // -1 while a length is not measured; may be shorter than titles
};

/** Where the show stands in the setlists. */
struct SetlistPosition
{
    int selectedSetlist = 0;
    int setlist = -1;
    int row = -1;
    std::string resumeLabel;
    double remaining = -1.0;
    bool remainingApprox = false;
};

/** Not yet built: start always fails, so the window runs without remote control. */
class WebServer
{
public:
    WebServer() = default;
    ~WebServer()                                        { stop(); }

    void setFamilyCallback (FamilyMixCallback callback) { familyCallback = std::move (callback); }
    void setCommandCallback (CommandCallback callback)  { commandCallback = std::move (callback); }
    void setControlKey (const std::string& key)         { controlKey = key; }
    void setSetlists (std::vector<SetlistSnapshot> lists) { setlists = std::move (lists); }

    // What the remote page shows; not yet built, so nothing is kept. Message thread.
    void setSong (std::shared_ptr<const Song>)                      {}
    void setSongTitle (const std::string&)                          {}
    void setTranspose (int)                                         {}
    void setPosition (int64_t)                                      {}
    void setPlayState (bool /*playing*/, const std::string& /*nextTitle*/) {}
    void setLevels (const float (&)[8], int /*audioStemMask*/)      {}
    void setSetlistPosition (const SetlistPosition&)                {}
    void setFamilyMix (const int (&)[8], const bool (&)[8])         {}
    void setFamilyNames (const std::string (&)[8])                  {}

    /** Message thread. False: no port is served. */
    bool start (int /*port*/)                           { return false; }

    /** Idempotent. Message thread. */
    void stop()                                         {}

private:
    FamilyMixCallback familyCallback;
    CommandCallback commandCallback;
    std::string controlKey;
    std::vector<SetlistSnapshot> setlists;
};
