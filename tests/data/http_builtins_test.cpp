// The HTTP built-ins against a loopback server: refused schemes, ids, the reply maps of text, file
// and buffer replies, request headers from a map and a buffer body cut to its content length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/async_events.h"
#include "data/http_builtins.h"
#include "data/http_request.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/files_fixture.h"
#include "support/http_server.h"

namespace http_builtins_test {

namespace fs = std::filesystem;

// Each final HTTP event's entries as text (progress events, "status" 1, are left out).
std::vector<std::map<std::string, std::string>> g_replies;

// Numbers are printed with up to ten significant digits and no trailing zeros, so a status of 200
// compares as "200" and ids can serve as map keys.
std::string Text(const RValue& v)
{
    if (RValue_GetKind(&v) == KIND_STRING) return RValue_GetCString(&v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v.real);
    return buf;
}

// Installed as the instance dispatch, so it runs while the event's map is current. It keeps the
// entries as text, and the tests can examine them after the event is over.
void Record(int32_t subtype)
{
    CDS_Map* m = DsMap_Get(g_DS.asyncLoad);
    // Events of other subtypes, and calls without a current map, leave no reply.
    if (subtype != 62 || !m) return;
    std::map<std::string, std::string> fields;
    for (DsMapNode* n = m->First(); n; n = m->Next(n)) fields[Text(n->key)] = Text(n->value);
    // A reply without a "status" entry gets an empty one from this lookup and is kept.
    if (fields["status"] == "1") return;
    // The entry is only a number, so whether it names a living map has to be asked now, during the
    // event.
    fields["headers are a map"] = DsMap_Get(static_cast<int32_t>(Test_MapReal(g_DS.asyncLoad, "response_headers"))) ? "yes" : "no";
    g_replies.push_back(fields);
}

// Every test gets its own server and an empty reply list, and Record is the only receiver of
// events while the test runs.
class HttpBuiltinsTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        g_replies.clear();
        Async_SetInstanceDispatch(Record);
    }
    void TearDown() override
    {
        // Requests still under way are dropped before the dispatch is removed and the server
        // stops, so that none of their replies turns up in the next test.
        Async_DropAll();
        Async_SetInstanceDispatch(nullptr);
        // The limit is global, and a test that stops at a failed ASSERT would otherwise leave its
        // low value behind.
        Http_SetReplyLimit(kHttpDefaultReplyLimit);
        server.Stop();
        FilesTest::TearDown();
    }
    // Runs the asynchronous stage until `count` replies arrived (at most 5 s).
    bool Replies(size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // count is the total since SetUp, not the number of new replies, so a test waits for 1,
        // then for 2.
        while (g_replies.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
            // Replies reach Record through this call, so waiting without it would run into the
            // time limit.
            Http_DispatchResults();
        }
        return g_replies.size() >= count;
    }
    Value Url(const char* path) { return T(server.Url(path).c_str()); }

    LoopbackHttpServer server;
};

TEST_F(HttpBuiltinsTest, OtherSchemesStartNothing)
{
    // The next id is compared before and after: a refused call must not use one up, nor leave a
    // request pending.
    const int32_t before = AsyncRequest_PeekId();
    for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "Https://127.0.0.1/x", "127.0.0.1/x", ""}) {
        EXPECT_EQ(Say("http_get", {T(url)}), "-1") << url;
        EXPECT_EQ(Say("http_post_string", {T(url), T("a=1")}), "-1") << url;
        EXPECT_EQ(Say("http_get_file", {T(url), T("f.txt")}), "-1") << url;
        EXPECT_EQ(Say("http_request", {T(url), T("GET"), N(-1), T("")}), "-1") << url;
    }
    EXPECT_EQ(AsyncRequest_PeekId(), before);
    EXPECT_EQ(Async_PendingCount(), 0);
    EXPECT_TRUE(Http_InUse());
    EXPECT_EQ(Say("http_get_request_crossorigin"), "\"\"");
}

TEST_F(HttpBuiltinsTest, TextRepliesCarryTheirRequestsIds)
{
    const Value first = Call("http_get", {Url("/hello")});
    const Value empty = Call("http_get", {Url("/empty")});
    const Value second = Call("http_post_string", {Url("/echo"), T("a=1")});
    ASSERT_GE(first.v.real, 0);
    // Ids follow the order of the calls, while replies may come in any order, which is why they
    // are sorted by id below.
    EXPECT_EQ(empty.v.real, first.v.real + 1);
    EXPECT_EQ(second.v.real, first.v.real + 2);
    ASSERT_TRUE(Replies(3));
    std::map<std::string, std::map<std::string, std::string>> byId;
    for (const auto& r : g_replies) byId[r.at("id")] = r;
    // An id without a reply gives an empty map here, and at() then throws, so a missing reply
    // fails the test.
    const auto& hello = byId[Show(first)];
    EXPECT_EQ(hello.at("url"), server.Url("/hello"));
    EXPECT_EQ(hello.at("result"), "hello");
    EXPECT_EQ(hello.at("http_status"), "200");
    EXPECT_EQ(hello.at("status"), "0");
    EXPECT_EQ(hello.at("headers are a map"), "yes");
    EXPECT_EQ(byId[Show(second)].at("result"), "POST a=1");
    // No byte came: "status" -1 and an empty text.
    EXPECT_EQ(byId[Show(empty)].at("status"), "-1");
    EXPECT_EQ(byId[Show(empty)].at("result"), "");
}

TEST_F(HttpBuiltinsTest, AFileReplyMakesItsFolderFirstAndWritesTheBody)
{
    const Value id = Call("http_get_file", {Url("/hello"), T("downloads/new/page.txt")});
    ASSERT_GE(id.v.real, 0);
    // Checked before any reply is dispatched: the folders are made by the call itself.
    EXPECT_TRUE(fs::is_directory(Save() / "downloads" / "new"));
    ASSERT_TRUE(Replies(1));
    // For a file, "result" is the full path in the save folder, not the text received nor the name
    // passed in.
    EXPECT_EQ(g_replies[0].at("result"), (Save() / "downloads" / "new" / "page.txt").string());
    EXPECT_EQ(g_replies[0].at("status"), "0");
    EXPECT_EQ(Get(Save() / "downloads" / "new" / "page.txt"), "hello");

    // A transfer that fails writes nothing and says so.
    LoopbackHttpServer gone;
    // The address is taken while the server runs. Once it has stopped, the request has nothing to
    // connect to.
    const std::string url = gone.Url("/hello");
    gone.Stop();
    Call("http_get_file", {T(url.c_str()), T("failed.txt")});
    ASSERT_TRUE(Replies(2));
    EXPECT_EQ(g_replies[1].at("status"), "-1");
    EXPECT_FALSE(fs::exists(Save() / "failed.txt"));
}

TEST_F(HttpBuiltinsTest, AHeaderMapAndABufferBodyCutToTheContentLength)
{
    const Value headers = Call("ds_map_create");
    Call("ds_map_add", {headers, T("content-length"), N(3)});
    // A line break in a value would start a header of its own. CR and LF each become a space,
    // hence the two spaces expected below.
    Call("ds_map_add", {headers, T("X-Note"), T("a\r\nX-Injected: 1")});
    const Value body = Call("buffer_create", {N(10), N(0), N(1)});
    Call("buffer_write", {body, N(13), T("0123456789")});

    // length goes in as the size of the body and comes out as the content length from the map: 10
    // becomes 3. It is what cuts the body sent below to "012".
    int32_t length = 10;
    bool cookie = false;
    const std::string text = Http_BuildHeaders(static_cast<int32_t>(headers.v.real), &length, &cookie);
    EXPECT_EQ(length, 3);
    EXPECT_FALSE(cookie);
    EXPECT_NE(text.find("content-length: 3\r\n"), std::string::npos);
    EXPECT_NE(text.find("X-Note: a  X-Injected: 1\r\n"), std::string::npos);
    // No map has the id 999, and that gives no header text rather than an error.
    EXPECT_EQ(Http_BuildHeaders(999, &length, &cookie), "");

    Call("http_request", {Url("/echo"), T("PUT"), headers, body});
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(g_replies[0].at("result"), "PUT 012");
    Call("http_request", {Url("/head"), T("POST"), headers, body});
    ASSERT_TRUE(Replies(2));
    // The leading line break ties the match to the start of a header line. "X-Injected" is still
    // part of the note's value but must not begin a line.
    EXPECT_NE(g_replies[1].at("result").find("\r\ncontent-length: 3\r\n"), std::string::npos);
    EXPECT_EQ(g_replies[1].at("result").find("\r\nX-Injected"), std::string::npos);
}

TEST_F(HttpBuiltinsTest, AnEmptyBufferBodyReceivesTheReply)
{
    const Value target = Call("buffer_create", {N(0), N(1), N(1)});
    // The request below names its body with a plain 0, so the buffer has to have that id.
    ASSERT_EQ(Show(target), "0");
    Call("buffer_seek", {target, N(0), N(0)});
    const Value id = Call("http_request", {Url("/hello"), T("GET"), N(-1), N(0)});
    ASSERT_GE(id.v.real, 0);
    // The request holds the buffer until its reply is delivered, so the delete is refused. This
    // has to come before Replies, which ends the hold.
    Call("buffer_delete", {target});
    EXPECT_NE(errors.Take().find("Cannot delete buffer, it's in use by 1 others"), std::string::npos);
    ASSERT_TRUE(Replies(1));
    // With a buffer as the target, "result" is the number of bytes received, and the text itself
    // goes into the buffer.
    EXPECT_EQ(g_replies[0].at("result"), "5");
    EXPECT_EQ(g_replies[0].at("contentLength"), "5");
    EXPECT_EQ(g_replies[0].at("sizeDownloaded"), "5");
    EXPECT_EQ(g_replies[0].at("status"), "0");
    // The position moves past the bytes written, so a further write would follow the reply.
    EXPECT_EQ(Say("buffer_tell", {target}), "5");
    EXPECT_EQ(Say("buffer_peek", {target, N(0), N(11)}), "\"hello\"");
    // The same delete works now that the request is finished.
    Call("buffer_delete", {target});
    EXPECT_EQ(Say("buffer_exists", {target}), "false");
}

// A reply is held as its bytes arrive, up to the limit: one that announces more, or sends more,
// fails with "status" -1 and says why; one that announces much and sends little takes memory only
// for what it sent.
TEST_F(HttpBuiltinsTest, RepliesPastTheLimitFailAndMemoryFollowsTheBytesThatCame)
{
    struct Case {
        const char* what;
        const char* path;
        const char* status;
        size_t length;  // of the text received
    };
    // The limit itself is still allowed: 65536 bytes arrive whole. The first case fails on the
    // announced length alone, the second on what is really sent.
    const Case cases[] = {
        {"announces more than the limit", "/claims?n=1000000", "-1", 0},
        {"sends more than the limit", "/stream?n=100000", "-1", 0},
        {"sends the limit", "/stream?n=65536", "0", 65536},
    };
    Http_SetReplyLimit(65536);
    ConsoleCapture output(OutputConsole);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Call("http_get", {Url(cases[i].path)});
        ASSERT_TRUE(Replies(i + 1));
        EXPECT_EQ(g_replies[i].at("status"), cases[i].status);
        EXPECT_EQ(g_replies[i].at("result").size(), cases[i].length);
    }
    EXPECT_NE(output.text().find("HttpError:The reply is larger than 65536 bytes\n"), std::string::npos) << output.text();

    // Into a buffer: nothing is written, "status" -1.
    const Value target = Call("buffer_create", {N(0), N(1), N(1)});
    Call("http_request", {Url("/stream?n=70000"), T("GET"), N(-1), target});
    // The three cases above have already left their replies, so this is the fourth, at index 3.
    ASSERT_TRUE(Replies(4));
    EXPECT_EQ(g_replies[3].at("status"), "-1");
    EXPECT_EQ(Say("buffer_get_size", {target}), "0");

    Http_SetReplyLimit(kHttpDefaultReplyLimit);  // 256 MB: the announced 200 MB would pass
    const int64_t peak = MemoryManager_GetStats().peakBytes;
    Call("http_get", {Url("/claims?n=200000000")});
    ASSERT_TRUE(Replies(5));
    EXPECT_EQ(g_replies[4].at("result"), "hello");
    // The peak never falls, so the difference is what this request added to it. 16 << 20 is 16 MB,
    // far below the 200 MB announced.
    EXPECT_LT(MemoryManager_GetStats().peakBytes - peak, 16 << 20);
}

}  // namespace http_builtins_test
