// Reliable UDP: sequence numbers, acknowledgements, duplicate detection and re-sends.
#include "net/reliable_udp.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "data/hash.h"
#include "net/qz_socket.h"
#include "net/socket_table.h"

namespace {

int32_t SendFrame(int32_t socket, const std::string& ip, int32_t port, const std::vector<uint8_t>& frame)
{
    return Network_SendUdpBytes(socket, ip.c_str(), port, frame.data(), static_cast<int32_t>(frame.size()), false);
}

// Appending stamps the frame with the current time, so the list runs from the oldest send to the
// newest, which ReliableUdp_Step relies on.
void AddPending(int32_t socket, const std::string& ip, int32_t port, std::vector<uint8_t> frame, uint32_t sequence)
{
    g_Net.reliable.pending.push_back(ReliableUdpPending{sequence, std::move(frame), ip, port, socket, Timer_GetTime()});
}

// False for a number the peer's ring already holds.
bool NoteReceived(int32_t socket, const char* ip, int32_t port, uint32_t sequence)
{
    // A peer is one ip, port and socket together; the same address on another socket gets its own
    // ring.
    ReliableUdpPeer* peer = nullptr;
    for (ReliableUdpPeer& p : g_Net.reliable.peers)
        if (p.ip == ip && p.port == port && p.socket == socket) {
            peer = &p;
            break;
        }
    if (!peer) {
        g_Net.reliable.peers.push_back(ReliableUdpPeer{});
        peer = &g_Net.reliable.peers.back();
        peer->ip = ip;
        peer->port = port;
        peer->socket = socket;
        // Starting the ack timer now delays the first acknowledgement by an interval, so it can
        // cover several packets.
        peer->lastAck = Timer_GetTime();
    } else {
        for (uint32_t n : peer->ring)
            if (n == sequence) {
                OutputConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), ip, port);
                return false;
            }
    }
    // The ring serves duplicate detection and also queues acknowledgements: the entries from
    // ackStart up to write are still to be acknowledged.
    peer->ring[peer->write] = sequence;
    peer->write = static_cast<uint8_t>((peer->write + 1) % kReliableRing);
    return true;
}

void SendAcks(ReliableUdpPeer& peer)
{
    int n = peer.write - peer.ackStart;
    // The range may wrap: with ackStart two slots before the end and write at 1, the difference
    // plus kReliableRing gives 3.
    if (peer.write < peer.ackStart) n += kReliableRing;
    // lastAck stays untouched here, so after a quiet spell the next packet is acknowledged on the
    // following step.
    if (n == 0) return;
    std::vector<uint8_t> numbers(static_cast<size_t>(n) * 4);
    int at = 0;
    for (int i = peer.ackStart; i != peer.write; i = (i + 1) % kReliableRing) Net_WriteWord(numbers.data() + 4 * at++, peer.ring[i]);
    const uint32_t sequence = g_Net.reliable.counter++;
    std::vector<uint8_t> frame(numbers.size() + 12);
    ReliableUdp_BuildFrame(frame.data(), 2, sequence, numbers.data(), static_cast<int32_t>(numbers.size()));
    SendFrame(peer.socket, peer.ip, peer.port, frame);
    // An acknowledgement has its own sequence number and is re-sent like data, so a lost one needs
    // no new acknowledgement when the duplicate arrives.
    AddPending(peer.socket, peer.ip, peer.port, std::move(frame), sequence);
    peer.ackStart = peer.write;
    peer.lastAck = Timer_GetTime();
}

}  // namespace

// The buffer needs 12 + n bytes: checksum, type, sequence, payload. The checksum comes last
// because it covers everything after itself; 5 payload bytes make a 17-byte frame with 13 checked.
void ReliableUdp_BuildFrame(uint8_t* out, uint32_t type, uint32_t sequence, const void* payload, int32_t n)
{
    Net_WriteWord(out, 0);
    Net_WriteWord(out + 4, type);
    Net_WriteWord(out + 8, sequence);
    if (n > 0) std::memcpy(out + 12, payload, static_cast<size_t>(n));
    Net_WriteWord(out, CRC32_Calc(out + 4, static_cast<size_t>(n) + 8));
}

int32_t ReliableUdp_Send(int32_t socketIndex, const char* host, int32_t port, const void* bytes, int32_t size)
{
    const uint32_t sequence = g_Net.reliable.counter++;
    std::vector<uint8_t> frame(static_cast<size_t>(size) + 12);
    ReliableUdp_BuildFrame(frame.data(), 1, sequence, bytes, size);
    const int32_t result = SendFrame(socketIndex, host, port, frame);
    // Queued even when the first send failed, so a later step tries again. This must follow
    // SendFrame, since the move empties the frame.
    AddPending(socketIndex, host, port, std::move(frame), sequence);
    if (result < 0) return result;
    if (result <= 12) return -4;
    return result - 12;
}

// True only when there is a payload for the caller, starting at offset; acknowledgements are
// consumed here and return false.
bool ReliableUdp_Receive(int32_t socketIndex, uint8_t* datagram, int32_t length, const char* ip, int32_t port, int32_t* offset)
{
    if (length < 5 || CRC32_Calc(datagram + 4, static_cast<size_t>(length - 4)) != Net_ReadWord(datagram)) {
        OutputConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return false;
    }
    const uint8_t type = datagram[4];
    // Type 0 has an 8-byte header without a sequence number, so it is neither checked for
    // duplicates nor acknowledged.
    if (type == 0 && length >= 8) {
        *offset = 8;
        return true;
    }
    if ((type == 1 || type == 2) && length >= 12) {
        if (!NoteReceived(socketIndex, ip, port, Net_ReadWord(datagram + 8))) return false;
        if (type == 1) {
            *offset = 12;
            return true;
        }
        // Whole words after the header: 20 bytes give 20 / 4 - 3 = 2 numbers, 12 bytes give none.
        for (int32_t i = 0; i < length / 4 - 3; ++i) {
            const uint32_t acked = Net_ReadWord(datagram + 12 + 4 * i);
            for (auto it = g_Net.reliable.pending.begin(); it != g_Net.reliable.pending.end(); ++it)
                if (it->sequence == acked) {
                    g_Net.reliable.pending.erase(it);
                    // The erase invalidates the iterator, so the loop must end here.
                    break;
                }
        }
        return false;
    }
    OutputConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
    return false;
}

void ReliableUdp_Step()
{
    const int64_t now = Timer_GetTime();
    for (ReliableUdpPeer& peer : g_Net.reliable.peers)
        if (now - peer.lastAck > static_cast<int64_t>(kReliableAckInterval)) SendAcks(peer);
    auto& pending = g_Net.reliable.pending;
    while (!pending.empty()) {
        ReliableUdpPending& front = pending.front();
        // The front was sent longest ago; if it is not due, no later frame is.
        if (now - front.lastSend <= static_cast<int64_t>(kReliableResendInterval)) return;
        if (SendFrame(front.socket, front.ip, front.port, front.frame) < 0) {
            // A frame whose re-send fails is given up, and the next one is tried.
            pending.pop_front();
            continue;
        }
        front.lastSend = Timer_GetTime();
        // Moving the frame to the back keeps the list in send order; one successful re-send ends
        // the step.
        pending.splice(pending.end(), pending, pending.begin());
        return;
    }
}

void ReliableUdp_Reset()
{
    g_Net.reliable.peers.clear();
    g_Net.reliable.pending.clear();
    g_Net.reliable.counter = 1;
}

// Counts unacknowledged data frames and acknowledgement frames alike.
int32_t ReliableUdp_PendingCount() { return static_cast<int32_t>(g_Net.reliable.pending.size()); }
