// One request text in, one reply out: the routes, the control key, the
// control commands and the family-mix request. No socket here.

#include "remote/WebServer.h"

#include "remote/CommandForms.h"
#include "remote/QueryParameters.h"

#include <cstdlib>

namespace
{
    const char* const jsonType = "application/json; charset=utf-8";
    const char* const htmlType = "text/html; charset=utf-8";
    const char* const unauthorized = "{\"ok\":false,\"error\":\"unauthorized\"}";

    bool startsWith (const std::string& text, const char* prefix)
    {
        // Searching backwards from position 0 can match only there, so a long request is not
        // scanned.
        return text.rfind (prefix, 0) == 0;
    }

    // Same length and bytes, in a time that depends only on the lengths.
    bool sameKey (const std::string& given, const std::string& stored)
    {
        // Starts at 1 for unequal lengths, and the OR below can never clear it.
        unsigned char difference = given.size() == stored.size() ? 0 : 1;
        // Runs over all stored bytes even after a mismatch. Past the end of a shorter given key, a
        // byte is compared with its own complement, which gives 0xFF.
        for (size_t i = 0; i < stored.size(); ++i)
            difference |= (unsigned char) (stored[i] ^ (i < given.size() ? given[i] : ~stored[i]));
        return difference == 0;
    }
}

std::string WebServer::makeReply (const std::string& body, const char* contentType)
{
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: ";
    reply += contentType;
    // The length is in bytes, which is what size() returns for UTF-8 text too.
    reply += "\r\nContent-Length: " + std::to_string (body.size());
    reply += "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    reply += body;
    return reply;
}

bool WebServer::isAuthorized (const std::string& request) const
{
    std::string stored;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stored = controlKey;
    }
    // Must come before the comparison, where an empty given key would equal an empty stored one.
    if (stored.empty())
        return false;
    return sameKey (queryParameter (requestTarget (request), "key"), stored);
}

bool WebServer::developerCommandsAllowed() const
{
    // Copied out so that the check runs without the mutex and may itself call the server.
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> lock (mutex);
        check = developerCheck;
    }
    // A check that is set decides alone. Otherwise the variable only has to exist; its value is
    // not read.
    if (check)
        return check();
    return std::getenv ("TAVRO_DEV") != nullptr;
}

std::string WebServer::respond (const std::string& request, bool peerIsLoopback)
{
    // Only the prefix decides, in this order.
    if (startsWith (request, "GET /api/state"))
        return makeReply (buildStateJson (isAuthorized (request)), jsonType);
    if (startsWith (request, "POST /api/control?cmd="))
        return makeReply (controlReply (request, peerIsLoopback), jsonType);
    if (startsWith (request, "GET /api/setlist"))
        return makeReply (isAuthorized (request) ? buildSetlistJson() : unauthorized, jsonType);
    if (startsWith (request, "GET /api/search"))
    {
        if (! isAuthorized (request))
            return makeReply (unauthorized, jsonType);
        const auto target = requestTarget (request);
        return makeReply (buildSearchJson (findQueryParameter (target, "q"),
                                           findQueryParameter (target, "scope") == "current"),
                          jsonType);
    }
    if (startsWith (request, "GET /api/families"))
        return makeReply (buildFamiliesJson(), jsonType);
    if (startsWith (request, "GET /api/song"))
        return makeReply (buildSongJson(), jsonType);
    if (startsWith (request, "GET /api/family?"))
        return makeReply (familyReply (request), jsonType);
    // Any other path or method ends here and gets the page, not an error.
    return makeReply (pageHtml, htmlType);
}

// Keeps the whole song reply, headers included, on top of the text cached by buildSongJson.
// respond runs between the two locks because buildSongJson takes the mutex itself.
std::shared_ptr<const std::string> WebServer::sharedReply (const std::string& request, bool peerIsLoopback)
{
    // No earlier route starts like the song's.
    if (! startsWith (request, "GET /api/song"))
        return std::make_shared<const std::string> (respond (request, peerIsLoopback));

    {
        std::lock_guard<std::mutex> lock (mutex);
        if (songReplyCache != nullptr && songReplyRev == rev)
            return songReplyCache;
    }
    auto reply = std::make_shared<const std::string> (respond (request, peerIsLoopback));
    std::lock_guard<std::mutex> lock (mutex);
    // The rev the cached document was built for: a change since then builds again next time.
    songReplyCache = reply;
    // Built at rev 7 while a setter makes it 8, the reply is stored as 7 and the next request
    // misses.
    songReplyRev = songJsonRev;
    return reply;
}

std::string WebServer::controlReply (const std::string& request, bool peerIsLoopback)
{
    // respond has matched this prefix already, so start lies within the request. The command ends
    // at the next blank or "&": "cmd=play&key=k HTTP/1.1" yields "play".
    const size_t start = std::char_traits<char>::length ("POST /api/control?cmd=");
    const auto end = request.find_first_of (" &", start);
    const auto command = request.substr (start, end == std::string::npos ? std::string::npos : end - start);

    CommandCallback callback;
    {
        std::lock_guard<std::mutex> lock (mutex);
        callback = commandCallback;
    }
    // Tested before the command, so without the key known and unknown commands get the same reply.
    if (! isAuthorized (request))
        return unauthorized;

    // Developer commands name files to write, delete or replace: only from this machine.
    const bool developer = peerIsLoopback && developerCommandsAllowed();
    if (! isAcceptedCommand (command, developer) || ! callback)
        return "{\"ok\":false}";
    callback (command);
    return "{\"ok\":true}";
}

std::string WebServer::familyReply (const std::string& request)
{
    if (! isAuthorized (request))
        return unauthorized;

    // A complete request line has blanks on both sides of the target. One cut off inside the
    // target is refused, or "volume=127" could be read as 12.
    const auto firstBlank = request.find (' ');
    if (firstBlank == std::string::npos || request.find (' ', firstBlank + 1) == std::string::npos)
        return "{\"ok\":false}";

    const auto target = requestTarget (request);
    const auto family = parseLeadingInt (rawQueryParameter (target, "family"));
    const auto volume = parseLeadingInt (rawQueryParameter (target, "volume"));
    const auto enabled = parseLeadingInt (rawQueryParameter (target, "enabled"));
    if (! family || ! volume || ! enabled)
        return "{\"ok\":false,\"error\":\"invalid_parameters\"}";
    // Checked before the store below, where family indexes arrays of eight.
    if (*family < 0 || *family > 7 || *volume < 0 || *volume > 127 || (*enabled != 0 && *enabled != 1))
        return "{\"ok\":false}";

    FamilyMixCallback callback;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Stored at once, so the next families document shows the change without waiting for
        // setFamilyMix, even when no callback is set.
        families.volumes[*family] = *volume;
        families.enabled[*family] = *enabled == 1;
        callback = familyCallback;
    }
    if (! callback)
        return "{\"ok\":false,\"error\":\"no_callback\"}";
    callback (*family, *volume, *enabled == 1);
    return "{\"ok\":true}";
}
