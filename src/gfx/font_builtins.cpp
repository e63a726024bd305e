// The font and text built-ins: the text draw rows and the text state, string measuring, font
// information and the distance-field switches (graphics family), and the font table rows that
// create, query and delete fonts (resource family).
#include "gfx/font_builtins.h"

#include <string>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/utf8.h"
#include "gfx/draw_shapes.h"
#include "gfx/font.h"
#include "gfx/font_internal.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/texture_table.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/object_model.h"

namespace {

// Every handler below has the same shape: it takes its script arguments by position through these
// short readers, hands them to the text module or the font table, and writes its answer into
// `result`. Handlers that only draw or set state leave `result` unnamed and unwritten.
float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }
// Colours come in as signed 32-bit numbers and are only reinterpreted, so the bit pattern is kept:
// -1 becomes 0xFFFFFFFF.
uint32_t C(int argc, RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(argc, args, i)); }
bool B(int argc, RValue* args, int i) { return Arg_GetBool(argc, args, i); }
// The text stays valid through the call: the argument's own, or scratch text kept for the frame.
const char* S(int argc, RValue* args, int i) { return Arg_GetString(argc, args, i); }
void Real(RValue& result, double v) { RValue_FromReal(&result, v); }
// Truth values go back to the script as the reals 1 and 0, not as a boolean kind; the `bold` and
// `italic` members of font_get_info use AddBool instead.
void Bool(RValue& result, bool v) { RValue_FromReal(&result, v ? 1.0 : 0.0); }

// ---- text drawing and state ----

void F_DrawText(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The two -1 values fill the slots for line separation and wrap width, which the "ext" form
    // takes from arguments 3 and 4. Each plain and ext pair below shares one text function in this
    // way.
    GR_Text_Draw(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), -1, -1);
}
void F_DrawTextExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Text_Draw(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), I(argc, args, 3), I(argc, args, 4));
}
void F_DrawTextColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Arguments 3 to 6 are the four corner colours and 7 is the alpha. In the ext form separation
    // and width come in between, so the same values move up by two, to 5 to 8 and 9.
    GR_Text_DrawColour(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), -1, -1, C(argc, args, 3), C(argc, args, 4),
                       C(argc, args, 5), C(argc, args, 6), F(argc, args, 7));
}
void F_DrawTextExtColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Text_DrawColour(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), I(argc, args, 3), I(argc, args, 4), C(argc, args, 5),
                       C(argc, args, 6), C(argc, args, 7), C(argc, args, 8), F(argc, args, 9));
}
void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Arguments 3 to 5 are x scale, y scale and angle; the ext form has them at 5 to 7.
    GR_Text_DrawTransformed(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), -1, -1, F(argc, args, 3), F(argc, args, 4),
                            F(argc, args, 5));
}
void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Text_DrawTransformed(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), I(argc, args, 3), I(argc, args, 4),
                            F(argc, args, 5), F(argc, args, 6), F(argc, args, 7));
}
void F_DrawTextTransformedColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Text_DrawTransformedColour(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), -1, -1, F(argc, args, 3), F(argc, args, 4),
                                  F(argc, args, 5), C(argc, args, 6), C(argc, args, 7), C(argc, args, 8), C(argc, args, 9),
                                  F(argc, args, 10));
}
void F_DrawTextExtTransformedColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The longest argument list: position and text at 0 to 2, separation and width at 3 and 4,
    // scales and angle at 5 to 7, colours at 8 to 11, alpha at 12. A change of order here must be
    // matched in the three shorter forms, which leave out groups but keep this sequence.
    GR_Text_DrawTransformedColour(F(argc, args, 0), F(argc, args, 1), S(argc, args, 2), I(argc, args, 3), I(argc, args, 4),
                                  F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), C(argc, args, 8), C(argc, args, 9),
                                  C(argc, args, 10), C(argc, args, 11), F(argc, args, 12));
}
void F_DrawSetFont(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Text_SetFont(I(argc, args, 0)); }
void F_DrawGetFont(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Text_GetFont()); }
void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Text_SetHAlign(I(argc, args, 0)); }
void F_DrawGetHAlign(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Text_GetHAlign()); }
void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Text_SetVAlign(I(argc, args, 0)); }
void F_DrawGetVAlign(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Text_GetVAlign()); }

// ---- measuring ----

void F_StringWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Text_Width(S(argc, args, 0), -1));
}
void F_StringWidthExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = S(argc, args, 0);
    I(argc, args, 1);  // the separation does not change a width
    Real(result, GR_Text_Width(text, I(argc, args, 2)));
}
void F_StringHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, GR_Text_Height(S(argc, args, 0), -1, -1));
}
void F_StringHeightExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = S(argc, args, 0);
    // Height needs both values, unlike width: the separation sets the distance between lines and
    // the width decides where lines break.
    Real(result, GR_Text_Height(text, I(argc, args, 1), I(argc, args, 2)));
}

// ---- font information ----

constexpr const char* kNoTexture = "trying to get texture from non-existing font";

// The page position of a font's texture handle: the entry's x and y when the handle is a page entry.
const TexturePageEntry* PageOf(const CFontMV& f)
{
    const intptr_t h = f.GetTexture();
    // GetTexture gives either a small table id or the address of a page entry, and this comparison
    // tells them apart. With 40 textures, id 12 is not above the count and gives null, while an
    // entry's address is far above it and gives the sheet. Null therefore means that glyph cells
    // already count from the texture's own corner.
    if (h == -1 || h <= GR_Texture_Count()) return nullptr;
    return f.sheet;
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    // On a missing font the error is reported and `result` stays as the caller passed it in.
    if (!f) {
        Error_Report("%s", kNoTexture);
        return;
    }
    // The value is filled in by hand as a pointer kind because the handle may be an address. A
    // font without a sheet puts its texture id into the same field, so the kind alone does not say
    // which of the two a script holds.
    result.kind = KIND_PTR;
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(f->GetTexture());
}

void F_FontGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    if (!f) {
        Error_Report("%s", kNoTexture);
        return;
    }
    // The whole texture is the answer for a font that owns its texture, and also for a sheet whose
    // texture row is missing or has no size yet; the size test below keeps the divisions away from
    // zero.
    double uv[4] = {0, 0, 1, 1};
    const TexturePageEntry* e = f->GetTexture() != 0 ? PageOf(*f) : nullptr;
    if (e) {
        if (const TextureEntry* row = GR_Texture_Find(e->textureId); row && row->textureWidth > 0 && row->textureHeight > 0) {
            const double tw = row->textureWidth, th = row->textureHeight;
            // The corners are left, top, right, bottom as fractions of the page. An entry at 256,
            // 128 with a crop of 512 by 256 on a 1024 by 1024 page gives 0.25, 0.125, 0.75, 0.375.
            // The sizes are held as doubles so that no division is done in integers.
            uv[0] = e->x / tw, uv[1] = e->y / th, uv[2] = (e->x + e->cropWidth) / tw, uv[3] = (e->y + e->cropHeight) / th;
        }
    }
    RValue_SetNewArray(&result, g_pCurrentSelf);
    // The array must have its four items before they are written, since the loop stores straight
    // into `items`.
    result.arr->Resize(4);
    for (int i = 0; i < 4; ++i) RValue_FromReal(&result.arr->items[i], uv[i]);
}

// Makes a plain struct in a local value. The caller owns that value and has to free it once it has
// been added to its parent, as font_get_info does for each glyph entry and for the glyph table.
void NewStruct(RValue* out)
{
    RValue_InitUnset(out);
    Struct_Create(*out);
    Struct_InitPlainObject(out->obj);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CFontMV* f = Font_Get(I(argc, args, 0));
    // A missing font is not an error here: the call returns quietly with `result` untouched, so
    // scripts can probe an index.
    if (!f) return;
    const TexturePageEntry* page = PageOf(*f);
    // Sheet glyphs store their cell relative to the sheet, so the sheet's place on the page is
    // added to give page coordinates: a cell at 10, 4 in a sheet at 256, 128 is reported as 266,
    // 132. Without a page entry the offset is zero.
    const double px = page ? page->x : 0, py = page ? page->y : 0;
    Struct_Create(result);
    QZObjectBase* info = result.obj;
    Struct_InitPlainObject(info);
    info->AddReal("ascenderOffset", f->ascenderOffset, RVALUE_FLAGS_MEMBER);
    info->AddReal("ascender", f->ascender, RVALUE_FLAGS_MEMBER);
    info->AddReal("size", f->size, RVALUE_FLAGS_MEMBER);
    info->AddReal("spriteIndex", f->sprite, RVALUE_FLAGS_MEMBER);
    info->AddReal("texture", f->DrawTextureId(), RVALUE_FLAGS_MEMBER);
    info->AddString("name", f->name.c_str(), RVALUE_FLAGS_MEMBER);
    info->AddBool("bold", f->bold, RVALUE_FLAGS_MEMBER);
    info->AddBool("italic", f->italic, RVALUE_FLAGS_MEMBER);
    RValue glyphs;
    NewStruct(&glyphs);
    // This has to come before the loop, which walks the records directly and not through GetGlyph;
    // otherwise FreeType glyphs not looked up yet would be listed without their metrics. It does
    // not promise a cache cell, so such a glyph can still show -1, -1 as its x and y.
    f->LoadAllGlyphMetrics();
    for (const FontGlyph* g : f->glyphs) {
        // The member name is the character itself in UTF-8. Codes are 16 bits wide and so need at
        // most three bytes, which leaves room for the terminator: U+25AF becomes E2 96 AF and then
        // 0.
        char key[8];
        char* k = key;
        UTF8_PutChar(&k, g->code);
        *k = 0;
        RValue entry;
        NewStruct(&entry);
        QZObjectBase* e = entry.obj;
        if (f->sprite >= 0) {
            // In a sprite font the record's width field holds the frame index, so that is what
            // "char" reports. The cell, shift and offset members are left out, and the character
            // can be read only from the entry's key.
            e->AddReal("char", g->width, RVALUE_FLAGS_MEMBER);
        } else {
            e->AddReal("char", g->code, RVALUE_FLAGS_MEMBER);
            e->AddReal("x", g->x + px, RVALUE_FLAGS_MEMBER);
            e->AddReal("y", g->y + py, RVALUE_FLAGS_MEMBER);
            e->AddReal("w", g->width, RVALUE_FLAGS_MEMBER);
            e->AddReal("h", g->height, RVALUE_FLAGS_MEMBER);
            e->AddReal("shift", g->shift, RVALUE_FLAGS_MEMBER);
            e->AddReal("offset", g->offset, RVALUE_FLAGS_MEMBER);
            if (g->kerningCount > 0) {
                RValue kerning;
                RValue_InitUnset(&kerning);
                kerning.flags = 0;
                RValue_SetNewArray(&kerning, e);
                // The pairs are laid out flat, preceding character then amount, so two pairs make
                // an array of four numbers. A glyph without kerning has no such member at all, and
                // scripts must test for it.
                kerning.arr->Resize(g->kerningCount * 2);
                for (int i = 0; i < g->kerningCount * 2; ++i) RValue_FromReal(&kerning.arr->items[i], g->Kerning()[i]);
                e->AddRValue("kerning", &kerning, RVALUE_FLAGS_MEMBER);
                RValue_Free(&kerning);
            }
        }
        // The entry is added only when complete, then the local hold on it is released in each
        // round; without that release every glyph would leave a struct behind.
        glyphs.obj->AddRValue(key, &entry, RVALUE_FLAGS_MEMBER);
        RValue_Free(&entry);
    }
    info->AddRValue("glyphs", &glyphs, RVALUE_FLAGS_MEMBER);
    RValue_Free(&glyphs);
}

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CFontMV* f = Font_Get(I(argc, args, 0));
    if (!f) {
        Error_Report("%s", kNoTexture);
        return;
    }
    // The lookup may render a FreeType glyph into the cache, which is what gives it a cell to
    // report. A code the font lacks reports the cell of the U+25AF fallback, and `result` is left
    // alone when that is missing too. A cell can later be reused for another glyph, so the
    // position is not lasting.
    const FontGlyph* g = f->GetGlyph(I(argc, args, 1));
    if (!g) return;
    const TexturePageEntry* page = PageOf(*f);
    Struct_Create(result);
    Struct_InitPlainObject(result.obj);
    result.obj->AddReal("x", g->x + (page ? page->x : 0), RVALUE_FLAGS_MEMBER);
    result.obj->AddReal("y", g->y + (page ? page->y : 0), RVALUE_FLAGS_MEMBER);
}

void F_FontEnableSdf(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CFontMV* f = Font_Get(I(argc, args, 0));
    // The argument is read before the font is checked, so its conversion happens even when the
    // font turns out to be missing.
    const bool on = B(argc, args, 1);
    if (!f) return Error_Report("font_enable_sdf() - font not found");
    // SetSDF relies on its callers for this test, so it must stay ahead of the call.
    if (!f->IsFreeType()) return Error_Report("font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
    f->SetSDF(on);
}

void F_FontGetSdfEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    if (!f) return Error_Report("font_get_sdf_enabled() - font not found");
    Bool(result, f->sdfEnabled);
}

void F_FontSdfSpread(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CFontMV* f = Font_Get(I(argc, args, 0));
    const int32_t spread = I(argc, args, 1);
    if (!f) return Error_Report("font_sdf_spread() - font not found");
    if (!f->IsFreeType()) return Error_Report("font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
    // Both ends are allowed: 2 and 32 pass, 1 and 33 do not. A value outside only prints a message
    // and keeps the old spread, whereas a wrong font or font kind is reported as an error.
    if (spread < 2 || spread > 32) {
        Font_Print("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n", spread, 2, 32);
        return;
    }
    f->SetSDFSpread(spread);
}

void F_FontGetSdfSpread(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    if (!f) return Error_Report("font_get_sdf_spread() - font not found");
    Real(result, f->sdfSpread);
}

// ---- the font table ----

void F_FontExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Bool(result, Font_Exists(I(argc, args, 0))); }
void F_FontGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetString(&result, Font_GetName(I(argc, args, 0)));
}
void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    // This is the face name kept in the font, while font_get_name above asks the table for its
    // name. A missing font gets the fallback text and no error.
    RValue_SetString(&result, f ? f->name.c_str() : "");
}
void F_FontGetSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    Real(result, f ? f->size : 0);
}
void F_FontGetBold(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    // A missing font answers false just like a font that is not bold; only font_exists tells the
    // two apart. Italic behaves the same way.
    Bool(result, f && f->bold);
}
void F_FontGetItalic(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    Bool(result, f && f->italic);
}
void F_FontGetFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    // -1 marks a missing font, here and for the last character; size uses 0 for this.
    Real(result, f ? f->first : -1);
}
void F_FontGetLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CFontMV* f = Font_Get(I(argc, args, 0));
    Real(result, f ? f->last : -1);
}
void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Font_SetAddAntialias(B(argc, args, 0)); }
void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int, RValue*) { Bool(result, Font_GetAddAntialias()); }
void F_FontAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The name is copied first, so reading the other arguments cannot disturb it.
    const std::string name = S(argc, args, 0);
    Real(result, Font_Add(name.c_str(), F(argc, args, 1), B(argc, args, 2), B(argc, args, 3), I(argc, args, 4), I(argc, args, 5)));
}
void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t sprite = I(argc, args, 0);
    // The sprite is checked before the remaining arguments are read. After the report the script
    // still gets -1, which is not a font index.
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to create font from non-existing sprite.");
        Real(result, -1);
        return;
    }
    Real(result, Font_AddSprite(sprite, I(argc, args, 1), B(argc, args, 2), I(argc, args, 3)));
}
void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t sprite = I(argc, args, 0);
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to create font from non-existing sprite.");
        Real(result, -1);
        return;
    }
    // Argument 1 is the glyph text, one character for each frame, where font_add_sprite takes the
    // code of the first character instead.
    const std::string text = S(argc, args, 1);
    Real(result, Font_AddSpriteExt(sprite, text.c_str(), B(argc, args, 2), I(argc, args, 3)));
}
// One body serves both replace built-ins. Ext is fixed when the table below names the function,
// and it decides whether argument 2 is read as glyph text or as the first character's code; the
// other arguments have the same places in both.
template <bool Ext>
void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t font = I(argc, args, 0), sprite = I(argc, args, 1);
    if (!Font_Exists(font)) Error_Report("Trying to replace non-existing font.");
    if (!Sprite_Exists(sprite)) {
        Error_Report("Trying to replace font from non-existing sprite.");
        Bool(result, false);
        return;
    }
    bool ok;
    if constexpr (Ext) {
        const std::string text = S(argc, args, 2);
        ok = Font_ReplaceSpriteExt(font, sprite, text.c_str(), B(argc, args, 3), I(argc, args, 4));
    } else {
        ok = Font_ReplaceSprite(font, sprite, I(argc, args, 2), B(argc, args, 3), I(argc, args, 4));
    }
    Bool(result, ok);
}
void F_FontDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t font = I(argc, args, 0);
    if (!Font_Exists(font)) {
        Error_Report("Trying to delete non-existing font.");
        Bool(result, false);
        return;
    }
    // The slot is left empty and its index is not given out again, so an old index held by a
    // script does not come to mean another font.
    Bool(result, Font_Delete(font));
}

// Each row gives the script name, the handler and the number of arguments. The indices a handler
// reads must stay below that number: the 13 of draw_text_ext_transformed_colour covers 0 to 12.
// The "color" and "colour" spellings share one handler, so a new colour function needs two rows.
constexpr BuiltinRow kGraphicRows[] = {
    {"font_get_uvs", F_FontGetUVs, 2},
    {"font_get_info", F_FontGetInfo, 1},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_enable_sdf", F_FontEnableSdf, 2},
    {"font_get_sdf_enabled", F_FontGetSdfEnabled, 1},
    {"font_sdf_spread", F_FontSdfSpread, 2},
    {"font_get_sdf_spread", F_FontGetSdfSpread, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

constexpr BuiltinRow kResourceRows[] = {
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite<false>, 5},
    {"font_replace_sprite_ext", F_FontReplaceSprite<true>, 5},
    {"font_delete", F_FontDelete, 1},
};

}  // namespace

// The spans point at constant tables with static lifetime, so a caller may keep them for as long
// as the program runs.
std::span<const BuiltinRow> GR_FontBuiltinRows() { return kGraphicRows; }
std::span<const BuiltinRow> GR_FontResourceRows() { return kResourceRows; }

// For native callers: these set the same text state as the script built-ins of the same names, so
// a change made on one side is seen by the other.
void draw_set_font(int32_t font) { GR_Text_SetFont(font); }
void draw_set_halign(int32_t halign) { GR_Text_SetHAlign(halign); }
