// WebSocket client sockets (kinds 6 and 7): against the runner's own kind-6 server in the same
// process (handshake, messages both ways and in order, a server that goes away) and against a
// loopback TLS server whose test certificate the test trusts (and one it does not).
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <thread>

#include "net/qz_socket.h"
#include "platform/websocket/websocket.h"
#include "support/net_fixture.h"

namespace websocket_client_test {

// Exercises client sockets of kinds 6 and 7 by calling the runner's network functions by name and
// checking return values, posted events and console lines. The kind-6 tests start a server in this
// process with Server(), which stores the port that Url() then reads, so it has to run first. The
// kind-7 tests build a TestCertificate and give it to a TlsServer, which serves one connection on
// its own thread because its blocking TLS calls must progress while the test's thread is inside
// the connect call. Registering that certificate as extra trust, or not, decides whether the
// exchange completes or is refused.
class WebSocketClientTest : public NetTest {
protected:
    void TearDown() override
    {
        // The setting belongs to no fixture object, so it is replaced here before the base
        // teardown; otherwise one test's certificate would carry over into later tests of the same
        // process.
        WebSocket_SetExtraTrustedCertificates("");
        NetTest::TearDown();
    }
    // Returns the server's index, which tests compare with the id of connect events. A failed
    // creation is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value, so the test runs on with a negative index.
    int Server(bool raw)
    {
        port_ = FreePort();
        const double index = Num(raw ? "network_create_server_raw" : "network_create_server", {N(6), N(port_), N(8)});
        EXPECT_GE(index, 0);
        return static_cast<int>(index);
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/game"; }
    int port_ = 0;
};

TEST_F(WebSocketClientTest, ConnectsWithTheHandshakeAndExchangesMessagesInOrder)
{
    const int server = Server(false);
    Call("network_set_config", {N(0), N(5000)});
    const double client = Num("network_create_socket", {N(6)});
    // The port argument is 0 because the URL already carries the port; a port given here would
    // replace it, as the untrusted-certificate test shows.
    ASSERT_EQ(Num("network_connect", {N(client), T(Url().c_str()), N(0)}), 0);
    std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
    // A connect event has the server as its id and the accepted connection as its socket. That
    // socket is the id of later data events and the target for replies to the client.
    const int accepted = events[0].socket;

    // The size argument decides how much is sent, not the text's length: "second" has six letters,
    // so 5 sends "secon".
    for (const char* text : {"first", "second", "third"}) EXPECT_EQ(Num("network_send_packet", {N(client), BufferOf(text), N(5)}), 5);
    events = PumpEvents(3);
    // Three sends must give three events, so message boundaries survive instead of the data
    // running together.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data, "first");
    EXPECT_EQ(events[1].data, "secon");
    EXPECT_EQ(events[2].data, "third");
    for (const NetEvent& e : events) {
        EXPECT_EQ(e.id, accepted);
        EXPECT_EQ(e.messageType, 1);
    }

    // The last argument picks the message kind, 2 for text and 1 for binary, and the receiver
    // reports the same number as messageType.
    EXPECT_EQ(Num("network_send_raw", {N(accepted), BufferOf("as text"), N(7), N(2)}), 7);
    EXPECT_EQ(Num("network_send_raw", {N(accepted), BufferOf("as binary"), N(9), N(1)}), 9);
    events = PumpEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, client);
    EXPECT_EQ(events[0].data, "as text");
    EXPECT_EQ(events[0].messageType, 2);
    EXPECT_EQ(events[1].data, "as binary");
    EXPECT_EQ(events[1].messageType, 1);
    // On the client's side a data event carries the address and port of the remote end, here the
    // server's.
    EXPECT_EQ(events[1].ip, "127.0.0.1");
    EXPECT_EQ(events[1].port, port_);

    // The server goes away: sends then fail with their line.
    Call("network_destroy", {N(server)});
    // The client notices the loss while events are pumped, so the capture has to exist before
    // PumpUntil runs.
    ConsoleCapture out(OutputConsole);
    PumpUntil([&] { return out.text().find("Lost connection") != std::string::npos; });
    // Sent after the loss has been logged, so the result does not depend on timing; an earlier
    // send could still be taken by the system.
    EXPECT_EQ(Num("network_send_packet", {N(client), BufferOf("late"), N(4)}), -1);
    EXPECT_NE(out.text().find("Socket(" + std::to_string(static_cast<int>(client)) + ") - Lost connection to 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(out.text().find("Attempted to send packet on closed WebSocket\n"), std::string::npos);
}

TEST_F(WebSocketClientTest, AsynchronousConnectReportsTypeFour)
{
    Server(true);
    const double client = Num("network_create_socket", {N(6)});
    // The asynchronous call returns the socket's own id, not an outcome; success is told later by
    // the succeeded field of a type 4 event.
    EXPECT_EQ(Num("network_connect_raw_async", {N(client), T(Url().c_str()), N(0)}), client);
    std::vector<NetEvent> got;
    PumpUntil([&] {
        // The server shares this process and its event queue, so its own connect event can turn up
        // here too. Keeping just type 4 drops it, and the single data event expected below stays
        // alone.
        for (const NetEvent& e : TakeEvents())
            if (e.type == 4) got.push_back(e);
        return !got.empty();
    });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].socket, client);
    EXPECT_EQ(got[0].succeeded, 1);
    EXPECT_EQ(Num("network_send_raw", {N(client), BufferOf("raw"), N(3)}), 3);
    const std::vector<NetEvent> events = PumpEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "raw");
}

TEST_F(WebSocketClientTest, UnparsableUrlsFailTheConnect)
{
    ConsoleCapture out(OutputConsole);
    const double client = Num("network_create_socket", {N(6)});
    EXPECT_EQ(Num("network_connect", {N(client), T("http://127.0.0.1/"), N(0)}), -1);
    // 65536 is one above the largest 16-bit port; cut to 16 bits it would become 0 instead of
    // being refused. The same socket is used again, so a failed parse must leave it usable.
    EXPECT_EQ(Num("network_connect", {N(client), T("ws://127.0.0.1:65536"), N(0)}), -1);
    EXPECT_NE(out.text().find("Unable to parse WebSocket URL 'http://127.0.0.1/'\n"), std::string::npos);
    EXPECT_NE(out.text().find("Unable to parse WebSocket URL 'ws://127.0.0.1:65536'\n"), std::string::npos);
}

// ---- a loopback TLS WebSocket server -------------------------------------------------------------
struct TestCertificate {
    // Both objects are owned here and freed by the destructor, so pass the struct by reference, as
    // TlsServer does.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string pem;
    // Builds a self-signed certificate in memory: issuer and subject are the same name, and the
    // key inside it also signs it. The signature covers the other fields, so X509_sign has to come
    // after the last of them is set.
    TestCertificate()
    {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("orvandel test"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // Both host forms are listed because one TLS test connects to localhost and the other to
        // 127.0.0.1. A name mismatch therefore cannot be what refuses the untrusted one.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        X509_add_ext(cert, san, -1);
        // X509_add_ext stores a copy, so this one still has to be freed.
        X509_EXTENSION_free(san);
        X509_EXTENSION* basic = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(cert, basic, -1);
        X509_EXTENSION_free(basic);
        X509_sign(cert, key, EVP_sha256());
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        // Will point into the BIO's own memory, so the text is copied into pem before BIO_free.
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        pem.assign(data, static_cast<size_t>(n));
        BIO_free(bio);
    }
    ~TestCertificate()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Accepts one connection on its own thread, completes TLS and the upgrade, sends one text
// message and reads one frame back (or gives up when the client drops the connection).
class TlsServer {
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once and wait in the backlog until the thread accepts. Port 0 lets the kernel choose, and
    // getsockname reads the choice back. The thread starts last because Serve uses both listen_
    // and ctx_.
    explicit TlsServer(const TestCertificate& certificate)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t length = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, certificate.cert);
        SSL_CTX_use_PrivateKey(ctx_, certificate.key);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TlsServer()
    {
        ::shutdown(listen_, SHUT_RDWR);
        // The shutdown above wakes a poll that is still waiting, so the join need not sit out its
        // timeout. The join comes before the socket and context are released, as the thread uses
        // both; after Finish() there is nothing left to join.
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }
    // Waits for the exchange to end; the payload of the client's frame.
    std::string Finish()
    {
        // The join also makes the thread's write to received visible here without a lock. Call
        // this once, since a joined thread cannot be joined again.
        thread_.join();
        return received;
    }
    int port = 0;
    std::string received;

private:
    void Serve()
    {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        // Limits each blocking read to five seconds, so a silent client makes SSL_read fail and
        // the thread can still be joined.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate breaks off the handshake, so Talk is skipped and
        // received stays empty.
        if (SSL_accept(ssl) == 1) Talk(ssl);
        SSL_free(ssl);
        ::close(fd);
    }
    void Talk(SSL* ssl)
    {
        // Read byte by byte up to the blank line, so no byte of a following frame is swallowed
        // with the head.
        std::string request;
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) request += c;
        const size_t at = request.find("Sec-WebSocket-Key: ");
        if (at == std::string::npos) return;
        // 19 is the length of "Sec-WebSocket-Key: ", so the key runs from just behind it to the
        // line's end.
        const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
        // A text frame follows the head in the same write, so the client must keep bytes that
        // arrive behind the handshake. 0x81 is a final text frame and 0x06 its length; with
        // "secure" that makes 8 bytes.
        const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                     WebSocket_AcceptKey(key) + "\r\n\r\n" + std::string("\x81\x06secure", 8);
        SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        // Two header bytes and a four-byte mask, which fits payloads up to 125 bytes; longer ones
        // put extra length bytes before the mask.
        uint8_t header[6];
        if (SSL_read(ssl, header, 2) != 2 || SSL_read(ssl, header + 2, 4) != 4) return;
        // Drops the mask bit from the length: "reply" arrives as 0x85, which gives 5.
        std::string payload(header[1] & 0x7F, '\0');
        if (!payload.empty() && SSL_read(ssl, payload.data(), static_cast<int>(payload.size())) != static_cast<int>(payload.size())) return;
        // The mask repeats every four bytes, so the fifth letter of "reply" is decoded with
        // header[2] again.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ header[2 + i % 4]);
        received = payload;
    }

    int listen_ = -1;
    SSL_CTX* ctx_ = nullptr;
    std::thread thread_;
};

TEST_F(WebSocketClientTest, SecureConnectionReachesATrustedServer)
{
    const TestCertificate certificate;
    WebSocket_SetExtraTrustedCertificates(certificate.pem);
    Call("network_set_config", {N(0), N(5000)});
    {
        TlsServer server(certificate);
        const double client = Num("network_create_socket", {N(7)});
        const std::string url = "wss://localhost:" + std::to_string(server.port);
        // The raw call is needed because TlsServer speaks plain WebSocket and never answers the
        // runner's handshake.
        ASSERT_EQ(Num("network_connect_raw", {N(client), T(url.c_str()), N(0)}), 0);
        const std::vector<NetEvent> events = PumpEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].data, "secure");
        EXPECT_EQ(events[0].messageType, 2);
        EXPECT_EQ(Num("network_send_raw", {N(client), BufferOf("reply"), N(5)}), 5);
        // Must follow the send: Finish() waits for the thread, which is itself waiting for this
        // frame.
        EXPECT_EQ(server.Finish(), "reply");
    }
}

TEST_F(WebSocketClientTest, SecureConnectionRefusesAnUntrustedCertificate)
{
    const TestCertificate certificate;
    Call("network_set_config", {N(0), N(5000)});
    ConsoleCapture out(OutputConsole);
    TlsServer server(certificate);
    const double client = Num("network_create_socket", {N(7)});
    // A ws URL on a wss socket is upgraded; the port given replaces the URL's.
    EXPECT_EQ(Num("network_connect_raw", {N(client), T("ws://127.0.0.1/"), N(server.port)}), -1);
    EXPECT_NE(out.text().find("is insecure - upgrading to wss://"), std::string::npos);
    EXPECT_NE(out.text().find("Secure connection failed: self-signed certificate"), std::string::npos) << out.text();
}

}  // namespace websocket_client_test
