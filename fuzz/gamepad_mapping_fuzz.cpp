// libFuzzer target: gamepad mapping text over arbitrary bytes. Every line is read as the database
// reads it; what parses is written, read again and written again, which must give the same line,
// and every key's mapped value over a few raw states must be a number from -1 to 1.
// Seeds: mapping lines of the kinds the readers meet, written into the first corpus folder when it
// is empty.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.h"
#include "corpus_seeds.h"
#include "input/gamepad_mapping.h"
#include "input/io.h"

namespace {

DummyConsole g_quiet;

std::vector<std::pair<std::string, std::string>> Seeds()
{
    return {
        {"plain", "03000000300f00000a01000000000000,My Pad,a:b2,b:b1,platform:Windows,"},
        {"full",
         "030000005e0400008e02000010010000,Pad,a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,start:b7,leftstick:b9,"
         "rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
         "leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,platform:Linux,"},
        {"halves", "# comment\r\ng,n,+leftx:+a0,-leftx:-a0~,dpup:-a1,LeftY:a7~,misc1:b15\ng,n,a:z3,junk,b:b1\n"},
        {"short", "guid,name\nguid,name,\n,,"},
    };
}

bool InRange(float v) { return std::isfinite(v) && v >= -1.0f && v <= 1.0f; }

void CheckMapped(const GamepadMapping& m)
{
    const float axes[3][4] = {{0, 0, 0, 0}, {-1, 1, -0.5f, 0.25f}, {1, -1, 0.75f, -0.25f}};
    const float buttons[3][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}};
    const int32_t hats[3][2] = {{0, 0}, {9, 2}, {15, 4}};
    for (int s = 0; s < 3; ++s)
        for (int32_t key = 0; key < kGamepadMappingKeys; ++key)
            if (!InRange(getMappedPadValueForMappingInput(m, key, axes[s], 4, buttons[s], 4, hats[s], 2))) std::abort();
    bool flags[64];
    GamepadMapping_MarkAxes(m, flags, 64);
    GamepadMapping_MarkButtons(m, flags, 64);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Line by line as the database splits text; a line with a break in it is not a line.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (const auto m = GamepadMapping_Parse(text.substr(start, end - start))) {
            CheckMapped(*m);
            const std::string first = GamepadMapping_ToText(*m);
            const auto again = GamepadMapping_Parse(first);
            // A name or GUID with a comma of its own does not survive the trip; everything else does.
            if (m->guid.find(',') == std::string::npos && m->name.find(',') == std::string::npos) {
                if (!again || GamepadMapping_ToText(*again) != first) std::abort();
            }
        }
        start = end + 1;
    }
    GamepadMappingDb_AddText(text);
    if (GamepadMappingDb_Count() > 10000) IO_ResetState();
    return 0;
}
