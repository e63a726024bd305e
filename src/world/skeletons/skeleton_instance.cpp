// Skeletal instances: animation on tracks, frame stepping, posing, bounds and hit tests, the slots
// found at a point, and animation events. Skins, attachments, slots and bones are in
// skeleton_skins.cpp.
#include "world/skeletons/skeleton_instance.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"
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
#include "script/variables.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"
#include "world/skeletons/skeleton_sprite.h"
#include "world/rooms/world_state.h"

namespace {

// The instance on whose behalf skeletons are being posed. SkeletonCurrentScope sets it,
// OnAnimationEvent sends its event to it, and GetBoundingBox and SkeletonSprite_FrameCountHook
// take their sprite or record from it. While it is null, animation events are dropped.
CInstance* g_current = nullptr;
constexpr float kDegRad = 3.1415927f / 180.0f;
// In frames: Pose takes a smaller difference in frame as no change.
constexpr float kEpsilon = 1e-05f;

// Drops the fraction, so 29.97 counts as 29; callers that divide by the result check for 0 first.
int32_t FpsInt() { return static_cast<int32_t>(SkeletonInstance_FPS()); }

// Frames per second of a sprite's animation: its own speed for per-second sprites of version-2
// games, else the frame rate.
double SpriteFrameRate(const CSprite* s)
{
    if (GameSpeed_IsVersion2Timing() && s && s->playbackSpeedType != SPRITE_SPEED_PER_FRAME) return s->playbackSpeed;
    return SkeletonInstance_FPS();
}

// Fires Other event 59 on the current instance with event_data naming the event's map.
void OnAnimationEvent(SkAnimationState&, SkEventType type, SkTrackEntry* entry, const SkEvent* event)
{
    // Read once, so the event goes to the instance that was current on entry, whatever the handler
    // does to g_current.
    CInstance* self = g_current;
    if (type != SkEventType::kEvent || !event || !self) return;
    // The keyed event's own string wins over the default in its data. The copy must live until the
    // map is built, because text.c_str() is passed below.
    const std::string text = event->hasString ? event->stringValue : event->data->stringValue;
    const int32_t map = DsMap_CreateWithEntries({{"name", 0, event->data->name.c_str()},
                                                 {"track", static_cast<double>(entry ? entry->trackIndex : 0)},
                                                 {"integer", static_cast<double>(event->intValue)},
                                                 {"float", static_cast<double>(event->floatValue)},
                                                 {"string", 0, text.c_str()}});
    // The map exists only while the handlers run: it is destroyed straight after, and event_data
    // goes back to -1 so that no later event reads a dead id.
    g_World.builtins.global.eventData = map;
    Event_Perform(self, self, EV_OTHER, EV_OTHER_ANIMATION_EVENT);
    {
        // The lock covers only the destruction, so the event's handlers run without it being held
        // here.
        DsMutexLock lock;
        DsMap_Destroy(map);
    }
    g_World.builtins.global.eventData = -1;
}

// Strictly inside a convex polygon of n points (either winding).
bool InsideConvex(const float* p, size_t n, float x, float y)
{
    // The cross product tells on which side of each edge the point lies; inside, all signs agree.
    // For the square (0,0) (2,0) (2,2) (0,2), the point (1,1) gives 2 on each edge, while (3,1)
    // gives 2 on the first and -2 on the second and is rejected. A zero means the point is on the
    // edge's line, hence not strictly inside.
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const float cross = (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) - (p[2 * j + 1] - p[2 * i + 1]) * (x - p[2 * i]);
        const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s == 0 || (sign != 0 && s != sign)) return false;
        sign = s;
    }
    return n >= 3;
}

// Whether a slot's attachment lies strictly around the point (skeleton space).
bool SlotHit(const SkSlot& slot, float x, float y, std::vector<float>& world)
{
    // The slot must have an attachment; the caller checks that. Bone world transforms must be up
    // to date, since the corners are computed from them. The world argument is scratch space
    // reused from slot to slot.
    const SkAttachment* a = slot.attachment;
    switch (a->type) {
        case SkAttachmentType::kRegion: {
            float corners[8];
            SkSkeleton::ComputeRegionWorld(*static_cast<const SkRegionAttachment*>(a), *slot.bone, corners);
            return InsideConvex(corners, 4, x, y);
        }
        case SkAttachmentType::kBoundingBox: {
            const auto& box = *static_cast<const SkBoundingBoxAttachment*>(a);
            // Sized first, because ComputeVertexWorld writes through the raw pointer.
            world.resize(box.WorldLength());
            SkSkeleton::ComputeVertexWorld(box, *slot.bone, world.data());
            return SkBounds::PolygonContains(world, x, y);
        }
        case SkAttachmentType::kMesh: {
            const auto& mesh = *static_cast<const SkMeshAttachment*>(a);
            world.resize(mesh.WorldLength());
            SkSkeleton::ComputeVertexWorld(mesh, *slot.bone, world.data());
            // The bound skips an incomplete last triple: with 7 indices, t takes 0 and 3, and 6
            // fails as 8 is not below 7.
            for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
                const float tri[6] = {world[2 * mesh.triangles[t]], world[2 * mesh.triangles[t] + 1], world[2 * mesh.triangles[t + 1]],
                                      world[2 * mesh.triangles[t + 1] + 1], world[2 * mesh.triangles[t + 2]], world[2 * mesh.triangles[t + 2] + 1]};
                if (InsideConvex(tri, 3, x, y)) return true;
            }
            return false;
        }
        default: return false;
    }
}

}  // namespace

// With version-2 timing the game speed counts; otherwise the room's speed, or 30 when there is no
// current room.
double SkeletonInstance_FPS()
{
    if (GameSpeed_IsVersion2Timing()) return GameSpeed_GetFPS();
    const CRoom* room = Room_Current();
    return room ? room->speed : 30;
}

CInstance* SkeletonInstance_Current() { return g_current; }
// Saves the previous instance and puts it back at the end of the scope, so scopes may nest. A null
// instance is allowed and silences animation events inside the scope.
SkeletonCurrentScope::SkeletonCurrentScope(CInstance* instance) : saved_(g_current) { g_current = instance; }
SkeletonCurrentScope::~SkeletonCurrentScope() { g_current = saved_; }

// ---- life ----

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* skeletonSprite) : sprite(skeletonSprite)
{
    // Without loaded sprite data the record stays an empty shell: no skeleton, state or bounds.
    // That is why the other methods test these pointers before use.
    if (!sprite || !sprite->data) return;
    data = sprite->data.get();
    skeleton = std::make_unique<SkSkeleton>(data);
    stateData = std::make_unique<SkAnimationStateData>(data);
    state = std::make_unique<SkAnimationState>(stateData.get());
    state->owner = this;
    state->listener = OnAnimationEvent;
    // A null name picks the first animation, so a new record already has one playing on track 0,
    // looped.
    if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
    SetSkinByName(nullptr);
    bounds = std::make_unique<SkBounds>();
}

// The state was built on stateData's pointer, so it goes first. The custom attachments go after
// the skeleton, whose slots may still point at them.
CSkeletonInstance::~CSkeletonInstance()
{
    ReleaseCustomSkin();
    state.reset();
    stateData.reset();
    bounds.reset();
    skeleton.reset();
    customAttachments.clear();
}

// Rebuilds the record from the same sprite in a fixed order: animation, skin, custom attachments,
// shown attachments, mixes, pose. Only the current animation of track 0 is taken over. If either
// side has no skeleton, the copy is returned as constructed.
std::unique_ptr<CSkeletonInstance> CSkeletonInstance::CopyFrom(const CSkeletonInstance& source)
{
    auto copy = std::make_unique<CSkeletonInstance>(source.sprite);
    if (!copy->skeleton || !source.skeleton) return copy;
    if (source.currentAnimation) copy->SetAnimation(source.currentAnimation->name.c_str(), true, nullptr);
    if (source.customSkin) copy->SetCustomSkin(source.customSkin);
    else copy->SetSkinByName(source.skeleton->skin ? source.skeleton->skin->name.c_str() : nullptr);
    for (const CustomAttachment& c : source.customAttachments) {
        const SkRegionAttachment& a = *c.attachment;
        const SkAtlasRegion& region = *c.atlas->regions.front();
        // A page without a texture record passes -1 as its texture.
        const auto* record = static_cast<const SkeletonPageTexture*>(region.page->rendererObject);
        const float uv[4] = {region.u, region.v, region.u2, region.v2};
        copy->CreateCustomAttachment(a.name.c_str(), region.page->name.c_str(), record ? record->texture : -1, region.width, region.height, uv,
                                     a.x, a.y, a.scaleX, a.scaleY, a.rotation, a.color, false);
    }
    for (size_t i = 0; i < copy->skeleton->slots.size(); ++i) {
        const SkAttachment* shown = source.skeleton->slots[i].attachment;
        SkSlot& slot = copy->skeleton->slots[i];
        // Looked up by name in the copy rather than taking the source's pointer, since custom
        // attachments belong to the record that made them. It therefore has to follow the loop
        // that recreates them.
        slot.attachment = shown ? copy->LookupAttachment(slot, shown->name.c_str(), true) : nullptr;
    }
    copy->stateData->CopyMixesFrom(*source.stateData);
    copy->stateData->defaultMix = source.stateData->defaultMix;
    copy->drawCollision = source.drawCollision;
    // For example, a source posed at 30 degrees with xscale -1 stores -30; turning that back to 30
    // lets Pose negate it again and arrive at the same -30.
    const SkSkeleton& at = *source.skeleton;
    // The stored angle is the posed one (negated for a mirrored pose): handed back as given.
    const float angle = (at.scaleX < 0) != (at.scaleY < 0) ? -source.angle : source.angle;
    copy->Pose(source.lastFrame, at.x, at.y, at.scaleX, at.scaleY, angle, nullptr, nullptr);
    // Posing the copy jumped from frame 0 to the source's frame. Clearing the direction keeps that
    // jump from steering the loop handling of the next Pose.
    copy->direction = 0;
    copy->dirty = false;
    return copy;
}

// ---- animation ----

bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, CInstance* instance)
{
    // Returns true only when an animation was set on track 0 and is being mixed in; failure,
    // another track and an immediate switch all give false. An unknown name leaves the track as it
    // was. A null name means the first animation, but only on track 0.
    if (!state || track < 0) return false;
    const SkAnimation* animation = nullptr;
    if (name) animation = data->FindAnimation(name);
    else if (track == 0 && !data->animations.empty()) animation = data->animations.front().get();
    if (!animation) return false;
    if (const SkTrackEntry* current = state->GetCurrent(track))
        if (stateData->GetMix(current->animation, animation) == 0) {
            // Cleared only when there is no mix between the two: with one, the old entry must stay
            // for the new animation to blend from.
            state->ClearTrack(track);
            if (instance && instance->image_speed == 0) state->Update(0.001f);
        }
    SkTrackEntry* entry = state->SetAnimation(track, animation, loop);
    // currentAnimation, lastFrame and dirty follow track 0 alone, as Pose steps by that track's
    // length.
    if (track != 0) return false;
    currentAnimation = animation;
    if (entry->mixDuration == 0) {
        // An immediate switch starts again at frame 0, and dirty makes the next Pose apply it even
        // if frame and position are unchanged. With a mix, lastFrame is kept.
        lastFrame = 0;
        dirty = true;
        return false;
    }
    return true;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* instance) { return SetAnimationOnTrack(name, 0, loop, instance); }

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (state && track >= 0 && track < state->TrackCount()) state->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    if (stateData && from && to) stateData->SetMix(from, to, seconds);
}

// Gives an empty string when nothing plays on the track.
std::string CSkeletonInstance::GetTrackAnimationName(int32_t track) const
{
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    return e && e->animation ? e->animation->name : "";
}

// A looping entry never counts as finished, and neither does an empty track.
bool CSkeletonInstance::IsTrackFinished(int32_t track) const
{
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    return e && !e->loop && e->trackTime >= e->animation->duration;
}

bool CSkeletonInstance::IsTrackLooping(int32_t track) const
{
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    return e && e->loop;
}

// The frame within the loop: at 30 frames per second and a duration of 2 seconds, a track time of
// 2.5 is frame 75, wrapped at 60 to 15. A duration of zero returns 0 early, since fmod by zero is
// not a number.
float CSkeletonInstance::GetTrackFrame(int32_t track) const
{
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    const int32_t fps = FpsInt();
    if (!e || fps <= 0 || e->animation->duration <= 0) return 0;
    return std::fmod(static_cast<float>(fps) * e->trackTime, static_cast<float>(fps) * e->animation->duration);
}

void CSkeletonInstance::SetTrackFrame(int32_t track, float frame)
{
    SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    const int32_t fps = FpsInt();
    if (!e || fps <= 0) return;
    const float length = static_cast<float>(fps) * e->animation->duration;
    // Wrapped into one loop: frame 75 of a 60-frame animation becomes 15, stored as 0.5 seconds at
    // 30 per second. With zero length the frame is used as given.
    if (length > 0) frame = std::fmod(frame, length);
    e->trackTime = frame / static_cast<float>(fps);
    e->animationLast = e->trackTime;  // a jump fires no events of the frames skipped
    dirty = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const SkAnimation* a = data && name ? data->FindAnimation(name) : nullptr;
    if (!a) {
        OutputConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const
{
    const SkAnimation* a = data && name ? data->FindAnimation(name) : nullptr;
    if (!a) {
        OutputConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    // Rounded to the nearest frame: 1.25 seconds at 30 per second is 37.5 and gives 38.
    return static_cast<int32_t>(static_cast<float>(FpsInt()) * a->duration + 0.5f);
}

// Each failure logs its own warning and returns an empty list. An event keyed several times yields
// one frame for each key.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animation, const char* event) const
{
    std::vector<float> frames;
    const SkAnimation* a = data && animation ? data->FindAnimation(animation) : nullptr;
    const char* an = animation ? animation : "";
    if (!a) {
        OutputConsole->Output("WARNING: Could not find animation \"%s\"\n", an);
        return frames;
    }
    if (a->timelines.empty()) {
        OutputConsole->Output("WARNING: Animation \"%s\" has no timelines\n", an);
        return frames;
    }
    const SkTimeline* t = a->EventTimeline();
    if (!t) {
        OutputConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", an);
        return frames;
    }
    // The rate keeps its fraction here, unlike FpsInt, and so do the frames: an event at 0.25
    // seconds and 30 per second is at 7.5.
    const float fps = static_cast<float>(SkeletonInstance_FPS());
    for (const SkEvent& e : t->events)
        if (event && e.data->name == event) frames.push_back(fps * e.time);
    if (frames.empty()) OutputConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "", an);
    return frames;
}

// The length of one loop in frames, fraction kept, as Pose wraps with it. The sprite decides the
// rate: a per-second sprite at speed 15 with a 2-second animation has 30 frames under version-2
// timing. An empty track gives 0.
float CSkeletonInstance::GetAnimationFrameCount(const CSprite* s, int32_t track) const
{
    const SkTrackEntry* e = state ? state->GetCurrent(track) : nullptr;
    if (!e) return 0;
    return static_cast<float>(SpriteFrameRate(s) * e->animation->duration);
}

// ---- pose and bounds ----

void CSkeletonInstance::Pose(float i, float x, float y, float xscale, float yscale, float poseAngle, CInstance* instance, const CSprite* s)
{
    // Turns the step from lastFrame to i into time for the animation state, applies the state,
    // then places the skeleton. The angle is only stored: Refresh turns the bounds by it, while
    // the bones stay unturned.
    if (!skeleton) return;
    Skeleton_SetYDown(true);
    const bool changed = std::fabs(lastFrame - i) > kEpsilon;
    // Mirroring on exactly one axis reverses the sense of rotation, so the angle changes sign;
    // mirroring on both leaves it.
    const float a = (xscale < 0) != (yscale < 0) ? -poseAngle : poseAngle;
    if (dirty || changed || x != skeleton->x || y != skeleton->y || xscale != skeleton->scaleX || yscale != skeleton->scaleY || a != angle) {
        // The sprite matters only for its frame rate; a caller that passes no instance should hand
        // it in if its own speed is to count.
        if (!s && instance) s = Sprite_Get(instance->sprite_index);
        const float n = GetAnimationFrameCount(s, 0);
        if (n > 0) {
            float v = std::fmod(i, n), w = std::fmod(lastFrame, n);
            // A change by whole loops, such as frame 5 to 35 of 30, moves nothing.
            if (dirty || (changed && v != w)) {
                // Direction of this step, kept for the next one; a jump of half a loop or more is
                // taken as unknown, 0. The two lines below still use the previous direction.
                const int32_t d = std::fabs(v - w) >= n / 2 ? 0 : (w < v ? 1 : (w > v ? -1 : 0));
                if (direction < 0 && w < v) w += n;
                // Playing forward over the end: with n = 30, going from 29 to 30 gives w = 29 and
                // v = 0; v becomes 30 and the step is one frame on, not 29 back. The line above
                // does the same for backward play, 0 to 29 becoming 30 to 29.
                if (direction > 0 && w > v) v += n;
                lastFrame = i;
                direction = d;
                // Catches the same wrap when the previous direction was unknown: w = 29, v = 0
                // differ by n - 1, so the target becomes 30.
                const float t = w - v >= n - 1 ? v + n : v;
                const float duration = currentAnimation ? currentAnimation->duration : 0;
                // The step as a share of the loop, times the duration: one frame of 30 in a
                // 2-second animation advances 1/15 second. It is negative for backward play.
                state->Update((t - w) / n * duration);
            }
        } else if (dirty) {
            // With no frames to step through, as for a zero-length animation, only a dirty record
            // is advanced, by a fixed amount.
            state->Update(1);
        }
        state->Apply(*skeleton);
        skeleton->x = x, skeleton->y = y, skeleton->scaleX = xscale, skeleton->scaleY = yscale;
        angle = a;
        dirty = false;
    } else if (!instance) {
        // Nothing changed and no instance to notify, so Refresh is skipped too. Callers that pass
        // no instance and need current bounds call Refresh themselves.
        return;
    }
    // Raised after the state is applied and before Refresh, so that bone changes made in the event
    // enter the world transforms and bounds. With an instance this happens even when the pose did
    // not change.
    if (instance) Event_Perform(instance, instance, EV_OTHER, EV_OTHER_ANIMATION_UPDATE);
    Refresh();
}

// The world transform has to come first, as the bounds are computed from the bones. Any change to
// the bones needs this call before the bounds are read.
void CSkeletonInstance::Refresh()
{
    if (!skeleton) return;
    Skeleton_SetYDown(true);
    skeleton->UpdateWorldTransform();
    bounds->Update(*skeleton, true);
    if (angle != 0) {
        const float r = angle * kDegRad, c = std::cos(r), s = std::sin(r);
        const float cx = skeleton->x, cy = skeleton->y;
        for (std::vector<float>& p : bounds->polygons)
            for (size_t k = 0; k + 1 < p.size(); k += 2) {
                const float dx = p[k] - cx, dy = p[k + 1] - cy;
                // With y pointing down, positive angles turn counter-clockwise on screen: at 90
                // degrees a point 10 to the right of the position ends 10 above it.
                p[k] = cx + dx * c + dy * s;
                p[k + 1] = cy - dx * s + dy * c;
            }
        // The box was made for the unturned polygons and must be taken again from the turned ones.
        bounds->ComputeBox();
    }
}

// Changes the record's pose as a side effect, but raises no animation update event, since no
// instance is passed. The box is left untouched when the result is false.
bool CSkeletonInstance::GetBoundingBox(float box[4], float i, float x, float y, float xscale, float yscale, float poseAngle)
{
    if (!bounds) return false;
    CInstance* inst = g_current;
    Pose(i, x, y, xscale, yscale, poseAngle, nullptr, inst ? Sprite_Get(inst->sprite_index) : nullptr);
    // Needed because Pose returns without refreshing when nothing changed.
    Refresh();
    if (bounds->polygons.empty()) return false;
    box[0] = bounds->minX, box[1] = bounds->minY, box[2] = bounds->maxX, box[3] = bounds->maxY;
    return true;
}

// Like GetBoundingBox, but for the pose the record already has.
bool CSkeletonInstance::GetMinMax(float box[4])
{
    Refresh();
    if (!bounds || bounds->polygons.empty()) return false;
    box[0] = bounds->minX, box[1] = bounds->minY, box[2] = bounds->maxX, box[3] = bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetBoundsCount()
{
    Refresh();
    return bounds ? static_cast<int32_t>(bounds->polygons.size()) : 0;
}

// Name and points are written only on success; n must be below GetBoundsCount.
bool CSkeletonInstance::GetBoundsPolygon(int32_t n, std::string* name, std::vector<float>* points)
{
    Refresh();
    if (!bounds || n < 0 || n >= static_cast<int32_t>(bounds->polygons.size())) return false;
    *name = bounds->attachments[static_cast<size_t>(n)]->name;
    *points = bounds->polygons[static_cast<size_t>(n)];
    return true;
}

// Common first step of the hit tests: poses the record from the instance's own variables. Once it
// returns true, skeleton and bounds exist, so the tests use bounds without checking. Animation
// events reach the instance through the scope, but no update event is raised.
bool CSkeletonInstance::PoseFor(CInstance* instance)
{
    if (!skeleton || !instance) return false;
    SkeletonCurrentScope scope(instance);
    Pose(instance->image_index, instance->x, instance->y, instance->image_xscale, instance->image_yscale, instance->image_angle, nullptr,
         Sprite_Get(instance->sprite_index));
    Refresh();
    return true;
}

bool CSkeletonInstance::ContainsPoint(CInstance* instance, float px, float py) { return PoseFor(instance) && bounds->ContainsPoint(px, py); }

bool CSkeletonInstance::HitLine(CInstance* instance, float x1, float y1, float x2, float y2)
{
    return PoseFor(instance) && bounds->IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::HitRectangle(CInstance* instance, float x1, float y1, float x2, float y2)
{
    if (!PoseFor(instance)) return false;
    // The diagonal comes first, then the four sides; it meets a polygon lying across it without
    // reaching a side.
    const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments)
        if (bounds->IntersectsSegment(s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool CSkeletonInstance::HitEllipse(CInstance* instance, float x1, float y1, float x2, float y2)
{
    if (!PoseFor(instance) || bounds->polygons.empty()) return false;
    // The corners may come in any order: a negative radius does no harm because the terms below
    // are squared.
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    if (rx == 0 || ry == 0) return false;
    // Only whole pixels in the overlap of the two boxes are tried; without overlap, left exceeds
    // right or top exceeds bottom and the loops do not run.
    const auto left = static_cast<int32_t>(std::max(bounds->minX, std::min(x1, x2)));
    const auto right = static_cast<int32_t>(std::min(bounds->maxX, std::max(x1, x2)));
    const auto top = static_cast<int32_t>(std::max(bounds->minY, std::min(y1, y2)));
    const auto bottom = static_cast<int32_t>(std::min(bounds->maxY, std::max(y1, y2)));
    for (int32_t px = left; px <= right; ++px)
        for (int32_t py = top; py <= bottom; ++py) {
            const double dx = (px - cx) / rx, dy = (py - cy) / ry;
            // For the corners (0,0) and (10,4), pixel (9,3) gives 0.64 + 0.25 = 0.89 and is
            // inside; (10,4) gives 2 and is skipped.
            if (dx * dx + dy * dy > 1.0) continue;
            if (bounds->ContainsPoint(static_cast<float>(px), static_cast<float>(py))) return true;
        }
    return false;
}

bool CSkeletonInstance::HitSkeleton(CInstance* instance, CSkeletonInstance& other, CInstance* otherInstance)
{
    if (!other.PoseFor(otherInstance) || !PoseFor(instance)) return false;
    for (const std::vector<float>& p : other.bounds->polygons) {
        const size_t n = p.size() / 2;
        // Starting j at the last point includes the closing edge. For an empty polygon n - 1 wraps
        // around, but the loop ends before j is used.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if (bounds->IntersectsSegment(p[2 * j], p[2 * j + 1], p[2 * i], p[2 * i + 1])) return true;
    }
    return false;
}

bool CSkeletonInstance::HitSprite(CInstance* instance, const CSprite* s, int32_t frame, const SpriteRect& rect, float x, float y,
                                  float xscale, float yscale, float spriteAngle)
{
    // Zero scales are refused because the mapping to mask pixels divides by them.
    if (!PoseFor(instance) || !s || s->frames <= 0 || bounds->polygons.empty() || xscale == 0 || yscale == 0) return false;
    const uint8_t* mask = s->GetMaskData(frame);
    const float r = -spriteAngle * kDegRad, c = std::cos(r), sn = std::sin(r);
    const auto left = static_cast<int32_t>(std::max(bounds->minX, rect.left));
    const auto right = static_cast<int32_t>(std::min(bounds->maxX, rect.right));
    const auto top = static_cast<int32_t>(std::max(bounds->minY, rect.top));
    const auto bottom = static_cast<int32_t>(std::min(bounds->maxY, rect.bottom));
    for (int32_t px = left; px <= right; ++px)
        for (int32_t py = top; py <= bottom; ++py) {
            const float dx = static_cast<float>(px) - x, dy = static_cast<float>(py) - y;
            // Takes the room pixel back to a mask pixel: relative to the sprite's position, turned
            // back, divided by the scale, then moved by the origin. Unturned at x = 100 with
            // xscale 2 and xoffset 8, pixel 110 maps to 10 / 2 + 8 = 13.
            const auto u = static_cast<int32_t>((dy * sn + dx * c) / xscale + static_cast<float>(s->xoffset));
            const auto v = static_cast<int32_t>((dy * c - dx * sn) / yscale + static_cast<float>(s->yoffset));
            if (u < 0 || v < 0 || u >= s->width || v >= s->height || !s->MaskBitSet(u, v, mask)) continue;
            if (bounds->ContainsPoint(static_cast<float>(px), static_cast<float>(py))) return true;
        }
    return false;
}


void SkeletonInstance_FindSlotsAt(const CSkeletonSprite& sprite, CInstance* instance, const char* animation, const char* skin,
                                  float imageIndex, float x, float y, float xscale, float yscale, float angle, float px, float py,
                                  int32_t list)
{
    CDS_List* names = DsList_Get(list);
    if (!names) return;
    // Emptied before anything can fail, so the list never keeps names from an earlier query.
    names->Clear();
    std::unique_ptr<CSkeletonInstance> temporary;
    // The instance's own record serves only if it belongs to this sprite; an animation or skin set
    // on it below stays set. Otherwise a temporary record is used and dropped at the end.
    CSkeletonInstance* record = instance ? SkeletonInstance_Get(instance) : nullptr;
    if (!record || record->sprite != &sprite) {
        temporary = std::make_unique<CSkeletonInstance>(&sprite);
        record = temporary.get();
    }
    if (!record->skeleton) return;
    SkeletonCurrentScope scope(instance);
    if (animation) record->SetAnimation(animation, true, nullptr);
    if (skin) record->SetSkinByName(skin);
    record->Pose(imageIndex, x, y, xscale, yscale, angle, nullptr, instance ? Sprite_Get(instance->sprite_index) : nullptr);
    // Pose may have returned early, and SlotHit reads the bones' world transforms.
    record->skeleton->UpdateWorldTransform();
    // The skeleton is posed unturned: the point is turned back about its position.
    const float r = record->angle * kDegRad, c = std::cos(r), s = std::sin(r);
    const float dx = px - x, dy = py - y;
    // The inverse of the turn in Refresh: at 90 degrees a point 10 above the position comes back
    // to 10 right of it. It uses record->angle, not the argument, because Pose has already
    // adjusted its sign for mirroring.
    const float lx = x + dx * c - dy * s, ly = y + dx * s + dy * c;
    std::vector<const SkSlot*> hits;
    std::vector<float> world;
    for (const SkSlot& slot : record->skeleton->slots)
        if (slot.attachment && SlotHit(slot, lx, ly, world)) hits.push_back(&slot);
    // Names are added from the last slot hit to the first.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue v;
        v.flags = 0, v.kind = KIND_UNDEFINED;
        RValue_SetString(&v, (*it)->data->name.c_str());
        names->Add(&v);
        RValue_Destroy(&v);
    }
}

// ---- the instance's record ----

CSkeletonInstance* SkeletonInstance_Get(CInstance* instance)
{
    // The instance owns the record, made on first use. A pointer from here is valid only until the
    // sprite changes, since a later call then deletes the record.
    if (!instance) return nullptr;
    const CSkeletonSprite* s = SkeletonSprite_Of(instance->sprite_index);
    // A record whose sprite was deleted or replaced meanwhile is made again.
    if (instance->skeleton && instance->skeleton->sprite == s) return instance->skeleton;
    SkeletonInstance_Free(instance->skeleton);
    // Cleared before the early return below, so the instance never keeps a pointer to the deleted
    // record. An unloaded sprite gives null, and the next call tries again.
    instance->skeleton = nullptr;
    if (!s || !s->IsLoaded()) return nullptr;
    instance->skeleton = new CSkeletonInstance(s);
    return instance->skeleton;
}

// Null is allowed, as deleting it does nothing.
void SkeletonInstance_Free(CSkeletonInstance* record) { delete record; }

// Sets the sprite's size from a fresh record with no animation frame applied. Only region
// attachments count, not meshes or bounding boxes.
void SkeletonSprite_MeasureSprite(CSprite& sprite)
{
    CSkeletonInstance temporary(sprite.skeleton);
    if (!temporary.skeleton) return;
    Skeleton_SetYDown(true);
    temporary.skeleton->UpdateWorldTransform();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const SkSlot& slot : temporary.skeleton->slots) {
        if (!slot.attachment || slot.attachment->type != SkAttachmentType::kRegion) continue;
        float w[8];
        SkSkeleton::ComputeRegionWorld(*static_cast<const SkRegionAttachment*>(slot.attachment), *slot.bone, w);
        for (int k = 0; k < 8; k += 2) {
            // The first corner starts both extremes; otherwise the initial zeros would pull the
            // origin into the box.
            if (!any) minX = maxX = w[k], minY = maxY = w[k + 1], any = true;
            minX = std::min(minX, w[k]), maxX = std::max(maxX, w[k]);
            minY = std::min(minY, w[k + 1]), maxY = std::max(maxY, w[k + 1]);
        }
    }
    // Rounded up and at least 1: a span from -10.2 to 20.1 is 30.3 and gives 31, while a skeleton
    // without regions gives 1 by 1.
    sprite.width = std::max(1, static_cast<int32_t>(std::ceil(maxX - minX)));
    sprite.height = std::max(1, static_cast<int32_t>(std::ceil(maxY - minY)));
}

int32_t SkeletonSprite_FrameCountHook(const CSprite& sprite)
{
    CInstance* inst = g_current;
    // If the current instance shows this sprite, the animation it is playing decides the count,
    // and its record is created if need be. The fraction is dropped: 37.5 frames give 37, where
    // GetAnimationFrames rounds to 38.
    if (inst && inst->sprite_index == sprite.index)
        if (CSkeletonInstance* record = SkeletonInstance_Get(inst)) return static_cast<int32_t>(record->GetAnimationFrameCount(&sprite, 0));
    // Without an instance of its own: the first animation, which a new instance starts with.
    const SkSkeletonData* data = sprite.skeleton ? sprite.skeleton->data.get() : nullptr;
    if (!data || data->animations.empty()) return 0;
    return static_cast<int32_t>(SpriteFrameRate(&sprite) * data->animations.front()->duration);
}
