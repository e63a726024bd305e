// The sprite table with its names, and the sprites made at run time: from image files, from
// bitmaps, as copies and merges of other sprites.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/console.h"
#include "data/file_paths.h"
#include "gfx/draw_shapes.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"
#include "gfx/texture_table.h"
#include "script/error.h"

namespace {

// The table: the sprites' names beside their slots (g_SpriteSlots), and the lookup by name. Names
// live in their own blocks so that a sprite's name pointer stays put while the table grows.
struct SpriteTableState {
    std::vector<std::unique_ptr<std::string>> names;
    std::unordered_map<std::string, int32_t> byName;
    SpriteInstancesDirtyHook dirtyHook = nullptr;
    SpriteSkeletonHooks skeletonHooks;
    SpriteSequenceReader sequenceReader = nullptr;
    bool legacyCollision = false;
};
SpriteTableState g_SpriteTable;

}  // namespace

std::vector<std::unique_ptr<CSprite>> g_SpriteSlots;

namespace {

void SetName(int32_t index, const char* name)
{
    auto& t = g_SpriteTable;
    const auto i = static_cast<size_t>(index);
    if (t.names.size() <= i) t.names.resize(i + 1);
    if (t.names[i]) {
        auto it = t.byName.find(*t.names[i]);
        if (it != t.byName.end() && it->second == index) t.byName.erase(it);
    }
    if (!name) {
        t.names[i].reset();
        return;
    }
    t.names[i] = std::make_unique<std::string>(name);
    t.byName[*t.names[i]] = index;
    if (CSprite* s = g_SpriteSlots[i].get()) s->name = t.names[i]->c_str();
}

// The file's bytes: the save area first, then the game folder.
bool ReadSpriteFile(const char* name, std::string* bytes)
{
    if (!name || !*name) return false;
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, bytes);
    if (File_ExistsInGameFolder(name)) return LoadSave_ReadBundleFile(name, bytes);
    return false;
}

// A name whose extension (from the last ".") is ".qzs", in any case: vector sprite data.
bool IsVectorFile(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot, ".qzs") == 0;
}

// A name ending ".json" (any case), or whose last path part has no extension: skeleton texts.
bool IsSkeletonFile(const char* name, bool* extensionless)
{
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::max(std::strrchr(name, '/'), std::strrchr(name, '\\'));
    *extensionless = !dot || (slash && slash > dot);
    return *extensionless || strcasecmp(dot, ".json") == 0;
}

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// PNG, GIF or JPEG bytes decoded; an empty block for anything else.
PixelBlock DecodeImageFile(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const ImageKind kind = Image_Identify(data, bytes.size());
    if (kind != ImageKind::kPng && kind != ImageKind::kGif && kind != ImageKind::kJpeg) return {};
    return Image_Decode(data, bytes.size(), false);
}

// Loads an image file into the sprite (sprite_add and sprite_replace); false when the file is
// missing or no decoder takes it. A loaded sprite always preloads.
bool LoadFromFile(CSprite& s, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t ox, int32_t oy)
{
    std::string bytes;
    if (!ReadSpriteFile(name, &bytes)) return false;
    const PixelBlock image = DecodeImageFile(bytes);
    if (!image) return false;
    s.SetFromPixels(image.pixels.get(), image.width, image.height, frames, precise, removeBackground, smooth, ox, oy, !removeBackground);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Add(std::unique_ptr<CSprite> sprite)
{
    auto& t = g_SpriteTable;
    const auto index = static_cast<int32_t>(g_SpriteSlots.size());
    const char* name = sprite->name;
    sprite->index = index;
    g_SpriteSlots.push_back(std::move(sprite));
    t.names.resize(g_SpriteSlots.size());
    if (name) SetName(index, std::string(name).c_str());
    return index;
}

void Sprite_Place(int32_t index, std::unique_ptr<CSprite> sprite)
{
    if (index < 0) return;
    auto& t = g_SpriteTable;
    const auto i = static_cast<size_t>(index);
    if (i >= g_SpriteSlots.size()) {
        g_SpriteSlots.resize(i + 1);
        t.names.resize(i + 1);
    }
    if (CSprite* old = g_SpriteSlots[i].get()) old->FreeTextures();
    const std::string name = sprite && sprite->name ? sprite->name : "";
    const bool named = sprite && sprite->name;
    if (sprite) sprite->index = index;
    g_SpriteSlots[i] = std::move(sprite);
    SetName(index, named ? name.c_str() : nullptr);
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_SpriteSlots.size()); }

int32_t Sprite_CountLive()
{
    int32_t n = 0;
    for (const auto& s : g_SpriteSlots) n += s ? 1 : 0;
    return n;
}

bool Sprite_Delete(int32_t index)
{
    CSprite* s = Sprite_Get(index);
    if (!s) return false;
    s->Clear();
    g_SpriteSlots[static_cast<size_t>(index)].reset();
    SetName(index, nullptr);
    return true;
}

void Sprite_ClearTable()
{
    auto& t = g_SpriteTable;
    for (auto& s : g_SpriteSlots)
        if (s) s->FreeTextures();
    g_SpriteSlots.clear();
    t.names.clear();
    t.byName.clear();
    TextureHandle_Clear();
}

int32_t Sprite_GetAnimFrameCount(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return 0;
    // A skeletal sprite's length comes from its animation; one without skeleton counts one frame.
    if (sprite->kind == SPRITE_KIND_SKELETON)
        return sprite->skeleton && g_SpriteTable.skeletonHooks.frameCount ? g_SpriteTable.skeletonHooks.frameCount(*sprite) : 1;
    return sprite->frames;
}

int32_t Sprite_FindByName(const char* name)
{
    if (!name) return -1;
    auto it = g_SpriteTable.byName.find(name);
    return it == g_SpriteTable.byName.end() ? -1 : it->second;
}

const char* Sprite_GetName(int32_t index)
{
    if (!Sprite_Exists(index)) return "<undefined>";
    const auto& n = g_SpriteTable.names[static_cast<size_t>(index)];
    return n ? n->c_str() : "<undefined>";
}

void Sprite_SetSkeletonHooks(const SpriteSkeletonHooks& hooks) { g_SpriteTable.skeletonHooks = hooks; }
const SpriteSkeletonHooks& Sprite_SkeletonHooks() { return g_SpriteTable.skeletonHooks; }
void Sprite_SetInstancesDirtyHook(SpriteInstancesDirtyHook hook) { g_SpriteTable.dirtyHook = hook; }
void Sprite_SetSequenceReader(SpriteSequenceReader reader) { g_SpriteTable.sequenceReader = reader; }
SpriteSequenceReader Sprite_GetSequenceReader() { return g_SpriteTable.sequenceReader; }
void Sprite_MarkInstancesBBoxDirty(int32_t sprite)
{
    if (g_SpriteTable.dirtyHook) g_SpriteTable.dirtyHook(sprite);
}
void Sprite_SetLegacyCollision(bool on) { g_SpriteTable.legacyCollision = on; }
bool Sprite_LegacyCollision() { return g_SpriteTable.legacyCollision; }

// ---------------------------------------------------------------------------------------------
// Run-time sprites

namespace {

// Appends an empty sprite and names it "__newsprite<index>".
int32_t AppendNew()
{
    const int32_t index = Sprite_Add(std::make_unique<CSprite>());
    SetName(index, ("__newsprite" + std::to_string(index)).c_str());
    return index;
}

// A failed add gives its slot back; only the last slot can be given back.
void GiveBack(int32_t index)
{
    auto& t = g_SpriteTable;
    if (index + 1 != static_cast<int32_t>(g_SpriteSlots.size())) return;
    SetName(index, nullptr);
    g_SpriteSlots.pop_back();
    t.names.pop_back();
}

}  // namespace

int32_t Sprite_CreateEmpty() { return AppendNew(); }

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool, int32_t ox, int32_t oy)
{
    if (!name || IsUrl(name)) return -1;
    const int32_t index = AppendNew();
    CSprite& s = *Sprite_Get(index);
    bool extensionless = false;
    const auto& skeletal = Sprite_SkeletonHooks();
    bool loaded = false;
    if (IsSkeletonFile(name, &extensionless) && skeletal.loadFiles) loaded = skeletal.loadFiles(s, name);
    if (loaded) s.precise = precise;  // a precise skeleton collides by its bounding polygons
    if (!loaded && (extensionless || !IsSkeletonFile(name, &extensionless)))
        loaded = IsVectorFile(name) ? s.LoadVectorFile(name, ox, oy) : LoadFromFile(s, name, frames, precise, removeBackground, smooth, ox, oy);
    if (!loaded) {
        GiveBack(index);
        return -1;
    }
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool, int32_t ox,
                    int32_t oy)
{
    if (index < 0 || index >= Sprite_Count() || !name || IsUrl(name)) return false;
    std::string bytes;
    if (!ReadSpriteFile(name, &bytes)) return false;
    if (!Sprite_Get(index)) {
        g_SpriteSlots[static_cast<size_t>(index)] = std::make_unique<CSprite>();
        SetName(index, ("__newsprite" + std::to_string(index)).c_str());
    }
    CSprite& s = *Sprite_Get(index);
    const PixelBlock image = DecodeImageFile(bytes);
    const char* keepName = s.name;
    bool ok = false;
    if (image) {
        s.SetFromPixels(image.pixels.get(), image.width, image.height, frames, precise, removeBackground, smooth, ox, oy, !removeBackground);
        ok = true;
    }
    s.name = keepName;
    s.index = index;
    Sprite_MarkInstancesBBoxDirty(index);
    return ok;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    const int32_t copy = AppendNew();
    CSprite& s = *Sprite_Get(copy);
    const char* name = s.name;
    s.CopyFrom(*Sprite_Get(index));
    if (s.bitmaps.empty() && s.kind == SPRITE_KIND_BITMAP && s.frames > 0 && s.GenerateBitmapData()) {
        // Own pixels now: the copy's frames become its own textures and entries.
        s.entries.clear();
        s.FreeOwnedEntries();
        s.CreateTextures();
        s.CreateFrameEntries();
        s.BuildPreciseMasks();
    }
    s.name = name;
    s.index = copy;
    return copy;
}

bool Sprite_Assign(int32_t dest, int32_t src)
{
    const CSprite* source = Sprite_Get(src);
    if (!source || dest < 0 || dest >= Sprite_Count()) return false;
    if (!Sprite_Get(dest)) {
        g_SpriteSlots[static_cast<size_t>(dest)] = std::make_unique<CSprite>();
        SetName(dest, ("__newsprite" + std::to_string(dest)).c_str());
    }
    CSprite& d = *Sprite_Get(dest);
    if (&d == source) return true;
    d.CopyFrom(*source);
    const auto& n = g_SpriteTable.names[static_cast<size_t>(dest)];
    d.name = n ? n->c_str() : nullptr;
    d.index = dest;
    return true;
}
