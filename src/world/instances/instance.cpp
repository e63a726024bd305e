// Game instances: the object side, the list of all instances and their built-in state.
#include "world/instances/instance.h"
#include "world/skeletons/skeleton_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/instances/instance_list.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

// Keeps all game instances in one linked list in the world state and ties together their motion,
// image, bounding box and collision state. Construction joins the list and binds the object;
// afterwards the setters store a value, renew what depends on it and, through MarkMoved, flag the
// box as stale and queue the instance for collision work. The box is computed later by
// ComputeBoundingBox, which hands the old and the new box to UpdateTreeEntry so that the spatial
// tree follows. Whoever reads the box must therefore bring it up to date first. An instance leaves
// the world list and the collision lists before its memory goes.
QZObjectBase* CInstance::SharedPrototype()
{
    // A reference to the world's slot, so that the assignment at the end fills it and later calls
    // return the same object.
    QZObjectBase*& prototype = g_World.instances.prototype;
    if (!prototype) {
        QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(p, "[[Instance]]");
        p->prototype = Object_GetPrototype();
        GC_WriteBarrier(p, p->prototype);
        // The root keeps the prototype alive even at times when no instance refers to it.
        GC_AddRoot(p);
        prototype = p;
    }
    return prototype;
}

// Instances are made and freed every frame (shots, effects): each fits a cell of the memory
// manager's 512-byte pool, where a larger block would come from the C heap through its table.
static_assert(sizeof(CInstance) <= 512, "an instance fits the 512-byte cells");

// The order matters: the collector and the property hooks are set up first, then the world list,
// and last the object binding, whose setters rely on the members being in place.
CInstance::CInstance(int32_t instanceId, int32_t index, uint32_t slotHint)
    : QZObjectBase(slotHint, KIND_UNSET), id(instanceId), objectIndex(index)
{
    RegisterWithCollector();
    objectKind = OBJKIND_INSTANCE;
    getOwnPropertyHook = g_PlainObjectHooks.getOwn;
    deletePropertyHook = g_PlainObjectHooks.remove;
    defineOwnPropertyHook = g_PlainObjectHooks.defineOwn;
    prototype = SharedPrototype();
    GC_WriteBarrier(this, prototype);
    InstancesState& all = g_World.instances;
    // Appended at the end, so the list runs in order of creation.
    prev_ = all.last;
    (all.last ? all.last->next_ : all.first) = this;
    all.last = this;
    listed_ = true;
    ++all.count;
    // Keeps the next id above every id in use, also when the caller chose the number: with 10
    // next, creating 12 moves it to 13, while creating 7 leaves it at 10.
    if (id >= all.nextId) all.nextId = id + 1;
    // Bound to its object (mask, depth, sprite, flags) without joining the object's lists: the
    // creator joins them once the instance is placed.
    SetObjectIndex(index, false);
}

CInstance::~CInstance()
{
    // Does nothing when DetachWeakRefs has already taken the instance off the list.
    Unlink();
    SkeletonInstance_Free(skeleton);
    skeleton = nullptr;
    delete path_timeline;
    path_timeline = nullptr;
}

void CInstance::Unlink()
{
    // Makes a second call harmless. An unlisted instance has no neighbours, so going on would set
    // both ends of the world list to null and count it off twice.
    if (!listed_) return;
    InstancesState& all = g_World.instances;
    (prev_ ? prev_->next_ : all.first) = next_;
    (next_ ? next_->prev_ : all.last) = prev_;
    prev_ = next_ = nullptr;
    listed_ = false;
    --all.count;
}

void CInstance::DetachWeakRefs()
{
    // Once it is off the list, no walk over the world's instances can reach an object that is
    // about to be freed.
    Unlink();
    // The collision lists belong to the main thread: leave them before a collector-thread free.
    check_link.Unlink();
    moved_link.Unlink();
    QZObjectBase::DetachWeakRefs();
}

bool CInstance::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    // Both objects are held by plain pointers the base class does not know of. Unless they are
    // queued here, the collector could free them while the instance still uses them.
    GC_QueueMark(attachedObject, false);
    GC_QueueMark(sequence_instance, false);
    return true;
}

void CInstance::Free(bool keepSmallMap)
{
    // The variables go first, while the object is whole; after the delete no member may be
    // touched.
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CInstance::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    // As Free, but the variables are released with the caller's release list.
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

CInstance* CInstance::First() { return g_World.instances.first; }
int CInstance::Count() { return g_World.instances.count; }
int32_t CInstance::NextId() { return g_World.instances.nextId; }

void CInstance::ReserveIdsThrough(int64_t last)
{
    int32_t& next = g_World.instances.nextId;
    // Only ever raises the next id. The sum is done in 64 bits, so a last id of 2147483647 does
    // not overflow but is held at that same number.
    if (last >= next) next = static_cast<int32_t>(std::min<int64_t>(last + 1, INT32_MAX));
}

// Each Unlink moves the head on, which ends the loop. Nothing is freed: the instances live on
// outside the list, and their destructors later find nothing to unlink.
void CInstance::UnlinkAll()
{
    while (CInstance* inst = g_World.instances.first) inst->Unlink();
}

CInstance* CInstance::FindById(int32_t instanceId)
{
    // A linear walk in order of creation. Deactivated instances are found too, since deactivation
    // leaves the list alone.
    for (CInstance* p = g_World.instances.first; p; p = p->next_)
        if (p->id == instanceId) return p;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Seams

void Instance_SetSpriteLookup(InstanceSpriteLookup lookup, InstanceSpriteFramesLookup frames)
{
    g_World.connections.spriteLookup = lookup;
    // Removing the sprite lookup removes the frame lookup as well; otherwise frame counts would
    // still be answered for sprites that can no longer be looked up.
    g_World.connections.spriteFrames = lookup ? frames : nullptr;
}

bool Instance_GetSprite(int32_t sprite, InstanceSpriteInfo* out)
{
    const InstanceSpriteLookup lookup = g_World.connections.spriteLookup;
    // The output may be used only when this returns true. The order of the tests keeps negative
    // indices and a missing lookup from reaching the call.
    return sprite >= 0 && lookup && lookup(sprite, out);
}

int32_t Instance_GetSpriteFrames(int32_t sprite)
{
    if (sprite < 0) return 0;
    // Asks the dedicated lookup first, which spares filling a whole sprite record. A negative
    // answer is reported as 0 frames.
    if (const InstanceSpriteFramesLookup frames = g_World.connections.spriteFrames) {
        const int32_t n = frames(sprite);
        return n < 0 ? 0 : n;
    }
    InstanceSpriteInfo info;
    return Instance_GetSprite(sprite, &info) ? info.frames : 0;
}

InstanceList& Instance_DepthChangeList() { return g_World.instances.depthChange; }

// ---------------------------------------------------------------------------------------------
// Spatial tree

bool CInstance::IsTracked() const
{
    // An object without the tree flag keeps its instances out, whatever the tests below would say.
    // Past this point one reason is enough: the world tracks all objects, the object takes part in
    // collisions or is tracked, or the instance is solid.
    if (!object || !(object->flags & OBJECT_FLAG_TREE_ENABLED)) return false;
    return g_World.collision.value.allObjects || (object->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) || HasFlag(INSTANCE_FLAG_SOLID);
}

void CInstance::MarkCollisionDirty()
{
    if (!object) return;
    // Most moves of purely visual instances end here, without touching a list.
    if (!(object->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) && !HasFlag(INSTANCE_FLAG_SOLID)) return;
    // The list takes a link that is part of the instance, which is why the links have to be undone
    // before the instance is freed.
    g_World.collision.value.movedList.PushFront(&moved_link);
    QueueCollisionCheck();
}

void CInstance::QueueCollisionCheck()
{
    // Stricter than the moved list: a solid instance whose object has no collision flag is noted
    // as moved but is not queued for a check.
    if (object && (object->flags & OBJECT_FLAG_COLLIDES)) g_World.collision.value.checkList.PushFront(&check_link);
}

void CInstance::RemoveFromCollision()
{
    CollisionBookkeeping& c = g_World.collision.value;
    // The entry is looked up by the box it was filed under, so this must run before the box
    // members change.
    if (c.tree && HasFlag(INSTANCE_FLAG_IN_TREE)) {
        const float box[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
        c.RemoveEntry(box, this);
    }
    instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    check_link.Unlink();
    moved_link.Unlink();
}

// The leaf is only remembered here. UpdateTreeEntry passes it back to the tree with the next
// update of the entry.
void Collision_NoteTreeLeaf(CInstance* instance, int32_t leaf) { instance->tree_leaf = leaf; }

bool CInstance::BoxSettled() const
{
    // One comparison tests both flags: the result equals the tree flag only if that is set and the
    // stale flag is clear. With a skeleton the box is not taken as settled.
    if ((instanceFlags & (INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_IN_TREE)) != INSTANCE_FLAG_IN_TREE || skeleton) return false;
    const RTree* tree = g_World.collision.value.tree.get();
    // The stamp ties the box to one state of the tree; once the tree's stamp differs, the entry
    // can no longer be assumed to match.
    return tree && tree_stamp == tree->Stamp();
}

namespace {

// The same bits, and no NaN (the tree stores a NaN as an infinity).
bool SameBox(const RTreeBox& a, const RTreeBox& b)
{
#if defined(__SSE2__)
    // Loads four floats starting at minX, so the four edges of the box must lie next to each other
    // in memory.
    const __m128 x = _mm_loadu_ps(&a.minX), y = _mm_loadu_ps(&b.minX);
    const __m128i bits = _mm_cmpeq_epi32(_mm_castps_si128(x), _mm_castps_si128(y));
    // Comparing bits makes 0.0 and -0.0 different and would let equal NaNs pass, so the second
    // test rejects those. The mask 0xFFFF means that all 16 bytes matched.
    return _mm_movemask_epi8(bits) == 0xFFFF && _mm_movemask_ps(_mm_cmpunord_ps(x, x)) == 0;
#else
    // The memory comparison checks the bits, and comparing each edge with itself fails for NaN.
    return std::memcmp(&a, &b, sizeof(RTreeBox)) == 0 && a.minX == a.minX && a.minY == a.minY && a.maxX == a.maxX && a.maxY == a.maxY;
#endif
}

}  // namespace

void CInstance::UpdateTreeEntry(const float oldBox[4], uint16_t held)
{
    const bool inTree = HasFlag(INSTANCE_FLAG_IN_TREE);
    // An inactive instance gets no new entry, but one that is already in the tree is still kept up
    // to date, so that its entry can be found later.
    if (!inTree && (instanceFlags & INSTANCE_FLAGS_INACTIVE)) return;
    if (!IsTracked()) return;
    CollisionBookkeeping& c = g_World.collision.value;
    if (HasFlag(INSTANCE_FLAG_MANAGED) && (c.exclusionMask & kCollisionExclusionManaged)) return;
    const float box[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
    const RTreeBox from = Collision_NormalisedBox(oldBox);
    const RTreeBox to = Collision_NormalisedBox(box);
    // The entry holds the old box, which is the new one: the move would find the entry, keep it
    // in place and recompute the covers above it to what they are.
    if (inTree && c.tree && held == c.tree->Stamp() && SameBox(from, to)) {
        // ComputeBoundingBox has cleared the stamp, so it is put back here; the box then counts as
        // settled again.
        tree_stamp = held;
        return;
    }
    c.UpdateEntry(from, to, this, inTree, tree_leaf);
    instanceFlags |= INSTANCE_FLAG_IN_TREE;
    // Comparing a box with itself fails only when an edge is NaN. Such a box keeps stamp 0, so the
    // shortcut above is not taken on the strength of it. The stamp is read after the update
    // because it has to describe the tree as it is now.
    if (SameBox(to, to)) tree_stamp = c.tree->Stamp();
}

// ---------------------------------------------------------------------------------------------
// Position and motion

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// Round to the nearest integer, halves to even (the default rounding mode), as a float.
float RoundEven(float v) { return static_cast<float>(std::nearbyint(static_cast<double>(v))); }

// Removes the residue of float trigonometry: 2.99995 becomes 3, while 2.999 stays. At direction 90
// the cosine is not quite 0, and without this an instance moving straight up would drift sideways.
float SnapNearInteger(float v)
{
    float r = RoundEven(v);
    return std::fabs(v - r) < 0.0001f ? r : v;
}

}  // namespace

void CInstance::InitPosition(float px, float py)
{
    // The start and previous positions match the current one, so a new instance does not appear to
    // have moved. Only the box is marked stale, and nothing is queued for collision.
    x = xstart = xprevious = px;
    y = ystart = yprevious = py;
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
}

void CInstance::MarkMoved()
{
    // The box is not computed here, so several changes in a row cost one computation when the box
    // is next needed.
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkCollisionDirty();
}

// With a skeleton, even a write of the same position counts as a change.
void CInstance::SetPosition(float px, float py)
{
    // NaN compares unequal, so a NaN position always counts as a change.
    if (px == x && py == y && !skeleton) return;
    x = px;
    y = py;
    MarkMoved();
}

void CInstance::SetHSpeed(float v)
{
    if (v == hspeed) return;
    hspeed = v;
    UpdateSpeedDirection();
}

void CInstance::SetVSpeed(float v)
{
    if (v == vspeed) return;
    vspeed = v;
    UpdateSpeedDirection();
}

void CInstance::SetSpeed(float v)
{
    if (v == speed) return;
    speed = v;
    UpdateHVSpeed();
}

void CInstance::SetDirection(float d)
{
    // fmod keeps the sign of its input: 450 gives 90, but -90 stays -90 and needs the turn added
    // to become 270.
    float w = std::fmod(d, 360.0f);
    if (w < 0) w += 360.0f;
    direction = w;
    UpdateHVSpeed();
}

void CInstance::UpdateSpeedDirection()
{
    const float h = hspeed;
    const float v = vspeed;
    float d;
    // Treated apart so that straight up and down give exact angles. As y grows downwards, a
    // positive vspeed is 270 and a negative one 90; with both components 0 the direction falls
    // back to 0.
    if (h == 0) {
        d = v > 0 ? 270.0f : (v < 0 ? 90.0f : 0.0f);
    } else {
        // atan2 measures with y down, while directions run counter-clockwise, so the sign is
        // turned. With h 3 and v 4 the angle is 53.13 and the direction 306.87; with v -4 the
        // direction is 53.13.
        const float a = std::atan2(v, h) * 180.0f / kPi;
        d = a <= 0 ? -a : 360.0f - a;
    }
    // Snapping can raise an angle just under a full turn to 360, and the remainder then brings it
    // to 0.
    direction = std::fmod(SnapNearInteger(d), 360.0f);
    speed = SnapNearInteger(std::sqrt(h * h + v * v));
    MarkMoved();
}

void CInstance::UpdateHVSpeed()
{
    const float a = direction * kDegToRad;
    hspeed = SnapNearInteger(std::cos(a) * speed);
    // The speed is negated because up is towards smaller y: direction 90 at speed 4 gives hspeed 0
    // and vspeed -4.
    vspeed = SnapNearInteger(std::sin(a) * -speed);
    MarkMoved();
}

void CInstance::ApplyFrictionAndGravity()
{
    const float f = friction;
    if (f != 0 || std::isnan(f)) {
        const float s = speed;
        // Friction works towards zero from either side: with friction 0.25, speed 1 becomes 0.75
        // and speed -1 becomes -0.75. A negative friction speeds the instance up.
        const float n = s > 0 ? s - f : s + f;
        if ((s > 0 && n < 0) || (s < 0 && n > 0)) {
            // Friction may stop the instance but not reverse it: speed 1 with friction 1.5 would
            // give -0.5 and so becomes 0. Going through the speed keeps the direction, which would
            // be lost if it were derived from two zero components.
            speed = 0;
            UpdateHVSpeed();
        } else if (s != 0 && n != s) {
            speed = n;
            UpdateHVSpeed();
        }
    }
    const float g = gravity;
    if (g != 0) {
        const float a = gravity_direction * kDegToRad;
        // Added to the components after friction has set them, so one step slows the old motion
        // first and then applies the full pull. Speed and direction are derived again afterwards.
        hspeed += std::cos(a) * g;
        vspeed -= std::sin(a) * g;
        UpdateSpeedDirection();
    }
}

void CInstance::AddMotion(float d, float s)
{
    const float a = d * kDegToRad;
    // Adds a vector to the present motion: hspeed 3 and vspeed 0 plus speed 4 at direction 90 give
    // vspeed -4, speed 5 and a direction of about 53.13.
    hspeed += std::cos(a) * s;
    vspeed -= std::sin(a) * s;
    UpdateSpeedDirection();
}

// ---------------------------------------------------------------------------------------------
// Image, sprite, mask

void CInstance::UpdatePlainDrawFlag()
{
    // Set only while scale, angle, colour and opacity all have their neutral values. Each setter
    // of one of the five calls this after its store; a write around the setters would leave the
    // flag wrong.
    SetFlag(INSTANCE_FLAG_PLAIN_DRAW,
            image_xscale == 1.0f && image_yscale == 1.0f && image_angle == 0.0f && image_blend == 0xFFFFFF && image_alpha == 1.0f);
}

void CInstance::SetImageXScale(float v)
{
    if (v == image_xscale) return;
    image_xscale = v;
    UpdatePlainDrawFlag();
    MarkMoved();
}

void CInstance::SetImageYScale(float v)
{
    if (v == image_yscale) return;
    image_yscale = v;
    UpdatePlainDrawFlag();
    MarkMoved();
}

void CInstance::SetImageAngle(float v)
{
    if (v == image_angle) return;
    image_angle = v;
    UpdatePlainDrawFlag();
    MarkMoved();
}

void CInstance::SetImageAlpha(float v)
{
    // The box does not depend on opacity, so nothing is marked as moved. The same holds for the
    // blend colour below.
    image_alpha = v;
    UpdatePlainDrawFlag();
}

void CInstance::SetImageBlend(uint32_t v)
{
    image_blend = v;
    UpdatePlainDrawFlag();
}

void CInstance::SetSpriteIndex(int32_t s)
{
    if (s == sprite_index) return;
    last_frame_count = -1.0f;
    sprite_index = s;
    SkeletonInstance_Free(skeleton);  // made again for the new sprite when it is skeletal
    // Cleared at once, so that the destructor does not free the same skeleton again.
    skeleton = nullptr;
    // The count is that of the new sprite. With 4 frames, an image_index of 3.7 stays and 5
    // restarts at 0. A sprite that is not found has 0 frames, so a frame of 0 or more goes to 0.
    const int32_t frames = Instance_GetSpriteFrames(s);
    // Compared as floats: a frame beyond the int32 range (or an infinite one) would make the
    // integer conversion undefined; it restarts like any other frame past the end.
    if (std::trunc(image_index) >= static_cast<float>(frames)) image_index = 0;
    MarkMoved();
}

void CInstance::SetMaskIndex(int32_t m)
{
    if (m == mask_index) return;
    mask_index = m;
    MarkMoved();
}

float CInstance::GetImageIndex() const { return objectKind == OBJKIND_INSTANCE ? image_index : 0.0f; }

float CInstance::GetImageNumber() const { return static_cast<float>(Instance_GetSpriteFrames(sprite_index)); }

// ---------------------------------------------------------------------------------------------
// Bounding box

void CInstance::ComputeBoundingBox(bool updateTree)
{
    // Saved before any edge changes, because the tree files the entry under the old box.
    const float oldBox[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
    const uint16_t held = tree_stamp;
    // Cleared up front, so every path that does not confirm the tree entry leaves the box
    // unsettled.
    tree_stamp = 0;
    InstanceSpriteInfo spr;
    if (!Instance_GetSprite(mask_index >= 0 ? mask_index : sprite_index, &spr)) {
        // With no usable sprite or mask, the box shrinks to the single point of the position.
        bbox_left = bbox_right = x;
        bbox_top = bbox_bottom = y;
        instanceFlags &= ~(INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY);
        return;
    }
    const int32_t spriteIndex = mask_index >= 0 ? mask_index : sprite_index;
    // A skeletal sprite shown without a mask: the box of its bounding polygons when it has any.
    if (mask_index < 0 && spr.kind == 2)  // skeletal
        if (CSkeletonInstance* record = SkeletonInstance_Get(this)) {
            SkeletonCurrentScope scope(this);
            float box[4];
            // A false result, as from a skeleton with no bounding polygons, falls through to the
            // ordinary sprite box below.
            if (record->GetBoundingBox(box, image_index, x, y, image_xscale, image_yscale, image_angle)) {
                bbox_left = box[0], bbox_top = box[1], bbox_right = box[2], bbox_bottom = box[3];
                // The bounding polygons answer the precise tests (world/collision/collision.cpp).
                instanceFlags = (instanceFlags | INSTANCE_FLAG_PRECISE) & ~INSTANCE_FLAG_BBOX_DIRTY;
                if (updateTree) UpdateTreeEntry(oldBox, held);
                return;
            }
        }
    const bool whole = g_World.instances.wholePixelBoxes;
    const float xs = image_xscale, ys = image_yscale;
    float l, t, r, b;
    // The sprite can supply its own scaled edges. They are relative to the instance's position, so
    // no offset or scale is applied to them afterwards.
    const bool nineSlice = spr.scaledBBox && spr.scaledBBox(spriteIndex, xs, ys, &l, &t, &r, &b);
    if (image_angle == 0) {
        if (nineSlice) {
            bbox_left = x + l;
            bbox_top = y + t;
            bbox_right = x + r;
            bbox_bottom = y + b;
        } else {
            float left = (spr.bboxLeft - static_cast<float>(spr.xoffset)) * xs + x;
            // The right edge lies one past the last column. With edges 0 and 31, offset 16, scale
            // 1 and x 100, left is 84 and right is 116.
            float right = xs * (spr.bboxRight - spr.bboxLeft + 1) + left;
            if (whole) left = RoundEven(left), right = RoundEven(right);
            // A negative scale yields the edges in reverse: at scale -1 the same sprite gives 116
            // and 84, which are put back in order here.
            if (left > right) std::swap(left, right);
            float top = (spr.bboxTop - static_cast<float>(spr.yoffset)) * ys + y;
            float bottom = ys * (spr.bboxBottom - spr.bboxTop + 1) + top;
            if (whole) top = RoundEven(top), bottom = RoundEven(bottom);
            if (top > bottom) std::swap(top, bottom);
            // In whole-pixel mode the last column belongs to the box, so 116 becomes 115. Doing
            // this after the swap makes a mirrored sprite cover the same columns.
            if (whole) right -= 1, bottom -= 1;
            bbox_left = left;
            bbox_top = top;
            bbox_right = right;
            bbox_bottom = bottom;
        }
    } else {
        if (nineSlice) {
            // The supplied edges include the last pixel in this mode. They are widened to outer
            // edges for the rotation, and the pixel is taken off again after rounding.
            if (whole) r += 1, b += 1;
        } else {
            const float ox = static_cast<float>(spr.xoffset), oy = static_cast<float>(spr.yoffset);
            l = xs * (std::fmin(spr.bboxLeft, spr.bboxRight) - ox);
            r = (std::fmax(spr.bboxLeft, spr.bboxRight) - ox + 1) * xs;
            t = ys * (std::fmin(spr.bboxTop, spr.bboxBottom) - oy);
            b = (std::fmax(spr.bboxTop, spr.bboxBottom) - oy + 1) * ys;
        }
        const float a = image_angle * kDegToRad;
        const float c = std::cos(a), s = std::sin(a);
        // The horizontal and vertical parts of a corner vary independently, so adding their
        // separate extremes gives the outermost corner without visiting all four. At 90 degrees, a
        // box of -16..16 by -8..8 becomes -8..8 by -16..16.
        float left = x + std::fmin(c * l, c * r) + std::fmin(s * t, s * b);
        float right = x + std::fmax(c * l, c * r) + std::fmax(s * t, s * b);
        // The sine part is subtracted because y grows downwards, so its largest value belongs to
        // the top edge.
        float top = y + std::fmin(c * t, c * b) - std::fmax(s * l, s * r);
        float bottom = y + std::fmax(c * t, c * b) - std::fmin(s * l, s * r);
        if (whole) {
            left = RoundEven(left);
            right = RoundEven(right) - 1;
            top = RoundEven(top);
            bottom = RoundEven(bottom) - 1;
        }
        bbox_left = left;
        bbox_top = top;
        bbox_right = right;
        bbox_bottom = bottom;
    }
    SetFlag(INSTANCE_FLAG_PRECISE, spr.precise);
    instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    // Comes last, when the edges are final and the stale flag is cleared.
    if (updateTree) UpdateTreeEntry(oldBox, held);
}

void CInstance::SetSolid(bool on)
{
    if (on) {
        // The box is marked stale so that it is computed anew, and that computation is what gives
        // a newly solid instance its tree entry.
        instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        MarkCollisionDirty();
        return;
    }
    instanceFlags &= ~INSTANCE_FLAG_SOLID;
    // Losing the solid flag takes the instance out of the tree only if nothing else keeps it
    // there, which is why the flag is cleared before this is worked out.
    const bool keep = g_World.collision.value.allObjects || (object && (object->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)));
    if (!keep) RemoveFromCollision();
}

void CInstance::SetObjectIndex(int32_t n, bool joinLists)
{
    objectIndex = n;
    // Leaves the old object's lists first, while the pointer to it is still known.
    if (object) {
        CObject::RemoveInstance(object, this);
        object = nullptr;
    }
    // -1 binds no object and reads as object 0.
    if (n == -1) objectIndex = 0;
    // Looks up n and not objectIndex, so -1 does not bind object 0. If nothing is found, the
    // instance stays unbound and keeps its present mask, depth and sprite.
    CObject* found = Object_FindByIndex(n);
    if (!found) return;
    object = found;
    if (joinLists) CObject::AddInstance(found, this);
    mask_index = found->mask_index;
    // Set directly, so taking over an object's depth does not enter the instance in the
    // depth-change list.
    depth = static_cast<float>(found->depth);
    // SetSolid reads the object's flags through the pointer, so the new object must already be
    // stored.
    SetSolid((found->flags & OBJECT_FLAG_SOLID) != 0);
    SetFlag(INSTANCE_FLAG_VISIBLE, (found->flags & OBJECT_FLAG_VISIBLE) != 0);
    SetFlag(INSTANCE_FLAG_PERSISTENT, (found->flags & OBJECT_FLAG_PERSISTENT) != 0);
    SetSpriteIndex(found->sprite_index);
    SetFlag(INSTANCE_FLAG_MANAGED, (found->flags & OBJECT_FLAG_MANAGED) != 0);
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkCollisionDirty();
}

// ---------------------------------------------------------------------------------------------
// Alarms, depth, activation

void CInstance::SetAlarm(int32_t i, int32_t v)
{
    // The unsigned comparison rejects negative indices too. A write out of range is dropped, and a
    // read of the same index gives -1.
    if (static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT) alarm[i] = v;
}

int32_t CInstance::GetAlarm(int32_t i) const { return static_cast<uint32_t>(i) < INSTANCE_ALARM_COUNT ? alarm[i] : -1; }

void CInstance::SetDepth(float d)
{
    // Writing the same depth again does not enter the instance in the change list.
    if (d == depth) return;
    depth = d;
    g_World.instances.depthChange.Add(this);
}

void CInstance::SetDeactivated(bool b)
{
    const bool was = HasFlag(INSTANCE_FLAG_DEACTIVATED);
    // An instance that comes back is queued as if it had moved, so that collision work takes
    // notice of it.
    if (!b && was) MarkCollisionDirty();
    SetFlag(INSTANCE_FLAG_DEACTIVATED, b);
    // Both caches sort instances by this flag, so a real change makes both stale, while setting
    // the same state again costs nothing.
    if (was != b) g_World.instances.activeCacheStale = g_World.instances.deactivatedCacheStale = true;
}

// ---------------------------------------------------------------------------------------------
// Path and timeline

namespace {

float Clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

}  // namespace

PathTimelineRecord* CInstance::PathTimeline()
{
    // Made on first use, so instances without a path or timeline carry only a null pointer. The
    // instance owns the record and deletes it in its destructor.
    if (!path_timeline) path_timeline = new PathTimelineRecord();
    return path_timeline;
}

void CInstance::SetPathIndex(int32_t v) { PathTimeline()->path_index = v; }
void CInstance::SetPathPosition(float v) { PathTimeline()->path_position = Clamp01(v); }
// The previous position obeys the same 0..1 range as the current one, so the two can be compared
// directly.
void CInstance::SetPathPositionPrevious(float v) { PathTimeline()->path_positionprevious = Clamp01(v); }
void CInstance::SetPathSpeed(float v) { PathTimeline()->path_speed = v; }
void CInstance::SetPathScale(float v) { PathTimeline()->path_scale = v; }
void CInstance::SetPathOrientation(float v) { PathTimeline()->path_orientation = v; }
void CInstance::SetPathEndAction(int32_t v) { PathTimeline()->path_endaction = v; }
void CInstance::SetPathOriginX(float v) { PathTimeline()->path_origin_x = v; }
void CInstance::SetPathOriginY(float v) { PathTimeline()->path_origin_y = v; }
void CInstance::SetTimelineIndex(int32_t v) { PathTimeline()->timeline_index = v; }
void CInstance::SetTimelinePreviousPosition(float v) { PathTimeline()->timeline_previous_position = v; }
// Stores the position alone; timeline_previous_position has its own setter and does not follow.
void CInstance::SetTimelinePosition(float v) { PathTimeline()->timeline_position = v; }
void CInstance::SetTimelineSpeed(float v) { PathTimeline()->timeline_speed = v; }
