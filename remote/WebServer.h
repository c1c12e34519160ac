#pragma once

// The HTTP server of the remote control: the state the main window pushes
// in, the JSON documents made of it, the control key, and a poll loop on one
// thread that serves every connection with one request and one reply.

#include "remote/ConnectionAdmission.h"
#include "remote/SetlistSnapshot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Song;

/** The port the web server serves, 80 until one listens. Any thread. */
inline std::atomic<int> publishedWebPort { 80 };

/** Applies a family change from the web: family, volume, on/off. Server thread. */
using FamilyMixCallback = std::function<void (int family, int volume, bool enabled)>;

/** Receives an accepted control command. Server thread. */
using CommandCallback = std::function<void (const std::string& command)>;

/** Serves the remote page and its API on one TCP port (IPv4, every local
    address). Every reply has the status 200 and closes the connection.

    start, stop, the setters and the destructor are called on the message
    thread; the documents, respond and the two callbacks run on the server's
    own thread (tests call them on theirs). One mutex guards all state; no
    callback runs under it.
*/
class WebServer
{
public:
    WebServer();
    ~WebServer();

    void setFamilyCallback (FamilyMixCallback callback);
    void setCommandCallback (CommandCallback callback);
    /** Empty: remote control is off for every client. */
    void setControlKey (const std::string& key);

    /** Whether developer commands may pass; by default TAVRO_DEV being set,
        looked up for each request. Call before start. */
    void setDeveloperCheck (std::function<bool()> check);

    /** How many connections it holds at once, in all and from one address.
        Call before start. */
    void setConnectionLimits (const ConnectionLimits& limits);

    //==============================================================================
    // What the remote page shows. Message thread.
    void setSong (std::shared_ptr<const Song> song);
    void setSongTitle (const std::string& title);
    void setTranspose (int semitones);
    void setPosition (int64_t samples);
    void setPlayState (bool playing, const std::string& nextTitle);
    void setLevels (const float (&levels)[8], int audioStemMask);
    void setSetlistPosition (const SetlistPosition& position);
    void setFamilyMix (const int (&volumes)[8], const bool (&enabled)[8]);
    void setFamilyNames (const std::string (&names)[8]);
    void setSetlists (std::vector<SetlistSnapshot> lists);

    //==============================================================================
    /** Listens on the port (1 to 65535), else on 8888 when the port was 80.
        True at once when already running. Message thread. */
    bool start (int port);

    /** Wakes and joins the server thread, then closes every socket; no
        callback runs after it returns. Idempotent; the destructor calls it. */
    void stop();

    bool isRunning() const      { return running.load(); }

    //==============================================================================
    /** The whole reply (status line, headers, body) to one request text from
        a peer; developer commands pass only from a loopback peer. */
    std::string respond (const std::string& request, bool peerIsLoopback);

    /** The same reply, shared: the song's is made once per rev and then only handed on. */
    std::shared_ptr<const std::string> sharedReply (const std::string& request, bool peerIsLoopback);

    /** The request carries the control key (constant-time comparison). */
    bool isAuthorized (const std::string& request) const;

    std::string buildStateJson (bool authorized) const;
    std::string buildFamiliesJson() const;
    /** Built once per rev, then the cached text. */
    std::string buildSongJson();
    std::string buildSetlistJson() const;
    std::string buildSearchJson (const std::string& query, bool currentScope) const;

    /** The remote page, a zero-terminated UTF-8 text. */
    static const char* const pageHtml;

    /** A reply with the status 200, the content type, the length and the body. */
    static std::string makeReply (const std::string& body, const char* contentType);

private:
    struct FamilyState
    {
        int volumes[8];
        bool enabled[8];
        float levels[8];
        int audioStemMask;
        std::string names[8];
    };

    bool tryListen (int port);
    void acceptLoop();
    std::string familiesArray() const;
    std::string controlReply (const std::string& request, bool peerIsLoopback);
    std::string familyReply (const std::string& request);
    bool developerCommandsAllowed() const;

    std::atomic<bool> running { false };
    int port = 80;
    int listenSocket = -1;
    int wakeSocket = -1;     // an eventfd in the poll set: stop() writes it
    std::thread acceptThread;

    mutable std::mutex mutex;
    FamilyMixCallback familyCallback;
    CommandCallback commandCallback;
    std::string controlKey;
    std::function<bool()> developerCheck;
    ConnectionLimits connectionLimits;   // read by the server thread only after start

    std::shared_ptr<const Song> song;
    int64_t positionSamples = 0;
    std::string songTitle;
    int transpose = 0;
    bool playing = false;
    std::string nextTitle;
    uint64_t rev = 1;
    uint64_t songRev = 1;
    std::string songJsonCache;
    uint64_t songJsonRev = 0;
    std::shared_ptr<const std::string> songReplyCache;
    uint64_t songReplyRev = 0;
    std::vector<SetlistSnapshot> setlists;
    SetlistPosition position;
    FamilyState families;
};
