// Skeletal sprites: loading from files or the game data, atlas page textures, name lists and the
// combined skin object.
#include "world/skeleton_sprite.h"

#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/skeleton_text.h"
#include "data/ds_list.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"
#include "world/skeleton_instance.h"

namespace {

// What the page hook needs while an atlas is made: files read from a folder, or the game data's
// page list with the sprite's page entries.
struct PageLoad {
    // Both lists are borrowed from the caller and are only read while SkAtlas::Create runs. A null
    // pages pointer, or no PageLoad at all, sends CreatePageTexture to the files on disk instead.
    const std::vector<SkeletonPageSize>* pages = nullptr;
    const std::vector<TexturePageEntry*>* entries = nullptr;
    // Index of the entry the next atlas page takes. It stops at the last entry instead of running
    // past the list.
    size_t next = 0;
};

// The save area is tried first, so a file there hides one of the same name in the game folder.
// Returns false when neither place has the file, and otherwise whatever the reader reports.
bool ReadWholeFile(const std::string& name, std::string* bytes)
{
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), bytes);
    if (File_ExistsInGameFolder(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), bytes);
    return false;
}

// The page's pixels chosen by the file's first bytes, whatever its name says.
int32_t TextureFromFile(const std::string& bytes, int32_t* width, int32_t* height)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    RawImage raw{};
    // The length test comes first so that memcmp never reads past a very short file. The rgba4
    // form is refused because the size passed below assumes four bytes a pixel: 64 by 32 gives
    // 8192 bytes.
    if (bytes.size() >= 4 && std::memcmp(data, "RAW ", 4) == 0) {
        if (!Image_ReadRaw(data, bytes.size(), &raw) || raw.rgba4) return -1;
        *width = raw.width, *height = raw.height;
        return GR_Texture_Create(raw.width, raw.height, raw.pixels, static_cast<uint32_t>(raw.width * raw.height * 4));
    }
    const ImageKind kind = Image_Identify(data, bytes.size());
    if (kind == ImageKind::kUnknown || kind == ImageKind::kRaw) return -1;
    PixelBlock block = Image_Decode(data, bytes.size(), false);
    if (!block) return -1;
    *width = block.width, *height = block.height;
    return GR_Texture_Create(block.width, block.height, block.pixels.get(), static_cast<uint32_t>(block.ByteSize()));
}

// Called back through kPageHooks for a page of the atlas being made. atlas.owner must be null or
// point to a PageLoad, because it is cast without a check.
void CreatePageTexture(SkAtlas& atlas, SkAtlasPage& page, const std::string& path)
{
    auto* record = new SkeletonPageTexture();
    // Attached before any early return, so a page whose image could not be loaded still has a
    // record for DisposePageTexture to delete.
    page.rendererObject = record;
    auto* load = static_cast<PageLoad*>(atlas.owner);
    if (load && load->pages) {
        // Game data: the next prepared entry (a page beyond the list reuses the last).
        if (load->pages->empty()) return;
        // The empty case has already returned, since size() - 1 would wrap around on an unsigned
        // size. With two prepared pages and three atlas pages, the index runs 0, 1, 1.
        const size_t at = std::min(load->next, load->pages->size() - 1);
        // The entry list may be shorter than the size list. Such a page gets no entry, and
        // Texture() then falls back to the record's own texture field.
        record->entry = at < load->entries->size() ? (*load->entries)[at] : nullptr;
        // The texture belongs to the page entry, so disposing of the atlas page must not free it.
        record->borrowed = true;
        page.width = (*load->pages)[at].width, page.height = (*load->pages)[at].height;
        if (load->next + 1 < load->pages->size()) ++load->next;
        return;
    }
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) return;
    int32_t w = 0, h = 0;
    record->texture = TextureFromFile(bytes, &w, &h);
    // The decoded size replaces the page's own only on success; after a failure the page keeps the
    // size it had.
    if (record->texture >= 0) page.width = w, page.height = h;
}

// Clears the pointer after deleting the record, so a second call on the same page does nothing.
void DisposePageTexture(SkAtlasPage& page)
{
    auto* record = static_cast<SkeletonPageTexture*>(page.rendererObject);
    if (!record) return;
    if (record->texture != -1 && !record->borrowed) GR_Texture_Free(record->texture);
    delete record;
    page.rendererObject = nullptr;
}

constexpr SkPageHooks kPageHooks{CreatePageTexture, DisposePageTexture};

// The local value is made undefined first so that RValue_SetString never meets an uninitialised
// kind, and it is destroyed once the list has been given it.
void AddString(CDS_List* list, const std::string& text)
{
    RValue v;
    v.flags = 0, v.kind = KIND_UNDEFINED;
    RValue_SetString(&v, text.c_str());
    list->Add(&v);
    RValue_Destroy(&v);
}

template <typename Names>
void List(int32_t index, const Names& names)
{
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    for (const std::string& name : names) AddString(list, name);
}

// ---- the sprite hooks ----

bool HookLoadFiles(CSprite& sprite, const char* path)
{
    // Load hands back an object even when reading failed, so IsLoaded decides. On success the
    // sprite takes ownership through the raw pointer, and HookDestroy is what deletes it.
    std::unique_ptr<CSkeletonSprite> skeleton = CSkeletonSprite::Load(path);
    if (!skeleton || !skeleton->IsLoaded()) return false;
    sprite.skeleton = skeleton.release();
    sprite.kind = SPRITE_KIND_SKELETON;
    sprite.frames = 0x7FFFFFFF;
    SkeletonSprite_MeasureSprite(sprite);
    return true;
}

// Returns true on failure as well: the error has been printed, and sprite.skeleton is left as it
// was.
bool HookLoadFromData(CSprite& sprite, const uint8_t* json, size_t jsonLength, const uint8_t* atlas, size_t atlasLength,
                      const std::vector<SkeletonPageSize>& pages)
{
    auto skeleton = std::make_unique<CSkeletonSprite>();
    if (!skeleton->LoadFromData(json, jsonLength, atlas, atlasLength, pages, sprite.entries) || !skeleton->IsLoaded()) {
        OutputConsole->Output("Spine Error Detected: %s - %s\n", sprite.name ? sprite.name : "", skeleton->readerError.c_str());
        return true;  // reported here
    }
    sprite.skeleton = skeleton.release();
    SkeletonSprite_MeasureSprite(sprite);
    return true;
}

void HookDestroy(CSkeletonSprite* skeleton) { delete skeleton; }

}  // namespace

// PageLoad is private to this source, so an atlas made elsewhere with these hooks needs a null
// owner and reads its page images from files.
SkPageHooks SkeletonPage_Hooks() { return kPageHooks; }

// The id is looked up in the entry on every call, so a change to the entry's texture id is seen at
// once.
int32_t SkeletonPageTexture::Texture() const { return entry ? entry->textureId : texture; }

CSkeletonSprite::~CSkeletonSprite()
{
    // The skeleton data was read against the atlas, so it goes first and the atlas last.
    data.reset();
    clipper.reset();
    atlas.reset();
}

std::unique_ptr<CSkeletonSprite> CSkeletonSprite::Load(const char* path)
{
    const std::string p = path ? path : "";
    // The extension is what follows the last "." when no separator comes after it.
    size_t end = p.size();
    const size_t dot = p.find_last_of('.');
    const size_t separator = p.find_last_of("/\\");
    // Only a dot after the last separator starts an extension: "spines/hero.v2.json" gives folder
    // "spines/" and name "hero.v2", while "a.b/hero" keeps the name "hero".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) end = dot;
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    auto skeleton = std::make_unique<CSkeletonSprite>();
    skeleton->LoadFiles(p.substr(0, nameStart), p.substr(nameStart, end - nameStart));
    return skeleton;
}

// Needs both name.atlas and name.json, whatever extension the caller's path had. The folder keeps
// its trailing separator, so plain joining works. A missing file returns false without printing
// anything.
bool CSkeletonSprite::LoadFiles(const std::string& folder, const std::string& name)
{
    std::string atlasText, jsonText;
    if (!ReadWholeFile(folder + name + ".atlas", &atlasText) || !ReadWholeFile(folder + name + ".json", &jsonText)) return false;
    atlas = SkAtlas::Create(atlasText.data(), atlasText.size(), folder, kPageHooks, nullptr, &readerError);
    if (!atlas) {
        OutputConsole->Output("Error: %s\n", readerError.c_str());
        return false;
    }
    if (!atlas->regions.empty()) {
        const SkAtlasRegion& r = *atlas->regions.front();
        OutputConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SkAtlasPage& page = *atlas->pages.front();
    OutputConsole->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    if (!ReadSkeleton(jsonText.data(), jsonText.size())) {
        OutputConsole->Output("Error: %s\n", readerError.c_str());
        return false;
    }
    OutputConsole->Output("Default skin name: %s\n", data->defaultSkin ? data->defaultSkin->name.c_str() : "");
    return true;
}

bool CSkeletonSprite::LoadFromData(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText, size_t atlasLength,
                                   const std::vector<SkeletonPageSize>& pages, const std::vector<TexturePageEntry*>& entries)
{
    // Descrambled in copies: the game data stays as it was read.
    std::string jsonCopy(reinterpret_cast<const char*>(json), jsonLength);
    std::string atlasCopy(reinterpret_cast<const char*>(atlasText), atlasLength);
    SkeletonText_Descramble(reinterpret_cast<uint8_t*>(jsonCopy.data()), jsonCopy.size());
    SkeletonText_Descramble(reinterpret_cast<uint8_t*>(atlasCopy.data()), atlasCopy.size());
    PageLoad load;
    load.pages = &pages, load.entries = &entries;
    atlas = SkAtlas::Create(atlasCopy.data(), atlasCopy.size(), "", kPageHooks, &load, &readerError);
    if (!atlas) return false;
    // load is a local of this function, so the atlas must not keep a pointer to it after the
    // return.
    atlas->owner = nullptr;
    return ReadSkeleton(jsonCopy.data(), jsonCopy.size());
}

// The atlas must already exist, as its pointer is passed to the reader. On failure data is null
// and readerError has the reader's message.
bool CSkeletonSprite::ReadSkeleton(const char* json, size_t length)
{
    data = SkSkeletonData::ReadJson(json, length, atlas.get(), &readerError);
    return data != nullptr;
}

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const
{
    if (!atlas || atlas->pages.empty()) return -1;
    // An index out of range falls back to the first page: with two pages, 5 and -1 both give page
    // 0. The result is -1 when there are no pages or the page has no record.
    if (n < 0 || n >= GetAtlasPageCount()) n = 0;
    const auto* record = static_cast<const SkeletonPageTexture*>(atlas->pages[static_cast<size_t>(n)]->rendererObject);
    return record ? record->Texture() : -1;
}

// Like the other listing methods, this needs a loaded skeleton, because data is used unchecked.
// Names are appended after whatever the list already holds, and an unknown list id is ignored.
void CSkeletonSprite::ListAnimations(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& a : data->animations) names.push_back(a->name);
    List(list, names);
}

void CSkeletonSprite::ListSkins(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& s : data->skins) names.push_back(s->name);
    List(list, names);
}

void CSkeletonSprite::ListBones(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& b : data->bones) names.push_back(b.name);
    List(list, names);
}

void CSkeletonSprite::ListSlots(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& s : data->slots) names.push_back(s.name);
    List(list, names);
}

void CSkeletonSprite::MapSlots(int32_t list) const
{
    // Checked before the loop so that no maps are created when there is no list to put them in.
    if (!DsList_Get(list)) return;
    for (const SkSlotData& s : data->slots) {
        // Kept in a local because the map entry below takes a pointer to its characters, which
        // must stay valid during the call.
        const std::string attachment = s.attachmentName.empty() ? "(none)" : s.attachmentName;
        const int32_t map = DsMap_CreateWithEntries(
            {{"name", 0, s.name.c_str()}, {"bone", 0, data->bones[static_cast<size_t>(s.bone)].name.c_str()}, {"attachment", 0, attachment.c_str()}});
        DsList_AddMap(list, map);
    }
}

CSkeletonSprite* SkeletonSprite_Of(const CSprite* sprite)
{
    // The kind is tested as well as the pointer, so null and sprites of other kinds both give
    // null.
    return sprite && sprite->kind == SPRITE_KIND_SKELETON ? sprite->skeleton : nullptr;
}
CSkeletonSprite* SkeletonSprite_Of(int32_t sprite) { return SkeletonSprite_Of(Sprite_Get(sprite)); }

void SkeletonSprite_InstallHooks()
{
    SpriteSkeletonHooks hooks;
    hooks.loadFiles = HookLoadFiles;
    hooks.loadFromData = HookLoadFromData;
    hooks.destroy = HookDestroy;
    hooks.draw = SkeletonSprite_DrawHook;
    hooks.frameCount = SkeletonSprite_FrameCountHook;
    Sprite_SetSkeletonHooks(hooks);
}

// ---- combined skins ----

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<SkSkin> s) : QZObjectBase(0, KIND_UNSET), skin(std::move(s))
{
    RegisterWithCollector();
    objectKind = OBJKIND_SKELETON_SKIN;
}

CSkeletonSkin::~CSkeletonSkin() = default;

// Deletes the object itself, so it must have come from new, as in Create, and must not be touched
// afterwards. The variables are released first, while the object is still whole.
void CSkeletonSkin::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CSkeletonSkin::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

// A name that is not found is reported and skipped, and the rest are still merged. The result is
// never null, but its skin can be empty, for instance when the instance has no data.
CSkeletonSkin* CSkeletonSkin::Create(const CSkeletonInstance& instance, const char* name, const std::vector<std::string>& skins)
{
    auto skin = std::make_unique<SkSkin>(name ? name : "");
    for (const std::string& n : skins) {
        const SkSkin* from = instance.data ? instance.data->FindSkin(n) : nullptr;
        if (!from) {
            OutputConsole->Output("Skin %s not found in skeleton\n", n.c_str());
            continue;
        }
        skin->AddSkin(*from);
    }
    return new CSkeletonSkin(std::move(skin));
}

void CSkeletonSkin::Hold()
{
    // Only the first user adds the collector root, so two Holds need two Releases before the root
    // is removed.
    if (users++ == 0 && GC_IsOn()) GC_AddRoot(this);
}

void CSkeletonSkin::Release()
{
    // The test for a positive count makes a surplus Release harmless to the counter: it stays at 0
    // and no root is removed.
    if (users > 0 && --users == 0 && GC_IsOn()) GC_RemoveRoot(this);
}
