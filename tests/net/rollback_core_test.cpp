// The rollback core: the checksum, the backends' results and events, the sync test's forward and
// re-simulated frames over a listener whose game is a counter, and the frame ring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/rollback_core.h"
#include "script/error.h"

namespace rollback_core_test {

// A game of one counter: Update adds the input byte of player 0 (and, while drifting, a number that
// grows with every run, so that a re-simulation differs).
class CounterListener : public SessionListener {
public:
    // Must be set before Advance or SimulateFrame runs, as both go through it. Tests that only
    // register players, query slots or set preferences leave it null.
    Backend* backend = nullptr;
    int32_t counter = 0;
    bool drifting = false;  // every run adds one more than the run before
    // Not part of the saved state, so LoadState does not wind it back. That is what lets a
    // re-simulated frame differ from its first run while drifting.
    int32_t runs = 0;
    int32_t inputSize = 1;
    std::vector<SessionEvent> events;
    int compares = 0;
    int loads = 0;

    // The whole state is the counter's four bytes, in a buffer from AllocState that FreeState
    // releases with the matching delete[]. There is no id list, so it is null with size 0.
    bool SaveState(uint8_t** bytes, int32_t* size, uint8_t** idList, int32_t* idListSize) override
    {
        *bytes = AllocState(4);
        std::memcpy(*bytes, &counter, 4);
        *size = 4;
        *idList = nullptr;
        *idListSize = 0;
        return true;
    }
    bool LoadState(const uint8_t* bytes, int32_t, const uint8_t*, int32_t) override
    {
        // Reads exactly the four bytes SaveState wrote and ignores the size passed in. A field
        // added to the state has to be added in both methods.
        std::memcpy(&counter, bytes, 4);
        ++loads;
        return true;
    }
    bool LogState(const char*, const uint8_t*, int32_t) override { return false; }
    // The tests use this as a count of mismatches: it stays at 0 for a run that repeats exactly
    // and rises once for each failed check.
    bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override
    {
        ++compares;
        return true;
    }
    uint8_t* AllocState(int32_t size) override { return new uint8_t[static_cast<size_t>(size)]; }
    void FreeState(uint8_t* bytes) override { delete[] bytes; }
    // Re-simulation takes the same path as a forward frame, so a frame run again with the same
    // input and restored counter gives the same state unless drifting is on.
    bool SimulateFrame() override
    {
        Advance();
        return true;
    }
    bool HandleEvent(const SessionEvent& event) override
    {
        events.push_back(event);
        return true;
    }
    // One frame in the order the backend needs: gather the inputs, apply them to the counter, then
    // report the frame complete. CompleteFrame comes last because the state kept for the frame has
    // to include this frame's addition.
    void Advance()
    {
        uint8_t inputs[8] = {};
        int32_t flags = -1;
        backend->GatherInputs(inputs, inputSize, &flags);
        // The number of runs rises for forward and repeated runs alike. With drifting just turned
        // on, a forward frame adds 1 and its re-simulation adds 2, so the two states cannot match.
        counter += inputs[0] + (drifting ? ++runs : 0);
        backend->CompleteFrame();
    }
};

TEST(RollbackCore, ChecksumTable)
{
    // Covers lengths 0, 1, 3 and 2, so both odd and even inputs. The empty input has a sum of its
    // own, all bits set, and not zero.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t sum;
    } cases[] = {
        {{}, 0xFFFFFFFFu},
        {{1}, 0x00000001u},
        {{'a', 'b', 'c'}, 0xC52562C4u},
        {{0xFF, 0xFF}, 0xFFFEFFFEu},
    };
    for (const Case& c : cases) EXPECT_EQ(Rollback_Checksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.sum);
    // Longer than one block of 360 words: the folding keeps the sums apart from a plain sum.
    std::vector<uint8_t> big(4000, 0x5A), other = big;
    std::swap(other[0], other[1]);
    // The first byte goes from 0x5A to 0x5B, so the two buffers differ in a single bit and the
    // sums still have to differ.
    other[0] ^= 1;
    EXPECT_NE(Rollback_Checksum(big.data(), 4000), Rollback_Checksum(other.data(), 4000));
}

TEST(RollbackCore, ConfirmedFrameOfFreshBackends)
{
    CounterListener listener;
    SyncTestBackend sync(&listener, 1, 1, false, false);
    SinglePlayerBackend single(&listener, false, false);
    // The two backends count differently from the start: the sync test answers 0 before any frame,
    // the single player one -1 until its first frame is complete.
    EXPECT_EQ(sync.GetConfirmedFrame(), 0);
    EXPECT_EQ(single.GetConfirmedFrame(), -1);
    listener.backend = &single;
    single.Poll();
    listener.Advance();
    EXPECT_EQ(single.GetConfirmedFrame(), 0);
}

TEST(RollbackCore, StartConditionsAndResults)
{
    CounterListener listener;
    SinglePlayerBackend single(&listener, true, false);
    int32_t handle = -1;
    // The second number of a player counts from 1 and the handle from 0: number 1 gives handle 0
    // here, and number 3 gives handle 2 in the three-player backend below. A number above the
    // player count is refused.
    EXPECT_EQ(single.RegisterPlayer({0, 2}, &handle), ROLLBACK_INVALID_PLAYER);
    EXPECT_EQ(single.RegisterPlayer({0, 1}, &handle), ROLLBACK_OK);
    EXPECT_EQ(handle, 0);
    const uint8_t byte = 1;
    EXPECT_EQ(single.SubmitLocalInput(0, &byte, 1), ROLLBACK_NOT_RUNNING);
    single.Poll();  // manual start: not yet
    EXPECT_TRUE(listener.events.empty());
    // StartGame alone raises no event here; the Poll after it delivers SESSION_RUNNING. The
    // earlier Poll raised nothing, which is why exactly one event is expected.
    EXPECT_EQ(single.StartGame(), ROLLBACK_OK);
    single.Poll();
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].code, SESSION_RUNNING);
    EXPECT_EQ(single.SetInputDelay(2), ROLLBACK_UNSUPPORTED);
    EXPECT_EQ(single.SetPlayerPreferences(&byte, 1, 0), ROLLBACK_UNSUPPORTED);
    EXPECT_EQ(single.SetLocalPreferences(&byte, 1), ROLLBACK_INVALID_STATE);  // preferences not in use

    SyncTestBackend sync(&listener, 3, 1, false, false);
    EXPECT_EQ(sync.RegisterPlayer({1, 3}, &handle), ROLLBACK_OK);
    EXPECT_EQ(handle, 2);
    EXPECT_EQ(sync.RegisterPlayer({1, 4}, &handle), ROLLBACK_INVALID_PLAYER);
}

TEST(RollbackCore, SlotsNoCallerUsesAnswerAlikeInBothBackends)
{
    CounterListener listener;
    SinglePlayerBackend single(&listener, false, false);
    SyncTestBackend sync(&listener, 2, 1, false, false);
    for (Backend* b : {static_cast<Backend*>(&single), static_cast<Backend*>(&sync)}) {
        // Starts with nonzero figures so that the sum check below proves GetLinkFigures wrote
        // them: an untouched struct would add up to 21. The call happens while the case table is
        // being built, before the loop reads it.
        LinkFigures figures{7, 7, 7};
        struct Case {
            const char* slot;
            int32_t result;
            int32_t expected;
        } cases[] = {
            {"drop player", b->DropPlayer(1), ROLLBACK_OK},
            {"link figures", b->GetLinkFigures(1, &figures), ROLLBACK_OK},
            {"silence timeout", b->SetSilenceTimeout(5000), ROLLBACK_UNSUPPORTED},
            {"silence notice", b->SetSilenceNotice(1000), ROLLBACK_UNSUPPORTED},
            {"onlooker", b->AddOnlooker(), ROLLBACK_UNSUPPORTED},
            {"catch up", b->RequestCatchUp(3), ROLLBACK_UNSUPPORTED},
        };
        for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.slot;
        EXPECT_EQ(figures.pingMs + figures.sendQueue + figures.framesAhead, 0);
    }
    // Nothing was raised and no frame moved.
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(single.GetConfirmedFrame(), -1);
    EXPECT_EQ(sync.GetConfirmedFrame(), 0);
}

TEST(RollbackCore, PreferencesAndChat)
{
    CounterListener listener;
    SyncTestBackend sync(&listener, 2, 1, false, true);
    // One byte over the limit, so the same buffer serves for the refused size of 801 and the
    // largest accepted size of 800.
    std::vector<uint8_t> prefs(801, 7);
    EXPECT_EQ(sync.StartGame(), ROLLBACK_INVALID_STATE);  // preferences still missing
    EXPECT_EQ(sync.SetPlayerPreferences(prefs.data(), 801, 1), ROLLBACK_PREFS_TOO_LARGE);
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(sync.SetPlayerPreferences(prefs.data(), 800, 1), ROLLBACK_OK);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].code, SESSION_PREFERENCES);
    EXPECT_EQ(listener.events[0].first, 1);
    EXPECT_EQ(listener.events[0].second, 800);
    // Checks the last of the 800 bytes, so a payload cut short would show.
    EXPECT_EQ(listener.events[0].payload[799], 7);
    EXPECT_EQ(sync.StartGame(), ROLLBACK_OK);

    const std::string longText(200, 'x');
    sync.SendChat(longText.c_str(), -1);
    // Refers into the listener's vector. The next SendChat pushes another event and may move the
    // elements, so everything read through this reference has to come before it.
    const SessionEvent& chat = listener.events.back();
    EXPECT_EQ(chat.code, SESSION_CHAT);
    EXPECT_EQ(chat.second, -1);
    // 200 characters are cut to 128, with a terminating zero after them at index 128.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chat.payload), 128), std::string(128, 'x'));
    EXPECT_EQ(chat.payload[128], 0);
    sync.SendChat("hi", 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(listener.events.back().payload), "hi");
}

TEST(RollbackCore, SyncTestResimulatesEveryFrame)
{
    CounterListener listener;
    SyncTestBackend sync(&listener, 1, 1, false, false);
    listener.backend = &sync;
    sync.Poll();
    const uint8_t one = 1;
    for (int f = 0; f < 30; ++f) {
        ASSERT_EQ(sync.SubmitLocalInput(0, &one, 1), ROLLBACK_OK);
        listener.Advance();
    }
    // With one run again for each of the 29 loads, additions that piled up would give 59 and not
    // 30.
    EXPECT_EQ(listener.counter, 30);  // each re-simulation restored the frame before it
    // The first step is not checked: frame 0 counts as the frame after a sync-on-frame of -1.
    EXPECT_EQ(listener.loads, 29);
    EXPECT_EQ(listener.compares, 0);
    EXPECT_EQ(sync.FrameKeeper().FrameCount(), 30);
    EXPECT_EQ(sync.GetConfirmedFrame(), 29);
    // Frame 30 overwrote the ring entry of frame 8.
    EXPECT_EQ(sync.FrameKeeper().Entry(8).frame, 30);
    EXPECT_EQ(sync.FrameKeeper().Entry(9).frame, 9);
}

TEST(RollbackCore, SyncTestReportsDesyncAndCarriesOn)
{
    CounterListener listener;
    SyncTestBackend sync(&listener, 1, 1, false, false);
    listener.backend = &sync;
    sync.Poll();
    // Runs one frame before the drift begins, since the first step is not checked. The three
    // drifting frames that follow are therefore all checked, which gives three compares.
    listener.Advance();
    // From now on every run adds a different amount: each check finds a different checksum.
    listener.drifting = true;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 3; ++f) listener.Advance();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listener.compares, 3);
    EXPECT_NE(err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << err;
    // One steady frame and three drifting ones: a mismatch is reported but does not stop the frame
    // count.
    EXPECT_EQ(sync.FrameKeeper().FrameCount(), 4);
}

TEST(RollbackCore, RandomInputOnlyForOtherPlayers)
{
    CounterListener listener;
    SyncTestBackend sync(&listener, 4, 2, false, false);
    // Needed although the test gathers inputs itself: CompleteFrame can re-simulate, which comes
    // back through the listener's Advance.
    listener.backend = &sync;
    sync.Poll();
    uint8_t buffer[8];
    int32_t flags = -1;
    bool othersChanged = false;
    for (int f = 0; f < 8; ++f) {
        // Cleared for each frame so that bytes left from the last one cannot pass for new input.
        std::memset(buffer, 0, sizeof buffer);
        sync.GatherInputs(buffer, 8, &flags);
        EXPECT_EQ(buffer[0] | buffer[1], 0);
        // Four players of two bytes each fill the buffer, so player 0 owns bytes 0 and 1 and the
        // others 2 to 7. A random byte may be zero, so the flag gathers over eight frames.
        for (int i = 2; i < 8; ++i) othersChanged |= buffer[i] != 0;
        sync.CompleteFrame();
    }
    EXPECT_TRUE(othersChanged);
    EXPECT_EQ(flags, 0);
    sync.SetRandomInput(false);
    std::memset(buffer, 0, sizeof buffer);
    sync.GatherInputs(buffer, 8, &flags);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
}

TEST(RollbackCore, AssertionEndsWithExitCodeOne)
{
    // The hook throws the exit code, which leaves Init through the catch below and keeps the test
    // process alive. It is set back to null before the checks, so later tests do not inherit it.
    Process_SetExitHook([](int code) { throw code; });
    GameInput input;
    testing::internal::CaptureStderr();
    int code = -1;
    try {
        input.Init(31);
    } catch (int c) {
        code = c;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    Process_SetExitHook(nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("Assertion: new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS @ "), std::string::npos) << err;
    input.Init(3, reinterpret_cast<const uint8_t*>("abc"));
    EXPECT_EQ(input.frame, -1);
    EXPECT_EQ(input.bits[2], 'c');
    EXPECT_EQ(input.bits[3], 0);
}

}  // namespace rollback_core_test
