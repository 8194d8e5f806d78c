/*
 * Classifies camera addresses by their scheme and moves credentials into and out of them.
 * LowerScheme, AuthorityOf and UserInfoOf find the scheme, the authority and the user info by
 * plain string search. WithoutUserInfo, WithPasswordMasked and WithUserInfo all build on
 * UserInfoOf, so they agree on where a login lies, including a password that holds "/", "?" or
 * "#". Credentials are percent-encoded on the way in, and only a file address's path is
 * percent-decoded.
 */
#include "platform/camera/CameraUrl.h"

#include <algorithm>
#include <cctype>

namespace
{

// The text before the first ":" becomes the scheme, lower-cased. The result is empty when there is
// no colon, when the colon comes first, or when any character other than a letter, digit, "+", "-"
// or "." comes before it. So "C:\x" gives "c" and "/a:b" gives empty.
std::string LowerScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// Where the authority begins and ends ("scheme://" must be present).
bool AuthorityOf(const std::string& url, size_t& begin, size_t& end)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos)
        return false;
    begin = sep + 3;
    end = url.find_first_of("/?#", begin);
    if (end == std::string::npos)
        end = url.size();
    return true;
}

// One to five digits; the value is not checked against 65535.
bool IsPort(const std::string& text)
{
    return !text.empty() && text.size() <= 5
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Where an address's user info lies: from begin up to the "@" at at. Users type
// passwords as they are, so besides the standard form (the last "@" of the authority)
// a "user:password@host" whose password holds "/", "?" or "#" counts too: the text after
// the first ":" is then no port, and the host follows the next "@".
bool UserInfoOf(const std::string& url, size_t& begin, size_t& at)
{
    size_t end = 0;
    if (!AuthorityOf(url, begin, end))
        return false;
    // This is the standard form: the last "@" inside the authority. The end > begin test keeps
    // rfind from starting before an empty authority.
    const size_t last = end > begin ? url.rfind('@', end - 1) : std::string::npos;
    if (last != std::string::npos && last >= begin) {
        at = last;
        return true;
    }
    const size_t colon = url.find(':', begin);
    if (end == url.size() || url[begin] == '[' || colon == std::string::npos || colon >= end
        || IsPort(url.substr(colon + 1, end - colon - 1)))
        return false;
    const size_t first = url.find('@', end);
    if (first == std::string::npos)
        return false;
    size_t hostEnd = url.find_first_of("/?#", first);
    if (hostEnd == std::string::npos)
        hostEnd = url.size();
    at = url.rfind('@', hostEnd - 1);
    return true;
}

std::string PercentEncode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Letters, digits and "-._~" stay as they are; every other byte becomes %XX in upper-case
        // hex, so "a b:c" becomes "a%20b%3Ac".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" is decoded only when two hex digits follow it; a lone or malformed "%" is kept as
        // it is.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

TSourceKind SourceKindOf(const std::string& url)
{
    const std::string scheme = LowerScheme(url);
    if (scheme == "http" || scheme == "https")
        return TSourceKind::Http;
    if (scheme == "rtsp" || scheme == "rtsps")
        return TSourceKind::Rtsp;
    // No scheme means a plain path, but an empty address is no source at all.
    if (scheme == "file" || scheme.empty())
        return url.empty() ? TSourceKind::Unsupported : TSourceKind::File;
    // A one-letter "scheme" is a drive-style path only on other systems; here it is unknown.
    return TSourceKind::Unsupported;
}

std::string FilePathOf(const std::string& url)
{
    if (LowerScheme(url) != "file")
        return url;
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    return PercentDecode(rest);
}

std::string WithoutUserInfo(const std::string& url)
{
    size_t begin = 0;
    size_t at = 0;
    if (!UserInfoOf(url, begin, at))
        return url;
    return url.substr(0, begin) + url.substr(at + 1);
}

std::string WithPasswordMasked(const std::string& url, const std::string& mask)
{
    size_t begin = 0;
    size_t at = 0;
    if (!UserInfoOf(url, begin, at))
        return url;
    // Only a ":" before the "@" starts a password, and the mask replaces the text from it up to
    // the "@". A user with no password comes back unchanged.
    const size_t colon = url.find(':', begin);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + mask + url.substr(at);
}

std::string WithUserInfo(const std::string& url, const std::string& user, const std::string& password)
{
    if (user.empty())
        return url;
    // Any login already present is removed first, so the new one replaces it rather than stacking.
    const std::string bare = WithoutUserInfo(url);
    size_t begin = 0;
    size_t end = 0;
    // An address with no "://" comes back as given, without the login.
    if (!AuthorityOf(bare, begin, end))
        return url;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
    std::string info = PercentEncode(user);
    if (!password.empty()) {
        info += ':';
        info += PercentEncode(password);
    }
    return bare.substr(0, begin) + info + "@" + bare.substr(begin);
}

std::string ResolveAddress(const std::string& url, const std::string& host, uint16_t port)
{
    // An address is resolved only when a host is known and the address is empty or starts with
    // "/"; any other address stays as given.
    if (host.empty() || (!url.empty() && url[0] != '/'))
        return url;
    // Appended piece by piece, as above.
    std::string address = "http://";
    address += host;
    // Port 0 and the default 80 are left out of the result.
    if (port != 0 && port != 80) {
        address += ':';
        address += std::to_string(port);
    }
    return address + (url.empty() ? std::string("/") : url);
}
