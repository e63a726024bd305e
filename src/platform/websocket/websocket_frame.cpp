// RFC 6455 frames, the accept key of the upgrade, and WebSocket URLs.
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/openssl/openssl_library.h"
#include "platform/websocket/websocket.h"

// Parses WebSocket addresses, packs and unpacks frames, and computes and checks the accept value
// of an upgrade. Going out, WebSocket_EncodeFrame picks an opcode and WebSocket_EncodeFrameOp
// writes header, mask and payload in one buffer. Coming in, WebSocket_ReadNext has the header
// decoded, waits for the whole payload, unmasks it in place, files it in the assembly or the
// control buffer and then drops the frame. WebSocket_CheckUpgradeResponse recomputes the accept
// value from the key that was sent. No connection state is kept here: the caller must pass the
// same input buffer and assembly for a connection each time.
WebSocketURL WebSocketURL_Parse(const char* text, bool secureDefault)
{
    const std::string s = text ? text : "";
    auto invalid = [&s] { return std::runtime_error("Invalid WebSocket URL '" + s + "'"); };
    WebSocketURL url;
    url.secure = secureDefault ? 1 : 0;
    size_t pos = 0;
    const size_t colon = s.find("://");
    if (colon != std::string::npos) {
        if (colon > 0 && s.size() >= 3) {
            const std::string scheme = s.substr(0, colon);
            if (scheme == "ws") url.secure = 0;
            else if (scheme == "wss") url.secure = 1;
            else throw invalid();
        }
        pos = colon + 1;
        while (pos < s.size() && s[pos] == '/') ++pos;
    }
    const size_t hostEnd = s.find_first_of(":/", pos);
    url.host = s.substr(pos, hostEnd == std::string::npos ? std::string::npos : hostEnd - pos);
    if (url.host.empty()) throw invalid();
    pos = hostEnd == std::string::npos ? s.size() : hostEnd;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        const size_t digits = pos;
        uint32_t port = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            port = port * 10 + static_cast<uint32_t>(s[pos] - '0');
            // Tested after each digit, so a long run of digits is refused before the 32-bit value
            // can wrap.
            if (port > 65535) throw invalid();
            ++pos;
        }
        if (pos == digits) throw invalid();
        url.port = static_cast<int32_t>(port);
    } else {
        // The default port depends on the scheme, so it can only be chosen once secure is settled;
        // the record's own 80 would be wrong for wss.
        url.port = url.secure ? 443 : 80;
    }
    if (pos < s.size()) {  // else the path stays "/"
        if (s[pos] != '/') throw invalid();
        url.path = s.substr(pos);
    }
    return url;
}

int WebSocket_ReadFrameHeader(const uint8_t* bytes, size_t available, WebSocketFrameHeader* out)
{
    if (available < 2) return 0;
    WebSocketFrameHeader h;
    h.firstByte = bytes[0];
    h.fin = (bytes[0] & 0x80) != 0;
    h.opcode = bytes[0] & 0x0F;
    h.masked = (bytes[1] & 0x80) != 0;
    size_t at = 2;
    uint64_t length = bytes[1] & 0x7F;
    if (length == 126) {
        if (available < 4) return 0;
        length = (uint64_t{bytes[2]} << 8) | bytes[3];
        at = 4;
    } else if (length == 127) {
        if (available < 10) return 0;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
        at = 10;
    }
    // The length is judged before the mask bytes are waited for, so an oversized frame is refused
    // as soon as its length field is complete.
    if (length > kWebSocketMaxPayload) return -1;
    if (h.masked) {
        if (available < at + 4) return 0;
        std::memcpy(h.mask, bytes + at, 4);
        at += 4;
    }
    h.payloadLength = length;
    h.headerLength = at;
    *out = h;
    return 1;
}

// XOR undoes itself, so the encoder uses this same routine to mask; running it twice over a
// payload brings the masked bytes back.
void WebSocket_Unmask(uint8_t* payload, size_t count, const uint8_t key[4])
{
    for (size_t i = 0; i < count; ++i) payload[i] ^= key[i & 3];
}

size_t WebSocket_FrameLength(size_t n, bool masked)
{
    // 125 bytes unmasked make 2 + 125 = 127; 126 bytes make 4 + 126 = 130, or 134 with a mask.
    const size_t header = n <= 125 ? 2 : (n < 65536 ? 4 : 10);
    return header + (masked ? 4 : 0) + n;
}

bool WebSocket_EncodeFrameOp(uint8_t* out, int32_t* capacity, const void* bytes, int32_t n, const uint8_t* mask, int opcode)
{
    if (n < 0) n = 0;
    const size_t total = WebSocket_FrameLength(static_cast<size_t>(n), mask != nullptr);
    // A null buffer works as a size query: the caller gets the length, allocates and calls again.
    if (!out || *capacity < 0 || static_cast<size_t>(*capacity) < total) {
        *capacity = static_cast<int32_t>(total);
        return false;
    }
    out[0] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = mask ? 0x80 : 0;
    size_t at = 2;
    if (n <= 125) {
        out[1] = static_cast<uint8_t>(maskBit | n);
    } else if (n < 65536) {
        out[1] = maskBit | 126;
        // High byte first: 300 is 0x012C, sent as 126, 0x01, 0x2C.
        out[2] = static_cast<uint8_t>(n >> 8);
        out[3] = static_cast<uint8_t>(n);
        at = 4;
    } else {
        out[1] = maskBit | 127;
        const uint64_t length = static_cast<uint64_t>(n);
        // The shift falls from 56 to 0, so 70000 (0x11170) goes out as five zero bytes, then 01 11
        // 70.
        for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(length >> (56 - 8 * i));
        at = 10;
    }
    if (mask) {
        std::memcpy(out + at, mask, 4);
        at += 4;
    }
    // With no payload the source is not touched, so it may be null when n is 0.
    if (n > 0) std::memcpy(out + at, bytes, static_cast<size_t>(n));
    // Masks the copy in the output, leaving the caller's bytes as they were.
    if (mask) WebSocket_Unmask(out + at, static_cast<size_t>(n), mask);
    *capacity = static_cast<int32_t>(total);
    return true;
}

bool WebSocket_EncodeFrame(uint8_t* out, int32_t* capacity, const void* bytes, int32_t n, const uint8_t* mask, bool text)
{
    return WebSocket_EncodeFrameOp(out, capacity, bytes, n, mask, text ? WS_OP_TEXT : WS_OP_BINARY);
}

std::string WebSocket_AcceptKey(const std::string& key)
{
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    const OpenSslLibrary* ssl = OpenSsl_Library();
    if (!ssl) return {};  // no key matches an empty one
    const std::string joined = key + kGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    ssl->SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // Base64 turns each started group of 3 bytes into 4 characters: 20 digest bytes make 7 groups,
    // 28 characters, plus 1 for the terminating zero that EVP_EncodeBlock writes but does not
    // count in n.
    unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = ssl->EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
}

WebSocketRead WebSocket_ReadNext(std::vector<uint8_t>& in, WebSocketAssembly& assembly, std::vector<uint8_t>* control)
{
    WebSocketFrameHeader h;
    const int got = WebSocket_ReadFrameHeader(in.data(), in.size(), &h);
    if (got < 0) return WS_READ_ERROR;
    // Nothing has been changed yet at this point, so the call can be repeated when more bytes
    // arrive. A masked 5-byte payload has a 6-byte header: with 10 bytes received, 10 - 6 = 4 is
    // below 5 and the frame has to wait.
    if (got == 0 || in.size() - h.headerLength < h.payloadLength) return WS_READ_MORE;
    uint8_t* payload = in.data() + h.headerLength;
    const size_t n = static_cast<size_t>(h.payloadLength);
    if (h.masked) WebSocket_Unmask(payload, n, h.mask);
    WebSocketRead result = WS_READ_SKIPPED;
    switch (h.opcode) {
    case WS_OP_TEXT:
    case WS_OP_BINARY:
        // A text or binary frame starts the message afresh and fixes its type, since continuation
        // frames carry none. "Hel" without FIN is reported as skipped; a continuation "lo" with
        // FIN then completes "Hello". Pings and pongs in between leave the assembly alone.
        assembly.message.assign(payload, payload + n);
        assembly.text = h.opcode == WS_OP_TEXT;
        if (h.fin) result = WS_READ_MESSAGE;
        break;
    case WS_OP_CONTINUATION:
        assembly.message.insert(assembly.message.end(), payload, payload + n);
        if (h.fin) result = WS_READ_MESSAGE;
        break;
    case WS_OP_PING:
    case WS_OP_CLOSE:
        if (control) control->assign(payload, payload + n);
        result = h.opcode == WS_OP_PING ? WS_READ_PING : WS_READ_CLOSE;
        break;
    case WS_OP_PONG:
        break;
    default:
        return WS_READ_ERROR;
    }
    // Must come after the payload is copied, because the payload pointer looks into this same
    // buffer. Bytes of the next frame move to the front.
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(h.headerLength + n));
    return result;
}

namespace {

std::string Lower(std::string s)
{
    // Changes ASCII letters only, so the result does not depend on the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

bool WebSocket_CheckUpgradeResponse(const std::string& head, const std::string& key, unsigned* status)
{
    size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    *status = 0;
    // Twelve characters is the shortest line with a code in it, as in "HTTP/1.1 101"; otherwise
    // the status stays 0 and the check fails.
    if (statusLine.size() >= 12 && statusLine.compare(0, 5, "HTTP/") == 0) {
        const size_t space = statusLine.find(' ');
        if (space != std::string::npos) *status = static_cast<unsigned>(std::strtoul(statusLine.c_str() + space + 1, nullptr, 10));
    }
    bool upgrade = false, connection = false, accepted = false;
    const std::string expected = WebSocket_AcceptKey(key);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        // Moves on before the line is examined, so the continue below cannot loop on the same
        // line. The last line finds no further break and ends the loop after it is handled.
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        // Each header sets its flag anew, so a repeated one is decided by its last occurrence. The
        // accept value is compared exactly, as case matters in base64.
        if (name == "upgrade") upgrade = Lower(value) == "websocket";
        else if (name == "connection") connection = Lower(value).find("upgrade") != std::string::npos;
        else if (name == "sec-websocket-accept") accepted = value == expected;
    }
    return *status == 101 && upgrade && connection && accepted;
}
