// The rollback state reader: values, objects, curve content and instance records read back into
// the current room or into free-standing records.
#include <unordered_set>

#include "anim/anim_curve.h"
#include "core/array.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/value_depth.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "script/random.h"
#include "script/rollback_state.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_reference.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback_state_internal.h"
#include "world/rooms/room.h"

namespace rollback_io {

namespace {

// Rebuilds values, objects and instances from the bytes of a state, with one cursor that moves
// strictly forward. ReadInstances matches the records to live or new instances, and for each one
// reads the fixed fields, applies them and then reads the variables, which recurse through Value
// and Object. Arrays and objects are remembered by id, so a later marker for the same id gives
// back the same object. References to instances that do not exist yet wait in a list until all
// records are in. ReadImages runs the same reader into records that belong to no room.
void SetUndefined(RValue* cell)
{
    cell->i64 = 0;
    cell->kind = KIND_UNDEFINED;
}

// A null object becomes undefined, so a cell never holds an object kind with no object behind it.
// The cell's flags are not touched.
void SetObject(RValue* cell, QZObjectBase* obj)
{
    if (!obj) return SetUndefined(cell);
    cell->obj = obj;
    cell->kind = KIND_OBJECT;
}

}  // namespace

// False means that the read cannot go on and the caller must stop. Some malformed input, such as
// an unknown id, is reported instead, leaves the cell undefined and returns true, because the
// cursor is still in a known place. The old content of the cell is overwritten, not released.
bool StateReader::Value(RValue* cell, QZObjectBase* container)
{
    uint32_t kindWord = 0;
    if (!in_.Get(&kindWord)) return false;
    const uint32_t kind = kindWord & KIND_MASK;
    cell->i64 = 0;
    // The whole word is kept, including bits outside KIND_MASK; only the masked part selects the
    // payload.
    cell->kind = kindWord;
    switch (kind) {
    case KIND_REAL:
    case KIND_BOOL: return in_.Get(&cell->real);
    case KIND_STRING: {
        const char* text = nullptr;
        // The cell already carries the string kind with no string behind it, so it is reset before
        // the failure is passed on.
        if (!in_.Text(&text)) return SetUndefined(cell), false;
        RValue_InitString(cell, text);
        // Puts the stored word back over whatever kind the call above set.
        cell->kind = kindWord;
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: return in_.Get(&cell->i64);
    // Only the low four bytes are read; the rest of the payload was zeroed above.
    case KIND_INT32: return in_.Get(&cell->i32);
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_REF: {
        int32_t index = 0;
        if (!in_.Get(&index)) return false;
        int32_t id = index;
        // With a list, the stored number is a position in it: for {100004, 100009}, 1 becomes
        // 100009. A position of 2 is reported and the number itself stays as the id. Without a
        // list, the number is used as it is.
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
        const ValueDepthScope depth(depth_, kStateWalk);
        if (depth.tooDeep()) return SetUndefined(cell), false;
        uint8_t marker = 0;
        if (!in_.Get(&marker)) return SetUndefined(cell), false;
        int32_t id = -1, length = 0;
        if (marker == MARKER_SEEN) {
            if (!in_.Get(&id)) return SetUndefined(cell), false;
            auto it = objects_.find(id);
            // The kind check protects the cast below, since objects_ holds arrays and other
            // objects under the same id numbering.
            if (it == objects_.end() || it->second->objectKind != OBJKIND_ARRAY) {
                Error_Report("RefID %d has no object (malformed input?).", id);
                return SetUndefined(cell), true;
            }
            auto* array = static_cast<RefDynamicArrayOfRValue*>(it->second);
            // Each cell that holds the array counts as one reference, so sharing it needs one
            // more.
            Array_IncRef(array);
            cell->arr = array;
            return true;
        }
        if (marker != MARKER_NEW && marker != MARKER_ANONYMOUS) {
            Error_Report("Invalid ReferenceKind %d (malformed input?).", marker);
            return SetUndefined(cell), true;
        }
        if (marker == MARKER_NEW && !in_.Get(&id)) return SetUndefined(cell), false;
        // Every element takes at least the four bytes of its kind word, so a larger count cannot
        // be genuine. With 40 bytes left, 10 elements pass and 11 are refused, before Resize
        // allocates anything.
        if (!in_.Get(&length) || !CountFits(length, 4)) return SetUndefined(cell), false;
        RefDynamicArrayOfRValue* array = Array_New();
        if (container) Array_SetOwnerIfNone(array, container);
        array->Resize(length);
        // The cell owns the array before its elements are read, so if one fails, whoever destroys
        // the cell also releases the partly filled array.
        cell->arr = array;
        // Registered before the elements are read, so that an array which contains itself finds
        // its own id. Anonymous arrays have no id and cannot be referred to later.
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

// Reads a null flag, the object kind, then either an instance reference or a marker with content.
// The container is the object that will hold the result; it may be null, and then no write barrier
// is made.
bool StateReader::Object(RValue* cell, QZObjectBase* container)
{
    // All early returns below rely on this: the cell is undefined until an object is known.
    SetUndefined(cell);
    const ValueDepthScope depth(depth_, kStateWalk);
    if (depth.tooDeep()) return false;
    int32_t isNull = 0, objectKind = 0;
    if (!in_.Get(&isNull)) return false;
    if (isNull == 1) return true;
    if (!in_.Get(&objectKind)) return false;
    if (objectKind == OBJKIND_INSTANCE) {
        int32_t id = 0, objectIndex = 0;
        if (!in_.Get(&id) || !in_.Get(&objectIndex)) return false;
        // An id of -1 stands for the instance whose variables are being read. When none is set, as
        // in ReadImages, the cell becomes undefined.
        if (id == -1) return SetObject(cell, current_), true;
        CInstance* inst = Instance_FindById(id);
        if (inst && !inst->HasFlag(INSTANCE_FLAG_REMOVED)) return SetObject(cell, inst), true;
        // The instance may be made by a later record, so the cell stays undefined and its address
        // is kept. The cell must not move before ResolvePending runs.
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
        // The method is built through the script function itself, with the container as its first
        // argument and the function number as its second.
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
            // F_Method was given the container as self, so a method saved without a bound self has
            // that binding cleared again.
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
    // Without an object nothing is registered under the id, so a later MARKER_SEEN with that id is
    // reported and yields undefined.
    if (obj) {
        // Registered before the variables are read, so a struct with a member that points back to
        // it resolves to the same object.
        if (marker == MARKER_NEW) objects_[id] = obj;
        if (container) GC_WriteBarrier(container, obj);
        SetObject(cell, obj);
        return VariablesInto(obj);
    }
    // No object to hold them: the variables are read and dropped.
    RValue scratch{};
    // The variables must still be consumed, because the stream has no length to skip by and the
    // next value starts right after them.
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
        // The channel is attached and announced to the collector before its content is read, so
        // the curve already holds it during the read.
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
    // A point is six floats, 24 bytes, so with 50 bytes left at most two points are accepted.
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
    // Done after the last point is in, because the points were written straight into the channel.
    channel->Invalidate();
    channel->MarkChanged();
    return true;
}

bool StateReader::PointContent(CCurvePoint* point)
{
    // The order of this list is the byte order of a point; changing it would swap fields without
    // any error.
    for (float* f : {&point->posx, &point->value, &point->inHandleX, &point->inHandleY, &point->outHandleX, &point->outHandleY})
        if (!in_.Get(f)) return false;
    point->MarkChanged();
    return true;
}

// Sets only the members that the bytes name; others on the object keep their values. A failure
// partway leaves the earlier members already changed.
bool StateReader::VariablesInto(QZObjectBase* obj)
{
    int32_t count = 0;
    // The smallest variable is an empty name, one zero byte, plus a four-byte kind word. With 12
    // bytes left, two variables pass and three are refused.
    if (!in_.Get(&count) || !CountFits(count, 5)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (!in_.Text(&name)) return false;
        RValue* cell = obj->GetOrAddMemberByName(name);
        if (!cell) return false;
        // The old value leaves the cell before the new one is read: a read that fails early (a
        // repeated name whose second value is cut) must not leave the cell holding what is freed.
        RValue old = *cell;
        // The flags belong to the member and not to the value, so they are put back after the
        // read, whatever the calls inside Value did to them.
        const uint32_t flags = cell->flags;
        SetUndefined(cell);
        const bool ok = Value(cell, obj);
        cell->flags = flags;
        // Released before the result is tested, so the old value is freed on failure too.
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
        // The id is looked up by name, so it is this run's id for the variable and not a number
        // taken from the bytes.
        var.id = Code_Variable_Find(name);
        // Keeps the value fit for the image's destructor if not even its kind word can be read.
        var.value.kind = KIND_UNDEFINED;
        if (!Value(&var.value, nullptr)) return false;
    }
    return true;
}

// Fields are read in a fixed order with no tags. After the first failure ok stops all further
// reads, so the remaining fields keep their defaults and the record must not be applied.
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
    // The path and timeline fields are one optional block of thirteen four-byte fields, 52 bytes.
    // Any flag other than 1 means the block is absent, and the next bytes are then mouseOver.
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

// The second attempt at references that found no instance when they were read. A slot whose
// instance is still missing stays undefined and is reported with the object it should have been.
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

namespace {

// The fixed fields of a record into a live instance.
void ApplyRecord(CInstance* inst, const InstanceImage& m, bool bind)
{
    // The two bits for layer and tree membership come from the live instance and the rest from the
    // record. If the instance is in the tree now but was not when saved, the bit stays set,
    // matching where it really is.
    inst->instanceFlags = (m.flags & ~kUnsavedFlags) | (inst->instanceFlags & kUnsavedFlags);
    // Only a newly made instance needs this, since it starts on a placeholder object; a kept one
    // already has its object.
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
    inst->ForgetTreeBox();
    // Comes after the flags were assigned, so the separate persistent field decides this bit, not
    // the copy in m.flags.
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
    // Stored as 16 bits but kept as 8 in the instance, hence the narrowing.
    inst->mouse_over = static_cast<int8_t>(m.mouseOver);
    inst->last_frame_count = m.lastImageNumber;
    inst->MarkCollisionDirty();  // the spatial tree learns the restored box
}

bool ReadRecordInto(StateReader& reader, CInstance* inst, bool bind)
{
    InstanceImage image;
    // The fixed fields are read completely before any is applied, so a record cut short there
    // leaves the instance unchanged. The variables that follow go straight into the instance.
    if (!reader.Record(&image)) return false;
    ApplyRecord(inst, image, bind);
    // Self references in the variables resolve to the current instance, so it is set just for this
    // read and cleared afterwards.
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
    // Looked up before inst->layer is overwritten, because that field is the only place here that
    // names this layer. If the field says 5 and the element sits on 3, the field becomes 3 and the
    // call below receives layer 5.
    layersys::CLayer* named = CLayerManager::GetLayerFromID(&room->layers, inst->layer);
    inst->layer = recorded;
    CLayerManager::AddInstanceToLayer(&room->layers, named, inst);
}

}  // namespace

// Fields 3 and 4 back into the current room.
bool ReadInstances(ByteReader& in, const int32_t* idList, int32_t idCount)
{
    CRoom* room = Room_Current();
    std::unordered_set<int32_t> listed;
    if (idList) listed.insert(idList, idList + idCount);
    std::unordered_map<int32_t, CInstance*> remembered;
    // Collected first and destroyed after the loop, so that destroying cannot disturb the active
    // list while it is being walked.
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
    // Position and object are placeholders that the record overwrites, which is why new instances
    // are read with bind set. Without a room the result is null and the read fails.
    auto makeInstance = [room]() -> CInstance* { return room ? room->CreateInstance(0, 0, Object_InternalIndex()) : nullptr; };
    if (idList || count == 0) {
        // Record i belongs to idList[i]. With {100004, 100009} and only 100004 still present,
        // record 0 goes onto the live instance and record 1 into a new one. The shorter of list
        // and count ends the loop.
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
    // Must wait until the last record, since a reference may point to an instance that a later
    // record makes.
    reader.ResolvePending();
    return true;
}

bool ReadRandom(ByteReader& in, RandomState* random)
{
    bool ok = true;
    // On failure the words read so far stay in random, so callers that need a whole state have to
    // check the result.
    for (uint32_t& w : random->words) ok = ok && in.Get(&w);
    return ok && in.Get(&random->index) && in.Get(&random->seed);
}

InstanceImage::~InstanceImage()
{
    // The values belong to the image and are released once here; a copied image would release them
    // a second time, which is why copying is deleted.
    for (RecordVariable& var : variables) RValue_Destroy(&var.value);
}

// Images read before a failure stay in out. No id list and no current instance are set, so
// references keep their stored number and self references become undefined; instance references
// that found nothing are never retried.
bool ReadImages(ByteReader& in, std::vector<std::unique_ptr<InstanceImage>>* out)
{
    int32_t count = 0;
    if (!in.Get(&count) || count < 0 || static_cast<size_t>(count) > in.Remaining()) return false;
    StateReader reader(in, nullptr, 0);
    for (int32_t i = 0; i < count; ++i) {
        // Each image has its own allocation, so its variables stay at the same address when the
        // vector grows.
        auto image = std::make_unique<InstanceImage>();
        if (!reader.Record(image.get()) || !reader.VariablesInto(image.get())) return false;
        out->push_back(std::move(image));
    }
    return true;
}

}  // namespace rollback_io
