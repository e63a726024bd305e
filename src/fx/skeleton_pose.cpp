// The skeleton runtime's posed skeleton: bones with their world transforms, slots, skins and the
// world geometry of attachments.
#include <cmath>

#include "fx/skeleton_runtime.h"

namespace {

// Multiplying by this turns degrees into radians, and dividing by it turns them back. Rotations
// are stored in degrees throughout.
constexpr float kDegRad = 3.14159265358979f / 180.0f;
// Shared by all skeletons and read only while world transforms are computed, so a change shows up
// at a skeleton's next UpdateWorldTransform.
bool g_yDown = false;

}  // namespace

void Skeleton_SetYDown(bool on) { g_yDown = on; }
bool Skeleton_YDown() { return g_yDown; }

// ---- attachments ----

void SkRegionAttachment::SetRegion(const SkAtlasRegion* r)
{
    region = r;
    rendererObject = r ? r->page : nullptr;
    UpdateOffset();
}

// Builds the quad around the attachment's origin, scales it, rotates it, then shifts it by x, y.
// Packed pixels are mapped onto the untrimmed size: with width 100, original width 50, packed
// width 40, offsetX 5 and scaleX 1, sx is 2, so x1 is -50 + 10 = -40 and x2 is -40 + 80 = 40.
void SkRegionAttachment::UpdateOffset()
{
    const float ow = region && region->originalWidth > 0 ? static_cast<float>(region->originalWidth) : width;
    const float oh = region && region->originalHeight > 0 ? static_cast<float>(region->originalHeight) : height;
    const float rw = region ? static_cast<float>(region->width) : width, rh = region ? static_cast<float>(region->height) : height;
    const float sx = ow != 0 ? width / ow * scaleX : scaleX, sy = oh != 0 ? height / oh * scaleY : scaleY;
    const float ox = region ? static_cast<float>(region->offsetX) : 0, oy = region ? static_cast<float>(region->offsetY) : 0;
    const float x1 = -width / 2 * scaleX + ox * sx, y1 = -height / 2 * scaleY + oy * sy;
    const float x2 = x1 + rw * sx, y2 = y1 + rh * sy;
    const float c = std::cos(rotation * kDegRad), s = std::sin(rotation * kDegRad);
    // The corner order must match the uv order below, or the texture appears turned or mirrored on
    // the quad.
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int i = 0; i < 4; ++i) {
        offset[2 * i] = corners[2 * i] * c - corners[2 * i + 1] * s + x;
        offset[2 * i + 1] = corners[2 * i] * s + corners[2 * i + 1] * c + y;
    }
    const float u = region ? region->u : 0, v = region ? region->v : 0, u2 = region ? region->u2 : 1, v2 = region ? region->v2 : 1;
    // The bottom corners take v2 because atlas rows count downwards while skeleton y grows
    // upwards.
    const float uv[8] = {u, v2, u, v, u2, v, u2, v2};
    for (int i = 0; i < 8; ++i) uvs[i] = uv[i];
}

// Maps each region-relative pair linearly into the region's part of the page: with u 0.25 and u2
// 0.75, a coordinate of 0.1 becomes 0.25 + 0.1 * 0.5 = 0.3. Reading from regionUVs and writing to
// uvs lets this run again without compounding.
void SkMeshAttachment::UpdateUVs()
{
    const float u = region ? region->u : 0, v = region ? region->v : 0, u2 = region ? region->u2 : 1, v2 = region ? region->v2 : 1;
    uvs.resize(regionUVs.size());
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        uvs[i] = u + regionUVs[i] * (u2 - u);
        uvs[i + 1] = v + regionUVs[i + 1] * (v2 - v);
    }
}

void SkSkeletonData::UpdateRegions()
{
    for (const auto& skin : skins)
        for (const SkSkin::Entry& e : skin->Entries()) {
            // The type tag decides the downcast, so it must agree with the object's real class.
            // Other attachment types have no texture coordinates to refresh.
            if (e.attachment->type == SkAttachmentType::kRegion) static_cast<SkRegionAttachment*>(e.attachment)->UpdateOffset();
            else if (e.attachment->type == SkAttachmentType::kMesh) static_cast<SkMeshAttachment*>(e.attachment)->UpdateUVs();
        }
}

// ---- skins ----

void SkSkin::SetAttachment(int32_t slot, const std::string& attachmentName, SkAttachment* attachment, bool own)
{
    // A replaced attachment stays in owned_ until the skin is destroyed, so slots still pointing
    // at it remain valid.
    if (own) owned_.emplace_back(attachment);
    for (Entry& e : entries_)
        if (e.slot == slot && e.name == attachmentName) {
            e.attachment = attachment;
            return;
        }
    entries_.push_back(Entry{slot, attachmentName, attachment});
}

SkAttachment* SkSkin::GetAttachment(int32_t slot, const std::string& attachmentName) const
{
    for (const Entry& e : entries_)
        if (e.slot == slot && e.name == attachmentName) return e.attachment;
    return nullptr;
}

// On the same slot and name the other skin's attachment wins. The other skin keeps ownership, so
// it must outlive the use of these entries.
void SkSkin::AddSkin(const SkSkin& other)
{
    for (const Entry& e : other.entries_) SetAttachment(e.slot, e.name, e.attachment, false);
}

// ---- bones ----

void SkBone::SetToSetupPose()
{
    x = data->x, y = data->y, rotation = data->rotation, scaleX = data->scaleX, scaleY = data->scaleY;
}

// The transformed x axis is the column (a, c): a = 0, c = 1 gives 90 degrees.
float SkBone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
float SkBone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
float SkBone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float SkBone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Inverts the 2x2 matrix after removing the translation. For a = d = 2, b = c = 0 and a bone at
// (10, 0), the point (14, 6) gives (2, 3).
void SkBone::WorldToLocal(float wx, float wy, float& lx, float& ly) const
{
    const float det = a * d - b * c;
    const float dx = wx - worldX, dy = wy - worldY;
    // A zero scale flattens the bone to a line or point, which has no inverse.
    if (det == 0) {
        lx = ly = 0;
        return;
    }
    lx = (dx * d - dy * b) / det;
    ly = (dy * a - dx * c) / det;
}

// ---- skeleton ----

SkSkeleton::SkSkeleton(const SkSkeletonData* skeletonData) : data(skeletonData)
{
    // Sized once, before any addresses are taken: bones, slots and skeletonBones point into this
    // vector, so resizing it later would leave them dangling.
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        bones[i].skeletonBones = bones.data();
        if (data->bones[i].parent >= 0) bones[i].parent = &bones[static_cast<size_t>(data->bones[i].parent)];
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].bone = &bones[static_cast<size_t>(data->slots[i].bone)];
        drawOrder.push_back(&slots[i]);
    }
    // Runs after the slots are wired because it reads their data. World transforms still need
    // UpdateWorldTransform.
    SetToSetupPose();
}

void SkSkeleton::UpdateWorldTransform()
{
    // Only root bones apply the skeleton's scale, position and y flip. Children inherit them
    // through the parent matrix.
    const float sy = g_yDown ? -scaleY : scaleY;
    // One forward pass is enough because parents precede their children, so a parent's world
    // values are already current.
    for (SkBone& bone : bones) {
        const float r = bone.rotation * kDegRad;
        const float cs = std::cos(r), sn = std::sin(r);
        const float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
        bone.appliedRotation = bone.rotation;
        if (!bone.parent) {
            bone.a = la * scaleX, bone.b = lb * scaleX, bone.c = lc * sy, bone.d = ld * sy;
            bone.worldX = bone.x * scaleX + x, bone.worldY = bone.y * sy + y;
            continue;
        }
        const SkBone& p = *bone.parent;
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
        bone.a = p.a * la + p.b * lc, bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc, bone.d = p.c * lb + p.d * ld;
    }
}

void SkSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void SkSkeleton::SetBonesToSetupPose()
{
    for (SkBone& b : bones) b.SetToSetupPose();
}

void SkSkeleton::SetSlotsToSetupPose()
{
    // Restores data order, undoing reordering by draw-order keys.
    drawOrder.clear();
    for (SkSlot& s : slots) {
        drawOrder.push_back(&s);
        s.color = s.data->color;
        s.hasDark = s.data->hasDark;
        s.dark = s.data->dark;
        // Looks through the current skin first, so the result depends on which skin is set. A name
        // found in neither skin leaves the slot empty.
        s.attachment = s.data->attachmentName.empty() ? nullptr : GetAttachment(s.data->index, s.data->attachmentName);
    }
}

// Going from no skin to a skin switches each slot whose setup attachment the new skin has,
// whatever it shows now. Replacing one skin with another leaves attachments as they are until
// SetSlotsToSetupPose or a later lookup.
void SkSkeleton::SetSkin(SkSkin* newSkin)
{
    // Slots showing nothing take the new skin's setup attachment.
    if (newSkin && !skin)
        for (SkSlot& s : slots)
            if (!s.data->attachmentName.empty())
                if (SkAttachment* a = newSkin->GetAttachment(s.data->index, s.data->attachmentName)) s.attachment = a;
    skin = newSkin;
}

// An unknown name returns false and keeps the current skin.
bool SkSkeleton::SetSkinByName(const std::string& name)
{
    SkSkin* s = data->FindSkin(name);
    if (!s) return false;
    SetSkin(s);
    return true;
}

SkAttachment* SkSkeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin)
        if (SkAttachment* a = skin->GetAttachment(slot, name)) return a;
    return data->defaultSkin ? data->defaultSkin->GetAttachment(slot, name) : nullptr;
}

SkBone* SkSkeleton::FindBone(const std::string& name)
{
    for (SkBone& b : bones)
        if (b.data->name == name) return &b;
    return nullptr;
}

SkSlot* SkSkeleton::FindSlot(const std::string& name)
{
    for (SkSlot& s : slots)
        if (s.data->name == name) return &s;
    return nullptr;
}

// Writes eight floats in the corner order of offset, using the bone's last computed world
// transform.
void SkSkeleton::ComputeRegionWorld(const SkRegionAttachment& region, const SkBone& bone, float* out)
{
    for (int i = 0; i < 4; ++i) {
        const float ox = region.offset[2 * i], oy = region.offset[2 * i + 1];
        out[2 * i] = ox * bone.a + oy * bone.b + bone.worldX;
        out[2 * i + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void SkSkeleton::ComputeVertexWorld(const SkVertexAttachment& attachment, const SkBone& bone, float* out)
{
    const std::vector<float>& v = attachment.vertices;
    if (attachment.bones.empty()) {
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            out[i] = v[i] * bone.a + v[i + 1] * bone.b + bone.worldX;
            out[i + 1] = v[i] * bone.c + v[i + 1] * bone.d + bone.worldY;
        }
        return;
    }
    // Weighted: each vertex is the weighted sum of its place under each of its bones.
    const std::vector<int32_t>& b = attachment.bones;
    // Two cursors: at walks counts and bone indices, value walks x, y, weight triples. Bones {2,
    // 0, 1, 1, 0} describe two vertices, the first on bones 0 and 1, the second on bone 0, using
    // nine floats.
    size_t at = 0, value = 0;
    for (size_t w = 0; w + 1 < attachment.weightedLength && at < b.size(); w += 2) {
        float wx = 0, wy = 0;
        for (int32_t n = b[at++]; n > 0; --n, value += 3) {
            // The passed bone serves only to reach its skeleton's bone array here.
            const SkBone& by = bone.skeletonBones[b[at++]];
            const float x = v[value], y = v[value + 1], weight = v[value + 2];
            // Weights are not normalised, so they should sum to 1 per vertex: places 10 and 20
            // weighted 0.25 and 0.75 give 17.5.
            wx += (x * by.a + y * by.b + by.worldX) * weight;
            wy += (x * by.c + y * by.d + by.worldY) * weight;
        }
        out[w] = wx, out[w + 1] = wy;
    }
}
