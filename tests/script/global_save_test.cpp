// The saved form of the global variables: a round trip, a block from another game, and cut or
// corrupt blocks that must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/value_stream.h"
#include "core/variable_names.h"
#include "script/global_save.h"
#include "script/variables.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"

namespace global_save_test {

using namespace fake_game;

// Saves and loads go through byte vectors in memory, so a test can cut or overwrite a block before
// loading it back. Global and SetGlobal reach a variable by the id in its CodeLinkVariable and
// always take the value whole, an array included.
class GlobalSave : public ScriptRuntimeTest {
protected:
    static Value Global(const CodeLinkVariable& v)
    {
        Value out;
        Variable_Global_GetValue(v.id, ARRAY_INDEX_WHOLE, &out.v, false, false);
        return out;
    }
    static void SetGlobal(const CodeLinkVariable& v, Value value) { Variable_Global_SetValue(v.id, ARRAY_INDEX_WHOLE, &value.v); }
    static std::vector<uint8_t> Save()
    {
        MemoryValueSink sink;
        EXPECT_TRUE(Variable_Global_Serialise(sink));
        return sink.Bytes();
    }
    // Returns the text of the error raised by the load, or an empty string when there was none.
    // The result starts as false, so a load that raises leaves false in ok as well.
    static std::string Load(const std::vector<uint8_t>& bytes, bool* ok = nullptr)
    {
        MemoryValueSource source(bytes);
        bool result = false;
        const std::string message = CaughtMessage([&] { result = Variable_Global_Deserialise(source); });
        if (ok) *ok = result;
        return message;
    }
};

TEST_F(GlobalSave, RoundTrip)
{
    Value one = Value::Real(1), two = Value::Str("two");
    Value list = Call("@@NewMVLArray@@", {&one, &two});
    SetGlobal(varLivesLeft, list);
    SetGlobal(varHp, Value::Str("text"));
    Variable_Global_SetFlag(varPx.id, true);
    const std::vector<uint8_t> saved = Save();
    // The block opens with the number of globals as four raw bytes, which the next test overwrites
    // to pass for another game.
    int32_t count = 0;
    std::memcpy(&count, saved.data(), 4);
    EXPECT_EQ(count, Code_Variable_GlobalCount());

    // Each saved value is overwritten first, so what is read after the load can only have come
    // from the block. The 10 expected for varScoreTotal was already there at the save; this test
    // never sets it.
    SetGlobal(varScoreTotal, Value::Real(-1));
    SetGlobal(varLivesLeft, Value::Undefined());
    SetGlobal(varHp, Value::Real(0));
    Variable_Global_SetFlag(varPx.id, false);
    bool ok = false;
    EXPECT_EQ(Load(saved, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(SameValue(Global(varScoreTotal).v, Value::Real(10).v));
    Value restored = Global(varLivesLeft);
    ASSERT_EQ(RValue_GetKind(&restored.v), KIND_ARRAY);
    ASSERT_EQ(restored->arr->length, 2);
    // list still holds the first array, so a different address shows that the load built a new
    // one.
    EXPECT_NE(restored->arr, list->arr);
    EXPECT_TRUE(SameValue(restored->arr->items[1], two.v));
    EXPECT_EQ(Global(varHp).Text(), "text");
    EXPECT_TRUE(Variable_Global_IsSet(varPx.id));
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
}

TEST_F(GlobalSave, FaultsChangeNothing)
{
    const std::vector<uint8_t> saved = Save();
    // Set after the save, so a load that restored even this one variable before failing would
    // replace the 99.
    SetGlobal(varScoreTotal, Value::Real(99));

    std::vector<uint8_t> otherGame = saved;
    const int32_t count = Code_Variable_GlobalCount() + 1;
    std::memcpy(otherGame.data(), &count, 4);
    bool ok = true;
    EXPECT_EQ(Load(otherGame, &ok), "Save game format has changed");
    EXPECT_FALSE(ok);

    // Every cut of the block: reported, nothing restored.
    for (size_t n = 0; n < saved.size(); n += 997) {
        // The cuts are 0, 997, 1994 bytes and so on. The first is an empty block, and the whole
        // block is never tried, since n stays below its size.
        const std::string message = Load(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(n)), &ok);
        EXPECT_FALSE(ok) << n;
        EXPECT_FALSE(message.empty()) << n;
        EXPECT_TRUE(SameValue(Global(varScoreTotal).v, Value::Real(99).v)) << n;
    }
    std::vector<uint8_t> hugeFlags = saved;
    // The block ends with the flag count and then 10000 flags of four bytes each, so the count
    // lies 40004 bytes before the end.
    const size_t flagCountAt = saved.size() - 4 * 10000 - 4;
    // The largest int32_t, far more than the flags that follow; multiplied by four it no longer
    // fits in 32 bits.
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(hugeFlags.data() + flagCountAt, &huge, 4);
    EXPECT_EQ(Load(hugeFlags, &ok), "Saved global variables are corrupt");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SameValue(Global(varScoreTotal).v, Value::Real(99).v));
}

}  // namespace global_save_test
