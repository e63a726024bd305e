// The particle built-ins: each converts its arguments and calls one particle operation. Results are
// reals (1 and 0 for tests); a built-in without a result leaves it untouched.
#include "world/particles/particle_builtins.h"

#include <span>

#include "core/array.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "fx/particle.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/object_model.h"
#include "world/layers/layer.h"
#include "world/layers/layer_builtins_internal.h"
#include "world/rooms/loaded_game.h"
#include "world/particles/particle_draw.h"
#include "world/particles/particle_effects.h"
#include "world/particles/particle_layer.h"

namespace {

using Args = RValue*;
// I, F and B convert argument number i, counted from zero, to a 32-bit integer, a float or a bool.
// The rows below are written in terms of them, so the position of a script argument can be read
// straight from the last parameter.
int32_t I(int argc, Args a, int i) { return Arg_GetInt32(argc, a, i); }
float F(int argc, Args a, int i) { return Arg_GetFloat(argc, a, i); }
bool B(int argc, Args a, int i) { return Arg_GetBool(argc, a, i); }
// Stores a number in the script result. Tests pass 1 or 0 through here, so scripts see them as
// reals and not as bools.
void Real(RValue& r, double v) { RValue_AssignReal(&r, v); }

// Builds one table row from a lambda without captures, which converts to the plain function
// pointer a row holds. The body can therefore use only r, argc, a and globals. Commas inside the
// parentheses of a call are fine, but a bare comma in the body would be taken for the next macro
// argument. Rows without arguments cast argc and a to void to keep them from counting as unused.
#define PARTICLE_ROW(name, count, body) {name, [](RValue& r, CInstance*, CInstance*, int argc, RValue* a) { body; }, count}

// ---- types ----

constexpr BuiltinRow kTypeRows[] = {
    PARTICLE_ROW("part_type_create", 0, (void)argc; (void)a; Real(r, ParticleType_Create())),
    PARTICLE_ROW("part_type_destroy", 1, ParticleType_Destroy(I(argc, a, 0))),
    PARTICLE_ROW("part_type_exists", 1, Real(r, ParticleType_Exists(I(argc, a, 0)) ? 1 : 0)),
    PARTICLE_ROW("part_type_clear", 1, ParticleType_Clear(I(argc, a, 0))),
    PARTICLE_ROW("part_type_shape", 2, ParticleType_SetShape(I(argc, a, 0), I(argc, a, 1))),
    PARTICLE_ROW("part_type_sprite", 5, ParticleType_SetSprite(I(argc, a, 0), I(argc, a, 1), B(argc, a, 2), B(argc, a, 3), B(argc, a, 4))),
    PARTICLE_ROW("part_type_size", 5, ParticleType_SetSize(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), F(argc, a, 3), F(argc, a, 4))),
    PARTICLE_ROW("part_type_scale", 3, ParticleType_SetScale(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2))),
    PARTICLE_ROW("part_type_life", 3, ParticleType_SetLife(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2))),
    PARTICLE_ROW("part_type_step", 3, ParticleType_SetStep(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2))),
    PARTICLE_ROW("part_type_death", 3, ParticleType_SetDeath(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2))),
    PARTICLE_ROW("part_type_speed", 5, ParticleType_SetSpeed(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), F(argc, a, 3), F(argc, a, 4))),
    PARTICLE_ROW("part_type_direction", 5,
                 ParticleType_SetDirection(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), F(argc, a, 3), F(argc, a, 4))),
    PARTICLE_ROW("part_type_orientation", 6,
                 ParticleType_SetOrientation(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), F(argc, a, 3), F(argc, a, 4), B(argc, a, 5))),
    PARTICLE_ROW("part_type_gravity", 3, ParticleType_SetGravity(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2))),
};

// The colour setters, registered under both spellings.
void F_ColourMix(RValue&, CInstance*, CInstance*, int argc, RValue* a) { ParticleType_SetColourMix(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2)); }
// The colour setters are named functions, unlike the one-line rows above, because two rows have to
// point at the same code. The first argument is the type, and the other six go on in script order.
void F_ColourRGB(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    ParticleType_SetColourRGB(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2), I(argc, a, 3), I(argc, a, 4), I(argc, a, 5), I(argc, a, 6));
}
// Takes the same seven arguments as F_ColourRGB; only the operation called differs, so the six
// values are not converted between colour models here.
void F_ColourHSV(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    ParticleType_SetColourHSV(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2), I(argc, a, 3), I(argc, a, 4), I(argc, a, 5), I(argc, a, 6));
}
void F_Colour1(RValue&, CInstance*, CInstance*, int argc, RValue* a) { ParticleType_SetColour1(I(argc, a, 0), I(argc, a, 1)); }
void F_Colour2(RValue&, CInstance*, CInstance*, int argc, RValue* a) { ParticleType_SetColour2(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2)); }
void F_Colour3(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    ParticleType_SetColour3(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2), I(argc, a, 3));
}

// The color and colour rows share one function pointer for each setter, so a change to a setter
// reaches both spellings. An argument count has to be changed in both rows. The alpha and blend
// names have a single spelling and use the macro.
constexpr BuiltinRow kTypeColourRows[] = {
    {"part_type_color_mix", F_ColourMix, 3},   {"part_type_color_rgb", F_ColourRGB, 7},   {"part_type_color_hsv", F_ColourHSV, 7},
    {"part_type_color1", F_Colour1, 2},        {"part_type_color2", F_Colour2, 3},        {"part_type_color3", F_Colour3, 4},
    {"part_type_colour_mix", F_ColourMix, 3},  {"part_type_colour_rgb", F_ColourRGB, 7},  {"part_type_colour_hsv", F_ColourHSV, 7},
    {"part_type_colour1", F_Colour1, 2},       {"part_type_colour2", F_Colour2, 3},       {"part_type_colour3", F_Colour3, 4},
    PARTICLE_ROW("part_type_alpha1", 2, ParticleType_SetAlpha1(I(argc, a, 0), F(argc, a, 1))),
    PARTICLE_ROW("part_type_alpha2", 3, ParticleType_SetAlpha2(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2))),
    PARTICLE_ROW("part_type_alpha3", 4, ParticleType_SetAlpha3(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), F(argc, a, 3))),
    PARTICLE_ROW("part_type_blend", 2, ParticleType_SetBlend(I(argc, a, 0), B(argc, a, 1))),
};

// ---- particle_get_info ----

void NewStruct(RValue* out)
{
    // Sets the slot up from scratch before the struct is created in it. A caller whose slot
    // already holds a value has to free it first, as F_ParticleGetInfo does with its result.
    RValue_InitUnset(out);
    Struct_Create(*out);
    Struct_InitPlainObject(out->obj);
}

// Adds a struct built by `fill` as member `name` of `owner`.
template <class Fill>
void AddStruct(QZObjectBase* owner, const char* name, Fill fill)
{
    // The new struct is filled before it is added, so the owner receives it complete. The local
    // value is released last, after the owner has been handed the struct. Fill gets the bare
    // object and can nest further structs in the same way.
    RValue v;
    NewStruct(&v);
    fill(v.obj);
    owner->AddRValue(name, &v, RVALUE_FLAGS_MEMBER);
    RValue_Free(&v);
}

// Copies the settings of a type into a script struct. The index is passed in beside the type and
// becomes the member "ind". The member names are what scripts read, so renaming one changes the
// interface even where the field behind it keeps its name.
void FillType(QZObjectBase* o, int32_t index, const CParticleType& t)
{
    // Numbers go in as reals, integer fields such as the sprite and the lives included, while the
    // yes or no settings go in as bools through the second helper.
    const auto real = [o](const char* name, double v) { o->AddReal(name, v, RVALUE_FLAGS_MEMBER); };
    const auto flag = [o](const char* name, bool v) { o->AddBool(name, v ? 1 : 0, RVALUE_FLAGS_MEMBER); };
    real("ind", index);
    real("sprite", t.sprite);
    real("frame", t.frame);
    flag("animate", t.animate);
    flag("stretch", t.stretch);
    flag("random", t.random);
    real("shape", t.shape);
    real("size_min", t.sizeMin), real("size_max", t.sizeMax), real("size_incr", t.sizeIncr), real("size_wiggle", t.sizeWiggle);
    real("xscale", t.xscale), real("yscale", t.yscale);
    real("life_min", t.lifeMin), real("life_max", t.lifeMax);
    real("death_type", t.deathType), real("death_number", t.deathNumber);
    real("step_type", t.stepType), real("step_number", t.stepNumber);
    real("speed_min", t.speedMin), real("speed_max", t.speedMax), real("speed_incr", t.speedIncr), real("speed_wiggle", t.speedWiggle);
    real("dir_min", t.dirMin), real("dir_max", t.dirMax), real("dir_incr", t.dirIncr), real("dir_wiggle", t.dirWiggle);
    real("grav_amount", t.gravAmount), real("grav_dir", t.gravDir);
    // The step of the angle is published as "ang_inc", without the final r that "size_incr",
    // "speed_incr" and "dir_incr" have. Scripts depend on the exact spelling.
    real("ang_min", t.angMin), real("ang_max", t.angMax), real("ang_inc", t.angIncr), real("ang_wiggle", t.angWiggle);
    flag("ang_relative", t.angRelative);
    // The stored words read unsigned: a colour of the game data keeps its alpha byte on top.
    real("color1", static_cast<uint32_t>(t.colour[0])), real("color2", static_cast<uint32_t>(t.colour[1]));
    // As an example of the unsigned reading, a stored word 0xFF0000FF comes out as 4278190335,
    // where a signed reading would give -16776961.
    real("color3", static_cast<uint32_t>(t.colour[2]));
    real("alpha1", t.alpha1), real("alpha2", t.alpha2), real("alpha3", t.alpha3);
    flag("additive", t.additive);
}

// Describes one emitter of an asset, with its particle type nested inside as a struct of its own,
// so a script gets the type's settings without a second lookup.
void FillEmitter(QZObjectBase* o, const ParticleEmitterAsset& e)
{
    const auto real = [o](const char* name, double v) { o->AddReal(name, v, RVALUE_FLAGS_MEMBER); };
    o->AddString("name", e.name.c_str(), RVALUE_FLAGS_MEMBER);
    real("mode", e.mode), real("number", e.number);
    real("xmin", e.xmin), real("xmax", e.xmax), real("ymin", e.ymin), real("ymax", e.ymax);
    real("distribution", e.distribution), real("shape", e.shape);
    // The member "parttype" is added in either case. When the emitter's type does not exist,
    // FillType is skipped and the script finds an empty struct, not a missing member.
    AddStruct(o, "parttype", [&](QZObjectBase* t) {
        if (const CParticleType* type = ParticleType_Get(e.type)) FillType(t, e.type, *type);
    });
}

// Builds the whole answer from the inside out: a struct for the system asset, an array of emitter
// structs in it, and a type struct in each of those. It is a snapshot, so later changes to a type
// do not show in a struct already returned.
void F_ParticleGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* a)
{
    const CParticleSystemAsset* asset = ParticleSystemAsset_Get(I(argc, a, 0));
    // An unknown asset returns before the result is touched.
    if (!asset) return;
    // The previous result is freed only now that there is something to replace it, and before
    // NewStruct sets the slot up again.
    RValue_Free(&result);
    NewStruct(&result);
    QZObjectBase* info = result.obj;
    info->AddString("name", asset->name.c_str(), RVALUE_FLAGS_MEMBER);
    info->AddReal("xorigin", asset->xorigin, RVALUE_FLAGS_MEMBER);
    info->AddReal("yorigin", asset->yorigin, RVALUE_FLAGS_MEMBER);
    // Only a draw order of 0 reads as old to new; every other value gives false.
    info->AddBool("oldtonew", asset->drawOrder == 0 ? 1 : 0, RVALUE_FLAGS_MEMBER);
    RValue list;
    RValue_InitUnset(&list);
    list.flags = 0;
    RValue_SetNewArray(&list, info);
    // Counts the emitters kept, not those visited, so the array has no holes. With emitters 4, 9
    // and 5 where 9 does not exist, the array has two entries: 4 at index 0 and 5 at index 1.
    int32_t n = 0;
    for (int32_t index : asset->emitters) {
        const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(index);
        if (!e) continue;
        RValue entry;
        NewStruct(&entry);
        FillEmitter(entry.obj, *e);
        // The array grows one entry at a time because the number of existing emitters is not known
        // beforehand. The address of the new item is taken only after the resize, as growing an
        // array can move its items.
        list.arr->Resize(n + 1);
        RValue_Assign(&list.arr->items[n++], &entry);
        RValue_Free(&entry);
    }
    // The array joins the struct after the loop, when all its entries are in place, and the local
    // value is released afterwards.
    info->AddRValue("emitters", &list, RVALUE_FLAGS_MEMBER);
    RValue_Free(&list);
}

// ---- systems ----

void F_SystemCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // Without an argument an empty system is made, tied to no particular layer: -1 stands where a
    // layer id would go.
    if (argc < 1) return Real(r, ParticleSystem_CreateOnLayer(-1, true));
    const int32_t asset = I(argc, a, 0);
    // With an argument the system is built from that asset. If the asset does not exist, no system
    // is made and the script gets -1.
    Real(r, ParticleSystemAsset_Get(asset) ? ParticleSystem_CreateFromAsset(asset, -1, true, nullptr) : -1);
}

void F_SystemCreateLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // The failure value is written first, so each early way out, an unresolved layer or an unknown
    // asset, already leaves -1 as the result.
    Real(r, -1);
    const layersys::CLayer* layer = layersys::Layer_FromArg(layersys::Layer_TargetRoom(), argc, a, 0);
    if (!layer) return;
    // With one or two arguments the system starts empty. The argc test comes before B, so a
    // missing second argument counts as false and is not read.
    if (argc < 3) return Real(r, ParticleSystem_CreateOnLayer(layer->id, argc >= 2 && B(argc, a, 1)));
    const int32_t asset = I(argc, a, 2);
    // Three arguments make a system from an asset on the layer. An unknown asset leaves the -1
    // from above and creates nothing.
    if (ParticleSystemAsset_Get(asset)) Real(r, ParticleSystem_CreateFromAsset(asset, layer->id, B(argc, a, 1), nullptr));
}

void F_SystemLayer(RValue& r, CInstance*, CInstance*, int argc, RValue* a)
{
    // A layer that cannot be resolved in the target room leaves the system where it is. The result
    // is -1 whether the move took place or not, so a script cannot tell the cases apart by it.
    if (const layersys::CLayer* layer = layersys::Layer_FromArg(layersys::Layer_TargetRoom(), argc, a, 1))
        ParticleSystem_MoveToLayer(I(argc, a, 0), layer->id);
    Real(r, -1);
}

// Rows whose handler works with different numbers of arguments have the count -1 and look at argc
// themselves. The others give their exact count. part_system_drawit draws with white and alpha 1,
// which leaves the particles' own colour and alpha unchanged.
constexpr BuiltinRow kSystemRows[] = {
    {"part_system_create", F_SystemCreate, -1},
    PARTICLE_ROW("part_system_destroy", 1, ParticleSystem_Destroy(I(argc, a, 0))),
    PARTICLE_ROW("part_system_exists", 1, Real(r, ParticleSystem_Exists(I(argc, a, 0)) ? 1 : 0)),
    PARTICLE_ROW("part_system_clear", 1, ParticleSystem_Clear(I(argc, a, 0), true)),
    PARTICLE_ROW("part_system_draw_order", 2, ParticleSystem_SetDrawOrder(I(argc, a, 0), B(argc, a, 1))),
    PARTICLE_ROW("part_system_depth", 2, ParticleSystem_SetDepth(I(argc, a, 0), F(argc, a, 1))),
    PARTICLE_ROW("part_system_position", 3, ParticleSystem_SetPosition(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2))),
    PARTICLE_ROW("part_system_automatic_update", 2, ParticleSystem_SetAutoUpdate(I(argc, a, 0), B(argc, a, 1))),
    PARTICLE_ROW("part_system_automatic_draw", 2, ParticleSystem_SetAutoDraw(I(argc, a, 0), B(argc, a, 1))),
    PARTICLE_ROW("part_system_update", 1, ParticleSystem_Update(I(argc, a, 0))),
    PARTICLE_ROW("part_system_drawit", 1, ParticleSystem_Draw(I(argc, a, 0), 0xFFFFFF, 1)),
};
// The layer rows have a table of their own so that registration can leave them out as a group.
constexpr BuiltinRow kSystemLayerRows[] = {
    {"part_system_create_layer", F_SystemCreateLayer, -1},
    PARTICLE_ROW("part_system_get_layer", 1, Real(r, ParticleSystem_GetLayer(I(argc, a, 0)))),
    {"part_system_layer", F_SystemLayer, 2},
};

// ---- particles, emitters, effects ----

void F_CreateColoured(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    // The colour is converted as a signed integer and then cast, which keeps its bits as they are.
    Particle_CreateColoured(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), I(argc, a, 3), static_cast<uint32_t>(I(argc, a, 4)), I(argc, a, 5));
}

void F_EmitterRegion(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    ParticleEmitter_SetRegion(I(argc, a, 0), I(argc, a, 1), F(argc, a, 2), F(argc, a, 3), F(argc, a, 4), F(argc, a, 5), I(argc, a, 6),
                              I(argc, a, 7));
}

// The side is a template parameter, so one body yields two separate function pointers, one for
// each row, and no run-time flag has to travel through the table.
template <bool Below>
void F_Effect(RValue&, CInstance*, CInstance*, int argc, RValue* a)
{
    Effect_Create(Below, I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), I(argc, a, 3), static_cast<uint32_t>(I(argc, a, 4)));
}

constexpr BuiltinRow kParticleRows[] = {
    PARTICLE_ROW("part_particles_create", 5, Particle_CreateAt(I(argc, a, 0), F(argc, a, 1), F(argc, a, 2), I(argc, a, 3), I(argc, a, 4))),
    {"part_particles_create_color", F_CreateColoured, 6},
    {"part_particles_create_colour", F_CreateColoured, 6},
    PARTICLE_ROW("part_particles_clear", 1, ParticleSystem_ClearParticles(I(argc, a, 0))),
    PARTICLE_ROW("part_particles_count", 1, Real(r, ParticleSystem_ParticleCount(I(argc, a, 0)))),
    PARTICLE_ROW("part_emitter_create", 1, Real(r, ParticleEmitter_Create(I(argc, a, 0)))),
    PARTICLE_ROW("part_emitter_destroy", 2, ParticleEmitter_Destroy(I(argc, a, 0), I(argc, a, 1))),
    PARTICLE_ROW("part_emitter_destroy_all", 1, ParticleEmitter_DestroyAll(I(argc, a, 0))),
    PARTICLE_ROW("part_emitter_exists", 2, Real(r, ParticleEmitter_Exists(I(argc, a, 0), I(argc, a, 1)) ? 1 : 0)),
    PARTICLE_ROW("part_emitter_clear", 2, ParticleEmitter_Clear(I(argc, a, 0), I(argc, a, 1))),
    {"part_emitter_region", F_EmitterRegion, 8},
    PARTICLE_ROW("part_emitter_burst", 4, ParticleEmitter_Burst(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2), I(argc, a, 3))),
    PARTICLE_ROW("part_emitter_stream", 4, ParticleEmitter_SetStream(I(argc, a, 0), I(argc, a, 1), I(argc, a, 2), I(argc, a, 3))),
    {"effect_create_below", F_Effect<true>, 5},
    {"effect_create_above", F_Effect<false>, 5},
    PARTICLE_ROW("effect_clear", 0, (void)argc; (void)a; Effect_ClearAll()),
};

#undef PARTICLE_ROW

}  // namespace

// Tests layerFormat once, at the time of the call. The loaded game's facts have to be in place by
// then, since a later change does not add the layer rows.
void Particle_RegisterFunctions()
{
    Code_Function_AddRows(kTypeRows);
    Code_Function_AddRows(kTypeColourRows);
    Code_Function_Add("particle_get_info", F_ParticleGetInfo, 1, false);
    Code_Function_AddRows(kSystemRows);
    // Registration runs while the header is read: its facts say whether the data is layered.
    if (World_LoadedGame().layerFormat) Code_Function_AddRows(kSystemLayerRows);
    Code_Function_AddRows(kParticleRows);
}
