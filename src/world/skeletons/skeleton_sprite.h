#pragma once
// Skeletal sprites: the skeleton data, atlas and page textures of a sprite of kind 2, loaded from a
// pair of files ("<name>.atlas", "<name>.json") or from the sprite's record in the game data, the
// lists of names scripts ask for, and CSkeletonSkin, the script object of a combined skin.
//
// The skeleton runtime (fx/skeleton_runtime.h) knows nothing of sprites or textures: each atlas
// page carries a SkeletonPageTexture made by the page hooks here. The sprite code reaches this file
// through the sprite skeleton hooks, which SkeletonSprite_InstallHooks installs.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "fx/skeleton_runtime.h"
#include "gfx/sprite.h"

struct TexturePageEntry;
class CInstance;
class CSkeletonInstance;

// The runner's record of an atlas page: the sprite's texture page entry (game data) or a texture
// of its own (files), or a borrowed one (custom attachments).
struct SkeletonPageTexture {
    const TexturePageEntry* entry = nullptr;
    int32_t texture = -1;
    bool borrowed = false;
    int32_t Texture() const;
};

class CSkeletonSprite {
public:
    ~CSkeletonSprite();
    // Splits the path into folder and name (the extension dropped) and loads the pair of files.
    static std::unique_ptr<CSkeletonSprite> Load(const char* path);
    bool LoadFiles(const std::string& folder, const std::string& name);
    // Starts loading the pair of the path on job workers (sprite_add_ext); the load is advanced
    // and finished through the sprite skeleton hooks.
    static void* LoadFilesAsync(const char* path);
    // The game-data form: scrambled texts, the page sizes and the sprite's page entries in order.
    bool LoadFromData(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText, size_t atlasLength,
                      const std::vector<SkeletonPageSize>& pages, const std::vector<TexturePageEntry*>& entries);
    bool IsLoaded() const { return data && atlas; }

    // The texture of page n (the first page when n is out of range); -1 without pages.
    int32_t GetAtlasPageTexture(int32_t n) const;
    int32_t GetAtlasPageCount() const { return atlas ? static_cast<int32_t>(atlas->pages.size()) : 0; }

    // Names appended to a ds list in data order.
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSlots(int32_t list) const;
    // Per slot a ds map ("name", "bone", "attachment" or "(none)") appended to the list.
    void MapSlots(int32_t list) const;

    std::string readerError;
    std::unique_ptr<SkAtlas> atlas;
    std::unique_ptr<SkSkeletonData> data;
    std::unique_ptr<SkClipper> clipper;  // made by the drawing when a clipping attachment is met
    bool premultiplied = false;

private:
    bool ReadSkeleton(const char* json, size_t length);
};

// The page hooks of atlases made here (page records freed with the atlas; own textures too).
SkPageHooks SkeletonPage_Hooks();

// The skeleton of a skeletal sprite, null for any other sprite.
CSkeletonSprite* SkeletonSprite_Of(int32_t sprite);
CSkeletonSprite* SkeletonSprite_Of(const CSprite* sprite);
// Installs the sprite skeleton hooks (world start-up).
void SkeletonSprite_InstallHooks();

constexpr int32_t OBJKIND_SKELETON_SKIN = 23;

// A skin combined by a script (skeleton_skin_create). While skeleton instances use it (count above
// 0) it is a collector root.
class CSkeletonSkin : public QZObjectBase {
public:
    CSkeletonSkin(std::unique_ptr<SkSkin> skin);
    ~CSkeletonSkin() override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
    // A skin of that name holding every listed skin of the instance's skeleton data; a missing name
    // prints "Skin %s not found in skeleton".
    static CSkeletonSkin* Create(const CSkeletonInstance& instance, const char* name, const std::vector<std::string>& skins);
    void Hold();
    void Release();

    std::unique_ptr<SkSkin> skin;
    int32_t users = 0;
};
