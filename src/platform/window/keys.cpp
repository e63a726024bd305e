// Translation of SDL keys into the virtual-key codes the game uses.
#include "platform/window/keys.h"

#include <SDL2/SDL_keycode.h>

namespace {

// Virtual-key codes of the keys outside the letters and digits.
struct KeyRow {
    SDL_Keycode key;
    int32_t vk;
};

// Searched from the top, first match wins. Several keys may share a code, as both Enter keys do
// with 0x0D. Ctrl, Alt, letters and digits are settled before the search and so have no rows; the
// rows for the keypad's digits and decimal point are reached only with NumLock on.
constexpr KeyRow kKeys[] = {
    {SDLK_BACKSPACE, 0x08},   {SDLK_TAB, 0x09},         {SDLK_CLEAR, 0x0C},        {SDLK_RETURN, 0x0D},       {SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14},    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},    {SDLK_END, 0x23},         {SDLK_HOME, 0x24},         {SDLK_LEFT, 0x25},         {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},       {SDLK_DOWN, 0x28},        {SDLK_SELECT, 0x29},       {SDLK_EXECUTE, 0x2B},      {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},      {SDLK_HELP, 0x2F},         {SDLK_LGUI, 0x5B},         {SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, 0x5D}, {SDLK_SLEEP, 0x5F},       {SDLK_KP_0, 0x60},         {SDLK_KP_1, 0x61},         {SDLK_KP_2, 0x62},
    {SDLK_KP_3, 0x63},        {SDLK_KP_4, 0x64},        {SDLK_KP_5, 0x65},         {SDLK_KP_6, 0x66},         {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},        {SDLK_KP_9, 0x69},        {SDLK_KP_MULTIPLY, 0x6A},  {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},
    {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DECIMAL, 0x6E},  {SDLK_KP_DIVIDE, 0x6F},    {SDLK_F1, 0x70},           {SDLK_F2, 0x71},
    {SDLK_F3, 0x72},          {SDLK_F4, 0x73},          {SDLK_F5, 0x74},           {SDLK_F6, 0x75},           {SDLK_F7, 0x76},
    {SDLK_F8, 0x77},          {SDLK_F9, 0x78},          {SDLK_F10, 0x79},          {SDLK_F11, 0x7A},          {SDLK_F12, 0x7B},
    {SDLK_F13, 0x7C},         {SDLK_F14, 0x7D},         {SDLK_F15, 0x7E},          {SDLK_F16, 0x7F},          {SDLK_F17, 0x80},
    {SDLK_F18, 0x81},         {SDLK_F19, 0x82},         {SDLK_F20, 0x83},          {SDLK_F21, 0x84},          {SDLK_F22, 0x85},
    {SDLK_F23, 0x86},         {SDLK_F24, 0x87},         {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},   {SDLK_LSHIFT, 0x10},
    {SDLK_RSHIFT, 0x10},      {SDLK_AUDIOMUTE, 0xAD},   {SDLK_VOLUMEDOWN, 0xAE},   {SDLK_VOLUMEUP, 0xAF},     {SDLK_AUDIONEXT, 0xB0},
    {SDLK_AUDIOPREV, 0xB1},   {SDLK_AUDIOSTOP, 0xB2},   {SDLK_AUDIOPLAY, 0xB3},    {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},
    {SDLK_PLUS, 0xBB},        {SDLK_COMMA, 0xBC},       {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},   {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
    {SDLK_CANCEL, 0x03},      {SDLK_SEPARATOR, 0x6C},   {SDLK_KP_COMMA, 0x6C},     {SDLK_SYSREQ, 0x2C},       {SDLK_AC_BACK, 0xA6},
    {SDLK_AC_FORWARD, 0xA7},  {SDLK_AC_REFRESH, 0xA8},  {SDLK_AC_STOP, 0xA9},      {SDLK_AC_SEARCH, 0xAA},    {SDLK_AC_BOOKMARKS, 0xAB},
    {SDLK_AC_HOME, 0xAC},     {SDLK_MAIL, 0xB4},        {SDLK_MEDIASELECT, 0xB5},  {SDLK_APP1, 0xB6},         {SDLK_APP2, 0xB7},
    {SDLK_CRSEL, 0xF7},       {SDLK_EXSEL, 0xF8},
};

// The keypad with NumLock off: 0-9 and the decimal point.
constexpr int32_t kKeypadNavigation[11] = {0x2D, 0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2E};

// Returns 0 for keys that NumLock does not affect, including the keypad's operators, which then go
// through the ordinary lookup.
int32_t KeypadWithoutNumLock(int32_t keycode)
{
    if (keycode == SDLK_KP_0) return kKeypadNavigation[0];
    // SDL numbers the keypad 1 to 9 in a row with 0 after the 9, hence the separate test for 0.
    // Keypad 7 gives index 6 + 1 = 7, which holds 0x24, Home.
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return kKeypadNavigation[keycode - SDLK_KP_1 + 1];
    if (keycode == SDLK_KP_PERIOD || keycode == SDLK_KP_DECIMAL) return kKeypadNavigation[10];
    return 0;
}

// Keys taken by position when the layout gives them a character the table does not know.
struct ScanRow {
    SDL_Scancode scan;
    int32_t vk;
};

// Codes by place on a US keyboard. The two non-US rows cover keys that a US keyboard lacks.
constexpr ScanRow kScans[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_COMMA, 0xBC},      {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},    {SDL_SCANCODE_SLASH, 0xBF},        {SDL_SCANCODE_GRAVE, 0xC0},      {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
};

int32_t ByScancode(int32_t scancode)
{
    // Letter scancodes run from A to Z and virtual-key codes of letters are the ASCII capitals, so
    // the distance from A carries over: Q is 16 places on, 'A' + 16. The digits have 0 after 9, as
    // on the keypad.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    for (const ScanRow& row : kScans) {
        if (row.scan == scancode) return row.vk;
    }
    return 0;
}

}  // namespace

// Tries the modifiers, then the keypad without NumLock, letters and digits, the key table and last
// the scancode. Only as many entries of codes are written as the returned count, so the caller
// must not read past it.
int Window_VirtualKeysFromSdl(int32_t keycode, int32_t scancode, bool numLock, int32_t codes[2])
{
    switch (keycode) {
        case SDLK_LCTRL:
            codes[0] = 17;
            codes[1] = 0xA2;
            return 2;
        case SDLK_RCTRL:
            codes[0] = 17;
            codes[1] = 0xA3;
            return 2;
        case SDLK_LALT:
            codes[0] = 18;
            codes[1] = 0xA4;
            return 2;
        case SDLK_RALT:
            codes[0] = 18;
            codes[1] = 0xA5;
            return 2;
        default: break;
    }
    // Has to come before the table search, which would give the keypad digits their NumLock codes.
    // 0 serves as "not found yet" throughout, as no table holds it as a code.
    int32_t vk = numLock ? 0 : KeypadWithoutNumLock(keycode);
    if (vk != 0) {
        // taken from the keypad table
    } else if (keycode >= SDLK_a && keycode <= SDLK_z) {
        // SDL names letter keys by their lower-case character, virtual-key codes by the capital:
        // 'd' is 100 - 97 + 65 = 68, 'D'.
        vk = 'A' + (keycode - SDLK_a);
    } else if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        // Digit keycodes are ASCII, the same numbers as their virtual-key codes.
        vk = keycode;
    } else {
        for (const KeyRow& row : kKeys) {
            if (row.key == keycode) {
                vk = row.vk;
                break;
            }
        }
        // Position counts only when the character is unknown. On a French layout the key in the
        // place of 1 types "&", which has no row, so its scancode yields '1'.
        if (vk == 0) vk = ByScancode(scancode);
    }
    if (vk == 0) return 0;
    codes[0] = vk;
    return 1;
}

// Independent of the virtual-key lookup: Escape reports 0x1B there and also types character 27
// here. Depends on the keycode alone, so neither NumLock nor held modifiers alter the result.
int32_t Window_ControlCharFromSdl(int32_t keycode)
{
    switch (keycode) {
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        case SDLK_ESCAPE: return 27;
        default: return 0;
    }
}
