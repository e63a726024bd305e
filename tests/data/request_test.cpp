// The request list: posted events from any thread in posting order, the subtypes that run nothing,
// buffers freed with their event, and HTTP requests against a loopback server (headers as a map of
// strings, eight workers and a queue, progress while a body arrives, a refused connection).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/async_events.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/http_request.h"
#include "data/request_context.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/http_server.h"

namespace request_test {

namespace {

// What one event saw: its subtype and async_load's entries as text ("response_headers" read
// through: its entries become "header:<name>").
struct Seen {
    int32_t subtype;
    // Keeps the map's index, not its contents, so a test can look it up after the event and find
    // it gone.
    int32_t map;
    std::map<std::string, std::string> fields;
};
// Filled by Record while the asynchronous stage runs. SetUp empties it, and some tests empty it
// between steps to look at one stage alone.
std::vector<Seen> g_seen;

// Numbers go through "%g", so 3.0 becomes "3" and 3000.0 becomes "3000", which lets tests compare
// with plain text. From a million up the form would change to "1e+06".
std::string Text(const RValue& v)
{
    if (RValue_GetKind(&v) == KIND_STRING) return v.str ? RefString_Text(v.str) : "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v.real);
    return buf;
}

// A map that does not exist adds nothing. The prefix keeps header names apart from the event's own
// keys in the one output map.
void ReadMap(int32_t map, const std::string& prefix, std::map<std::string, std::string>& out)
{
    CDS_Map* m = DsMap_Get(map);
    if (!m) return;
    for (DsMapNode* n = m->First(); n; n = m->Next(n)) out[prefix + Text(n->key)] = Text(n->value);
}

// Copies everything out during the event, because the map and what it refers to are not there
// afterwards. The header map is reached through its index, stored as a number under
// "response_headers".
void Record(int32_t subtype)
{
    Seen s{subtype, g_DS.asyncLoad, {}};
    ReadMap(g_DS.asyncLoad, "", s.fields);
    if (s.fields.count("response_headers"))
        ReadMap(static_cast<int32_t>(Test_MapReal(g_DS.asyncLoad, "response_headers")), "header:", s.fields);
    g_seen.push_back(std::move(s));
}

// The HTTP built-ins' kind of result map.
int32_t ProcessReply(HTTP_REQ_CONTEXT* c, void*, int32_t* map)
{
    // The body is taken by its received byte count, so it needs no terminator in the buffer.
    const std::string body(reinterpret_cast<const char*>(c->buffer), static_cast<size_t>(c->bytesReceived.load()));
    // A non-empty error text is what marks a request as failed; the HTTP status plays no part, so
    // a reply with an error status would still give status 0.
    const bool failed = Http_ErrorText(c)[0] != '\0';
    *map = DsMap_CreateWithEntries({{"id", static_cast<double>(c->id)},
                                    {"status", failed ? -1.0 : 0.0},
                                    {"url", 0, c->url.c_str()},
                                    {"result", 0, body.c_str()},
                                    {"http_status", static_cast<double>(c->httpStatus.load())},
                                    {"response_headers", static_cast<double>(c->headerMap)}});
    // The return value is the subtype the event runs under, as the GET test sees in its last
    // event; the map goes back through the pointer.
    return 62;
}
int g_cleanups = 0;
void CountCleanup(HTTP_REQ_CONTEXT*) { ++g_cleanups; }

// Waits until `done` holds (worker threads finish in their own time), at most 5 s, running the
// asynchronous stage meanwhile when asked to.
template <class Pred>
bool Until(Pred done, bool dispatch)
{
    // The condition is tested before the clock and before each dispatch, so one that already holds
    // returns at once without running a stage. The steady clock keeps the limit free of changes to
    // the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
        if (dispatch) Http_DispatchResults();
    }
    return true;
}
template <class Pred>
bool DispatchUntil(Pred done)
{
    return Until(done, true);
}
template <class Pred>
bool WaitFor(Pred done)
{
    // Without dispatching, whatever the workers post stays pending, so a test can first wait for a
    // known state and then run exactly one stage.
    return Until(done, false);
}

class RequestList : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_cleanups = 0;
        Async_SetInstanceDispatch(Record);
    }
    void TearDown() override
    {
        // Pending events refer to maps and buffers by index, so they are dropped before the two
        // tables are emptied.
        Async_DropAll();
        Async_SetInstanceDispatch(nullptr);
        DS_ClearAll();
        Buffer_FreeAll();
    }
    ConsoleCapture output{OutputConsole};
};

TEST_F(RequestList, PostedEventsRunInOrderWithTheirMapAndBufferGoneAfterwards)
{
    // Posted from another thread: they run at the next stage, in posting order.
    std::thread poster([] {
        for (int i = 0; i < 3; ++i) Async_PostEvent(DsMap_CreateWithEntries({{"n", static_cast<double>(i)}}), 75);
    });
    // Joining before the main thread posts fixes the order: 0, 1 and 2 from the thread, then 3
    // with the buffer.
    poster.join();
    const int32_t buffer = Buffer_Create(16, 1, 1);
    ASSERT_NE(Buffer_Get(buffer), nullptr);
    Async_PostEventWithBuffer(DsMap_CreateWithEntries({{"n", 3.0}}), buffer, 72);
    // Subtypes that run no event: their maps are freed all the same.
    const int32_t quiet65 = DsMap_CreateWithEntries({{"n", 65.0}});
    const int32_t quiet76 = DsMap_CreateWithEntries({{"n", 76.0}});
    Async_PostEvent(quiet65, 65);
    Async_PostEvent(quiet76, 76);
    // Three from the thread, one with a buffer and two quiet ones. The quiet ones are queued like
    // the others and are left out when the stage runs, so four are seen below.
    EXPECT_EQ(Async_PendingCount(), 6);

    Http_DispatchResults();
    ASSERT_EQ(g_seen.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_seen[static_cast<size_t>(i)].fields["n"], std::to_string(i)) << i;
    EXPECT_EQ(g_seen[3].subtype, 72);
    for (const Seen& s : g_seen) EXPECT_EQ(DsMap_Get(s.map), nullptr) << "map of event " << s.fields.at("n");
    EXPECT_EQ(DsMap_Get(quiet65), nullptr);
    EXPECT_EQ(DsMap_Get(quiet76), nullptr);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    // Outside an event async_load is -1, so no script can reach the last event's map through it.
    EXPECT_EQ(g_DS.asyncLoad, -1);
    EXPECT_EQ(Async_PendingCount(), 0);
}

TEST_F(RequestList, AnEventPostedByAnEventWaitsForTheNextStage)
{
    Async_SetInstanceDispatch([](int32_t subtype) {
        Record(subtype);
        // Record has already added its entry, so the size is 1 during the first event alone.
        // Without that test each event would post another and the list would not run dry.
        if (g_seen.size() == 1) Async_PostEvent(DsMap_CreateWithEntries({{"n", 1.0}}), 70);
    });
    Async_PostEvent(DsMap_CreateWithEntries({{"n", 0.0}}), 70);
    Http_DispatchResults();
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(Async_PendingCount(), 1);
    Http_DispatchResults();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].fields["n"], "1");
}

TEST_F(RequestList, SequencesHearTheEventFirst)
{
    // Static so that the lambdas can use it without a capture; it therefore outlives a run and is
    // cleared first.
    static std::vector<std::string> order;
    order.clear();
    Async_SetSequenceEventHook([](int32_t subtype) { order.push_back("sequences " + std::to_string(subtype)); });
    Async_SetInstanceDispatch([](int32_t subtype) { order.push_back("instances " + std::to_string(subtype)); });
    Async_PostEvent(DsMap_CreateWithEntries({{"n", 0.0}}), 62);
    Async_PostEvent(DsMap_CreateWithEntries({{"n", 0.0}}), 76);
    Http_DispatchResults();
    // TearDown resets the instance dispatch but not this hook, so it is taken out here before it
    // can reach other tests.
    Async_SetSequenceEventHook(nullptr);
    // Subtype 76 runs nothing, so neither listener hears it.
    EXPECT_EQ(order, (std::vector<std::string>{"sequences 62", "instances 62"}));
}

// ---- HTTP ------------------------------------------------------------------------------------------

TEST_F(RequestList, GetGivesOneEventWithTheHeadersAsStrings)
{
    LoopbackHttpServer server;
    // Read before the request is made, because this is the id that request will take.
    const int32_t id = AsyncRequest_PeekId();
    ASSERT_NE(Http_Get(server.Url("/hello").c_str(), ProcessReply, CountCleanup, nullptr), nullptr);
    ASSERT_TRUE(DispatchUntil([] { return !g_seen.empty() && Async_PendingCount() == 0; }));
    // Possibly progress events first (status 1), then exactly one completion.
    const Seen& done = g_seen.back();
    EXPECT_EQ(done.subtype, 62);
    EXPECT_EQ(done.fields.at("id"), std::to_string(id));
    EXPECT_EQ(done.fields.at("status"), "0");
    EXPECT_EQ(done.fields.at("http_status"), "200");
    EXPECT_EQ(done.fields.at("result"), "hello");
    EXPECT_EQ(done.fields.at("header:X-Test"), "yes");
    EXPECT_EQ(done.fields.at("header:Content-Length"), "5");
    for (size_t i = 0; i + 1 < g_seen.size(); ++i) EXPECT_EQ(g_seen[i].fields.at("status"), "1");
    // The cleanup runs once for the request, however many progress events came before its
    // completion.
    EXPECT_EQ(g_cleanups, 1);

    // A POST and a request of its own method reach the server with their bodies.
    g_seen.clear();
    Http_Post(server.Url("/echo").c_str(), "a=1&b=2", ProcessReply, CountCleanup, nullptr);
    ASSERT_TRUE(DispatchUntil([] { return !g_seen.empty() && Async_PendingCount() == 0; }));
    EXPECT_EQ(g_seen.back().fields.at("result"), "POST a=1&b=2");
    g_seen.clear();
    const char bytes[] = "put, not this";  // the size given counts, not the text's length
    // Headers are given as one text with a CRLF between them. The server echoes the method, a
    // space and the body, so a size of 3 gives "PUT put".
    Http_Request(server.Url("/echo").c_str(), "PUT", "X-One: 1\r\nX-Two: 2", bytes, 3, ProcessReply, CountCleanup, nullptr, true);
    ASSERT_TRUE(DispatchUntil([] { return !g_seen.empty() && Async_PendingCount() == 0; }));
    EXPECT_EQ(g_seen.back().fields.at("result"), "PUT put");
}

TEST_F(RequestList, OfNineAtOnceTheNinthStartsWhenOneEnds)
{
    LoopbackHttpServer server;
    std::vector<HTTP_REQ_CONTEXT*> requests;
    // The server holds each reply until Release, so no worker can finish early and free a place
    // for the ninth.
    for (int i = 0; i < 9; ++i) requests.push_back(Http_Get(server.Url("/hold").c_str(), ProcessReply, CountCleanup, nullptr));
    EXPECT_EQ(Http_RunningThreads(), 8);
    EXPECT_EQ(requests[8]->state.load(), REQ_STATE_QUEUED_GET);
    for (int i = 0; i < 8; ++i) EXPECT_NE(requests[static_cast<size_t>(i)]->state.load(), REQ_STATE_QUEUED_GET) << i;
    // A running thread may not have connected yet, so this waits until all eight requests are at
    // the server before one is let go.
    ASSERT_TRUE(WaitFor([&] { return server.Arrived() == 8; }));

    server.Release(1);  // one of the eight ends
    ASSERT_TRUE(DispatchUntil([&] { return requests[8]->state.load() != REQ_STATE_QUEUED_GET; }));
    EXPECT_EQ(Http_RunningThreads(), 8);
    // The ninth can arrive only after it has left the queue, which brings the total to nine while
    // eight threads run again.
    ASSERT_TRUE(WaitFor([&] { return server.Arrived() == 9; }));
    server.Release(8);
    ASSERT_TRUE(DispatchUntil([] { return Async_PendingCount() == 0; }));
    int completions = 0;
    // Progress events carry status "1", so counting "0" leaves one completion for each request.
    for (const Seen& s : g_seen) completions += s.fields.at("status") == "0";
    EXPECT_EQ(completions, 9);
    EXPECT_EQ(g_cleanups, 9);
}

TEST_F(RequestList, ALargeBodyPostsProgressEachStepThenOneCompletion)
{
    LoopbackHttpServer server;
    HTTP_REQ_CONTEXT* c = Http_Get(server.Url("/chunks?n=3").c_str(), ProcessReply, CountCleanup, nullptr);
    for (int32_t chunk = 1; chunk <= 2; ++chunk) {
        server.Release(1);
        // Waits without dispatching until the whole chunk of 1000 bytes is counted, so the single
        // stage below reports 1000, then 2000. The context can still be read because the server is
        // holding the third chunk.
        ASSERT_TRUE(WaitFor([&] { return c->bytesReceived.load() == chunk * 1000; }));
        g_seen.clear();
        Http_DispatchResults();
        ASSERT_EQ(g_seen.size(), 1u) << "chunk " << chunk;
        EXPECT_EQ(g_seen[0].fields.at("status"), "1");
        EXPECT_EQ(g_seen[0].fields.at("sizeDownloaded"), std::to_string(chunk * 1000));
        EXPECT_EQ(g_seen[0].fields.at("contentLength"), "3000");
    }
    g_seen.clear();
    server.Release(1);
    ASSERT_TRUE(DispatchUntil([] { return Async_PendingCount() == 0; }));
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().fields.at("status"), "0");
    EXPECT_EQ(g_seen.back().fields.at("result"), std::string(3000, 'x'));
    // The last chunk may or may not give a progress event before the completion, so their number
    // is left open and just their status is checked.
    for (size_t i = 0; i + 1 < g_seen.size(); ++i) EXPECT_EQ(g_seen[i].fields.at("status"), "1");
}

TEST_F(RequestList, AClosedPortGivesOneEventAndAnErrorLine)
{
    int port = 0;
    {
        // The server closes at the end of this block, before the request is made, so its port
        // refuses the connection.
        LoopbackHttpServer server;  // a port that was just free, closed again
        port = server.Port();
    }
    Http_Get(("http://127.0.0.1:" + std::to_string(port) + "/hello").c_str(), ProcessReply, CountCleanup, nullptr);
    ASSERT_TRUE(DispatchUntil([] { return Async_PendingCount() == 0; }));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].fields.at("status"), "-1");
    // No reply came, so there is no HTTP status to report.
    EXPECT_EQ(g_seen[0].fields.at("http_status"), "0");
    // rfind with position 0 matches at the start alone, so the line must begin with this text; the
    // system's own wording after it is left open.
    EXPECT_EQ(output.text().rfind("HttpError:InternetConnect: ", 0), 0u) << output.text();
    EXPECT_EQ(g_cleanups, 1);
}

}  // namespace

}  // namespace request_test
