// The random generator: its sequence from a seed, saved states, the derived draws and the random
// built-ins with their bounds and the read-only seed.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "script/random.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace random_test {

// Checks the random generator at two levels: raw words drawn straight from it, and the script
// built-ins that turn those words into numbers and choices. Both work on the global g_Random, so a
// draw or a reseed in one place changes what the other gives next. The fixture resets that state
// before and after each test, which lets tests rely on the sequence of seed 0. Call is for
// built-ins with a numeric result; text results go through Test_Call.
class RandomTest : public MathFamilyTest {
protected:
    void SetUp() override
    {
        Random_Reset();
        MathFamilyTest::SetUp();
    }
    // The read-only test leaves g_Random.seedReadOnly set and counts on this teardown to keep it
    // from later tests.
    void TearDown() override
    {
        Random_Reset();
        MathFamilyTest::TearDown();
    }
    static double Call(const char* name, const std::vector<Value>& args = {}) { return Test_Call(name, args)->real; }
};

// Words of the published generator, worked out independently from the seeding and step rules.
TEST_F(RandomTest, SeedGivesTheKnownSequence)
{
    EXPECT_EQ(g_Random.state.seed, 0u);
    // The first words after a reset, where the seed is 0 and no test has set one.
    const uint32_t fromLoad[] = {3473694700u, 3873705934u, 1301109006u};
    for (uint32_t w : fromLoad) EXPECT_EQ(Random_NextWord(), w);

    EXPECT_EQ(Random_SetSeed(12345), 12345u);
    const uint32_t from12345[] = {2670599112u, 3933051648u, 907064960u, 1467223935u, 2237601355u};
    for (uint32_t w : from12345) EXPECT_EQ(Random_NextWord(), w);
}

TEST_F(RandomTest, ScriptSequenceRepeatsAfterReseeding)
{
    ErrorScope errors(true);
    EXPECT_EQ(Call("random_get_seed"), 0);
    const double first = Call("random", {Value::Real(1)});
    // The first draw came from the reset state, so reseeding with 0 must repeat it.
    Call("random_set_seed", {Value::Real(0)});
    EXPECT_EQ(Call("random", {Value::Real(1)}), first);

    const std::vector<double> expected = {43, 63, 36, 5, 53, 40};
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Test_Call("random_set_seed", {Value::Real(12345)})->real, 0.0);
        std::vector<double> got;
        for (size_t k = 0; k < expected.size(); ++k) got.push_back(Call("irandom", {Value::Real(100)}));
        EXPECT_EQ(got, expected);
        // Draws advance the state but leave the reported seed alone.
        EXPECT_EQ(Call("random_get_seed"), 12345);
    }
    Call("random_set_seed", {Value::Real(-1)});  // read as unsigned
    EXPECT_EQ(Call("random_get_seed"), 4294967295.0);
}

TEST_F(RandomTest, SavedStateRepeatsTheDraws)
{
    Random_SetSeed(99);
    for (int k = 0; k < 7; ++k) Random_NextWord();
    RandomState saved;
    Random_GetState(&saved);
    std::vector<uint32_t> first;
    for (int k = 0; k < 40; ++k) first.push_back(Random_NextWord());
    // Moves the generator to an unrelated state, so the replay below can only come from the
    // restored one. The seed travels with the saved state, hence 99 and not 5 at the end.
    Random_SetSeed(5);
    Random_SetState(&saved);
    for (uint32_t w : first) EXPECT_EQ(Random_NextWord(), w);
    EXPECT_EQ(g_Random.state.seed, 99u);
}

TEST_F(RandomTest, DrawsStayInsideTheirBounds)
{
    ErrorScope errors(true);
    EXPECT_EQ(Call("random", {Value::Real(0)}), 0);
    EXPECT_EQ(Call("random_range", {Value::Real(5), Value::Real(5)}), 5);
    EXPECT_EQ(Call("irandom", {Value::Real(0)}), 0);
    std::set<double> negatives, ranged;
    for (int k = 0; k < 400; ++k) {
        const double r = Call("random", {Value::Real(-10)});
        // The bound itself is excluded and zero included, so a negative argument gives the range
        // (-10, 0].
        EXPECT_TRUE(r > -10 && r <= 0) << r;
        const double rr = Call("random_range", {Value::Real(10), Value::Real(2)});
        // Reversed bounds are put in order: the lower one can be drawn, the upper one cannot.
        EXPECT_TRUE(rr >= 2 && rr < 10) << rr;
        negatives.insert(Call("irandom", {Value::Real(-3)}));
        ranged.insert(Call("irandom_range", {Value::Real(7), Value::Real(3)}));
    }
    // Integer draws include both ends. The sets can be compared exactly because the generator
    // starts from a fixed seed, so the 400 rounds give the same values on each run.
    EXPECT_EQ(negatives, (std::set<double>{-3, -2, -1, 0}));
    EXPECT_EQ(ranged, (std::set<double>{3, 4, 5, 6, 7}));
    // Far-apart and extreme bounds draw without overflowing.
    const double wide = Call("irandom_range", {Value::Int64(INT64_MIN), Value::Int64(INT64_MAX)});
    EXPECT_TRUE(wide >= -9.3e18 && wide <= 9.3e18);
    EXPECT_GE(Call("irandom", {Value::Int64(INT64_MAX)}), 0);
    EXPECT_LE(Call("irandom", {Value::Int64(INT64_MIN)}), 0);
}

TEST_F(RandomTest, DrawCounts)
{
    ErrorScope errors(true);
    // Counts the words a draw consumes: it notes the word that follows the draw, reseeds, and
    // finds that word's position. After irandom the third word comes next, so two others are
    // passed over and the answer is 2. -1 means it was not among the first four.
    auto wordsUsedBy = [](auto&& draw) {
        Random_SetSeed(7);
        draw();
        const uint32_t next = Random_NextWord();
        Random_SetSeed(7);
        for (int used = 0; used < 4; ++used) {
            if (Random_NextWord() == next) return used;
        }
        return -1;
    };
    EXPECT_EQ(wordsUsedBy([] { Test_Call("choose", {}); }), 0);
    EXPECT_EQ(Test_Call("choose", {}).v.real, 0.0);
    EXPECT_EQ(wordsUsedBy([] { EXPECT_EQ(Test_Call("choose", {Value::Str("a")}).Text(), "a"); }), 1);
    // A range of one value still takes two words. Skipping the draw would shift the results that
    // come after it in a script.
    EXPECT_EQ(wordsUsedBy([] { Test_Call("irandom", {Value::Real(0)}); }), 2);
    EXPECT_EQ(wordsUsedBy([] { Test_Call("random_range", {Value::Real(1), Value::Real(2)}); }), 1);
}

TEST_F(RandomTest, RandomizeSeedsFromTheClock)
{
    ErrorScope errors(true);
    EXPECT_EQ(Random_SeedFromTime(0x123456789ABC), 3435461256u);
    EXPECT_EQ(Random_SeedFromTime(-5), 0x40005u);  // the shift of a negative reading is arithmetic
    // The clock makes the seed unpredictable, so the test compares the returned value with the
    // stored seed.
    const double seed = Call("randomize");
    EXPECT_EQ(Call("random_get_seed"), seed);
    const double again = Call("randomise");
    EXPECT_EQ(Call("random_get_seed"), again);
}

TEST_F(RandomTest, ReadOnlySeedReportsButStillSeeds)
{
    g_Random.seedReadOnly = true;
    {
        ErrorScope raising(true);
        EXPECT_EQ(RaisedMessage([] { Test_Call("random_set_seed", {Value::Real(3)}); }), "The random number seed is set to be read-only");
        EXPECT_EQ(RaisedMessage([] { Test_Call("randomize", {}); }), "The random number seed is set to be read-only");
    }
    // With false, the error is shown instead of raised, so the call runs on and the new seed takes
    // effect.
    ErrorScope shown(false);
    Test_Call("random_set_seed", {Value::Real(3)});
    EXPECT_EQ(g_Random.state.seed, 3u);
    EXPECT_NE(shown.shown().find("read-only"), std::string::npos);
}

}  // namespace random_test
