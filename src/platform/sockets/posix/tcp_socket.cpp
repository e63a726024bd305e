// IPv4 sockets over POSIX: non-blocking connects, FIONREAD, poll, MSG_NOSIGNAL writes, getaddrinfo.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sockets/sockets.h"

namespace {

// Wraps the system's socket calls so that most routines return a count, a descriptor or 0 on
// success and a negative errno on failure. Socket_PendingError and Socket_Resolve differ: the
// first returns a positive errno, the second a getaddrinfo code. A client can start with
// Socket_ConnectLoopback, wait with Socket_WaitWritable, learn the outcome from
// Socket_PendingError and then read and write; a server goes through open, bind, listen and
// accept. Socket_ErrorLine and Socket_ErrorCode turn an errno of either sign into a text line or a
// number from one shared table.
sockaddr_in ToNative(const SocketAddress& a)
{
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(a.port);
    // The address is kept in network byte order throughout and copied as it is; only the port is
    // swapped between host and network order.
    s.sin_addr.s_addr = a.ip;
    return s;
}

SocketAddress FromNative(const sockaddr_in& s)
{
    return SocketAddress{s.sin_addr.s_addr, ntohs(s.sin_port)};
}

// Must wrap the system call directly, since any call in between could overwrite errno.
int Result(int r) { return r < 0 ? -errno : r; }

int SetInt(int socket, int level, int name, int value) { return Result(::setsockopt(socket, level, name, &value, sizeof value)); }

// 1500 ms becomes 1 second and 500000 microseconds. Zero or a negative value leaves the timeval at
// zero, which the system takes as no timeout at all.
int SetMillis(int socket, int name, int milliseconds)
{
    timeval tv{};
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = (milliseconds % 1000) * 1000;
    }
    return Result(::setsockopt(socket, SOL_SOCKET, name, &tv, sizeof tv));
}

int WaitFor(int socket, short events, int milliseconds)
{
    pollfd p{socket, events, 0};
    for (;;) {
        // A negative time polls once and returns; handed to poll unchanged it would wait without
        // end.
        const int r = ::poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
        // An interrupted wait starts again with the full time, so signals can stretch the total.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -errno;
        // 1 also covers a hang-up or an error on the socket, which poll reports unasked, so it
        // does not prove that the operation will succeed.
        return r > 0 ? 1 : 0;
    }
}

struct ErrorRow {
    int error;
    int code;
    const char* line;
};
// The first matching row wins. A row with a null line still supplies its number: ECONNRESET gives
// 10054 but no text.
const ErrorRow kErrorRows[] = {
    {EINTR, 10004, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, 10009, "Error (WSAEBADF): bad file number\n"},
    {EACCES, 10013, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, 10014, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, 10022, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, 10024, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, 10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, 10037, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, 10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, 10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EMSGSIZE, 10040, "Error (WSAEMSGSIZE): message too long\n"},
    {EPROTOTYPE, 10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {ENOPROTOOPT, 10042, "Error (WSAENOPROTOOPT): bad protocol option / protocol not available\n"},
    {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, 10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    // Numbered in the table without a line of their own.
    {EADDRINUSE, 10048, nullptr},
    {EADDRNOTAVAIL, 10049, nullptr},
    {ENETDOWN, 10050, nullptr},
    {ENETUNREACH, 10051, nullptr},
    {ECONNABORTED, 10053, nullptr},
    {ECONNRESET, 10054, nullptr},
    {ENOBUFS, 10055, nullptr},
    {EISCONN, 10056, nullptr},
    {ENOTCONN, 10057, nullptr},
    {EHOSTUNREACH, 10065, nullptr},
};

const ErrorRow* FindError(int error)
{
    // Callers may pass the negative result of a socket routine or a plain errno.
    if (error < 0) error = -error;
    for (const ErrorRow& row : kErrorRows)
        if (row.error == error) return &row;
    return nullptr;
}

}  // namespace

void SocketAddress_Text(uint32_t ip, char out[16])
{
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// ---- the loopback client -------------------------------------------------------------------------
int Socket_ConnectLoopback(uint16_t port, int receiveBufferBytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    // Set before connecting because TCP settles its window scaling in the handshake. The result is
    // ignored: a refused size leaves the default buffer.
    if (receiveBufferBytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    const int result = Socket_Connect(fd, SocketAddress{htonl(INADDR_LOOPBACK), port});
    // On a non-blocking socket EINPROGRESS is the normal start of a connect, so the descriptor is
    // returned while the handshake may still be running. Other failures close it here, and the
    // caller has nothing to release.
    if (result < 0 && result != -EINPROGRESS) {
        ::close(fd);
        return result;
    }
    return fd;
}

// Returns 0 when nothing is waiting and a negative errno when the connection is over, so a polling
// caller need not tell an idle socket from an error by errno.
int Socket_Read(int socket, void* bytes, int count)
{
    if (count <= 0) return 0;
    const ssize_t n = ::recv(socket, bytes, static_cast<size_t>(count), MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    // recv gives 0 when the peer has closed in order; it is turned into an error because 0 already
    // means no data yet.
    if (n == 0) return -ECONNRESET;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
}

// Sends until all is taken or the socket's buffer is full. With 1000 bytes to send and room for
// 600 it returns 600, and the caller must keep the remaining 400 for later.
int Socket_Write(int socket, const void* bytes, int count)
{
    const char* p = static_cast<const char*>(bytes);
    int written = 0;
    while (written < count) {
        // MSG_NOSIGNAL makes a closed peer show up as EPIPE instead of raising SIGPIPE, which
        // would end the process by default.
        const ssize_t n = ::send(socket, p + written, static_cast<size_t>(count - written), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Only a partly sent buffer counts as success here; if nothing could be sent, the caller
        // gets -EAGAIN.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && written > 0) break;
        return n < 0 ? -errno : written;
    }
    return written;
}

// ---- general sockets ---------------------------------------------------------------------------
int Socket_Open(bool datagram)
{
    // The socket starts in blocking mode, unlike those from Socket_ConnectLoopback and
    // Socket_Accept.
    return Result(::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, datagram ? IPPROTO_UDP : 0));
}

void Socket_Close(int socket)
{
    if (socket >= 0) ::close(socket);
}

int Socket_SetNoDelay(int socket, bool on) { return SetInt(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

// With on set and 0 seconds, closing a TCP connection drops unsent data and resets it.
int Socket_SetLinger(int socket, bool on, int seconds)
{
    linger l{on ? 1 : 0, seconds};
    return Result(::setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int Socket_SetNonBlocking(int socket, bool on)
{
    // The current flags are read first so that the others survive the change.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) return -errno;
    // F_SETFL failures are folded to -1 so that Result picks up errno, and success to a plain 0.
    return Result(::fcntl(socket, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0 ? -1 : 0);
}

int Socket_SetReceiveTimeout(int socket, int milliseconds) { return SetMillis(socket, SO_RCVTIMEO, milliseconds); }
int Socket_SetSendTimeout(int socket, int milliseconds) { return SetMillis(socket, SO_SNDTIMEO, milliseconds); }
int Socket_SetReuseAddress(int socket, bool on) { return SetInt(socket, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int Socket_SetBroadcast(int socket, bool on) { return SetInt(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int Socket_Bind(int socket, const SocketAddress& address)
{
    const sockaddr_in s = ToNative(address);
    return Result(::bind(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s));
}

int Socket_Listen(int socket, int backlog) { return Result(::listen(socket, backlog)); }

int Socket_Accept(int socket, SocketAddress* peer)
{
    sockaddr_in s{};
    socklen_t length = sizeof s;
    // The modes are asked for here because on Linux an accepted socket does not inherit them from
    // the listening one.
    const int fd = ::accept4(socket, reinterpret_cast<sockaddr*>(&s), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -errno;
    if (peer) *peer = FromNative(s);
    return fd;
}

int Socket_Connect(int socket, const SocketAddress& address)
{
    const sockaddr_in s = ToNative(address);
    for (;;) {
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0) return 0;
        if (errno == EINTR) continue;
        return -errno;
    }
}

int Socket_WaitWritable(int socket, int milliseconds) { return WaitFor(socket, POLLOUT, milliseconds); }
int Socket_WaitReadable(int socket, int milliseconds) { return WaitFor(socket, POLLIN, milliseconds); }

// Returns 0 once a connect has succeeded, or the positive errno it failed with. Reading SO_ERROR
// also clears it, so the value must be kept from the first call.
int Socket_PendingError(int socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

int Socket_PeerName(int socket, SocketAddress* peer)
{
    sockaddr_in s{};
    socklen_t length = sizeof s;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&s), &length) < 0) return -errno;
    *peer = FromNative(s);
    return 0;
}

int Socket_BytesAvailable(int socket)
{
    int waiting = 0;
    if (::ioctl(socket, FIONREAD, &waiting) < 0) return -errno;
    return waiting;
}

// Unlike Socket_Read, this follows the socket's own blocking mode, returns 0 when the peer has
// closed, and gives -EAGAIN when no data is waiting or the receive timeout runs out.
int Socket_Receive(int socket, void* bytes, int count)
{
    if (count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::recv(socket, bytes, static_cast<size_t>(count), 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -errno : static_cast<int>(n);
    }
}

int Socket_ReceiveFrom(int socket, void* bytes, int count, SocketAddress* from)
{
    sockaddr_in s{};
    socklen_t length = sizeof s;
    for (;;) {
        // A negative count is raised to 0, since as a size_t it would become a huge length. For a
        // datagram socket a result of 0 can be an empty datagram.
        const ssize_t n = ::recvfrom(socket, bytes, static_cast<size_t>(count < 0 ? 0 : count), 0, reinterpret_cast<sockaddr*>(&s), &length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -errno;
        if (from) *from = FromNative(s);
        return static_cast<int>(n);
    }
}

// Makes one successful send at most, so the result can be less than count on a stream;
// Socket_Write is the one that loops over the rest.
int Socket_Send(int socket, const void* bytes, int count)
{
    for (;;) {
        const ssize_t n = ::send(socket, bytes, static_cast<size_t>(count < 0 ? 0 : count), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -errno : static_cast<int>(n);
    }
}

int Socket_SendTo(int socket, const void* bytes, int count, const SocketAddress& to)
{
    const sockaddr_in s = ToNative(to);
    for (;;) {
        const ssize_t n = ::sendto(socket, bytes, static_cast<size_t>(count < 0 ? 0 : count), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof s);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -errno : static_cast<int>(n);
    }
}

// Checks all the sockets in one call without waiting; ready must have room for count entries.
int Socket_PollReadable(const int* sockets, int count, uint8_t* ready)
{
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) fds[static_cast<size_t>(i)] = pollfd{sockets[i], POLLIN, 0};
    int r;
    do r = ::poll(fds.data(), fds.size(), 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    // Hang-ups and errors count as ready, so that the caller goes on to read and learns of them.
    for (int i = 0; i < count; ++i) ready[i] = (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
    return r;
}

// Fills in only the address and leaves out->port alone. A failure is an EAI_ code, which the errno
// table does not describe.
int Socket_Resolve(const char* host, SocketAddress* out)
{
    if (!host) return EAI_NONAME;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr dotted{};
    // A dotted address is answered here without a resolver lookup, which may block.
    if (::inet_pton(AF_INET, host, &dotted) == 1) {
        out->ip = dotted.s_addr;
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;  // everything above is IPv4
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host, nullptr, &hints, &list);
    if (result != 0) return result;
    if (!list || !list->ai_addr) {
        if (list) ::freeaddrinfo(list);
        return EAI_NONAME;
    }
    // Only the first address found is used; it is copied out before the list is freed.
    out->ip = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return 0;
}

const char* Socket_ErrorLine(int error)
{
    const ErrorRow* row = FindError(error);
    return row ? row->line : nullptr;
}

int Socket_ErrorCode(int error)
{
    const ErrorRow* row = FindError(error);
    // An errno outside the table comes back as its own positive value, and 0 stays 0.
    return row ? row->code : (error < 0 ? -error : error);
}
