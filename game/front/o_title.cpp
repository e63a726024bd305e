// o_title: the title screen. Three pictures slide in, a blinking prompt waits for the confirm key,
// then a main menu (start, key settings, contact) and a settings menu lead on; from the settings
// menu the keyboard and pad configuration screens rebind the controls and save them at once.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kInput = 120, kAudio = 57;
constexpr double kSelectRoom = 4;
constexpr double kTitleMusic = 55;
constexpr double kConfirmSound = 16;
constexpr double kPictureA = 277, kPictureB = 112;
constexpr double kWhite = 16777215, kGreen = 65280, kYellow = 65535, kRed = 255, kOrange = 4235519;
constexpr double kLeft = 0, kCentre = 1;

// The phases of the screen (`step`).
constexpr double kIntro = 0, kPrompt = 1, kPromptHeld = 2, kMainMenu = 3, kStarting = 4, kSettings = 5, kKeyScreen = 6, kPadScreen = 7,
                 kNoPad = 8;
// The rows of the two three-row menus.
constexpr double kStartRow = 0, kSettingsRow = 1, kContactRow = 2;
constexpr double kKeyboardRow = 0, kPadRow = 1, kBackRow = 2;
constexpr double kLastMenuRow = 2;
constexpr double kMenuWait = 40;

// The intro: one picture at a time, 8 pixels a step, to its resting place.
constexpr double kSlide = 8;
constexpr double kRestA = 212, kRestB = 114;

// The contact entry acts again only this many steps of the game clock after it last acted.
constexpr double kContactPause = 180;

const Text kVersion{"v1.0.7"};
const Text kStartGame{"开始游戏"}, kKeySettings{"按键设置"}, kContact{"联系作者"};
const Text kKeyboardSettings{"键盘设置"}, kPadSettings{"手柄设置"}, kBack{"返回"};
const Text kPressEnter{"按回车键开始"};
const Text kNoPadMessage{"尚未连接游戏手柄"};
// The author's page, and the credit that names it without its scheme.
const Text kAuthorPage{"https://video.example.com/@orvandel"};
const Text kCreditTitle{"ORVANDEL BY THE ORVANDEL TEAM"};
const Text kCreditPage{"video.example.com/@orvandel"};
// In place of the credit's title while the contact entry rests after the page could not be opened
// (url_open gave 1: no program to open it could be started), so that the player reads the address
// under it instead of waiting for a browser.
const Text kCannotOpen{"COULD NOT START A BROWSER. VISIT:"};

// ---- the configuration screens ----

// Pad button codes read directly on the pad screen.
constexpr double kPadStart = 32778, kPadUp = 32781, kPadDown = 32782;

const Text kResetRow{"键位重置"};
const Text kHelpWaiting{"按任意键确定键位"};
const Text kHelpKeyBrowsing{"按回车键设置键位"};
const Text kHelpPadBrowsing{"按开始键设置键位"};
const Text kHelpReset{"还原默认键位"};
// Under the help line while the last save of a binding did not reach the configuration file.
const Text kNotSaved{"NOT SAVED: CANNOT WRITE Orvandel.cfg"};
constexpr double kNotSavedY = 224;

// The two screens differ only in these: the binding array of o_input they edit (with its save and
// reset methods and the method that names a binding), the number of action rows, the first action
// label, the texts and the settings row the back row returns to.
struct Screen {
    CodeLinkVariable& bindings;
    CodeLinkVariable& save;
    CodeLinkVariable& reset;
    CodeLinkVariable& name;
    int count;
    int firstLabel;
    const Text& heading;
    const Text& helpBrowsing;
    double helpY;
    double settingsRow;
};
const Screen kKeys{v_key, v_save_key, v_reset_key, v_key2str, 9, 0, kKeyboardSettings, kHelpKeyBrowsing, 208, kKeyboardRow};
const Screen kPads{v_pad, v_save_pad, v_reset_pad, v_pad2str, 5, 4, kPadSettings, kHelpPadBrowsing, 200, kPadRow};

constexpr double kRowsTop = 56, kRowHeight = 12;
constexpr double kLabelX = 104, kBindingX = 192, kBindingDrop = 3;
constexpr double kResetGap = 8;

Code::Target Input(const Code& c) { return c.at(kInput); }

// The cursor moved by `move` over rows 0 to `last`, wrapping at both ends.
void MoveCursor(const Code& c, const Value& move, double last)
{
    if (move == 0) return;
    c[v_sel] += move;
    if (c[v_sel] > last) c[v_sel] = 0;
    else if (c[v_sel] < 0) c[v_sel] = last;
}

// The working copy: the screen's bindings as o_input holds them.
void LoadCopy(const Code& c, const Screen& s)
{
    const Value bindings = Input(c)[s.bindings];
    for (int i = 0; i < s.count; ++i) c[v_tempcode][i] = bindings[i];
}

// Confirm on a row: an action row starts or cancels the wait, the reset row restores the defaults
// (o_input saves them), the back row returns to the settings menu.
void Confirm(const Code& c, const Screen& s)
{
    const Value sel = c[v_sel];
    if (sel < s.count) {
        c[v_input] = !c[v_input];
    } else if (sel == s.count) {
        c.invoke(Input(c)[s.reset]);
        LoadCopy(c, s);
    } else {
        c[v_step] = kSettings;
        c[v_sel] = s.settingsRow;
    }
}

// The new binding b of the waiting row: the action that had it takes the row's old one, so no two
// actions share a binding; o_input gets the copy and saves it; the wait ends.
void Bind(const Code& c, const Screen& s, const Value& b)
{
    const Value sel = c[v_sel];
    for (int i = 0; i < s.count; ++i) {
        if (i != sel && c[v_tempcode][i].get() == b) {
            c[v_tempcode][i] = c[v_tempcode][sel];
            break;
        }
    }
    c[v_tempcode][sel] = b;
    const Code::Target in = Input(c);
    for (int i = 0; i < s.count; ++i) in[s.bindings][i] = c[v_tempcode][i];
    c.invoke(in[s.save]);
    c[v_input] = false;
}

// The keyboard screen: confirm acts alone; while waiting, the key held now is taken when it can be
// bound and is not the row's own; else the cursor moves over the nine actions, reset and back.
void KeyScreenStep(const Code& c, bool confirm, const Value& move)
{
    if (confirm) {
        Confirm(c, kKeys);
        return;
    }
    if (c[v_input]) {
        const Value k = global(v_keyboard_key);
        if (k != 0 && k != c[v_tempcode][c[v_sel]].get() && c.invoke(Input(c)[v_valid_key], k).truthy()) Bind(c, kKeys, k);
        return;
    }
    MoveCursor(c, move, kKeys.count + 1);
}

// The pad screen reads the pad's own Start and d-pad; nothing acts while no pad is connected. A
// Start that begins the wait lets a button pressed in the same step be taken at once: the first
// of pad_list that is not the row's own.
void PadScreenStep(const Code& c)
{
    const Code::Target in = Input(c);
    const Value p = in[v_cpad];
    if (p < 0) return;
    const bool confirm = c.call(fn_gamepad_button_check_pressed, p, kPadStart).truthy();
    const Value move = c.call(fn_gamepad_button_check_pressed, p, kPadDown) - c.call(fn_gamepad_button_check_pressed, p, kPadUp);
    if (confirm) Confirm(c, kPads);
    if (c[v_input]) {
        const Value list = in[v_pad_list];
        for (int32_t i = 0; i < list.length(); ++i) {
            const Value b = list[i];
            if (b != c[v_tempcode][c[v_sel]].get() && c.call(fn_gamepad_button_check_pressed, p, b).truthy()) {
                Bind(c, kPads, b);
                break;
            }
        }
        return;
    }
    MoveCursor(c, move, kPads.count + 1);
}

// The screen over the darkened pictures: heading, one row per action (label and binding), the
// reset and back rows, the help line for the selected row and, when the last save failed, a line
// that says so.
void DrawScreen(const Code& c, const Screen& s)
{
    c.run(mvl_Script_draw_black, 0.8);
    c.run(mvl_Script_show_zh_text, 160, 24, s.heading, kCentre, kOrange);
    const Value sel = c[v_sel];
    const bool waiting = c[v_input].get().truthy();
    const Code::Target in = Input(c);
    for (int i = 0; i < s.count; ++i) {
        const double y = kRowsTop + kRowHeight * i;
        const bool selected = sel == i;
        const double label = selected ? kGreen : kWhite;
        const double binding = !selected ? kWhite : waiting ? kYellow : kGreen;
        c.run(mvl_Script_show_zh_text, kLabelX, y, in[v_sstr][i + s.firstLabel], kLeft, label);
        c.run(mvl_Script_show_en_text, kBindingX, y + kBindingDrop, c.invoke(in[s.name], c[v_tempcode][i]), kLeft, binding);
    }
    const double resetY = kRowsTop + kRowHeight * s.count + kResetGap;
    c.run(mvl_Script_show_zh_text, kLabelX, resetY, kResetRow, kLeft, sel == s.count ? kGreen : kWhite);
    c.run(mvl_Script_show_zh_text, kLabelX, resetY + kRowHeight, kBack, kLeft, sel == s.count + 1 ? kGreen : kWhite);
    if (sel < s.count) c.run(mvl_Script_show_zh_text, 160, s.helpY, waiting ? kHelpWaiting : s.helpBrowsing, kCentre, kRed);
    else if (sel == s.count) c.run(mvl_Script_show_zh_text, 160, s.helpY, kHelpReset, kCentre, kRed);
    if (in[v_save_failed].get().truthy()) c.run(mvl_Script_show_en_text, 160, kNotSavedY, kNotSaved, kCentre, kRed);
}

// ---- the title ----

// The intro: y rises to ystart, then picture A slides right to 212, then picture B left to 114.
void IntroStep(const Code& c)
{
    const Value sel = c[v_sel];
    if (sel == 0) {
        c[v_y] -= kSlide;
        if (c[v_y] <= c[v_ystart]) {
            c[v_y] = c[v_ystart];
            c[v_sel] = 1;
        }
    } else if (sel == 1) {
        c[v_ax] += kSlide;
        if (c[v_ax] >= kRestA) {
            c[v_ax] = kRestA;
            c[v_sel] = 2;
        }
    } else {
        c[v_bx] -= kSlide;
        if (c[v_bx] <= kRestB) {
            c[v_bx] = kRestB;
            c[v_sel] = 0;
            c[v_step] = kPrompt;
        }
    }
}

void MainMenuConfirm(const Code& c)
{
    const Value sel = c[v_sel];
    if (sel == kStartRow) {
        c[v_step] = kStarting;
        c.invoke(c.at(kAudio)[v_bgm_stop]);
        c.run(mvl_Script_play_sound, kConfirmSound, 5);
        c[v_alarm][0] = kMenuWait;
    } else if (sel == kSettingsRow) {
        c[v_step] = kSettings;
        c[v_sel] = 0;
    } else if (global(v_time) > c[v_about_tm]) {
        c[v_about_failed] = c.call(fn_url_open, kAuthorPage) == 1;
        c[v_about_tm] = global(v_time) + kContactPause;
    }
}

void SettingsConfirm(const Code& c)
{
    const Value sel = c[v_sel];
    if (sel == kKeyboardRow) {
        c[v_step] = kKeyScreen;
        LoadCopy(c, kKeys);
    } else if (sel == kPadRow) {
        if (Input(c)[v_cpad] >= 0) {
            c[v_step] = kPadScreen;
            c[v_sel] = 0;
            LoadCopy(c, kPads);
        } else {
            c[v_step] = kNoPad;
        }
    } else {
        c[v_step] = kMainMenu;
        c[v_sel] = kSettingsRow;
    }
}

// The rows of a three-row menu from pek_y down, the one under the cursor in green.
void DrawMenu(const Code& c, const Var& rows)
{
    for (int i = 0; i <= kLastMenuRow; ++i)
        c.run(mvl_Script_show_zh_text, 160, c[v_pek_y] + kRowHeight * i, rows[i], kCentre, c[v_sel] == i ? kGreen : kWhite);
}

}  // namespace

void mvl_Object_o_title_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_play) = 0;
    c[v_ver] = kVersion;
    c[v_input] = false;
    c[v_options] = Value::Array({kStartGame, kKeySettings, kContact});
    c[v_setup] = Value::Array({kKeyboardSettings, kPadSettings, kBack});
    c[v_sel] = 0;
    c[v_pek_y] = 128;
    c[v_about_tm] = 0;
    c[v_about_failed] = false;
    c[v_y] = 240;
    c[v_ax] = -80;
    c[v_bx] = 320;
    c[v_image_speed] = 0;
    c[v_step] = kIntro;
    c.call(fn_audio_stop_all);
    c.invoke(c.at(kAudio)[v_bgm_play], kTitleMusic);
}

// The prompt's wait ends in the main menu; the start's wait in the stage select.
void mvl_Object_o_title_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kPromptHeld) c[v_step] = kMainMenu;
    else c.call(fn_room_goto, kSelectRoom);
}

// The intro reads no input. After it, confirm acts alone in its step (the cursor stays); the
// waits of steps 2 and 4 cannot be cut short.
void mvl_Object_o_title_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value step = c[v_step];
    if (step == kIntro) {
        IntroStep(c);
        return;
    }
    const Code::Target in = Input(c);
    const bool confirm = c.invoke(in[v_start]).truthy();
    const Value move = c.invoke(in[v_down_one]) - c.invoke(in[v_up_one]);
    if (step == kPrompt) {
        if (confirm) {
            c.run(mvl_Script_play_sound, kConfirmSound, 5);
            c[v_step] = kPromptHeld;
            c[v_alarm][0] = kMenuWait;
        }
    } else if (step == kMainMenu || step == kSettings) {
        if (!confirm) MoveCursor(c, move, kLastMenuRow);
        else if (step == kMainMenu) MainMenuConfirm(c);
        else SettingsConfirm(c);
    } else if (step == kKeyScreen) {
        KeyScreenStep(c, confirm, move);
    } else if (step == kPadScreen) {
        PadScreenStep(c);
    } else if (step == kNoPad) {
        if (confirm) c[v_step] = kSettings;
    }
}

// The pictures, the version from the prompt on, the credit outside the configuration screens and
// the no-pad message, then what the phase shows.
void mvl_Object_o_title_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_sprite, kPictureA, 0, c[v_ax], 24);
    c.call(fn_draw_self);
    c.call(fn_draw_sprite, kPictureB, 0, c[v_bx], 70);
    const Value step = c[v_step];
    if (step > kIntro) c.run(mvl_Script_show_en_text, 248, 84, c[v_ver], kLeft, kRed);
    if (step > kIntro && step < kKeyScreen) {
        if (c[v_about_failed].get().truthy() && global(v_time) <= c[v_about_tm])
            c.run(mvl_Script_show_en_text, 160, 208, kCannotOpen, kCentre, kRed);
        else c.run(mvl_Script_show_en_text, 160, 208, kCreditTitle, kCentre, kWhite);
        c.run(mvl_Script_show_en_text, 160, 220, kCreditPage, kCentre, kWhite);
    }
    if (step == kPrompt || step == kPromptHeld) {
        if (step == kPromptHeld || c.run(mvl_Script_less_time, 50, 25).truthy())
            c.run(mvl_Script_show_zh_text, 160, c[v_pek_y], kPressEnter, kCentre, kWhite);
    } else if (step == kMainMenu || step == kStarting) {
        DrawMenu(c, c[v_options]);
    } else if (step == kSettings || step == kNoPad) {
        DrawMenu(c, c[v_setup]);
        if (step == kNoPad) {
            c.run(mvl_Script_draw_black, 0.8);
            c.run(mvl_Script_show_zh_text, 160, 112, kNoPadMessage, kCentre, kWhite);
        }
    } else if (step == kKeyScreen) {
        DrawScreen(c, kKeys);
    } else if (step == kPadScreen) {
        DrawScreen(c, kPads);
    }
}
