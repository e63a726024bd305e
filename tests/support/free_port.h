#pragma once
// A TCP port of 127.0.0.1 that nothing listens on now (the system picks it), for tests and
// benchmarks that open servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds a socket to 127.0.0.1 on a port the system picks, and returns the port.
inline int Test_BindLoopback(int fd)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

inline int Test_FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int port = Test_BindLoopback(fd);
    ::close(fd);
    return port;
}
