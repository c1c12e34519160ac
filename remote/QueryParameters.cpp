/*
 * Takes the target out of a request line and finds parameters in it by text search. The lookups
 * differ in where a name may begin, but each cuts its value at the next '&' through valueFrom.
 * Decoding comes after the cut, so an encoded %26 stays inside its value.
 */
#include "remote/QueryParameters.h"

namespace
{
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string valueFrom (const std::string& target, size_t start)
    {
        const auto end = target.find ('&', start);
        return target.substr (start, end == std::string::npos ? std::string::npos : end - start);
    }
}

std::string requestTarget (const std::string& request)
{
    const auto first = request.find (' ');
    if (first == std::string::npos)
        return {};
    const auto second = request.find (' ', first + 1);
    // "GET /a?x=1 HTTP/1.1" gives "/a?x=1".
    return request.substr (first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string urlDecode (const std::string& value)
{
    std::string out;
    out.reserve (value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (c == '+')
        {
            out += ' ';
        }
        else if (c == '%' && i + 2 < value.size()
                 && hexValue (value[i + 1]) >= 0 && hexValue (value[i + 2]) >= 0)
        {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. An incomplete "%4" at the end fails the
            // length test and is copied as it stands.
            out += static_cast<char> (hexValue (value[i + 1]) * 16 + hexValue (value[i + 2]));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        }
        else
        {
            out += c;
        }
    }
    return out;
}

std::string queryParameter (const std::string& target, const std::string& name)
{
    const auto question = target.find ('?');
    if (question == std::string::npos)
        return {};
    // With the '=' included, a search for "a" does not match "ab=1".
    const std::string wanted = name + "=";
    size_t pairStart = question + 1;
    // pairStart equals the size when the target ends in '?' or '&'. compare accepts that position
    // and finds no match; one further would throw.
    while (pairStart <= target.size())
    {
        if (target.compare (pairStart, wanted.size(), wanted) == 0)
            return urlDecode (valueFrom (target, pairStart + wanted.size()));
        const auto amp = target.find ('&', pairStart);
        if (amp == std::string::npos)
            break;
        pairStart = amp + 1;
    }
    return {};
}

std::string findQueryParameter (const std::string& target, const std::string& name)
{
    auto at = target.find ("?" + name + "=");
    if (at == std::string::npos)
        at = target.find ("&" + name + "=");
    if (at == std::string::npos)
        return {};
    // The 2 covers the leading '?' or '&' and the '='. In "?row=7" the match is at 0, so the value
    // starts at 0 + 3 + 2 = 5.
    return urlDecode (valueFrom (target, at + name.size() + 2));
}

std::string rawQueryParameter (const std::string& target, const std::string& name)
{
    const auto at = target.find (name + "=");
    if (at == std::string::npos)
        return {};
    return valueFrom (target, at + name.size() + 1);
}
