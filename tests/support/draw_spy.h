#pragma once
// A record of the drawing built-ins (and the shader switches) that game code calls: each named
// built-in is replaced by one that notes its name and arguments and then draws as before. Install
// it after the harness has loaded the game (the harness registers the built-ins afresh each time).
// A text argument is noted as its text (and 0 among the numbers); a text draw also notes the
// horizontal alignment in force.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/code/value.h"
#include "script/builtins.h"

namespace draw_spy {

struct Call {
    std::string name;
    std::vector<double> args;
    std::string text;
    double halign = 0;
};

inline std::vector<Call> g_calls;
// The alignment the last draw_set_halign set.
inline double g_halign = 0;

constexpr const char* kSpied[] = {"draw_sprite",          "draw_sprite_ext",  "draw_sprite_part",
                                  "draw_sprite_stretched", "draw_self",       "draw_rectangle_color",
                                  "draw_set_alpha",        "draw_text_transformed_color",
                                  "draw_set_halign",       "shader_set",      "shader_reset"};
constexpr int kSpiedCount = sizeof(kSpied) / sizeof(kSpied[0]);
inline BuiltinRoutine g_original[kSpiedCount] = {};

template <int N>
void Spy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Call call;
    call.name = kSpied[N];
    for (int i = 0; i < argc; ++i) {
        const game::Value v(args[i]);
        if (v.isString()) call.text = v.text();
        call.args.push_back(v.isString() ? 0 : v.real());
    }
    if (call.name == "draw_set_halign" && argc > 0) g_halign = call.args[0];
    call.halign = g_halign;
    g_calls.push_back(std::move(call));
    g_original[N](result, self, other, argc, args);
}

template <int... N>
void InstallAll(std::integer_sequence<int, N...>)
{
    ((Code_Function_GetRow(
          [] {
              int32_t id = -1;
              Code_Function_Find(kSpied[N], &id);
              return id;
          }(),
          nullptr, &g_original[N], nullptr),
      Code_Function_Replace(kSpied[N], &Spy<N>)),
     ...);
}

// Replaces the drawing built-ins and clears the record.
inline void Install()
{
    g_calls.clear();
    g_halign = 0;
    InstallAll(std::make_integer_sequence<int, kSpiedCount>{});
    for (BuiltinRoutine r : g_original) EXPECT_NE(r, nullptr);
}

// The recorded calls of one built-in whose first argument (a sprite) is `first`; any first
// argument when `first` is negative.
inline std::vector<std::vector<double>> Calls(const std::string& name, double first = -1)
{
    std::vector<std::vector<double>> out;
    for (const Call& c : g_calls)
        if (c.name == name && (first < 0 || (!c.args.empty() && c.args[0] == first))) out.push_back(c.args);
    return out;
}

// The recorded text draws, in order.
inline std::vector<Call> Texts()
{
    std::vector<Call> out;
    for (const Call& c : g_calls)
        if (c.name == "draw_text_transformed_color") out.push_back(c);
    return out;
}

// The first recorded text draw of `text`, or null.
inline const Call* FindText(const std::string& text)
{
    for (const Call& c : g_calls)
        if (c.name == "draw_text_transformed_color" && c.text == text) return &c;
    return nullptr;
}

}  // namespace draw_spy
