// Secure map files and buffers: a map comes back only on the machine that saved it, and only
// while its tag is untouched.
#include <gtest/gtest.h>

#include <string>

#include "data/ds_secure.h"
#include "support/files_fixture.h"

namespace ds_secure_test {

// Tests stand in for another machine by assigning to this string. Machine() reads it on each call,
// so a new value takes effect without installing the source again.
std::string g_machine = "0123456789abcdef0123456789abcdef";
std::string Machine() { return g_machine; }

class SecureMapTest : public FilesTest {
protected:
    // The id is global and tests leave it changed, so it is set back here, before Machine becomes
    // the id source for the next test.
    void SetUp() override
    {
        FilesTest::SetUp();
        g_machine = "0123456789abcdef0123456789abcdef";
        DsSecure_SetMachineIdSource(Machine);
    }
    // The source is cleared first, so Machine does not stay installed once the test is over.
    void TearDown() override
    {
        DsSecure_SetMachineIdSource(nullptr);
        FilesTest::TearDown();
    }
    // A map holding "score" = 42 and "name" = "ada".
    Value SavedMap()
    {
        const Value map = Call("ds_map_create");
        Call("ds_map_add", {map, T("score"), N(42)});
        Call("ds_map_add", {map, T("name"), T("ada")});
        return map;
    }
};

TEST_F(SecureMapTest, TheTagIsEightyHexDigitsThatDependOnTheMachine)
{
    const std::string tag = DsSecure_MachineTag();
    ASSERT_EQ(tag.size(), kDsSecureTagLength);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(DsSecure_CheckTag(tag.c_str()));
    // A second call must give the same tag, because a load can only accept a file if the tag can
    // be worked out again from the id.
    EXPECT_EQ(DsSecure_MachineTag(), tag);
    // The first id differs from the fixture's only in the case of its last letter. The short and
    // empty ids must still give a tag of full length.
    for (const char* other : {"0123456789abcdef0123456789abcdeF", "x", "", "NOT SUPPORTED"}) {
        g_machine = other;
        EXPECT_NE(DsSecure_MachineTag(), tag) << other;
        EXPECT_EQ(DsSecure_MachineTag().size(), kDsSecureTagLength) << other;
    }
}

TEST_F(SecureMapTest, AFileLoadsOnlyOnTheSameMachineWithAnUntouchedTag)
{
    const Value map = SavedMap();
    EXPECT_EQ(Say("ds_map_secure_save", {map, T("save.dat")}), "0");
    const std::string bytes = Get(Save() / "save.dat");
    // The cuts and positions below need more than 80 characters, so a shorter file ends the test
    // here.
    ASSERT_GT(bytes.size(), kDsSecureTagLength);
    EXPECT_EQ(bytes.substr(0, kDsSecureTagLength), DsSecure_MachineTag());

    const Value loaded = Call("ds_map_secure_load", {T("save.dat")});
    ASSERT_GE(loaded.v.real, 0);
    // The saved map still exists, so the loaded one must take another index.
    EXPECT_NE(loaded.v.real, map.v.real);
    EXPECT_EQ(Say("ds_map_find_value", {loaded, T("score")}), "42");
    EXPECT_EQ(Say("ds_map_find_value", {loaded, T("name")}), "\"ada\"");

    // Any change of the tag, a short file, a missing one and another machine load as -1.
    for (size_t at : {size_t{0}, size_t{39}, size_t{79}}) {
        std::string changed = bytes;
        // Writing '1' over '0' and '0' over anything else means the character really changes and
        // stays a hex digit.
        changed[at] = changed[at] == '0' ? '1' : '0';
        Put(Save() / "changed.dat", changed);
        EXPECT_EQ(Say("ds_map_secure_load", {T("changed.dat")}), "-1") << at;
    }
    Put(Save() / "short.dat", bytes.substr(0, 79));
    EXPECT_EQ(Say("ds_map_secure_load", {T("short.dat")}), "-1");
    // The tag is intact here, so the refusal must come from the data behind it.
    Put(Save() / "nojson.dat", bytes.substr(0, kDsSecureTagLength) + "bm90IGpzb24A");  // "not json"
    EXPECT_EQ(Say("ds_map_secure_load", {T("nojson.dat")}), "-1");
    EXPECT_EQ(Say("ds_map_secure_load", {T("missing.dat")}), "-1");
    // Only the id changes, not the file. This comes last because the loads above need the original
    // id.
    g_machine = "fedcba9876543210fedcba9876543210";
    EXPECT_EQ(Say("ds_map_secure_load", {T("save.dat")}), "-1");
}

TEST_F(SecureMapTest, ANonMapIndexSavesAnEmptyMap)
{
    // No map has index 57, yet the save reports success and writes a file that loads as a map of
    // size 0, not as -1.
    EXPECT_EQ(Say("ds_map_secure_save", {N(57), T("empty.dat")}), "0");
    const Value loaded = Call("ds_map_secure_load", {T("empty.dat")});
    ASSERT_GE(loaded.v.real, 0);
    EXPECT_EQ(Say("ds_map_size", {loaded}), "0");
}

TEST_F(SecureMapTest, ABufferTakesTheDataAtItsPositionAndGivesItBack)
{
    const Value map = SavedMap();
    const Value buffer = Call("buffer_create", {N(1), N(1), N(1)});  // buffer_grow
    Call("buffer_write", {buffer, N(1), N(7)});                        // one byte before the data
    EXPECT_EQ(Say("ds_map_secure_save_buffer", {map, buffer}), "0");
    // The 7 at offset 0 survives, so the save started at the buffer's position, 1, and not at its
    // start.
    EXPECT_EQ(Say("buffer_peek", {buffer, N(0), N(1)}), "i32:7");
    // One byte and the 80 of the tag make 81. The position must lie beyond that, since the data
    // follows the tag.
    EXPECT_GT(Call("buffer_tell", {buffer}).v.real, 1.0 + kDsSecureTagLength);
    // Loading also starts at the current position, so it is moved back to where the tag begins.
    Call("buffer_seek", {buffer, N(0), N(1)});
    const Value loaded = Call("ds_map_secure_load_buffer", {buffer});
    ASSERT_GE(loaded.v.real, 0);
    EXPECT_EQ(Say("ds_map_find_value", {loaded, T("score")}), "42");

    EXPECT_EQ(Say("ds_map_secure_load_buffer", {N(99)}), "-1");
    g_machine = "another";
    // Back at the same offset, the load differs from the successful one only in the machine id.
    Call("buffer_seek", {buffer, N(0), N(1)});
    EXPECT_EQ(Say("ds_map_secure_load_buffer", {buffer}), "-1");
    // A fixed buffer too small for the data refuses the write.
    const Value small = Call("buffer_create", {N(16), N(0), N(1)});
    EXPECT_EQ(Say("ds_map_secure_save_buffer", {map, small}), "-2");
}

}  // namespace ds_secure_test
