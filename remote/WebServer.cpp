// The web server's pushed state and its life: start, listening and stop.

#include "remote/WebServer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    // Carries state from the message thread to the server thread and manages that thread's life.
    // The setters store their values under the mutex, apart from the connection limits, which stay
    // fixed while the thread exists. A new song, title or transposition also raises rev, which
    // marks cached song texts as stale. tryListen makes the listener, then the wake descriptor,
    // then the thread; stop signals, joins and only then closes.
    constexpr int listenBacklog = 128;
}

// Made from assets/remote/ by the build.
extern const char remotePageText[];
const char* const WebServer::pageHtml = remotePageText;

WebServer::WebServer()
{
    // FamilyState has no default values for its numbers, so without this loop a request before the
    // first push would read indeterminate ones.
    for (int i = 0; i < 8; ++i)
    {
        families.volumes[i] = 127;
        families.enabled[i] = true;
        families.levels[i] = 0.0f;
    }
    families.audioStemMask = 0;
}

WebServer::~WebServer()
{
    // Destroying a std::thread that is still joinable would end the program.
    stop();
}

void WebServer::setFamilyCallback (FamilyMixCallback callback)
{
    std::lock_guard<std::mutex> lock (mutex);
    familyCallback = std::move (callback);
}

void WebServer::setCommandCallback (CommandCallback callback)
{
    std::lock_guard<std::mutex> lock (mutex);
    commandCallback = std::move (callback);
}

void WebServer::setControlKey (const std::string& key)
{
    std::lock_guard<std::mutex> lock (mutex);
    controlKey = key;
}

void WebServer::setDeveloperCheck (std::function<bool()> check)
{
    std::lock_guard<std::mutex> lock (mutex);
    developerCheck = std::move (check);
}

void WebServer::setConnectionLimits (const ConnectionLimits& limits)
{
    // The server loop holds a reference to these limits and reads them without the mutex, so a
    // change while the thread exists is ignored.
    if (! acceptThread.joinable())
        connectionLimits = limits;
}

//==============================================================================
void WebServer::setSong (std::shared_ptr<const Song> newSong)
{
    std::lock_guard<std::mutex> lock (mutex);
    song = std::move (newSong);
    // Reset under the same lock as the song, so no reader pairs the new song with the old
    // position.
    positionSamples = 0;
    ++rev;
    ++songRev;
}

void WebServer::setSongTitle (const std::string& title)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Pushing the same title again leaves rev alone, so the cached song reply stays valid.
    if (title != songTitle)
    {
        songTitle = title;
        ++rev;
    }
}

void WebServer::setTranspose (int semitones)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (semitones != transpose)
    {
        transpose = semitones;
        ++rev;
    }
}

void WebServer::setPosition (int64_t samples)
{
    std::lock_guard<std::mutex> lock (mutex);
    // A negative position, such as -480, is stored as 0. rev stays put, so frequent position
    // updates do not force the song to be rebuilt.
    positionSamples = std::max<int64_t> (0, samples);
}

void WebServer::setPlayState (bool isPlaying, const std::string& next)
{
    std::lock_guard<std::mutex> lock (mutex);
    playing = isPlaying;
    nextTitle = next;
}

void WebServer::setLevels (const float (&levels)[8], int audioStemMask)
{
    std::lock_guard<std::mutex> lock (mutex);
    std::copy (levels, levels + 8, families.levels);
    families.audioStemMask = audioStemMask;
}

void WebServer::setSetlistPosition (const SetlistPosition& where)
{
    std::lock_guard<std::mutex> lock (mutex);
    position = where;
}

void WebServer::setFamilyMix (const int (&volumes)[8], const bool (&enabled)[8])
{
    std::lock_guard<std::mutex> lock (mutex);
    for (int i = 0; i < 8; ++i)
    {
        // Out-of-range volumes are limited, not rejected: 200 becomes 127 and -5 becomes 0.
        families.volumes[i] = std::clamp (volumes[i], 0, 127);
        families.enabled[i] = enabled[i];
    }
}

void WebServer::setFamilyNames (const std::string (&names)[8])
{
    std::lock_guard<std::mutex> lock (mutex);
    std::copy (names, names + 8, families.names);
}

void WebServer::setSetlists (std::vector<SetlistSnapshot> lists)
{
    std::lock_guard<std::mutex> lock (mutex);
    setlists = std::move (lists);
}

//==============================================================================
bool WebServer::start (int wantedPort)
{
    if (running.load())
        return true;
    if (tryListen (wantedPort))
        return true;
    return wantedPort == 80 && tryListen (8888);
}

bool WebServer::tryListen (int wantedPort)
{
    port = wantedPort;
    // Bound as 16 bits, a larger number would serve another port than the one shown.
    if (wantedPort < 1 || wantedPort > 65535 || acceptThread.joinable())
        return false;

    // Non-blocking, because the loop accepts until nothing is waiting; a blocking accept would
    // then hold up every open connection.
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    // Lets a restart bind while connections of the last run sit in TIME_WAIT;
    // Linux still refuses a second live listener.
    const int yes = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    address.sin_port = htons ((uint16_t) wantedPort);
    // A backlog of 8 overflowed at 50 clients connecting at once, each costing a SYN retry.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, listenBacklog) != 0)
    {
        ::close (fd);
        return false;
    }

    const int wake = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
    {
        ::close (fd);
        return false;
    }

    listenSocket = fd;
    wakeSocket = wake;
    // Set before the thread exists: acceptLoop reads both descriptors at once and would leave
    // immediately if it found running false.
    running = true;
    try
    {
        acceptThread = std::thread ([this] { acceptLoop(); });
    }
    catch (const std::exception&)
    {
        // std::thread throws when the system can give no thread; undoing everything lets a later
        // start try again.
        running = false;
        ::close (listenSocket);
        ::close (wakeSocket);
        listenSocket = wakeSocket = -1;
        return false;
    }

    publishedWebPort = wantedPort;
    return true;
}

void WebServer::stop()
{
    // Cleared before the wake-up, so the loop finds it false when poll returns. The eventfd stays
    // readable, so a signal sent in mid-pass is not lost.
    running = false;
    if (acceptThread.joinable())
    {
        // Closing a descriptor does not wake a thread polling it; the eventfd does.
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeSocket, &one, sizeof (one));
        // Joined before the descriptors close, since their numbers could be reused while the
        // thread still polls them. The mutex is not held here, because a reply in progress may
        // need it.
        acceptThread.join();
    }
    if (listenSocket >= 0)
        ::close (listenSocket);
    if (wakeSocket >= 0)
        ::close (wakeSocket);
    // With -1 a second stop skips the closes and cannot hit a reused descriptor number.
    listenSocket = wakeSocket = -1;
}
