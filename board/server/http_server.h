// The HTTP/1.1 server (Boost.Beast over Asio): the connections spread over a
// few event loops (threads), none with a thread of its own; every request is
// handed to the handler on the caller's loop. Each request's headers and body are
// capped and read within a time limit, idle connections are closed, and the
// connections of one address are counted and capped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http_types.h"

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

struct HttpServerOptions {
    std::string listen = "127.0.0.1:8080";  // ADDRESS:PORT; port 0 for any free one
    size_t headerLimit = 8 * 1024;
    size_t bodyLimit = 64 * 1024;
    int headerTimeout = 10;   // seconds to send the headers, from their first byte
    int bodyTimeout = 10;     // seconds to send the body
    int idleTimeout = 60;     // seconds a kept-alive connection may wait for its next request
    int writeTimeout = 60;    // seconds to take the response
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32;
    int threads = 2;          // the connections' event loops
    // Peers whose X-Forwarded-For (or X-Real-IP) names the client: a load
    // balancer or reverse proxy. Their own connections are not capped.
    std::vector<std::string> trustedProxies;
};

class HttpServer {
public:
    HttpServer(boost::asio::io_context &loop, HttpServerOptions options, HttpHandler handler);
    ~HttpServer();
    // Binds and starts accepting; false with the reason.
    bool Listen(std::string &why);
    // The address bound, as ADDRESS:PORT.
    std::string Address() const;
    // Accepts no more connections; those open get "Connection: close".
    void StopAccepting();
    int Connections() const;

    struct Impl;  // its sessions share it

private:
    std::shared_ptr<Impl> impl_;
};

// Splits ADDRESS:PORT ("127.0.0.1:8080", "[::1]:8080", "localhost:8080").
bool ParseListenAddress(const std::string &text, std::string &address, unsigned short &port);
