// The network's per-step poll and its packet path, on loopback sockets in this process:
// - Network_ProcessAsync over 64 idle connected script sockets and the runner server holding their
//   64 accepted ends, against one FIONREAD query per socket (the least a poll can ask of each);
// - 10,000 framed 1 KB packets from a script socket to a runner server, cut and posted as data
//   events (and their maps and buffers freed), against the same bytes through a plain socket pair.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "net/qz_socket.h"
#include "net/socket_table.h"
#include "ratio_report.h"

namespace {

RatioReport g_report("Networking on loopback", "network", "plain");

int FreePort()
{
    const int fd = Socket_Open(false);
    SocketAddress a{0x0100007F, 0};  // 127.0.0.1
    Socket_Bind(fd, a);
    sockaddr_in s{};
    socklen_t length = sizeof s;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &length);
    Socket_Close(fd);
    return ntohs(s.sin_port);
}

void DropEvents()
{
    for (const AsyncEvent& e : Async_TakeEvents()) {
        DsMap_Destroy(e.map);
        if (e.buffer >= 0) Buffer_Free(e.buffer);
    }
}

// A raw runner server and `count` script sockets connected to it; the script sockets' indices.
std::vector<int32_t> Connect(int count, int* port)
{
    Network_Reset();
    *port = FreePort();
    Network_CreateServer(SOCKET_TCP, *port, 1000, true);
    std::vector<int32_t> sockets;
    for (int i = 0; i < count; ++i) {
        const int32_t index = Socket_AllocateSlot();
        auto* s = new qzSocket(SOCKET_TCP);
        s->tableIndex = index;
        s->SetReceiveBuffer(kSocketReceiveBuffer);
        g_Net.table[static_cast<size_t>(index)].socket = s;
        s->Connect("127.0.0.1", *port);
        sockets.push_back(index);
        Network_ProcessAsync();
    }
    for (int i = 0; i < 10; ++i) Network_ProcessAsync();
    DropEvents();
    return sockets;
}

void BM_NetworkPollIdle(benchmark::State& state)
{
    int port = 0;
    Connect(64, &port);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) Network_ProcessAsync();
    g_report.Record(state, "poll 64 idle", true, start);
    Network_Reset();
}
BENCHMARK(BM_NetworkPollIdle);

void BM_PlainFionread(benchmark::State& state)
{
    int port = 0;
    Connect(64, &port);
    std::vector<int> fds;
    for (const SocketTableEntry& e : g_Net.table)
        if (e.inUse && e.socket) fds.push_back(e.socket->osSocket);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        for (int fd : fds) {
            int waiting = 0;
            ::ioctl(fd, FIONREAD, &waiting);
            benchmark::DoNotOptimize(waiting);
        }
    }
    g_report.Record(state, "poll 64 idle", false, start);
    Network_Reset();
}
BENCHMARK(BM_PlainFionread);

constexpr int kPackets = 10000;
constexpr int kPacketBytes = 1024;

void BM_NetworkFramedPackets(benchmark::State& state)
{
    int port = 0;
    const std::vector<int32_t> sockets = Connect(1, &port);
    qzSocket* client = g_Net.table[static_cast<size_t>(sockets[0])].socket;
    std::vector<uint8_t> payload(kPacketBytes, 0x5A);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        int delivered = 0;
        for (int sent = 0; sent < kPackets;) {
            for (int i = 0; i < 64 && sent < kPackets; ++i, ++sent) client->SendPacket(payload.data(), kPacketBytes);
            Network_ProcessAsync();
            delivered += static_cast<int>(Async_PendingCount());
            DropEvents();
        }
        while (delivered < kPackets) {
            Network_ProcessAsync();
            delivered += static_cast<int>(Async_PendingCount());
            DropEvents();
        }
    }
    g_report.Record(state, "10000 packets of 1 KB", true, start);
    Network_Reset();
}
BENCHMARK(BM_NetworkFramedPackets)->Unit(benchmark::kMillisecond);

void BM_PlainSocketPair(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::vector<uint8_t> packet(kPacketBytes + 12, 0x5A);
    std::vector<uint8_t> in(1 << 20);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        size_t received = 0;
        for (int sent = 0; sent < kPackets;) {
            for (int i = 0; i < 64 && sent < kPackets; ++i, ++sent) ::send(fds[0], packet.data(), packet.size(), MSG_NOSIGNAL);
            while (received < static_cast<size_t>(sent) * packet.size()) {
                const ssize_t n = ::recv(fds[1], in.data(), in.size(), 0);
                if (n <= 0) break;
                received += static_cast<size_t>(n);
            }
        }
        benchmark::DoNotOptimize(received);
    }
    g_report.Record(state, "10000 packets of 1 KB", false, start);
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_PlainSocketPair)->Unit(benchmark::kMillisecond);

}  // namespace
