// The instance records, room records and rooms block of the saved-game snapshot.
#include "world/rooms/room_save.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_set>

#include "core/array.h"
#include "core/gc.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_buffer.h"
#include "core/value_convert.h"
#include "data/buffer.h"
#include "script/code_link.h"
#include "script/error.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/collision/collision_pass.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer_internal.h"
#include "world/instances/object_table.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/snapshot_io.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/views/view.h"
#include "world/rooms/world_state.h"

using layersys::CLayer;
using layersys::CLayerBackgroundData;
using layersys::CLayerBackgroundElement;
using layersys::CLayerElement;
using layersys::CLayerManager;
using layersys::CLayerSpriteElement;
using layersys::CLayerTileElement;
using layersys::CLayerTilemapElement;

namespace {

// Flag bits that describe where the running game keeps an instance (tree, lists, layer, deferred
// work): they are the loader's to set, never taken from the file.
constexpr uint32_t kMembershipFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_IN_DEACTIVATED_LIST |
                                      INSTANCE_FLAG_OBJECT_CHANGED | INSTANCE_FLAG_DESTROY_PENDING | INSTANCE_FLAG_DESTROY_PENDING_EVENT;

// Smallest sizes of the records, so that a count can be checked against the bytes left before
// anything is made for it.
constexpr int64_t kInstanceMinBytes = 45 * 4 + 4 + 4;
// 14 words make a tile record of 56 bytes. Room_ReadRecord skips tile records with tiles * 14 word
// reads, so the two numbers must change together.
constexpr int64_t kTileBytes = 14 * 4;
// The smallest layer is 69 bytes: 13 words for the fields from the id to the shader (the name
// counted as one), one more byte for the name, and four element counts of one word each. A field
// added to WriteLayer and ReadLayer must be counted here too.
constexpr int64_t kLayerMinBytes = 13 * 4 + 1 + 4 * 4;

// Names of tilemap elements read from a snapshot. Elements never free their names, so the texts
// are kept here for the rest of the run (one copy of each).
const char* KeepName(const std::string& name)
{
    // Set nodes do not move when others are inserted, so a pointer handed out earlier stays valid
    // as the set grows. A vector of strings would not give that.
    static std::set<std::string> names;
    return names.insert(name).first->c_str();
}

// Reduces a layer's script or effect value to the number the snapshot can hold. Numeric kinds give
// their index; another kind, such as a method value, becomes -1, so it does not survive a save and
// load.
int32_t ScriptIndex(const RValue& v)
{
    const uint32_t kind = RValue_GetKind(&v);
    if (kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL) return RValue_ToInt32(&v);
    return -1;
}

}  // namespace

// Releases the member values still held here. Instance_ApplyRecord leaves an unset value behind
// for each one it moves into an instance, so after a load this frees nothing twice, and after a
// failed read it frees whatever was read so far.
SavedValues::~SavedValues()
{
    for (RValue& v : values) RValue_Destroy(&v);
}

// ---- writing --------------------------------------------------------------------------------------

void Instance_Serialise(CInstance* inst, SnapshotWriter& out)
{
    // The box is stored as plain numbers below, so a stale one is recomputed first; otherwise the
    // loaded instance would start with edges that do not match its position and sprite.
    if (inst->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) inst->ComputeBoundingBox(true);
    out.S32(inst->id);
    // All the flag bits go out, those of kMembershipFlags too; Instance_ApplyRecord masks them off
    // when the record is applied.
    out.U32(inst->instanceFlags);
    out.S32(inst->objectIndex);
    out.S32(inst->sprite_index);
    for (float f : {inst->image_index, inst->image_speed, inst->image_xscale, inst->image_yscale, inst->image_angle, inst->image_alpha})
        out.F32(f);
    out.U32(inst->image_blend);
    out.S32(inst->mask_index);
    for (float f : {inst->depth, inst->x, inst->y, inst->xstart, inst->ystart, inst->xprevious, inst->yprevious, inst->direction,
                    inst->speed, inst->friction, inst->gravity_direction, inst->gravity, inst->hspeed, inst->vspeed, inst->bbox_left,
                    inst->bbox_right, inst->bbox_top, inst->bbox_bottom})
        out.F32(f);
    out.Bool(inst->HasFlag(INSTANCE_FLAG_PERSISTENT));
    for (int32_t a : inst->alarm) out.S32(a);
    const PathTimelineRecord* p = inst->path_timeline;
    // The word tells the reader whether the path and timeline fields follow. Instances without
    // such a record go straight on to the layer id.
    out.Bool(p != nullptr);
    if (p) {
        out.S32(p->path_index);
        for (float f : {p->path_position, p->path_positionprevious, p->path_speed, p->path_scale, p->path_orientation}) out.F32(f);
        out.S32(p->path_endaction);
        out.F32(p->path_origin_x);
        out.F32(p->path_origin_y);
        out.S32(p->timeline_index);
        for (float f : {p->timeline_previous_position, p->timeline_position, p->timeline_speed}) out.F32(f);
    }
    out.S32(inst->layer);

    // Members: the map's live entries (the slot cell when the id has one), then the set slot cells
    // the map does not name.
    std::vector<std::pair<int32_t, const RValue*>> members;
    // Example with slotCapacity 4 and map ids 2 and 9: id 2 is taken from slots[2], id 9 lies past
    // the slots and is taken from the map entry. If slots[1] is set but not in the map, the second
    // loop adds it, so no id is written twice.
    if (const HashMap* map = inst->varMap)
        for (int32_t i = 0; i < map->capacity; ++i) {
            const auto& e = map->entries[i];
            // A hash of zero or less marks an entry that is not live, so its key and value must
            // not be read.
            if (e.hash <= 0) continue;
            const int32_t id = e.key;
            const bool slotted = inst->slots && id >= 0 && static_cast<uint32_t>(id) < inst->slotCapacity;
            members.emplace_back(id, slotted ? &inst->slots[id] : static_cast<const RValue*>(e.value));
        }
    if (inst->slots)
        for (uint32_t id = 0; id < inst->slotCapacity; ++id) {
            const RValue* cell = &inst->slots[id];
            if (RValue_GetKind(cell) == KIND_UNSET) continue;
            if (inst->varMap && inst->varMap->Find(static_cast<int32_t>(id))) continue;
            members.emplace_back(static_cast<int32_t>(id), cell);
        }
    // The members are gathered before any is written because the reader needs their number first,
    // and it is not known until both loops have run.
    out.S32(static_cast<int32_t>(members.size()));
    for (const auto& [id, value] : members) {
        out.S32(id);
        if (!RValue_WriteToBuffer(value, *out.Buffer())) out.S32(0);
    }
}

namespace {

// Writes a layer's own fields, then four groups of elements, each headed by its count:
// backgrounds, tilemaps, sprites, tiles. There are no tags in the stream, so ReadLayer must read
// the same fields in the same order and width. Elements of other kinds are passed over; instances
// find their layer again through the layer id in their own record.
void WriteLayer(const CLayer* layer, SnapshotWriter& out)
{
    out.S32(layer->id);
    out.Text(layer->name ? layer->name : "");
    out.S32(layer->depth);
    for (float f : {layer->xOffset, layer->yOffset, layer->hSpeed, layer->vSpeed}) out.F32(f);
    out.Bool(layer->visible);
    out.Bool(layer->dynamic);
    out.S32(ScriptIndex(layer->beginScript));
    out.S32(ScriptIndex(layer->endScript));
    out.S32(ScriptIndex(layer->effect));
    out.S32(layer->shaderId);

    // Counts by walking the list with the same test the write loops use, so a count always equals
    // the number of records after it. The comparison adds 1 or 0.
    auto count = [layer](int32_t kind) {
        int32_t n = 0;
        for (const CLayerElement* e = layer->firstElement; e; e = e->next) n += e->kind == kind;
        return n;
    };
    out.S32(count(layersys::LAYER_ELEMENT_BACKGROUND));
    for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != layersys::LAYER_ELEMENT_BACKGROUND) continue;
        // A background element without data is still in the count, so default values are written
        // for it; skipping it would shift everything the reader takes after it.
        static const CLayerBackgroundData kNone{};
        const CLayerBackgroundData* b = static_cast<const CLayerBackgroundElement*>(e)->background;
        if (!b) b = &kNone;
        out.Bool(b->visible);
        out.Bool(b->foreground);
        out.S32(b->spriteIndex);
        out.Bool(b->htiled);
        out.Bool(b->vtiled);
        out.F32(b->xScale);
        out.F32(b->yScale);
        out.Bool(b->stretch);
        out.S32(static_cast<int32_t>(b->blend));
        out.F32(b->alpha);
        out.F32(b->imageIndex);
        out.F32(b->imageSpeed);
        out.S32(b->speedType);
    }
    out.S32(count(layersys::LAYER_ELEMENT_TILEMAP));
    for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != layersys::LAYER_ELEMENT_TILEMAP) continue;
        const auto* t = static_cast<const CLayerTilemapElement*>(e);
        out.S32(t->tilesetIndex);
        out.Text(t->name ? t->name : "");
        out.F32(t->x);
        out.F32(t->y);
        // Without cells the size is written as 0 x 0, whatever the element says. The loop below
        // then never touches the null pointer, and the reader expects no cell words.
        const int32_t w = t->cells ? t->width : 0, h = t->cells ? t->height : 0;
        out.S32(w);
        out.S32(h);
        out.F32(t->animFrame);
        // The product is formed in 64 bits: 50000 x 50000 cells is 2,500,000,000, which a 32-bit
        // int cannot hold.
        for (int64_t i = 0; i < int64_t{w} * h; ++i) out.U32(static_cast<uint32_t>(t->cells[i]));
        out.U32(t->mask);
    }
    out.S32(count(layersys::LAYER_ELEMENT_SPRITE));
    for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != layersys::LAYER_ELEMENT_SPRITE) continue;
        const auto* s = static_cast<const CLayerSpriteElement*>(e);
        out.S32(s->spriteIndex);
        out.F32(s->imageSpeed);
        out.S32(s->speedType);
        for (float f : {s->xScale, s->yScale, s->angle}) out.F32(f);
        out.U32(s->blend);
        for (float f : {s->alpha, s->x, s->y}) out.F32(f);
    }
    out.S32(count(layersys::LAYER_ELEMENT_TILE));
    for (const CLayerElement* e = layer->firstElement; e; e = e->next) {
        if (e->kind != layersys::LAYER_ELEMENT_TILE) continue;
        const auto* t = static_cast<const CLayerTileElement*>(e);
        out.Bool(t->visible);
        out.S32(t->spriteIndex);
        out.F32(t->x);
        out.F32(t->y);
        out.S32(t->width);
        out.S32(t->height);
        for (float f : {t->xScale, t->yScale, t->spare}) out.F32(f);
        out.U32(t->blend);
        out.F32(t->alpha);
        out.S32(t->left);
        out.S32(t->top);
    }
}

}  // namespace

void Room_Serialise(CRoom* room, SnapshotWriter& out)
{
    if (room->physicsWorld) Error_Report("ERROR: game_save unavailable for rooms using physics");
    // The current room's settings and slots live in the built-in room state while it runs.
    if (room->IsCurrent()) Room_SaveBuiltinState(*room);
    out.Text(room->caption.empty() ? nullptr : room->caption.c_str());
    out.S32(room->width);
    out.S32(room->height);
    out.S32(room->speed);
    out.Bool(room->persistent);
    out.U32(room->colour);
    out.Bool(room->showColour);
    out.Text("");  // creation code text: compiled code has none
    // No count is written for the backgrounds, nor for the views below. The lengths of these two
    // arrays are part of the format, and changing one makes older snapshots unreadable.
    for (const CRoomBackground& b : room->backgrounds) {
        out.Bool(b.visible);
        out.Bool(b.foreground);
        out.S32(b.index);
        out.F32(b.x);
        out.F32(b.y);
        out.Bool(b.htiled);
        out.Bool(b.vtiled);
        for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale}) out.F32(f);
        out.S32(static_cast<int32_t>(b.blend));
        out.F32(b.alpha);
    }
    out.Bool(room->viewsEnabled);
    for (const CView& v : room->views) {
        out.Bool(v.visible);
        // View positions and sizes are stored as whole numbers, so the fraction is lost: an xview
        // of 10.75 is written as 10 and loads as 10.0.
        for (float f : {v.xview, v.yview, v.wview, v.hview}) out.S32(static_cast<int32_t>(f));
        for (int32_t i : {v.xport, v.yport, v.wport, v.hport}) out.S32(i);
        out.F32(v.angle);
        for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.camera}) out.S32(i);
    }
    out.S32(0);  // run-time tiles: rooms keep theirs in layers
    // The reader takes exactly this many layers, so the stored count must agree with the linked
    // list walked on the next line.
    out.S32(room->layers.count);
    for (const CLayer* layer = room->layers.first; layer; layer = layer->next) WriteLayer(layer, out);
    InstanceList& active = room->Active();
    out.S32(active.Count());
    for (CInstance* inst : active) Instance_Serialise(inst, out);
    out.S32(room->deactivated.Count());
    for (CInstance* inst : room->deactivated) Instance_Serialise(inst, out);
}

// Writes the slot count, the last instance id given out and the element id counter, then one word
// per room slot, followed by the room when the slot has one. Empty slots keep their word so that a
// room's position in the block is its index.
void GameSave_WriteRooms(SnapshotWriter& out)
{
    const std::vector<CRoom*>& rooms = g_World.roomSwitch.rooms;
    out.S32(static_cast<int32_t>(rooms.size()));
    // The last id used, not the next one; GameLoad_ApplyRoomsBlock adds the 1 back. The element
    // counter on the next line is stored as it stands and gets no such correction.
    out.S32(CInstance::NextId() - 1);
    out.S32(g_World.layers.nextElementId);
    for (CRoom* room : rooms) {
        out.Bool(room != nullptr);
        if (room) Room_Serialise(room, out);
    }
}

// ---- reading --------------------------------------------------------------------------------------

bool Instance_ReadRecord(SnapshotReader& in, InstanceSaveRecord* r)
{
    // The reads mirror Instance_Serialise field for field. Nothing is checked until the fixed part
    // is through; then a single Ok() test covers all of it.
    r->id = in.S32();
    r->flags = in.U32();
    r->objectIndex = in.S32();
    r->spriteIndex = in.S32();
    for (float* f : {&r->imageIndex, &r->imageSpeed, &r->xscale, &r->yscale, &r->angle, &r->alpha}) *f = in.F32();
    r->blend = in.U32();
    r->maskIndex = in.S32();
    for (float* f : {&r->depth, &r->x, &r->y, &r->xstart, &r->ystart, &r->xprevious, &r->yprevious, &r->direction, &r->speed, &r->friction,
                     &r->gravityDirection, &r->gravity, &r->hspeed, &r->vspeed, &r->bboxLeft, &r->bboxRight, &r->bboxTop, &r->bboxBottom})
        *f = in.F32();
    r->persistent = in.S32() > 0;
    for (int32_t& a : r->alarm) a = in.S32();
    r->hasPathTimeline = in.S32() != 0;
    if (r->hasPathTimeline) {
        PathTimelineRecord& p = r->path;
        p.path_index = in.S32();
        for (float* f : {&p.path_position, &p.path_positionprevious, &p.path_speed, &p.path_scale, &p.path_orientation}) *f = in.F32();
        p.path_endaction = in.S32();
        p.path_origin_x = in.F32();
        p.path_origin_y = in.F32();
        p.timeline_index = in.S32();
        for (float* f : {&p.timeline_previous_position, &p.timeline_position, &p.timeline_speed}) *f = in.F32();
    }
    r->layer = in.S32();
    if (!in.Ok()) return false;
    // Checked after Ok(), so the message reports a bad id and not a value left by a read that ran
    // off the end.
    if (r->id < INSTANCE_ID_FIRST) {
        in.Fail("instance id " + std::to_string(r->id) + " is not an instance id");
        return false;
    }
    // BuildInstance constructs the instance from this object index, so an object the game lacks
    // has to be refused here, while the running game is still untouched.
    if (!Object_Exists(r->objectIndex)) {
        in.Fail("instance " + std::to_string(r->id) + " names object " + std::to_string(r->objectIndex) + ", which does not exist");
        return false;
    }
    // Each member takes at least its id and a value's kind word.
    const int32_t n = in.Count(8, "member");
    r->members.ids.reserve(static_cast<size_t>(n));
    r->members.values.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n && in.Ok(); ++i) {
        const int32_t id = in.S32();
        // Variable ids are used as slot indexes and map keys when the record is applied, so a
        // negative one is refused before a value is read for it.
        if (in.Ok() && id < 0) in.Fail("a member has the negative variable id " + std::to_string(id));
        if (!in.Ok()) break;
        RValue v;
        // The value starts as unset with no flags, so it can be destroyed even if the read below
        // stops before filling it.
        RValue_InitUnset(&v);
        v.flags = 0;
        const bool ok = RValue_ReadFromBuffer(&v, in);
        // Stored even when the read failed: the list owns the value from here on, and ~SavedValues
        // releases whatever part of it was made. The failure is raised afterwards and ends the
        // loop through in.Ok().
        r->members.ids.push_back(id);
        r->members.values.push_back(v);
        if (!ok) in.Fail("a member's value record is damaged");
    }
    return in.Ok();
}

namespace {

// The counterpart of WriteLayer. It fills a plain record and makes no layer or element in the
// world; BuildLayer does that once the whole block has been accepted.
bool ReadLayer(SnapshotReader& in, LayerSaveRecord* l)
{
    l->id = in.S32();
    l->name = in.Text();
    l->depth = in.S32();
    for (float* f : {&l->xOffset, &l->yOffset, &l->hSpeed, &l->vSpeed}) *f = in.F32();
    l->visible = in.Bool();
    l->dynamic = in.Bool();
    l->beginScript = in.S32();
    l->endScript = in.S32();
    l->effect = in.S32();
    l->shaderId = in.S32();

    // A background record is 13 words, flags included, which gives the 52 bytes the count is
    // checked against.
    int32_t n = in.Count(13 * 4, "layer background");
    l->backgrounds.resize(static_cast<size_t>(n));
    for (CLayerBackgroundData& b : l->backgrounds) {
        b.visible = in.Bool();
        b.foreground = in.Bool();
        b.spriteIndex = in.S32();
        b.htiled = in.Bool();
        b.vtiled = in.Bool();
        b.xScale = in.F32();
        b.yScale = in.F32();
        b.stretch = in.Bool();
        // The colour was written through a signed word; casting back restores the same 32 bits,
        // also when the top bit is set.
        b.blend = static_cast<uint32_t>(in.S32());
        b.alpha = in.F32();
        b.imageIndex = in.F32();
        b.imageSpeed = in.F32();
        b.speedType = in.S32();
    }
    // Seven number words, one for the name, and one more byte for the name: 33 bytes for a tilemap
    // without cells.
    n = in.Count(8 * 4 + 1, "tilemap");
    l->tilemaps.resize(static_cast<size_t>(n));
    for (TilemapSaveRecord& t : l->tilemaps) {
        t.tilesetIndex = in.S32();
        t.name = in.Text();
        t.x = in.F32();
        t.y = in.F32();
        t.width = in.S32();
        t.height = in.S32();
        t.animFrame = in.F32();
        // Width and height decide an allocation below, so they are not used unless the reads up to
        // here succeeded.
        if (!in.Ok()) return false;
        // Dividing the bytes left avoids a product that could overflow. With 400 bytes left and a
        // width of 10, 400 / 4 / 10 allows a height of up to 10. A width of 0 skips the division
        // and yields no cells.
        if (t.width < 0 || t.height < 0 || (t.width > 0 && t.height > in.Remaining() / 4 / t.width)) {
            in.Fail("a tilemap of " + std::to_string(t.width) + " x " + std::to_string(t.height) + " cells does not fit the snapshot");
            return false;
        }
        t.cells.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
        for (uint32_t& c : t.cells) c = in.U32();
        t.mask = in.U32();
    }
    n = in.Count(10 * 4, "sprite element");
    l->sprites.resize(static_cast<size_t>(n));
    // The element type serves as a plain record here: just the saved fields are filled, and
    // BuildLayer copies them into an element from the allocator. The tiles below work the same
    // way.
    for (CLayerSpriteElement& s : l->sprites) {
        s.spriteIndex = in.S32();
        s.imageSpeed = in.F32();
        s.speedType = in.S32();
        s.xScale = in.F32();
        s.yScale = in.F32();
        s.angle = in.F32();
        s.blend = in.U32();
        s.alpha = in.F32();
        s.x = in.F32();
        s.y = in.F32();
    }
    n = in.Count(13 * 4, "tile element");
    l->tiles.resize(static_cast<size_t>(n));
    for (CLayerTileElement& t : l->tiles) {
        t.visible = in.Bool();
        t.spriteIndex = in.S32();
        t.x = in.F32();
        t.y = in.F32();
        t.width = in.S32();
        t.height = in.S32();
        t.xScale = in.F32();
        t.yScale = in.F32();
        t.spare = in.F32();
        t.blend = in.U32();
        t.alpha = in.F32();
        t.left = in.S32();
        t.top = in.S32();
    }
    return in.Ok();
}

// Reads a counted list of instance records and stops at the first bad one. The caller must then
// drop the whole block, since the records after it were sized but never filled. The name in `what`
// goes with the count check.
bool ReadInstances(SnapshotReader& in, std::vector<InstanceSaveRecord>* list, const char* what)
{
    const int32_t n = in.Count(kInstanceMinBytes, what);
    list->resize(static_cast<size_t>(n));
    for (InstanceSaveRecord& r : *list)
        if (!Instance_ReadRecord(in, &r)) return false;
    return in.Ok();
}

}  // namespace

bool Room_ReadRecord(SnapshotReader& in, RoomSaveRecord* r)
{
    RoomSettings& s = r->settings;
    s.caption = in.Text();
    s.width = in.S32();
    s.height = in.S32();
    s.speed = in.S32();
    s.persistent = in.Bool();
    s.colour = in.U32();
    s.showColour = in.Bool();
    // The text is dropped, but it has to be read to move past it to the backgrounds.
    in.Text();  // creation code text
    for (CRoomBackground& b : r->backgrounds) {
        b.visible = in.Bool();
        b.foreground = in.Bool();
        b.index = in.S32();
        b.x = in.F32();
        b.y = in.F32();
        b.htiled = in.Bool();
        b.vtiled = in.Bool();
        for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) *f = in.F32();
        b.blend = static_cast<uint32_t>(in.S32());
        b.alpha = in.F32();
    }
    s.viewsEnabled = in.Bool();
    for (CView& v : r->views) {
        v.visible = in.Bool();
        // Whole numbers in the file, turned back into the floats the view keeps; Room_Serialise
        // cut them off when writing.
        for (float* f : {&v.xview, &v.yview, &v.wview, &v.hview}) *f = static_cast<float>(in.S32());
        for (int32_t* i : {&v.xport, &v.yport, &v.wport, &v.hport}) *i = in.S32();
        v.angle = in.F32();
        for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.object, &v.surfaceId, &v.camera}) *i = in.S32();
    }
    const int32_t tiles = in.Count(kTileBytes, "tile");
    for (int32_t i = 0; i < tiles * 14 && in.Ok(); ++i) in.S32();  // checked and dropped
    const int32_t layers = in.Count(kLayerMinBytes, "layer");
    r->layers.resize(static_cast<size_t>(layers));
    for (LayerSaveRecord& l : r->layers)
        if (!ReadLayer(in, &l)) return false;
    // The && keeps the file order, active first, and leaves the second list unread when the first
    // fails.
    return ReadInstances(in, &r->active, "active instance") && ReadInstances(in, &r->deactivated, "deactivated instance");
}

// Reads and checks the complete block into `out` without changing the running game, so a damaged
// snapshot can be refused while the game goes on. GameLoad_ApplyRoomsBlock relies on these checks:
// it does not test the object indexes, the room slots or the current room again. A negative
// currentRoom means that no room is current.
bool GameLoad_ReadRoomsBlock(SnapshotReader& in, int32_t currentRoom, RoomsSaveBlock* out)
{
    out->slotCount = in.Count(4, "room slot");
    out->lastInstanceId = in.S32();
    out->lastTileId = in.S32();
    if (!in.Ok()) return false;
    // Fewer slots than the game has rooms are accepted; GameLoad_ApplyRoomsBlock fills the rest
    // with null. More are refused, as they would name rooms the game does not have.
    if (out->slotCount > Room_Count()) {
        in.Fail("the snapshot has " + std::to_string(out->slotCount) + " room slots; the game has " + std::to_string(Room_Count()) +
                " rooms");
        return false;
    }
    out->rooms.resize(static_cast<size_t>(out->slotCount));
    for (int32_t slot = 0; slot < out->slotCount; ++slot) {
        // A slot whose word is not 1 stays null in out->rooms. A read that failed is caught by the
        // Ok() tests here and after the loop.
        if (in.S32() != 1) continue;
        if (!in.Ok()) return false;
        if (!Room_Exists(slot)) {
            in.Fail("the snapshot holds room " + std::to_string(slot) + ", which does not exist");
            return false;
        }
        auto room = std::make_unique<RoomSaveRecord>();
        if (!Room_ReadRecord(in, room.get())) {
            // A general message is added only when the room reader gave no reason itself, so the
            // more exact one is not replaced.
            if (in.Ok()) in.Fail("room " + std::to_string(slot) + " is damaged");
            return false;
        }
        out->rooms[static_cast<size_t>(slot)] = std::move(room);
    }
    if (!in.Ok()) return false;
    // GameLoad_ApplyRoomsBlock dereferences this room, so both a slot past the end and an empty
    // slot are refused.
    if (currentRoom >= 0 && (currentRoom >= out->slotCount || !out->rooms[static_cast<size_t>(currentRoom)])) {
        in.Fail("the current room " + std::to_string(currentRoom) + " is not among the saved rooms");
        return false;
    }
    if (currentRoom >= 0) {
        // The current room's instances go into the id table: one instance per id.
        std::unordered_set<int32_t> ids;
        const RoomSaveRecord& room = *out->rooms[static_cast<size_t>(currentRoom)];
        // One set covers both lists, so an id held by an active and a deactivated instance is also
        // refused. Other rooms are not checked, as their instances are not inserted in the id
        // table by the load.
        for (const auto* list : {&room.active, &room.deactivated})
            for (const InstanceSaveRecord& r : *list)
                if (!ids.insert(r.id).second) {
                    in.Fail("instance id " + std::to_string(r.id) + " is saved twice in the current room");
                    return false;
                }
    }
    return true;
}

// ---- applying -------------------------------------------------------------------------------------

void Instance_ApplyRecord(CInstance* inst, InstanceSaveRecord& r, bool join)
{
    inst->id = r.id;
    // Takes the saved flags without the membership bits, plus the on-layer bit the instance itself
    // has now. Taking that bit from the file would claim a place on a layer nobody has given it
    // yet.
    inst->instanceFlags = (r.flags & ~kMembershipFlags) | (inst->instanceFlags & INSTANCE_FLAG_ON_LAYER);
    // Only instances of the room being made current join their object's list, and deactivated ones
    // stay out of it. The test uses the saved flags, since being deactivated is a state the file
    // does decide.
    if (join && !(r.flags & INSTANCE_FLAG_DEACTIVATED) && inst->object) CObject::AddInstance(inst->object, inst);
    inst->last_frame_count = -1;
    inst->sprite_index = r.spriteIndex;
    inst->image_index = r.imageIndex;
    inst->image_speed = r.imageSpeed;
    inst->image_xscale = r.xscale;
    inst->image_yscale = r.yscale;
    inst->image_angle = r.angle;
    inst->image_alpha = r.alpha;
    inst->image_blend = r.blend;
    inst->mask_index = r.maskIndex;
    inst->depth = r.depth;
    inst->x = r.x;
    inst->y = r.y;
    inst->xstart = r.xstart;
    inst->ystart = r.ystart;
    inst->xprevious = r.xprevious;
    inst->yprevious = r.yprevious;
    // Direction, speed, hspeed and vspeed are all stored directly as saved; none is worked out
    // from the others, so the rounding of the saved values is kept.
    inst->direction = r.direction;
    inst->speed = r.speed;
    inst->friction = r.friction;
    inst->gravity_direction = r.gravityDirection;
    inst->gravity = r.gravity;
    inst->hspeed = r.hspeed;
    inst->vspeed = r.vspeed;
    inst->bbox_left = r.bboxLeft;
    inst->bbox_right = r.bboxRight;
    inst->bbox_top = r.bboxTop;
    inst->bbox_bottom = r.bboxBottom;
    inst->ForgetTreeBox();
    // The flag word already carried this bit; the separate saved value is applied last and wins if
    // they differ.
    inst->SetFlag(INSTANCE_FLAG_PERSISTENT, r.persistent);
    std::copy(std::begin(r.alarm), std::end(r.alarm), std::begin(inst->alarm));
    // These go through setters because path_timeline is a separate record that an instance may not
    // have. Without a saved one nothing is set here.
    if (r.hasPathTimeline) {
        const PathTimelineRecord& p = r.path;
        inst->SetPathIndex(p.path_index);
        inst->SetPathPosition(p.path_position);
        inst->SetPathPositionPrevious(p.path_positionprevious);
        inst->SetPathSpeed(p.path_speed);
        inst->SetPathScale(p.path_scale);
        inst->SetPathOrientation(p.path_orientation);
        inst->SetPathEndAction(p.path_endaction);
        inst->SetPathOriginX(p.path_origin_x);
        inst->SetPathOriginY(p.path_origin_y);
        inst->SetTimelineIndex(p.timeline_index);
        inst->SetTimelinePreviousPosition(p.timeline_previous_position);
        inst->SetTimelinePosition(p.timeline_position);
        inst->SetTimelineSpeed(p.timeline_speed);
    }
    // Just the id. GameLoad_ApplyRoomsBlock puts the current room's active instances on their
    // layers later, when the layers exist and the room is current.
    inst->layer = r.layer;
    GCContextScope scope(inst);
    for (size_t i = 0; i < r.members.ids.size(); ++i) {
        RValue* cell = inst->GetOrAddVarRef(r.members.ids[i]);
        // The cell's own flags belong to the variable, not to the value, so they are kept across
        // the overwrite. The old content is destroyed first, since the plain copy below would
        // otherwise lose its reference.
        const uint32_t cellFlags = cell->flags;
        RValue_Destroy(cell);
        *cell = r.members.values[i];
        cell->flags = cellFlags;
        // The copy moved ownership without taking a new reference. Resetting the source keeps
        // ~SavedValues from releasing the value the instance now holds, which also means a record
        // can be applied just once.
        RValue_InitUnset(&r.members.values[i]);
        // An array is now reachable from the instance, and the collector is told so.
        if (RValue_GetKind(cell) == KIND_ARRAY && cell->arr) GC_WriteBarrier(inst, cell->arr);
    }
}

namespace {

// Drops every instance of a room's lists, without events.
void DropInstances(CRoom* room)
{
    room->ClearActiveInstances();
    room->ClearDeactivatedInstances();
}

// Makes a live layer and its elements from a record and links them into the room's own layer list.
// It works on a room that is not current, and all that it keeps is copied, because the record goes
// away with the block.
void BuildLayer(CRoom* room, const LayerSaveRecord& l)
{
    CLayer* layer = CLayerManager::AllocLayer();
    layer->id = l.id;
    layer->depth = l.depth;
    if (!l.name.empty()) {
        // The layer gets its own copy of the name and is marked as its owner. Tilemap elements
        // have no such mark, hence KeepName for theirs.
        layer->name = layersys::Layer_CopyText(l.name.c_str());
        layer->nameOwned = true;
    }
    layer->xOffset = l.xOffset;
    layer->yOffset = l.yOffset;
    layer->hSpeed = l.hSpeed;
    layer->vSpeed = l.vSpeed;
    layer->visible = l.visible;
    layer->dynamic = l.dynamic;
    RValue_AssignReal(&layer->beginScript, l.beginScript);
    RValue_AssignReal(&layer->endScript, l.endScript);
    // With a negative effect index the value AllocLayer gave stays in place. The two scripts above
    // are assigned even when they are -1.
    if (l.effect >= 0) RValue_AssignReal(&layer->effect, l.effect);
    layer->shaderId = l.shaderId;
    CLayerManager::LinkLayer(&room->layers, layer);
    // Raises the counter to the highest id loaded and never lowers it: at 40, a layer with id 57
    // moves it to 57 and one with id 12 leaves it at 40. This keeps new layers from taking a
    // loaded id.
    if (l.id > g_World.layers.lastLayerId) g_World.layers.lastLayerId = l.id;

    for (const CLayerBackgroundData& b : l.backgrounds) {
        CLayerBackgroundElement* e = CLayerManager::AllocBackgroundElement();
        e->background = new CLayerBackgroundData(b);
        CLayerManager::AddNewElement(&room->layers, layer, e, false);
    }
    for (const TilemapSaveRecord& t : l.tilemaps) {
        CLayerTilemapElement* e = CLayerManager::AllocTilemapElement();
        e->tilesetIndex = t.tilesetIndex;
        e->name = KeepName(t.name);
        e->x = t.x;
        e->y = t.y;
        e->animFrame = t.animFrame;
        e->mask = t.mask;
        // A tilemap saved without cells keeps the size and null cells it was allocated with,
        // matching the 0 x 0 the writer stores.
        if (!t.cells.empty()) {
            e->width = t.width;
            e->height = t.height;
            e->cells = static_cast<layersys::TileWord*>(
                MemoryManager_Alloc(t.cells.size() * sizeof(layersys::TileWord), __FILE__, __LINE__, true));
            for (size_t i = 0; i < t.cells.size(); ++i) e->cells[i] = static_cast<layersys::TileWord>(t.cells[i]);
            // Marks the array as the element's own, to be released with it; it was allocated just
            // above, not borrowed from room data.
            e->cellsOwned = true;
        }
        CLayerManager::AddNewElement(&room->layers, layer, e, false);
    }
    for (const CLayerSpriteElement& s : l.sprites) {
        CLayerSpriteElement* e = CLayerManager::AllocSpriteElement();
        e->spriteIndex = s.spriteIndex;
        e->imageSpeed = s.imageSpeed;
        e->speedType = s.speedType;
        e->xScale = s.xScale;
        e->yScale = s.yScale;
        e->angle = s.angle;
        e->blend = s.blend;
        e->alpha = s.alpha;
        e->x = s.x;
        e->y = s.y;
        CLayerManager::AddNewElement(&room->layers, layer, e, false);
    }
    for (const CLayerTileElement& t : l.tiles) {
        CLayerTileElement* e = CLayerManager::AllocTileElement();
        CLayerElement header = *e;  // pool links and kind stay the element's own
        *e = t;
        static_cast<CLayerElement&>(*e) = header;
        CLayerManager::AddNewElement(&room->layers, layer, e, false);
    }
}

// Makes an instance, fills it from the record and registers it as a collector root. The record's
// member values are moved out, so it is spent afterwards. The caller adds the instance to a room
// list; `join` is true for the current room.
CInstance* BuildInstance(InstanceSaveRecord& r, bool join)
{
    auto* inst = new CInstance(r.id, r.objectIndex, static_cast<uint32_t>(g_VariableInstanceCount));
    Instance_ApplyRecord(inst, r, join);
    GC_AddRoot(inst);
    return inst;
}

}  // namespace

// Replaces the running rooms with those of a block that GameLoad_ReadRoomsBlock accepted. The
// order matters: everything that refers to old instances is emptied, the rooms are deleted and
// rebuilt, the id counters are raised, and only then is the current room entered and its instances
// registered. There is no way back once the first instance is dropped, and the block is used up.
void GameLoad_ApplyRoomsBlock(RoomsSaveBlock& block, int32_t currentRoom)
{
    RoomSwitchState& sw = g_World.roomSwitch;
    // Out with the running game: its rooms' instances, then the rooms (now empty, so no events run),
    // then whatever still holds an id.
    for (CRoom* room : sw.rooms)
        if (room) DropInstances(room);
    // Instances being carried between rooms are in no room's list, so the loop above missed them.
    for (CarriedInstance& c : sw.carry) Instance_Free(c.instance);
    sw.carry.clear();
    Run_ClearDeferredInstanceLists();
    Instance_ActivationList().Clear();
    Room_SetCurrentRoom(nullptr, -1);
    for (CRoom*& room : sw.rooms) {
        delete room;
        room = nullptr;
    }
    Object_ClearAllInstanceLists();
    Collision_State().ResetTree();

    // At least one entry per room of the game: a snapshot of 5 slots in a game of 8 rooms gives 8
    // entries, the last three null.
    sw.rooms.assign(static_cast<size_t>(std::max(block.slotCount, Room_Count())), nullptr);
    for (int32_t slot = 0; slot < block.slotCount; ++slot) {
        std::unique_ptr<RoomSaveRecord>& record = block.rooms[static_cast<size_t>(slot)];
        if (!record) continue;
        const bool current = slot == currentRoom;
        auto* room = new CRoom();
        room->index = slot;
        static_cast<RoomSettings&>(*room) = record->settings;
        room->backgrounds = record->backgrounds;
        room->views = record->views;
        // The snapshot holds an empty text for the creation code, so the code comes from the
        // game's own room, which the reader has checked to exist.
        room->creationCode = Room_Get(slot)->creationCode;
        for (const LayerSaveRecord& l : record->layers) BuildLayer(room, l);
        for (InstanceSaveRecord& r : record->active) {
            // An instance destroyed in the step that saved would have been freed at its end.
            if (r.flags & INSTANCE_FLAG_REMOVED) continue;
            room->Active().Add(BuildInstance(r, current));
        }
        for (InstanceSaveRecord& r : record->deactivated) {
            if (r.flags & INSTANCE_FLAG_REMOVED) continue;
            CInstance* inst = BuildInstance(r, current);
            // Instance_ApplyRecord strips this bit from the saved flags, so it is set here, where
            // the instance really enters the list.
            inst->SetFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST, true);
            room->deactivated.Add(inst);
        }
        sw.rooms[static_cast<size_t>(slot)] = room;
    }
    block.rooms.clear();

    // The id counters: never below an id the snapshot's instances hold.
    g_World.instances.nextId = std::max(block.lastInstanceId + 1, INSTANCE_ID_FIRST);
    for (CRoom* room : sw.rooms)
        if (room) {
            // All rooms count, not just the current one. If the stored last id is 100200 but a
            // room holds instance 100250, the next id becomes 100251 and not 100201.
            for (CInstance* inst : room->Active()) g_World.instances.nextId = std::max(g_World.instances.nextId, inst->id + 1);
            for (CInstance* inst : room->deactivated) g_World.instances.nextId = std::max(g_World.instances.nextId, inst->id + 1);
        }
    // Takes the larger value, so that the counter does not fall back below ids already in use.
    g_World.layers.nextElementId = std::max(g_World.layers.nextElementId, block.lastTileId);

    if (currentRoom < 0) return;
    CRoom* room = sw.rooms[static_cast<size_t>(currentRoom)];
    Room_SetCurrentRoom(room, currentRoom);
    for (CInstance* inst : room->deactivated) Instance_Insert(inst);
    for (CInstance* inst : room->Active()) {
        // An instance whose id is already in the table is not inserted a second time, but it still
        // has to be put on its layer.
        if (!Instance_FindById(inst->id)) Instance_Insert(inst);
        room->AddInstanceToLayer(inst);
    }
    // The reverse of Room_SaveBuiltinState in Room_Serialise: the settings, backgrounds and views
    // of the loaded room become the built-in state that the running game works on.
    Room_LoadBuiltinState(*room);
    g_World.cameras.manager.BindViewCameras();
    Room_UpdateRenderSize();
    // Comes after all instances are registered and on their layers, since the old tree was reset
    // above and nothing of it is left to update.
    Collision_RebuildTree(true);
    // The cached lists of active and deactivated instances still describe the game before the load
    // and have to be made again.
    g_World.instances.activeCacheStale = g_World.instances.deactivatedCacheStale = true;
}
