// Rollback game states: the writer of values, objects and instance records, the reader that puts a
// state back into the current room, the preferences encoding, the summary print and the reference
// check.
#include "world/rollback/rollback_state_io.h"

#include <algorithm>
#include <cinttypes>
#include <map>
#include <memory>
#include <unordered_set>

#include "anim/anim_curve.h"
#include "core/array.h"
#include "core/console.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "net/rollback_session.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/method_builtins.h"
#include "script/method_index.h"
#include "script/object_model.h"
#include "script/random.h"
#include "script/rollback_state.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_reference.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

RollbackState g_Rollback;

void Rollback_SetEventParam(const RValue* value)
{
    RValue& param = g_Rollback.eventParam;
    if (RValue_GetKind(&param) == KIND_OBJECT && param.obj) GC_RemoveRoot(param.obj);
    RValue_Destroy(&param);
    if (value) {
        RValue_Copy(&param, value);
        if (RValue_GetKind(&param) == KIND_OBJECT && param.obj) GC_AddRoot(param.obj);
    } else {
        param.i64 = 0;
        param.kind = KIND_UNDEFINED;
    }
}

void Rollback_ResetAll()
{
    Rollback_SetEventParam(nullptr);
    g_Rollback.session.reset();
    g_Rollback = RollbackState{};
}

namespace rollback_io {

namespace {

// Instance flag bits that describe the instance's place in the room, not its state.
constexpr uint32_t kUnsavedFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE;

bool Managed(const CInstance* inst)
{
    return inst->HasFlag(INSTANCE_FLAG_MANAGED) && !inst->HasFlag(INSTANCE_FLAG_REMOVED) &&
           !inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING);
}

// ---- writer ----------------------------------------------------------------------------------------

class StateWriter {
public:
    StateWriter(ByteWriter& out, const std::unordered_map<int32_t, int32_t>* positions) : out_(out), positions_(positions) {}

    bool Value(const RValue* v);
    bool Instance(CInstance* inst);

private:
    bool Object(QZObjectBase* obj);
    bool Variables(QZObjectBase* obj);
    // The content of curve objects: a curve holds its channels, a channel its points, by value.
    void CurveContent(const CAnimCurve* curve);
    void ChannelContent(const CAnimCurveChannel* channel);
    void PointContent(const CCurvePoint* point);
    // Writes the marker; true when the content follows.
    bool Marker(QZObjectBase* obj);

    ByteWriter& out_;
    const std::unordered_map<int32_t, int32_t>* positions_;
    std::unordered_map<const void*, int32_t> ids_;
    int32_t nextId_ = 0;
    CInstance* current_ = nullptr;
};

bool StateWriter::Marker(QZObjectBase* obj)
{
    if (obj == current_) {
        out_.Put<uint8_t>(MARKER_SELF);
        return false;
    }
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

bool StateWriter::Value(const RValue* v)
{
    const uint32_t kind = RValue_GetKind(v);
    if (kind == KIND_REF) {
        const auto id = static_cast<int32_t>(static_cast<uint32_t>(v->i64));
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
    case KIND_ARRAY:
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

bool StateWriter::Object(QZObjectBase* obj)
{
    out_.Put<int32_t>(obj ? 0 : 1);
    if (!obj) return true;
    out_.Put<int32_t>(obj->objectKind);
    if (obj->objectKind == OBJKIND_INSTANCE) {
        auto* inst = static_cast<CInstance*>(obj);
        out_.Put<int32_t>(inst == current_ ? -1 : inst->id);
        out_.Put<int32_t>(inst->objectIndex);
        return true;
    }
    if (!Marker(obj)) return true;
    if (obj->objectKind == OBJKIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(obj);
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
    return Variables(obj);
}

void StateWriter::CurveContent(const CAnimCurve* curve)
{
    out_.Text(curve->name ? curve->name->c_str() : "");
    out_.Put<int32_t>(static_cast<int32_t>(curve->channels.size()));
    out_.Put<int32_t>(curve->fromGameData ? 1 : 0);
    for (const CAnimCurveChannel* channel : curve->channels) ChannelContent(channel);
}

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
        for (int i = 0; i < 6; ++i) out_.Put<float>(0);
        return;
    }
    for (float f : {point->posx, point->value, point->inHandleX, point->inHandleY, point->outHandleX, point->outHandleY})
        out_.Put<float>(f);
}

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

bool StateWriter::Instance(CInstance* inst)
{
    current_ = inst;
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
    const bool ok = Variables(inst);
    current_ = nullptr;
    return ok;
}

// ---- reader ------------------------------------------------------------------------------------------

void SetUndefined(RValue* cell)
{
    cell->i64 = 0;
    cell->kind = KIND_UNDEFINED;
}

void SetObject(RValue* cell, QZObjectBase* obj)
{
    if (!obj) return SetUndefined(cell);
    cell->obj = obj;
    cell->kind = KIND_OBJECT;
}

class StateReader {
public:
    StateReader(ByteReader& in, const int32_t* idList, int32_t idCount) : in_(in), idList_(idList), idCount_(idCount) {}

    // Reads one value into raw storage.
    bool Value(RValue* cell, QZObjectBase* container);
    bool Record(InstanceImage* image);
    // Reads the variable count and the variables, each set on the object by name.
    bool VariablesInto(QZObjectBase* obj);
    bool VariablesInto(InstanceImage* image);
    void ResolvePending();
    void SetCurrent(CInstance* inst) { current_ = inst; }

private:
    bool Object(RValue* cell, QZObjectBase* container);
    bool CurveContent(CAnimCurve* curve);
    bool ChannelContent(CAnimCurveChannel* channel);
    bool PointContent(CCurvePoint* point);
    bool CountFits(int32_t count, size_t each) const { return count >= 0 && static_cast<size_t>(count) <= in_.Remaining() / each; }

    struct Pending {
        RValue* slot;
        int32_t id;
        int32_t objectIndex;
    };
    ByteReader& in_;
    const int32_t* idList_;
    int32_t idCount_;
    std::unordered_map<int32_t, QZObjectBase*> objects_;
    std::vector<Pending> pending_;
    CInstance* current_ = nullptr;
};

bool StateReader::Value(RValue* cell, QZObjectBase* container)
{
    uint32_t kindWord = 0;
    if (!in_.Get(&kindWord)) return false;
    const uint32_t kind = kindWord & KIND_MASK;
    cell->i64 = 0;
    cell->kind = kindWord;
    switch (kind) {
    case KIND_REAL:
    case KIND_BOOL: return in_.Get(&cell->real);
    case KIND_STRING: {
        const char* text = nullptr;
        if (!in_.Text(&text)) return SetUndefined(cell), false;
        RValue_InitString(cell, text);
        cell->kind = kindWord;
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: return in_.Get(&cell->i64);
    case KIND_INT32: return in_.Get(&cell->i32);
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_REF: {
        int32_t index = 0;
        if (!in_.Get(&index)) return false;
        int32_t id = index;
        if (idList_) {
            if (index >= 0 && index < idCount_) id = idList_[index];
            else
                Error_Report("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].",
                             index, idCount_);
        }
        InstanceReference_Make(cell, id);
        cell->kind = kindWord;
        return true;
    }
    case KIND_OBJECT: return Object(cell, container);
    case KIND_ARRAY: {
        uint8_t marker = 0;
        if (!in_.Get(&marker)) return SetUndefined(cell), false;
        int32_t id = -1, length = 0;
        if (marker == MARKER_SEEN) {
            if (!in_.Get(&id)) return SetUndefined(cell), false;
            auto it = objects_.find(id);
            if (it == objects_.end() || it->second->objectKind != OBJKIND_ARRAY) {
                Error_Report("RefID %d has no object (malformed input?).", id);
                return SetUndefined(cell), true;
            }
            auto* array = static_cast<RefDynamicArrayOfRValue*>(it->second);
            Array_IncRef(array);
            cell->arr = array;
            return true;
        }
        if (marker != MARKER_NEW && marker != MARKER_ANONYMOUS) {
            Error_Report("Invalid ReferenceKind %d (malformed input?).", marker);
            return SetUndefined(cell), true;
        }
        if (marker == MARKER_NEW && !in_.Get(&id)) return SetUndefined(cell), false;
        if (!in_.Get(&length) || !CountFits(length, 4)) return SetUndefined(cell), false;
        RefDynamicArrayOfRValue* array = Array_New();
        if (container) Array_SetOwnerIfNone(array, container);
        array->Resize(length);
        cell->arr = array;
        if (marker == MARKER_NEW) objects_[id] = array;
        for (int32_t i = 0; i < length; ++i)
            if (!Value(&array->items[i], array)) return false;
        return true;
    }
    default:
        Error_Report("Invalid RValue in deserialisation.");
        // Kinds without a payload keep their kind word; a kind this runner does not know is undefined.
        if (kind > KIND_REF) SetUndefined(cell);
        return true;
    }
}

bool StateReader::Object(RValue* cell, QZObjectBase* container)
{
    SetUndefined(cell);
    int32_t isNull = 0, objectKind = 0;
    if (!in_.Get(&isNull)) return false;
    if (isNull == 1) return true;
    if (!in_.Get(&objectKind)) return false;
    if (objectKind == OBJKIND_INSTANCE) {
        int32_t id = 0, objectIndex = 0;
        if (!in_.Get(&id) || !in_.Get(&objectIndex)) return false;
        if (id == -1) return SetObject(cell, current_), true;
        CInstance* inst = Instance_FindById(id);
        if (inst && !inst->HasFlag(INSTANCE_FLAG_REMOVED)) return SetObject(cell, inst), true;
        pending_.push_back({cell, id, objectIndex});
        return true;
    }
    uint8_t marker = 0;
    if (!in_.Get(&marker)) return false;
    int32_t id = -1;
    switch (marker) {
    case MARKER_SEEN: {
        if (!in_.Get(&id)) return false;
        auto it = objects_.find(id);
        if (it == objects_.end()) Error_Report("RefID %d has no object (malformed input?).", id);
        else SetObject(cell, it->second);
        return true;
    }
    case MARKER_SELF: SetObject(cell, current_); return true;
    case MARKER_NEW:
        if (!in_.Get(&id)) return false;
        break;
    case MARKER_ANONYMOUS: break;
    default: Error_Report("Invalid ReferenceKind %d (malformed input?).", marker); return true;
    }

    QZObjectBase* obj = nullptr;
    if (objectKind == OBJKIND_METHOD) {
        int32_t function = -1, hasSelf = 0;
        if (!in_.Get(&function)) return false;
        RValue args[2];
        SetObject(&args[0], container);
        args[0].flags = 0;
        RValue_FromReal(&args[1], function);
        args[1].flags = 0;
        RValue made{};
        made.kind = KIND_UNDEFINED;
        F_Method(made, nullptr, nullptr, 2, args);
        if (RValue_GetKind(&made) == KIND_OBJECT) obj = made.obj;
        if (!in_.Get(&hasSelf)) return false;
        if (hasSelf == 1) {
            RValue self{};
            if (!Value(&self, obj)) return false;
            if (obj && RValue_GetKind(&self) == KIND_OBJECT && self.obj) Method_Bind(static_cast<CScriptRef*>(obj), self.obj);
            RValue_Destroy(&self);
        } else if (obj) {
            auto* method = static_cast<CScriptRef*>(obj);
            RValue_Destroy(&method->boundSelf);
            RValue_InitUnset(&method->boundSelf);
        }
    } else if (objectKind == OBJKIND_STRUCT) {
        RValue made{};
        Struct_Create(made);
        obj = made.obj;
        Struct_InitPlainObject(obj);
    } else if (objectKind == OBJKIND_ANIMCURVE) {
        // Outside the curve table: a load makes a new curve every time, and the table would keep
        // each one alive for the rest of the run. What refers to it keeps it.
        auto* curve = new CAnimCurve();
        if (!CurveContent(curve)) return false;
        obj = curve;
    } else if (objectKind == OBJKIND_ANIMCURVE_CHANNEL) {
        auto* channel = new CAnimCurveChannel();
        if (!ChannelContent(channel)) return false;
        obj = channel;
    } else if (objectKind == OBJKIND_ANIMCURVE_POINT) {
        auto* point = new CCurvePoint();
        if (!PointContent(point)) return false;
        obj = point;
    } else {
        Error_Report("No idea how to create OBJECT_KIND=%d.", objectKind);
    }
    if (obj) {
        if (marker == MARKER_NEW) objects_[id] = obj;
        if (container) GC_WriteBarrier(container, obj);
        SetObject(cell, obj);
        return VariablesInto(obj);
    }
    // No object to hold them: the variables are read and dropped.
    RValue scratch{};
    Struct_Create(scratch);
    Struct_InitPlainObject(scratch.obj);
    return VariablesInto(scratch.obj);
}

bool StateReader::CurveContent(CAnimCurve* curve)
{
    const char* name = nullptr;
    int32_t count = 0, fromGameData = 0;
    // The smallest channel is an empty name and three counts.
    if (!in_.Text(&name) || !in_.Get(&count) || !in_.Get(&fromGameData) || !CountFits(count, 13)) return false;
    curve->name = OwnedText(name);
    curve->fromGameData = fromGameData != 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* channel = new CAnimCurveChannel();
        curve->channels.push_back(channel);
        GC_WriteBarrier(curve, channel);
        if (!ChannelContent(channel)) {
            // A channel that cannot be read takes the curve's channels and name with it.
            if (!GC_IsOn())
                for (CAnimCurveChannel* c : curve->channels) delete c;
            curve->channels.clear();
            curve->name.reset();
            return false;
        }
    }
    curve->MarkChanged();
    return true;
}

bool StateReader::ChannelContent(CAnimCurveChannel* channel)
{
    const char* name = nullptr;
    int32_t count = 0;
    if (!in_.Text(&name) || !in_.Get(&channel->type) || !in_.Get(&channel->iterations) || !in_.Get(&count) ||
        !CountFits(count, 6 * sizeof(float)))
        return false;
    channel->name = OwnedText(name);
    for (int32_t i = 0; i < count; ++i) {
        auto* point = new CCurvePoint();
        channel->points.push_back(point);
        GC_WriteBarrier(channel, point);
        if (!PointContent(point)) return false;
    }
    channel->Invalidate();
    channel->MarkChanged();
    return true;
}

bool StateReader::PointContent(CCurvePoint* point)
{
    for (float* f : {&point->posx, &point->value, &point->inHandleX, &point->inHandleY, &point->outHandleX, &point->outHandleY})
        if (!in_.Get(f)) return false;
    point->MarkChanged();
    return true;
}

bool StateReader::VariablesInto(QZObjectBase* obj)
{
    int32_t count = 0;
    if (!in_.Get(&count) || !CountFits(count, 5)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (!in_.Text(&name)) return false;
        RValue* cell = obj->GetOrAddMemberByName(name);
        if (!cell) return false;
        // The old value leaves the cell before the new one is read: a read that fails early (a
        // repeated name whose second value is cut) must not leave the cell holding what is freed.
        RValue old = *cell;
        const uint32_t flags = cell->flags;
        SetUndefined(cell);
        const bool ok = Value(cell, obj);
        cell->flags = flags;
        RValue_Destroy(&old);
        if (!ok) return false;
    }
    return true;
}

bool StateReader::VariablesInto(InstanceImage* image)
{
    int32_t count = 0;
    if (!in_.Get(&count) || !CountFits(count, 5)) return false;
    image->variables.resize(static_cast<size_t>(count));  // sized once: pending slots point into it
    for (RecordVariable& var : image->variables) {
        const char* name = nullptr;
        if (!in_.Text(&name)) return false;
        var.name = name;
        var.id = Code_Variable_Find(name);
        var.value.kind = KIND_UNDEFINED;
        if (!Value(&var.value, nullptr)) return false;
    }
    return true;
}

bool StateReader::Record(InstanceImage* m)
{
    bool ok = in_.Get(&m->flags) && in_.Get(&m->objectIndex) && in_.Get(&m->spriteIndex);
    for (float* f : {&m->sequencePos, &m->lastSequencePos, &m->sequenceDir, &m->imageIndex, &m->imageSpeed, &m->xscale, &m->yscale,
                     &m->angle, &m->alpha})
        ok = ok && in_.Get(f);
    ok = ok && in_.Get(&m->blend) && in_.Get(&m->maskIndex);
    for (float* f : {&m->depth, &m->x, &m->y, &m->xstart, &m->ystart, &m->xprevious, &m->yprevious, &m->direction, &m->speed,
                     &m->friction, &m->gravityDirection, &m->gravity, &m->hspeed, &m->vspeed, &m->bboxLeft, &m->bboxRight,
                     &m->bboxTop, &m->bboxBottom})
        ok = ok && in_.Get(f);
    ok = ok && in_.Get(&m->persistent);
    for (int32_t& a : m->alarms) ok = ok && in_.Get(&a);
    int32_t path = 0;
    ok = ok && in_.Get(&path);
    m->hasPath = path == 1;
    if (ok && m->hasPath) {
        ok = in_.Get(&m->pathIndex);
        for (float* f : {&m->pathPosition, &m->pathPositionPrevious, &m->pathSpeed, &m->pathScale, &m->pathOrientation})
            ok = ok && in_.Get(f);
        ok = ok && in_.Get(&m->pathEnd) && in_.Get(&m->pathXStart) && in_.Get(&m->pathYStart) && in_.Get(&m->timelineIndex) &&
             in_.Get(&m->timelinePrevPosition) && in_.Get(&m->timelinePosition) && in_.Get(&m->timelineSpeed);
    }
    return ok && in_.Get(&m->mouseOver) && in_.Get(&m->lastImageNumber);
}

void StateReader::ResolvePending()
{
    for (const Pending& p : pending_) {
        CInstance* inst = Instance_FindById(p.id);
        if (inst && !inst->HasFlag(INSTANCE_FLAG_REMOVED)) {
            SetObject(p.slot, inst);
        } else {
            const char* name = Object_GetName(p.objectIndex);
            Error_Report("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id, p.objectIndex,
                         name ? name : "<undefined>");
        }
    }
    pending_.clear();
}

// The fixed fields of a record into a live instance.
void ApplyRecord(CInstance* inst, const InstanceImage& m, bool bind)
{
    inst->instanceFlags = (m.flags & ~kUnsavedFlags) | (inst->instanceFlags & kUnsavedFlags);
    if (bind) inst->SetObjectIndex(m.objectIndex, !(m.flags & INSTANCE_FLAG_DEACTIVATED));
    inst->sprite_index = m.spriteIndex;
    inst->sequence_head = m.sequencePos;
    inst->sequence_head_previous = m.lastSequencePos;
    inst->sequence_head_direction = m.sequenceDir;
    inst->image_index = m.imageIndex;
    inst->image_speed = m.imageSpeed;
    inst->image_xscale = m.xscale;
    inst->image_yscale = m.yscale;
    inst->image_angle = m.angle;
    inst->image_alpha = m.alpha;
    inst->image_blend = m.blend;
    inst->mask_index = m.maskIndex;
    inst->depth = m.depth;
    inst->x = m.x;
    inst->y = m.y;
    inst->xstart = m.xstart;
    inst->ystart = m.ystart;
    inst->xprevious = m.xprevious;
    inst->yprevious = m.yprevious;
    inst->direction = m.direction;
    inst->speed = m.speed;
    inst->friction = m.friction;
    inst->gravity_direction = m.gravityDirection;
    inst->gravity = m.gravity;
    inst->hspeed = m.hspeed;
    inst->vspeed = m.vspeed;
    inst->bbox_left = m.bboxLeft;
    inst->bbox_right = m.bboxRight;
    inst->bbox_top = m.bboxTop;
    inst->bbox_bottom = m.bboxBottom;
    inst->SetFlag(INSTANCE_FLAG_PERSISTENT, m.persistent != 0);
    std::copy(std::begin(m.alarms), std::end(m.alarms), inst->alarm);
    if (m.hasPath) {
        PathTimelineRecord* path = inst->PathTimeline();
        path->path_index = m.pathIndex;
        inst->SetPathPosition(m.pathPosition);
        inst->SetPathPositionPrevious(m.pathPositionPrevious);
        path->path_speed = m.pathSpeed;
        path->path_scale = m.pathScale;
        path->path_orientation = m.pathOrientation;
        path->path_endaction = m.pathEnd;
        path->path_origin_x = m.pathXStart;
        path->path_origin_y = m.pathYStart;
        path->timeline_index = m.timelineIndex;
        path->timeline_previous_position = m.timelinePrevPosition;
        path->timeline_position = m.timelinePosition;
        path->timeline_speed = m.timelineSpeed;
    }
    inst->mouse_over = static_cast<int8_t>(m.mouseOver);
    inst->last_frame_count = m.lastImageNumber;
    inst->MarkCollisionDirty();  // the spatial tree learns the restored box
}

bool ReadRecordInto(StateReader& reader, CInstance* inst, bool bind)
{
    InstanceImage image;
    if (!reader.Record(&image)) return false;
    ApplyRecord(inst, image, bind);
    reader.SetCurrent(inst);
    const bool ok = reader.VariablesInto(inst);
    reader.SetCurrent(nullptr);
    return ok;
}

// An instance whose layer id disagrees with the layer its element sits on (a layer move still
// pending when the state was saved) takes its element's layer again.
void MatchElementLayer(CRoom* room, CInstance* inst)
{
    using layersys::CLayerManager;
    if (inst->layer == -1) return;
    const int32_t recorded = CLayerManager::GetInstanceLayerID(&room->layers, inst->id);
    if (recorded == -1 || recorded == inst->layer) return;
    layersys::CLayer* named = CLayerManager::GetLayerFromID(&room->layers, inst->layer);
    inst->layer = recorded;
    CLayerManager::AddInstanceToLayer(&room->layers, named, inst);
}

// Fields 3 and 4 back into the current room.
bool ReadInstances(ByteReader& in, const int32_t* idList, int32_t idCount)
{
    CRoom* room = Room_Current();
    std::unordered_set<int32_t> listed;
    if (idList) listed.insert(idList, idList + idCount);
    std::unordered_map<int32_t, CInstance*> remembered;
    std::vector<CInstance*> doomed;
    if (room) {
        const int64_t frame = Run_GetSimulationFrame();
        for (CInstance* inst : room->Active()) {
            if (!inst->HasFlag(INSTANCE_FLAG_MANAGED) || inst->HasFlag(INSTANCE_FLAG_REMOVED)) continue;
            if (listed.count(inst->id)) remembered[inst->id] = inst;
            else if (!(inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING) && inst->destroy_frame <= frame)) doomed.push_back(inst);
        }
    }
    for (CInstance* inst : doomed) Command_Destroy(inst, inst, inst->id, false, true);

    int32_t count = 0;
    if (!in.Get(&count) || count < 0) return false;
    StateReader reader(in, idList, idCount);
    auto makeInstance = [room]() -> CInstance* { return room ? room->CreateInstance(0, 0, Object_InternalIndex()) : nullptr; };
    if (idList || count == 0) {
        for (int32_t i = 0; i < idCount && i < count; ++i) {
            auto it = remembered.find(idList[i]);
            if (it != remembered.end()) {
                if (!ReadRecordInto(reader, it->second, false)) return false;
                MatchElementLayer(room, it->second);
            } else {
                CInstance* inst = makeInstance();
                if (!inst || !ReadRecordInto(reader, inst, true)) return false;
            }
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            CInstance* inst = makeInstance();
            if (!inst || !ReadRecordInto(reader, inst, true)) return false;
        }
    }
    reader.ResolvePending();
    return true;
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

bool ReadRandom(ByteReader& in, RandomState* random)
{
    bool ok = true;
    for (uint32_t& w : random->words) ok = ok && in.Get(&w);
    return ok && in.Get(&random->index) && in.Get(&random->seed);
}

}  // namespace

InstanceImage::~InstanceImage()
{
    for (RecordVariable& var : variables) RValue_Destroy(&var.value);
}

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
    std::stable_sort(out->begin(), out->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool ReadImages(ByteReader& in, std::vector<std::unique_ptr<InstanceImage>>* out)
{
    int32_t count = 0;
    if (!in.Get(&count) || count < 0 || static_cast<size_t>(count) > in.Remaining()) return false;
    StateReader reader(in, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        auto image = std::make_unique<InstanceImage>();
        if (!reader.Record(image.get()) || !reader.VariablesInto(image.get())) return false;
        out->push_back(std::move(image));
    }
    return true;
}

}  // namespace rollback_io

using namespace rollback_io;

bool Rollback_SaveState(std::vector<uint8_t>* bytes, std::vector<int32_t>* idList)
{
    bytes->clear();
    idList->clear();
    ByteWriter out(*bytes);
    out.Put<uint64_t>(static_cast<uint64_t>(g_Rollback.currentFrame));
    out.Put<int32_t>(Room_CurrentIndex());
    std::vector<CInstance*> instances;
    if (CRoom* room = Room_Current())
        for (CInstance* inst : room->Active())
            if (Managed(inst)) instances.push_back(inst);
    std::unordered_map<int32_t, int32_t> positions;
    for (size_t i = 0; i < instances.size(); ++i) {
        positions[instances[i]->id] = static_cast<int32_t>(i);
        idList->push_back(instances[i]->id);
    }
    const size_t start = out.Size();
    out.Put<int32_t>(static_cast<int32_t>(instances.size()));
    StateWriter writer(out, &positions);
    for (CInstance* inst : instances)
        if (!writer.Instance(inst)) return false;
    g_Rollback.lastInstanceBytes = static_cast<int32_t>(out.Size() - start);
    g_Rollback.lastInstanceCount = static_cast<int32_t>(instances.size());
    const std::vector<uint8_t>& input = g_Rollback.inputs.lastSynced;
    bytes->insert(bytes->end(), input.begin(), input.end());
    return WriteRandom(out);
}

bool Rollback_LoadState(const uint8_t* bytes, int32_t size, const int32_t* idList, int32_t idCount)
{
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    uint64_t frame = 0;
    int32_t room = -1;
    if (!in.Get(&frame) || !in.Get(&room)) return false;
    g_Rollback.currentFrame = static_cast<int64_t>(frame);
    Run_SetSimulationFrame(static_cast<int64_t>(frame));
    if (!idList) {
        // Without the list the state's own room is entered and its managed instances all made anew.
        if (room != Room_CurrentIndex() && Room_Exists(room)) SwitchRoom(room);
        if (CRoom* current = Room_Current()) current->RemoveManagedInstances();
    }
    if (!ReadInstances(in, idList, idCount)) return false;
    std::vector<uint8_t>& input = g_Rollback.inputs.lastSynced;
    in.Bytes(input.data(), input.size());
    RandomState random;
    if (ReadRandom(in, &random)) Random_SetState(&random);
    return true;
}

// ---- preferences ------------------------------------------------------------------------------------

bool Rollback_EncodePreferences(const RValue* value, RollbackPreferences* out)
{
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    StateWriter state(writer, nullptr);
    // An encoding that does not fit the record is refused before anything is copied.
    if (!state.Value(value) || bytes.size() > kRollbackPrefsBytes) return false;
    out->size = static_cast<uint32_t>(bytes.size());
    out->set = true;
    std::memset(out->bytes, 0, sizeof out->bytes);
    std::memcpy(out->bytes, bytes.data(), bytes.size());
    return true;
}

bool Rollback_DecodeValueBytes(const uint8_t* bytes, int32_t size, RValue* out)
{
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    StateReader reader(in, nullptr, 0);
    out->kind = KIND_UNDEFINED;
    out->i64 = 0;
    if (reader.Value(out, nullptr)) return true;
    RValue_Destroy(out);
    out->i64 = 0;
    out->kind = KIND_UNDEFINED;
    return false;
}

void Rollback_DecodePreferences(const RollbackPreferences& prefs, RValue* out)
{
    out->i64 = 0;
    out->kind = KIND_UNDEFINED;
    if (!prefs.set) return;
    Rollback_DecodeValueBytes(prefs.bytes, static_cast<int32_t>(std::min<uint32_t>(prefs.size, kRollbackPrefsBytes)), out);
}

// ---- summary and reference check ----------------------------------------------------------------------

void Rollback_StateSummary(const uint8_t* bytes, int32_t size)
{
    ByteReader in(bytes, static_cast<size_t>(std::max(size, 0)));
    uint64_t frame = 0;
    int32_t room = -1;
    in.Get(&frame);
    in.Get(&room);
    DebugConsole->Output("** state summary **\n");
    DebugConsole->Output("current frame: %d, current room: %d\n", static_cast<int>(frame), room);
    DebugConsole->Output("size: %d bytes\n\n", size);
    std::vector<std::unique_ptr<InstanceImage>> images;
    ReadImages(in, &images);
    DebugConsole->Output("number of instances: %d\n", static_cast<int>(images.size()));
    for (const auto& image : images) {
        const char* name = Object_GetName(image->objectIndex);
        DebugConsole->Output("- %s, x: %4f, y: %4f\n", name ? name : "<undefined>", image->x, image->y);
    }
    DebugConsole->Output("\n");
    DebugConsole->Output("\ninput data:\n");
    std::vector<uint8_t> input(g_Rollback.inputs.lastSynced.size());
    in.Bytes(input.data(), input.size());
    for (uint8_t b : input) DebugConsole->Output("%02x ", b);
    DebugConsole->Output("\n");
    RandomState random{};
    ReadRandom(in, &random);
    DebugConsole->Output("random state:\n");
    DebugConsole->Output("seed: %d\n", static_cast<int>(random.seed));
    DebugConsole->Output("index: %d\n", static_cast<int>(random.index));
    DebugConsole->Output("state: ");
    for (uint32_t w : random.words) DebugConsole->Output("%04x ", w);
    DebugConsole->Output("\n");
}

namespace {

struct ReferenceWalk {
    std::unordered_set<int32_t> ids;
    std::unordered_set<const void*> visited;

    void Value(const RValue* v, const char* name)
    {
        switch (RValue_GetKind(v)) {
        case KIND_ARRAY:
            if (v->arr && visited.insert(v->arr).second)
                for (int32_t i = 0; i < v->arr->length; ++i) Value(&v->arr->items[i], name);
            break;
        case KIND_OBJECT:
            if (v->obj && v->obj->objectKind != OBJKIND_INSTANCE && visited.insert(v->obj).second) Object(v->obj);
            break;
        case KIND_REF:
            if (!ids.count(static_cast<int32_t>(static_cast<uint32_t>(v->i64))))
                DebugConsole->Output(
                    "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating the "
                    "object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n",
                    name);
            break;
        default: break;
        }
    }
    void Object(QZObjectBase* obj)
    {
        std::vector<std::pair<int32_t, RValue*>> vars;
        CollectVariables(obj, &vars);
        for (const auto& [id, cell] : vars) Value(cell, Code_Variable_GetName(obj, id));
    }
};

}  // namespace

void Rollback_CheckReferences()
{
    CRoom* room = Room_Current();
    if (!room) return;
    ReferenceWalk walk;
    std::vector<CInstance*> managed;
    for (CInstance* inst : room->Active())
        if (Managed(inst)) {
            managed.push_back(inst);
            walk.ids.insert(inst->id);
        }
    for (CInstance* inst : managed)
        if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT)) {
            walk.visited.insert(inst);
            walk.Object(inst);
        }
}
