// Sequence elements on layers: the tracks of the element's sequence instance drawn, in track order,
// under the transforms its evaluation computed: graphic tracks as sprite frames, instance tracks as
// the instances the sequence drives, particle tracks as the particle systems the sequence instance
// owns, text tracks as laid-out text, sequence tracks as their nested sequences, and clip masks as
// their subject cut to their mask through the stencil; and sequence_instance_exists. Sprites, text
// and particles are all shifted by the layer's offset inside their track's space.
#include "world/sequences/sequence_draw.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "anim/sequence.h"
#include "anim/track_eval.h"
#include "core/clock.h"
#include "core/rvalue.h"
#include "fx/particle.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/view_state.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/particles/particle_draw.h"
#include "world/particles/particle_layer.h"
#include "world/rooms/room_draw.h"
#include "world/sequences/sequence_player.h"

using namespace layersys;
using RSM = RenderStateManager;

namespace {

struct DrawContext {
    const CLayer* layer;
    const CLayerSequenceElement* element;
    CSequenceInstance* instance;
};

// Where the head stands in the sequence being drawn (the played one, or a nested one).
struct Head {
    float h, prev, direction;
};

// ---- stencil clipping ---------------------------------------------------------------------------

// The states a clip changes, restored when it ends.
constexpr int32_t kClipStates[] = {RS_COLOUR_WRITE, RS_DEPTH_WRITE,    RS_ALPHA_TEST,        RS_ALPHA_REF,
                                   RS_ALPHA_FUNC,   RS_STENCIL_ENABLE, RS_STENCIL_REF,       RS_STENCIL_FUNC,
                                   RS_STENCIL_PASS, RS_STENCIL_FAIL,   RS_STENCIL_DEPTH_FAIL};
constexpr uint32_t kCompareEqual = 3, kCompareGreater = 5;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;

// Clips nest: inside the subjects of `depth` clips the stencil holds `depth`. A mask raises it by
// one where it draws a pixel of alpha above 0 (and only where it already holds `depth`), the
// subject draws where it is raised, and the mask drawn again lowers it, so every clip leaves the
// stencil as it found it. `masking` counts the mask passes being drawn: inside one, nothing draws
// colour, and a nested clip adds nothing to the mask.
struct ClipState {
    int32_t depth = 0;
    int32_t masking = 0;
} g_Clip;

void SetMaskPass(uint32_t ref, uint32_t op)
{
    RSM::SetRenderState(RS_ALPHA_TEST, 1);
    RSM::SetRenderState(RS_ALPHA_REF, 0);
    RSM::SetRenderState(RS_ALPHA_FUNC, kCompareGreater);
    RSM::SetRenderState(RS_STENCIL_ENABLE, 1);
    RSM::SetRenderState(RS_STENCIL_FUNC, kCompareEqual);
    RSM::SetRenderState(RS_STENCIL_REF, ref);
    RSM::SetRenderState(RS_STENCIL_PASS, op);
    RSM::SetRenderState(RS_STENCIL_FAIL, kStencilKeep);
    RSM::SetRenderState(RS_STENCIL_DEPTH_FAIL, kStencilKeep);
    RSM::SetRenderState(RS_COLOUR_WRITE, 0);
    RSM::SetRenderState(RS_DEPTH_WRITE, 0);
}

// Draws `subject` only where `mask` draws.
template <class Mask, class Subject>
void DrawClipped(const Mask& mask, const Subject& subject)
{
    if (g_Clip.masking > 0) return;
    uint32_t saved[std::size(kClipStates)];
    for (size_t i = 0; i < std::size(kClipStates); ++i) saved[i] = RSM::GetRenderState(kClipStates[i]);
    const auto inside = static_cast<uint32_t>(g_Clip.depth);

    SetMaskPass(inside, kStencilIncrement);
    ++g_Clip.masking;
    mask();
    --g_Clip.masking;

    for (size_t i = 0; i < std::size(kClipStates); ++i) RSM::SetRenderState(kClipStates[i], saved[i]);
    RSM::SetRenderState(RS_STENCIL_ENABLE, 1);
    RSM::SetRenderState(RS_STENCIL_FUNC, kCompareEqual);
    RSM::SetRenderState(RS_STENCIL_REF, inside + 1);
    RSM::SetRenderState(RS_STENCIL_PASS, kStencilKeep);
    ++g_Clip.depth;
    subject();
    --g_Clip.depth;

    SetMaskPass(inside + 1, kStencilDecrement);
    ++g_Clip.masking;
    mask();
    --g_Clip.masking;
    for (size_t i = 0; i < std::size(kClipStates); ++i) RSM::SetRenderState(kClipStates[i], saved[i]);
}

// ---- shared by the drawers ----------------------------------------------------------------------

// The first key of the keyframe under the head (null when none), and its keyframe's index.
template <class K>
K* ActiveKey(CSequenceBaseTrack* t, float head, const CSequence* s, int32_t* index = nullptr)
{
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    const int32_t k = store ? store->GetKeyframeIndexAt(head, s->length) : -1;
    if (index) *index = k;
    return k >= 0 ? static_cast<K*>(store->At(k)->FirstKeyBase()) : nullptr;
}

// The node's colours applied to the element's blend and alpha.
struct Tint {
    uint32_t colour;
    float alpha;
};
Tint NodeTint(const DrawContext& c, const TrackEvalNode* n)
{
    const uint32_t b = c.element->blend;
    uint32_t colour = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const auto element = static_cast<float>((b >> (8 * ch)) & 0xFF);
        const float v = std::clamp((n->colormultiply[ch] + n->coloradd[ch]) * element, 0.0f, 255.0f);
        colour |= static_cast<uint32_t>(v) << (8 * ch);
    }
    return {colour, std::clamp((n->colormultiply[3] + n->coloradd[3]) * c.element->alpha, 0.0f, 1.0f)};
}

void DrawTracks(const DrawContext& c, const TrackEvalNode* n, const Head& head, CSequenceBaseTrack* first, const CSequence* s,
                const Matrix4& world);

// ---- graphic tracks -----------------------------------------------------------------------------

// The frame of the sprite under a graphic key: from the image index track, from the sprite's own
// sequence, or from the time since the key began at the sprite's speed.
float GraphicFrame(const CSprite* sprite, const TrackEvalNode* n, IKeyframeStore* store, int32_t k, const Head& head, const CSequence* s)
{
    if (sprite->frames < 2) return 0;
    if (n->valueFlags & 8) return std::clamp(n->imageindex, 0.0f, static_cast<float>(sprite->frames - 1));
    const KeyframeBase* kf = store->At(k);
    const float e = std::min(std::max(head.h, kf->frame), kf->frame + store->GetKeyDuration(k, s->length)) - kf->frame;
    const auto* own = static_cast<const CSequence*>(sprite->sequence);
    const float parent = s->playbackSpeed;
    float rate = 1;
    if (own) {
        if (parent != 0)
            rate = own->playbackSpeedType == 1 ? own->playbackSpeed * static_cast<float>(GameSpeed_GetFPS() / parent)
                                               : own->playbackSpeed / parent;
    } else if (sprite->playbackSpeed != 0) {
        rate = sprite->playbackSpeedType == SPRITE_SPEED_PER_SECOND && parent != 0 ? sprite->playbackSpeed / parent : sprite->playbackSpeed;
    }
    float d = rate * e;
    if ((n->valueFlags & 4) && n->imagePosition >= 0) d = n->imagePosition * rate;
    if (own) {
        float direction = head.prev > head.h ? -1.0f : 1.0f;
        d = Sequence_LocalWrap(own, d, &direction);
        CSequenceBaseTrack* frames = own->firstTrack;
        IKeyframeStore* z = frames && frames->type == TRACK_SPRITE_FRAMES ? frames->GetKeyStore() : nullptr;
        if (!z) return 0;
        const int32_t zk = z->GetKeyframeIndexAt(d, own->length);
        const auto* key = zk >= 0 ? static_cast<const CSpriteFramesTrackKey*>(z->At(zk)->FirstKeyBase()) : nullptr;
        return key ? static_cast<float>(key->imageIndex) : -1.0f;
    }
    const auto whole = static_cast<int64_t>(d);
    return static_cast<float>(((whole % sprite->frames) + sprite->frames) % sprite->frames);
}

void DrawGraphic(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const Head& head, const CSequence* s,
                 const Matrix4& world)
{
    int32_t k = -1;
    const auto* key = ActiveKey<CGraphicTrackKey>(t, head.h, s, &k);
    const CSprite* sprite = key && Sprite_Exists(key->spriteIndex) ? Sprite_Get(key->spriteIndex) : nullptr;
    if (!sprite) return;
    const float frame = GraphicFrame(sprite, n, t->GetEffectiveKeyStore(), k, head, s);
    const Tint tint = NodeTint(c, n);
    float ox = static_cast<float>(sprite->xoffset), oy = static_cast<float>(sprite->yoffset);
    float xs = 1, ys = 1;
    if (sprite->NineSliceEnabled()) {
        // Nine slices keep their size: the node's scale leaves the matrix and becomes the draw's.
        const Matrix4& m = n->matrix;
        const float hx = std::sqrt(m[0] * m[0] + m[1] * m[1]), hy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
        if (hx == 0 || hy == 0) return;
        if (std::fabs(hx - 1) > 0.001f || std::fabs(hy - 1) > 0.001f) {
            Matrix4 w = world;
            w[0] /= hx, w[1] /= hx, w[4] /= hy, w[5] /= hy;
            GR_Matrix_Set(GR_MATRIX_WORLD, w);
            ox *= hx, oy *= hy, xs = hx, ys = hy;
        }
    }
    sprite->Draw(frame, ox + c.layer->xOffset, oy + c.layer->yOffset, xs, ys, 0, tint.colour, tint.alpha);
    GR_Matrix_Set(GR_MATRIX_WORLD, world);
}

// ---- sequence tracks ----------------------------------------------------------------------------

void DrawSequence(const DrawContext& c, const TrackEvalNode* n, const Head& head, const CSequence* s, bool skipOrigin, Matrix4 world)
{
    if (!s) return;
    if (!skipOrigin && (s->xorigin != 0 || s->yorigin != 0)) world = Matrix_Multiply(Matrix_Translation(-s->xorigin, -s->yorigin), world);
    DrawTracks(c, n, head, s->firstTrack, s, world);
}

// The nested sequence of the key under the head, at its local head, into the node's children.
void DrawNested(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const Head& head, const CSequence* s,
                const Matrix4& world)
{
    int32_t k = -1;
    const auto* key = ActiveKey<CSequenceTrackKey>(t, head.h, s, &k);
    const CSequence* q = key ? SequenceManager::GetSequence(key->sequenceIndex) : nullptr;
    if (!q || SequenceTrackStack::Contains(q)) return;  // a refused cycle has no nodes to show
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    KeyframeBase* kf = store->At(k);
    float span = kf->length;
    if (kf->stretch) span = (k + 1 < store->count ? store->At(k + 1)->frame : s->length) - kf->frame;
    const float whole = std::trunc(head.h);
    if (!(kf->frame <= whole && whole < kf->frame + span)) return;
    float rate = 1;
    if (s->playbackSpeed != 0) rate = s->playbackSpeedType == 0 ? q->playbackSpeed / s->playbackSpeed : q->playbackSpeed;
    if (n->valueFlags & 4) rate *= n->imagespeed;
    const float last = kf->frame + span - 1;
    Head local{(std::min(std::max(head.h, kf->frame), last) - kf->frame) * rate,
               (std::min(std::max(head.prev, kf->frame), last) - kf->frame) * rate, head.h < head.prev ? -1.0f : 1.0f};
    local.h = Sequence_LocalWrap(q, local.h, &local.direction);
    SequenceTrackStack::Push(kf);
    SequenceTrackStack::Push(const_cast<CSequenceTrackKey*>(key));
    SequenceTrackStack::Push(const_cast<CSequence*>(q));
    DrawSequence(c, n->firstChild, local, q, true, world);
    SequenceTrackStack::Pop();
    SequenceTrackStack::Pop();
    SequenceTrackStack::Pop();
}

// ---- instance tracks ----------------------------------------------------------------------------

void DrawInstances(const DrawContext& c, CSequenceBaseTrack* t, const Head& head, const CSequence* s, const Matrix4& world)
{
    int32_t k = -1;
    ActiveKey<CTrackKeyBase>(t, head.h, s, &k);
    if (k < 0 || !c.instance) return;
    KeyframeBase* kf = t->GetEffectiveKeyStore()->At(k);
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix4::Identity());  // driven instances draw in room coordinates
    SequenceTrackStack::Push(kf);
    if (kf->channels) {
        for (auto& entry : *kf->channels) {
            SequenceTrackStack::Push(static_cast<CTrackKeyBase*>(entry.value));
            auto found = c.instance->trackInstances.find(SequenceTrackStack::Path());
            if (found != c.instance->trackInstances.end() && found->second.instanceId >= 0)
                Instance_DrawForSequence(Instance_FindById(found->second.instanceId));
            SequenceTrackStack::Pop();
        }
    }
    SequenceTrackStack::Pop();
    GR_Matrix_Set(GR_MATRIX_WORLD, world);
}

// ---- particle tracks ----------------------------------------------------------------------------

// The track's particle system follows its current key: made from the key's system asset (updated
// and drawn only by the sequence), replaced when the key names another asset, gone when none does.
void DrawParticles(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const Head& head, const CSequence* s,
                   const Matrix4& world)
{
    const auto* key = ActiveKey<CParticleTrackKey>(t, head.h, s);
    const int32_t asset = key ? key->particleSystemIndex : -1;
    CSequenceInstance* inst = c.instance;
    if (!inst) return;
    int32_t& system = inst->trackParticleSystems.try_emplace(t->id, -1).first->second;
    auto last = inst->trackParticleKeys.find(t->id);
    if (last != inst->trackParticleKeys.end() && last->second != asset && system != -1) {
        ParticleSystem_Destroy(system);
        system = -1;
    }
    inst->trackParticleKeys[t->id] = asset;
    if (system == -1) {
        if (asset == -1 || !ParticleSystemAsset_Get(asset)) return;
        system = ParticleSystem_CreateFromAsset(asset, -1, true, nullptr);
        if (system == -1) return;
        ParticleSystem_SetAutoDraw(system, false);
        ParticleSystem_SetAutoUpdate(system, false);
    }
    const Tint tint = NodeTint(c, n);
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix_Multiply(Matrix_Translation(c.layer->xOffset, c.layer->yOffset), world));
    ParticleSystem_Draw(system, tint.colour, tint.alpha);
}

// ---- text tracks --------------------------------------------------------------------------------

void DrawText(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const Head& head, const CSequence* s)
{
    const auto* key = ActiveKey<CTextTrackKey>(t, head.h, s);
    if (!key || !key->text) return;
    const int32_t savedFont = GR_Text_GetFont();
    const uint32_t savedColour = GR_Draw_GetColour();
    const float savedAlpha = GR_Draw_GetAlpha();
    const Tint tint = NodeTint(c, n);
    GR_Text_SetFont(key->fontIndex);
    GR_Draw_SetColour(tint.colour);
    GR_Draw_SetAlpha(tint.alpha);
    const auto has = [&](int32_t property) { return (n->evaluatedMask & SequenceProperty_Bit(property)) != 0; };
    const bool framed = has(SEQPROP_FRAME_SIZE);
    const float width = framed ? n->frameSizeX : -1, height = framed ? n->frameSizeY : -1;
    const float characters = has(SEQPROP_CHARACTER_SPACING) ? n->characterSpacing : 0;
    TextLines lines;
    float laidWidth = 0, laidHeight = 0;
    GR_Text_Layout(key->text->c_str(), &lines, static_cast<int32_t>(width), static_cast<int32_t>(height), key->alignment, key->wrap,
                   characters, has(SEQPROP_LINE_SPACING) ? n->lineSpacing : 0, has(SEQPROP_PARAGRAPH_SPACING) ? n->paragraphSpacing : 0,
                   &laidWidth, &laidHeight);
    const float x = c.layer->xOffset, y = c.layer->yOffset;
    const auto draw = [&] { GR_Text_DrawLayout(x, y, lines, characters); };
    if (framed && key->wrap && (laidWidth > width + 2 || laidHeight > height + 2) && g_Clip.masking == 0) {
        // Text that overflows its frame is cut to it: the frame is the mask. (Inside a mask pass
        // the text joins that mask whole.)
        DrawClipped(
            [&] {
                GR_Draw_SetColour(0xFFFFFF);
                GR_Draw_SetAlpha(1);
                GR_Draw_Rectangle(x, y, x + width, y + height, false);
                GR_Draw_SetColour(tint.colour);
                GR_Draw_SetAlpha(tint.alpha);
            },
            draw);
    } else {
        draw();
    }
    GR_Text_SetFont(savedFont);
    GR_Draw_SetColour(savedColour);
    GR_Draw_SetAlpha(savedAlpha);
}

// ---- clip masks ---------------------------------------------------------------------------------

void DrawClipMask(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const Head& head, const CSequence* s,
                  const Matrix4& world)
{
    // The mask and subject tracks among the children, with their nodes (nodes go to the enabled
    // tracks that are not parameter tracks, in order).
    CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
    const TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
    const TrackEvalNode* node = n->firstChild;
    for (CSequenceBaseTrack* child = t->firstChild; child && node; child = child->next) {
        if ((child->type >= TRACK_REAL && child->type <= TRACK_STRING) || !child->IsEnabled()) continue;
        if (child->type == TRACK_CLIPMASK_MASK && !mask) mask = child, maskNode = node;
        if (child->type == TRACK_CLIPMASK_SUBJECT && !subject) subject = child, subjectNode = node;
        node = node->next;
    }
    if (!mask || !subject) return;
    const auto drawChildren = [&](CSequenceBaseTrack* part, const TrackEvalNode* partNode) {
        SequenceTrackStack::Push(part);
        DrawTracks(c, partNode->firstChild, head, part->firstChild, s, Matrix_Multiply(partNode->matrix, world));
        SequenceTrackStack::Pop();
        GR_Matrix_Set(GR_MATRIX_WORLD, world);
    };
    DrawClipped([&] { drawChildren(mask, maskNode); }, [&] { drawChildren(subject, subjectNode); });
}

// ---- the walk -----------------------------------------------------------------------------------

void DrawTracks(const DrawContext& c, const TrackEvalNode* n, const Head& head, CSequenceBaseTrack* first, const CSequence* s,
                const Matrix4& world)
{
    for (CSequenceBaseTrack* t = first; t; t = t->next) {
        if ((t->type >= TRACK_REAL && t->type <= TRACK_STRING) || !t->IsEnabled()) continue;
        const TrackEvalNode* node = n;
        if (n) n = n->next;
        if (!t->IsVisible() || t->type == TRACK_CLIPMASK_MASK || t->type == TRACK_CLIPMASK_SUBJECT || !node) continue;
        SequenceTrackStack::Push(t);
        const Matrix4 w = Matrix_Multiply(node->matrix, world);
        GR_Matrix_Set(GR_MATRIX_WORLD, w);
        switch (t->type) {
            case TRACK_GRAPHIC: DrawGraphic(c, node, t, head, s, w); break;
            case TRACK_SEQUENCE: DrawNested(c, node, t, head, s, w); break;
            case TRACK_CLIPMASK: DrawClipMask(c, node, t, head, s, w); break;
            case TRACK_INSTANCE: DrawInstances(c, t, head, s, w); break;
            case TRACK_TEXT: DrawText(c, node, t, head, s); break;
            case TRACK_PARTICLE: DrawParticles(c, node, t, head, s, w); break;
            default: break;
        }
        if (t->firstChild) DrawTracks(c, node->firstChild, head, t->firstChild, s, w);
        GR_Matrix_Set(GR_MATRIX_WORLD, world);
        SequenceTrackStack::Pop();
    }
}

}  // namespace

void Layer_DrawSequence(const CLayer* layer, const CLayerSequenceElement* element)
{
    auto* e = const_cast<CLayerSequenceElement*>(element);
    SequenceManager::UpdateInstance(e, true);
    CSequenceInstance* inst = SequenceManager::GetInstance(e->instanceIndex);
    const CSequence* s = inst && inst->activeTracks ? SequenceManager::GetSequence(inst->sequence) : nullptr;
    if (!s) return;
    const Matrix4 saved = GR_Matrix_Get(GR_MATRIX_WORLD);
    Matrix4 world = saved;
    if (e->x != 0 || e->y != 0 || e->angle != 0 || e->xScale != 1 || e->yScale != 1) {
        Matrix4 m = Matrix_Multiply(Matrix_Scale(e->xScale, e->yScale), Matrix_BuildRotationZ(e->angle));
        world = Matrix_Multiply(Matrix_Multiply(m, Matrix_Translation(e->x, e->y)), world);
    }
    const DrawContext c{layer, e, inst};
    SequenceTrackStack::Push(const_cast<CSequence*>(s));
    DrawSequence(c, inst->activeTracks, {inst->headPosition, inst->prevHeadPosition, inst->headDirection}, s, false, world);
    SequenceTrackStack::Pop();
    GR_Matrix_Set(GR_MATRIX_WORLD, saved);
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    if (argc != 1) {
        Error_Report("sequence_instance_exists() - wrong number of arguments");
        return;
    }
    const int32_t sequence = Arg_GetInt32(argc, args, 0);
    CLayerSet* room = CLayerManager::GetTargetRoom();
    if (!room) return;
    for (int32_t id : room->sequenceElementIds) {
        const CLayerElement* e = CLayerManager::GetElementFromID(room, id);
        if (e && e->kind == LAYER_ELEMENT_SEQUENCE && static_cast<const CLayerSequenceElement*>(e)->sequenceIndex == sequence) {
            RValue_FromBool(&result, true);
            return;
        }
    }
}
