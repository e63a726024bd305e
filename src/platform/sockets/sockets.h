#pragma once
// Stream sockets to this machine: a TCP client that connects to the loopback address only, never
// waits (the connect returns while it is still in progress, reads take only what is waiting) and
// never raises SIGPIPE. Platform code: it knows nothing of the runner; callers keep the handle.
//
// Results follow one rule: a count or a handle when >= 0, else the negated errno of the failure.
#include <cstdint>

constexpr int kNoSocket = -1;

// A non-blocking connection to 127.0.0.1 on that port with a receive buffer of that many bytes (0:
// the system's). The connection may still be in progress when this returns: reads then find
// nothing waiting, and writes fail until it is up.
int Socket_ConnectLoopback(uint16_t port, int receiveBufferBytes);
// Bytes waiting to be read (0 while connecting or when none), or a negative error.
int Socket_BytesAvailable(int socket);
// Reads at most `count` bytes that are waiting: the count read, 0 when none are, or a negative
// error (-ECONNRESET also for a connection the peer closed).
int Socket_Read(int socket, void* bytes, int count);
// Writes all `count` bytes as far as the connection takes them without waiting: the count written
// (short only when the peer stopped reading), or a negative error.
int Socket_Write(int socket, const void* bytes, int count);
void Socket_Close(int socket);
