// The texture and texture-group built-ins, and the texture debug lines.
#include "gfx/texture_builtins.h"

#include "core/array.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "gfx/gpu_texture.h"
#include "gfx/sprite.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Implements the script functions that test, prefetch, flush, load and list textures, singly or by
// group. For the first three a string argument names a group and anything else is read as a
// texture id; the group functions look up a name. A function writes its default result first and
// overwrites it only when it has something better to report, so an early return leaves a defined
// value. The row table at the end connects script names to functions. The state here holds the
// debug level, which one built-in sets and the log lines read.
struct TextureBuiltinState {
    int32_t debugLevel = 0;
};
TextureBuiltinState g_TextureBuiltins;

// The count is tested first, so a missing argument is not read; it counts as not text and takes
// the numeric path.
bool IsText(int argc, const RValue* args, int i) { return i < argc && RValue_GetKind(&args[i]) == KIND_STRING; }

// The group named by a string argument; null with the built-in's not-found line otherwise.
TextureGroup* GroupArg(int argc, RValue* args, const char* builtin, int32_t* index)
{
    // The name is always argument 0. Callers use `index` only after a non-null return.
    const char* name = Arg_GetString(argc, args, 0);
    TextureGroup* group = TextureGroup_FindByName(name, index);
    if (!group) OutputConsole->Output("%s(): Texture group %s not found\n", builtin, name);
    return group;
}

// The row's own GPU texture (not a borrowed fallback), or null.
D3DTexture* OwnTexture(int32_t id)
{
    TextureEntry* row = GR_Texture_Find(id);
    // A row that is still showing a fallback counts as having no texture. Without this test,
    // flushing such an id would flush the texture it borrows.
    return row && !row->borrowed ? row->texture : nullptr;
}

void FlushOne(int32_t id)
{
    // Requests are cancelled before the flush, and even when the row has no texture of its own, so
    // that a pending load doesn't undo the flush.
    if (g_pTextureLoadManager) g_pTextureLoadManager->CancelTextureRequests(id);
    if (D3DTexture* t = OwnTexture(id)) Graphics::FlushTexture(t);
}

bool ReadyOne(int32_t id)
{
    const D3DTexture* t = OwnTexture(id);
    // A texture that is drawn through a fallback is therefore not ready.
    return t && t->IsResident();
}

void PrefetchOne(int32_t id)
{
    GR_Texture_Get(id, true, true, false, false);
    // Looks the row up again instead of using what GR_Texture_Get returned, so that a borrowed
    // fallback is not uploaded in its place.
    if (D3DTexture* t = OwnTexture(id)) Graphics::UploadTexture(t);
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    g_TextureBuiltins.debugLevel = Arg_GetInt32(argc, args, 0);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 on every path, so a script can't tell from the result whether anything was flushed.
    RValue_FromReal(&result, -1);
    if (!IsText(argc, args, 0)) {
        const int32_t id = Arg_GetInt32(argc, args, 0);
        FlushOne(id);
        // Refreshed after the flush so that the group's status reflects it. The group branch below
        // does this once, after its last texture.
        GR_Texture_RefreshGroupStatus(id);
        return;
    }
    int32_t index = -1;
    TextureGroup* group = GroupArg(argc, args, "texture_flush", &index);
    if (!group) return;
    for (int32_t id : group->textures) FlushOne(id);
    TextureGroup_RefreshStatus(index);
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown group leaves this 0, the same answer as a group that isn't ready.
    RValue_FromReal(&result, 0);
    if (!IsText(argc, args, 0)) {
        RValue_FromReal(&result, ReadyOne(Arg_GetInt32(argc, args, 0)) ? 1 : 0);
        return;
    }
    int32_t index = -1;
    TextureGroup* group = GroupArg(argc, args, "texture_is_ready", &index);
    if (!group) return;
    bool ready = true;
    // One texture that isn't ready settles the answer, and the rest are no longer looked up. A
    // group with no textures reports 1.
    for (int32_t id : group->textures) ready = ready && ReadyOne(id);
    RValue_FromReal(&result, ready ? 1 : 0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (!IsText(argc, args, 0)) {
        const int32_t id = Arg_GetInt32(argc, args, 0);
        PrefetchOne(id);
        GR_Texture_RefreshGroupStatus(id);
        return;
    }
    int32_t index = -1;
    TextureGroup* group = GroupArg(argc, args, "texture_prefetch", &index);
    if (!group) return;
    // Each texture is fetched and uploaded in turn within this call; the group status is refreshed
    // once at the end.
    for (int32_t id : group->textures) PrefetchOne(id);
    TextureGroup_RefreshStatus(index);
}

// texturegroup_get_*: a new array of one of the group's lists (empty for an unknown group).
template <std::vector<int32_t> TextureGroup::*List>
void GroupList(RValue& result, int argc, RValue* args, const char* message)
{
    RValue_FromReal(&result, -1);
    // A wrong argument count is a script error here and leaves -1, not an array.
    if (argc != 1) {
        Error_Report("%s", message);
        return;
    }
    // Looks the name up directly, not through GroupArg, so an unknown group prints no line on the
    // console.
    TextureGroup* group = TextureGroup_FindByName(Arg_GetString(argc, args, 0), nullptr);
    RValue_SetNewArray(&result, nullptr);
    if (!group) return;
    // The template argument is a pointer to member, so the four list functions share this body and
    // differ only in the vector they name.
    const std::vector<int32_t>& list = group->*List;
    for (size_t i = 0; i < list.size(); ++i) {
        RValue v{};
        RValue_FromReal(&v, list[i]);
        Array_SetValue(&result, &v, nullptr, static_cast<int32_t>(i));
    }
}

void F_GroupTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList<&TextureGroup::textures>(result, argc, args, "texturegroup_get_textures() - needs the name of the texture group");
}
void F_GroupSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList<&TextureGroup::sprites>(result, argc, args, "texturegroup_get_sprites() - needs the name of the texture group");
}
void F_GroupFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList<&TextureGroup::fonts>(result, argc, args, "texturegroup_get_fonts() - needs the name of the texture group");
}
void F_GroupTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList<&TextureGroup::tilesets>(result, argc, args, "texturegroup_get_tilesets() - needs the name of the texture group");
}

void F_GroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    // Without a load manager the call fails quietly with -1, as it does for an argument that isn't
    // a string.
    if (!IsText(argc, args, 0) || !g_pTextureLoadManager) return;
    int32_t index = -1;
    if (!GroupArg(argc, args, "texturegroup_load", &index)) return;
    // Fetching is the default: only an explicit false as second argument turns it off.
    const bool fetch = argc < 2 || Arg_GetBool(argc, args, 1);
    // 0 means that the manager accepted the load; -1 covers all the failures.
    if (g_pTextureLoadManager->LoadGroup(index, fetch, g_pTextureLoadManager->asynchronous)) RValue_FromReal(&result, 0);
}

void F_GroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (!IsText(argc, args, 0) || !g_pTextureLoadManager) return;
    int32_t index = -1;
    if (!GroupArg(argc, args, "texturegroup_unload", &index)) return;
    if (g_pTextureLoadManager->UnloadGroup(index)) RValue_FromReal(&result, 0);
}

void F_GroupGetStatus(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (!IsText(argc, args, 0)) return;
    int32_t index = -1;
    if (!GroupArg(argc, args, "texturegroup_get_status", &index)) return;
    const int32_t status = TextureGroup_GetStatus(index);
    if (status < 0)
        OutputConsole->Output("texturegroup_get_status(): could not determine the status of texture group %s\n",
                              Arg_GetString(argc, args, 0));
    // A negative status is still returned to the script after the console line.
    RValue_FromReal(&result, status);
}

void F_GroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (!g_pTextureLoadManager) return;
    TextureLoadManager& m = *g_pTextureLoadManager;
    // The script's flag has the opposite sense to the field: passing true turns implicit loading
    // off. Arguments left out keep their settings as they were.
    if (argc >= 1) m.implicitLoading = !Arg_GetBool(argc, args, 0);
    if (argc >= 2) m.debug = Arg_GetBool(argc, args, 1);
    if (argc >= 3) {
        int32_t sprite = Arg_GetInt32(argc, args, 2);
        // -1 means no chosen sprite and passes without a check. An id that doesn't exist is logged
        // and stored as -1 too, so a bad id replaces an earlier good one.
        if (sprite != -1 && !Sprite_Exists(sprite)) {
            OutputConsole->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
            sprite = -1;
        }
        m.fallbackSprite = sprite;
    }
}

// The number is the argument count; -1 marks the two functions that take optional arguments and
// test argc themselves.
constexpr BuiltinRow kRows[] = {
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_get_textures", F_GroupTextures, 1},
    {"texturegroup_get_sprites", F_GroupSprites, 1},
    {"texturegroup_get_fonts", F_GroupFonts, 1},
    {"texturegroup_get_tilesets", F_GroupTilesets, 1},
    {"texturegroup_load", F_GroupLoad, -1},
    {"texturegroup_unload", F_GroupUnload, 1},
    {"texturegroup_get_status", F_GroupGetStatus, 1},
    {"texturegroup_set_mode", F_GroupSetMode, -1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
};

void LogLine(const D3DTexture* t, const char* what)
{
    // The level is tested before the group lookup, so with messages off a texture costs no search.
    if (!t || t->textureId == -1 || g_TextureBuiltins.debugLevel == 0) return;
    const int32_t group = TextureGroup_FindByTexture(t->textureId);
    if (group >= 0) {
        OutputConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, TextureGroup_Get(group)->name,
                              t->textureId, t->width, t->height);
    } else if (g_TextureBuiltins.debugLevel > 1) {
        OutputConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, t->textureId, t->width, t->height);
    }
}

}  // namespace

// The rows are a constant with static storage, so the span stays valid for the whole run.
std::span<const BuiltinRow> GR_TextureBuiltinRows() { return kRows; }

void GR_Texture_LogUnpacked(const D3DTexture* texture) { LogLine(texture, "unpacked"); }
void GR_Texture_LogFlushed(const D3DTexture* texture) { LogLine(texture, "flushed"); }
void GR_TextureBuiltins_Reset() { g_TextureBuiltins = TextureBuiltinState{}; }
