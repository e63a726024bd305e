// The rollback state writer: values, objects, curve content and instance records as bytes, the
// random-state fields, and the sorted variable list of an object.
#include "anim/anim_curve.h"
#include "core/array.h"
#include "core/object.h"
#include "core/value_depth.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/error.h"
#include "script/method_index.h"
#include "script/random.h"
#include "world/rollback/rollback_state_internal.h"

namespace rollback_io {

// Tells the reader how to resolve an object: the current instance, one already written, or a new
// one. A true result means the caller must write the contents next. If nextId_ is 5, a new object
// is written as MARKER_NEW and 5, and meeting it again gives MARKER_SEEN and 5 with nothing after
// it.
bool StateWriter::Marker(QZObjectBase* obj)
{
    if (obj == current_) {
        out_.Put<uint8_t>(MARKER_SELF);
        return false;
    }
    // The id is registered before the contents are written, so an object that contains itself ends
    // in MARKER_SEEN instead of recursing.
    auto [it, fresh] = ids_.try_emplace(obj, nextId_);
    if (!fresh) {
        out_.Put<uint8_t>(MARKER_SEEN);
        out_.Put<int32_t>(it->second);
        return false;
    }
    out_.Put<uint8_t>(MARKER_NEW);
    out_.Put<int32_t>(nextId_++);
    return true;
}

// False means the depth limit was hit somewhere below. Callers pass it straight up, which leaves
// the output cut off in the middle of a value.
bool StateWriter::Value(const RValue* v)
{
    const uint32_t kind = RValue_GetKind(v);
    if (kind == KIND_REF) {
        const auto id = static_cast<int32_t>(static_cast<uint32_t>(v->i64));
        // With a position map, a reference is stored as the instance's place in the state rather
        // than its id. If the map sends id 100005 to 3, the number written is 3. Without a map the
        // id itself is written.
        if (positions_) {
            auto it = positions_->find(id);
            if (it == positions_->end()) {
                out_.Put<uint32_t>(KIND_UNDEFINED);  // an instance outside the state
                return true;
            }
            out_.Put<uint32_t>(v->kind);
            out_.Put<int32_t>(it->second);
        } else {
            out_.Put<uint32_t>(v->kind);
            out_.Put<int32_t>(id);
        }
        return true;
    }
    out_.Put<uint32_t>(v->kind);
    switch (kind) {
    case KIND_REAL:
    case KIND_BOOL: out_.Put<double>(v->real); return true;
    case KIND_STRING: out_.Text(RValue_GetCString(v)); return true;
    case KIND_ARRAY: {
        // Arrays and objects count against the same depth_, so a mixed nesting of both reaches the
        // limit just as a pure one does.
        const ValueDepthScope depth(depth_, kStateWalk);
        if (depth.tooDeep()) return false;
        // A null array must not reach Marker: while current_ is null the two would compare equal
        // and the array would be written as MARKER_SELF.
        if (!v->arr) {
            out_.Put<uint8_t>(MARKER_ANONYMOUS);
            out_.Put<int32_t>(0);
            return true;
        }
        if (!Marker(v->arr)) return true;
        out_.Put<int32_t>(v->arr->length);
        for (int32_t i = 0; i < v->arr->length; ++i)
            if (!Value(&v->arr->items[i])) return false;
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: out_.Put<uint64_t>(static_cast<uint64_t>(v->i64)); return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_OBJECT: return Object(v->obj);
    case KIND_INT32: out_.Put<int32_t>(v->i32); return true;
    default:
        Error_Report("Can't serialize RValue with kind=%d (%s).", static_cast<int>(v->kind), RValue_KindName(v));
        return true;
    }
}

// Writes 0 for an object or 1 for null, then the kind and what that kind needs. Variables go last,
// and only on the first meeting.
bool StateWriter::Object(QZObjectBase* obj)
{
    const ValueDepthScope depth(depth_, kStateWalk);
    if (depth.tooDeep()) return false;
    out_.Put<int32_t>(obj ? 0 : 1);
    if (!obj) return true;
    out_.Put<int32_t>(obj->objectKind);
    // Instances are written by identity only, so a reference to another instance does not pull its
    // variables into the record. The one being written appears as -1 in place of its id.
    if (obj->objectKind == OBJKIND_INSTANCE) {
        auto* inst = static_cast<CInstance*>(obj);
        out_.Put<int32_t>(inst == current_ ? -1 : inst->id);
        out_.Put<int32_t>(inst->objectIndex);
        return true;
    }
    if (!Marker(obj)) return true;
    if (obj->objectKind == OBJKIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(obj);
        // Method_GetFunctionIndex takes a value, so the method is wrapped in a temporary one. The
        // stream gets the function index, not a pointer.
        RValue value{};
        value.obj = obj;
        value.kind = KIND_OBJECT;
        out_.Put<int32_t>(Method_GetFunctionIndex(&value));
        const bool bound = method->boundSelf.kind == KIND_OBJECT;
        out_.Put<int32_t>(bound ? 1 : 0);
        if (bound && !Value(&method->boundSelf)) return false;
    } else if (obj->objectKind == OBJKIND_ANIMCURVE) {
        CurveContent(static_cast<CAnimCurve*>(obj));
    } else if (obj->objectKind == OBJKIND_ANIMCURVE_CHANNEL) {
        ChannelContent(static_cast<CAnimCurveChannel*>(obj));
    } else if (obj->objectKind == OBJKIND_ANIMCURVE_POINT) {
        PointContent(static_cast<CCurvePoint*>(obj));
    }
    // Kinds without a branch above arrive here directly, and their variables are all that is
    // stored.
    return Variables(obj);
}

// The channels are written inline, without a marker or variables, unlike a channel that Object
// reaches as a value of its own.
void StateWriter::CurveContent(const CAnimCurve* curve)
{
    out_.Text(curve->name ? curve->name->c_str() : "");
    out_.Put<int32_t>(static_cast<int32_t>(curve->channels.size()));
    out_.Put<int32_t>(curve->fromGameData ? 1 : 0);
    for (const CAnimCurveChannel* channel : curve->channels) ChannelContent(channel);
}

// Both paths write name, type, iterations and point count in that order, so an empty slot has the
// same layout as a channel with no points.
void StateWriter::ChannelContent(const CAnimCurveChannel* channel)
{
    if (!channel) {  // an empty slot of a curve's list reads back as a channel without points
        out_.Text("");
        out_.Put<int32_t>(ANIMCURVE_LINEAR);
        out_.Put<int32_t>(0);
        out_.Put<int32_t>(0);
        return;
    }
    out_.Text(channel->name ? channel->name->c_str() : "");
    out_.Put<int32_t>(channel->type);
    out_.Put<int32_t>(channel->iterations);
    out_.Put<int32_t>(static_cast<int32_t>(channel->points.size()));
    for (const CCurvePoint* point : channel->points) PointContent(point);
}

void StateWriter::PointContent(const CCurvePoint* point)
{
    if (!point) {  // an empty slot of a channel's list reads back as a point at the origin
        // Six zeros stand for the six fields written below for a real point.
        for (int i = 0; i < 6; ++i) out_.Put<float>(0);
        return;
    }
    for (float f : {point->posx, point->value, point->inHandleX, point->inHandleY, point->outHandleX, point->outHandleY})
        out_.Put<float>(f);
}

// Writes the count, then name and value pairs in ascending id order. The cells are pointers into
// the live object, so its variables must not be added or removed during the loop.
bool StateWriter::Variables(QZObjectBase* obj)
{
    std::vector<std::pair<int32_t, RValue*>> vars;
    CollectVariables(obj, &vars);
    out_.Put<int32_t>(static_cast<int32_t>(vars.size()));
    for (const auto& [id, cell] : vars) {
        out_.Text(Code_Variable_GetName(obj, id));
        if (!Value(cell)) return false;
    }
    return true;
}

// Writes one instance as a fixed sequence of fields followed by its variables. The order of the
// Put calls is the format, so a reader has to follow the same order.
bool StateWriter::Instance(CInstance* inst)
{
    current_ = inst;
    // The box edges are written further down, so a stale box is recomputed first.
    if (inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) inst->ComputeBoundingBox(true);
    out_.Put<uint32_t>(inst->instanceFlags & ~kUnsavedFlags);
    out_.Put<int32_t>(inst->objectIndex);
    out_.Put<int32_t>(inst->sprite_index);
    for (float f : {inst->sequence_head, inst->sequence_head_previous, inst->sequence_head_direction, inst->image_index,
                    inst->image_speed, inst->image_xscale, inst->image_yscale, inst->image_angle, inst->image_alpha})
        out_.Put<float>(f);
    out_.Put<uint32_t>(inst->image_blend);
    out_.Put<int32_t>(inst->mask_index);
    for (float f : {inst->depth, inst->x, inst->y, inst->xstart, inst->ystart, inst->xprevious, inst->yprevious, inst->direction,
                    inst->speed, inst->friction, inst->gravity_direction, inst->gravity, inst->hspeed, inst->vspeed,
                    inst->bbox_left, inst->bbox_right, inst->bbox_top, inst->bbox_bottom})
        out_.Put<float>(f);
    out_.Put<int32_t>(inst->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t a : inst->alarm) out_.Put<int32_t>(a);
    const PathTimelineRecord* path = inst->path_timeline;
    // The flag tells a reader whether the path and timeline block follows. Without a record, the 0
    // is all that is written.
    out_.Put<int32_t>(path ? 1 : 0);
    if (path) {
        out_.Put<int32_t>(path->path_index);
        for (float f : {path->path_position, path->path_positionprevious, path->path_speed, path->path_scale, path->path_orientation})
            out_.Put<float>(f);
        out_.Put<int32_t>(path->path_endaction);
        out_.Put<float>(path->path_origin_x);
        out_.Put<float>(path->path_origin_y);
        out_.Put<int32_t>(path->timeline_index);
        out_.Put<float>(path->timeline_previous_position);
        out_.Put<float>(path->timeline_position);
        out_.Put<float>(path->timeline_speed);
    }
    out_.Put<int16_t>(inst->mouse_over);
    out_.Put<float>(inst->last_frame_count);
    // The result is held back so that current_ is reset on failure too. A stale current_ would
    // turn later references to this instance into -1.
    const bool ok = Variables(inst);
    current_ = nullptr;
    return ok;
}

bool WriteRandom(ByteWriter& out)
{
    RandomState random;
    Random_GetState(&random);
    for (uint32_t w : random.words) out.Put<uint32_t>(w);
    out.Put<uint32_t>(random.index);
    out.Put<uint32_t>(random.seed);
    return true;
}

// Gathers the set variables from both stores: a slot's id is its index, a map entry's id is its
// key.
void CollectVariables(QZObjectBase* obj, std::vector<std::pair<int32_t, RValue*>>* out)
{
    out->clear();
    if (obj->slots)
        for (uint32_t i = 0; i < obj->slotCount; ++i)
            if (obj->slots[i].kind != KIND_UNSET) out->emplace_back(static_cast<int32_t>(i), &obj->slots[i]);
    if (obj->varMap)
        for (const auto& entry : *obj->varMap) {
            auto* cell = static_cast<RValue*>(entry.value);
            if (cell->kind != KIND_UNSET) out->emplace_back(entry.key, cell);
        }
    // Sorting removes the map's own iteration order from the output. Slots 0 and 2 with map keys 9
    // and 5 come out as 0, 2, 5, 9.
    std::stable_sort(out->begin(), out->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace rollback_io
