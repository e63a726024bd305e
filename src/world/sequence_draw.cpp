// Sequence elements on layers: the tracks of the element's sequence instance drawn under the
// transforms its evaluation computed (graphic tracks as sprite frames, instance tracks as the
// instances the sequence drives); and sequence_instance_exists.
#include "world/sequence_draw.h"

#include <algorithm>
#include <cmath>

#include "anim/sequence.h"
#include "anim/track_eval.h"
#include "core/rvalue.h"
#include "gfx/sprite.h"
#include "gfx/view_state.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/instance.h"
#include "world/instance_table.h"
#include "world/layer.h"
#include "world/room_draw.h"
#include "world/sequence_player.h"

using namespace layersys;

namespace {

// Holds what stays the same through the recursive walk over one element's tracks. The head is
// copied from the instance once, so each track looks up its key at the same position.
struct DrawContext {
    const CLayer* layer;
    const CLayerSequenceElement* element;
    CSequenceInstance* instance;
    float head, prevHead;
};

// Scales one 8-bit channel of the element's blend by the evaluated factor plus offset: 0.5 and
// 0.25 on 200 give 150. The clamp comes before the cast because a float outside the range of
// uint8_t has no defined conversion; 1 and 0.5 on 200 make 300, stored as 255.
uint8_t Channel(float multiply, float add, uint32_t element)
{
    return static_cast<uint8_t>(std::clamp((multiply + add) * static_cast<float>(element), 0.0f, 255.0f));
}

void DrawGraphic(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* t, const CSequence* s)
{
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    // An index of -1 means no key lies under the head. The sprite then stays null and nothing is
    // drawn, as for a key whose sprite no longer exists.
    const int32_t k = store ? store->GetKeyframeIndexAt(c.head, s->length) : -1;
    const auto* key = k >= 0 ? static_cast<CGraphicTrackKey*>(store->At(k)->FirstKeyBase()) : nullptr;
    const CSprite* sprite = key && Sprite_Exists(key->spriteIndex) ? Sprite_Get(key->spriteIndex) : nullptr;
    if (!sprite) return;
    float frame = 0;
    // Sprites with fewer than two frames keep frame 0, which also keeps a zero count out of the
    // modulo below.
    if (sprite->frames >= 2) {
        if (n->valueFlags & 8) {
            frame = std::clamp(n->imageindex, 0.0f, static_cast<float>(sprite->frames - 1));
        } else {
            const KeyframeBase* kf = store->At(k);
            // The distance from the key's start, with the head held inside the key's span: for a
            // key at 10 lasting 5, head 12 gives 2 and head 20 gives 5.
            const float e = std::min(std::max(c.head, kf->frame), kf->frame + store->GetKeyDuration(k, s->length)) - kf->frame;
            float rate = 1;
            // The rate turns head distance into sprite frames. A per-second sprite speed of 15 in
            // a sequence of speed 60 gives 0.25, so 8 units into the key show frame 2. A sprite
            // speed of 0 leaves the rate at 1.
            if (sprite->playbackSpeed != 0)
                rate = sprite->playbackSpeedType == SPRITE_SPEED_PER_SECOND && s->playbackSpeed != 0 ? sprite->playbackSpeed / s->playbackSpeed
                                                                                                       : sprite->playbackSpeed;
            float d = rate * e;
            if ((n->valueFlags & 4) && n->imagePosition >= 0) d = n->imagePosition * rate;
            const auto whole = static_cast<int64_t>(d);
            // Wraps in both directions: C++ remainders keep the sign, so the count is added before
            // the second modulo. With 4 frames, -1 becomes 3 and 5 becomes 1.
            frame = static_cast<float>(((whole % sprite->frames) + sprite->frames) % sprite->frames);
        }
    }
    const uint32_t b = c.element->blend;
    // Array index 0 goes with the lowest byte of the blend and index 2 with the third. Index 3 is
    // alpha, which is scaled by the element's own alpha instead.
    const uint32_t colour = Channel(n->colormultiply[2], n->coloradd[2], (b >> 16) & 0xFF) << 16 |
                            Channel(n->colormultiply[1], n->coloradd[1], (b >> 8) & 0xFF) << 8 |
                            Channel(n->colormultiply[0], n->coloradd[0], b & 0xFF);
    const float alpha = std::clamp((n->colormultiply[3] + n->coloradd[3]) * c.element->alpha, 0.0f, 1.0f);
    // Scale 1 and angle 0 are passed because DrawTracks has already put the track's placement into
    // the world matrix.
    sprite->Draw(frame, static_cast<float>(sprite->xoffset) + c.layer->xOffset, static_cast<float>(sprite->yoffset) + c.layer->yOffset, 1, 1,
                 0, colour, alpha);
}

void DrawInstances(const DrawContext& c, CSequenceBaseTrack* t, const CSequence* s)
{
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    const int32_t k = store ? store->GetKeyframeIndexAt(c.head, s->length) : -1;
    if (k < 0) return;
    KeyframeBase* kf = store->At(k);
    const Matrix4 saved = GR_Matrix_Get(GR_MATRIX_WORLD);
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix4::Identity());  // driven instances draw in room coordinates
    // The stack's path is the key into trackInstances, so the key and then the channel are pushed
    // on top of the sequence and tracks already there. Each push needs its pop, or the paths of
    // later channels and tracks would not match their entries.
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
    GR_Matrix_Set(GR_MATRIX_WORLD, saved);
}

// Walks two lists in step: the tracks, and the evaluation nodes made for some of them. Children
// are drawn by recursion under their parent's matrix.
void DrawTracks(const DrawContext& c, const TrackEvalNode* n, CSequenceBaseTrack* first, const CSequence* s, const Matrix4& world)
{
    for (CSequenceBaseTrack* t = first; t; t = t->next) {
        // These tracks are passed over without using up a node, so the test has to come before the
        // node list moves on.
        if ((t->type >= TRACK_REAL && t->type <= TRACK_STRING) || !t->IsEnabled()) continue;
        const TrackEvalNode* node = n;
        // A hidden or clip-mask track still uses up its node, so the list moves before the
        // visibility test. With A shown, B disabled, C hidden and D shown, the nodes belong to A,
        // C and D; moving later would hand C's node to D.
        if (n) n = n->next;
        if (!t->IsVisible() || t->type == TRACK_CLIPMASK_MASK || t->type == TRACK_CLIPMASK_SUBJECT || !node) continue;
        SequenceTrackStack::Push(t);
        const Matrix4 w = Matrix_Multiply(node->matrix, world);
        GR_Matrix_Set(GR_MATRIX_WORLD, w);
        // Other track types draw nothing themselves, but their children are still drawn under
        // their matrix.
        if (t->type == TRACK_GRAPHIC) DrawGraphic(c, node, t, s);
        else if (t->type == TRACK_INSTANCE) DrawInstances(c, t, s);
        if (t->firstChild) DrawTracks(c, node->firstChild, t->firstChild, s, w);
        SequenceTrackStack::Pop();
    }
}

}  // namespace

void Layer_DrawSequence(const CLayer* layer, const CLayerSequenceElement* element)
{
    auto* e = const_cast<CLayerSequenceElement*>(element);
    // The update comes before the instance is looked up, so the tracks and head read below are
    // those it leaves behind.
    SequenceManager::UpdateInstance(e, true);
    CSequenceInstance* inst = SequenceManager::GetInstance(e->instanceIndex);
    const CSequence* s = inst && inst->activeTracks ? SequenceManager::GetSequence(inst->sequence) : nullptr;
    if (!s) return;
    const Matrix4 saved = GR_Matrix_Get(GR_MATRIX_WORLD);
    Matrix4 world = saved;
    // Scale comes first, then rotation, then the move to the element's position, and last the
    // matrix already in force.
    if (e->x != 0 || e->y != 0 || e->angle != 0 || e->xScale != 1 || e->yScale != 1) {
        Matrix4 m = Matrix_Multiply(Matrix_Scale(e->xScale, e->yScale), Matrix_BuildRotationZ(e->angle));
        world = Matrix_Multiply(Matrix_Multiply(m, Matrix_Translation(e->x, e->y)), world);
    }
    // Multiplied in front, so the origin is taken off before scaling and turning and lands on the
    // element's position. With origin (50, 20), scale 2, no angle and the element at (300, 100),
    // point (50, 20) goes to (300, 100) and (60, 20) to (320, 100).
    if (s->xorigin != 0 || s->yorigin != 0) world = Matrix_Multiply(Matrix_Translation(-s->xorigin, -s->yorigin), world);
    const DrawContext c{layer, e, inst, inst->headPosition, inst->prevHeadPosition};
    SequenceTrackStack::Push(const_cast<CSequence*>(s));
    DrawTracks(c, inst->activeTracks, s->firstTrack, s, world);
    SequenceTrackStack::Pop();
    GR_Matrix_Set(GR_MATRIX_WORLD, saved);
}

// The argument is matched against the sequence index of each sequence element in the target room,
// not against element ids. The answer stays false for a wrong argument count or when there is no
// target room.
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
