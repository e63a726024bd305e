// The input controller: its bindings and the configuration file in the save area, the names of
// keys and pad buttons, and the sixteen action slots polled from scripted keys and pads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "platform/pads/scripted_pads.h"
#include "support/console_capture.h"
#include "support/file_user.h"
#include "support/script_room.h"

namespace input_test {

using game::Code;
using game::Value;
using namespace game;

namespace {

constexpr int32_t kInput = 120;
constexpr const char* kConfig = "Orvandel.cfg";

// The queries in slot order.
struct Query {
    const char* name;
    // A reference to the link variable, not a method value: Answers looks the method up on the
    // controller at the moment it asks.
    CodeLinkVariable& method;
};
// This order fixes the order of words in each expected answer string, so moving a row breaks the
// literals below. The first six actions have a held slot followed by a pressed one; rush, special,
// change and start have a single slot, which answers in the frame of the press.
const Query kQueries[] = {
    {"up", v_up},       {"up_one", v_up_one},       {"down", v_down},     {"down_one", v_down_one},
    {"left", v_left},   {"left_one", v_left_one},   {"right", v_right},   {"right_one", v_right_one},
    {"shot", v_shot},   {"shot_one", v_shot_one},   {"jump", v_jump},     {"jump_one", v_jump_one},
    {"rush", v_rush},   {"special", v_special},     {"change", v_change}, {"start", v_start},
};

// A room with the input controller; the save area may hold a configuration file first.
struct InputRoom : ScriptRoom {
    // The file and the scripted pads must be in place before Begin, because the controller loads
    // its bindings as the room starts: the hand-edited file test reads them with no load call of
    // its own. A null config leaves the save area without a file.
    explicit InputRoom(const char* config = nullptr, bool pads = false)
    {
        if (config) {
            std::filesystem::create_directories(SaveArea());
            std::ofstream(SaveArea() / kConfig) << config;
        }
        if (pads) UseScriptedPads();
        input = Put(kInput);
        Begin();
    }
    Code c() const { return As(input); }
    std::filesystem::path File() const { return SaveArea() / kConfig; }
    std::string FileText() const
    {
        std::ifstream in(File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The numbers of an array variable.
    std::vector<double> Numbers(const CodeLinkVariable& v) const
    {
        // Reading through real() drops the kind of each entry, so a test that cares whether an
        // entry is an integer has to check kind() itself.
        std::vector<double> out;
        const Value a = c()[v];
        for (int32_t i = 0; i < a.length(); ++i) out.push_back(a[i].real());
        return out;
    }
    // The queries that answer true, in slot order, each asked through its method.
    std::string Answers() const
    {
        // Asks through the controller's own method variables, as a caller in the game would. Names
        // are joined by single spaces with none at the end, and no true query gives "", so the
        // result can be compared whole.
        const Code self = c();
        std::string out;
        for (const Query& q : kQueries) {
            if (!self.invoke(self[q.method]).truthy()) continue;
            if (!out.empty()) out += ' ';
            out += q.name;
        }
        return out;
    }
    int32_t input = 0;
};

// Slot order is up, down, left, right, attack, jump, rush, special, change: W, S, A, D, J, K, L, H
// and space. Start has no entry here.
const std::vector<double> kDefaultKeys = {87, 83, 65, 68, 74, 75, 76, 72, 32};
// The pad table has no directions, so its indices run four behind the key table: attack is key[4]
// and pad[0], jump is key[5] and pad[1].
const std::vector<double> kDefaultPads = {32771, 32769, 32773, 32770, 32774};

// One frame of scripted input: keys going down and up, the pad in slot 0 (when given), and the
// queries that then answer true.
struct Frame {
    // A key listed in down stays held through later frames until some frame lists it in up.
    std::vector<int32_t> down, up;
    std::optional<PadState> pad;
    const char* answers;
};

// Schedules the events of a frame for the coming step, runs that one step, then asks the queries.
// Because it counts from the room's current frame, calls can follow one another in a test, and
// held keys and pad state carry over between them.
void Play(InputRoom& room, const std::vector<Frame>& frames)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const int at = room.Frame() + 1;
        for (int32_t k : f.down) room.KeyDown(at, k);
        for (int32_t k : f.up) room.KeyUp(at, k);
        // The callback runs later, inside Run, so it takes its own copy of the state. A frame
        // without a pad leaves the last state as it was.
        if (f.pad) room.At(at, [s = *f.pad] { PadsScripted_SetState(0, s); });
        room.Run(1);
        // The index counts from the start of this Play call, not from the start of the room.
        EXPECT_EQ(room.Answers(), f.answers) << "frame " << i;
    }
}

// Describes the whole pad: a button left out of the mask is released in that frame, and a stick
// axis left out is centred.
PadState Pad(uint16_t buttons, int16_t lx = 0, int16_t ly = 0)
{
    PadState s;
    s.buttons = buttons;
    s.thumbLX = lx;
    s.thumbLY = ly;  // up is positive on the device, negative on the game's axis
    return s;
}

// A raw joystick for the first slot of the joystick pool (4): button 0 is its face button A.
PadJoystickInfo Joystick()
{
    PadJoystickInfo info;
    const uint8_t guid[16] = {0x03, 0, 0, 0, 0x30, 0x0f, 0, 0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(guid), std::end(guid), info.guid);
    info.name = "Test Stick";
    info.axisCount = 2;
    info.buttonCount = 4;
    return info;
}

}  // namespace

// ---- bindings and the configuration file ----

TEST(Input, WithoutAFileTheDefaultsHoldAndNothingIsWritten)
{
    InputRoom room;
    EXPECT_EQ(room.Numbers(v_key), kDefaultKeys);
    EXPECT_EQ(room.Numbers(v_pad), kDefaultPads);
    EXPECT_EQ(room.c()[v_depth].real(), -100);
    // -1 means that no pad is being read; otherwise cpad holds the slot number.
    EXPECT_EQ(room.c()[v_cpad].real(), -1);
    EXPECT_EQ(room.Answers(), "") << "no query is true before the first Begin Step";
    room.Run(2);
    EXPECT_FALSE(std::filesystem::exists(room.File()));
}

TEST(Input, SavingOneSectionKeepsTheOther)
{
    InputRoom room;
    const Code c = room.c();
    c.invoke(c[v_save_key]);
    std::string text = room.FileText();
    EXPECT_NE(text.find("[KEYS]"), std::string::npos) << text;
    // Numbers are stored as quoted text with six decimals, which is why the files written by hand
    // further down use the same form.
    EXPECT_NE(text.find(R"(JUMP="75.000000")"), std::string::npos) << text;
    EXPECT_EQ(text.find("[PADS]"), std::string::npos) << text;

    // Index 1 is jump. The value differs from the default 32769, so the later loads can tell a
    // kept entry from a default.
    c[v_pad][1] = 32772;
    c.invoke(c[v_save_pad]);
    text = room.FileText();
    EXPECT_NE(text.find("[KEYS]"), std::string::npos) << text;
    EXPECT_NE(text.find("[PADS]"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(JUMP="32772.000000")"), std::string::npos) << text;

    // A reset writes the defaults back into its own section only.
    c[v_key][0] = 38;
    // Puts the 38 into the file first. Had the reset changed only the bindings in memory, the load
    // after it would bring 38 back instead of 87.
    c.invoke(c[v_save_key]);
    c.invoke(c[v_reset_key]);
    EXPECT_EQ(room.Numbers(v_key), kDefaultKeys);
    c.invoke(c[v_load_cfg]);
    EXPECT_EQ(room.Numbers(v_key), kDefaultKeys);
    EXPECT_EQ(c[v_pad][1].real(), 32772) << "PADS untouched";
    c.invoke(c[v_reset_pad]);
    c.invoke(c[v_load_cfg]);
    EXPECT_EQ(room.Numbers(v_pad), kDefaultPads);
}

TEST(Input, AHandEditedFileLoadsWholeNumbersAndDefaultsForWhatItLacks)
{
    // The values are unquoted, the sections come in the other order, and several entries are
    // missing, UP among them.
    InputRoom room(
        "[PADS]\nATTACK=32772\n"
        "[KEYS]\nJUMP=75.6\nDOWN=38.2\nLEFT=87.9\n");
    const Code c = room.c();
    // Fractions are cut off, not rounded: 75.6 gives 75 and 87.9 gives 87. UP is missing and takes
    // its default 87, so UP and LEFT share a key, which the load accepts.
    EXPECT_EQ(room.Numbers(v_key), (std::vector<double>{87, 38, 87, 68, 74, 75, 76, 72, 32}));
    EXPECT_EQ(c[v_key][5].get().kind(), static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(c[v_key][0].get().kind(), static_cast<uint32_t>(KIND_INT64)) << "a default as a loaded entry";
    EXPECT_EQ(room.Numbers(v_pad), (std::vector<double>{32772, 32769, 32773, 32770, 32774}));
}

// A configuration the game cannot use never takes the game over: an entry that names nothing the
// game can bind keeps its default (a code of 0 would read as "no key held" and play by itself),
// and the console says which; a file that could not be read is never replaced, and a save that
// does not reach the file is known as failed. Each case loads the file, then saves the keys with
// UP on the up arrow, and reads what the file holds afterwards.
TEST(Input, AConfigurationTheGameCannotUseNeverTakesItOver)
{
    namespace fs = std::filesystem;
    // kReadOnlyFolder leaves the file readable, so its load succeeds and the save fails. kFolder
    // puts a non-empty folder where the file belongs.
    enum class Place { kFile, kUnreadable, kReadOnlyFolder, kFolder };
    // The pad jump is not the default, so an expected 32772 shows that PADS was read even when the
    // KEYS entry before it was refused.
    const std::string pads = "[PADS]\r\nJUMP=\"32772.000000\"\r\n";
    auto keys = [&](const char* jump) { return std::string("[KEYS]\r\nJUMP=") + jump + "\r\n" + pads; };
    const char* badKey = "Orvandel.cfg: KEYS JUMP is not a key the game can bind; it stays K";
    struct Case {
        const char* name;
        Place place;
        std::string text;
        double jump, padJump;  // bound after the load
        // Looked for as a part of the text of either console. An empty string asks that the
        // release console stay silent during the load.
        const char* said;      // a console line of the load ("" none)
        bool saved;
    } cases[] = {
        {"a whole number", Place::kFile, keys("\"76.000000\""), 76, 32772, "", true},
        {"an empty value", Place::kFile, keys("\"\""), 75, 32772, badKey, true},
        {"no value at all", Place::kFile, keys(""), 75, 32772, "Orvandel.cfg: the entry JUMP of [KEYS] has no value; it is read as missing", true},
        {"a word", Place::kFile, keys("jump"), 75, 32772, badKey, true},
        {"a value cut off", Place::kFile, pads + "[KEYS]\r\nUP=\"87.000000\"\r\nJUMP=\"7", 75, 32772, badKey, true},
        {"0", Place::kFile, keys("\"0.000000\""), 75, 32772, badKey, true},
        {"a key code out of range", Place::kFile, keys("\"300.000000\""), 75, 32772, badKey, true},
        {"a key code among the pad buttons", Place::kFile, "[PADS]\r\nJUMP=\"75.000000\"\r\n", 75, 32769,
         "Orvandel.cfg: PADS JUMP is not a pad button the game can bind; it stays A", true},
        {"an unreadable file", Place::kUnreadable, keys("\"76.000000\""), 75, 32769, "Unable to read file", false},
        {"a read-only folder", Place::kReadOnlyFolder, keys("\"76.000000\""), 76, 32772, "", false},
        {"a folder in the file's place", Place::kFolder, "", 75, 32769, "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The room starts without a file, so the defaults are in force when the case's file is
        // written and loaded by hand.
        InputRoom room;
        const Code c = room.c();
        const fs::path file = room.File();
        fs::create_directories(room.SaveArea());
        OrdinaryFileUser::OpenWay(room.SaveArea());
        if (k.place == Place::kFolder) fs::create_directories(file / "inside");
        else std::ofstream(file, std::ios::binary) << k.text;
        // Permissions are taken away after the file is written; earlier, the write itself would be
        // refused.
        if (k.place == Place::kUnreadable) fs::permissions(file, fs::perms::none);
        if (k.place == Place::kReadOnlyFolder) fs::permissions(room.SaveArea(), fs::perms(0555));

        // Both captures span the load and the save, so the failure message of the save can be
        // looked for in the same text further down.
        ConsoleCapture said(ReleaseConsole), errors(ErrorConsole);
        {
            // The inner scope holds the file user for the load alone; it is gone before the checks
            // and the permission changes that follow.
            OrdinaryFileUser user;
            c.invoke(c[v_load_cfg]);
        }
        EXPECT_EQ(c[v_key][5].get().real(), k.jump);
        EXPECT_EQ(c[v_pad][1].get().real(), k.padJump);
        if (*k.said) EXPECT_NE((said.text() + errors.text()).find(k.said), std::string::npos) << said.text() << errors.text();
        else EXPECT_EQ(said.text(), "");

        // Changes a binding from its default 87, so that reading 38 back after a reload proves the
        // save reached the file.
        c[v_key][0] = 38;
        {
            OrdinaryFileUser user;
            c.invoke(c[v_save_key]);
        }
        EXPECT_EQ(c[v_save_failed].get().truthy(), !k.saved);
        // Gives the folder its write bit back whatever the case, since what lies in a folder
        // without it cannot be removed.
        fs::permissions(room.SaveArea(), fs::perms::owner_all, fs::perm_options::add);
        if (k.saved) {
            // Loads again from disk, so the checks see the file and not the bindings already in
            // memory. An entry refused before has now been replaced by the default: a jump of 300
            // comes back as 75.
            c.invoke(c[v_load_cfg]);
            EXPECT_EQ(room.Numbers(v_key), (std::vector<double>{38, 83, 65, 68, 74, k.jump, 76, 72, 32})) << "the file holds the keys in force";
            EXPECT_EQ(c[v_pad][1].get().real(), k.padJump) << "and the pads as they were";
            continue;
        }
        EXPECT_NE(said.text().find("Orvandel.cfg: the KEYS bindings could not be saved"), std::string::npos) << said.text();
        if (k.place == Place::kFolder) {
            EXPECT_TRUE(fs::is_directory(file / "inside"));
            continue;
        }
        // The unreadable file needs its read bit back before FileText can open it for the
        // comparison.
        fs::permissions(file, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(room.FileText(), k.text) << "the file is as it was";
    }
}

TEST(Input, OneTableNamesKeysAndPadButtons)
{
    InputRoom room;
    const Code c = room.c();
    struct Row {
        double code;
        // An empty name marks a code that cannot be bound. The key rows check this twice, by the
        // name and by valid_key.
        const char* key;
    } keys[] = {{48, "0"},         {57, "9"},        {65, "A"},   {90, "Z"},  {96, "NUMPAD 0"}, {105, "NUMPAD 9"},
                {106, "NUMPAD *"}, {111, "NUMPAD /"}, {38, "↑"}, {37, "←"}, {32, "SPACE"},     {192, "`"},
                {220, "\\"},       {34, "PAGE DOWN"}, {13, ""},  {9, ""},   {112, ""},         {0, ""},
                {47, ""},          {91, ""},          {255, ""}};
    // The unnamed codes include the neighbours of the valid ranges: 47 lies just below "0" at 48,
    // and 91 just above "Z" at 90. Enter (13) is unnamed too, although start answers to it.
    for (const Row& r : keys) {
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(c.invoke(c[v_key2str], r.code).text(), r.key);
        EXPECT_EQ(c.invoke(c[v_valid_key], r.code).truthy(), r.key[0] != '\0');
    }
    const Row pads[] = {{32769, "A"},  {32772, "Y"}, {32777, "SELECT"}, {32779, "LS"}, {32780, "RS"},
                        {32778, ""},   {32781, ""},  {32784, ""},       {0, ""},       {65, ""}};
    // 65 names the A key in the key table but nothing here, so a key code is not taken for a pad
    // button.
    for (const Row& r : pads) {
        SCOPED_TRACE(r.code);
        EXPECT_STREQ(c.invoke(c[v_pad2str], r.code).text(), r.key);
    }
    EXPECT_STREQ(c[v_sstr][5].get().text(), "跳跃");
    EXPECT_STREQ(c[v_kstr][7].get().text(), "SP-ATTACK");
}

// ---- polling ----

TEST(Input, KeysGiveHeldSlotsWhileHeldAndPressedSlotsForOneFrame)
{
    InputRoom room;
    // L (76) goes down in frame 3 and up in frame 5, yet rush answers in frame 3 alone. K (75) is
    // held through frames 4 and 5, so jump answers in both and jump_one in the first.
    Play(room, {
                   {{87}, {}, {}, "up up_one"},
                   {{}, {}, {}, "up"},
                   {{74, 68}, {87}, {}, "right right_one shot shot_one"},
                   {{13, 76}, {}, {}, "right shot rush start"},
                   {{72, 32, 75}, {68, 74}, {}, "jump jump_one special change"},
                   {{}, {13, 76, 72, 32}, {}, "jump"},
                   {{}, {75}, {}, ""},
               });
}

TEST(Input, RebindingsFollowTheKeyTableButStartIsAlwaysEnter)
{
    InputRoom room;
    const Code c = room.c();
    // These writes go straight into the table, past the check on loading, which is how Enter can
    // be bound here. Actions that share a key all answer to it.
    c[v_key][5] = 74;  // JUMP on J, as ATTACK is
    c[v_key][8] = 13;  // CHANGE on Enter
    Play(room, {
                   {{74}, {}, {}, "shot shot_one jump jump_one"},
                   {{13}, {74}, {}, "change start"},
                   {{}, {13}, {}, ""},
               });
    // A code of 0 tests for no key at all: held while none is held, pressed while none goes down.
    c[v_key][0] = 0;
    // X (88) is bound to nothing but counts as a key. In its first frame it silences both queries;
    // in the next it is still held but nothing goes down, so up_one returns alone. This is why
    // loading refuses a 0.
    Play(room, {
                   {{}, {}, {}, "up up_one"},
                   {{88}, {}, {}, ""},
                   {{}, {}, {}, "up_one"},
                   {{}, {88}, {}, "up up_one"},
               });
}

TEST(Input, APadFeedsTheSlotsBesideTheKeyboard)
{
    InputRoom room(nullptr, true);
    room.At(room.Frame() + 1, [] { PadsScripted_PlugIn(0); });
    room.Run(1);
    EXPECT_EQ(room.c()[v_cpad].real(), 0);
    constexpr int16_t kHalf = 16384;  // exactly 0.5 of the axis
    // Half of the axis counts as pushed and 300 less does not. D-pad and stick make one direction
    // together: letting go of the stick while the d-pad stays down keeps up held without a new
    // press. Opposite directions do not cancel, as W gives up while the stick holds down. Y and
    // BACK are bound to nothing.
    Play(room, {
                   {{}, {}, Pad(0, 0, kHalf), "up up_one"},
                   {{}, {}, Pad(0, 0, kHalf), "up"},
                   {{}, {}, Pad(0, 0, kHalf - 300), ""},
                   {{}, {}, Pad(PAD_BUTTON_DPAD_UP, 0, kHalf), "up up_one"},
                   {{}, {}, Pad(PAD_BUTTON_DPAD_UP, 0, 0), "up"},
                   {{}, {}, Pad(0, 32767, -32768), "down down_one right right_one"},
                   {{87}, {}, Pad(PAD_BUTTON_DPAD_LEFT, -kHalf, -32768), "up up_one down left left_one"},
                   {{}, {87}, Pad(PAD_BUTTON_A | PAD_BUTTON_X), "shot shot_one jump jump_one"},
                   {{}, {}, Pad(PAD_BUTTON_A | PAD_BUTTON_LEFT_SHOULDER | PAD_BUTTON_B | PAD_BUTTON_RIGHT_SHOULDER),
                    "jump rush special change"},
                   {{}, {}, Pad(PAD_BUTTON_START | PAD_BUTTON_Y | PAD_BUTTON_BACK), "start"},
                   {{}, {}, Pad(0), ""},
               });
}

TEST(Input, AStickLatchSurvivesADisconnectAndClearsOnlyOnARelease)
{
    InputRoom room(nullptr, true);
    const PadState up = Pad(0, 0, 32767);
    room.At(room.Frame() + 1, [] { PadsScripted_PlugIn(0); });
    room.Run(1);
    Play(room, {{{}, {}, up, "up up_one"}});
    room.At(room.Frame() + 1, [] { PadsScripted_PullOut(0); });
    room.Run(1);
    EXPECT_EQ(room.c()[v_cpad].real(), -1);
    EXPECT_EQ(room.Answers(), "");
    // The latch remembers that the stick was pushed up, even while no pad is read and up answers
    // false.
    EXPECT_TRUE(room.c()[v_stick][0].get().truthy());
    room.At(room.Frame() + 1, [up] {
        PadsScripted_PlugIn(0);
        PadsScripted_SetState(0, up);
    });
    room.Run(1);
    EXPECT_EQ(room.Answers(), "up") << "no new press while the latch is set";
    // One frame with the stick centred clears the latch, so the next push counts as a press again.
    Play(room, {{{}, {}, Pad(0), ""}, {{}, {}, up, "up up_one"}});
}

TEST(Input, OnlyTheFirstStandardSlotOrElseTheFirstPoolSlotIsRead)
{
    InputRoom room(nullptr, true);
    int32_t stick = -1;
    room.At(room.Frame() + 1, [&] {
        // Both devices arrive in the same step. The joystick's slot is known once this callback
        // has run, so stick is captured by reference and used only in later steps.
        PadsScripted_PlugIn(0);
        stick = PadsScripted_PlugInJoystick(Joystick());
    });
    room.Run(1);
    PadJoystickState held;
    held.buttons[0] = 1;  // A: JUMP
    room.At(room.Frame() + 1, [&] { PadsScripted_SetJoystick(stick, held); });
    room.Run(1);
    EXPECT_EQ(room.c()[v_cpad].real(), 0);
    EXPECT_EQ(room.Answers(), "") << "slot 4 is not read while slot 0 has a pad";
    room.At(room.Frame() + 1, [] { PadsScripted_PullOut(0); });
    room.Run(1);
    EXPECT_EQ(room.c()[v_cpad].real(), 4);
    // The button went down while slot 0 was still being read, so when slot 4 takes over it is
    // already held: jump answers, but jump_one does not.
    EXPECT_EQ(room.Answers(), "jump");

    // A pad in slot 1 alone is never read.
    room.At(room.Frame() + 1, [&] {
        // With the joystick gone, slot 1 holds A and START for two steps, and neither jump nor
        // start answers.
        PadsScripted_PullOutJoystick(stick);
        PadsScripted_PlugIn(1);
        PadsScripted_SetState(1, Pad(PAD_BUTTON_A | PAD_BUTTON_START));
    });
    room.Run(2);
    EXPECT_EQ(room.c()[v_cpad].real(), -1);
    EXPECT_EQ(room.Answers(), "");
}

}  // namespace input_test
