#pragma once
// IPv4 sockets over the operating system: stream and datagram sockets with their options, binding,
// listening, accepting, connecting without waiting, readiness polls, reads and writes that never
// raise SIGPIPE, and name resolution. Platform code: it knows nothing of the runner; callers keep
// the handles.
//
// Results follow one rule: a count or a handle when >= 0, else the negated errno of the failure.
// Socket_ErrorLine gives the diagnostic line of an errno value in the runner's wording (the names
// and texts of the classic socket error table); Socket_ErrorCode its number in that table.
#include <cstdint>

constexpr int kNoSocket = -1;

// An IPv4 address: the four bytes in network order as one word, and the port in host order.
struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};
// "%d.%d.%d.%d" of the address bytes (15 characters at most) into out.
void SocketAddress_Text(uint32_t ip, char out[16]);

// ---- the loopback client of the wallpaper link ---------------------------------------------------
// A non-blocking connection to 127.0.0.1 on that port with a receive buffer of that many bytes (0:
// the system's). The connection may still be in progress when this returns: reads then find
// nothing waiting, and writes fail until it is up.
int Socket_ConnectLoopback(uint16_t port, int receiveBufferBytes);
// Reads at most `count` bytes that are waiting: the count read, 0 when none are, or a negative
// error (-ECONNRESET also for a connection the peer closed).
int Socket_Read(int socket, void* bytes, int count);
// Writes all `count` bytes as far as the connection takes them without waiting: the count written
// (short only when the peer stopped reading), or a negative error.
int Socket_Write(int socket, const void* bytes, int count);

// ---- general sockets ---------------------------------------------------------------------------
// A new blocking stream (TCP) or datagram (UDP) socket, closed on exec.
int Socket_Open(bool datagram);
void Socket_Close(int socket);
// Options: 0 or a negative error each.
int Socket_SetNoDelay(int socket, bool on);
int Socket_SetLinger(int socket, bool on, int seconds);
int Socket_SetNonBlocking(int socket, bool on);
int Socket_SetReceiveTimeout(int socket, int milliseconds);
int Socket_SetSendTimeout(int socket, int milliseconds);
int Socket_SetReuseAddress(int socket, bool on);
int Socket_SetBroadcast(int socket, bool on);

int Socket_Bind(int socket, const SocketAddress& address);
int Socket_Listen(int socket, int backlog);
// A waiting connection as a new non-blocking socket, its peer in *peer; -EAGAIN when none waits.
int Socket_Accept(int socket, SocketAddress* peer);
// Starts a connect: 0 when connected at once, -EINPROGRESS (or -EAGAIN) while it goes on in a
// non-blocking socket, else the error.
int Socket_Connect(int socket, const SocketAddress& address);
// Waits at most that long (0: only looks) for the socket to become writable (a connect finished,
// either way) or readable: 1 ready, 0 not yet, or a negative error.
int Socket_WaitWritable(int socket, int milliseconds);
int Socket_WaitReadable(int socket, int milliseconds);
// The pending error of the socket (SO_ERROR): 0 or a positive errno.
int Socket_PendingError(int socket);
// The peer of a connected socket.
int Socket_PeerName(int socket, SocketAddress* peer);

// Bytes waiting to be read (for a datagram socket the size of the next datagram; 0 while
// connecting or when none), or a negative error.
int Socket_BytesAvailable(int socket);
// One recv: the count read, 0 when the peer closed, or a negative error (-EAGAIN when nothing
// waits on a non-blocking socket).
int Socket_Receive(int socket, void* bytes, int count);
// One recvfrom; the sender in *from.
int Socket_ReceiveFrom(int socket, void* bytes, int count, SocketAddress* from);
// One send / sendto without SIGPIPE: the count that went, or a negative error.
int Socket_Send(int socket, const void* bytes, int count);
int Socket_SendTo(int socket, const void* bytes, int count, const SocketAddress& to);

// Readability of several sockets at once, looked at without waiting: ready[i] is 1 for each
// socket that has bytes, a connection or an end of stream waiting. The count ready, or a negative
// error.
int Socket_PollReadable(const int* sockets, int count, uint8_t* ready);

// The IPv4 address of a host name or dotted text ("localhost" is 127.0.0.1 without asking the
// resolver): 0, or the resolver's non-zero error code (getaddrinfo's EAI_ value).
int Socket_Resolve(const char* host, SocketAddress* out);

// The diagnostic line of an errno value ("Error (WSAECONNREFUSED): Connection refused.\n"), or null
// for a value the table gives no line; and its number in that table (10048 for EADDRINUSE, ...; the
// errno itself when the table has none).
const char* Socket_ErrorLine(int error);
int Socket_ErrorCode(int error);
