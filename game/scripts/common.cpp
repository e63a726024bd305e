// The script file `common`: window size, text, instance creation, drawing, sounds and timing
// shortcuts shared by every object.
#include <array>
#include <tuple>

#include "game/link/entries.h"
#include "game/scripts/binder.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

constexpr double kWhite = 16777215;
constexpr double kBlack = 0;
constexpr double kDegToRad = 0.017453292519943295;

// A window size hot key (F1 to F4) and the client size it asks for.
struct SizeKey {
    double key, width, height;
};
constexpr SizeKey kSizeKeys[] = {{112, 320, 240}, {113, 640, 480}, {114, 960, 720}, {115, 1280, 960}};

// A filled black rectangle at the alpha; the draw alpha is 1 afterwards, whatever it was.
void Black(const Code& c, const Value& alpha, const Value& left, const Value& top)
{
    c.call(fn_draw_set_alpha, alpha);
    c.call(fn_draw_rectangle_color, left, top, left + kViewWidth, top + kViewHeight, kBlack, kBlack, kBlack, kBlack, false);
    c.call(fn_draw_set_alpha, 1);
}

// A sound effect never overlaps itself: every voice of the sound stops before the new one starts.
void Play(const Code& c, const Value& sound, const Value& priority, bool loop)
{
    c.call(fn_audio_stop_sound, sound);
    c.call(fn_audio_play_sound, sound, priority, loop);
}

// The text scripts: o_view (object 47) holds the two fonts, `en` and `zh`.
constexpr double kDisplay = 47;
const Text kEmpty{""};
const Text kZero{"0"};
// The defaults of the optional arguments after x, y and text: alignment, colour, (shadow colour,)
// x scale, y scale, angle.
constexpr double kPlainDefaults[] = {0, kWhite, 1, 1, 0};
constexpr double kShadowDefaults[] = {0, kWhite, kBlack, 1, 1, 0};

// One draw of the text in the current font and alignment: one colour at all four corners, opaque.
void DrawText(const Code& c, const Value& x, const Value& y, const Value& text, const Value& xscale, const Value& yscale,
              const Value& angle, const Value& colour)
{
    c.call(fn_draw_text_transformed_color, x, y, text, xscale, yscale, angle, colour, colour, colour, colour, 1);
}

// A font variant: x, y and text, then the optional arguments, each of which takes its default when
// it is left out or undefined; the font is o_view's, read at every call; arguments past the base
// form's are dropped.
template <size_t Optional>
void ShowInFont(const Script& c, const CodeLinkVariable& font, ScriptFunction base, const double (&defaults)[Optional])
{
    std::array<Value, 3 + Optional> slots;
    for (size_t i = 0; i < slots.size(); ++i) slots[i] = c.arg(static_cast<int>(i));
    for (size_t i = 0; i < Optional; ++i)
        if (slots[3 + i] == Value()) slots[3 + i] = defaults[i];
    c.call(fn_draw_set_font, c.at(kDisplay)[font]);
    std::apply([&](const auto&... a) { c.run(base, a...); }, slots);
}

}  // namespace

// Run every step by o_view: the first of F1 to F4 pressed this step sets the window's size.
RValue& mvl_Script_window_size(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_window_size");
    for (const SizeKey& k : kSizeKeys) {
        if (c.call(fn_keyboard_check_pressed, k.key).truthy()) {
            c.call(fn_window_set_size, k.width, k.height);
            break;
        }
    }
    return c.ret();
}

// The number's text with zeros in front up to `width` characters; the zeros go before a minus sign,
// and a longer text is kept whole.
RValue& mvl_Script_num_string(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_num_string");
    const Value text = c.call(fn_string, c.arg(0));
    Value pad = kEmpty;
    const Value missing = c.arg(1) - c.call(fn_string_length, text);
    if (missing > 0) pad = c.call(fn_string_repeat, kZero, missing);
    return c.ret(pad + text);
}

// The base forms draw in the current font and take every argument.
RValue& mvl_Script_show_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_text");
    c.call(fn_draw_set_halign, c.arg(3));
    DrawText(c, c.arg(0), c.arg(1), c.arg(2), c.arg(5), c.arg(6), c.arg(7), c.arg(4));
    return c.ret();
}

// Three shadow copies one text pixel right, down and diagonal (the offsets do not turn with the
// angle), then the text over them.
RValue& mvl_Script_show_shadow_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_shadow_text");
    const Value x = c.arg(0), y = c.arg(1), text = c.arg(2), colour = c.arg(4), shadow = c.arg(5);
    const Value xscale = c.arg(6), yscale = c.arg(7), angle = c.arg(8);
    c.call(fn_draw_set_halign, c.arg(3));
    DrawText(c, x + xscale, y, text, xscale, yscale, angle, shadow);
    DrawText(c, x, y + yscale, text, xscale, yscale, angle, shadow);
    DrawText(c, x + xscale, y + yscale, text, xscale, yscale, angle, shadow);
    DrawText(c, x, y, text, xscale, yscale, angle, colour);
    return c.ret();
}

RValue& mvl_Script_show_en_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_en_text");
    ShowInFont(c, v_en, mvl_Script_show_text, kPlainDefaults);
    return c.ret();
}

RValue& mvl_Script_show_zh_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_zh_text");
    ShowInFont(c, v_zh, mvl_Script_show_text, kPlainDefaults);
    return c.ret();
}

RValue& mvl_Script_show_en_shadow_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_en_shadow_text");
    ShowInFont(c, v_en, mvl_Script_show_shadow_text, kShadowDefaults);
    return c.ret();
}

RValue& mvl_Script_show_zh_shadow_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_show_zh_shadow_text");
    ShowInFont(c, v_zh, mvl_Script_show_shadow_text, kShadowDefaults);
    return c.ret();
}

// The one way the game creates instances: always at depth 0 (objects that draw elsewhere set their
// own depth).
RValue& mvl_Script_create(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_create");
    return c.ret(c.call(fn_instance_create_depth, c.arg(0), c.arg(1), 0, c.arg(2)));
}

// A sprite frame with the caller's scales, unrotated, white and opaque; a negative sub-image is
// the caller's own image_index.
RValue& mvl_Script_draw_spr(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_draw_spr");
    c.call(fn_draw_sprite_ext, c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), 0, kWhite, 1);
    return c.ret();
}

RValue& mvl_Script_play_sound(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_play_sound");
    Play(c, c.arg(0), c.arg(1), false);
    return c.ret();
}

RValue& mvl_Script_play_sound_loop(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_play_sound_loop");
    Play(c, c.arg(0), c.arg(1), true);
    return c.ret();
}

// A blink from the game clock: true on the first `length` steps of every `period`.
RValue& mvl_Script_less_time(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_less_time");
    return c.ret(global(v_time) % c.arg(0) < c.arg(1));
}

// A looping frame number from the game clock: each frame lasts `length` steps of every `period`.
RValue& mvl_Script_num_time(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_num_time");
    return c.ret(c.floor(global(v_time) % c.arg(0) / c.arg(1)));
}

// Darkens the whole GUI (320 x 240).
RValue& mvl_Script_draw_black(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_draw_black");
    Black(c, c.arg(0), 0, 0);
    return c.ret();
}

// Darkens the camera's view, in room coordinates.
RValue& mvl_Script_draw_black_view(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_draw_black_view");
    const Value left = CameraX(c), top = CameraY(c);
    Black(c, c.arg(0), left, top);
    return c.ret();
}

// A sine between low and high, driven by the caller's swing_time: one degree every `rate` units,
// starting `phase` degrees in.
RValue& mvl_Script_swing(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_swing");
    const Value low = c.arg(0), high = c.arg(1), phase = c.arg(2), rate = c.arg(3);
    const Value half = (high - low) / 2;
    const Value angle = c.call(fn_floor, c[v_swing_time] / rate) % 360;
    return c.ret(low + half + half * c.call(fn_sin, (phase + angle) * kDegToRad));
}

RValue& mvl_Script_background_x(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_background_x");
    c.call(fn_layer_x, c.call(fn_layer_get_id, c.arg(0)), c.arg(1));
    return c.ret();
}

RValue& mvl_Script_background_y(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_background_y");
    c.call(fn_layer_y, c.call(fn_layer_get_id, c.arg(0)), c.arg(1));
    return c.ret();
}

// collision_rectangle that never finds the caller.
RValue& mvl_Script_coll_rect(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_coll_rect");
    return c.ret(c.call(fn_collision_rectangle, c.arg(0), c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), true));
}

// `background_x` and `background_y` are the names of built-in variables of the runner, so their
// scripts stay unbound (callable directly); the other eighteen are bound.
RValue& mvl_GlobalScript_common(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_common");
    BindScripts(c, {{v_window_size, mvl_Script_window_size},
                    {v_num_string, mvl_Script_num_string},
                    {v_show_text, mvl_Script_show_text},
                    {v_show_en_text, mvl_Script_show_en_text},
                    {v_show_zh_text, mvl_Script_show_zh_text},
                    {v_show_shadow_text, mvl_Script_show_shadow_text},
                    {v_show_en_shadow_text, mvl_Script_show_en_shadow_text},
                    {v_show_zh_shadow_text, mvl_Script_show_zh_shadow_text},
                    {v_create, mvl_Script_create},
                    {v_draw_spr, mvl_Script_draw_spr},
                    {v_play_sound, mvl_Script_play_sound},
                    {v_play_sound_loop, mvl_Script_play_sound_loop},
                    {v_less_time, mvl_Script_less_time},
                    {v_num_time, mvl_Script_num_time},
                    {v_draw_black, mvl_Script_draw_black},
                    {v_draw_black_view, mvl_Script_draw_black_view},
                    {v_swing, mvl_Script_swing},
                    {v_coll_rect, mvl_Script_coll_rect}});
    return c.ret();
}
