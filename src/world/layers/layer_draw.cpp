// Drawing a room layer by layer: the elements of each visible layer, the draw events over the
// layers with their scripts and shaders, backgrounds, and instances drawn by their event or sprite.
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/value_convert.h"
#include "fx/particle.h"
#include "gfx/display.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
#include "gfx/sprite.h"
#include "gfx/sprite_cull.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "script/calls.h"
#include "script/error.h"
#include "world/views/effects.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/layers/layer_script.h"
#include "world/instances/object_table.h"
#include "world/particles/particle_draw.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/world_state.h"

using namespace layersys;

namespace {

constexpr uint32_t kDrawnMask = INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DESTROY_PENDING;

bool Drawable(const CInstance* inst) { return (inst->instanceFlags & kDrawnMask) == INSTANCE_FLAG_VISIBLE; }

// The event globals name the layer (or the drawing instance's event) for a scope.
class EventScope {
public:
    EventScope(int32_t object, int32_t type, int32_t number)
        : type_(g_CurrentEventType), number_(g_CurrentEventNumber), object_(g_CurrentEventObject)
    {
        g_CurrentEventType = type, g_CurrentEventNumber = number, g_CurrentEventObject = object;
    }
    ~EventScope() { g_CurrentEventType = type_, g_CurrentEventNumber = number_, g_CurrentEventObject = object_; }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    int32_t type_, number_, object_;
};

class DrawingInstanceScope {
public:
    explicit DrawingInstanceScope(CInstance* inst) : saved_(g_World.draw.drawingInstance) { g_World.draw.drawingInstance = inst; }
    ~DrawingInstanceScope() { g_World.draw.drawingInstance = saved_; }
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;

private:
    CInstance* saved_;
};

void SetLayerDepth(const CLayer* layer)
{
    if (g_World.draw.forceDepth) GR_SetDepthUnclamped(g_World.draw.forcedDepth);
    else GR_SetDepth(static_cast<float>(layer->depth));
}

// The layer's effect hears "layer_begin" and "layer_end" with the layer id, inside the draw event.
void CallEffectHook(const CLayer* layer, const char* name, int32_t type, int32_t subtype)
{
    QZObjectBase* object = EffectInstance_GetScriptObject(&layer->effect);
    if (!object) return;
    EventScope scope(g_CurrentEventObject, type, subtype);
    RValue id{};
    RValue_FromReal(&id, layer->id);
    Effect_CallScriptMethod(object, name, 1, &id);
}

// Whether a layer value may name a script, or hold an effect instance: every layer is bracketed
// twice a view, and most hold neither (the script -1.0, whose one bit pattern is compared, and an
// undefined effect, read in place).
bool MayHoldScript(const RValue& script)
{
    return !(RValue_GetKind(&script) == KIND_REAL && std::bit_cast<uint64_t>(script.real) == std::bit_cast<uint64_t>(-1.0));
}
bool MayHoldEffect(const CLayer* layer) { return RValue_GetKind(&layer->effect) == KIND_OBJECT && layer->effectEnabled; }

// The begin half of a layer's bracket: effect hook, shader, begin script.
void BeginLayerWork(const CLayer* layer, int32_t subtype)
{
    if (MayHoldEffect(layer)) CallEffectHook(layer, "layer_begin", EV_DRAW, subtype);
    if (layer->shaderId != -1) shader_set(layer->shaderId);
    if (MayHoldScript(layer->beginScript)) Layer_RunScript(layer->id, layer->beginScript, EV_DRAW, subtype);
}

void EndLayerWork(const CLayer* layer, int32_t subtype)
{
    if (MayHoldScript(layer->endScript)) Layer_RunScript(layer->id, layer->endScript, EV_DRAW, subtype);
    if (layer->shaderId != -1) shader_reset();
    if (MayHoldEffect(layer)) CallEffectHook(layer, "layer_end", EV_DRAW, subtype);
}

// The brackets as the passes call them: a layer with nothing to do costs its tests alone. True
// when the bracket did its work (which may run code).
inline bool BeginLayer(const CLayer* layer, int32_t subtype)
{
    if (!MayHoldEffect(layer) && layer->shaderId == -1 && !MayHoldScript(layer->beginScript)) return false;
    BeginLayerWork(layer, subtype);
    return true;
}
inline bool EndLayer(const CLayer* layer, int32_t subtype)
{
    if (!MayHoldEffect(layer) && layer->shaderId == -1 && !MayHoldScript(layer->endScript)) return false;
    EndLayerWork(layer, subtype);
    return true;
}

bool Overlaps(const CullRect& r, float x, float y, float w, float h)
{
    const float x0 = std::min(x, x + w), x1 = std::max(x, x + w), y0 = std::min(y, y + h), y1 = std::max(y, y + h);
    return r.right >= x0 && r.bottom >= y0 && r.left <= x1 && r.top <= y1;
}

void DrawTileList(const CullRect& rect, const CLayer* layer, const CLayerTileListElement* e)
{
    for (const TileBlock* b = e->firstBlock; b; b = b->next) {
        for (int32_t i = 0; i < b->used && i < TILE_BLOCK_SIZE; ++i) {
            const RoomTile& t = b->tiles[i];
            const CSprite* s = t.visible ? Sprite_Get(t.background) : nullptr;
            if (!s || !Overlaps(rect, t.x, t.y, static_cast<float>(t.width) * t.xscale, static_cast<float>(t.height) * t.yscale)) continue;
            s->DrawPart(0, static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.width), static_cast<float>(t.height),
                        layer->xOffset + t.x, layer->yOffset + t.y, t.xscale, t.yscale, t.blend, t.alpha);
        }
    }
}

void DrawElement(const CullRect& rect, const CLayer* layer, CLayerElement* e)
{
    switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND: Layer_DrawBackground(layer, static_cast<CLayerBackgroundElement*>(e)); break;
        case LAYER_ELEMENT_TILELIST: DrawTileList(rect, layer, static_cast<CLayerTileListElement*>(e)); break;
        case LAYER_ELEMENT_SPRITE: {
            const auto* s = static_cast<CLayerSpriteElement*>(e);
            if (const CSprite* sprite = Sprite_Get(s->spriteIndex))
                sprite->Draw(s->imageIndex, layer->xOffset + s->x, layer->yOffset + s->y, s->xScale, s->yScale, s->angle, s->blend,
                             s->alpha);
            break;
        }
        case LAYER_ELEMENT_TILEMAP: Layer_DrawTilemap(rect, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0); break;
        case LAYER_ELEMENT_TILE: {
            const auto* t = static_cast<CLayerTileElement*>(e);
            const CSprite* sprite = t->visible ? Sprite_Get(t->spriteIndex) : nullptr;
            if (!sprite || !Overlaps(rect, t->x, t->y, static_cast<float>(t->width) * t->xScale, static_cast<float>(t->height) * t->yScale))
                break;
            sprite->DrawPart(0, static_cast<float>(t->left), static_cast<float>(t->top), static_cast<float>(t->width),
                             static_cast<float>(t->height), layer->xOffset + t->x, layer->yOffset + t->y, t->xScale, t->yScale, t->blend,
                             t->alpha);
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: Layer_DrawSequence(layer, static_cast<CLayerSequenceElement*>(e)); break;
        case LAYER_ELEMENT_PARTICLESYSTEM: {
            const auto* p = static_cast<CLayerParticleElement*>(e);
            const CParticleSystem* s = ParticleSystem_Get(p->systemId);
            if (s && s->automaticDraw && s->elementId == p->id) ParticleSystem_Draw(p->systemId, p->blend, p->alpha);
            break;
        }
        default: break;
    }
}

// Games without layers: the room's active instances, the deepest first (list order among equals).
std::vector<CInstance*> ByDepth(CRoom& room)
{
    std::vector<CInstance*> list;
    for (CInstance* inst : room.Active())
        if (Drawable(inst)) list.push_back(inst);
    std::stable_sort(list.begin(), list.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    return list;
}

// Performs (8, subtype) on an instance that draws and has the event; `clear` is cleared by the
// first one (the pre-draw's clear request). True when it ran.
bool PerformDraw(CInstance* inst, int32_t subtype, bool* clear)
{
    if (!Drawable(inst) || !inst->object || !inst->object->HasEvent(EV_DRAW, subtype)) return false;
    if (clear && *clear) {
        GR_Draw_Clear(0xFF000000u | (Window_GetColour() & 0xFFFFFF));
        *clear = false;
    }
    Event_Perform(inst, inst, EV_DRAW, subtype);
    return true;
}

// The candidate of the single-instance shortcut: the one listed object's only instance; null
// with `full` set when the full pass is needed, null without when nothing draws.
CInstance* SingleCandidate(const ObjectListCell& cell, bool* full)
{
    *full = false;
    CInstance* candidate = nullptr;
    for (int32_t k = 0; k < cell.count; ++k) {
        const CObject* o = Object_FindByIndex(cell.items[k]);
        if (!o || o->instances.Count() == 0) continue;
        CInstance* first = o->instances.At(0);
        if (!first || (first->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING))) continue;
        if (cell.count == 1 && (o->instances.Count() < 2 || !o->instances.At(1))) {
            candidate = first;
        } else {
            *full = true;
            return nullptr;
        }
    }
    return candidate;
}

// The layers that hold the instances a full pass may perform, when the event's objects have few:
// the layers of their elements. An instance that a layer's walk performs is drawable (so active
// and not removed), of a listed object, and with no change of object or activation pending it is
// on that object's instance list; its element is the one the room's map gives for it. The walk
// of any other layer performs nothing, and may be left out. Unknown (every layer walked) when
// the objects have many instances, when such a change is pending, or when an instance's element
// is not found. Forgotten after anything that may run code, and gathered only for a layer long
// enough that its walk costs more than the gathering.
class ListedLayers {
public:
    static constexpr int32_t kLongLayer = 8;  // elements

    void Forget() { gathered_ = false; }
    bool Gathered() const { return gathered_; }
    void Gather(const CRoom& room, const ObjectListCell& with)
    {
        gathered_ = true, known_ = false, count_ = 0;
        if (Instance_ObjectChangeList().Count() > 0 || Instance_ActivationList().Count() > 0) return;
        // The listed objects by their bits, those that cannot have instances passed by word-wise.
        const std::vector<uint64_t>& may = Object_MayHaveInstancesBits();
        for (int32_t w = 0; w < with.words; ++w) {
            uint64_t pending = with.bits[w] & (static_cast<size_t>(w) < may.size() ? may[static_cast<size_t>(w)] : 0);
            for (; pending; pending &= pending - 1) {
                const CObject* o = Object_FindWithInstances(w * 64 + std::countr_zero(pending));
                const int n = o ? o->instances.Count() : 0;
                for (int i = 0; i < n; ++i) {
                    const CInstance* inst = o->instances.At(i);
                    if (!inst || !Drawable(inst)) continue;
                    const auto* entry = room.layers.instanceElementMap.Find(inst->id);
                    if (!entry || entry->value->instance != inst || !entry->value->layer || count_ == kMost) return;
                    layers_[count_++] = entry->value->layer;
                }
            }
        }
        known_ = true;
    }
    bool MayHold(const CLayer* layer) const
    {
        if (!gathered_ || !known_) return true;
        for (int i = 0; i < count_; ++i)
            if (layers_[i] == layer) return true;
        return false;
    }

private:
    static constexpr int kMost = 8;
    bool gathered_ = false, known_ = false;
    int count_ = 0;
    const CLayer* layers_[kMost];
};

// One draw event over the layers. `setDepth`: instances draw at their layer's depth (all but the
// pre-draw). `clear`: the pre-draw's clear request. True when it cleared.
bool DrawEventPass(const CullRect& rect, int32_t subtype, bool setDepth, bool clear)
{
    g_CullRect = rect;
    CRoom* room = g_World.rooms.current;
    if (!room) return false;
    bool pendingClear = clear;
    if (!Layer_IsLayerMode()) {
        for (CInstance* inst : ByDepth(*room)) {
            if (setDepth) GR_SetDepth(inst->depth);
            PerformDraw(inst, subtype, &pendingClear);
        }
        return clear && !pendingClear;
    }
    if (!LayerScript_Instance()) {
        const ObjectListCell& cell = Event_ObjectsWithInPlace(EV_DRAW, subtype);
        if (cell.count == 0) return false;
        bool full;
        CInstance* candidate = SingleCandidate(cell, &full);
        if (!full) {
            if (!candidate) return false;
            const CLayer* layer = CLayerManager::GetLayerFromID(&room->layers, candidate->layer);
            if (!layer || !layer->visible) return false;
            BeginLayer(layer, subtype);
            if (setDepth && Drawable(candidate) && candidate->object && candidate->object->HasEvent(EV_DRAW, subtype)) SetLayerDepth(layer);
            PerformDraw(candidate, subtype, &pendingClear);
            EndLayer(layer, subtype);
            return clear && !pendingClear;
        }
    }
    ListedLayers listed;
    for (CLayer* layer = room->layers.last; layer;) {
        CLayer* previous = layer->prev;
        if (layer->visible) {
            if (BeginLayer(layer, subtype)) listed.Forget();
            if (setDepth) SetLayerDepth(layer);
            // The event's object list (taken after the layer's begin, which may run code) tells the
            // instances whose object has the event from the rest without a look-up of their handlers.
            const ObjectListCell& with = Event_ObjectsWithInPlace(EV_DRAW, subtype);
            if (!listed.Gathered() && layer->elementCount >= ListedLayers::kLongLayer) listed.Gather(*room, with);
            for (CLayerElement* e = listed.MayHold(layer) ? layer->firstElement : nullptr; e && e->kind == LAYER_ELEMENT_INSTANCE;) {
                CLayerElement* next = e->next;
                CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                if (inst) {
                    if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) break;
                    if (ObjectListCell_Has(with, inst->objectIndex) && PerformDraw(inst, subtype, &pendingClear)) listed.Forget();
                }
                e = next;
            }
            if (EndLayer(layer, subtype)) listed.Forget();
        }
        layer = previous;
    }
    return clear && !pendingClear;
}

}  // namespace

CInstance* Draw_GetDrawingInstance() { return g_World.draw.drawingInstance; }
void Draw_SetDrawingInstance(CInstance* inst) { g_World.draw.drawingInstance = inst; }

void Layer_ForceDrawDepth(bool force, float depth)
{
    g_World.draw.forceDepth = force;
    g_World.draw.forcedDepth = std::isnan(depth) ? 0.0f : std::clamp(depth, -16000.0f, 16000.0f);
}
bool Layer_IsDepthForced() { return g_World.draw.forceDepth; }
float Layer_GetForcedDepth() { return g_World.draw.forcedDepth; }

namespace {

// The instance's Draw event, with the instance named as the drawing one.
[[gnu::noinline]] void DrawInstanceByEvent(CInstance* inst)
{
    const DrawingInstanceScope scope(inst);
    Event_Perform(inst, inst, EV_DRAW, 0);
}

// The instance's sprite where it may show. Only a skeleton's drawing asks for the instance it
// poses, so only a skeleton sprite names it.
[[gnu::noinline]] void DrawInstanceSprite(const CSprite& sprite, CInstance* inst, bool plain)
{
    const SpriteInstanceDraw d{inst->image_index,  inst->x,           inst->y,           inst->image_xscale,
                               inst->image_yscale, inst->image_angle, inst->image_blend, inst->image_alpha};
    const auto draw = [&] { plain ? sprite.DrawForInstanceSimple(d) : sprite.DrawForInstance(d); };
    if (sprite.kind != SPRITE_KIND_SKELETON) return draw();
    const SkeletonCurrentScope skeletonScope(inst);
    draw();
}

// The Draw event, or the instance's sprite when its object has none (the event's object list answers
// that without a look-up of the object's handlers). Most instances of a large room are culled
// here: this part is in line in the layer walk, the drawing out of line.
inline void DrawInstanceNow(CInstance* inst)
{
    // The list read in place while it is fresh: this runs for every instance drawn.
    const ObjectListCell& withDraw = Event_ObjectsWithInPlace(EV_DRAW, 0);
    if (ObjectListCell_Has(withDraw, inst->object->index)) return DrawInstanceByEvent(inst);
    const CSprite* sprite = Sprite_Get(inst->sprite_index);
    if (!sprite) return;
    const bool plain = inst->instanceFlags & INSTANCE_FLAG_PLAIN_DRAW;
    if (!Sprite_InstanceMayShow(*sprite, inst->x, inst->y, inst->image_xscale, inst->image_yscale, plain)) return;
    DrawInstanceSprite(*sprite, inst, plain);
}

}  // namespace

void Instance_DrawOnLayer(CInstance* inst)
{
    // The usual instance, drawable and not driven by a sequence, passes in one test.
    const uint32_t flags = inst->instanceFlags, bySequence = INSTANCE_FLAG_SEQUENCE_DRIVEN | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    const bool usual = (flags & (kDrawnMask | INSTANCE_FLAG_SEQUENCE_DRIVEN)) == INSTANCE_FLAG_VISIBLE;
    if (!usual && (!Drawable(inst) || (flags & bySequence) == bySequence)) return;  // not drawn, or its sequence draws it
    if (inst->object) DrawInstanceNow(inst);
}

void Instance_DrawForSequence(CInstance* inst)
{
    if (inst && inst->object && (inst->instanceFlags & INSTANCE_FLAG_DRAWN_BY_SEQUENCE) && Drawable(inst)) DrawInstanceNow(inst);
}

void Room_DrawLayers(const CullRect& rect)
{
    CRoom* room = g_World.rooms.current;
    if (room && !Layer_IsLayerMode()) {
        for (CInstance* inst : ByDepth(*room)) {
            GR_SetDepth(inst->depth);
            Instance_DrawOnLayer(inst);
        }
    } else if (room) {
        for (CLayer* layer = room->layers.last; layer;) {
            CLayer* previous = layer->prev;
            if (layer->visible) {
                SetLayerDepth(layer);
                BeginLayer(layer, 0);
                for (CLayerElement* e = layer->firstElement; e;) {
                    CLayerElement* next = e->next;
                    if (e->kind == LAYER_ELEMENT_INSTANCE) {
                        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                        if (inst && (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) break;  // only deactivated ones follow
                        if (inst) Instance_DrawOnLayer(inst);
                    } else {
                        DrawElement(rect, layer, e);
                    }
                    e = next;
                }
                EndLayer(layer, 0);
            }
            layer = previous;
        }
    }
    VertexBuilder_Flush();
}

void Room_DrawEventOnLayers(const CullRect& rect, int32_t, int32_t subtype) { DrawEventPass(rect, subtype, true, false); }

bool Room_DrawEventRuns(int32_t subtype) { return LayerScript_Instance() || Event_ObjectsWith(EV_DRAW, subtype).count > 0; }

bool Room_DrawPreDrawOnLayers(const CullRect& rect, int32_t, int32_t subtype, bool clear)
{
    return DrawEventPass(rect, subtype, false, clear);
}

void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype)
{
    const uint32_t kind = RValue_GetKind(&script);
    if (kind == KIND_REAL && script.real == -1.0) return;  // no script, as a layer holds it: the usual case, read in place
    const bool method = kind == KIND_OBJECT && script.obj && script.obj->objectKind == OBJKIND_METHOD;
    const bool index = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
    if (!method && !index) return;
    if (index && RValue_ToInt32(&script) == -1) return;  // no script: the usual case, with nothing to look up
    const EventScope scope(layerId, type, subtype);
    RValue result;
    result.i64 = 0, result.flags = 0, result.kind = KIND_UNSET;
    if (method) {
        if (RValue_IsCallable(&script)) {
            CInstance* self = g_World.cameras.manager.GetInstance();
            Method_Call(self, self, result, 0, script, nullptr);
        }
    } else {
        const int32_t scriptIndex = RValue_ToInt32(&script);
        CRoom* room = g_World.rooms.current;
        const CLayer* layer = room ? CLayerManager::GetLayerFromID(&room->layers, layerId) : nullptr;
        if (scriptIndex != -1 && layer) {
            LayerScript_EnsureFor(layer);
            if (CInstance* inst = LayerScript_Instance()) {
                inst->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
                inst->layer = layerId;
                Script_Perform(scriptIndex, inst, inst, 0, result, nullptr);
                inst->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
                inst->layer = -1;
            }
        }
    }
    RValue_Destroy(&result);
}

void Layer_DrawBackground(const CLayer* layer, const CLayerBackgroundElement* element)
{
    const CLayerBackgroundData* d = element->background;
    if (!d || !d->visible) return;
    if (CSprite* sprite = Sprite_Get(d->spriteIndex)) {
        float xs = d->xScale, ys = d->yScale;
        const CRoom* room = g_World.rooms.current;
        if (d->stretch && room && sprite->width > 0 && sprite->height > 0) {
            xs = static_cast<float>(room->width) / static_cast<float>(sprite->width);
            ys = static_cast<float>(room->height) / static_cast<float>(sprite->height);
        }
        if (sprite->NineSliceEnabled()) Error_Report("Background can't draw sprites that have nine-slice drawing enabled\n");
        const int32_t ox = sprite->xoffset, oy = sprite->yoffset;
        sprite->xoffset = sprite->yoffset = 0;
        const CullRect& r = g_CullRect;
        sprite->DrawTiled(static_cast<int32_t>(d->imageIndex), layer->xOffset, layer->yOffset, xs, ys, d->htiled, d->vtiled, r.left, r.top,
                          r.right - r.left, r.bottom - r.top, d->blend, d->alpha);
        sprite->xoffset = ox, sprite->yoffset = oy;
        return;
    }
    // No sprite: the whole target in the colour.
    const Matrix4 saved[3] = {GR_Matrix_Get(GR_MATRIX_WORLD), GR_Matrix_Get(GR_MATRIX_VIEW), GR_Matrix_Get(GR_MATRIX_PROJECTION)};
    const Matrix4 identity = Matrix4::Identity();
    GR_Matrix_SetViewProjection(&identity, &identity, &identity);
    RenderStateManager::PushStates();
    RenderStateManager::SetRenderState(RS_CULL_MODE, 0);
    RenderStateManager::SetRenderState(RS_FOG_ENABLE, 0);
    const float a = d->alpha * 255.0f;
    const uint32_t alpha = !(a > 0) ? 0u : a >= 256.0f ? 255u : static_cast<uint32_t>(a);
    const uint32_t colour = alpha << 24 | (d->blend & 0xFFFFFF);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    if (Shader_GetCurrent() >= 0 && GR_PrimitiveTexture()) {
        auto* v =
            static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, GR_PrimitiveTexture(), VERTEX_FORMAT_TEXTURED, 4));
        for (int i = 0; i < 4; ++i)
            v[i] = {corners[i][0] < 0 ? 0.0f : 1.0f, corners[i][1] < 0 ? 0.0f : 1.0f, colour, corners[i][0], corners[i][1], 1};
    } else {
        auto* v = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_COLOUR, 4));
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1, colour};
    }
    VertexBuilder_Flush();
    GR_Matrix_SetViewProjection(&saved[0], &saved[1], &saved[2]);
    RenderStateManager::PopStates();
}
