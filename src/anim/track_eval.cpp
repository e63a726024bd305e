// Track evaluation: the list walk that builds evaluation nodes and world matrices, parameter
// tracks written into nodes, combining a node with its parent, and the graphic, sequence and
// sprite-frames evaluations.
#include "anim/track_eval.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "anim/sequence_state.h"
#include "core/console.h"

namespace {

// Walks a list of sibling tracks depth first, giving each evaluated track a node that is kept
// between passes. For a re-evaluated node the order matters: parameter children write its fields,
// graphic or nested sequence origins join them, the local matrix is built, and then the parent's
// values are combined in. The product with the incoming world matrix serves the type hooks, nested
// sequences and child tracks, after which the old world is restored. The track stack, the visit
// budget and the reported faults are shared through g_Sequences, so each push needs its pop.
constexpr uint32_t kOriginBit = 1u << SEQPROP_ORIGIN;

// One accepted spelling of a property. Several entries may share an id, as rotation and
// image_angle do.
struct PropertyName {
    const char* name;
    int32_t id;
};
constexpr PropertyName kPropertyNames[] = {
    {"position", SEQPROP_POSITION},
    {"scale", SEQPROP_SCALE},
    {"gain", SEQPROP_GAIN},
    {"pitch", SEQPROP_PITCH},
    {"falloff", SEQPROP_FALLOFF},
    {"rotation", SEQPROP_ROTATION},
    {"image_angle", SEQPROP_ROTATION},
    {"blend_add", SEQPROP_BLEND_ADD},
    {"blend_multiply", SEQPROP_BLEND_MULTIPLY},
    {"image_blend", SEQPROP_BLEND_MULTIPLY},
    {"mask", SEQPROP_MASK},
    {"subject", SEQPROP_SUBJECT},
    {"origin", SEQPROP_ORIGIN},
    {"image_speed", SEQPROP_IMAGE_SPEED},
    {"image_index", SEQPROP_IMAGE_INDEX},
    {"frameSize", SEQPROP_FRAME_SIZE},
    {"frame_size", SEQPROP_FRAME_SIZE},
    {"characterSpacing", SEQPROP_CHARACTER_SPACING},
    {"character_spacing", SEQPROP_CHARACTER_SPACING},
    {"lineSpacing", SEQPROP_LINE_SPACING},
    {"line_spacing", SEQPROP_LINE_SPACING},
    {"paragraphSpacing", SEQPROP_PARAGRAPH_SPACING},
    {"paragraph_spacing", SEQPROP_PARAGRAPH_SPACING},
};

// The entries start out null, so each call site tests its entry first.
SequenceEvalHooks g_EvalHooks;

// A range test: it depends on the parameter types staying adjacent in the enum, with TRACK_REAL
// first and TRACK_STRING last.
bool IsParameterTrack(const CSequenceBaseTrack* t) { return t->type >= TRACK_REAL && t->type <= TRACK_STRING; }

// Channel `channel` of a parameter track as a number: a real track's channel, or a colour track's
// packed colour.
bool ChannelValue(CSequenceBaseTrack* t, int32_t channel, float head, float length, float* out)
{
    // Any type other than TRACK_REAL is cast to a colour track below, so the caller must pass one
    // of these two. ApplyParameter drops other types beforehand.
    if (t->type == TRACK_REAL) return static_cast<CSequenceRealTrack*>(t)->EvaluateChannel(channel, head, length, out);
    uint32_t packed = 0;
    // A colour track ignores the channel number, and a failed evaluation leaves *out as it was.
    if (!static_cast<CSequenceColorTrack*>(t)->EvaluateChannel(head, length, &packed)) return false;
    *out = static_cast<float>(packed);
    return true;
}

// A packed colour (red in bits 0-7, alpha in 24-31) from a parameter track into four floats.
void ColourValue(CSequenceBaseTrack* t, float head, float length, uint32_t preset, float rgba[4])
{
    // The preset remains when a real track has no value at the head: 0 adds nothing, and
    // 0xFFFFFFFF multiplies by one in all four channels.
    uint32_t packed = preset;
    if (t->type == TRACK_COLOUR) {
        static_cast<CSequenceColorTrack*>(t)->EvaluateChannel(head, length, &packed);
    } else {
        float v = 0;
        // The step through int64_t lets a negative value wrap, so -1 becomes 0xFFFFFFFF; casting a
        // negative float straight to uint32_t is undefined.
        if (static_cast<CSequenceRealTrack*>(t)->EvaluateChannel(0, head, length, &v)) packed = static_cast<uint32_t>(static_cast<int64_t>(v));
    }
    // 0xFF000080 gives red 128/255, about 0.502, then green 0, blue 0 and alpha 1.
    for (int b = 0; b < 4; ++b) rgba[b] = static_cast<float>(((packed >> (8 * b)) & 0xFFu) / 255.0);
}

// A parameter child written into the node's fields by its property id.
void ApplyParameter(CSequenceBaseTrack* owner, CSequenceBaseTrack* child, float head, float length, TrackEvalNode* n)
{
    // Values come from the end of the link chain, while the property id and the real-only test
    // below use the child itself. A source that is neither real nor colour counts as none.
    CSequenceBaseTrack* src = child->GetLinkChainEnd();
    if (!src || (src->type != TRACK_REAL && src->type != TRACK_COLOUR)) src = nullptr;
    const int32_t p = child->subType;
    const bool real = child->type == TRACK_REAL;
    // Without a source nothing is written and the node keeps its earlier field values. A null b
    // means the property has a single channel.
    auto two = [&](float* a, float* b) {
        if (src) {
            ChannelValue(src, 0, head, length, a);
            if (b) ChannelValue(src, 1, head, length, b);
        }
    };
    switch (p) {
        case SEQPROP_POSITION: two(&n->posx, &n->posy); break;
        case SEQPROP_SCALE: two(&n->scalex, &n->scaley); break;
        case SEQPROP_ROTATION: two(&n->rotation, nullptr); break;
        case SEQPROP_ORIGIN: two(&n->xorigin, &n->yorigin); break;
        case SEQPROP_BLEND_ADD:
            if (src) ColourValue(src, head, length, 0u, n->coloradd);
            break;
        case SEQPROP_BLEND_MULTIPLY:
            if (src) ColourValue(src, head, length, 0xFFFFFFFFu, n->colormultiply);
            break;
        case SEQPROP_GAIN:
        case SEQPROP_PITCH:
        case SEQPROP_FALLOFF:
        case SEQPROP_IMAGE_SPEED:
        case SEQPROP_IMAGE_INDEX:
        case SEQPROP_FRAME_SIZE:
        case SEQPROP_CHARACTER_SPACING:
        case SEQPROP_LINE_SPACING:
        case SEQPROP_PARAGRAPH_SPACING:
            if (!real) return;  // these take their values only from real tracks
            if (p == SEQPROP_GAIN) two(&n->gain, nullptr);
            else if (p == SEQPROP_PITCH) two(&n->pitch, nullptr);
            else if (p == SEQPROP_FALLOFF) two(&n->falloff, nullptr);
            else if (p == SEQPROP_IMAGE_INDEX) {
                two(&n->imageindex, nullptr);
                // Records that an image index track was applied; the flag is set even when there
                // is no source to read.
                n->valueFlags |= 8;
            } else if (p == SEQPROP_FRAME_SIZE) two(&n->frameSizeX, &n->frameSizeY);
            else if (p == SEQPROP_CHARACTER_SPACING) two(&n->characterSpacing, nullptr);
            else if (p == SEQPROP_LINE_SPACING) two(&n->lineSpacing, nullptr);
            else if (p == SEQPROP_PARAGRAPH_SPACING) two(&n->paragraphSpacing, nullptr);
            else {  // image speed, then the image frames advanced since the owner's key began
                two(&n->imagespeed, nullptr);
                n->valueFlags |= 4;
                // Stays -1 unless the owner is a graphic or instance track with a key under the
                // head.
                n->imagePosition = -1;
                if (src && (owner->type == TRACK_GRAPHIC || owner->type == TRACK_INSTANCE)) {
                    IKeyframeStore* store = owner->GetEffectiveKeyStore();
                    const int32_t k = store ? store->GetKeyframeIndexAt(head, length) : -1;
                    // Integrates the speed from the start of the owner's key to the head: for a
                    // key at frame 10 and a head at 25, over 10 to 25.
                    if (k >= 0) static_cast<CSequenceParameterTrack*>(src)->IntegrateChannel(0, store->At(k)->frame, head, &n->imagePosition);
                }
            }
            break;
        // Returning here skips the bit below, so the property does not count as evaluated and a
        // parent's bit for it is treated as the parent's alone.
        default: return;  // mask, subject and unknown names write nothing
    }
    n->evaluatedMask |= SequenceProperty_Bit(p);
}

// A re-evaluated node takes over what its parent evaluated and it did not, and scales or adds what
// both evaluated. Position, scale, rotation and origin combine through the matrices.
void CombineWithParent(TrackEvalNode* n, const TrackEvalNode* p)
{
    // With gain set on the parent only, its bit is in both masks and the value is copied. With
    // gain on both, 0.5 and 0.8 give 0.4. With gain on the node only, the product still uses
    // whatever the parent's field holds.
    const uint32_t both = p->evaluatedMask | n->evaluatedMask;
    const uint32_t only = p->evaluatedMask & ~n->evaluatedMask;
    // Storing the union lets this node's own children inherit values that came from further up.
    n->evaluatedMask = both;
    auto has = [&](int32_t id) { return (both & SequenceProperty_Bit(id)) != 0; };
    auto inherit = [&](int32_t id) { return (only & SequenceProperty_Bit(id)) != 0; };
    if (has(SEQPROP_BLEND_MULTIPLY))
        for (int c = 0; c < 4; ++c) n->colormultiply[c] = inherit(SEQPROP_BLEND_MULTIPLY) ? p->colormultiply[c] : n->colormultiply[c] * p->colormultiply[c];
    if (has(SEQPROP_BLEND_ADD))
        for (int c = 0; c < 4; ++c) n->coloradd[c] = inherit(SEQPROP_BLEND_ADD) ? p->coloradd[c] : n->coloradd[c] + p->coloradd[c];
    struct Scaled {
        int32_t id;
        float TrackEvalNode::*field;
    };
    // Member pointers let one loop apply the same copy-or-multiply rule to these four fields.
    static constexpr Scaled kScaled[] = {{SEQPROP_GAIN, &TrackEvalNode::gain},
                                         {SEQPROP_PITCH, &TrackEvalNode::pitch},
                                         {SEQPROP_FALLOFF, &TrackEvalNode::falloff},
                                         {SEQPROP_IMAGE_SPEED, &TrackEvalNode::imagespeed}};
    for (const Scaled& s : kScaled)
        if (has(s.id)) n->*s.field = inherit(s.id) ? p->*s.field : n->*s.field * p->*s.field;
    // Image indices are offsets, so they add: parent 2 and node 3 give 5.
    if (has(SEQPROP_IMAGE_INDEX)) n->imageindex = inherit(SEQPROP_IMAGE_INDEX) ? p->imageindex : n->imageindex + p->imageindex;
}

// The first key of the keyframe under the head, or null.
template <class K>
K* KeyAt(CSequenceBaseTrack* t, float head, float end, int32_t* index = nullptr)
{
    // The cast to K is unchecked, so K must be the key type of the track passed in. Without a
    // store or a keyframe under the head, *index becomes -1.
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    const int32_t k = store ? store->GetKeyframeIndexAt(head, end) : -1;
    if (index) *index = k;
    return k >= 0 ? static_cast<K*>(store->At(k)->FirstKeyBase()) : nullptr;
}

void EvaluateGraphicTrack(TrackEvalNode* n, CSequenceBaseTrack* t, CSequence* s, float head)
{
    // Reset first, so that each early return below leaves the node without a sprite.
    n->spriteIndex = -1;
    const CGraphicTrackKey* key = KeyAt<CGraphicTrackKey>(t, head, s->length);
    float xo = 0, yo = 0;
    if (!key || !g_EvalHooks.spriteOrigin || !g_EvalHooks.spriteOrigin(key->spriteIndex, &xo, &yo)) return;
    n->spriteIndex = key->spriteIndex;
    // Joins the sprite's origin to what an origin track may have written. Bits 1 and 2 of
    // valueFlags hold this back for x and y separately. It must happen before the matrix is built
    // from these fields.
    if (!(n->valueFlags & 1)) n->xorigin += xo;
    if (!(n->valueFlags & 2)) n->yorigin += yo;
}

// A nested sequence: in origin-only mode its origin joins the node's; in full mode its tracks are
// evaluated into the node's children at the local head of the key under the head.
void EvaluateSequenceTrack(const SequenceElementView& element, CSequenceInstance* instance, TrackEvalNode* n, Matrix4& world,
                           CSequenceBaseTrack* t, CSequence* s, float head, float prevHead, float direction, bool fullMode,
                           bool reevaluated, int32_t depth)
{
    n->sequenceID = -1;
    n->sequence = nullptr;
    IKeyframeStore* store = t->GetEffectiveKeyStore();
    if (!store || !s) return;
    int32_t first[2], last[2];
    // A negative playback speed reverses the direction in which keys are crossed.
    const float d = s->playbackSpeed < 0 ? -direction : direction;
    if (!store->GetKeysCrossed(s->loopmode, std::fabs(s->playbackSpeed), s->length, prevHead, head, d, first, last, false, false)) return;
    // The crossed keys come as up to two index ranges; a negative first index marks an unused one.
    for (int r = 0; r < 2; ++r) {
        if (first[r] < 0) continue;
        // A range may run downwards, as in 5 to 3, and both ends are included. The exit test
        // therefore sits at the end of the loop body, and a range of a single key runs once.
        const int32_t step = first[r] <= last[r] ? 1 : -1;
        for (int32_t i = first[r];; i += step) {
            KeyframeBase* k = store->At(i);
            auto* key = k ? static_cast<CSequenceTrackKey*>(k->FirstKeyBase()) : nullptr;
            CSequence* q = key ? SequenceManager::GetSequence(key->sequenceIndex) : nullptr;
            // A sequence already on the path contains itself: its inner copy is refused.
            if (q && fullMode && SequenceTrackStack::Contains(q)) {
                Sequence_ReportNesting(SequenceNestingFault::kCycle, q);
                // Clearing q skips this key only; the loop goes on with the remaining keys.
                q = nullptr;
            }
            if (q) {
                // Each nested sequence puts three entries on the stack, which count towards
                // kSequencePathLimit and are matched by the three pops below.
                SequenceTrackStack::Push(k);
                SequenceTrackStack::Push(key);
                SequenceTrackStack::Push(q);
                float duration = k->length;
                // A stretched key lasts until the next key, or until the sequence ends: a key at
                // 10 followed by one at 30 lasts 20 frames.
                if (k->stretch) duration = (i + 1 < store->count ? store->At(i + 1)->frame : s->length) - k->frame;
                const float j = std::trunc(head);
                // The crossed keys can include ones the head has already left, so only a key whose
                // span holds the whole-frame head is played. For a span of 10 to 30, a head of
                // 29.9 counts as 29 and is inside, while 30 is outside.
                if (k->frame <= j && j < k->frame + duration) {
                    if (!fullMode) {
                        if (!(n->valueFlags & 1)) n->xorigin += q->xorigin;
                        if (!(n->valueFlags & 2)) n->yorigin += q->yorigin;
                    } else if (depth < kSequenceNestingLimit) {
                        n->sequenceID = q->index;
                        n->sequence = q;
                        // Tells the collector about the new reference from the node to the
                        // sequence.
                        GC_WriteBarrier(n, q);
                        const float end = k->frame + duration;
                        // Both heads are clamped to the key's span before its start is subtracted.
                        // With a key at 10 lasting 20, a head of 15 and a previous head of 8
                        // become 5 and 0.
                        float local = std::fmin(std::fmax(head, k->frame), end) - k->frame;
                        float localPrev = std::fmin(std::fmax(prevHead, k->frame), end) - k->frame;
                        float rate = 1;
                        // Type 0 scales by the ratio of the two speeds: an inner 30 under an outer
                        // 60 gives 0.5, so local 5 becomes 2.5. Other types use the inner speed as
                        // the factor. An outer speed of 0 keeps the rate at 1 and avoids dividing
                        // by zero.
                        if (s->playbackSpeed != 0) rate = s->playbackSpeedType == 0 ? q->playbackSpeed / s->playbackSpeed : q->playbackSpeed;
                        local *= rate;
                        localPrev *= rate;
                        float q_dir = head < prevHead ? -1.0f : 1.0f;
                        // Only the current head is wrapped, not the previous one. A ping-pong wrap
                        // may replace the direction taken from the movement of the head.
                        local = Sequence_LocalWrap(q, local, &q_dir);
                        SequenceManager::EvaluateTrackList(element, q, instance, &n->firstChild, n, world, t, q->firstTrack, local, localPrev,
                                                           q_dir, reevaluated, depth + 1);
                    }
                }
                SequenceTrackStack::Pop();
                SequenceTrackStack::Pop();
                SequenceTrackStack::Pop();
            }
            if (i == last[r]) break;
        }
    }
}

}  // namespace

SequenceEvalHooks& Sequence_EvalHooks() { return g_EvalHooks; }

void Sequence_ReportNesting(SequenceNestingFault fault, const CSequence* sequence)
{
    if (!sequence) return;
    // One number per pair of sequence and fault: index 4 with kTooLarge gives 13. The factor 3
    // must grow if a fault with value 3 or more is added, or pairs would collide.
    const auto key = static_cast<int64_t>(sequence->index) * 3 + static_cast<int64_t>(fault);
    std::vector<int64_t>& reported = g_Sequences.nestingReported;
    if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
    reported.push_back(key);
    const char* name = sequence->name ? sequence->name->c_str() : "";
    if (fault == SequenceNestingFault::kCycle)
        OutputConsole->Output("Sequence \"%s\" contains itself through its sequence tracks; the inner copy is left out\n", name);
    else if (fault == SequenceNestingFault::kTooLarge)
        OutputConsole->Output("Sequence \"%s\" holds more than %d nested tracks and keys; the rest are left out\n", name,
                              kSequenceTreeLimit);
    else
        OutputConsole->Output("Sequence \"%s\" nests its tracks more than %d deep; the deeper tracks are left out\n", name,
                              kSequencePathLimit);
}

int32_t SequenceProperty_FromName(const char* name)
{
    if (!name) return SEQPROP_NONE;
    // Goes through the table in order and takes the first match, so the position of an entry
    // matters only if a name occurs twice.
    for (const PropertyName& p : kPropertyNames)
        if (strcasecmp(name, p.name) == 0) return p.id;
    return SEQPROP_NONE;
}

// ---- the track stack ------------------------------------------------------------------------------

void SequenceTrackStack::Push(QZObjectBase* obj) { g_Sequences.trackStack.push_back(obj); }
void SequenceTrackStack::Pop()
{
    if (!g_Sequences.trackStack.empty()) g_Sequences.trackStack.pop_back();
}
const std::vector<QZObjectBase*>& SequenceTrackStack::Path() { return g_Sequences.trackStack; }
bool SequenceTrackStack::Contains(const QZObjectBase* obj)
{
    // Compares addresses. The stack mixes tracks, keyframes, keys and sequences, and a sequence is
    // found only if that same object was pushed.
    return std::find(g_Sequences.trackStack.begin(), g_Sequences.trackStack.end(), obj) != g_Sequences.trackStack.end();
}
void SequenceTrackStack::Clear() { g_Sequences.trackStack.clear(); }
bool SequenceTrackStack::RoomBelow(const CSequence* played)
{
    // The track whose children are in question is already on the stack and counts as one of the
    // entries.
    if (g_Sequences.trackStack.size() < static_cast<size_t>(kSequencePathLimit)) return true;
    Sequence_ReportNesting(SequenceNestingFault::kTooDeep, played);
    return false;
}

// ---- matrices and wraps ---------------------------------------------------------------------------

Matrix4 Matrix_Translation(float x, float y)
{
    Matrix4 m = Matrix4::Identity();
    // Elements 12 and 13 hold the translation, so in a product the left matrix is applied to a
    // point first.
    m[12] = x;
    m[13] = y;
    return m;
}

Matrix4 Matrix_Scale(float x, float y)
{
    Matrix4 m = Matrix4::Identity();
    m[0] = x;
    m[5] = y;
    return m;
}

void TrackEvalNode_BuildMatrix(TrackEvalNode* node, float posx, float posy, float scalex, float scaley, float rotation, float xorigin,
                               float yorigin)
{
    // Builds on the matrix already in the node, so the caller must reset it to identity or
    // transforms pile up from pass to pass.
    Matrix4 m = node->matrix;
    // Moving the origin to zero first makes it the pivot of scale and rotation. With origin (8,8),
    // scale 2, no rotation and position (100,50), point (8,8) lands on (100,50) and (0,0) on
    // (84,34).
    if (xorigin != 0 || yorigin != 0) m = Matrix_Multiply(m, Matrix_Translation(-xorigin, -yorigin));
    m = Matrix_Multiply(m, Matrix_Scale(scalex, scaley));
    m = Matrix_Multiply(m, Matrix_BuildRotationZ(rotation));
    node->matrix = Matrix_Multiply(m, Matrix_Translation(posx, posy));
}

float Sequence_WrapFloat(float value, float length)
{
    // Written as a negation so that a NaN length also gives 0.
    if (!(length > 0)) return 0;
    float r = std::fmod(value, length);
    // fmod keeps the sign of the value: -3 in length 10 gives -3, which becomes 7 here.
    if (r < 0) r += length;
    // Adding the length to a tiny negative remainder can round up to the length itself, which lies
    // outside the range, so it becomes 0.
    return r >= length ? 0 : r;
}

float Sequence_LocalWrap(const CSequence* q, float n, float* direction)
{
    const float l = q->length;
    switch (q->loopmode) {
        case SEQ_LOOP_ONCE:
            // Playing once clamps to both ends and may rest exactly on the length, whereas the
            // loop mode turns the length into 0.
            if (n <= 0) return 0;
            return n > l ? l : n;
        case SEQ_LOOP:
            return n < 0 || n >= l ? Sequence_WrapFloat(n, l) : n;
        case SEQ_LOOP_PINGPONG:
            if (n < 0 || n >= l) {
                const float u = std::fabs(n);
                // k counts whole passes, and odd ones run backwards. With length 10, 13 gives k 1
                // and position 7 with direction -1; 23 gives k 2 and position 3 with direction 1.
                // Negative positions are mirrored first, so -3 becomes 3.
                const auto k = l > 0 ? static_cast<int64_t>(u / l) : 0;
                n = Sequence_WrapFloat(u, l);
                if (k % 2 != 0) {
                    n = l - n;
                    *direction = -1;
                } else {
                    *direction = 1;
                }
            }
            return n;
        default: return n;
    }
}

// ---- parameter tracks -----------------------------------------------------------------------------

void SequenceTrack_EvaluateParameterTracks(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node, uint32_t mask)
{
    // A set bit means a creation-only track has already supplied that property. Bits the parent
    // does not leave open are dropped, and the origin bit is always dropped because the origin is
    // zeroed below and has to be written afresh.
    uint32_t m = node->creationMask & mask & ~kOriginBit;
    node->creationMask = m;
    node->evaluatedMask = 0;
    node->valueFlags = 0;
    node->xorigin = node->yorigin = 0;
    for (CSequenceBaseTrack* c = track->firstChild; c; c = c->next) {
        if (!IsParameterTrack(c) || !c->IsEnabled()) continue;
        const uint32_t bit = SequenceProperty_Bit(c->subType);
        if (!c->creationOnly) {
            // A track that is not creation-only takes the property over, so its value is read
            // again in each evaluation.
            m &= ~bit;
        } else {
            // On the first pass the bit is clear, gets set, and the value is applied. On later
            // passes the bit is found set and the track is skipped, which leaves the first value
            // in the node.
            if (m & bit) continue;
            if (!(node->evaluatedMask & bit)) m |= bit;
            if (node->evaluatedMask & bit) continue;  // an earlier track of this pass set it
        }
        // Bool and string tracks take part in the mask handling above but have no value to write
        // to the node.
        if (c->type == TRACK_BOOL || c->type == TRACK_STRING) continue;
        ApplyParameter(track, c, head, length, node);
    }
    node->creationMask = m & mask & ~kOriginBit;
}

// ---- the list walk --------------------------------------------------------------------------------

void SequenceManager::EvaluateTrackList(const SequenceElementView& element, CSequence* sequence, CSequenceInstance* instance,
                                        TrackEvalNode** slot, TrackEvalNode* parentNode, Matrix4& world, CSequenceBaseTrack* parentTrack,
                                        CSequenceBaseTrack* first, float head, float prevHead, float direction, bool force, int32_t depth)
{
    // The object that will own new nodes: the parent node, or the instance for the top list. The
    // write barrier below needs it.
    QZObjectBase* container = parentNode ? static_cast<QZObjectBase*>(parentNode) : static_cast<QZObjectBase*>(instance);
    // Nested lists come with a parent node and so draw on the same budget instead of refilling it.
    if (!parentNode) g_Sequences.evalVisitsLeft = kSequenceTreeLimit;  // a new pass over the whole tree
    for (CSequenceBaseTrack* t = first; t; t = t->next) {
        if (IsParameterTrack(t) || !t->IsEnabled()) continue;
        TrackEvalNode* n = *slot;
        // At the node limit, nodes that exist already are still evaluated and only new ones are
        // refused. The visit limit stops both.
        const bool full = g_Sequences.evalVisitsLeft <= 0 || (!n && instance && instance->nodeCount >= kSequenceTreeLimit);
        if (full) {
            Sequence_ReportNesting(SequenceNestingFault::kTooLarge, SequenceManager::GetSequence(instance ? instance->sequence : -1));
            // Leaves before the push below, so the stack stays balanced.
            break;
        }
        --g_Sequences.evalVisitsLeft;
        SequenceTrackStack::Push(t);
        if (!n) {
            if (instance) ++instance->nodeCount;
            n = new TrackEvalNode();
            n->parent = parentNode;
            if (container) GC_WriteBarrier(container, n);
            *slot = n;
        }
        // Nodes are matched by position, so a node may have served another track before if tracks
        // were enabled, disabled or moved.
        n->track = t;
        bool reevaluated = false;
        if (force || n->lastHead != head) {
            // Leaves the child the properties its parent did not evaluate, plus those the parent
            // holds from creation-only tracks. If the parent evaluated gain from an ordinary
            // track, the gain bit is clear here.
            const uint32_t mask = parentNode ? (~parentNode->evaluatedMask | parentNode->creationMask) : 0xFFFFFFFFu;
            SequenceTrack_EvaluateParameterTracks(t, head, sequence ? sequence->length : 0, n, mask);
            n->lastHead = head;
            reevaluated = true;
        }
        if (t->type == TRACK_GRAPHIC && sequence) EvaluateGraphicTrack(n, t, sequence, head);
        else if (t->type == TRACK_SEQUENCE)
            EvaluateSequenceTrack(element, instance, n, world, t, sequence, head, prevHead, direction, false, reevaluated, depth);
        if (reevaluated) {
            n->matrix = Matrix4::Identity();
            TrackEvalNode_BuildMatrix(n, n->posx, n->posy, n->scalex, n->scaley, n->rotation, n->xorigin, n->yorigin);
            if (parentNode) {
                // The parent's matrix begins by subtracting its origin, and this adds it back, so
                // a child at (0,0) sits on the parent's origin point. Bit 1 of the parent track's
                // traits turns this off.
                if (!(parentTrack && (parentTrack->traits & 1)))
                    n->matrix = Matrix_Multiply(n->matrix, Matrix_Translation(parentNode->xorigin, parentNode->yorigin));
                CombineWithParent(n, parentNode);
            }
        }
        // The siblings that follow need the incoming matrix, so it is put back once this track's
        // subtree is done.
        const Matrix4 saved = world;
        world = Matrix_Multiply(n->matrix, world);
        // Holds pointers to the live world matrix and to this call's data, so a hook must not keep
        // it after returning.
        const TrackEvalArgs args{&element, sequence, instance, n, &world, t, head, prevHead, direction};
        switch (t->type) {
            case TRACK_AUDIO:
                if (g_EvalHooks.evaluateAudio) g_EvalHooks.evaluateAudio(args);
                break;
            case TRACK_SEQUENCE:
                EvaluateSequenceTrack(element, instance, n, world, t, sequence, head, prevHead, direction, true, reevaluated, depth);
                break;
            case TRACK_INSTANCE:
                if (g_EvalHooks.evaluateInstance) g_EvalHooks.evaluateInstance(args);
                break;
            case TRACK_PARTICLE:
                if (g_EvalHooks.evaluateParticle) g_EvalHooks.evaluateParticle(args);
                break;
            default: break;
        }
        // The children inherit from this node, so its re-evaluation is passed on as their force
        // flag even if their own last head is unchanged.
        if (t->firstChild && SequenceTrackStack::RoomBelow(SequenceManager::GetSequence(instance ? instance->sequence : -1)))
            EvaluateTrackList(element, sequence, instance, &n->firstChild, n, world, t, t->firstChild, head, prevHead, direction, reevaluated,
                              depth);
        world = saved;
        // Advances only past evaluated tracks; parameter tracks and disabled ones use up no node.
        slot = &n->next;
        SequenceTrackStack::Pop();
    }
}

// ---- sprite frames --------------------------------------------------------------------------------

float SpriteFramesTrack_GetImageIndex(CSequenceSpriteFramesTrack* track, float x)
{
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = track->keyframes;
    int32_t r = -1;
    for (int32_t i = 0; i < store->count; ++i)
        if (store->At(i)->frame <= x && x < store->SpanEnd(i)) {
            r = i;
            break;
        }
    if (r < 0) return -1;
    const Keyframe<CSpriteFramesTrackKey>* kr = store->At(r);
    const Keyframe<CSpriteFramesTrackKey>* kq = r + 1 < store->count ? store->At(r + 1) : nullptr;
    const CSpriteFramesTrackKey* a = kr->FirstKey();
    const CSpriteFramesTrackKey* b = kq ? kq->FirstKey() : nullptr;
    // A keyframe without a key borrows the image of the next keyframe, and gives -1 if that has
    // none either.
    if (!a) return b ? static_cast<float>(b->imageIndex) : -1.0f;
    const auto ia = static_cast<float>(a->imageIndex);
    // With image 0 at frame 0 and image 4 at frame 10, x = 5 gives 2.
    if (b) return ia + (x - kr->frame) / (kq->frame - kr->frame) * (static_cast<float>(b->imageIndex) - ia);
    float e = kr->frame + kr->length;
    // With no next key, the index rises by one over the key's own length: image 4 at frame 10 with
    // length 2 gives 4.5 at x = 11. A zero length counts as one frame to avoid dividing by zero.
    if (e == kr->frame) e = kr->frame + 1;
    return ia + (x - kr->frame) / (e - kr->frame);
}
