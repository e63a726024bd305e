// The built-ins of single layer elements: backgrounds (layer_background_*), sprites
// (layer_sprite_*), tiles (layer_tile_*) and sequences (layer_sequence_*).
#include <cmath>

#include "core/console.h"
#include "gfx/sprite.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/layers/layer_builtins.h"
#include "world/layers/layer_builtins_internal.h"

using namespace layersys;

namespace {

// A frame wrapped into [0, n): a value already inside stays, any value stays when n is 0 or less.
float WrapFrame(float f, int32_t n)
{
    // With n at 0 or less there is no range to wrap into, so f goes back untouched, which also
    // keeps a zero divisor out of the fmod below. A value already in range returns here without
    // any floating-point rounding.
    if (n <= 0 || (f >= 0 && f < static_cast<float>(n))) return f;
    const float nf = static_cast<float>(n);
    // fmod keeps the sign of its first operand, so the inner call gives a value in (-n, n), adding
    // n makes it non-negative and the outer call brings it back under n. With n = 4, 5.5 gives
    // 1.5, then 5.5, then 1.5; -1 gives -1, then 3, then 3. The outer call also turns a tiny
    // negative f, whose sum rounds up to n, into 0.
    return std::fmod(std::fmod(f, nf) + nf, nf);
}

// The element of argument 0 of the kind after the preset and the count check (the count message
// naming the built-in as given).
template <class T>
T* ElementCall(RValue& result, int argc, RValue* args, double preset, int count, const char* name, int32_t kind)
{
    // The result is set before anything can fail, so both failing exits, a wrong count and an
    // element not found, leave the preset in it. Callers overwrite it only when they have
    // something better to return.
    Layer_Preset(result, preset);
    if (!Layer_CountIs(argc, count, name)) return nullptr;
    // The arguments are first read here, after the count check, so a call with no arguments never
    // reaches args[0]. The cast to T relies on kind being the one that belongs to T: the two are
    // passed separately and must be kept in step.
    return Layer_ElementArg<T>(Layer_TargetRoom(), argc, args, 0, kind);
}

// A getter: preset -1 through the count check, then the not-found value, then the field.
template <class T>
T* GetterCall(RValue& result, int argc, RValue* args, double notFound, const char* name, int32_t kind)
{
    // A getter ends in one of three results. With two arguments -1 stays; with one argument and no
    // such element the result is notFound; with an element found the caller replaces notFound with
    // the field. For layer_background_get_xscale these are -1, 1 and the stored scale.
    T* e = ElementCall<T>(result, argc, args, -1, 1, name, kind);
    // Testing argc again tells a count failure from a missing element, since ElementCall returns
    // null for both. Without the test a wrong count would return notFound as well.
    if (argc == 1) Layer_Preset(result, notFound);
    return e;
}

// ---- lifecycle shared by the element kinds ----

// The id of the element made on the layer of argument 0 (an error naming the built-in when the
// layer is not found), or -1.
template <class T>
T* NewElementOnLayer(RValue& result, int argc, RValue* args, int count, const char* name, T* (*alloc)(), CLayerSet** room, CLayer** layer,
                     bool quietMissingLayer)
{
    // The -1 stays in the result until the calling built-in replaces it with the id from
    // Layer_AddElement, so each early return here means "nothing created".
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, count, name)) return nullptr;
    *room = Layer_TargetRoom();
    *layer = Layer_FromArg(*room, argc, args, 0);
    // room and layer are written through the pointers even on this path, with layer null then, so
    // callers must look at the returned element before using either.
    if (!*layer) {
        if (quietMissingLayer) OutputConsole->Output("%s() - could not find specified layer in current room\n", name);
        else Error_Report("%s() - could not find specified layer in current room", name);
        return nullptr;
    }
    // Allocation comes last, when nothing can fail any more, so no element is left over from a
    // refused call. The element returned is not on the layer yet: the caller fills in its fields
    // and then hands it to Layer_AddElement with the same room and layer.
    return alloc();
}

// layer_*_destroy: the element of that id goes whatever its kind; a dynamic layer left empty goes
// too.
void DestroyElement(RValue& result, int argc, RValue* args, const char* name)
{
    // The result is -1 whether or not an element was removed; it says nothing about success.
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, name)) return;
    // With no target room the call ends quietly and the id argument is not read.
    if (CLayerSet* room = Layer_TargetRoom()) CLayerManager::RemoveElement(room, Arg_GetInt32(argc, args, 0), true, false);
}

// layer_*_exists (layer, element): the first element of that id on the layer has the kind.
void ElementExists(RValue& result, int argc, RValue* args, const char* name, int32_t kind)
{
    // 0 is the answer for a wrong count and for a layer that is not found, so scripts get a plain
    // false in both cases.
    Layer_Preset(result, 0);
    if (!Layer_CountIs(argc, 2, name)) return;
    const CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) return;
    const CLayerElement* e = Layer_FindOnLayer(layer, Arg_GetInt32(argc, args, 1));
    // Both the id and the kind have to match. An id that belongs to a sprite on this layer gives 0
    // when asked through layer_background_exists.
    Layer_Preset(result, e && e->kind == kind ? 1 : 0);
}

// ---- backgrounds ----

CLayerBackgroundData* Background(RValue& result, int argc, RValue* args, int count, const char* name)
{
    // A background element keeps its settings in a separate data object. Returning that object, or
    // null when either the element or its data is absent, lets callers cover both cases with one
    // check. The result stays -1 after a successful set too, as setters do not write it again.
    auto* e = ElementCall<CLayerBackgroundElement>(result, argc, args, -1, count, name, LAYER_ELEMENT_BACKGROUND);
    return e ? e->background : nullptr;
}

// An element that is found but has no data also reads as notFound, because GetterCall has already
// put that value in the result before the data pointer is looked at.
CLayerBackgroundData* BackgroundGetter(RValue& result, int argc, RValue* args, double notFound, const char* name)
{
    auto* e = GetterCall<CLayerBackgroundElement>(result, argc, args, notFound, name, LAYER_ELEMENT_BACKGROUND);
    return e ? e->background : nullptr;
}

// The field and the argument reader are template arguments, so each setter is a single
// instantiation. V ties the two together: the reader must return exactly the field's type. That is
// why the unsigned blend, read through Arg_GetInt32, cannot use this template and has its own
// body.
template <class V, V CLayerBackgroundData::*Field, V (*Read)(int, const RValue*, int)>
void SetBackground(RValue& result, int argc, RValue* args, const char* name)
{
    if (CLayerBackgroundData* b = Background(result, argc, args, 2, name)) b->*Field = Read(argc, args, 1);
}

// ---- tiles: every member but four puts its name in quotation marks in the count message ----

bool TileCountIs(int argc, int count, const char* name)
{
    // For layer_tile_x the message begins with "layer_tile_x"(), quotation marks included, where
    // Layer_CountIs is handed the bare name. Tile built-ins that call Layer_CountIs directly
    // therefore report differently.
    if (argc == count) return true;
    Error_Report("\"%s\"() - wrong number of arguments", name);
    return false;
}

// Does the work of ElementCall for tiles, with the preset fixed at -1 and the count checked by
// TileCountIs. Setters pass 2 and getters, through TileGetter, pass 1.
CLayerTileElement* Tile(RValue& result, int argc, RValue* args, int count, const char* name)
{
    Layer_Preset(result, -1);
    if (!TileCountIs(argc, count, name)) return nullptr;
    return Layer_ElementArg<CLayerTileElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_TILE);
}

// Follows the same order as GetterCall: -1 survives a wrong count, notFound replaces it when the
// count is right, and the caller stores the field when a tile comes back.
CLayerTileElement* TileGetter(RValue& result, int argc, RValue* args, double notFound, const char* name)
{
    CLayerTileElement* e = Tile(result, argc, args, 1, name);
    if (argc == 1) Layer_Preset(result, notFound);
    return e;
}

// ---- sequences ----

// A placement setter: the element, else the console line.
CLayerSequenceElement* SequencePlacement(RValue& result, int argc, RValue* args, const char* name)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 2, name)) return nullptr;
    auto* e = Layer_ElementArg<CLayerSequenceElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_SEQUENCE);
    // Only a failed lookup is logged here; a wrong count has already returned above and been
    // handled by Layer_CountIs. The script still gets -1 either way.
    if (!e) OutputConsole->Output("%s() - invalid sequence element specified", name);
    return e;
}

// Writes one placement field and marks it in changeFlags. Bit must be the flag that covers Field,
// since nothing checks the pairing; a new setter has to supply both.
template <float CLayerSequenceElement::*Field, uint32_t Bit>
void SetSequence(RValue& result, int argc, RValue* args, const char* name)
{
    CLayerSequenceElement* e = SequencePlacement(result, argc, args, name);
    if (!e) return;
    e->*Field = Arg_GetFloat(argc, args, 1);
    // The bit is or-ed in so that marks left by earlier setters survive: setting x and then xScale
    // adds 0x4000 and 0x8000, which makes 0xC000. The mark is set even if the new value equals the
    // old one.
    e->changeFlags |= Bit;
}

// Unlike the other getters this one has no separate not-found value: a wrong count and a missing
// sequence both give -1. Reading leaves changeFlags alone.
template <float CLayerSequenceElement::*Field>
void GetSequence(RValue& result, int argc, RValue* args, const char* name)
{
    if (auto* e = ElementCall<CLayerSequenceElement>(result, argc, args, -1, 1, name, LAYER_ELEMENT_SEQUENCE))
        Layer_Preset(result, e->*Field);
}

}  // namespace

// ---- background elements ------------------------------------------------------------------------------------

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // These are filled in by NewElementOnLayer and have to reach Layer_AddElement unchanged, so
    // that the element is added to the layer that was checked.
    CLayerSet* room = nullptr;
    CLayer* layer = nullptr;
    CLayerBackgroundElement* e =
        NewElementOnLayer(result, argc, args, 2, "layer_background_create", &CLayerManager::AllocBackgroundElement, &room, &layer, false);
    if (!e) return;
    // The data object must be in place before the element joins the layer, as the other background
    // built-ins reach every setting through this pointer and do nothing when it is null.
    e->background = new CLayerBackgroundData();
    e->background->spriteIndex = Arg_GetInt32(argc, args, 1);
    // All 32 bits set; layer_background_get_blend passes this on as 4294967295, not as -1, because
    // the field is unsigned.
    e->background->blend = 0xFFFFFFFF;
    e->background->imageSpeed = 1.0f;
    Layer_Preset(result, Layer_AddElement(room, layer, e));
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_background_destroy");
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExists(result, argc, args, "layer_background_exists", LAYER_ELEMENT_BACKGROUND);
}

// Finds the background without an element name: the lookup uses the layer's own name, so it
// succeeds only for an element that shares its name with the layer.
void F_LayerBackgroundGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_background_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    // A layer without a name has nothing to search by, so the answer stays -1 and a null name
    // never reaches the lookup.
    if (!layer || !layer->name) return;
    const CLayerElement* e = Layer_FindNamedOnLayer(layer, layer->name);
    // The kind is tested after the name search. If the element returned for that name is of
    // another kind, the result stays -1 and no further element is tried.
    if (e && e->kind == LAYER_ELEMENT_BACKGROUND) Layer_Preset(result, e->id);
}

void F_LayerBackgroundVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<bool, &CLayerBackgroundData::visible, Arg_GetBool>(result, argc, args, "layer_background_visible");
}
void F_LayerBackgroundHTiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<bool, &CLayerBackgroundData::htiled, Arg_GetBool>(result, argc, args, "layer_background_htiled");
}
void F_LayerBackgroundVTiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<bool, &CLayerBackgroundData::vtiled, Arg_GetBool>(result, argc, args, "layer_background_vtiled");
}
void F_LayerBackgroundStretch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<bool, &CLayerBackgroundData::stretch, Arg_GetBool>(result, argc, args, "layer_background_stretch");
}
void F_LayerBackgroundXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<float, &CLayerBackgroundData::xScale, Arg_GetFloat>(result, argc, args, "layer_background_xscale");
}
void F_LayerBackgroundYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<float, &CLayerBackgroundData::yScale, Arg_GetFloat>(result, argc, args, "layer_background_yscale");
}
void F_LayerBackgroundAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<float, &CLayerBackgroundData::alpha, Arg_GetFloat>(result, argc, args, "layer_background_alpha");
}
void F_LayerBackgroundSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<float, &CLayerBackgroundData::imageSpeed, Arg_GetFloat>(result, argc, args, "layer_background_speed");
}
// Replaces only the sprite. The stored image index is not wrapped again for the new sprite, so a
// script that changes both should set the sprite first and the index after it.
void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBackground<int32_t, &CLayerBackgroundData::spriteIndex, Arg_GetInt32>(result, argc, args, "layer_background_sprite");
}
void F_LayerBackgroundBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The cast keeps the bit pattern, so an argument read as -1 is stored as 0xFFFFFFFF.
    if (CLayerBackgroundData* b = Background(result, argc, args, 2, "layer_background_blend"))
        b->blend = static_cast<uint32_t>(Arg_GetInt32(argc, args, 1));
}
void F_LayerBackgroundIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The frame is wrapped against the sprite the background has at this moment. On a sprite of 4
    // frames, 6 is stored as 2 and -1 as 3; when the frame count is 0 or less the value is stored
    // as given.
    if (CLayerBackgroundData* b = Background(result, argc, args, 2, "layer_background_index"))
        b->imageIndex = WrapFrame(Arg_GetFloat(argc, args, 1), Sprite_GetAnimFrameCount(b->spriteIndex));
}

void F_LayerBackgroundGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A background that is not found reads as visible, while the tiling and stretch getters answer
    // 0 in that case. The flag itself is returned as the number 1 or 0.
    if (auto* b = BackgroundGetter(result, argc, args, 1, "layer_background_get_visible")) Layer_Preset(result, b->visible ? 1 : 0);
}
void F_LayerBackgroundGetHTiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_htiled")) Layer_Preset(result, b->htiled ? 1 : 0);
}
void F_LayerBackgroundGetVTiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_vtiled")) Layer_Preset(result, b->vtiled ? 1 : 0);
}
void F_LayerBackgroundGetStretch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_stretch")) Layer_Preset(result, b->stretch ? 1 : 0);
}
void F_LayerBackgroundGetXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // 1 stands in for a missing background, as for the y scale, so a script that multiplies by the
    // result keeps its sizes.
    if (auto* b = BackgroundGetter(result, argc, args, 1, "layer_background_get_xscale")) Layer_Preset(result, b->xScale);
}
void F_LayerBackgroundGetYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 1, "layer_background_get_yscale")) Layer_Preset(result, b->yScale);
}
void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_blend")) Layer_Preset(result, b->blend);
}
void F_LayerBackgroundGetAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_alpha")) Layer_Preset(result, b->alpha);
}
void F_LayerBackgroundGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, 0, "layer_background_get_speed")) Layer_Preset(result, b->imageSpeed);
}
void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // -1 marks a missing background here, because 0 could be taken for a sprite index. The image
    // index getter does the same.
    if (auto* b = BackgroundGetter(result, argc, args, -1, "layer_background_get_sprite")) Layer_Preset(result, b->spriteIndex);
}
void F_LayerBackgroundGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* b = BackgroundGetter(result, argc, args, -1, "layer_background_get_index")) Layer_Preset(result, b->imageIndex);
}

// ---- sprite elements ----------------------------------------------------------------------------------------------

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerSet* room = nullptr;
    CLayer* layer = nullptr;
    // Takes layer, x, y and sprite, and carries out the steps of NewElementOnLayer itself; its
    // missing-layer error text ends in a newline, which the shared one does not.
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 4, "layer_sprite_create")) return;
    room = Layer_TargetRoom();
    layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Error_Report("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Nothing is allocated until the count and the layer have been accepted. From here to
    // Layer_AddElement there must be no early return, or the new element would never be put on a
    // layer.
    CLayerSpriteElement* e = CLayerManager::AllocSpriteElement();
    e->spriteIndex = Arg_GetInt32(argc, args, 3);
    e->x = Arg_GetFloat(argc, args, 1);
    e->y = Arg_GetFloat(argc, args, 2);
    Layer_Preset(result, Layer_AddElement(room, layer, e));
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_sprite_destroy");
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExists(result, argc, args, "layer_sprite_exists", LAYER_ELEMENT_SPRITE);
}

// Needs the element's name as second argument, where layer_background_get_id takes the name from
// the layer. A match of another kind leaves the result at -1.
void F_LayerSpriteGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) return;
    const CLayerElement* e = Layer_FindNamedOnLayer(layer, Arg_GetString(argc, args, 1));
    if (e && e->kind == LAYER_ELEMENT_SPRITE) Layer_Preset(result, e->id);
}

namespace {

// Common entry of the two-argument sprite setters. The preset is also what a successful setter
// returns, since none of them writes the result afterwards.
CLayerSpriteElement* Sprite(RValue& result, int argc, RValue* args, const char* name, double preset = -1)
{
    return ElementCall<CLayerSpriteElement>(result, argc, args, preset, 2, name, LAYER_ELEMENT_SPRITE);
}

// The new value is read only after the element has been found, so a failed lookup changes nothing
// and never looks at argument 1.
template <float CLayerSpriteElement::*Field>
void SetSpriteFloat(RValue& result, int argc, RValue* args, const char* name)
{
    if (CLayerSpriteElement* e = Sprite(result, argc, args, name)) e->*Field = Arg_GetFloat(argc, args, 1);
}

CLayerSpriteElement* SpriteGetter(RValue& result, int argc, RValue* args, double notFound, const char* name)
{
    return GetterCall<CLayerSpriteElement>(result, argc, args, notFound, name, LAYER_ELEMENT_SPRITE);
}

}  // namespace

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerSpriteElement* e = Sprite(result, argc, args, "layer_sprite_change")) e->spriteIndex = Arg_GetInt32(argc, args, 1);
}
// No sprite carries a frame sequence here, so the frame is stored as given.
void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The preset of 0 makes this setter return 0 in every case, a wrong count and a missing sprite
    // included, where the other sprite setters return -1.
    if (CLayerSpriteElement* e = Sprite(result, argc, args, "layer_sprite_index", 0)) e->imageIndex = Arg_GetFloat(argc, args, 1);
}
void F_LayerSpriteSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::imageSpeed>(result, argc, args, "layer_sprite_speed");
}
void F_LayerSpriteXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::xScale>(result, argc, args, "layer_sprite_xscale");
}
void F_LayerSpriteYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::yScale>(result, argc, args, "layer_sprite_yscale");
}
void F_LayerSpriteAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::angle>(result, argc, args, "layer_sprite_angle");
}
void F_LayerSpriteAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::alpha>(result, argc, args, "layer_sprite_alpha");
}
void F_LayerSpriteX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::x>(result, argc, args, "layer_sprite_x");
}
void F_LayerSpriteY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpriteFloat<&CLayerSpriteElement::y>(result, argc, args, "layer_sprite_y");
}
void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Written out because SetSpriteFloat handles float fields only. The integer is stored bit for
    // bit as unsigned, so -1 becomes 0xFFFFFFFF and the getter passes on 4294967295.
    if (CLayerSpriteElement* e = Sprite(result, argc, args, "layer_sprite_blend"))
        e->blend = static_cast<uint32_t>(Arg_GetInt32(argc, args, 1));
}

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, -1, "layer_sprite_get_sprite")) Layer_Preset(result, e->spriteIndex);
}
void F_LayerSpriteGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, -1, "layer_sprite_get_index")) Layer_Preset(result, e->imageIndex);
}
void F_LayerSpriteGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_speed")) Layer_Preset(result, e->imageSpeed);
}
void F_LayerSpriteGetXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The scales answer 1 for a sprite that is not found, while position, angle, speed, alpha and
    // blend answer 0, and the sprite and image indices -1.
    if (auto* e = SpriteGetter(result, argc, args, 1, "layer_sprite_get_xscale")) Layer_Preset(result, e->xScale);
}
void F_LayerSpriteGetYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 1, "layer_sprite_get_yscale")) Layer_Preset(result, e->yScale);
}
void F_LayerSpriteGetAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_angle")) Layer_Preset(result, e->angle);
}
void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_blend")) Layer_Preset(result, e->blend);
}
void F_LayerSpriteGetAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_alpha")) Layer_Preset(result, e->alpha);
}
void F_LayerSpriteGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_x")) Layer_Preset(result, e->x);
}
void F_LayerSpriteGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = SpriteGetter(result, argc, args, 0, "layer_sprite_get_y")) Layer_Preset(result, e->y);
}

// ---- tile elements --------------------------------------------------------------------------------------------------------

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerSet* room = nullptr;
    CLayer* layer = nullptr;
    // The final true selects the quiet path: a missing layer is written to the console instead of
    // going through Error_Report as it does for backgrounds and sprites. The result is -1 either
    // way.
    CLayerTileElement* e =
        NewElementOnLayer(result, argc, args, 8, "layer_tile_create", &CLayerManager::AllocTileElement, &room, &layer, true);
    if (!e) return;
    // The arguments run layer, x, y, sprite, left, top, width, height; the sprite comes fourth,
    // between the position and the region.
    e->spriteIndex = Arg_GetInt32(argc, args, 3);
    e->x = Arg_GetFloat(argc, args, 1);
    e->y = Arg_GetFloat(argc, args, 2);
    e->left = Arg_GetInt32(argc, args, 4);
    e->top = Arg_GetInt32(argc, args, 5);
    e->width = Arg_GetInt32(argc, args, 6);
    e->height = Arg_GetInt32(argc, args, 7);
    e->visible = true;
    Layer_Preset(result, Layer_AddElement(room, layer, e));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElement(result, argc, args, "layer_tile_destroy");
}

// Two forms share this built-in, so it cannot go through ElementExists: one argument is an element
// looked up in the target room, two are a layer and an element id on that layer.
void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, 0);
    if (argc != 1 && argc != 2) {
        Error_Report("layer_tile_exists() - takes one or two parameters");
        return;
    }
    CLayerSet* room = Layer_TargetRoom();
    if (argc == 1) {
        // The one-argument form asks with LAYER_ELEMENT_UNDEFINED and makes no tile test of its
        // own here; only the two-argument form compares the kind with LAYER_ELEMENT_TILE.
        Layer_Preset(result, Layer_ElementFromArg(room, argc, args, 0, LAYER_ELEMENT_UNDEFINED) ? 1 : 0);
        return;
    }
    const CLayer* layer = Layer_FromArg(room, argc, args, 0);
    // A layer that is not found leads to a null element and so to 0, with no message from this
    // function.
    const CLayerElement* e = layer ? Layer_FindOnLayer(layer, Arg_GetInt32(argc, args, 1)) : nullptr;
    Layer_Preset(result, e && e->kind == LAYER_ELEMENT_TILE ? 1 : 0);
}

namespace {

// Goes through Tile, so a wrong count is reported with the name in quotation marks and the result
// stays -1 after a successful set as well.
template <float CLayerTileElement::*Field>
void SetTileFloat(RValue& result, int argc, RValue* args, const char* name)
{
    if (CLayerTileElement* e = Tile(result, argc, args, 2, name)) e->*Field = Arg_GetFloat(argc, args, 1);
}

}  // namespace

void F_LayerTileChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTileElement* e = Tile(result, argc, args, 2, "layer_tile_change")) e->spriteIndex = Arg_GetInt32(argc, args, 1);
}
void F_LayerTileX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTileFloat<&CLayerTileElement::x>(result, argc, args, "layer_tile_x");
}
void F_LayerTileY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTileFloat<&CLayerTileElement::y>(result, argc, args, "layer_tile_y");
}
void F_LayerTileXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTileFloat<&CLayerTileElement::xScale>(result, argc, args, "layer_tile_xscale");
}
void F_LayerTileYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTileFloat<&CLayerTileElement::yScale>(result, argc, args, "layer_tile_yscale");
}
void F_LayerTileAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetTileFloat<&CLayerTileElement::alpha>(result, argc, args, "layer_tile_alpha");
}
void F_LayerTileBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerTileElement* e = Tile(result, argc, args, 2, "layer_tile_blend"))
        e->blend = static_cast<uint32_t>(Arg_GetInt32(argc, args, 1));
}
// Visible unless the value is 0 (a value that is no number is not 0).
void F_LayerTileVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A fraction such as 0.3 counts as visible, since the value is compared as a float and not cut
    // to an integer first.
    if (CLayerTileElement* e = Tile(result, argc, args, 2, "layer_tile_visible")) e->visible = Arg_GetFloat(argc, args, 1) != 0.0f;
}

void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Checks the count with Layer_CountIs instead of going through Tile, so the name in its
    // message has no quotation marks added.
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 5, "layer_tile_region")) return;
    auto* e = Layer_ElementArg<CLayerTileElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_TILE);
    if (!e) return;
    // The four parts are replaced together, in the order in which layer_tile_get_region returns
    // them. They are stored as given, with no check against the size of the sprite.
    e->left = Arg_GetInt32(argc, args, 1);
    e->top = Arg_GetInt32(argc, args, 2);
    e->width = Arg_GetInt32(argc, args, 3);
    e->height = Arg_GetInt32(argc, args, 4);
}

void F_LayerTileGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, -1, "layer_tile_get_sprite")) Layer_Preset(result, e->spriteIndex);
}
void F_LayerTileGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 0, "layer_tile_get_x")) Layer_Preset(result, e->x);
}
void F_LayerTileGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 0, "layer_tile_get_y")) Layer_Preset(result, e->y);
}
void F_LayerTileGetXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 1, "layer_tile_get_xscale")) Layer_Preset(result, e->xScale);
}
void F_LayerTileGetYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 1, "layer_tile_get_yscale")) Layer_Preset(result, e->yScale);
}
void F_LayerTileGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 0, "layer_tile_get_blend")) Layer_Preset(result, e->blend);
}
void F_LayerTileGetAlpha(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 0, "layer_tile_get_alpha")) Layer_Preset(result, e->alpha);
}
void F_LayerTileGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = TileGetter(result, argc, args, 0, "layer_tile_get_visible")) Layer_Preset(result, e->visible ? 1 : 0);
}

void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is an array only when the tile is found; after a wrong count or a failed lookup
    // it is the single number -1, so a script has to tell the two apart before indexing.
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_tile_get_region")) return;
    const auto* e = Layer_ElementArg<CLayerTileElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_TILE);
    if (!e) return;
    // The casts are required: an int32_t variable inside braces does not convert to double
    // implicitly, as that counts as narrowing. A tile with left 16, top 0, width 32 and height 48
    // gives 16, 0, 32, 48.
    const double region[4] = {static_cast<double>(e->left), static_cast<double>(e->top), static_cast<double>(e->width),
                              static_cast<double>(e->height)};
    Layer_RealArray(result, region, 4);
}

// ---- sequence elements ----------------------------------------------------------------------------------------------

void F_LayerSequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExists(result, argc, args, "layer_sequence_exists", LAYER_ELEMENT_SEQUENCE);
}

void F_LayerSequenceX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // x and y share the bit 0x4000, so changeFlags tells that the position was set but not which
    // of the two coordinates.
    SetSequence<&CLayerSequenceElement::x, 0x4000>(result, argc, args, "layer_sequence_x");
}
void F_LayerSequenceY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSequence<&CLayerSequenceElement::y, 0x4000>(result, argc, args, "layer_sequence_y");
}
void F_LayerSequenceAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The angle has a bit of its own, 0x100, and can be told apart from a change of position or
    // scale.
    SetSequence<&CLayerSequenceElement::angle, 0x100>(result, argc, args, "layer_sequence_angle");
}
void F_LayerSequenceXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both scales mark 0x8000, in the same way as the two coordinates share one bit.
    SetSequence<&CLayerSequenceElement::xScale, 0x8000>(result, argc, args, "layer_sequence_xscale");
}
void F_LayerSequenceYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSequence<&CLayerSequenceElement::yScale, 0x8000>(result, argc, args, "layer_sequence_yscale");
}
void F_LayerSequenceGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A stored x of -1 reads the same as a missing sequence; layer_sequence_exists answers that
    // question when the layer is known.
    GetSequence<&CLayerSequenceElement::x>(result, argc, args, "layer_sequence_get_x");
}
void F_LayerSequenceGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetSequence<&CLayerSequenceElement::y>(result, argc, args, "layer_sequence_get_y");
}
void F_LayerSequenceGetAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetSequence<&CLayerSequenceElement::angle>(result, argc, args, "layer_sequence_get_angle");
}
void F_LayerSequenceGetXScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing sequence gives -1 here, not the 1 that the background, sprite and tile scale
    // getters fall back on.
    GetSequence<&CLayerSequenceElement::xScale>(result, argc, args, "layer_sequence_get_xscale");
}
void F_LayerSequenceGetYScale(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetSequence<&CLayerSequenceElement::yScale>(result, argc, args, "layer_sequence_get_yscale");
}

