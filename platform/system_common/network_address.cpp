/*
 * Takes a URL apart into scheme, host, port and path, refusing what does not fit, and puts such an
 * address back into text. ReadNetworkAddress narrows step by step: characters, scheme, authority,
 * host, port, and last whether plain http may go to that host. ReadNetworkRequest adds checks of
 * the method and headers. Refusals return false with the reason in why.
 */
#include "network_address.h"

#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Printable ASCII but the characters that URL readers disagree on.
bool PlainCharacter(char c) {
    // Bytes above ASCII fail whether char is signed or not: they are either negative or greater
    // than '~'.
    if (c <= ' ' || c > '~') return false;
    for (char refused : std::string("\\\"<>^`{|}#"))
        if (c == refused) return false;
    return true;
}

bool IsDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A host name: letters, digits, '-' and '.', labels not empty.
bool IsHostName(const std::string &host) {
    // Capitals are refused below, so the host must come through Lower first. One dot at the end
    // passes.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.find("..") != std::string::npos) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

// Four decimal parts of 0 to 255, without leading zeros (which some readers take as octal).
bool IsDottedQuad(const std::string &host, int &first) {
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsDigits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0') || std::atoi(part.c_str()) > 255)
            return false;
        if (parts == 0) first = std::atoi(part.c_str());
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// Looks at length and characters and asks for a colon; the grouping is not examined. Capitals are
// refused, so the host must be in small letters.
bool IsIpv6(const std::string &host) {
    if (host.size() < 2 || host.size() > 45) return false;
    for (char c : host)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return false;
    return host.find(':') != std::string::npos;
}

}  // namespace

bool IsLoopbackHost(const std::string &host) {
    int first = 0;
    return host == "localhost" || host == "::1" || (IsDottedQuad(host, first) && first == 127);
}

// On failure address may be partly filled, so use it only after true.
bool ReadNetworkAddress(const std::string &url, NetworkAddress &address, std::string &why) {
    address = NetworkAddress{};
    if (url.size() > maxNetworkAddressBytes) {
        why = "the address is longer than " + std::to_string(maxNetworkAddressBytes) + " characters";
        return false;
    }
    for (char c : url)
        if (!PlainCharacter(c)) {
            why = "the address holds a character it may not (a space, a control character, a fragment, ...)";
            return false;
        }
    size_t schemeEnd = url.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : Lower(url.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http") {
        why = "the address must begin with https:// (or http:// on this machine's loopback)";
        return false;
    }
    address.secure = scheme == "https";
    size_t hostStart = schemeEnd + 3;
    // A query may follow the host without a slash, so either character ends the authority. An '@'
    // or ':' after that point belongs to the path and is not examined below.
    size_t authorityEnd = url.find_first_of("/?", hostStart);
    std::string authority = url.substr(hostStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - hostStart);
    if (authority.find('@') != std::string::npos) {
        why = "the address may not name a user";
        return false;
    }
    std::string host, port;
    bool hasPort = false;
    // An IPv6 host holds colons itself, so the brackets must be taken off before looking for a
    // port: "[::1]:8080" gives host "::1", rest ":8080" and port "8080".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) {
            why = "the address's IPv6 host has no closing ]";
            return false;
        }
        host = Lower(authority.substr(1, close - 1));
        std::string rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            why = "the address has something after its host";
            return false;
        }
        hasPort = !rest.empty();
        if (hasPort) port = rest.substr(1);
        if (!IsIpv6(host)) {
            why = "the address's IPv6 host is not one";
            return false;
        }
    } else {
        size_t colon = authority.find(':');
        host = Lower(authority.substr(0, colon));
        hasPort = colon != std::string::npos;
        if (hasPort) port = authority.substr(colon + 1);
        if (!IsHostName(host)) {
            why = "the address has no host name";
            return false;
        }
    }
    address.host = host;
    address.port = address.secure ? 443 : 80;
    if (hasPort) {
        // The length is checked before atoi, which keeps the number within an int. A colon with
        // nothing after it is refused too, since IsDigits wants at least one digit.
        if (!IsDigits(port) || port.size() > 5 || std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535) {
            why = "the address's port is not a number from 1 to 65535";
            return false;
        }
        address.port = std::atoi(port.c_str());
    }
    if (!address.secure && !IsLoopbackHost(host)) {
        why = "http:// is taken only on this machine's loopback (127.0.0.1, [::1], localhost); use https://";
        return false;
    }
    address.path = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
    if (address.path[0] == '?') address.path = "/" + address.path;
    return true;
}

std::string WriteNetworkAddress(const NetworkAddress &address) {
    std::string text = address.secure ? "https://" : "http://";
    text += address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    if (address.port != (address.secure ? 443 : 80)) text += ":" + std::to_string(address.port);
    return text + address.path;
}

bool ReadNetworkRequest(const SysRequest &request, NetworkAddress &address, std::string &why) {
    if (!ReadNetworkAddress(request.url, address, why)) return false;
    // Compared exactly: "get" in small letters is refused.
    if (request.method != "GET" && request.method != "POST" && request.method != "DELETE") {
        why = "the method " + request.method + " is not one the game uses";
        return false;
    }
    for (const std::string &header : request.headers)
        if (header.find_first_of("\r\n") != std::string::npos || header.find(':') == std::string::npos) {
            why = "a header that is not one line of a name and a value";
            return false;
        }
    return true;
}
