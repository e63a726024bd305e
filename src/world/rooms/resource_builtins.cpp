// The registration of the resource family, and the least forms of the rows whose subsystems do
// not keep their assets yet.
#include "anim/sequence_builtins.h"
#include "anim/timeline.h"
#include "core/array.h"
#include "core/ref_string.h"
#include "gfx/font_builtins.h"
#include "gfx/builtin_rows.h"
#include "gfx/sprite_save_builtins.h"
#include "gfx/texture_builtins.h"
#include "gfx/sprite_builtins.h"
#include "script/builtins.h"
#include "script/script_call_builtins.h"
#include "world/rooms/asset.h"
#include "world/rooms/asset_builtins.h"
#include "world/views/effect_builtins.h"
#include "world/instances/object_builtins.h"
#include "world/motion/path_builtins.h"
#include "world/rooms/room_builtins.h"
#include "world/sequences/sequence_player.h"

namespace {

// sprite_set_cache_size, sprite_set_cache_size_ext, font_set_cache_size and sprite_get_tpe: one
// routine that gives real 0.
void CacheSizeZero(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 0.0); }

// The least forms: what each row gives for a missing asset, until the subsystem that owns the
// assets (sprites, textures, fonts, paths, objects, effects)
// installs its routine in the row. Rows that change or free an asset do nothing (Builtin_NoOp).
constexpr BuiltinRoutine MissingFalse = Builtin_MissingFalse;
// Shared by rows that answer with an id, such as sprite_add and font_add, and by rows that answer
// with a measurement, such as sprite_get_width and font_get_size. Until a family supplies its own
// routine, both sorts therefore give the same answer, so a script cannot tell from the value which
// sort it asked for.
constexpr BuiltinRoutine MissingIndex = Builtin_MissingIndex;
// The arguments are unnamed and never read, so sprite_get_name gives this text for whatever index
// it is passed. The answer is a real string, unlike Asset_GetName, which returns a null pointer
// when there is no name; scripts can join or compare it as they would any other name.
void MissingName(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, "<undefined>"); }
// Each call makes its own array, so a script that writes into one result does not change the
// result of a later call. No element is written here, and the arguments are not looked at.
void MissingArray(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetNewArray(&result, g_pCurrentSelf); }

// One entry of the registration table. kRows fills the members by position, so reordering them or
// inserting one in the middle would mean changing the rows too. For example, the sprite_set_speed
// row reads as its name, the fallback Builtin_NoOp, 3 arguments, and true for newer format only.
struct Row {
    // The text serves twice: it is the name registered for scripts, and the key looked up in the
    // family tables. If the two spellings differ, nothing reports it; the row is simply registered
    // with its fallback routine.
    const char* name;  // null: the timeline rows go here
    // The fallback, used only when none of the family tables searched in
    // Resource_RegisterFunctions has the name. A row that shows MissingIndex or Builtin_NoOp here
    // may therefore be registered with a working routine. Only the timeline marker leaves this
    // null, and the loop never registers that entry.
    BuiltinRoutine routine;
    // Belongs to the fallback routine: when a family table has the name, its count is used along
    // with its routine, and this one is ignored. Rows such as script_execute and fx_set_parameter,
    // whose calls vary in length, carry -1.
    int32_t argumentCount;
    // When true, the row is left out entirely in the older format rather than registered as a
    // routine that does nothing, so the name is not added by this function at all. The family
    // tables have no say in this: the flag is read from this entry even when the routine comes
    // from elsewhere.
    bool newFormatOnly;
};

}  // namespace

// Walks kRows once from top to bottom and registers the rows that apply. This table alone decides
// which names appear and in what place; the family tables only supply the routine and the argument
// count. A name added to a family table but not to kRows is therefore not registered here, while a
// name added in the middle of kRows shifts the index of every later row.
void Resource_RegisterFunctions(bool newFormat)
{
    // Keeps the format for use after registration, beyond the choice of rows below.
    // Asset_FindByName reads it through ReportedKind, so asset_get_type on a background answers 9
    // when newFormat is true and 4 when it is false. Both uses take the same argument, which keeps
    // the reported kinds in step with the registered rows.
    Asset_SetNewFormat(newFormat);
    // The order is the function indices: compiled code resolves names to these rows once.
    static const Row kRows[] = {
        {"sprite_exists", MissingFalse, 1, false},
        {"sprite_get_name", MissingName, 1, false},
        {"sprite_get_number", MissingIndex, 1, false},
        {"sprite_get_width", MissingIndex, 1, false},
        {"sprite_get_height", MissingIndex, 1, false},
        {"sprite_get_xoffset", MissingIndex, 1, false},
        {"sprite_get_yoffset", MissingIndex, 1, false},
        {"sprite_get_bbox_mode", MissingIndex, 1, false},
        {"sprite_get_bbox_left", MissingIndex, 1, false},
        {"sprite_get_bbox_right", MissingIndex, 1, false},
        {"sprite_get_bbox_top", MissingIndex, 1, false},
        {"sprite_get_bbox_bottom", MissingIndex, 1, false},
        {"sprite_collision_mask", Builtin_NoOp, 9, false},
        {"sprite_set_cache_size", CacheSizeZero, 2, false},
        {"sprite_set_cache_size_ext", CacheSizeZero, 3, false},
        {"font_set_cache_size", CacheSizeZero, 2, false},
        {"sprite_get_tpe", CacheSizeZero, 2, false},
        {"sprite_set_offset", Builtin_NoOp, 3, false},
        {"sprite_set_bbox_mode", Builtin_NoOp, 2, false},
        {"sprite_set_bbox", Builtin_NoOp, 5, false},
        {"sprite_set_alpha_from_sprite", Builtin_NoOp, 2, false},
        {"sprite_add", MissingIndex, 6, false},
        {"sprite_add_ext", MissingIndex, 5, false},
        {"sprite_create_from_surface", MissingIndex, 9, false},
        {"sprite_add_from_surface", MissingIndex, 8, false},
        {"sprite_replace", Builtin_NoOp, 7, false},
        {"sprite_save_strip", Builtin_NoOp, 2, false},
        {"sprite_delete", Builtin_NoOp, 1, false},
        {"sprite_duplicate", MissingIndex, 1, false},
        {"sprite_assign", Builtin_NoOp, 2, false},
        {"sprite_merge", Builtin_NoOp, 2, false},
        {"sprite_save", Builtin_NoOp, 3, false},
        {"sprite_prefetch", Builtin_NoOp, 1, false},
        {"sprite_prefetch_multi", Builtin_NoOp, 1, false},
        {"sprite_flush", Builtin_NoOp, 1, false},
        {"sprite_flush_multi", Builtin_NoOp, 1, false},
        // Only with game data in the newer format:
        {"sprite_set_speed", Builtin_NoOp, 3, true},
        {"sprite_get_speed_type", MissingIndex, 1, true},
        {"sprite_get_speed", MissingIndex, 1, true},
        {"sprite_get_nineslice", MissingIndex, 1, false},
        {"sprite_set_nineslice", Builtin_NoOp, 2, false},
        {"sprite_nineslice_create", MissingIndex, 0, false},
        // Only with game data in the newer format:
        {"texture_is_ready", MissingFalse, 1, true},
        {"texture_prefetch", Builtin_NoOp, 1, true},
        {"texture_flush", Builtin_NoOp, 1, true},
        {"texturegroup_get_textures", MissingArray, 1, true},
        {"texturegroup_get_sprites", MissingArray, 1, true},
        {"texturegroup_get_fonts", MissingArray, 1, true},
        {"texturegroup_get_tilesets", MissingArray, 1, true},
        {"texturegroup_load", Builtin_NoOp, -1, true},
        {"texturegroup_unload", Builtin_NoOp, 1, true},
        {"texturegroup_get_status", MissingIndex, 1, true},
        {"texturegroup_set_mode", Builtin_NoOp, -1, true},
        {"texture_debug_messages", Builtin_NoOp, 1, true},
        {"font_exists", MissingFalse, 1, false},
        {"font_get_name", MissingName, 1, false},
        {"font_get_fontname", MissingName, 1, false},
        {"font_get_size", MissingIndex, 1, false},
        {"font_get_bold", MissingIndex, 1, false},
        {"font_get_italic", MissingIndex, 1, false},
        {"font_get_first", MissingIndex, 1, false},
        {"font_get_last", MissingIndex, 1, false},
        {"font_add_enable_aa", Builtin_NoOp, 1, false},
        {"font_add_get_enable_aa", MissingFalse, 0, false},
        {"font_add", MissingIndex, 6, false},
        {"font_add_sprite", MissingIndex, 4, false},
        {"font_add_sprite_ext", MissingIndex, 4, false},
        {"font_replace_sprite", Builtin_NoOp, 5, false},
        {"font_replace_sprite_ext", Builtin_NoOp, 5, false},
        {"font_delete", Builtin_NoOp, 1, false},
        {"script_exists", F_ScriptExists, 1, false},
        {"script_get_name", F_ScriptGetName, 1, false},
        {"script_execute", F_ScriptExecute, -1, false},
        {"script_execute_ext", F_ScriptExecuteExt, -1, false},
        {"path_exists", F_PathExists, 1, false},
        {"path_get_name", F_PathGetName, 1, false},
        {"path_get_length", F_PathGetLength, 1, false},
        {"path_get_kind", F_PathGetKind, 1, false},
        {"path_get_closed", F_PathGetClosed, 1, false},
        {"path_get_precision", F_PathGetPrecision, 1, false},
        {"path_get_number", F_PathGetNumber, 1, false},
        {"path_get_point_x", F_PathGetPointX, 2, false},
        {"path_get_point_y", F_PathGetPointY, 2, false},
        {"path_get_point_speed", F_PathGetPointSpeed, 2, false},
        {"path_get_x", F_PathGetX, 2, false},
        {"path_get_y", F_PathGetY, 2, false},
        {"path_get_speed", F_PathGetSpeed, 2, false},
        {"path_set_kind", F_PathSetKind, 2, false},
        {"path_set_closed", F_PathSetClosed, 2, false},
        {"path_set_precision", F_PathSetPrecision, 2, false},
        {"path_add", F_PathAdd, 0, false},
        {"path_duplicate", F_PathDuplicate, 1, false},
        {"path_assign", F_PathAssign, 2, false},
        {"path_append", F_PathAppend, 2, false},
        {"path_delete", F_PathDelete, 1, false},
        {"path_add_point", F_PathAddPoint, 4, false},
        {"path_insert_point", F_PathInsertPoint, 5, false},
        {"path_change_point", F_PathChangePoint, 5, false},
        {"path_delete_point", F_PathDeletePoint, 2, false},
        {"path_clear_points", F_PathClearPoints, 1, false},
        {"path_reverse", F_PathReverse, 1, false},
        {"path_mirror", F_PathMirror, 1, false},
        {"path_flip", F_PathFlip, 1, false},
        {"path_rotate", F_PathRotate, 2, false},
        {"path_rescale", F_PathRescale, 3, false},
        {"path_shift", F_PathShift, 3, false},
        {nullptr, nullptr, 0, false},  // the timeline rows (TimeLine_RegisterBuiltins)
        {"object_exists", F_ObjectExists, 1, false},
        {"object_get_name", F_ObjectGetName, 1, false},
        {"object_get_sprite", F_ObjectGetSprite, 1, false},
        {"object_get_solid", F_ObjectGetSolid, 1, false},
        {"object_get_visible", F_ObjectGetVisible, 1, false},
        {"object_get_persistent", F_ObjectGetPersistent, 1, false},
        {"object_get_mask", F_ObjectGetMask, 1, false},
        {"object_get_parent", F_ObjectGetParent, 1, false},
        {"object_get_physics", F_ObjectGetPhysics, 1, false},
        {"object_is_ancestor", F_ObjectIsAncestor, 2, false},
        {"object_set_sprite", F_ObjectSetSprite, 2, false},
        {"object_set_solid", F_ObjectSetSolid, 2, false},
        {"object_set_visible", F_ObjectSetVisible, 2, false},
        {"object_set_persistent", F_ObjectSetPersistent, 2, false},
        {"object_set_mask", F_ObjectSetMask, 2, false},
        {"object_set_parent", F_ObjectSetParent, 2, false},
        {"object_add", F_ObjectAdd, 0, false},
        {"object_delete", F_ObjectDelete, 1, false},
        {"object_event_clear", F_ObjectEventClear, 3, false},
        {"object_event_add", F_ObjectEventAdd, 4, false},
        {"room_exists", F_RoomExists, 1, false},
        {"room_get_name", F_RoomGetName, 1, false},
        {"room_set_width", F_RoomSetWidth, 2, false},
        {"room_set_height", F_RoomSetHeight, 2, false},
        {"room_set_caption", F_RoomSetCaption, 2, false},
        {"room_set_persistent", F_RoomSetPersistent, 2, false},
        {"room_set_background_color", F_RoomSetBackgroundColour, 3, false},
        {"room_set_background_colour", F_RoomSetBackgroundColour, 3, false},
        // Only with game data in the newer format:
        {"room_set_viewport", F_RoomSetViewport, 7, true},
        {"room_get_viewport", F_RoomGetViewport, 2, true},
        {"room_set_view_enabled", F_RoomSetViewEnabled, 2, false},
        {"room_add", F_RoomAdd, 0, false},
        {"room_duplicate", F_RoomDuplicate, 1, false},
        {"room_assign", F_RoomAssign, 2, false},
        {"room_instance_add", F_RoomInstanceAdd, 4, false},
        {"room_instance_clear", F_RoomInstanceClear, 1, false},
        // Only with game data in the newer format:
        {"room_get_camera", F_RoomGetCamera, 2, true},
        {"room_set_camera", F_RoomSetCamera, 3, true},
        {"asset_get_index", F_AssetGetIndex, 1, false},
        {"asset_get_type", F_AssetGetType, 1, false},
        // Only with game data in the newer format:
        {"sequence_length", Builtin_NoOp, 2, true},
        {"sequence_fps", Builtin_NoOp, 2, true},
        {"sequence_loopmode", Builtin_NoOp, 2, true},
        {"sequence_name", Builtin_NoOp, 2, true},
        {"sequence_get_length", MissingIndex, 1, true},
        {"sequence_get_fps", MissingIndex, 1, true},
        {"sequence_get_loopmode", MissingIndex, 1, true},
        {"sequence_get_name", MissingName, 1, true},
        {"sequence_get_tracks", MissingArray, 1, true},
        {"sequence_track_get_name", MissingName, 1, true},
        {"sequence_track_get_type", MissingIndex, 1, true},
        {"sequence_track_get_animcurves", MissingArray, 1, true},
        {"sequence_track_get_numkeyframes", MissingIndex, 1, true},
        {"sequence_track_get_keyframe", MissingIndex, 2, true},
        {"sequence_track_get_tracks", MissingArray, 1, true},
        {"animcurve_get", MissingIndex, 1, true},
        {"animcurve_get_channel", MissingIndex, 2, true},
        {"animcurve_get_channel_index", MissingIndex, 2, true},
        {"animcurve_channel_evaluate", MissingIndex, 2, true},
        {"sequence_create", MissingIndex, 0, true},
        {"sequence_destroy", Builtin_NoOp, 1, true},
        {"sequence_get", MissingIndex, 1, true},
        {"sequence_exists", MissingFalse, 1, true},
        {"animcurve_create", MissingIndex, 0, true},
        {"animcurve_destroy", Builtin_NoOp, 1, true},
        {"animcurve_exists", MissingFalse, 1, true},
        {"animcurve_channel_new", MissingIndex, 0, true},
        {"animcurve_point_new", MissingIndex, 0, true},
        {"sequence_keyframe_new", MissingIndex, 1, true},
        {"sequence_keyframedata_new", MissingIndex, 1, true},
        {"sequence_track_new", MissingIndex, 1, true},
        {"sequence_get_objects", F_SequenceGetObjects, 1, true},
        {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, true},
        {"fx_create", MissingIndex, 1, true},
        {"fx_get_name", MissingName, 1, true},
        {"fx_get_parameter_names", MissingArray, 1, true},
        {"fx_get_parameter", MissingIndex, 2, true},
        {"fx_get_parameters", MissingIndex, 1, true},
        {"fx_get_single_layer", MissingIndex, 1, true},
        {"fx_set_parameter", Builtin_NoOp, -1, true},
        {"fx_set_parameters", Builtin_NoOp, 2, true},
        {"fx_set_single_layer", Builtin_NoOp, 2, true},
        {"layer_set_fx", Builtin_NoOp, 2, true},
        {"layer_get_fx", MissingArray, 1, true},
        {"layer_clear_fx", Builtin_NoOp, 1, true},
        {"layer_enable_fx", Builtin_NoOp, 2, true},
        {"layer_fx_is_enabled", MissingFalse, 1, true},
        {"tag_get_asset_ids", F_TagGetAssetIds, 2, false},
        {"tag_get_assets", F_TagGetAssets, 1, false},
        {"asset_get_tags", F_AssetGetTags, 1, false},
        {"asset_add_tags", F_AssetAddTags, 2, false},
        {"asset_remove_tags", F_AssetRemoveTags, 2, false},
        {"asset_has_tags", F_AssetHasTags, 2, false},
        {"asset_has_any_tag", F_AssetHasAnyTag, 2, false},
        {"asset_clear_tags", F_AssetClearTags, 1, false},
    };
    // Registration follows the table strictly, and skipped rows leave no gap. With newFormat true,
    // sprite_get_nineslice is the 40th row registered; with it false, the three sprite speed rows
    // before it drop out and it becomes the 37th. By font_exists, twelve texture rows have dropped
    // out as well, so it moves from 55th to 40th.
    for (const Row& row : kRows) {
        // The marker is recognised by its null name, and this has to come before the lookups and
        // the registration, since the entry has neither a name to search for nor a routine to add.
        if (!row.name) {
            // Called in the middle of the walk so that the timeline rows land after path_shift and
            // before object_exists. Calling it before or after the loop would move the indices of
            // the object rows and of everything behind them. It runs in both formats, as the
            // format test comes later.
            TimeLine_RegisterBuiltins();
            continue;
        }
        // Tested before the lookups, so a family table that has the name cannot bring the row back
        // in the older format.
        if (row.newFormatOnly && !newFormat) continue;
        // Rows whose family keeps its own table take its routine.
        const BuiltinRow* own = BuiltinRow_Find(GR_FontResourceRows(), row.name);
        // The searches go on only while nothing has been found, so the first table with the name
        // wins: fonts, effects, textures, sprite saving, sprites, sequences. Reordering these
        // lines changes the outcome only for a name held by more than one table.
        if (!own) own = BuiltinRow_Find(Effect_BuiltinRows(), row.name);
        if (!own) own = BuiltinRow_Find(GR_TextureBuiltinRows(), row.name);
        // Comes ahead of the general sprite table, so if both held a name such as sprite_save, the
        // routine from this one would be registered.
        if (!own) own = BuiltinRow_Find(GR_SpriteSaveBuiltinRows(), row.name);
        if (!own) own = BuiltinRow_Find(GR_SpriteBuiltinRows(), row.name);
        // The last search; if it fails too, own stays null and the row keeps its fallback. Rows
        // that already name a working routine in kRows, such as path_add or room_add, pass through
        // the same searches, so a family table that held their name would replace that routine as
        // well.
        if (!own) own = BuiltinRow_Find(Sequence_BuiltinRows(), row.name);
        // Routine and count are taken from the same source, so the registered count fits the
        // routine that will be called; change both choices together. For sprite_add without a
        // family entry this registers MissingIndex with 6 arguments, and with one it registers
        // that entry's routine and count. The name itself always comes from kRows.
        Code_Function_Add(row.name, own ? own->routine : row.routine, own ? own->argumentCount : row.argumentCount, false);
    }
}
