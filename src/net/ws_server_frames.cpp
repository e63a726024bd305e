// The server side of a WebSocket connection: the upgrade request collected whole, then RFC 6455
// frames decoded into messages (fragments joined, pings answered, a close logged).
#include <cstring>

#include "core/console.h"
#include "net/qz_socket.h"

namespace {

// The end of an HTTP request head (after its blank line), or 0 while it has not arrived.
size_t RequestEnd(const uint8_t* p, size_t n)
{
    // Accepts bare line feeds as well as CR LF pairs. For "GET / HTTP/1.1" followed by CR LF CR
    // LF, the match is at 14 and the result is 18. Writing the test as i + 1 < n keeps it correct
    // for n = 0, where n - 1 would wrap.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (p[i] == '\n' && p[i + 1] == '\n') return i + 2;
        if (i + 3 < n && p[i] == '\r' && p[i + 1] == '\n' && p[i + 2] == '\r' && p[i + 3] == '\n') return i + 4;
    }
    return 0;
}

}  // namespace

// Takes bytes as they come from the stream, in pieces of any size, and calls deliver once per
// complete request or message. An incomplete tail is stored in pendingFrame and put in front of
// the next chunk.
void qzSocket::ReadWebSocketFrames(const uint8_t* chunk, size_t length, const MessageSink& deliver)
{
    if (kind != SOCKET_WS) {
        if (length > 0) deliver(chunk, static_cast<int32_t>(length), false);
        return;
    }
    // Work on the kept bytes followed by the chunk.
    std::vector<uint8_t> bytes(pendingFrame.data.begin(), pendingFrame.data.begin() + static_cast<std::ptrdiff_t>(pendingFrame.used));
    bytes.insert(bytes.end(), chunk, chunk + length);
    // The kept bytes now live in the local copy, so an exit that still needs the rest must call
    // keepRest.
    pendingFrame.used = 0;
    size_t at = 0;
    auto keepRest = [&] { pendingFrame.Keep(bytes.data() + at, bytes.size() - at); };
    while (at < bytes.size() && !dropped) {
        uint8_t* p = bytes.data() + at;
        const size_t left = bytes.size() - at;
        // Tested on each pass, so frames that arrive right behind the request are decoded in this
        // call if deliver has moved the state on.
        if (state == SOCKSTATE_UPGRADE) {
            // The request is judged whole: it is kept until its blank line arrives, up to 8 KB.
            size_t end = RequestEnd(p, left);
            // Under 4 bytes it is too early to judge. Data that does not start with GET, or
            // exceeds the limit without a blank line, is handed over as it is for the receiver to
            // judge.
            if (end == 0 && left <= kUpgradeRequestMax && (left < 4 || std::memcmp(p, "GET", 3) == 0)) {
                keepRest();
                return;
            }
            if (end == 0) end = left;
            at += end;
            deliver(p, static_cast<int32_t>(end), false);
            continue;
        }
        WebSocketFrameHeader h;
        const int got = WebSocket_ReadFrameHeader(p, left, &h);
        if (got < 0) {
            OutputConsole->Output("Socket(%d): WebSocket frame too long (header is 0x%x, length is %d)\n", tableIndex, p[0],
                                  static_cast<int>(left));
            return;
        }
        // Subtracting avoids the overflow that adding a huge payload length could cause. With 8
        // bytes left, a 6-byte header and a payload of 5, only 2 are there, so the frame waits.
        if (got == 0 || left - h.headerLength < h.payloadLength) {
            keepRest();
            return;
        }
        uint8_t* payload = p + h.headerLength;
        const size_t n = static_cast<size_t>(h.payloadLength);
        at += h.headerLength + n;
        // Unmasks in place, and only once the frame is complete; bytes put aside by keepRest are
        // still masked.
        if (h.masked) WebSocket_Unmask(payload, n, h.mask);
        switch (h.opcode) {
        case WS_OP_CONTINUATION:
        case WS_OP_TEXT:
        case WS_OP_BINARY:
            // A continuation leaves the flag alone, so the joined message keeps the type of its
            // first fragment.
            if (h.opcode == WS_OP_TEXT) lastMessageText = true;
            else if (h.opcode == WS_OP_BINARY) lastMessageText = false;
            if (h.fin && h.opcode != WS_OP_CONTINUATION) {
                deliver(payload, static_cast<int32_t>(n), lastMessageText);
                break;
            }
            // A new first fragment discards any unfinished message.
            if (h.opcode != WS_OP_CONTINUATION) fragments.clear();
            fragments.insert(fragments.end(), payload, payload + n);
            if (h.fin) {
                std::vector<uint8_t> whole;
                // Empties fragments before deliver runs. Text "Hel" without fin, then continuation
                // "lo" with fin, is delivered once as "Hello".
                whole.swap(fragments);
                deliver(whole.data(), static_cast<int32_t>(whole.size()), lastMessageText);
            }
            break;
        case WS_OP_CLOSE:
            // The code is big-endian: bytes 0x03 0xE8 give 1000.
            if (n < 2) OutputConsole->Output("Socket(%d): Connection closed, no error.\n", tableIndex);
            else OutputConsole->Output("Socket(%d): Connection closed, error code %d.\n", tableIndex, (payload[0] << 8) | payload[1]);
            return;
        case WS_OP_PING: {
            std::vector<uint8_t> pong(WebSocket_FrameLength(n, false));
            int32_t capacity = static_cast<int32_t>(pong.size());
            // Echoes the ping's payload without a mask, as a server must; capacity goes in as the
            // buffer size and is then used as the length to write.
            WebSocket_EncodeFrameOp(pong.data(), &capacity, payload, static_cast<int32_t>(n), nullptr, WS_OP_PONG);
            Write(pong.data(), capacity);
            break;
        }
        case WS_OP_PONG:
            break;
        default:
            OutputConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", tableIndex, h.opcode,
                                  h.firstByte, static_cast<int>(left));
            return;
        }
    }
}
