// An address the network calls of system.h take, the same on every system:
// https:// anywhere, http:// only on a loopback address. Each system layer
// reads the address with ReadNetworkAddress and hands its library the parts
// (or the address as written again from them), so that what is checked here
// is what is asked for.
#pragma once

#include <string>

#include "system.h"

struct NetworkAddress {
    bool secure = true;      // https
    std::string host;        // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 443;          // as written, else 443 (https) or 80 (http)
    std::string path = "/";  // from its first '/', with any query
};

// The most an address may hold.
constexpr size_t maxNetworkAddressBytes = 2048;

// Reads url; false with the reason in why for anything but an https:// or
// a loopback http:// address without user names, fragments, spaces, control
// characters or anything else a library might read in another way.
bool ReadNetworkAddress(const std::string &url, NetworkAddress &address, std::string &why);
// Whether host (as NetworkAddress holds it) is this machine's loopback:
// 127.0.0.0/8 as a dotted quad, ::1, or localhost.
bool IsLoopbackHost(const std::string &host);
// The address written again from its parts: scheme, host (bracketed when IPv6),
// the port when it is not the scheme's own, and the path.
std::string WriteNetworkAddress(const NetworkAddress &address);
// Reads a request's address as ReadNetworkAddress does and checks the rest
// alike on every system: a method the game uses (GET, POST or DELETE) and
// headers of one line each, a name and a value; false with why otherwise.
bool ReadNetworkRequest(const SysRequest &request, NetworkAddress &address, std::string &why);
