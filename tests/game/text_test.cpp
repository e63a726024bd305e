// The compiled game's string constants and text switch tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/ref_string.h"
#include "game/code/value.h"

using game::Text;
using game::TextSwitch;
using game::Value;

// The "stand" of the second source unit (text_second_unit.cpp).
const game::Text& TextUnit_Stand();

namespace text_test {

namespace {

const Text kStage{"关卡选择"};
const Text kEmpty{""};
const Text kStand{"stand"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kStart{"start"};  // the first bytes of "stand"

const RefString* Record(const Text& t) { return t.raw().str; }
int32_t Count(const Text& t) { return Record(t)->count.load(); }

}  // namespace

TEST(GameText, ARecordHoldsTheLiteralWithItsByteLengthMarkedConstant)
{
    struct Row {
        const Text& text;
        int32_t bytes;
    } rows[] = {{kStage, 12}, {kEmpty, 0}, {kStand, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.text());
        EXPECT_EQ(r.text.raw().kind, KIND_STRING);
        EXPECT_EQ(r.text.raw().flags, 0u);
        EXPECT_EQ(Record(r.text)->text, r.text.text()) << "the text is not copied";
        EXPECT_EQ(static_cast<uint32_t>(Record(r.text)->length), static_cast<uint32_t>(r.bytes) | REFSTRING_CONST_BIT);
        EXPECT_GE(Count(r.text), 1);
    }
}

TEST(GameText, EachSourceUnitHasItsOwnConstantAndEqualTextsCompareEqual)
{
    const Text& other = TextUnit_Stand();
    EXPECT_NE(Record(kStand), Record(other));
    EXPECT_TRUE(Value(kStand) == Value(other));
    EXPECT_FALSE(Value(kStand) == Value(kJump));
}

TEST(GameText, CopiesTakeAndGiveBackOneCount)
{
    const int32_t before = Count(kJump);
    {
        Value held(kJump);
        EXPECT_EQ(Count(kJump), before + 1);
        held = Value(3.0);  // overwriting the copy gives its count back
        EXPECT_EQ(Count(kJump), before);
        held = kJump;
    }
    EXPECT_EQ(Count(kJump), before);
    EXPECT_STREQ(Record(kJump)->text, "jump");
}

// A constant's release never frees its text, and a copy that outlives the constant keeps the
// record. The text here is a heap block of the test's: freeing it twice would be caught.
TEST(GameText, ReleaseKeepsTheTextAndACopyKeepsTheRecord)
{
    char* block = static_cast<char*>(std::malloc(6));
    std::memcpy(block, "climb", 6);
    Value survivor;
    {
        Text local(block);
        survivor = Value(local);
        EXPECT_EQ(local.raw().str->count.load(), 2);
    }
    EXPECT_EQ(survivor.raw().str->count.load(), 1);
    EXPECT_STREQ(survivor.text(), "climb");
    survivor = Value();
    std::free(block);
}

// A value compared with a constant gives what comparing it with a copy gives, and takes no count.
TEST(GameText, ComparingWithAConstantMatchesComparingWithACopy)
{
    const Text kNumber{"12"};
    struct Row {
        Value value;
        const Text& text;
        bool equal;
    } rows[] = {{Value(kStand), kStand, true},  {Value(TextUnit_Stand()), kStand, true}, {Value(kJump), kStand, false},
                {Value(kEmpty), kEmpty, true},  {Value(kEmpty), kStand, false},         {Value(kStage), kStage, true},
                {Value(12.0), kNumber, true},   {Value(3.0), kNumber, false},           {Value(), kEmpty, false},
                {Value(true), kStand, false},   {Value(kStart), kStand, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.text());
        const int32_t before = Count(r.text);
        EXPECT_EQ(r.value == r.text, r.equal);
        EXPECT_EQ(r.value != r.text, !r.equal);
        EXPECT_EQ(Count(r.text), before);
        EXPECT_EQ(r.value == Value(r.text), r.equal) << "the copy disagrees";
    }
}

TEST(GameText, SwitchPicksTheFirstEqualCaseElseTheDefault)
{
    static const TextSwitch cases{{kStand, 0}, {kJump, 1}, {TextUnit_Stand(), 2}, {kFall, 3}};
    struct Row {
        Value value;
        int branch;
    } rows[] = {{Value(kStand), 0}, {Value(TextUnit_Stand()), 0}, {Value(kFall), 3}, {Value(kEmpty), -1}, {Value(kStart), -1}, {Value(1.0), -1}, {Value(), -1}};
    for (const Row& r : rows) EXPECT_EQ(cases.Select(r.value), r.branch) << r.value.text();
}

}  // namespace text_test
