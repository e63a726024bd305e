// Our own RFC 6455 client over platform sockets, non-blocking and driven by its owner's calls; wss
// through OpenSSL with the peer's certificate chain and host name verified.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "platform/openssl/openssl_library.h"
#include "platform/sockets/sockets.h"
#include "platform/websocket/websocket.h"

namespace {

// Runs one WebSocket connection as a state machine that advances only inside its owner's calls.
// The constructor starts the connect; Pump then moves it through TLS (for secure addresses) and
// the HTTP upgrade to the open phase. Outgoing bytes are queued in out_ and sent by Flush,
// incoming ones gather in in_ until TakeMessage has a whole message. Errors meet in
// LoseConnection, which fails a connection still opening but marks an open one as closed. There is
// no lock, so one thread at a time may use a client.
constexpr size_t kMaxResponse = 8192;  // the upgrade response must end within this many bytes

// PEM text shared by every client. StartTls reads it, so a change reaches only the handshakes
// prepared after it.
std::string& ExtraTrust()
{
    static std::string pem;
    return pem;
}

// OpenSSL writes to its socket with write(), which raises SIGPIPE once the server has closed it, and
// that signal's default ends the process. A closed connection is the socket's error, read back from
// SSL_write, so the default is set aside once; a handler the program installed itself is kept.
void IgnoreBrokenPipes()
{
    static const bool once = [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

// getrandom may give fewer bytes than asked or be interrupted by a signal, hence the loop over the
// rest.
void RandomBytes(void* out, size_t n)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            // No entropy source: the key and masks only need to differ between connections.
            for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(Timer_GetTime() >> (i % 8));
            return;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
}

bool IsAddressLiteral(const std::string& host)
{
    SocketAddress a;
    return host != "localhost" && Socket_Resolve(host.c_str(), &a) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

class PosixWebSocketClient final : public WebSocketClient {
public:
    // Resolves the name before returning, but does not wait for the connect. phase_ starts as
    // kFailed, so an early return leaves a failed client; the owner learns of it through GetState.
    PosixWebSocketClient(int32_t index, const WebSocketURL& url, const char* subprotocol)
        : index_(index), url_(url), protocol_(subprotocol ? subprotocol : "")
    {
        SocketAddress address;
        if (Socket_Resolve(url_.host.c_str(), &address) != 0) {
            Fail("Socket(%d): Error opening WinHTTP connection (error code %u)\n", index_, 12007u);
            return;
        }
        // Resolving concerns only the host; the port comes from the URL.
        address.port = static_cast<uint16_t>(url_.port);
        fd_ = Socket_Open(false);
        if (fd_ < 0) {
            Fail("Socket(%d): Error opening WinHTTP session (error code %u)\n", static_cast<unsigned>(-fd_));
            return;
        }
        // Must precede the connect, which would otherwise wait for the peer.
        Socket_SetNonBlocking(fd_, true);
        Socket_SetNoDelay(fd_, true);
        const int r = Socket_Connect(fd_, address);
        // A connect that succeeds at once takes the same path as one in progress: Pump finds the
        // socket writable and goes on.
        if (r < 0 && r != -EINPROGRESS && r != -EAGAIN) {
            Fail("Socket(%d): WebSocket connection failed\n", index_);
            return;
        }
        phase_ = kConnecting;
    }

    ~PosixWebSocketClient() override { CloseConnection(); }

    int32_t GetState() override
    {
        Pump();
        return State();
    }

    // Pumps until the connection is open or failed, or the time is up. A negative limit waits
    // without end, and 0 pumps once and returns the state.
    int32_t WaitForOpen(int32_t milliseconds) override
    {
        const int64_t start = Timer_GetTime();
        for (;;) {
            Pump();
            if (phase_ == kOpen || phase_ == kFailed) return State();
            int64_t left = -1;
            if (milliseconds >= 0) {
                // Timer_GetTime counts microseconds, hence the division.
                left = milliseconds - (Timer_GetTime() - start) / 1000;
                if (left <= 0) return State();
            }
            // Waits in slices of at most 50 ms and pumps after each: a limit of 120 ms gives about
            // 50, 50 and 20.
            const int wait = left < 0 || left > 50 ? 50 : static_cast<int>(left);
            // A finished connect and room for queued bytes both show as writable; otherwise the
            // next step depends on the server's bytes.
            if (phase_ == kConnecting || !out_.empty() || wantWrite_) Socket_WaitWritable(fd_, wait);
            else Socket_WaitReadable(fd_, wait);
        }
    }

    bool Send(const void* bytes, int32_t length, bool text) override
    {
        if (closed_) {
            OutputConsole->Output("Attempted to send packet on closed WebSocket\n");
            return false;
        }
        if (phase_ != kOpen) return false;
        // True means queued, not delivered. What the socket does not take now stays in out_ for
        // the next Send or Receive, since Pump does nothing once the phase is open.
        QueueFrame(bytes, length, text ? WS_OP_TEXT : WS_OP_BINARY);
        Flush();
        return true;
    }

    bool Receive(const uint8_t** bytes, int32_t* length, bool* text) override
    {
        // Lets an owner that only polls Receive drive the opening too.
        if (phase_ != kOpen) Pump();
        if (phase_ != kOpen) return false;
        Flush();
        // The first pass serves frames already in in_, so several messages read together come out
        // one per call without touching the socket. Only when no whole message is there does it
        // read and try once more.
        for (int pass = 0; pass < 2; ++pass) {
            if (TakeMessage(bytes, length, text)) return true;
            if (closed_ || pass == 1) break;
            ReadAvailable();
        }
        return false;
    }

    bool IsClosed() override { return closed_; }

private:
    enum Phase { kConnecting, kTls, kUpgrade, kOpen, kFailed };

    // A connection lost after opening keeps phase_ at kOpen, so this still reports it as open;
    // IsClosed tells the difference.
    int32_t State() const { return phase_ == kOpen ? WS_STATE_OPEN : (phase_ == kFailed ? WS_STATE_FAILED : WS_STATE_OPENING); }

    // Ends an opening attempt for good: no code leaves kFailed. Callers must return at once, as
    // the descriptor and the TLS objects are gone.
    template <typename... A>
    void Fail(const char* format, A... args)
    {
        OutputConsole->Output(format, args...);
        phase_ = kFailed;
        CloseConnection();
    }

    // Runs from Fail and again from the destructor, so each pointer is nulled once freed. SSL_free
    // does not close a descriptor given through SSL_set_fd, so the socket is closed separately,
    // after the TLS session that uses it.
    void CloseConnection()
    {
        if (ssl_) {
            lib_->SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (ctx_) {
            lib_->SSL_CTX_free(ctx_);
            ctx_ = nullptr;
        }
        Socket_Close(fd_);
        fd_ = kNoSocket;
    }

    // ---- the byte stream, plain or through TLS ----
    // Bytes read (> 0), 0 when none wait, -1 at the end of the stream or on an error.
    int RawRead(void* bytes, int count)
    {
        if (fd_ < 0) return -1;
        if (!ssl_) {
            const int n = Socket_Read(fd_, bytes, count);
            return n < 0 ? -1 : n;
        }
        // SSL_get_error also looks at the thread's error queue, where an entry left by an earlier
        // call would pass for a failure of this one.
        lib_->ERR_clear_error();
        const int n = lib_->SSL_read(ssl_, bytes, count);
        if (n > 0) return n;
        const int e = lib_->SSL_get_error(ssl_, n);
        // TLS may need to write in order to read, so both wants mean "nothing yet", not an error.
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }

    // Sends from the front of out_ until it is empty or the connection takes no more. It can end
    // in LoseConnection, so callers that go on must look at phase_ or closed_ again.
    void Flush()
    {
        while (!out_.empty() && fd_ >= 0) {
            int n;
            if (!ssl_) {
                n = Socket_Write(fd_, out_.data(), static_cast<int>(out_.size()));
                // A full send buffer is not a failure; the bytes stay queued.
                if (n == -EAGAIN || n == -EWOULDBLOCK) n = 0;
            } else {
                lib_->ERR_clear_error();
                n = lib_->SSL_write(ssl_, out_.data(), static_cast<int>(out_.size()));
                if (n <= 0) {
                    const int e = lib_->SSL_get_error(ssl_, n);
                    n = e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
                }
            }
            if (n < 0) {
                LoseConnection();
                return;
            }
            if (n == 0) return;
            out_.erase(out_.begin(), out_.begin() + n);
        }
    }

    void ReadAvailable()
    {
        uint8_t chunk[4096];
        // At most 256 chunks of 4096 bytes, 1 MiB a call, so a fast server cannot hold the owner's
        // thread here.
        for (int i = 0; i < 256; ++i) {
            const int n = RawRead(chunk, sizeof chunk);
            if (n < 0) {
                LoseConnection();
                return;
            }
            if (n == 0) return;
            in_.insert(in_.end(), chunk, chunk + n);
        }
    }

    void LoseConnection()
    {
        if (phase_ != kOpen) {
            Fail("Socket(%d): WebSocket connection failed\n", index_);
            return;
        }
        // A close frame can get here twice, through the failing Flush of the reply and then
        // directly; the line is printed once.
        if (!closed_) OutputConsole->Output("Socket(%d) - Lost connection to %s\n", index_, url_.host.c_str());
        closed_ = true;
        // Nothing queued can be sent any more, and an empty queue makes later Flush calls do
        // nothing. The socket itself stays until the destructor.
        out_.clear();
    }

    void QueueFrame(const void* bytes, int32_t length, int opcode)
    {
        uint8_t mask[4];
        RandomBytes(mask, sizeof mask);
        // Frames are appended behind unsent ones. The pointer is taken after the resize, which may
        // move the buffer.
        const size_t at = out_.size();
        // RFC 6455 requires frames from a client to be masked, so the length includes the mask
        // bytes.
        int32_t capacity = static_cast<int32_t>(WebSocket_FrameLength(static_cast<size_t>(length < 0 ? 0 : length), true));
        out_.resize(at + static_cast<size_t>(capacity));
        WebSocket_EncodeFrameOp(out_.data() + at, &capacity, bytes, length, mask, opcode);
    }

    // ---- opening ----
    void Pump()
    {
        if (phase_ == kConnecting) {
            // A connect that failed also makes the socket writable, so the pending error decides
            // between the two.
            const int ready = Socket_WaitWritable(fd_, 0);
            if (ready == 0) return;
            const int error = ready < 0 ? -ready : Socket_PendingError(fd_);
            if (error != 0) {
                Fail("Socket(%d): WebSocket connection failed\n", index_);
                return;
            }
            if (url_.secure) {
                if (!StartTls()) return;
                phase_ = kTls;
            } else {
                StartUpgrade();
            }
        }
        // Tested afresh rather than with else, so one call can pass through several phases when
        // the peer is quick.
        if (phase_ == kTls) {
            lib_->ERR_clear_error();
            const int r = lib_->SSL_connect(ssl_);
            if (r == 1) {
                StartUpgrade();
            } else {
                const int e = lib_->SSL_get_error(ssl_, r);
                // Tells WaitForOpen which direction the handshake is waiting for.
                wantWrite_ = e == SSL_ERROR_WANT_WRITE;
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
                // A rejected certificate also shows up as a failed handshake; the verify result
                // gives the more exact reason. Read it before Fail frees the session.
                const long verify = lib_->SSL_get_verify_result(ssl_);
                Fail("Socket(%d): Secure connection failed: %s\n", index_,
                     verify != X509_V_OK ? lib_->X509_verify_cert_error_string(verify) : "TLS handshake error");
                return;
            }
        }
        if (phase_ == kUpgrade) {
            Flush();
            // Flush and ReadAvailable may have failed the client, and its response must then not
            // be looked at.
            if (phase_ != kUpgrade) return;
            ReadAvailable();
            if (phase_ != kUpgrade) return;
            ReadUpgradeResponse();
        }
    }

    bool StartTls()
    {
        lib_ = OpenSsl_Library();
        if (!lib_) {
            Fail("Socket(%d): Secure connection failed: %s\n", index_, "no TLS library");
            return false;
        }
        ctx_ = lib_->SSL_CTX_new(lib_->TLS_client_method());
        if (!ctx_) {
            Fail("Socket(%d): Secure connection failed: %s\n", index_, "no TLS context");
            return false;
        }
        lib_->SSL_CTX_ctrl(ctx_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
        // Without SSL_VERIFY_PEER a client would finish the handshake even with a certificate that
        // does not verify.
        lib_->SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        lib_->SSL_CTX_set_default_verify_paths(ctx_);
        if (!ExtraTrust().empty()) {
            BIO* bio = lib_->BIO_new_mem_buf(ExtraTrust().data(), static_cast<int>(ExtraTrust().size()));
            X509_STORE* store = lib_->SSL_CTX_get_cert_store(ctx_);
            // The memory BIO reads the PEM text in place. The loop takes certificates until none
            // is left; the store keeps its own reference, so each is freed here.
            while (X509* cert = lib_->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
                lib_->X509_STORE_add_cert(store, cert);
                lib_->X509_free(cert);
            }
            // Reaching the end of the PEM text leaves an error in the queue, which is normal here.
            lib_->ERR_clear_error();
            lib_->BIO_free(bio);
        }
        IgnoreBrokenPipes();
        ssl_ = lib_->SSL_new(ctx_);
        if (!ssl_ || lib_->SSL_set_fd(ssl_, fd_) != 1) {
            Fail("Socket(%d): Secure connection failed: %s\n", index_, "no TLS session");
            return false;
        }
        if (IsAddressLiteral(url_.host)) {
            // Server name indication carries only host names, so an address sets just the expected
            // IP.
            lib_->X509_VERIFY_PARAM_set1_ip_asc(lib_->SSL_get0_param(ssl_), url_.host.c_str());
        } else {
            // The first call tells the server which name is wanted; the second makes verification
            // compare the certificate with it.
            lib_->SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(url_.host.c_str()));
            lib_->SSL_set1_host(ssl_, url_.host.c_str());
        }
        return true;
    }

    void StartUpgrade()
    {
        // Plain connections need the library as well, for the Base64 text of the key.
        if (!lib_) lib_ = OpenSsl_Library();
        if (!lib_) {
            Fail("Socket(%d): WebSocket connection failed\n", index_);
            return;
        }
        uint8_t nonce[16];
        RandomBytes(nonce, sizeof nonce);
        // 16 bytes encode to 24 characters, and EVP_EncodeBlock adds a terminating zero: 25 of the
        // 32.
        unsigned char encoded[32];
        const int n = lib_->EVP_EncodeBlock(encoded, nonce, sizeof nonce);
        key_.assign(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
        std::string request = "GET " + url_.path + " HTTP/1.1\r\nHost: " + url_.host;
        // The Host header names the port only when it differs from the scheme's: 8080 is written,
        // 443 for wss is not.
        const bool defaultPort = url_.port == (url_.secure ? 443 : 80);
        if (!defaultPort) request.append(1, ':').append(std::to_string(url_.port));
        request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ + "\r\nSec-WebSocket-Version: 13\r\n";
        if (!protocol_.empty()) request += "Sec-WebSocket-Protocol: " + protocol_ + "\r\n";
        request += "\r\n";
        out_.assign(request.begin(), request.end());
        // Set before Flush, whose failure sets kFailed; set afterwards, it would hide that.
        phase_ = kUpgrade;
        Flush();
    }

    void ReadUpgradeResponse()
    {
        static const char kEnd[] = "\r\n\r\n";
        auto end = std::search(in_.begin(), in_.end(), kEnd, kEnd + 4);
        if (end == in_.end()) {
            // The limit applies only while the blank line that ends the header is still missing.
            if (in_.size() > kMaxResponse) Fail("Socket(%d): Bad response (error code %u)\n", index_, 0u);
            return;
        }
        const std::string head(in_.begin(), end);
        // Bytes behind the header stay in in_: the server may send its first frames right with the
        // response.
        in_.erase(in_.begin(), end + 4);
        unsigned code = 0;
        if (!WebSocket_CheckUpgradeResponse(head, key_, &code)) {
            Fail("Socket(%d): WebSocket upgrade failed (error code %u)\n", index_, code);
            return;
        }
        OutputConsole->Output("Socket(%d): WebSocket connection established\n", index_);
        phase_ = kOpen;
    }

    // ---- messages ----
    // Decodes the frames waiting; true once a whole message is handed out.
    bool TakeMessage(const uint8_t** bytes, int32_t* length, bool* text)
    {
        std::vector<uint8_t> control;
        while (!closed_) {
            switch (WebSocket_ReadNext(in_, assembly_, &control)) {
            case WS_READ_MORE:
                return false;
            case WS_READ_MESSAGE:
                // The message moves to ready_ without a copy, so the pointer handed out holds
                // until the next message is taken or the client is destroyed. The old buffer goes
                // back to the assembly, emptied.
                ready_.swap(assembly_.message);
                assembly_.message.clear();
                *bytes = ready_.data();
                *length = static_cast<int32_t>(ready_.size());
                *text = assembly_.text;
                // Sends the pongs queued while frames before this message were decoded.
                Flush();
                return true;
            case WS_READ_PING:
                // A pong carries the payload of its ping back.
                QueueFrame(control.data(), static_cast<int32_t>(control.size()), WS_OP_PONG);
                break;
            case WS_READ_CLOSE:
                // The reply repeats only the status code, the first two bytes, and drops the
                // reason text.
                QueueFrame(control.data(), static_cast<int32_t>(control.size() < 2 ? control.size() : 2), WS_OP_CLOSE);
                Flush();
                LoseConnection();
                break;
            case WS_READ_SKIPPED:
                break;
            case WS_READ_ERROR:
                LoseConnection();
                break;
            }
        }
        return false;
    }

    int32_t index_;
    WebSocketURL url_;
    std::string protocol_;
    int fd_ = kNoSocket;
    const OpenSslLibrary* lib_ = nullptr;  // OpenSSL, once opened for TLS or the upgrade's key
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    Phase phase_ = kFailed;
    bool wantWrite_ = false;
    // Set only after opening; a failed opening is told by phase_ instead.
    bool closed_ = false;
    // The key sent with the request, kept because the server's response is checked against it.
    std::string key_;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> in_;
    // Holds the fragments of an unfinished message between calls.
    WebSocketAssembly assembly_;
    std::vector<uint8_t> ready_;
};

}  // namespace

std::unique_ptr<WebSocketClient> WebSocketClient_Create(int32_t socketIndex, const WebSocketURL& url, const char* subprotocol)
{
    return std::make_unique<PosixWebSocketClient>(socketIndex, url, subprotocol);
}

// Replaces the earlier text rather than adding to it. There is no lock, so set it while no client
// is starting TLS on another thread.
void WebSocket_SetExtraTrustedCertificates(const std::string& pem) { ExtraTrust() = pem; }
