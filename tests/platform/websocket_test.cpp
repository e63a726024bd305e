// WebSocket URLs and frames: the URL forms and the ones refused, the accept key of the RFC's
// example, the three length forms and masking, and headers cut anywhere.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/websocket/websocket.h"

namespace websocket_test {

// Checks WebSocket URL parsing and frame coding against fixed tables, with no connection opened.
// The URL test compares the four parsed fields of the accepted texts and the full exception
// message of the refused ones. The frame test sends one payload through encoder, header reader and
// unmasking in a single buffer, so they are checked against each other, and compares the first two
// bytes with literal values as well.
TEST(WebSocketURL, ParsesAndRefuses)
{
    struct Case {
        const char* text;
        bool secureDefault;
        int secure;
        const char* host;
        int port;
        const char* path;
    };
    const Case good[] = {
        {"ws://example.org", false, 0, "example.org", 80, "/"},
        {"wss://example.org", false, 1, "example.org", 443, "/"},
        {"wss://example.org:8443/a/b", false, 1, "example.org", 8443, "/a/b"},
        {"ws://127.0.0.1:9/", true, 0, "127.0.0.1", 9, "/"},
        {"example.org/x", true, 1, "example.org", 443, "/x"},
        {"host:65535", false, 0, "host", 65535, "/"},
        {"ws:///host", false, 0, "host", 80, "/"},
    };
    for (const Case& c : good) {
        const WebSocketURL url = WebSocketURL_Parse(c.text, c.secureDefault);
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
    // 65536 is one past the highest port accepted above, and the eleven-digit port must be refused
    // rather than wrap into range.
    for (const char* bad : {"http://example.org", "ws://example.org:65536", "ws://", "ws://host:", "ws://host:80x", "ws://host:99999999999"}) {
        try {
            WebSocketURL_Parse(bad, false);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid WebSocket URL '") + bad + "'");
        }
    }
}

TEST(WebSocketFrames, AcceptKeyOfTheRfcExample)
{
    EXPECT_EQ(WebSocket_AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketFrames, LengthFormsMaskingAndCutHeaders)
{
    const uint8_t mask[4] = {1, 2, 3, 4};
    // The lengths sit on both sides of each change of form: 125 and 126, 65535 and 65536.
    for (int n : {0, 125, 126, 200, 65535, 65536, 70000}) {
        for (const uint8_t* m : {static_cast<const uint8_t*>(nullptr), mask}) {
            const std::string payload(static_cast<size_t>(n), 'q');
            int32_t capacity = 0;
            // A null buffer makes the call report the size needed. For n = 126 with a mask that is
            // 2 + 2 + 4 + 126 = 134 bytes.
            EXPECT_FALSE(WebSocket_EncodeFrame(nullptr, &capacity, payload.data(), n, m, n % 2 == 0));
            EXPECT_EQ(static_cast<size_t>(capacity), WebSocket_FrameLength(static_cast<size_t>(n), m != nullptr));
            std::string frame(static_cast<size_t>(capacity), '\0');
            auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
            ASSERT_TRUE(WebSocket_EncodeFrame(bytes, &capacity, payload.data(), n, m, n % 2 == 0));
            EXPECT_EQ(bytes[0], n % 2 == 0 ? 0x81 : 0x82);
            EXPECT_EQ(bytes[1] & 0x7F, n <= 125 ? n : (n < 65536 ? 126 : 127)) << n;
            // Every cut before the payload asks for more; the whole header reads back.
            WebSocketFrameHeader h;
            const size_t header = frame.size() - static_cast<size_t>(n);
            for (size_t cut = 0; cut < header; ++cut) EXPECT_EQ(WebSocket_ReadFrameHeader(bytes, cut, &h), 0) << n << " " << cut;
            ASSERT_EQ(WebSocket_ReadFrameHeader(bytes, frame.size(), &h), 1);
            EXPECT_EQ(h.headerLength, header);
            EXPECT_EQ(h.payloadLength, static_cast<uint64_t>(n));
            EXPECT_EQ(h.masked, m != nullptr);
            // Unmasking works in place, and bytes points into frame, so the substring compared
            // next is the plain payload.
            if (h.masked) WebSocket_Unmask(bytes + header, static_cast<size_t>(n), h.mask);
            EXPECT_EQ(frame.substr(header), payload);
        }
    }
    // The ten bytes form a complete header, so the answer is -1 for a length with its top bit set,
    // not 0 for more input.
    const uint8_t huge[10] = {0x82, 127, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    WebSocketFrameHeader h;
    EXPECT_EQ(WebSocket_ReadFrameHeader(huge, sizeof huge, &h), -1);
}

}  // namespace websocket_test
