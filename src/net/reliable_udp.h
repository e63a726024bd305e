#pragma once
// Reliable UDP, a per-socket option of UDP script sockets (network_set_config 2 and 3). With it on,
// every framed datagram the socket sends carries a 12-byte header (CRC, type, sequence number),
// stays pending until the receiver acknowledges it and goes again every 3 s until then; every
// datagram the socket receives must carry such a header; duplicates are dropped, and received
// numbers are acknowledged in batches at most once a second.
//
// Frame, every word little-endian: CRC over bytes 4 to the end (the CRC-32 register without the
// final inversion, data/hash.h), type (0 plain, 1 data, 2 acknowledgement; only the byte at offset 4
// is read), sequence number (types 1 and 2), then the payload (type 1) or the acknowledged numbers
// (type 2, four bytes each). A type-0 frame has 8 header bytes. Under "SocketMutex".
#include <cstdint>
#include <list>
#include <string>
#include <vector>

constexpr uint32_t kReliableAckInterval = 1000000;     // microseconds
constexpr uint32_t kReliableResendInterval = 3000000;  // microseconds
constexpr int kReliableRing = 255;

// One remote sender, made on its first frame and kept for the run: the last 255 sequence numbers
// received from it, the ones not yet acknowledged from ackStart to write.
struct ReliableUdpPeer {
    std::string ip;
    int32_t port = 0;
    int32_t socket = 0;
    uint32_t ring[kReliableRing] = {};
    uint8_t ackStart = 0;
    uint8_t write = 0;
    int64_t lastAck = 0;  // microseconds
};

// A frame sent and not yet acknowledged, with its whole datagram.
struct ReliableUdpPending {
    uint32_t sequence = 0;
    std::vector<uint8_t> frame;
    std::string ip;
    int32_t port = 0;
    int32_t socket = 0;
    int64_t lastSend = 0;  // microseconds
};

// The layer's state (part of the network's record): the sequence counter shared by every socket
// and by data and acknowledgement frames, the peers in arrival order, the pending frames in send
// order (a re-sent frame moves to the tail).
struct ReliableUdpState {
    uint32_t counter = 1;
    std::list<ReliableUdpPeer> peers;
    std::list<ReliableUdpPending> pending;
};

// The reliable branch of a framed send: the payload bytes sent, -4 when only the header went, or
// the negative send result.
int32_t ReliableUdp_Send(int32_t socketIndex, const char* host, int32_t port, const void* bytes, int32_t size);
// Checks a received datagram; true when it carries a payload to deliver, which starts at *offset.
bool ReliableUdp_Receive(int32_t socketIndex, uint8_t* datagram, int32_t length, const char* ip, int32_t port, int32_t* offset);
// The per-step pass: acknowledgement flush, then at most one re-send.
void ReliableUdp_Step();
// Frees every peer and pending frame and starts the sequence counter again.
void ReliableUdp_Reset();
// Pending frames waiting for an acknowledgement (tests).
int32_t ReliableUdp_PendingCount();
// A frame of the type with that sequence number around the payload, into out (12 + n bytes).
void ReliableUdp_BuildFrame(uint8_t* out, uint32_t type, uint32_t sequence, const void* payload, int32_t n);
