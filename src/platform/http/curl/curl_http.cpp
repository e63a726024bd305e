// HTTP transfers through libcurl's easy interface.
#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "platform/http/http.h"

namespace {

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
    curl_easy_getinfo(run.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(run.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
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
    std::call_once(once, [] { opened = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return opened;
}

std::string Http_RunTransfer(const HttpTransfer& transfer)
{
    if (!Http_OpenSession()) return "InternetOpen: the HTTP library could not start";
    CURL* easy = curl_easy_init();
    if (!easy) return "InternetConnect: no transfer handle";
    Run run{&transfer, {}, false, easy};
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, transfer.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (!transfer.noCookies) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookies kept for this transfer
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &run);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    // The body goes with every method but GET (and HEAD, which has none).
    if (transfer.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (transfer.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body ? reinterpret_cast<const char*>(transfer.body) : "");
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body ? transfer.bodySize : 0));
        }
        if (transfer.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, transfer.method.c_str());
    }

    curl_slist* headers = nullptr;
    size_t from = 0;
    while (from < transfer.headers.size()) {
        size_t end = transfer.headers.find_first_of("\r\n", from);
        if (end == std::string::npos) end = transfer.headers.size();
        if (end > from) headers = curl_slist_append(headers, transfer.headers.substr(from, end - from).c_str());
        from = end + 1;
    }
    // The library would otherwise wait for a 100 Continue before sending a large body.
    if (transfer.method != "GET") headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(easy);
    if (code == CURLE_OK) SendHeaders(run);  // a response without a body
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (code == CURLE_OK) return {};
    const char* message = error[0] ? error : curl_easy_strerror(code);
    return std::string(ConnectionFailure(code) ? "InternetConnect: " : "HttpSendRequest: ") + message;
}
