/*
 * Listens on the loopback address and answers one request on each connection. An acceptor thread
 * starts a thread for every connection, which reads the request, records it, asks the handler for
 * a reply and sends it before closing. One mutex guards the stop flag, the recorded requests and
 * the open descriptors, and it is held while the handler runs. Stop sets the flag, wakes whatever
 * is waiting and joins the threads, so none outlives the object.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// The name must be given in small letters, as Serve stores it. The first match wins, and a missing
// header reads the same as an empty one.
std::string TestRequest::Header(const std::string &name) const {
    for (const auto &header : headers)
        if (header.first == name) return header.second;
    return "";
}

TestHttpServer::TestHttpServer(std::function<TestReply(const TestRequest &)> handler, int port)
    : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Lets a later server take the same port while old connections on it still linger in the
    // system.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(static_cast<uint16_t>(port));
    bind(listener_, reinterpret_cast<sockaddr *>(&where), sizeof where);
    listen(listener_, 64);
    socklen_t length = sizeof where;
    // With port 0 the system picks a free port, so the real number is read back here.
    getsockname(listener_, reinterpret_cast<sockaddr *>(&where), &length);
    port_ = ntohs(where.sin_port);
    // Started last, since the thread uses the listening socket at once.
    acceptor_ = std::thread([this] { Accept(); });
}

TestHttpServer::~TestHttpServer() { Stop(); }

std::string TestHttpServer::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<TestRequest> TestHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Takes the mutex itself, so a caller must not hold it already.
bool TestHttpServer::Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void TestHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call, such as the destructor's after a test's own Stop, finds the listener gone
        // and does nothing.
        if (stopping_ && listener_ < 0) return;
        stopping_ = true;
        // Shutdown only ends the traffic and wakes the readers; each connection's thread still
        // closes its own descriptor.
        for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    // The acceptor goes first, so that connections_ can no longer grow while it is walked. The
    // mutex is free by now, because the threads need it to finish.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread &connection : connections_) connection.join();
    connections_.clear();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
}

void TestHttpServer::Accept() {
    while (!Stopping()) {
        pollfd ready{listener_, POLLIN, 0};
        // The short timeout lets the loop notice a stop even when nobody connects.
        if (poll(&ready, 1, 50) <= 0) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

// The descriptor leaves the list before it is closed; otherwise Stop could shut down a new
// connection that was given the same number.
void TestHttpServer::Forget(int fd) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < fds_.size(); ++i)
            if (fds_[i] == fd) fds_.erase(fds_.begin() + static_cast<long>(i));
    }
    close(fd);
}

void TestHttpServer::Serve(int fd) {
    std::string text;
    TestRequest request;
    size_t headerEnd = std::string::npos, wanted = 0;
    char buffer[65536];
    for (;;) {
        // The 4 is the blank line that ends the headers: headers ending at 100 with a body of 20
        // need 124 bytes.
        if (headerEnd != std::string::npos && text.size() >= headerEnd + 4 + wanted) break;
        pollfd ready{fd, POLLIN, 0};
        if (Stopping()) break;
        if (poll(&ready, 1, 50) <= 0) continue;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
        if (headerEnd == std::string::npos && (headerEnd = text.find("\r\n\r\n")) != std::string::npos) {
            size_t lineEnd = text.find("\r\n");
            std::string first = text.substr(0, lineEnd);
            request.method = first.substr(0, first.find(' '));
            // The path lies between the first and last space: "GET /a HTTP/1.1" has them at 3 and
            // 6, giving two characters, "/a".
            request.path = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
            for (size_t at = lineEnd + 2; at < headerEnd;) {
                size_t end = text.find("\r\n", at);
                std::string line = text.substr(at, end - at);
                size_t colon = line.find(':');
                std::string name = line.substr(0, colon);
                for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
                while (!value.empty() && value[0] == ' ') value.erase(0, 1);
                request.headers.emplace_back(name, value);
                if (name == "content-length") wanted = std::stoul(value);
                at = end + 2;
            }
        }
    }
    // A request cut short is neither recorded nor shown to the handler.
    if (headerEnd == std::string::npos || text.size() < headerEnd + 4 + wanted) return Forget(fd);
    request.body = text.substr(headerEnd + 4, wanted);
    TestReply reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        // Runs under the mutex, so handlers take turns in the order recorded. A handler that
        // called Requests or Stop would deadlock.
        reply = handler_(request);
    }
    if (reply.hang || reply.delayMs > 0) {
        // Waiting releases the mutex, so other connections are served meanwhile, and a stop ends
        // the wait early.
        std::unique_lock<std::mutex> lock(mutex_);
        if (reply.hang) stopped_.wait(lock, [this] { return stopping_; });
        else stopped_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping_; });
        if (stopping_) {
            // Forget locks the same mutex, so it must be released first.
            lock.unlock();
            return Forget(fd);
        }
    }
    if (!reply.close) {
        std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\nConnection: close\r\n";
        if (!reply.noLength) answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        for (const std::string &header : reply.headers) answer += header + "\r\n";
        answer += "\r\n" + reply.body;
        for (size_t sent = 0; sent < answer.size();) {
            // May send only part, hence the loop. MSG_NOSIGNAL turns a client that has gone into
            // an error instead of a signal that would end the test program.
            ssize_t wrote = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) break;
            sent += static_cast<size_t>(wrote);
        }
    }
    Forget(fd);
}
