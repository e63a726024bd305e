// o_input: the input controller. Its bindings (nine keys, five pad buttons) come from the
// configuration file and go back to it; each Begin Step turns the keyboard and one pad into the
// sixteen action slots that the characters and the menus query.
#include "game/front/o_input.h"

#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// ---- bindings ----

const Text kUp{"UP"}, kDown{"DOWN"}, kLeft{"LEFT"}, kRight{"RIGHT"}, kAttack{"ATTACK"}, kJump{"JUMP"}, kRush{"RUSH"},
    kSpAttack{"SP-ATTACK"}, kChange{"CHANGE"};
const Text kUpName{"上"}, kDownName{"下"}, kLeftName{"左"}, kRightName{"右"}, kAttackName{"射击"}, kJumpName{"跳跃"},
    kRushName{"前冲"}, kSpAttackName{"特殊攻击"}, kChangeName{"切换角色"};
const Text kConfigFile{"Orvandel.cfg"};
const Text kKeysSection{"KEYS"};
const Text kPadsSection{"PADS"};
const Text kEmpty{""};
const Text kNumpad{"NUMPAD "};

constexpr int kKeyCount = 9;
constexpr int kPadCount = 5;
// Action kstr[j + kFirstPadAction] is bound to pad[j].
constexpr int kFirstPadAction = 4;
constexpr int kActionSlots = input::kSlotCount;
constexpr double kEnter = 13;
constexpr double kStartButton = 32778;

// The names of the keys that have one beyond the digits, the letters and the keypad digits.
struct KeyName {
    double code;
    const Text& name;
};
const Text kEscape{"ESCAPE"}, kArrowUp{"↑"}, kArrowDown{"↓"}, kArrowLeft{"←"}, kArrowRight{"→"}, kSpace{"SPACE"},
    kBackspace{"BACKSPACE"}, kShift{"SHIFT"}, kGrave{"`"}, kMinus{"-"}, kEquals{"="}, kOpenBracket{"["}, kBackslash{"\\"},
    kCloseBracket{"]"}, kInsert{"INSERT"}, kHome{"HOME"}, kPageUp{"PAGE UP"}, kSemicolon{";"}, kQuote{"'"}, kComma{","},
    kPeriod{"."}, kSlash{"/"}, kLeftCtrl{"LEFT CTRL"}, kRightCtrl{"RIGHT CTRL"}, kLeftAlt{"LEFT ALT"}, kRightAlt{"RIGHT ALT"},
    kNumpadTimes{"NUMPAD *"}, kNumpadPlus{"NUMPAD +"}, kNumpadMinus{"NUMPAD -"}, kNumpadPoint{"NUMPAD ."},
    kNumpadSlash{"NUMPAD /"}, kDelete{"DELETE"}, kEnd{"END"}, kPageDown{"PAGE DOWN"};
const KeyName kKeyNames[] = {
    {27, kEscape},      {38, kArrowUp},       {40, kArrowDown},     {37, kArrowLeft},    {39, kArrowRight},
    {32, kSpace},       {8, kBackspace},      {16, kShift},         {192, kGrave},       {189, kMinus},
    {187, kEquals},     {219, kOpenBracket},  {220, kBackslash},    {221, kCloseBracket}, {45, kInsert},
    {36, kHome},        {33, kPageUp},        {186, kSemicolon},    {222, kQuote},       {188, kComma},
    {190, kPeriod},     {191, kSlash},        {162, kLeftCtrl},     {163, kRightCtrl},   {164, kLeftAlt},
    {165, kRightAlt},   {106, kNumpadTimes},  {107, kNumpadPlus},   {109, kNumpadMinus}, {110, kNumpadPoint},
    {111, kNumpadSlash}, {46, kDelete},       {35, kEnd},           {34, kPageDown},
};

// The labels of the pad buttons that may be bound; start and the d-pad have none.
const Text kPadA{"A"}, kPadB{"B"}, kPadX{"X"}, kPadY{"Y"}, kPadLB{"LB"}, kPadRB{"RB"}, kPadLT{"LT"}, kPadRT{"RT"},
    kPadSelect{"SELECT"}, kPadLS{"LS"}, kPadRS{"RS"};
const KeyName kPadNames[] = {
    {32769, kPadA},  {32770, kPadB},  {32771, kPadX},      {32772, kPadY},  {32773, kPadLB}, {32774, kPadRB},
    {32775, kPadLT}, {32776, kPadRT}, {32777, kPadSelect}, {32779, kPadLS}, {32780, kPadRS},
};

Value Label(const KeyName* names, size_t count, const Value& code)
{
    for (size_t i = 0; i < count; ++i)
        if (code == names[i].code) return names[i].name;
    return kEmpty;
}

// ---- polling ----

constexpr double kStickHorizontal = 32785;
constexpr double kStickVertical = 32786;
constexpr double kStickThreshold = 0.5;

// A direction of the left stick: its axis and side, its latch, its held and pressed slots.
struct StickRow {
    double axis;
    bool negative;  // up and left: at or below -0.5; down and right: at or above 0.5
    int latch, held, pressed;
};
constexpr StickRow kStick[] = {
    {kStickVertical, true, 0, 0, 1},
    {kStickVertical, false, 1, 2, 3},
    {kStickHorizontal, true, 2, 4, 5},
    {kStickHorizontal, false, 3, 6, 7},
};

// A d-pad direction and the slots it feeds.
struct DpadRow {
    double button;
    int held, pressed;
};
constexpr DpadRow kDpad[] = {{32781, 0, 1}, {32782, 2, 3}, {32783, 4, 5}, {32784, 6, 7}};

// A slot fed by a pad button: held or pressed, of pad[binding] (or of the start button: -1).
struct ButtonRow {
    int slot;
    bool held;
    int binding;
};
constexpr ButtonRow kButtons[] = {{8, true, 0},  {9, false, 0},  {10, true, 1},  {11, false, 1},
                                  {12, false, 2}, {13, false, 3}, {14, false, 4}, {15, false, -1}};

// A slot fed by a key: held or pressed, of key[binding] (or of Enter: -1).
struct KeyRow {
    int slot;
    bool held;
    int binding;
};
constexpr KeyRow kKeys[] = {{0, true, 0},   {1, false, 0},  {2, true, 1},   {3, false, 1},  {4, true, 2},   {5, false, 2},
                            {6, true, 3},   {7, false, 3},  {8, true, 4},   {9, false, 4},  {10, true, 5},  {11, false, 5},
                            {12, false, 6}, {13, false, 7}, {14, false, 8}, {15, false, -1}};

// ---- methods ----

// The two sections of the file: the keys hold `key`, the pad buttons `pad`; entry i of a section
// is named by kstr[first + i] and defaults to its entry of dkey or dpad; the method that names a
// binding (key2str, pad2str) tells which values can be bound. Each has its save and reset methods.
struct Section {
    const Text& name;
    CodeLinkVariable& bindings;
    CodeLinkVariable& defaults;
    int count, first;
    CodeLinkVariable& label;
    const Text& kind;
    CodeLinkVariable& save;
    const char* saveFrame;
    const char* resetFrame;
};
const Text kKeyKind{"a key"}, kPadKind{"a pad button"};
const Section kKeySection{kKeysSection, v_key, v_dkey, kKeyCount, 0, v_key2str, kKeyKind, v_save_key,
                          "mvl_Script_save_key_mvl_Object_o_input_Create_0", "mvl_Script_reset_key_mvl_Object_o_input_Create_0"};
const Section kPadSection{kPadsSection, v_pad, v_dpad, kPadCount, kFirstPadAction, v_pad2str, kPadKind, v_save_pad,
                          "mvl_Script_save_pad_mvl_Object_o_input_Create_0", "mvl_Script_reset_pad_mvl_Object_o_input_Create_0"};

const Text kGap{" "}, kColon{": "}, kThe{"the "};
const Text kNotBindable{" is not "}, kKeepsDefault{" the game can bind; it stays "};
const Text kNotSaved{" bindings could not be saved"};

// A line on the console that begins with the file name.
void Say(const Code& c, const Value& text) { c.call(fn_show_debug_message, Value(kConfigFile) + kColon + text); }

// Each entry is truncated to a whole number; an entry that names nothing the game can bind (a
// word, a cut or empty value, 0, a code out of range) keeps its default, and the console says
// which, for a binding of 0 would read as "no key held" and play the game by itself.
void Load(const Code& c, const Section& s)
{
    for (int i = 0; i < s.count; ++i) {
        const Value entry = c[v_kstr][i + s.first];
        const Value fallback = c.call(fn_int64, c[s.defaults][i]);
        const Value read = c.call(fn_int64, c.call(fn_ini_read_real, s.name, entry, fallback));
        if (c.invoke(c[s.label], read) != kEmpty) {
            c[s.bindings][i] = read;
            continue;
        }
        c[s.bindings][i] = fallback;
        Say(c, Value(s.name) + kGap + entry + kNotBindable + s.kind + kKeepsDefault + c.invoke(c[s.label], fallback));
    }
}

// Reads the bindings: each entry the file lacks takes its default.
RValue& mvl_Script_load_cfg_mvl_Object_o_input_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_load_cfg_mvl_Object_o_input_Create_0");
    c.call(fn_ini_open, c[v_cfg]);
    Load(c, kKeySection);
    Load(c, kPadSection);
    c.call(fn_ini_close);
    return c.ret();
}

// save_key, save_pad: opens the file, writes the section and closes it; the other section stays
// as the file has it. The ini built-ins report no failed write (nor the file they keep because it
// could not be read), so the file is read back: the save holds only when it gives every binding
// just written. `save_failed` tells the configuration screens.
template <const Section& kSection>
RValue& SaveMethod(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, kSection.saveFrame);
    c.call(fn_ini_open, c[v_cfg]);
    for (int i = 0; i < kSection.count; ++i)
        c.call(fn_ini_write_real, kSection.name, c[v_kstr][i + kSection.first], c[kSection.bindings][i]);
    c.call(fn_ini_close);
    c.call(fn_ini_open, c[v_cfg]);
    bool saved = true;
    for (int i = 0; i < kSection.count && saved; ++i)
        saved = c.call(fn_ini_read_real, kSection.name, c[v_kstr][i + kSection.first], -1) == c[kSection.bindings][i].get();
    c.call(fn_ini_close);
    c[v_save_failed] = !saved;
    if (!saved) Say(c, Value(kThe) + kSection.name + kNotSaved);
    return c.ret();
}

// reset_key, reset_pad: the defaults, saved.
template <const Section& kSection>
RValue& ResetMethod(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, kSection.resetFrame);
    for (int i = 0; i < kSection.count; ++i) c[kSection.bindings][i] = c[kSection.defaults][i];
    c.invoke(c[kSection.save]);
    return c.ret();
}

RValue& mvl_Script_pad2str_mvl_Object_o_input_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_pad2str_mvl_Object_o_input_Create_0");
    return c.ret(Label(kPadNames, std::size(kPadNames), c.arg(0)));
}

// The digits and letters name themselves, the keypad digits are "NUMPAD n", a few more keys have
// names of their own; every other key (function keys, Enter, Tab ...) has none.
RValue& mvl_Script_key2str_mvl_Object_o_input_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_key2str_mvl_Object_o_input_Create_0");
    const Value code = c.arg(0);
    if (code >= 48 && code <= 57) return c.ret(c.call(fn_string, code - 48));
    if (code >= 65 && code <= 90) return c.ret(c.call(fn_chr, code));
    if (code >= 96 && code <= 105) return c.ret(Value(kNumpad) + c.call(fn_string, code - 96));
    return c.ret(Label(kKeyNames, std::size(kKeyNames), code));
}

// Only a key with a name can be bound.
RValue& mvl_Script_valid_key_mvl_Object_o_input_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_valid_key_mvl_Object_o_input_Create_0");
    return c.ret(c.invoke(c[v_key2str], c.arg(0)) != kEmpty);
}

// The pad in use: the first standard slot, else the first slot of the joystick pool, else none.
RValue& mvl_Script_check_conn_pad_mvl_Object_o_input_Create_0(CInstance* self, CInstance* other, RValue& result, int argc,
                                                               RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_check_conn_pad_mvl_Object_o_input_Create_0");
    if (c.call(fn_gamepad_is_connected, 0).truthy()) c[v_cpad] = 0;
    else if (c.call(fn_gamepad_is_connected, 4).truthy()) c[v_cpad] = 4;
    else c[v_cpad] = -1;
    return c.ret();
}

// The sixteen queries, one per action slot, in slot order: each gives its slot as the last Begin
// Step left it.
constexpr const char* kQueryFrames[kActionSlots] = {
    "mvl_Script_up_mvl_Object_o_input_Create_0",       "mvl_Script_up_one_mvl_Object_o_input_Create_0",
    "mvl_Script_down_mvl_Object_o_input_Create_0",     "mvl_Script_down_one_mvl_Object_o_input_Create_0",
    "mvl_Script_left_mvl_Object_o_input_Create_0",     "mvl_Script_left_one_mvl_Object_o_input_Create_0",
    "mvl_Script_right_mvl_Object_o_input_Create_0",    "mvl_Script_right_one_mvl_Object_o_input_Create_0",
    "mvl_Script_shot_mvl_Object_o_input_Create_0",     "mvl_Script_shot_one_mvl_Object_o_input_Create_0",
    "mvl_Script_jump_mvl_Object_o_input_Create_0",     "mvl_Script_jump_one_mvl_Object_o_input_Create_0",
    "mvl_Script_rush_mvl_Object_o_input_Create_0",     "mvl_Script_special_mvl_Object_o_input_Create_0",
    "mvl_Script_change_mvl_Object_o_input_Create_0",   "mvl_Script_start_mvl_Object_o_input_Create_0",
};

template <int kSlot>
RValue& Query(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, kQueryFrames[kSlot]);
    return c.ret(c[v_action][kSlot]);
}

struct Method {
    CodeLinkVariable& variable;
    ScriptFunction fn;
};

}  // namespace

void mvl_Object_o_input_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = -100;
    c[v_kstr] = Value::Array({kUp, kDown, kLeft, kRight, kAttack, kJump, kRush, kSpAttack, kChange});
    c[v_sstr] = Value::Array({kUpName, kDownName, kLeftName, kRightName, kAttackName, kJumpName, kRushName, kSpAttackName, kChangeName});
    c[v_dkey] = Value::Array({87, 83, 65, 68, 74, 75, 76, 72, 32});
    c[v_dpad] = Value::Array({32771, 32769, 32773, 32770, 32774});
    c[v_cfg] = kConfigFile;
    c[v_pad_list] = Value::Array({32769, 32770, 32771, 32772, 32773, 32774, 32775, 32776, 32777, 32779, 32780});
    c[v_stick] = Value::Array({0, 0, 0, 0});
    c[v_cpad] = -1;
    c[v_save_failed] = false;
    for (int n = 0; n < kActionSlots; ++n) c[v_action][n] = 0;
    const Method methods[] = {
        {v_load_cfg, mvl_Script_load_cfg_mvl_Object_o_input_Create_0},
        {v_save_key, SaveMethod<kKeySection>},
        {v_reset_key, ResetMethod<kKeySection>},
        {v_save_pad, SaveMethod<kPadSection>},
        {v_reset_pad, ResetMethod<kPadSection>},
        {v_pad2str, mvl_Script_pad2str_mvl_Object_o_input_Create_0},
        {v_key2str, mvl_Script_key2str_mvl_Object_o_input_Create_0},
        {v_valid_key, mvl_Script_valid_key_mvl_Object_o_input_Create_0},
        {v_up, Query<input::kUp>},
        {v_up_one, Query<input::kUpOne>},
        {v_down, Query<input::kDown>},
        {v_down_one, Query<input::kDownOne>},
        {v_left, Query<input::kLeft>},
        {v_left_one, Query<input::kLeftOne>},
        {v_right, Query<input::kRight>},
        {v_right_one, Query<input::kRightOne>},
        {v_shot, Query<input::kShot>},
        {v_shot_one, Query<input::kShotOne>},
        {v_jump, Query<input::kJump>},
        {v_jump_one, Query<input::kJumpOne>},
        {v_rush, Query<input::kRush>},
        {v_special, Query<input::kSpecial>},
        {v_change, Query<input::kChange>},
        {v_start, Query<input::kStart>},
        {v_check_conn_pad, mvl_Script_check_conn_pad_mvl_Object_o_input_Create_0},
    };
    for (const Method& m : methods) c[m.variable] = c.method(m.fn);
    c.invoke(c[v_load_cfg]);
}

// Begin Step: every slot is the or of its pad sources and its keyboard source; the pad is read
// first and a slot already true is not read again. The stick latches carry over between frames
// (and through a time without a pad), so that a push held on gives one pressed event. The slots
// are worked out afresh every frame; only the entries of `action` that change are written.
void mvl_Object_o_input_Step_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    bool action[kActionSlots] = {};
    c.invoke(c[v_check_conn_pad]);
    const Value cpad = c[v_cpad];
    if (cpad >= 0) {
        const Value latches = c[v_stick];
        for (const StickRow& s : kStick) {
            const Value value = c.call(fn_gamepad_axis_value, cpad, s.axis);
            const bool latched = latches[s.latch].truthy();
            if (s.negative ? value <= -kStickThreshold : value >= kStickThreshold) {
                if (!latched) {
                    c[v_stick][s.latch] = true;
                    action[s.pressed] = true;
                }
                action[s.held] = true;
            } else if (latched) {
                c[v_stick][s.latch] = false;
            }
        }
        for (const DpadRow& d : kDpad) {
            if (!action[d.held]) action[d.held] = c.call(fn_gamepad_button_check, cpad, d.button).truthy();
            if (!action[d.pressed]) action[d.pressed] = c.call(fn_gamepad_button_check_pressed, cpad, d.button).truthy();
        }
        const Value pad = c[v_pad];
        for (const ButtonRow& b : kButtons) {
            const Value button = b.binding < 0 ? Value(kStartButton) : pad[b.binding];
            action[b.slot] = c.call(b.held ? fn_gamepad_button_check : fn_gamepad_button_check_pressed, cpad, button).truthy();
        }
    }
    const Value key = c[v_key];
    for (const KeyRow& k : kKeys) {
        if (action[k.slot]) continue;
        const Value code = k.binding < 0 ? Value(kEnter) : key[k.binding];
        action[k.slot] = c.call(k.held ? fn_keyboard_check : fn_keyboard_check_pressed, code).truthy();
    }
    bool changed[kActionSlots];
    {
        const Value previous = c[v_action];
        for (int n = 0; n < kActionSlots; ++n) changed[n] = previous[n].truthy() != action[n];
    }
    for (int n = 0; n < kActionSlots; ++n)
        if (changed[n]) c[v_action][n] = action[n];
}
