// A request and its response as the board's handlers see them, without the
// HTTP library: the server (http_server.cpp) reads and writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;         // "GET", "POST", ...
    std::string path;           // the target before '?', still percent-encoded
    std::string query;          // after '?'
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string clientAddress;  // the peer, or the address a trusted proxy gave
    int64_t receivedAt = 0;     // when the request was whole (BoardNow)
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The same body gzip-compressed, made beforehand, for a client that takes
    // gzip (else the server compresses a large text body itself).
    std::string gzipBody;
    // A file to send as the body instead (the site): the response owns fd.
    int fileFd = -1;
    uint64_t fileSize = 0;
    bool headOnly = false;      // a HEAD request: the length of the body, not the body
    bool close = false;         // close the connection after this response
};

using HttpResponder = std::function<void(HttpResponse)>;
// Called on the event loop; must call respond exactly once, on the loop.
using HttpHandler = std::function<void(HttpRequest &&, HttpResponder)>;

// The value of a header (name in lower case); null when absent.
const std::string *FindHeader(const HttpRequest &request, const char *name);
// A short answer in plain text, outside the API's JSON (the site, the page).
HttpResponse PlainTextResponse(int status, const char *text);
