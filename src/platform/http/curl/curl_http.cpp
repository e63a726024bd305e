// HTTP transfers through libcurl's easy interface. The library is opened on the first transfer
// rather than linked: it brings some twenty libraries of its own (TLS, Kerberos, LDAP, SSH, ...)
// whose loading would cost every run about 4 MB of memory, most runs making no transfer.
#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "platform/dynlib/dynlib.h"
#include "platform/http/http.h"

namespace {

// The entry points used, from the opened library.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...);
    CURLcode (*easyPerform)(CURL* easy);
    void (*easyCleanup)(CURL* easy);
    const char* (*easyStrerror)(CURLcode code);
    curl_slist* (*slistAppend)(curl_slist* list, const char* text);
    void (*slistFreeAll)(curl_slist* list);
};
CurlLibrary g_curl;

// Opens the library and finds every entry point, then starts it; false when any of that fails.
bool OpenLibrary()
{
    CurlLibrary c{};
#define ORV_ENTRY(member, name) \
    DynLibEntry { &c.member, name }
    const bool opened =
        DynLib_OpenWith("libcurl.so.4", {ORV_ENTRY(globalInit, "curl_global_init"), ORV_ENTRY(easyInit, "curl_easy_init"),
                                         ORV_ENTRY(easySetopt, "curl_easy_setopt"), ORV_ENTRY(easyGetinfo, "curl_easy_getinfo"),
                                         ORV_ENTRY(easyPerform, "curl_easy_perform"), ORV_ENTRY(easyCleanup, "curl_easy_cleanup"),
                                         ORV_ENTRY(easyStrerror, "curl_easy_strerror"), ORV_ENTRY(slistAppend, "curl_slist_append"),
                                         ORV_ENTRY(slistFreeAll, "curl_slist_free_all")});
#undef ORV_ENTRY
    if (!opened || c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    g_curl = c;
    return true;
}

struct Run {
    const HttpTransfer* transfer;
    std::string headerBlock;  // of the response being read; a new status line starts it again
    bool headersSent = false;
    CURL* easy = nullptr;
};

void SendHeaders(Run& run)
{
    if (run.headersSent) return;
    run.headersSent = true;
    long status = 0;
    g_curl.easyGetinfo(run.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (g_curl.easyGetinfo(run.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (run.transfer->onHeaders) run.transfer->onHeaders(run.transfer->user, static_cast<int32_t>(status), run.headerBlock, length);
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user)
{
    Run& run = *static_cast<Run*>(user);
    const size_t n = size * count;
    // A status line begins each response (redirects and 100 Continue included): keep the last.
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) run.headerBlock.clear();
    try {
        run.headerBlock.append(data, n);
    } catch (...) {
        return 0;  // no exception may pass through the library: out of memory stops the transfer
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Run& run = *static_cast<Run*>(user);
    const size_t n = size * count;
    SendHeaders(run);
    if (run.transfer->onBody && !run.transfer->onBody(run.transfer->user, reinterpret_cast<const uint8_t*>(data), n)) return 0;
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const Run& run = *static_cast<Run*>(user);
    return run.transfer->stopRequested && run.transfer->stopRequested(run.transfer->user) ? 1 : 0;
}

bool ConnectionFailure(CURLcode code)
{
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return true;
        default: return false;
    }
}

}  // namespace

bool Http_OpenSession()
{
    static std::once_flag once;
    static bool opened = false;
    std::call_once(once, [] { opened = OpenLibrary(); });
    return opened;
}

std::string Http_RunTransfer(const HttpTransfer& transfer)
{
    if (!Http_OpenSession()) return "InternetOpen: the HTTP library could not start";
    CURL* easy = g_curl.easyInit();
    if (!easy) return "InternetConnect: no transfer handle";
    Run run{&transfer, {}, false, easy};
    char error[CURL_ERROR_SIZE] = {};

    g_curl.easySetopt(easy, CURLOPT_URL, transfer.url.c_str());
    g_curl.easySetopt(easy, CURLOPT_USERAGENT, transfer.agent.c_str());
    g_curl.easySetopt(easy, CURLOPT_ERRORBUFFER, error);
    g_curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    g_curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    g_curl.easySetopt(easy, CURLOPT_MAXREDIRS, 10L);
    g_curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    g_curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    g_curl.easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    g_curl.easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    g_curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (!transfer.noCookies) g_curl.easySetopt(easy, CURLOPT_COOKIEFILE, "");  // cookies kept for this transfer
    g_curl.easySetopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    g_curl.easySetopt(easy, CURLOPT_HEADERDATA, &run);
    g_curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    g_curl.easySetopt(easy, CURLOPT_WRITEDATA, &run);
    g_curl.easySetopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    g_curl.easySetopt(easy, CURLOPT_XFERINFODATA, &run);
    g_curl.easySetopt(easy, CURLOPT_NOPROGRESS, 0L);

    // The body goes with every method but GET (and HEAD, which has none).
    if (transfer.method == "GET") {
        g_curl.easySetopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (transfer.method == "HEAD") {
            g_curl.easySetopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            g_curl.easySetopt(easy, CURLOPT_POST, 1L);
            g_curl.easySetopt(easy, CURLOPT_POSTFIELDS, transfer.body ? reinterpret_cast<const char*>(transfer.body) : "");
            g_curl.easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body ? transfer.bodySize : 0));
        }
        if (transfer.method != "POST") g_curl.easySetopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
    }

    curl_slist* headers = nullptr;
    size_t from = 0;
    while (from < transfer.headers.size()) {
        size_t end = transfer.headers.find_first_of("\r\n", from);
        if (end == std::string::npos) end = transfer.headers.size();
        if (end > from) headers = g_curl.slistAppend(headers, transfer.headers.substr(from, end - from).c_str());
        from = end + 1;
    }
    // The library would otherwise wait for a 100 Continue before sending a large body.
    if (transfer.method != "GET") headers = g_curl.slistAppend(headers, "Expect:");
    g_curl.easySetopt(easy, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = g_curl.easyPerform(easy);
    if (code == CURLE_OK) SendHeaders(run);  // a response without a body
    g_curl.slistFreeAll(headers);
    g_curl.easyCleanup(easy);
    if (code == CURLE_OK) return {};
    const char* message = error[0] ? error : g_curl.easyStrerror(code);
    return std::string(ConnectionFailure(code) ? "InternetConnect: " : "HttpSendRequest: ") + message;
}
