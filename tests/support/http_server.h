#pragma once
// A small HTTP/1.1 server on the loopback address for the request tests: one thread per connection,
// one request per connection ("Connection: close"), and paths that let a test hold and pace the
// replies:
//   /hello         200, "X-Test: yes" and the body "hello";
//   /hold          waits until the test releases one held reply (Release), then as /hello;
//   /chunks?n=K    announces K chunks of 1000 bytes ("x"), sending each only when the test releases
//                  it (Release), so that a test steps through a download;
//   /echo          200 with the request's method, a blank and its body;
//   /head          200 with the request's line and header lines as they arrived;
//   /empty         200 with no body;
//   /claims?n=K    announces a body of K bytes, sends "hello" and closes;
//   /stream?n=K    sends K bytes ("y") without announcing a length, then closes.
// Every wait is bounded (5 s), so a test that forgets to release still ends. Stop (or the
// destructor) closes the listener and joins every thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 32);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackHttpServer() { Stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Lets `n` held replies or chunks go.
    void Release(int n = 1)
    {
        std::lock_guard<std::mutex> hold(m_);
        releases_ += n;
        cv_.notify_all();
    }
    // Requests that have arrived (their request lines read).
    int Arrived() const { return arrived_.load(); }

    void Stop()
    {
        if (stopped_.exchange(true)) return;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        Release(1 << 20);
        if (acceptor_.joinable()) acceptor_.join();
        std::lock_guard<std::mutex> hold(threadsLock_);
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    void AcceptLoop()
    {
        while (!stopped_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            std::lock_guard<std::mutex> hold(threadsLock_);
            threads_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    bool TakeRelease()
    {
        std::unique_lock<std::mutex> hold(m_);
        const bool got = cv_.wait_for(hold, std::chrono::seconds(5), [this] { return releases_ > 0; });
        if (got) --releases_;
        return got;
    }

    static void Send(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

    void Serve(int fd)
    {
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string request;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
            headerEnd = request.find("\r\n\r\n");
        }
        if (headerEnd == std::string::npos) {
            ::close(fd);
            return;
        }
        size_t length = 0;
        std::string head = request.substr(0, headerEnd);
        for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t at = head.find("content-length: ");
        if (at != std::string::npos && at < headerEnd) length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        while (request.size() < headerEnd + 4 + length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        ++arrived_;
        const std::string method = request.substr(0, request.find(' '));
        const size_t pathAt = request.find(' ') + 1;
        const std::string path = request.substr(pathAt, request.find(' ', pathAt) - pathAt);
        const std::string body = request.substr(headerEnd + 4);
        if (path.rfind("/chunks", 0) == 0) {
            const int chunks = std::atoi(path.c_str() + path.find('=') + 1);
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(chunks * 1000) + "\r\nConnection: close\r\n\r\n");
            for (int i = 0; i < chunks && TakeRelease(); ++i) Send(fd, std::string(1000, 'x'));
        } else if (path == "/echo") {
            const std::string reply = method + " " + body;
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        } else if (path == "/head") {
            const std::string reply = request.substr(0, headerEnd);
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        } else if (path.rfind("/claims", 0) == 0) {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + path.substr(path.find('=') + 1) + "\r\nConnection: close\r\n\r\nhello");
        } else if (path.rfind("/stream", 0) == 0) {
            Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(std::strtoul(path.c_str() + path.find('=') + 1, nullptr, 10), 'y'));
        } else if (path == "/empty") {
            Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            if (path == "/hold") TakeRelease();
            Send(fd, "HTTP/1.1 200 OK\r\nX-Test: yes\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        }
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, buf, sizeof buf, 0) > 0) {}
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> arrived_{0};
    std::thread acceptor_;
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    int releases_ = 0;
};
