// Skeletal instances' skins, attachments (from the skeleton, a texture page or a sprite), slot
// colours, the slot list and bone data and state read and written through maps.
#include "world/skeletons/skeleton_instance.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "data/ds.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "script/error.h"
#include "world/skeletons/skeleton_sprite.h"

namespace {

// Reads one number from a map through a temporary string key. The key is destroyed as soon as Find
// returns, since the node found belongs to the map and not to the key. `present` tells a missing
// key from a stored 0, and SetBoneData and SetBoneState rely on that to leave unnamed fields
// alone.
double MapReal(CDS_Map* map, const char* key, bool* present)
{
    RValue k;
    k.flags = 0, k.kind = KIND_UNDEFINED;
    RValue_SetString(&k, key);
    DsMapNode* n = map->Find(&k);
    RValue_Destroy(&k);
    *present = n != nullptr;
    return n ? RValue_ToReal(&n->value) : 0;
}

}  // namespace

// ---- skins, attachments and slots ----

void CSkeletonInstance::ReleaseCustomSkin()
{
    // The skeleton lets go of the skin before Release: the CSkeletonSkin owns the SkSkin, and once
    // its last user is gone the collector may free both.
    if (!customSkin) return;
    if (skeleton) skeleton->SetSkin(nullptr);
    customSkin->Release();
    customSkin = nullptr;
}

// A null name asks for the data's default skin. Any custom skin is released first, whatever name
// follows, so the comparison below is made without it. An unknown name leaves the slots as they
// are.
void CSkeletonInstance::SetSkinByName(const char* name)
{
    if (!skeleton) return;
    ReleaseCustomSkin();
    const SkSkin* target = name ? data->FindSkin(name) : data->defaultSkin;
    if (!name && !target) return;
    const std::string wanted = name ? name : target->name;
    // Asking for the skin already shown must change nothing: going on would put the slots back in
    // their setup pose and lose attachments and colours set by scripts.
    if (skeleton->skin && skeleton->skin->name == wanted) return;
    if (skeleton->SetSkinByName(wanted)) skeleton->SetSlotsToSetupPose();
}

// The early return for the same skin avoids a needless release and slot reset. `customSkin` is a
// plain pointer, so every skin stored here is paired with one Hold, which ReleaseCustomSkin
// undoes.
void CSkeletonInstance::SetCustomSkin(CSkeletonSkin* skin)
{
    if (!skeleton || !skin || skeleton->skin == skin->skin.get()) return;
    ReleaseCustomSkin();
    customSkin = skin;
    skin->Hold();
    skeleton->SetSkin(skin->skin.get());
    skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const { return skeleton && skeleton->skin ? skeleton->skin->name : ""; }

// An unknown slot and a slot showing nothing both give an empty string.
std::string CSkeletonInstance::GetAttachmentName(const char* slot) const
{
    const SkSlot* s = skeleton && slot ? skeleton->FindSlot(slot) : nullptr;
    return s && s->attachment ? s->attachment->name : "";
}

// Changes what a slot shows: a null name empties it, while a name that no lookup finds leaves the
// present attachment in place. Without a skin the call only prints a message, even for a custom
// attachment or a null name.
void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool skinsToo)
{
    if (!skeleton) {
        OutputConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", name ? name : "", slot ? slot : "");
        return;
    }
    if (!skeleton->skin) {
        OutputConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n", name ? name : "",
                              slot ? slot : "");
        return;
    }
    SkSlot* s = slot ? skeleton->FindSlot(slot) : nullptr;
    if (!s) return;
    if (!name) {
        s->attachment = nullptr;
        return;
    }
    if (SkAttachment* found = LookupAttachment(*s, name, skinsToo)) s->attachment = found;
}

// The first match wins, so a custom attachment is hidden by a skin's attachment of the same name
// for that slot. The caller must have checked `skeleton`, which is read here without a test.
SkAttachment* CSkeletonInstance::LookupAttachment(const SkSlot& slot, const char* name, bool skinsToo) const
{
    SkAttachment* found = skeleton->skin ? skeleton->skin->GetAttachment(slot.data->index, name) : nullptr;
    if (!found && skinsToo)
        for (const auto& skin : data->skins)
            if ((found = skin->GetAttachment(slot.data->index, name))) break;
    return found ? found : FindCustom(name);
}

// The pointer stays good when the vector grows, because each attachment is a heap object of its
// own; it ends when the attachment is replaced or destroyed. A null name matches nothing.
SkRegionAttachment* CSkeletonInstance::FindCustom(const char* name) const
{
    for (const CustomAttachment& c : customAttachments)
        if (name && c.attachment->name == name) return c.attachment.get();
    return nullptr;
}

// Wraps the texture in an atlas of one page and one region, so the attachment has the same
// structure behind it as one read from a file. The atlas is stored beside the attachment because
// the attachment is set from its region.
void CSkeletonInstance::CreateCustomAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                                               const float uv[4], float x, float y, float xscale, float yscale, float rotation,
                                               const SkColor& colour, bool replace)
{
    if (!name) return;
    SkRegionAttachment* old = FindCustom(name);
    if (old && !replace) {
        Error_Report("Custom attachment with name '%s' already exists", name);
        return;
    }
    CustomAttachment made;
    made.atlas = std::unique_ptr<SkAtlas>(new SkAtlas());
    made.atlas->hooks = SkeletonPage_Hooks();
    auto page = std::make_unique<SkAtlasPage>();
    page->name = pageName ? pageName : "";
    auto* record = new SkeletonPageTexture();
    // `borrowed` makes DisposePageTexture delete only this record and leave the texture, which
    // this attachment did not create.
    record->texture = texture, record->borrowed = true;
    page->rendererObject = record;
    if (const TextureEntry* t = GR_Texture_Find(texture)) page->width = t->width, page->height = t->height;
    auto region = std::make_unique<SkAtlasRegion>();
    region->name = name, region->page = page.get();
    region->width = region->originalWidth = width, region->height = region->originalHeight = height;
    region->u = uv[0], region->v = uv[1], region->u2 = uv[2], region->v2 = uv[3];
    // Only the owning pointers move, so `region->page` still points at the same page, also after
    // `made` itself moves into the vector.
    made.atlas->pages.push_back(std::move(page));
    made.atlas->regions.push_back(std::move(region));
    made.attachment = std::make_unique<SkRegionAttachment>();
    SkRegionAttachment& a = *made.attachment;
    a.name = a.path = name;
    a.width = static_cast<float>(width), a.height = static_cast<float>(height);
    a.x = x, a.y = y, a.scaleX = xscale, a.scaleY = yscale, a.rotation = rotation, a.color = colour;
    a.SetRegion(made.atlas->regions.front().get());
    if (old) {
        for (CustomAttachment& c : customAttachments)
            if (c.attachment.get() == old) {
                // Slots hold plain pointers, so they are switched to the new attachment before the
                // assignment below destroys the old one.
                if (skeleton)
                    for (SkSlot& slot : skeleton->slots)
                        if (slot.attachment == old) slot.attachment = made.attachment.get();
                c = std::move(made);
                return;
            }
    }
    customAttachments.push_back(std::move(made));
}

// Turns a sprite frame into a texture, texture coordinates and a pixel size, then leaves the
// building to CreateCustomAttachment. Frames come from texture page entries when the sprite has
// them, otherwise from its own textures, which are used whole.
void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, int32_t spriteIndex, int32_t frame, float xorigin, float yorigin,
                                                   float xscale, float yscale, float rotation, uint32_t colour, float alpha, bool replace)
{
    const CSprite* s = Sprite_Get(spriteIndex);
    const int32_t count = s ? static_cast<int32_t>(!s->entries.empty() ? s->entries.size() : s->textures.size()) : 0;
    if (!s || count == 0 || s->frames <= 0) {
        OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", Sprite_GetName(spriteIndex));
        return;
    }
    // Wraps any frame into range, negative ones too: with 4 frames, -1 gives (-1 + 4) % 4 = 3 and
    // 9 gives 1.
    frame = ((frame % count) + count) % count;
    int32_t texture = -1, width = s->width, height = s->height;
    float uv[4] = {0, 0, 1, 1};
    float ox = 0, oy = 0;
    if (!s->entries.empty()) {
        const TexturePageEntry* e = s->entries[static_cast<size_t>(frame)];
        if (!e) return;
        texture = e->textureId;
        if (const TextureEntry* t = GR_Texture_Find(texture)) {
            // Entry pixels become fractions of the texture: x 64 and width 32 on a texture 256
            // wide give 0.25 to 0.375. When the texture is not found the coordinates stay 0 to 1.
            uv[0] = e->x * t->invTextureWidth, uv[1] = e->y * t->invTextureHeight;
            uv[2] = (e->x + e->width) * t->invTextureWidth, uv[3] = (e->y + e->height) * t->invTextureHeight;
        }
        if (e->cropWidth != e->originalWidth || e->cropHeight != e->originalHeight)
            OutputConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", Sprite_GetName(spriteIndex));
        // A cropped frame is still used after the warning, at its cropped size. Its offset is
        // subtracted from the origin below: origin 10 with offset 4 becomes 6.
        width = e->cropWidth, height = e->cropHeight;
        ox = e->xOffset, oy = e->yOffset;
    } else {
        texture = s->textures[static_cast<size_t>(frame)];
    }
    // Red is the lowest byte of the colour, then green, then blue; alpha comes separately and is
    // passed on unclamped.
    const SkColor c{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
    CreateCustomAttachment(name, Sprite_GetName(spriteIndex), texture, width, height, uv, xorigin - ox, yorigin - oy, xscale, yscale, rotation,
                           c, replace);
}

// Slots showing the attachment are emptied before it is erased, as their pointers would otherwise
// outlive it.
bool CSkeletonInstance::DestroyCustomAttachment(const char* name)
{
    SkRegionAttachment* a = FindCustom(name);
    if (!a) return false;
    if (skeleton)
        for (SkSlot& slot : skeleton->slots)
            if (slot.attachment == a) slot.attachment = nullptr;
    for (auto it = customAttachments.begin(); it != customAttachments.end(); ++it)
        if (it->attachment.get() == a) {
            customAttachments.erase(it);
            break;
        }
    return true;
}

// Looks through every skin of the data, not just the current one. An unknown slot does not end the
// search: a custom attachment belongs to no slot and can still be found.
bool CSkeletonInstance::FindAttachment(const char* slot, const char* name, bool customOnly) const
{
    if (!name) return false;
    const SkSlotData* s = data && slot ? data->FindSlot(slot) : nullptr;
    if (!customOnly && s)
        for (const auto& skin : data->skins)
            if (skin->GetAttachment(s->index, name)) return true;
    return FindCustom(name) != nullptr;
}

float CSkeletonInstance::GetSlotAlpha(const char* slot) const
{
    const SkSlot* s = skeleton && slot ? skeleton->FindSlot(slot) : nullptr;
    return s ? s->color.a : 1.0f;
}

// Packs the colour with red lowest and the top byte fixed at 255, whatever the slot's alpha. Red
// 1, green 0.5 and blue 0 give 255, 127 (127.5 cut down) and 0, so 0xFF007FFF. An unknown slot
// reads as opaque white.
uint32_t CSkeletonInstance::GetSlotColour(const char* slot) const
{
    const SkSlot* s = skeleton && slot ? skeleton->FindSlot(slot) : nullptr;
    if (!s) return 0xFFFFFFFFu;
    // Clamped before the cast, because converting a negative float to an unsigned integer is
    // undefined.
    auto byte = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
    return byte(s->color.r) + byte(s->color.g) * 256u + byte(s->color.b) * 65536u + 255u * 16777216u;
}

// Leaves the slot's alpha as it was and ignores the top byte of `colour`; SetSlotAlpha changes
// alpha.
void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour)
{
    SkSlot* s = skeleton && slot ? skeleton->FindSlot(slot) : nullptr;
    if (!s) return;
    s->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
    s->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    s->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha)
{
    SkSlot* s = skeleton && slot ? skeleton->FindSlot(slot) : nullptr;
    if (s) s->color.a = alpha;
}

// Appends one map per slot describing what it shows now, with "(none)" for an empty slot. The list
// is not cleared first.
void CSkeletonInstance::MapSlots(int32_t list) const
{
    if (!skeleton || !DsList_Get(list)) return;
    for (const SkSlot& s : skeleton->slots) {
        const std::string attachment = s.attachment ? s.attachment->name : "(none)";
        const int32_t map = DsMap_CreateWithEntries(
            {{"name", 0, s.data->name.c_str()}, {"bone", 0, s.bone->data->name.c_str()}, {"attachment", 0, attachment.c_str()}});
        DsList_AddMap(list, map);
    }
}

// Gives the setup values, not the current pose. The map is cleared only after both bone and map
// are found, so a failed call leaves its contents alone. A root bone gets an empty "parent".
bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const
{
    DsMutexLock lock;
    const SkBoneData* b = data && bone ? data->FindBone(bone) : nullptr;
    if (!b || !DsMap_Get(map)) return false;
    DsMap_ClearByIndex(map);
    const double values[] = {b->length, b->x, b->y, b->rotation, b->scaleX, b->scaleY};
    const char* keys[] = {"length", "x", "y", "angle", "xscale", "yscale"};
    for (int k = 0; k < 6; ++k) DsMap_AddReal(map, keys[k], values[k]);
    DsMap_AddString(map, "parent", b->parent >= 0 ? data->bones[static_cast<size_t>(b->parent)].name.c_str() : "");
    return true;
}

// Writes only the fields whose keys are in the map; "parent" is not read, so the bone tree cannot
// be changed this way.
bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map)
{
    DsMutexLock lock;
    const SkBoneData* found = data && bone ? data->FindBone(bone) : nullptr;
    CDS_Map* m = DsMap_Get(map);
    if (!found || !m) return false;
    // The setup data is the sprite's, shared by every instance of it.
    auto* b = const_cast<SkBoneData*>(found);
    // Paired with `keys` by position, so both arrays must keep the same order.
    float* fields[] = {&b->length, &b->x, &b->y, &b->rotation, &b->scaleX, &b->scaleY};
    const char* keys[] = {"length", "x", "y", "angle", "xscale", "yscale"};
    for (int k = 0; k < 6; ++k) {
        bool present = false;
        const double v = MapReal(m, keys[k], &present);
        if (present) *fields[k] = static_cast<float>(v);
    }
    return true;
}

// Gives the bone's local pose and the world values stored in it, without posing again. Unlike
// GetBoneData, a root bone gets no "parent" key at all.
bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const
{
    DsMutexLock lock;
    const SkBone* b = skeleton && bone ? skeleton->FindBone(bone) : nullptr;
    if (!b || !DsMap_Get(map)) return false;
    DsMap_ClearByIndex(map);
    const double values[] = {b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->worldX, b->worldY, b->WorldRotationX(), b->WorldRotationY(),
                             b->WorldScaleX(), b->WorldScaleY(), b->appliedRotation};
    const char* keys[] = {"x", "y", "angle", "xscale", "yscale", "worldX", "worldY", "worldAngleX", "worldAngleY", "worldScaleX", "worldScaleY",
                          "appliedAngle"};
    for (int k = 0; k < 12; ++k) DsMap_AddReal(map, keys[k], values[k]);
    if (b->parent) DsMap_AddString(map, "parent", b->parent->data->name.c_str());
    return true;
}

// Sets rotation and scale where given, then the position from either the world or the local keys.
// Only local fields are written; the bone's stored world values stay as they were.
bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map)
{
    DsMutexLock lock;
    SkBone* b = skeleton && bone ? skeleton->FindBone(bone) : nullptr;
    CDS_Map* m = DsMap_Get(map);
    if (!b || !m) return false;
    bool present = false;
    double v = MapReal(m, "angle", &present);
    if (present) b->rotation = static_cast<float>(v);
    v = MapReal(m, "xscale", &present);
    if (present) b->scaleX = static_cast<float>(v);
    v = MapReal(m, "yscale", &present);
    if (present) b->scaleY = static_cast<float>(v);
    bool hasX = false, hasY = false;
    double wx = MapReal(m, "worldX", &hasX), wy = MapReal(m, "worldY", &hasY);
    // A missing world key takes the bone's own value and so counts as unchanged.
    if (!hasX) wx = b->worldX;
    if (!hasY) wy = b->worldY;
    // A world position counts only if it moved by more than 0.01; otherwise "x" and "y" are used.
    // So a map filled by GetBoneState can be edited by its local keys alone: with worldX at 100,
    // 100.005 still selects "x", while 120 selects the world position and "x" is ignored.
    if (std::fabs(wx - b->worldX) <= 0.01 && std::fabs(wy - b->worldY) <= 0.01) {
        v = MapReal(m, "x", &present);
        if (present) b->x = static_cast<float>(v);
        v = MapReal(m, "y", &present);
        if (present) b->y = static_cast<float>(v);
    } else {
        const SkBone& space = b->parent ? *b->parent : *b;
        float lx = 0, ly = 0;
        // A child's x and y are relative to its parent, so the world position is converted into
        // the parent's space first.
        space.WorldToLocal(static_cast<float>(wx), static_cast<float>(wy), lx, ly);
        b->x = lx, b->y = ly;
    }
    return true;
}
