// Loopback stream sockets over POSIX: non-blocking connect, FIONREAD, MSG_NOSIGNAL writes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sockets/sockets.h"

int Socket_ConnectLoopback(uint16_t port, int receiveBufferBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (receiveBufferBytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

int Socket_BytesAvailable(int socket)
{
    int waiting = 0;
    if (::ioctl(socket, FIONREAD, &waiting) < 0) return -errno;
    return waiting;
}

int Socket_Read(int socket, void* bytes, int count)
{
    if (count <= 0) return 0;
    const ssize_t n = ::recv(socket, bytes, static_cast<size_t>(count), MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return -ECONNRESET;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

int Socket_Write(int socket, const void* bytes, int count)
{
    const char* p = static_cast<const char*>(bytes);
    int written = 0;
    while (written < count) {
        const ssize_t n = ::send(socket, p + written, static_cast<size_t>(count - written), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && written > 0) break;
        return n < 0 ? -errno : written;
    }
    return written;
}

void Socket_Close(int socket)
{
    if (socket >= 0) ::close(socket);
}
