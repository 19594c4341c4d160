// The one unit that includes Boost.Beast (its headers compile slowly).
#include "http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "board_clock.h"
#include "board_log.h"
#include "content_coding.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Compares exactly, so name must be in lowercase, as Dispatch stores the names. When a header is
// repeated, the first one is returned.
const std::string *FindHeader(const HttpRequest &request, const char *name) {
    for (const auto &header : request.headers)
        if (header.first == name) return &header.second;
    return nullptr;
}

HttpResponse PlainTextResponse(int status, const char *text) {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}};
    response.body = text;
    return response;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives ::1
// and 8080. "localhost" is replaced because make_address reads numeric addresses only. Port 0 is
// accepted and leaves the choice to the system. On false, address and port may already have been
// changed.
bool ParseListenAddress(const std::string &text, std::string &address, unsigned short &port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    if (address == "localhost") address = "127.0.0.1";
    std::string digits = text.substr(colon + 1);
    // At most five digits keep stoul from overflowing and throwing; 99999 still gets through here
    // and is caught by the next test.
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(digits);
    if (value > 65535) return false;
    port = static_cast<unsigned short>(value);
    boost::system::error_code error;
    asio::ip::make_address(address, error);
    return !error;
}

namespace {

// An address as text, an IPv4 address mapped into IPv6 as plain IPv4.
std::string AddressText(const asio::ip::address &address) {
    // On a socket that serves both families, an IPv4 peer appears in the mapped form. Unmapping it
    // makes the caps and the list of proxies see one spelling.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// The names of day and month come from the locale, and HTTP wants them in English, as the default
// C locale gives them.
std::string HttpDate() {
    time_t now = std::time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Answers in memory this large or larger, of these types, go with gzip to a
// client that takes it (a board's page of 100 entries is some 15 KB of JSON).
constexpr size_t compressFrom = 1024;
// These are prefixes: "text/" covers text/html, and a charset after application/json does no harm.
const char *const compressedTypes[] = {"application/json", "text/"};

const std::string *FindAnswerHeader(const HttpResponse &answer, const char *name) {
    for (const auto &header : answer.headers)
        if (beast::iequals(header.first, name)) return &header.second;
    return nullptr;
}

// Compresses the body when the client takes gzip; says Vary either way.
void CompressBody(HttpResponse &answer, bool takesGzip) {
    const std::string *type = FindAnswerHeader(answer, "content-type");
    const std::string *vary = FindAnswerHeader(answer, "vary");
    // An answer that chose its coding itself (the board's page) is sent as it is.
    if (answer.body.size() < compressFrom || !type || FindAnswerHeader(answer, "content-encoding") ||
        (vary && vary->find("Accept-Encoding") != std::string::npos))
        return;
    bool compressible = false;
    for (const char *prefix : compressedTypes) compressible = compressible || type->compare(0, std::strlen(prefix), prefix) == 0;
    if (!compressible) return;
    // type and vary point into answer.headers, and adding to it may move its elements, so neither
    // may be used from here on.
    answer.headers.emplace_back("Vary", "Accept-Encoding");
    if (!takesGzip) return;
    std::string compressed = GzipBytes(answer.body, 6);
    // When zlib fails, the body goes out uncompressed.
    if (compressed.empty()) return;
    answer.body = std::move(compressed);
    answer.headers.emplace_back("Content-Encoding", "gzip");
}

}  // namespace

// The state shared by the server, its sessions and the handlers still waiting. They hold it by
// shared_ptr, so it can outlive the HttpServer object. The acceptor and its timer belong to the
// caller's loop; each connection belongs to one of the workers.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    Impl(asio::io_context &loop, HttpServerOptions options, HttpHandler handler)
        : loop(loop), options(std::move(options)), handler(std::move(handler)), acceptor(loop), pause(loop) {
        // The parameter options has been moved from by now, hence this->options. At least one
        // worker is made, because Accept divides by their number.
        for (int i = 0; i < std::max(1, this->options.threads); ++i) {
            workers.push_back(std::make_unique<asio::io_context>(1));
            guards.push_back(asio::make_work_guard(*workers.back()));
        }
        for (auto &worker : workers) threads.emplace_back([context = worker.get()] { context->run(); });
    }

    // The loop of the handler (the API's, the caller's own).
    asio::io_context &loop;
    HttpServerOptions options;
    HttpHandler handler;
    tcp::acceptor acceptor;
    asio::steady_timer pause;
    // The connections' own loops, each on a thread of its own: reading,
    // parsing and writing are spread over them, and each request is handed
    // to the handler on its loop. They are kept to the end of the process:
    // a connection may be let go by a handler of the loop after this server.
    std::vector<std::unique_ptr<asio::io_context>> workers;
    // Without a guard, run() would return as soon as its loop had nothing to do, and the thread
    // would end before its first connection.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
    size_t nextWorker = 0;
    // Atomic because the workers read it in Fill while StopAccepting sets it from another thread.
    std::atomic<bool> draining{false};
    mutable std::mutex countMutex;  // sessions may end on whichever thread drops them last
    int total = 0;
    std::unordered_map<std::string, int> perAddress;

    // Compares text, so an address in the options must be spelled as AddressText would write it.
    bool Trusted(const std::string &address) const {
        return std::find(options.trustedProxies.begin(), options.trustedProxies.end(), address) !=
               options.trustedProxies.end();
    }

    // Counts a new connection in; false when it would go over a cap.
    bool Admit(const std::string &address) {
        // Both caps are tested before either count is raised. A true result must be matched by one
        // Release, which Session's destructor makes. A listed proxy has no cap of its own, as it
        // carries many clients, but it still counts towards the total.
        std::lock_guard<std::mutex> lock(countMutex);
        if (total >= options.maxConnections) return false;
        if (!Trusted(address) && perAddress[address] >= options.maxConnectionsPerAddress) return false;
        ++total;
        ++perAddress[address];
        return true;
    }

    void Release(const std::string &address) {
        std::lock_guard<std::mutex> lock(countMutex);
        --total;
        // Dropping the entry at zero keeps the map from growing with past clients.
        if (--perAddress[address] <= 0) perAddress.erase(address);
    }

    void Accept();
};

namespace {

// One connection, serving its requests one after another: WaitForRequest, ReadHeader, OnHeader,
// ReadBody if there is a body, Dispatch, then Send and Write, and back to the wait or on to Close.
// Each pending operation holds a shared_ptr to the session, which ends when the last one is
// dropped. Its steps run on its worker's single thread, one at a time, so its fields need no lock.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Members are initialised in the order of their declaration: buffer_ reads server->options
    // before server_ takes the pointer. Declaring server_ ahead of buffer_ would make this read
    // through an empty one.
    Session(tcp::socket socket, std::shared_ptr<HttpServer::Impl> server, std::string peer)
        : stream_(std::move(socket)),
          buffer_(server->options.headerLimit + server->options.bodyLimit + 16 * 1024),
          server_(std::move(server)),
          peer_(std::move(peer)) {}
    // Gives back the place that Admit counted, however the connection ended.
    ~Session() { server_->Release(peer_); }

    void Start() { WaitForRequest(server_->options.headerTimeout); }
    boost::asio::any_io_executor Executor() { return stream_.get_executor(); }

private:
    // Waits for the next request's first byte (or takes what is buffered).
    void WaitForRequest(int timeout) {
        // A client may send its next request before it has the last answer. Those bytes are
        // already in the buffer, and waiting on the socket for them could last until the timeout.
        if (buffer_.size() > 0) {
            ReadHeader();
            return;
        }
        // The wait for a first byte has its own limit: headerTimeout on a new connection and
        // idleTimeout between requests. ReadHeader then starts the clock afresh.
        stream_.expires_after(std::chrono::seconds(timeout));
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](const beast::error_code &error, size_t got) {
                                    if (error) return self->Close();
                                    self->buffer_.commit(got);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        // A Beast parser serves a single message, so each request gets a new one. Bytes beyond the
        // last request stay in buffer_, not in the parser.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(server_->options.headerLimit));
        parser_->body_limit(server_->options.bodyLimit);
        stream_.expires_after(std::chrono::seconds(server_->options.headerTimeout));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](const beast::error_code &error, size_t) { self->OnHeader(error); });
    }

    void OnHeader(const beast::error_code &error) {
        if (error == http::error::header_limit) return Refuse(431, "the request's headers are too large");
        if (error == http::error::body_limit) return RefuseBody();
        // The peer has gone or fallen silent, so the connection is closed without an answer.
        if (error == beast::error::timeout || error == http::error::end_of_stream || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::error::operation_aborted)
            return Close();
        if (error) return Refuse(400, "the request is not HTTP/1.1 as it should be");
        auto &request = parser_->get();
        // A declared length over the limit is refused before the body is sent. A chunked body
        // declares none and meets the limit in ReadBody.
        if (parser_->content_length() && *parser_->content_length() > server_->options.bodyLimit) return RefuseBody();
        if (parser_->is_done()) return Dispatch();
        // Such a client holds its body back until it is told to go on; without this, both sides
        // would wait until a timeout.
        if (beast::iequals(request[http::field::expect], "100-continue")) {
            auto proceed = std::make_shared<http::response<http::empty_body>>(http::status::continue_, request.version());
            stream_.expires_after(std::chrono::seconds(server_->options.writeTimeout));
            // async_write keeps just a reference to the message, so the handler's copy of proceed
            // keeps it alive.
            http::async_write(stream_, *proceed,
                              [self = shared_from_this(), proceed](const beast::error_code &error, size_t) {
                                  if (error) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // One deadline for the whole body, not renewed as pieces arrive.
        stream_.expires_after(std::chrono::seconds(server_->options.bodyTimeout));
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](const beast::error_code &error, size_t) {
            if (error == http::error::body_limit) return self->RefuseBody();
            if (error == beast::error::timeout || error == http::error::end_of_stream || error == asio::error::eof ||
                error == http::error::partial_message)
                return self->Close();
            if (error) return self->Refuse(400, "the request is not HTTP/1.1 as it should be");
            self->Dispatch();
        });
    }

    void Dispatch() {
        // The handler may take as long as it needs; the connection has no deadline until Send
        // writes the answer.
        stream_.expires_never();
        auto &message = parser_->get();
        HttpRequest request;
        request.method = std::string(message.method_string());
        std::string target(message.target());
        size_t question = target.find('?');
        // "/a?b=c" gives the path "/a" and the query "b=c"; neither is percent-decoded here.
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        for (const auto &field : message) {
            std::string name(field.name_string());
            // FindHeader relies on these lowercase names.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request.body = std::move(message.body());
        // Reads the headers gathered above, so it must come after the loop.
        request.clientAddress = ClientAddress(request);
        request.receivedAt = BoardNow();
        // The request moves to the handler, so what Send and Fill need to know of it is kept in
        // the session.
        takesGzip_ = TakesCoding(FindHeader(request, "accept-encoding"), "gzip");
        keepAlive_ = message.keep_alive();
        version_ = message.version();
        head_ = message.method() == http::verb::head;
        // The handler runs on its own loop; the answer is written on this connection's.
        HttpResponder respond = [self = shared_from_this()](HttpResponse response) {
            asio::post(self->stream_.get_executor(),
                       [self, response = std::move(response)]() mutable { self->Send(std::move(response)); });
        };
        asio::post(server_->loop, [server = server_, request = std::move(request), respond = std::move(respond)]() mutable {
            server->handler(std::move(request), std::move(respond));
        });
    }

    // The client a trusted proxy names: the last address of X-Forwarded-For
    // that is not one of the trusted proxies, else X-Real-IP.
    std::string ClientAddress(const HttpRequest &request) const {
        // A client can write what it likes into these headers, so they count only when the peer is
        // a listed proxy.
        if (!server_->Trusted(peer_)) return peer_;
        if (const std::string *forwarded = FindHeader(request, "x-forwarded-for")) {
            std::string list = *forwarded;
            // A proxy appends the address it saw on the right, so the walk goes from right to left
            // and stops at the first address not on the list. With P listed, "A, B, P" gives B; A
            // is merely what B claimed.
            while (!list.empty()) {
                size_t comma = list.rfind(',');
                std::string hop = Trim(comma == std::string::npos ? list : list.substr(comma + 1));
                list = comma == std::string::npos ? "" : list.substr(0, comma);
                boost::system::error_code error;
                asio::ip::address address = asio::ip::make_address(hop, error);
                // Nothing to the left of an unreadable entry is used; X-Real-IP or the peer's
                // address decides instead.
                if (error) break;
                if (!server_->Trusted(AddressText(address))) return AddressText(address);
            }
        }
        if (const std::string *real = FindHeader(request, "x-real-ip")) {
            boost::system::error_code error;
            asio::ip::address address = asio::ip::make_address(Trim(*real), error);
            if (!error) return AddressText(address);
        }
        return peer_;
    }

    // set replaces a header of the same name, so a repeated one keeps its last value; Vary alone
    // is joined, as in "Origin, Accept-Encoding". The version must be set before keep_alive, which
    // words the Connection header by it.
    template <class Body> void Fill(http::response<Body> &response, const HttpResponse &answer) {
        response.version(version_);
        response.result(static_cast<unsigned>(answer.status));
        response.set(http::field::server, "mirukaro-board");
        response.set(http::field::date, HttpDate());
        for (const auto &header : answer.headers) {
            // Two reasons to vary are one header of both.
            auto already = response.find(header.first);
            if (already != response.end() && beast::iequals(header.first, "vary"))
                response.set(header.first, std::string(already->value()) + ", " + header.second);
            else
                response.set(header.first, header.second);
        }
        // The connection stays open only if the client wants it, the answer allows it and the
        // server is not stopping.
        response.keep_alive(keepAlive_ && !answer.close && !server_->draining);
    }

    void Send(HttpResponse answer) {
        // The handler brought a compressed form along, so nothing is compressed here. Vary is
        // added for either form, so that a cache does not hand gzip to a client that cannot read
        // it.
        if (!answer.gzipBody.empty()) {
            answer.headers.emplace_back("Vary", "Accept-Encoding");
            if (takesGzip_) {
                answer.body.swap(answer.gzipBody);
                answer.headers.emplace_back("Content-Encoding", "gzip");
            }
        } else if (answer.fileFd < 0) {
            CompressBody(answer, takesGzip_);
        }
        // An answer without a body still states the length the body would have had, after the
        // choice of coding above. Nobody else takes over the file's descriptor on this path, so it
        // is closed here.
        if (answer.headOnly || head_) {
            auto response = std::make_shared<http::response<http::empty_body>>();
            Fill(*response, answer);
            response->content_length(answer.fileFd >= 0 ? answer.fileSize : answer.body.size());
            if (answer.fileFd >= 0) close(answer.fileFd);
            Write(response);
        } else if (answer.fileFd >= 0) {
            auto response = std::make_shared<http::response<http::file_body>>();
            Fill(*response, answer);
            beast::file file;
            beast::error_code error;
            // From here the beast::file owns the descriptor and closes it, along with the response
            // or on an error.
            file.native_handle(answer.fileFd);
            response->body().reset(std::move(file), error);
            if (error) return Close();
            response->prepare_payload();
            Write(response);
        } else {
            auto response = std::make_shared<http::response<http::string_body>>();
            Fill(*response, answer);
            response->body() = std::move(answer.body);
            // Sets Content-Length from the body, so it must follow the assignment.
            response->prepare_payload();
            Write(response);
        }
    }

    template <class Response> void Write(std::shared_ptr<Response> response) {
        // The limit covers the whole answer, so a slow client must take even a large file within
        // it.
        stream_.expires_after(std::chrono::seconds(server_->options.writeTimeout));
        // Capturing response keeps it alive while it is being written. Its own keep_alive is
        // asked, so that the connection does what the header sent has promised.
        http::async_write(stream_, *response, [self = shared_from_this(), response](const beast::error_code &error, size_t) {
            if (error || !response->keep_alive()) return self->Close();
            self->WaitForRequest(self->server_->options.idleTimeout);
        });
    }

    // Answers a request that cannot be read further, and closes.
    void Refuse(int status, const std::string &why) {
        HttpResponse answer;
        answer.status = status;
        answer.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}};
        answer.body = "{\"error\":\"" + why + "\"}";
        answer.close = true;
        keepAlive_ = false;
        if (version_ == 0) version_ = 11;
        Send(std::move(answer));
    }

    void RefuseBody() {
        Refuse(413, "the request's body is larger than " + std::to_string(server_->options.bodyLimit / 1024) + " KiB");
    }

    // Errors are ignored, as the peer may have gone already. This closes the socket only; the
    // session itself goes when its last handler does.
    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    // Kept from one request to the next, since it may hold the start of the following one. Its
    // limit leaves 16 KiB beyond the largest headers and body.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<HttpServer::Impl> server_;
    std::string peer_;
    bool keepAlive_ = false;
    bool takesGzip_ = false;
    bool head_ = false;
    // Beast's numbering: 11 is HTTP/1.1. The value serves for a refusal sent before a request was
    // read.
    unsigned version_ = 11;
};

}  // namespace

void HttpServer::Impl::Accept() {
    // Workers take turns: with three of them, connections go to 0, 1, 2 and then 0 again. The new
    // socket is bound to that worker's loop, while the handler below runs on the acceptor's.
    asio::io_context &worker = *workers[nextWorker++ % workers.size()];
    acceptor.async_accept(worker, [self = shared_from_this()](const beast::error_code &error, tcp::socket socket) {
        // Returning without another Accept ends the chain once the acceptor is closed.
        if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (error) {
            // Out of descriptors, most likely: wait a moment rather than spin.
            BoardLog(LOG_WARNING, "accepting a connection failed: %s", error.message().c_str());
            self->pause.expires_after(std::chrono::milliseconds(100));
            // A cancelled wait calls Accept too. After StopAccepting the acceptor is closed, so
            // that accept fails and the test above ends the chain.
            self->pause.async_wait([self](const beast::error_code &) { self->Accept(); });
            return;
        }
        beast::error_code ignored;
        tcp::endpoint peer = socket.remote_endpoint(ignored);
        std::string address = AddressText(peer.address());
        // While draining, Admit is not called, so nothing is counted; a connection refused here
        // needs no Release.
        if (self->draining || !self->Admit(address)) {
            BoardLog(LOG_DEBUG, "a connection from %s refused: too many", address.c_str());
            socket.close(ignored);
        } else {
            // Sends small answers at once instead of holding them back to fill a packet.
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<Session>(std::move(socket), self, address);
            // Start is posted because this handler runs on the caller's loop, and the session's
            // steps belong on its worker's thread.
            asio::post(session->Executor(), [session] { session->Start(); });
        }
        self->Accept();
    });
}

HttpServer::HttpServer(asio::io_context &loop, HttpServerOptions options, HttpHandler handler)
    : impl_(std::make_shared<Impl>(loop, std::move(options), std::move(handler))) {}

// stop abandons whatever the workers still had to do, so answers not yet written are lost. The
// threads are joined here, so this must not run on one of them.
HttpServer::~HttpServer() {
    StopAccepting();
    for (auto &guard : impl_->guards) guard.reset();
    for (auto &worker : impl_->workers) worker->stop();
    for (std::thread &thread : impl_->threads) thread.join();
}

bool HttpServer::Listen(std::string &why) {
    std::string address;
    unsigned short port = 0;
    if (!ParseListenAddress(impl_->options.listen, address, port)) {
        why = "the address to listen on must be ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080";
        return false;
    }
    beast::error_code error;
    // make_address would throw on a bad address, but ParseListenAddress has already read this one.
    tcp::endpoint endpoint(asio::ip::make_address(address), port);
    impl_->acceptor.open(endpoint.protocol(), error);
    // Lets a restarted server bind while old connections on the port are still winding down. A
    // step runs only if those before it succeeded, so error keeps the first failure.
    if (!error) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl_->acceptor.bind(endpoint, error);
    if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        why = impl_->options.listen + ": " + error.message();
        return false;
    }
    impl_->Accept();
    return true;
}

// Asks the socket, so a server told to use port 0 reports the port it was given. Before Listen
// there is no endpoint, and the configured text is returned.
std::string HttpServer::Address() const {
    beast::error_code error;
    tcp::endpoint endpoint = impl_->acceptor.local_endpoint(error);
    if (error) return impl_->options.listen;
    std::string address = AddressText(endpoint.address());
    if (endpoint.address().is_v6()) address = "[" + address + "]";
    return address + ":" + std::to_string(endpoint.port());
}

// Open connections go on, but answers filled in after draining is set close theirs. The acceptor
// and the timer are otherwise used on the caller's loop and are not made for use from two threads
// at once, so call this on that loop's thread or when it is not running.
void HttpServer::StopAccepting() {
    impl_->draining = true;
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->pause.cancel();
}

// Counts sessions until they are destroyed, which may be a little after their sockets close.
int HttpServer::Connections() const {
    std::lock_guard<std::mutex> lock(impl_->countMutex);
    return impl_->total;
}
