// Gamepad mappings: the mapping line reader and writer, mapped values and the mapping database.
#include "input/gamepad_mapping.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/console.h"
#include "input/input_state.h"

namespace {

// Reads mapping lines into entries, keeps them in one list and works out standard pad values from
// raw ones. Text goes from GamepadMappingDb_AddFile or GamepadMappingDb_AddText through
// GamepadMapping_Parse to the end of g_Input.pads.mappings, which GamepadMappingDb_Find searches
// from the back. The mapping found stays owned by the list; callers pass it with raw arrays to
// getMappedPadValueForMappingInput. A name's place in this table is its key number, so the order
// has to match GamepadMappingKey.
constexpr const char* kKeyNames[kGamepadMappingKeys] = {
    "a",         "b",          "x",      "y",       "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide",  "start",
    "leftstick", "rightstick", "dpup",   "dpdown",  "dpleft",       "dpright",       "leftx",       "+leftx",       "-leftx", "lefty",
    "+lefty",    "-lefty",     "rightx", "+rightx", "-rightx",      "righty",        "+righty",     "-righty",      "back",
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

int32_t FindKey(std::string_view key)
{
    for (int32_t k = 0; k < kGamepadMappingKeys; ++k)
        if (EqualNoCase(key, kKeyNames[k])) return k;
    return -1;
}

// An unknown or empty name counts as Windows, unlike a missing field, which leaves the mapping at
// GAMEPAD_PLATFORM_CURRENT.
int32_t PlatformCode(std::string_view value)
{
    if (EqualNoCase(value, "windows")) return GAMEPAD_PLATFORM_WINDOWS;
    if (EqualNoCase(value, "mac os x")) return GAMEPAD_PLATFORM_MAC;
    if (EqualNoCase(value, "linux")) return GAMEPAD_PLATFORM_LINUX;
    if (EqualNoCase(value, "android")) return GAMEPAD_PLATFORM_ANDROID;
    return GAMEPAD_PLATFORM_WINDOWS;
}

const char* PlatformName(int32_t code)
{
    switch (code) {
        case GAMEPAD_PLATFORM_MAC: return "Mac OS X";
        case GAMEPAD_PLATFORM_ANDROID: return "android";
        case GAMEPAD_PLATFORM_LINUX: return "linux";
        default: return "Windows";
    }
}

// A decimal number as the C library reads one (blanks, a sign, digits; none gives 0), kept within
// 32 bits; *rest is where the reading stopped.
int32_t ReadNumber(std::string_view text, size_t* rest)
{
    // strtol needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string copy(text.substr(0, 32));  // more digits than that only saturate
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(copy.c_str(), &end, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    // For "3~" one character is used, so *rest is 1 and ReadValue finds the "~" there.
    size_t used = static_cast<size_t>(end - copy.c_str());
    // Digits beyond the copied part belong to the number too.
    if (used == copy.size())
        while (used < text.size() && text[used] >= '0' && text[used] <= '9') ++used;
    *rest = used;
    return static_cast<int32_t>(v);
}

// One value ("+a3~", "b2", "h0.4"); false (and the entry unchanged) for a value of another kind.
bool ReadValue(std::string_view value, GamepadMappingEntry* entry)
{
    GamepadMappingEntry e;
    e.flags = 0;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        e.flags = value[0] == '+' ? MAPFLAG_POSITIVE : MAPFLAG_NEGATIVE;
        value.remove_prefix(1);
    }
    if (value.empty()) return false;
    const char kind = value[0];
    value.remove_prefix(1);
    size_t used = 0;
    switch (kind) {
        case 'a':
            e.type = MAPSRC_AXIS;
            e.index = ReadNumber(value, &used);
            // The mark counts only right after the number: "-a2~" gives index 2 and flags 2 | 4 =
            // 6.
            if (used < value.size() && value[used] == '~') e.flags |= MAPFLAG_INVERTED;
            break;
        case 'b':
            e.type = MAPSRC_BUTTON;
            e.index = ReadNumber(value, &used);
            break;
        case 'h': {
            e.type = MAPSRC_HAT;
            e.index = ReadNumber(value, &used);
            const size_t dot = value.find('.', used);
            // For "h0.4" the index is 0 and the mask 4. Without a dot the mask is 0, which no hat
            // position matches, so the entry reads as 0.
            e.hatMask = dot == std::string_view::npos ? 0 : ReadNumber(value.substr(dot + 1), &used);
            break;
        }
        default: return false;
    }
    *entry = e;
    return true;
}

// The activation 0..1 of one source entry, or false when the source does not apply.
bool Activation(const GamepadMappingEntry& e, const float* axes, int32_t axisCount, const float* buttons, int32_t buttonCount,
                const int32_t* hats, int32_t hatCount, float* a)
{
    // False makes getMappedPadValueForMappingInput go on to its next source; true ends its search,
    // even with an activation of 0.
    switch (e.type) {
        case MAPSRC_AXIS: {
            if (e.index < 0 || e.index >= axisCount) {
                *a = 0;
                return true;
            }
            const float v = axes[e.index];
            if (e.flags & MAPFLAG_POSITIVE) {
                // At rest (0) a half still applies; only the opposite side is refused. With -0.4 a
                // "+" entry is passed over and a "-" entry gives 0.4.
                if (v < 0) return false;
                *a = v;
            } else if (e.flags & MAPFLAG_NEGATIVE) {
                if (v > 0) return false;
                *a = -v;
            } else {
                *a = (v + 1) / 2;
            }
            return true;
        }
        case MAPSRC_BUTTON: *a = (e.index >= 0 && e.index < buttonCount) ? buttons[e.index] : 0; return true;
        // One shared bit is enough: a hat reading 3 activates both an entry with mask 1 and one
        // with mask 2, so a diagonal presses two directions.
        case MAPSRC_HAT: *a = (e.index >= 0 && e.index < hatCount && (hats[e.index] & e.hatMask) != 0) ? 1.0f : 0.0f; return true;
        default: OutputConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.type); return false;
    }
}

// Entries of half axes count too, and two keys on one source set the same flag. The array must
// have room for length flags.
void Mark(const GamepadMapping& m, int32_t type, bool* flags, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) flags[i] = false;
    for (const GamepadMappingEntry& e : m.entries)
        if (e.type == type && e.index >= 0 && e.index < length) flags[e.index] = true;
}

// The list holds pointers, so a mapping found earlier stays where it is when the vector grows.
std::vector<std::unique_ptr<GamepadMapping>>& Db() { return g_Input.pads.mappings; }

// The whole file, or false when it is not there.
bool ReadFile(const std::filesystem::path& path, std::string* text)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A script's file name names a file inside the folder it is looked for in: not an absolute path, and
// no ".." step out of it.
bool StaysInside(const char* name)
{
    const std::filesystem::path path(name);
    // A name such as "C:x" on Windows is not absolute, yet its root name can still replace the
    // folder when the two are joined.
    if (path.is_absolute() || path.has_root_name()) return false;
    // Whole parts are compared, so "a..b" passes, while "a/../b" is refused even though it would
    // end inside.
    for (const std::filesystem::path& part : path)
        if (part == "..") return false;
    return true;
}

}  // namespace

const char* GamepadMapping_KeyName(int32_t key) { return key >= 0 && key < kGamepadMappingKeys ? kKeyNames[key] : ""; }

// Cuts GUID and name at the first two commas without checking either, then reads the fields in any
// order. A repeated key keeps its last readable value.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(std::string_view line)
{
    const size_t first = line.find(',');
    if (first == std::string_view::npos) return nullptr;
    const size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos) return nullptr;
    auto m = std::make_unique<GamepadMapping>();
    m->guid = std::string(line.substr(0, first));
    m->name = std::string(line.substr(first + 1, second - first - 1));
    std::string_view rest = line.substr(second + 1);
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view field = rest.substr(0, comma);
        const size_t colon = field.find(':');
        // A trailing comma ends the line here too, as it leaves an empty field behind it.
        if (colon == std::string_view::npos) break;  // a field without a colon ends the list
        const std::string_view key = field.substr(0, colon), value = field.substr(colon + 1);
        if (EqualNoCase(key, "platform")) {
            m->platform = PlatformCode(value);
        } else if (!value.empty()) {
            const int32_t k = FindKey(key);
            if (k >= 0 && !ReadValue(value, &m->entries[k]))
                OutputConsole->Output("Unable to parse gamepad mapping value - %.*s", static_cast<int>(value.size()), value.data());
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return m;
}

// Hat 0 with mask 4 under dpdown is written as "dpdown:h0.4,". GamepadMapping_Parse accepts the
// comma left at the end.
std::string GamepadMapping_ToText(const GamepadMapping& m)
{
    std::string out = m.guid + "," + m.name + ",platform:" + PlatformName(m.platform) + ",";
    for (int32_t k = 0; k < kGamepadMappingKeys; ++k) {
        const GamepadMappingEntry& e = m.entries[k];
        if (e.type == MAPSRC_NONE) continue;
        out += kKeyNames[k];
        out += ':';
        switch (e.type) {
            case MAPSRC_AXIS: out.append(1, 'a').append(std::to_string(e.index)); break;
            case MAPSRC_BUTTON: out.append(1, 'b').append(std::to_string(e.index)); break;
            case MAPSRC_HAT: out.append(1, 'h').append(std::to_string(e.index)).append(1, '.').append(std::to_string(e.hatMask)); break;
            default: break;
        }
        out += ',';
    }
    return out;
}

// For a full axis the halves are tried before the axis itself. With "+leftx:+a0" and "-leftx:-a0",
// a raw -0.6 is refused by the first half, activates the second at 0.6 and gives -0.6.
float getMappedPadValueForMappingInput(const GamepadMapping& m, int32_t key, const float* axes, int32_t axisCount, const float* buttons,
                                       int32_t buttonCount, const int32_t* hats, int32_t hatCount)
{
    if (key < 0 || key >= kGamepadMappingKeys) return 0;
    int32_t sources[3] = {key, -1, -1};
    if (key == MAPKEY_LEFTX || key == MAPKEY_LEFTY || key == MAPKEY_RIGHTX || key == MAPKEY_RIGHTY) {
        // Relies on the enum keeping the "+" key one and the "-" key two after its full axis.
        sources[0] = key + 1;
        sources[1] = key + 2;
        sources[2] = key;
    }
    for (int32_t k : sources) {
        if (k < 0) continue;
        const GamepadMappingEntry& e = m.entries[k];
        if (e.type == MAPSRC_NONE) continue;
        float a = 0;
        if (!Activation(e, axes, axisCount, buttons, buttonCount, hats, hatCount, &a)) continue;
        const bool fullAxis = k == MAPKEY_LEFTX || k == MAPKEY_LEFTY || k == MAPKEY_RIGHTX || k == MAPKEY_RIGHTY;
        const bool negativeHalf =
            k == MAPKEY_LEFTX_NEGATIVE || k == MAPKEY_LEFTY_NEGATIVE || k == MAPKEY_RIGHTX_NEGATIVE || k == MAPKEY_RIGHTY_NEGATIVE;
        // Spreads the activation 0..1 over -1..1. An unsigned axis at 0 has activation 0.5 and
        // returns to 0; a button at 0 or 1 gives -1 or 1.
        if (fullAxis) return 2 * a - 1;
        return negativeHalf ? -a : a;
    }
    return 0;
}

void GamepadMapping_MarkAxes(const GamepadMapping& m, bool* flags, int32_t length) { Mark(m, MAPSRC_AXIS, flags, length); }
void GamepadMapping_MarkButtons(const GamepadMapping& m, bool* flags, int32_t length) { Mark(m, MAPSRC_BUTTON, flags, length); }

int32_t GamepadMappingDb_AddText(std::string_view text)
{
    int32_t added = 0;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        // Skips the whole run of line ends, so CRLF and blank lines leave no empty line to parse.
        const size_t next = text.find_first_not_of("\r\n");
        text = next == std::string_view::npos ? std::string_view() : text.substr(next);
        if (line.empty() || line[0] == '#') continue;
        std::unique_ptr<GamepadMapping> m = GamepadMapping_Parse(line);
        if (!m) {
            OutputConsole->Output("Unable to parse mapping string - %.*s\n", static_cast<int>(line.size()), line.data());
            continue;
        }
        m->ownedByDatabase = true;
        // Appended in reading order, so a later line for the same GUID wins in
        // GamepadMappingDb_Find.
        Db().push_back(std::move(m));
        ++added;
    }
    return added;
}

void GamepadMappingDb_SetFolders(const std::string& saveFolder, const std::string& bundleFolder)
{
    g_Input.pads.saveFolder = saveFolder;
    g_Input.pads.bundleFolder = bundleFolder;
}

int32_t GamepadMappingDb_AddFile(const char* name)
{
    if (!name || !*name || !StaysInside(name)) return 0;
    std::string text;
    for (const std::string* folder : {&g_Input.pads.saveFolder, &g_Input.pads.bundleFolder}) {
        if (folder->empty()) continue;
        // The first folder that has the file ends the search, even when no line in it parses; the
        // two files are never merged.
        if (ReadFile(std::filesystem::path(*folder) / name, &text)) return GamepadMappingDb_AddText(text);
    }
    return 0;
}

// Searching from the back lets the newest line win. The pointer belongs to the database and is
// good until GamepadMappingDb_Clear.
const GamepadMapping* GamepadMappingDb_Find(const uint8_t guid[16])
{
    const std::string text = Gamepad_GuidText(guid);
    for (auto it = Db().rbegin(); it != Db().rend(); ++it)
        if ((*it)->platform == GAMEPAD_PLATFORM_CURRENT && EqualNoCase((*it)->guid, text)) return it->get();
    return nullptr;
}

// Lines of all platforms are included. This is the reverse of the adding order, so reading the
// text into an empty database would make the oldest line of a GUID win.
std::string GamepadMappingDb_AllText()
{
    std::string out;
    for (auto it = Db().rbegin(); it != Db().rend(); ++it) out += GamepadMapping_ToText(**it) + "\n";
    return out;
}

int32_t GamepadMappingDb_Count() { return static_cast<int32_t>(Db().size()); }

void GamepadMappingDb_Clear() { Db().clear(); }

// Two digits per byte, high half first, bytes in their given order: 0x3F becomes "3f".
// GamepadMappingDb_Find compares this text with the GUID field of a line.
std::string Gamepad_GuidText(const uint8_t guid[16])
{
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kHex[guid[i] >> 4];
        text[2 * i + 1] = kHex[guid[i] & 15];
    }
    return text;
}
