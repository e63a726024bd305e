// The common shortcuts: window size keys, sounds, clock-driven blinks and frames, the sine swing,
// the black fade and instance creation; and the game code's straight access to built-in variables,
// own variables and globals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio_state.h"
#include "audio/voice.h"
#include "game/link/entries.h"
#include "platform/window/window.h"
#include "script/builtin_variables.h"
#include "script/code_link.h"
#include "script/variables.h"
#include "script/with.h"
#include "world/instances/instance.h"
#include "core/array.h"
#include "core/object.h"
#include "support/script_room.h"

namespace common_test {

using game::Code;
using game::Value;
using namespace game;

constexpr int32_t kView = 47;
constexpr int32_t kF1 = 112, kF3 = 114;

// The voices of a sound that play (a stopped voice may still fade out: it does not count).
int PlayingVoices(int32_t sound, const CNoise** last = nullptr)
{
    int n = 0;
    for (const auto& v : g_Audio.voices)
        if (v && v->soundId == sound && v->stopCountdown == 0 && Audio_VoiceIsPlaying(v.get())) {
            ++n;
            if (last) *last = v.get();
        }
    return n;
}

// The window size asked for (the null window of the tests keeps no size of its own).
TEST(Common, TheFirstWindowKeyPressedInAStepSetsTheSize)
{
    ScriptRoom room;
    room.Put(kView);
    room.Begin();
    room.Run(3);  // past the start-up size o_view sets
    Window_Resize().width = Window_Resize().height = 0;
    room.Run(2);
    EXPECT_EQ(Window_Resize().width, 0) << "no key, no change";
    room.KeyDown(room.Frame() + 1, kF3);
    room.KeyDown(room.Frame() + 1, kF1);
    room.Run(1);
    EXPECT_EQ(Window_Resize().width, 320);
    EXPECT_EQ(Window_Resize().height, 240);
}

TEST(Common, PlaySoundRestartsASoundThatPlays)
{
    ScriptRoom room;
    room.Begin();
    constexpr int32_t kSound = 8;  // one second long
    const Code c(nullptr, nullptr);
    c.run(mvl_Script_play_sound, kSound, 1);
    room.Run(20);
    const CNoise* first = nullptr;
    ASSERT_EQ(PlayingVoices(kSound, &first), 1);
    const int32_t firstId = first->voiceId;
    EXPECT_GT(ScriptRoom::Builtin("audio_sound_get_track_position", {firstId}).real(), 0.2);
    c.run(mvl_Script_play_sound, kSound, 1);
    const CNoise* second = nullptr;
    EXPECT_EQ(PlayingVoices(kSound, &second), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->voiceId, firstId);
    EXPECT_LT(ScriptRoom::Builtin("audio_sound_get_track_position", {second->voiceId}).real(), 0.05) << "from its start";
    c.run(mvl_Script_play_sound_loop, kSound, 1);
    const CNoise* looping = nullptr;
    EXPECT_EQ(PlayingVoices(kSound, &looping), 1);
    ASSERT_NE(looping, nullptr);
    EXPECT_TRUE(looping->loop);
}

TEST(Common, TimeDrivenFramesAndBlinks)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    const double frames[] = {0, 0, 1, 1, 2, 2, 3, 3, 0};
    const bool blink[] = {true, true, true, false, false, false, true, true, true};
    for (int t = 0; t <= 8; ++t) {
        SCOPED_TRACE(t);
        global(v_time) = t;
        EXPECT_EQ(c.run(mvl_Script_num_time, 8, 2).real(), frames[t]);
        EXPECT_EQ(c.run(mvl_Script_less_time, 6, 3).truthy(), blink[t]);
        EXPECT_TRUE(c.run(mvl_Script_less_time, 4, 5).truthy()) << "a length past the period is always on";
        EXPECT_FALSE(c.run(mvl_Script_less_time, 4, 0).truthy());
    }
}

TEST(Common, SwingFollowsTheCallersSwingTime)
{
    ScriptRoom room;
    const int32_t id = room.Put(66);
    room.Begin();
    const Code c = ScriptRoom::As(id);
    struct Row {
        double low, high, phase, rate, swingTime, value;
    } rows[] = {{0, 10, 0, 1, 0, 5},   {0, 10, 0, 1, 90, 10},  {0, 10, 0, 1, 270, 0}, {0, 10, 0, 1, 450, 10},
                {0, 10, 90, 1, 0, 10}, {0, 10, 0, 2, 181, 10}, {-4, 4, 0, 1, 30, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "swing(" << r.low << ", " << r.high << ", " << r.phase << ", " << r.rate << ") at "
                                        << r.swingTime);
        c[v_swing_time] = r.swingTime;
        EXPECT_NEAR(c.run(mvl_Script_swing, r.low, r.high, r.phase, r.rate).real(), r.value, 1e-9);
        EXPECT_EQ(c[v_swing_time].real(), r.swingTime);
    }
}

TEST(Common, CreatePutsEveryInstanceAtDepthZero)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    for (int32_t object : {37, 66, 185}) {  // objects whose Create sets no depth
        SCOPED_TRACE(object);
        const Value inst = c.run(mvl_Script_create, 40, 50, object);
        const Code::Target t = c.at(inst);
        ASSERT_TRUE(t);
        EXPECT_EQ(t[v_depth].real(), 0);
        EXPECT_EQ(t[v_x].real(), 40);
    }
}

TEST(Common, CollRectNeverFindsTheCaller)
{
    ScriptRoom room;
    const int32_t a = room.Put(66, 100, 100);
    room.Begin();
    const Code c = ScriptRoom::As(a);
    EXPECT_EQ(c.run(mvl_Script_coll_rect, 100, 100, 115, 107, 66, false).real(), -4);
    const Value b = c.run(mvl_Script_create, 110, 100, 66);
    EXPECT_TRUE(c.run(mvl_Script_coll_rect, 100, 100, 115, 107, 66, false) == b);
}

// draw_black halves the GUI under a white room and leaves the draw alpha at 1.
TEST(Common, DrawBlackDarkensTheWholeGui)
{
    ScriptRoom room(GRDeviceBackend::kOffscreen);
    room.Template().colour = 0xFFFFFF;
    const int32_t fader = room.AddObject("t_fader");
    double alphaAfter = -1;
    room.On(fader, 8, 64, [&](CInstance* self) {
        Code c(self, self);
        c.run(mvl_Script_draw_black, 0.5);
        alphaAfter = ScriptRoom::Builtin("draw_get_alpha", {}, self).real();
    });
    room.Put(kView);
    room.Put(fader);
    room.Begin();
    room.Run(2);
    EXPECT_EQ(alphaAfter, 1);
    for (auto [x, y] : {std::pair{2, 2}, std::pair{480, 360}, std::pair{957, 717}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const uint32_t p = room.FramePixel(x, y);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 2);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 2);
    }
}

// The game code reads and writes an instance's built-in variables through the built-in table's rows
// straight: what it reads and what a write leaves are what the table's own routine gives.
TEST(Common, BuiltInVariablesReadAndWrittenStraightAgreeWithTheRuntime)
{
    ScriptRoom room;
    const int32_t id = room.Put(kView, 24, 40);
    room.Begin();
    room.Run(1);
    const Code c = ScriptRoom::As(id);
    auto general = [&](const CodeLinkVariable& v) {
        Value out;
        Variable_BuiltIn_Get(c.self, v.id, ARRAY_INDEX_WHOLE, out.p());
        return out;
    };
    c[v_x] = 17.5;
    c[v_image_xscale] = -2;
    for (const CodeLinkVariable* v : {&v_x, &v_y, &v_image_index, &v_image_xscale, &v_id, &v_depth, &v_visible, &v_sprite_index}) {
        const Value fast = c[*v], slow = general(*v);
        EXPECT_EQ(fast.kind(), slow.kind()) << v->name;
        EXPECT_TRUE(fast == slow) << v->name;
    }
    EXPECT_EQ(general(v_x).real(), 17.5);
    EXPECT_EQ(general(v_image_xscale).real(), -2);
}

// A box edge read straight is the edge of the box brought up to date, as the row's getter gives it:
// each edge is read first after a move has left the box stale, then through the table.
TEST(Common, BoxEdgesReadStraightAreThoseOfTheBoxBroughtUpToDate)
{
    constexpr int32_t kSolid = 66;  // a 16 x 8 box
    ScriptRoom room;
    const int32_t id = room.Put(kSolid, 200, 50);
    room.Begin();
    const Code c = ScriptRoom::As(id);
    double x = 200;
    for (const CodeLinkVariable* v : {&v_bbox_left, &v_bbox_top, &v_bbox_right, &v_bbox_bottom}) {
        SCOPED_TRACE(v->name);
        const double before = c[*v].real();
        c[v_x] = x += 32;
        c[v_y] = x;
        const Value fast = c[*v];
        Value slow;
        Variable_BuiltIn_Get(c.self, v->id, ARRAY_INDEX_WHOLE, slow.p());
        EXPECT_EQ(fast.kind(), slow.kind());
        EXPECT_EQ(fast.real(), slow.real());
        EXPECT_NE(fast.real(), before);
    }
}

const Text kAddLeft{"left"};
const Text kAddRight{"right"};

// += and -= give what a read, the runtime's operator and a write give: on an instance built-in
// (its row's setter moves the instance), on an own real cell, and on an own cell that holds a
// string (joined). Strings compare by text whether or not they share their record.
TEST(Common, AddInPlaceAndStringEqualityAgreeWithTheRuntime)
{
    ScriptRoom room;
    const int32_t id = room.Put(kView, 24, 40);
    room.Begin();
    room.Run(1);
    const Code c = ScriptRoom::As(id);
    c[v_x] += 2.5;
    c[v_y] -= 4;
    EXPECT_EQ(c.self->x, 26.5f);
    EXPECT_EQ(c.self->y, 36.0f);
    CodeLinkVariable real{"t_add_real", -1}, text{"t_add_text", -1};
    ASSERT_GE(CodeLink_VariableId(real), 0);
    ASSERT_GE(CodeLink_VariableId(text), 0);
    c[real] = 1;
    c[real] += 0.25;
    c[real] -= 2;
    EXPECT_EQ(c[real].real(), -0.75);
    c[text] = kAddLeft;
    EXPECT_TRUE(c[text] == kAddLeft);
    EXPECT_FALSE(c[text] != kAddLeft);
    EXPECT_FALSE(c[text] == kAddRight);
    c[text] += kAddRight;
    EXPECT_EQ(std::string(c[text].get().text()), "leftright");
    const Value joined = Value(kAddLeft) + kAddRight;
    EXPECT_TRUE(c[text] == joined) << "equal texts in two records";
    EXPECT_FALSE(c[text] != joined);
    // The sum read back with the write: in a real cell, through a built-in's setter, and a text.
    EXPECT_EQ(c[real].addGet(2).real(), 1.25);
    EXPECT_EQ(c[real].subtractGet(0.25).real(), 1.0);
    EXPECT_EQ(c[real].real(), 1.0);
    EXPECT_EQ(c[v_x].addGet(1).real(), 27.5);
    EXPECT_EQ(c.self->x, 27.5f);
    EXPECT_EQ(std::string(c[text].addGet(kAddRight).text()), "leftrightright");
}

// A move by both offsets at once leaves the place the two writes leave, the float rounding of
// each sum included; offsets that are not reals make the two writes.
TEST(Common, MoveByPlacesAsTheTwoWritesDo)
{
    ScriptRoom room;
    const int32_t a = room.Put(kView, 24.25f, 40.5f), b = room.Put(kView, 24.25f, 40.5f);
    room.Begin();
    room.Run(1);
    const Code once = ScriptRoom::As(a), twice = ScriptRoom::As(b);
    const struct {
        Value dx, dy;
    } kMoves[] = {{0.1, -1.0 / 3}, {-7, 0}, {0, 2.5}, {1e-9, 1e9}, {true, 1}};
    for (const auto& m : kMoves) {
        once.moveBy(m.dx, m.dy);
        twice[v_x] += m.dx;
        twice[v_y] += m.dy;
        EXPECT_EQ(once.self->x, twice.self->x);
        EXPECT_EQ(once.self->y, twice.self->y);
    }
}

// The game code finds own and global cells through hints kept per name: instances of objects that
// make the same names in other orders, cells past the instance's cell block, and maps that grew
// after a hint was taken still read and write the cell the runtime's own look-up finds.
TEST(Common, HintedVariablesAgreeWithTheRuntime)
{
    ScriptRoom room;
    // 66 and 74 share a hint group (object index modulo 8), 37 has another.
    const int32_t ids[] = {room.Put(66), room.Put(37), room.Put(74)};
    room.Begin();
    constexpr int kNames = 40;  // more than an instance's cell block holds
    std::vector<std::string> names;
    for (int k = 0; k < kNames; ++k) names.push_back("t_hint_" + std::to_string(k));
    std::vector<CodeLinkVariable> vars;
    for (const std::string& n : names) vars.push_back(CodeLinkVariable{n.c_str(), -1});
    for (CodeLinkVariable& v : vars) ASSERT_GE(CodeLink_VariableId(v), 0);
    auto expected = [](int inst, int k) { return 1000.0 * (inst + 1) + k; };
    auto runtime = [](CInstance* self, const CodeLinkVariable& v) {
        Value out;
        Variable_GetSlot(reinterpret_cast<QZObjectBase*>(self), v.id, ARRAY_INDEX_WHOLE, out.p(), false, false);
        return out;
    };
    // Each instance makes the names in its own order: forward, backward, from the middle on.
    for (int i = 0; i < 3; ++i) {
        const Code c = ScriptRoom::As(ids[i]);
        for (int n = 0; n < kNames; ++n) {
            const int k = i == 0 ? n : i == 1 ? kNames - 1 - n : (n + kNames / 2) % kNames;
            c[vars[k]] = expected(i, k);
        }
    }
    auto check = [&](const char* when, double add) {
        SCOPED_TRACE(when);
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < kNames; ++k)
                for (int i = 0; i < 3; ++i) {
                    const Code c = ScriptRoom::As(ids[i]);
                    EXPECT_EQ(c[vars[k]].real(), expected(i, k) + add) << names[k] << " of instance " << i;
                    EXPECT_EQ(runtime(c.self, vars[k]).real(), expected(i, k) + add) << names[k] << " of instance " << i;
                }
    };
    check("made", 0);
    // The first instance's map grows: its entries move under the hints.
    const Code first = ScriptRoom::As(ids[0]);
    std::vector<std::string> more;
    for (int k = 0; k < 200; ++k) more.push_back("t_hint_more_" + std::to_string(k));
    for (const std::string& n : more) {
        CodeLinkVariable v{n.c_str(), -1};
        ASSERT_GE(CodeLink_VariableId(v), 0);
        first[v] = 1;
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < kNames; ++k) {
            const Code c = ScriptRoom::As(ids[i]);
            c[vars[k]] += 0.5;
        }
    check("grown and written again", 0.5);

    // Globals: a whole read and an element read, again after the global object's map grew.
    CodeLinkVariable whole{"t_hint_global", -1}, list{"t_hint_global_list", -1};
    ASSERT_GE(CodeLink_VariableId(whole), 0);
    ASSERT_GE(CodeLink_VariableId(list), 0);
    global(whole) = 7;
    global(list)[2] = 9;
    for (int k = 0; k < 200; ++k) {
        const std::string n = "t_hint_global_" + std::to_string(k);
        CodeLinkVariable v{n.c_str(), -1};
        ASSERT_GE(CodeLink_VariableId(v), 0);
        if (k == 100) {
            EXPECT_EQ(global(whole).real(), 7);
        }
        global(v) = k;
    }
    EXPECT_EQ(global(whole).real(), 7);
    EXPECT_EQ(global(list)[2].real(), 9);
}

// A constructor that gives its struct one array member.
CodeLinkVariable t_member{"t_held_member", -1};
RValue& MakeStruct(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "t_make_struct");
    c[t_member] = Value::Array({4, 5});
    return c.ret();
}

// Whole reads of own cells that hold a method, an array or a struct give what the runtime's own
// read gives, and an array that has no owner yet is given the reading self as its owner, as the
// runtime's read gives it; tryGet takes an instance's and a struct's members the same way.
TEST(Common, HeldReferencesReadAsTheRuntimeReadsThem)
{
    ScriptRoom room;
    const int32_t id = room.Put(66);
    room.Begin();
    const Code c = ScriptRoom::As(id);
    CodeLinkVariable method{"t_held_method", -1}, array{"t_held_array", -1}, twin{"t_held_twin", -1}, object{"t_held_struct", -1},
        missing{"t_held_missing", -1};
    for (CodeLinkVariable* v : {&method, &array, &twin, &object, &missing, &t_member}) ASSERT_GE(CodeLink_VariableId(*v), 0);
    QZObjectBase* const self = reinterpret_cast<QZObjectBase*>(c.self);
    auto runtime = [](QZObjectBase* obj, const CodeLinkVariable& v) {
        Value out;
        Variable_GetSlot(obj, v.id, ARRAY_INDEX_WHOLE, out.p(), false, false);
        return out;
    };
    c[method] = c.method(mvl_Script_cam_x);
    c[object] = c.construct(MakeStruct);
    for (const CodeLinkVariable* v : {&array, &twin}) {
        Value a;
        RValue_SetNewArray(a.p(), nullptr);
        c[*v] = a;
        self->GetOrAddVarRef(v->id)->arr->arrayOwner = nullptr;  // as an array handed over from elsewhere
    }
    ScriptFrame frame(c.self, "t_held");  // the reading self
    for (const CodeLinkVariable* v : {&method, &object}) {
        const Value fast = c[*v], slow = runtime(self, *v);
        EXPECT_EQ(fast.kind(), KIND_OBJECT) << v->name;
        EXPECT_EQ(fast.object(), slow.object()) << v->name;
    }
    const Value fastArray = c[array], slowArray = runtime(self, twin);
    ASSERT_TRUE(fastArray.isArray());
    ASSERT_TRUE(slowArray.isArray());
    EXPECT_EQ(slowArray.raw().arr->arrayOwner, self);
    EXPECT_EQ(fastArray.raw().arr->arrayOwner, self);
    EXPECT_EQ(c.invoke(c[method]).real(), c.run(mvl_Script_cam_x).real());

    Value got;
    ASSERT_TRUE(c[method].tryGet(got));
    EXPECT_EQ(got.object(), c[method].get().object());
    EXPECT_FALSE(c[missing].tryGet(got));
    EXPECT_EQ(got.object(), c[method].get().object()) << "left as it was";
    const Code::Target s = c.at(c[object]);
    ASSERT_TRUE(s[t_member].tryGet(got));
    ASSERT_TRUE(got.isArray());
    EXPECT_EQ(got.raw().arr, runtime(s.object(), t_member).raw().arr);
    EXPECT_EQ(got.length(), 2);
    EXPECT_FALSE(s[missing].tryGet(got));
}

// A with statement visits what the runtime's iterator visits, with the caller as other, for the
// targets the game code takes without an iterator (nobody, an instance id, an object of at most
// one instance) and for the rest.
TEST(Common, WithVisitsWhatTheIteratorVisits)
{
    ScriptRoom room;
    const int32_t lone = room.Put(66), first = room.Put(37), second = room.Put(37), sleeper = room.Put(74);
    room.Begin();
    ScriptRoom::Builtin("instance_deactivate_object", {sleeper});
    CInstance* const caller = ScriptRoom::Inst(first);
    auto iterated = [&](const Value& target) {
        std::vector<CInstance*> seen;
        WithIterator it;
        CInstance* self = caller;
        CInstance* other = nullptr;
        if (WithIterator_Begin(&it, &self, &other, target.p()) > 0) {
            do seen.push_back(self);
            while (WithIterator_Next(&it, &self));
        }
        WithIterator_End(&it, &self, &other);
        return seen;
    };
    struct Case {
        const char* name;
        double target;
        bool sole;  // taken without an iterator
    };
    const Case cases[] = {
        {"object of one instance", 66, true},
        {"object of two", 37, false},
        {"object of one inactive instance", 74, true},
        {"object of none", 172, true},
        {"instance id", static_cast<double>(lone), true},
        {"inactive instance id", static_cast<double>(sleeper), true},
        {"id of nobody", 999999, true},
        {"noone", -4, true},
        {"self", -1, false},
        {"all", -3, false},
    };
    auto compare = [&](bool pending) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            CInstance* sole = nullptr;
            // While a deactivation waits to be applied, every object target takes the iterator.
            const bool object = k.target >= 0 && k.target < INSTANCE_ID_FIRST;
            EXPECT_EQ(Code::SoleWithTarget(k.target, sole), k.sole && !(pending && object));
            std::vector<CInstance*> seen;
            Code(caller, nullptr).with(k.target, [&](Code& w) {
                seen.push_back(w.self);
                EXPECT_EQ(w.other, caller);
            });
            EXPECT_EQ(seen, iterated(k.target));
        }
    };
    {
        SCOPED_TRACE("deactivation pending");
        compare(true);
    }
    room.Run(1);
    compare(false);
    EXPECT_EQ(iterated(66), std::vector<CInstance*>{ScriptRoom::Inst(lone)});
    const std::vector<CInstance*> both = iterated(37);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(std::find(both.begin(), both.end(), ScriptRoom::Inst(second)), both.end());
    EXPECT_NE(std::find(both.begin(), both.end(), caller), both.end());
    EXPECT_TRUE(iterated(74).empty());
}

}  // namespace common_test
