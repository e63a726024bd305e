#pragma once
// The network built-ins on a clean table with the ds and buffer families, the Networking events
// read back as records, a test peer over plain POSIX sockets, and a pump that steps the network
// until a condition holds (short bounded waits, never a fixed sleep).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "net/socket_table.h"
#include "support/console_capture.h"
#include "support/free_port.h"
#include "support/ds_fixture.h"
#include "support/ds_map_read.h"
#include "support/free_port.h"

// One Networking event as a script reads it from async_load.
struct NetEvent {
    int type = -1;
    int id = -1;
    int socket = -1;
    int succeeded = -1;
    int port = -1;
    int otherPort = -1;
    int messageType = -1;  // -1: no "message_type" key
    std::string ip;
    std::string data;  // the bytes of the event's buffer (type 3)
};

// Little-endian words.
inline std::string Net_Words(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) s += static_cast<char>(w >> (8 * i));
    return s;
}
// A runner packet: the 12-byte header and the payload.
inline std::string Net_Framed(const std::string& payload)
{
    return Net_Words({0xDEADC0DE, 12, static_cast<uint32_t>(payload.size())}) + payload;
}

class NetTest : public DsTest {
protected:
    void SetUp() override
    {
        DsTest::SetUp();
        Buffer_FreeAll();
        Buffer_RegisterBuiltins();
        Network_Reset();
        Network_Init();
    }
    void TearDown() override
    {
        Network_Reset();
        for (int fd : peers_) ::close(fd);
        Async_DropAll();
        Buffer_FreeAll();
        DsTest::TearDown();
    }

    static Value Call(const char* name, const std::vector<Value>& args) { return CallWith(name, args); }
    static double Num(const char* name, const std::vector<Value>& args) { return CallWith(name, args).v.real; }

    // A buffer holding the bytes; its index.
    static Value BufferOf(const std::string& bytes)
    {
        const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        if (!bytes.empty()) std::memcpy(Buffer_Get(b)->data, bytes.data(), bytes.size());
        return N(b);
    }

    // The events posted so far, taken from the queue (their maps and buffers freed).
    static std::vector<NetEvent> TakeEvents()
    {
        std::vector<NetEvent> out;
        for (const AsyncEvent& e : Async_TakeEvents()) {
            EXPECT_EQ(e.subtype, kAsyncNetworking);
            NetEvent n;
            auto real = [&](const char* key, int fallback) {
                const double x = Test_MapReal(e.map, key);
                return std::isnan(x) ? fallback : static_cast<int>(x);
            };
            n.type = real("type", -1);
            n.id = real("id", -1);
            n.socket = real("socket", -1);
            n.succeeded = real("succeeded", -1);
            n.port = real("port", -1);
            n.otherPort = real("other_port", -1);
            n.messageType = real("message_type", -1);
            n.ip = Test_MapString(e.map, "ip");
            if (IBuffer* b = Buffer_Get(e.buffer)) n.data.assign(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
            DsMap_Destroy(e.map);
            if (e.buffer >= 0) Buffer_Free(e.buffer);
            out.push_back(n);
        }
        return out;
    }

    // Steps the network (and the extra work) until the condition holds; false after about 2 s.
    static bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& extra = nullptr)
    {
        for (int i = 0; i < 2000; ++i) {
            Network_ProcessAsync();
            if (extra) extra();
            if (done()) return true;
            ::poll(nullptr, 0, 1);
        }
        return false;
    }
    // Steps until events arrive; all that came.
    std::vector<NetEvent> PumpEvents(size_t count = 1)
    {
        std::vector<NetEvent> got;
        PumpUntil([&] {
            for (NetEvent& e : TakeEvents()) got.push_back(e);
            return got.size() >= count;
        });
        return got;
    }

    // A port nothing listens on now.
    static int FreePort() { return Test_FreePort(); }

    // ---- a test peer over plain sockets ----
    // A connected (or connecting) non-blocking TCP peer of 127.0.0.1:port.
    int Peer(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        peers_.push_back(fd);
        return fd;
    }
    // A bound UDP peer; its port in *port.
    int UdpPeer(int* port)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        *port = Test_BindLoopback(fd);
        peers_.push_back(fd);
        return fd;
    }
    static void SendTo(int fd, int port, const std::string& bytes)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Writes all bytes (stepping the network while the peer's connect finishes).
    static void Send(int fd, const std::string& bytes)
    {
        size_t done = 0;
        PumpUntil([&] {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n > 0) done += static_cast<size_t>(n);
            return done == bytes.size();
        });
    }
    // Reads until `count` bytes came (stepping the network meanwhile); what came.
    static std::string Receive(int fd, size_t count)
    {
        std::string got;
        PumpUntil([&] {
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - got.size()), 0);
            if (n > 0) got.append(chunk, static_cast<size_t>(n));
            return got.size() >= count;
        });
        return got;
    }
    // Reads one UDP datagram (stepping the network meanwhile); "" when none came.
    static std::string ReceiveDatagram(int fd)
    {
        std::string got;
        PumpUntil([&] {
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n >= 0) got.assign(chunk, static_cast<size_t>(n));
            return n >= 0;
        });
        return got;
    }
    // True once the peer sees the end of the stream.
    static bool SeesClose(int fd)
    {
        return PumpUntil([&] {
            char c;
            const ssize_t n = ::recv(fd, &c, 1, 0);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        });
    }

private:
    std::vector<int> peers_;
};
