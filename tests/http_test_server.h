// A small HTTP/1.1 server on 127.0.0.1 for the tests of the network and the
// board's client: each request answered by a handler the test gives, which
// may answer late, never, or not at all. POSIX sockets; Linux's tests.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestRequest {
    std::string method, path, body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in small letters
    std::string Header(const std::string &name) const;
};

struct TestReply {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    int delayMs = 0;     // waits this long before answering
    bool hang = false;   // never answers, until the server stops
    bool close = false;  // closes the connection without a word
    bool noLength = false;  // no Content-Length: the body runs to the connection's close
};

class TestHttpServer {
public:
    explicit TestHttpServer(std::function<TestReply(const TestRequest &)> handler, int port = 0);
    ~TestHttpServer();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    std::string address() const;
    // Every request read so far, in order.
    std::vector<TestRequest> Requests();
    // Stops listening and closes every connection (the server gone).
    void Stop();

private:
    void Accept();
    void Serve(int fd);
    void Forget(int fd);
    bool Stopping();

    std::function<TestReply(const TestRequest &)> handler_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<TestRequest> requests_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    std::vector<int> fds_;
};
