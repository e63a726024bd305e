// Asynchronous buffer groups: saves into the group's folder, loads back, the Save-Load event's map,
// the reference a pending load holds on its buffer, the misuse messages and the group options.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/value_convert.h"
#include "data/async_events.h"
#include "data/buffer_async.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/files_fixture.h"

namespace buffer_async_test {

// The Save-Load events seen: their "id", "status" and "error".
struct Event {
    int32_t subtype;
    double id, status, error;
};
std::vector<Event> g_events;

void Record(int32_t subtype)
{
    g_events.push_back({subtype, Test_MapReal(g_DS.asyncLoad, "id"), Test_MapReal(g_DS.asyncLoad, "status"),
                        Test_MapReal(g_DS.asyncLoad, "error")});
}

class BufferAsyncTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        g_events.clear();
        Async_SetInstanceDispatch(Record);
    }
    void TearDown() override
    {
        Async_DropAll();
        Async_SetInstanceDispatch(nullptr);
        BufferAsync_Reset();
        FilesTest::TearDown();
    }
    // A buffer_grow buffer holding the text's bytes.
    Value BufferOf(const char* text)
    {
        const Value b = Call("buffer_create", {N(1), N(1), N(1)});
        Call("buffer_write", {b, N(13), T(text)});
        return b;
    }
    std::string Bytes(const Value& buffer)
    {
        std::string s;
        const int size = static_cast<int>(Call("buffer_get_size", {buffer}).v.real);
        for (int i = 0; i < size; ++i) {
            const Value byte = Call("buffer_peek", {buffer, N(i), N(1)});
            s += static_cast<char>(RValue_ToInt32(&byte.v));
        }
        return s;
    }
};

TEST_F(BufferAsyncTest, ASaveOutsideAGroupGoesToTheDefaultFolderAndLoadsBack)
{
    const Value source = BufferOf("hello");
    const Value id = Call("buffer_save_async", {source, T("slot.sav"), N(0), N(-1)});
    ASSERT_GE(id.v.real, 0);
    Call("buffer_write", {source, N(13), T("later")});  // the bytes were taken at the call
    EXPECT_EQ(Get(Save() / "default" / "slot.sav"), "<missing>");
    Http_DispatchResults();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].subtype, 72);
    EXPECT_EQ(g_events[0].id, id.v.real);
    EXPECT_EQ(g_events[0].status, 1);
    EXPECT_EQ(g_events[0].error, 0);
    EXPECT_EQ(Get(Save() / "default" / "slot.sav"), "hello");

    // The load finds it under the same name; the target buffer cannot be deleted meanwhile.
    const Value target = Call("buffer_create", {N(2), N(1), N(1)});
    const Value loadId = Call("buffer_load_async", {target, T("slot.sav"), N(1), N(-1)});
    ASSERT_EQ(loadId.v.real, id.v.real + 1);
    Call("buffer_delete", {target});
    EXPECT_NE(errors.Take().find("Cannot delete buffer, it's in use by 1 others"), std::string::npos);
    EXPECT_EQ(Say("buffer_exists", {target}), "true");
    Http_DispatchResults();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].id, loadId.v.real);
    EXPECT_EQ(g_events[1].status, 1);
    EXPECT_EQ(Bytes(target), std::string("\0hello", 6));
    Call("buffer_delete", {target});
    EXPECT_EQ(Say("buffer_exists", {target}), "false");

    // A file found nowhere fails the group's status.
    const Value other = Call("buffer_create", {N(2), N(1), N(1)});
    Call("buffer_load_async", {other, T("none.sav"), N(0), N(-1)});
    Http_DispatchResults();
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[2].status, 0);
}

TEST_F(BufferAsyncTest, AGroupWritesItsFilesIntoItsFolderInOneEvent)
{
    Call("buffer_async_group_begin", {T("profile")});
    EXPECT_EQ(Say("buffer_save_async", {BufferOf("one"), T("a.sav"), N(0), N(-1)}), "-1");
    EXPECT_EQ(Say("buffer_save_async", {BufferOf("two-ish"), T("b.sav"), N(4), N(100)}), "-1");
    Http_DispatchResults();
    EXPECT_TRUE(g_events.empty());
    const Value id = Call("buffer_async_group_end");
    ASSERT_GE(id.v.real, 0);
    Http_DispatchResults();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, id.v.real);
    EXPECT_EQ(Get(Save() / "profile" / "a.sav"), "one");
    EXPECT_EQ(Get(Save() / "profile" / "b.sav"), "ish");
    EXPECT_EQ(BufferAsync_AccountIndex(), -1);
}

TEST_F(BufferAsyncTest, MisuseIsReportedAndStartsNothing)
{
    Put(Bundle() / "shipped.sav", "b");
    Put(Save() / "own.sav", "s");
    struct Case {
        std::function<void()> before;
        const char* name;
        std::vector<Value> args;
        const char* message;
        const char* result = "-1";
    };
    const Value b = Call("buffer_create", {N(4), N(1), N(1)});
    const std::vector<Case> cases = {
        {[&] { Call("buffer_async_group_begin", {T("g")}); }, "buffer_async_group_begin", {T("h")}, "only one buffer group at a time", "undefined"},
        {nullptr, "buffer_async_group_begin", {T("a b")}, "Group name should not contain whitespace or slash characters.", "undefined"},
        {nullptr, "buffer_async_group_begin", {T("a/b")}, "Group name should not contain whitespace or slash characters.", "undefined"},
        {[&] {
             Call("buffer_async_group_begin", {T("g")});
             Call("buffer_load_async", {b, T("own.sav"), N(0), N(-1)});
         },
         "buffer_save_async", {b, T("x"), N(0), N(-1)}, "mixing async save and loads in the same group"},
        {[&] {
             Call("buffer_async_group_begin", {T("g")});
             Call("buffer_save_async", {b, T("x"), N(0), N(-1)});
         },
         "buffer_load_async", {b, T("x"), N(0), N(-1)}, "mixing async save and loads in the same group"},
        {nullptr, "buffer_async_group_end", {}, "no matching buffer_group_begin"},
        {[&] { Call("buffer_async_group_begin", {T("g")}); }, "buffer_async_group_end", {}, "no content in group to save"},
        {[&] {
             Call("buffer_async_group_begin", {T("g")});
             Call("buffer_load_async", {b, T("own.sav"), N(0), N(-1)});
             Call("buffer_load_async", {b, T("shipped.sav"), N(0), N(-1)});
         },
         "buffer_async_group_end", {}, "Do not mix buffer loads from bundle and savedata in one group."},
        {nullptr, "buffer_save_async", {N(77), T("x"), N(0), N(-1)}, "Illegal Buffer Index 77"},
        {nullptr, "buffer_load_async", {N(77), T("x"), N(0), N(-1)}, "Illegal Buffer Index 77"},
    };
    for (const Case& c : cases) {
        BufferAsync_Reset();
        if (c.before) c.before();
        errors.Take();
        ConsoleCapture debug(DebugConsole);
        EXPECT_EQ(Show(CallWith(c.name, c.args)), c.result) << c.message;
        EXPECT_NE(errors.Take().find(c.message), std::string::npos) << c.message;
        if (std::string(c.message).rfind("Do not mix", 0) == 0) {
            EXPECT_NE(debug.text().find("LOAD: numFiles 2, numBundleFiles 1\n"), std::string::npos);
        }
    }
    EXPECT_EQ(Async_PendingCount(), 0);
    BufferAsync_Reset();
    // The refused group and the dropped one let go of the buffer.
    Call("buffer_delete", {b});
    EXPECT_EQ(Say("buffer_exists", {b}), "false");
}

TEST_F(BufferAsyncTest, OptionsAnswerByKind)
{
    ConsoleCapture debug(DebugConsole);
    const std::string temp = (Outside() / "temp").string();
    EXPECT_EQ(Say("buffer_async_group_option", {T("temprloc"), T(temp.c_str())}), "0");
    EXPECT_EQ(LoadSave_GetSavePath((temp + "/x.sav").c_str()), temp + "/x.sav");
    EXPECT_EQ(Say("buffer_async_group_option", {T("subtitle"), T("Saving")}), "1");
    EXPECT_EQ(Say("buffer_async_group_option", {T("showdialog"), N(1)}), "1");
    EXPECT_EQ(Say("buffer_async_group_option", {T("accountindex"), N(3)}), "0");
    EXPECT_EQ(BufferAsync_AccountIndex(), 3);
    EXPECT_EQ(Say("buffer_async_group_option", {T("nonsense"), N(1)}), "0");
    EXPECT_EQ(debug.text(), "unknown option nonsense passed to F_BUFFER_Async_Group_Option\n");
}

}  // namespace buffer_async_test
