// The data structs of track keys ("SequenceKeyframeData" and one per key class): "channel" first,
// then the fields of the key class. Writes change fields only (no new stamp, no re-sorting).
#include <cmath>
#include <string>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_properties_common.h"
#include "anim/track_keys.h"
#include "core/value_convert.h"

using namespace SequenceProps;

namespace {

// Binds the data fields of the track key classes to script names, through row tables that each
// begin with the shared channel row. The setters with checks finish them before storing, so a
// rejected value leaves the key as it was. Real and colour keys carry a plain value and possibly a
// curve: writing the value drops the curve, while writing a curve replaces the former one and
// leaves the value. Sequences and table curves are stored by index and looked up on reading. The
// casts are unchecked, so a table fits only its own key class.
template <class K, OwnedText K::*Field>
void GetString(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) GetText(out, static_cast<K*>(o)->*Field);
}
template <class K, OwnedText K::*Field>
void SetString(QZObjectBase* o, const RValue* v, int index)
{
    if (Scalar(index)) static_cast<K*>(o)->*Field = TextOf(v);
}

// ---- curves of real and colour keys ----

void DropCurve(TrackKeyCurve& c)
{
    // All three fields are reset together, so neither an embedded curve nor a table index remains.
    // The curve object itself is not deleted here.
    c.curveEmbedded = false;
    c.embeddedCurve = nullptr;
    c.curveIndex = -1;
}

template <class K>
void GetCurve(QZObjectBase* o, RValue* out, int index)
{
    if (!Scalar(index)) return;
    const TrackKeyCurve& c = static_cast<K*>(o)->curve;
    // An embedded curve takes precedence; the table is consulted only when there is none.
    SetObject(out, c.curveEmbedded && c.embeddedCurve ? c.embeddedCurve : TrackKeyCurve_TableCurve(c));
}
template <class K>
void SetCurve(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    auto* key = static_cast<K*>(o);
    auto* curve = static_cast<CAnimCurve*>(ObjectOfKind(v, OBJKIND_ANIMCURVE));
    // Only values that are not objects are tried as a table index. An object of the wrong kind
    // therefore ends in the error below and is not read as a number.
    if (!curve && RValue_GetKind(v) != KIND_OBJECT) curve = AnimCurve_Get(RValue_ToInt32(v));
    if (!curve) {
        Error_Report("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    TrackKeyCurve& c = key->curve;
    // Clearing first means that exactly one of the two forms is set afterwards.
    DropCurve(c);
    // Index -1 means the curve has no table slot, so the key must hold the pointer. A curve in
    // slot 5 is stored as curveIndex 5 with no pointer.
    if (curve->index == -1) {
        c.curveEmbedded = true;
        c.embeddedCurve = curve;
    } else {
        c.curveIndex = curve->index;
    }
    GC_WriteBarrier(key, curve);
}

// ---- real keys ----

void GetRealValue(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, static_cast<CRealTrackKey*>(o)->value);
}
void SetRealValue(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    auto* key = static_cast<CRealTrackKey*>(o);
    key->value = static_cast<float>(RValue_ToReal(v));
    // The curve has to go, or the key would still carry it beside the new value.
    DropCurve(key->curve);
}

// ---- colour keys: [alpha, red, green, blue] from bits 24-31, 0-7, 8-15, 16-23 ----

constexpr int kColourShift[4] = {24, 0, 8, 16};

// The low 8 bits of component x 255, truncated toward zero (1.5 gives 126).
uint32_t ColourByte(double x)
{
    // Negative input wraps as well: -0.5 gives -127.5, truncated to -127, whose low 8 bits are
    // 129.
    const double scaled = std::trunc(x * 255.0);
    // NaN and infinity have no integer value, and casting them would be undefined.
    if (!std::isfinite(scaled)) return 0;
    // The remainder keeps huge numbers within the range of the 64-bit cast. 4294967296 is a
    // multiple of 256, so the low 8 bits do not change.
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(scaled, 4294967296.0))) & 0xFFu;
}

void GetColour(QZObjectBase* o, RValue* out, int index)
{
    // Unsigned, so that shifting the alpha down brings in no sign bits.
    const auto packed = static_cast<uint32_t>(static_cast<CColorTrackKey*>(o)->colour);
    // 0x4000FF00 reads as alpha 64/255, red 0, green 1, blue 0.
    GetArray(out, index, 4, [&](RValue* e, int32_t i) { RValue_FromReal(e, ((packed >> kColourShift[i]) & 0xFFu) / 255.0); });
}
void SetColour(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    auto* key = static_cast<CColorTrackKey*>(o);
    if (RValue_GetKind(v) == KIND_ARRAY) {
        const RefDynamicArrayOfRValue* a = v->arr;
        if (!a || Array_Length(a) != 4 || !a->items) {
            Error_Report("Invalid array passed to color property");
            return;
        }
        // The array [1, 1, 0, 0] packs to 0xFF0000FF, opaque red.
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i) packed |= ColourByte(RValue_ToReal(&a->items[i])) << kColourShift[i];
        key->colour = static_cast<int32_t>(packed);
    } else {
        // A number is stored as it is, with red in bits 0-7. The packed number that evaluation
        // nodes accept has red in bits 16-23, so the two are not interchangeable.
        key->colour = RValue_ToInt32(v);
    }
    DropCurve(key->curve);
}

// ---- sequence keys ----

void GetKeySequence(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) SetObject(out, SequenceManager::GetSequence(static_cast<CSequenceTrackKey*>(o)->sequenceIndex));
}
void SetKeySequence(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    auto* s = static_cast<CSequence*>(ObjectOfKind(v, OBJKIND_SEQUENCE));
    // As with curves, a number is tried as an index, but an object of another kind is refused.
    if (!s && RValue_GetKind(v) != KIND_OBJECT) s = SequenceManager::GetSequence(RValue_ToInt32(v));
    if (!s) {
        Error_Report("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    // The key stores no pointer to the sequence, so no write barrier is needed.
    static_cast<CSequenceTrackKey*>(o)->sequenceIndex = s->index;
}

// ---- message keys ----

void GetEvents(QZObjectBase* o, RValue* out, int index)
{
    const auto& events = static_cast<CMessageEventKey*>(o)->events;
    GetArray(
        out, index, static_cast<int32_t>(events.size()),
        [&](RValue* e, int32_t i) { RValue_InitString(e, events[static_cast<size_t>(i)].c_str()); },
        "Trying to access entry %d in an array with %d elements");
}
void SetEvents(QZObjectBase* o, const RValue* v, int index)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Error_Report("Can't currently set an individual element of the events property");
        return;
    }
    // A value that is not an array is ignored without a message, unlike a wrong entry inside one.
    if (RValue_GetKind(v) != KIND_ARRAY || !v->arr) return;
    const RefDynamicArrayOfRValue* a = v->arr;
    const int32_t n = Array_Length(a);
    // An array of length 0 needs no item storage; it passes and clears the events.
    if (n > 0 && !a->items) {
        Error_Report("Invalid array passed to events property");
        return;
    }
    // Collected apart, so that a wrong entry halfway through leaves the key's events unchanged.
    std::vector<std::string> texts;
    for (int32_t i = 0; i < n; ++i) {
        if (RValue_GetKind(&a->items[i]) != KIND_STRING || !a->items[i].str) {
            Error_Report("Entry %d in array passed to events property is not a string", i);
            return;
        }
        texts.emplace_back(RValue_GetCString(&a->items[i]));
    }
    static_cast<CMessageEventKey*>(o)->events = std::move(texts);
}

// ---- text keys: horizontal alignment in bits 0-7, vertical in bits 8-15 ----

void GetAlignH(QZObjectBase* o, RValue* out, int index)
{
    // An alignment of 0x0201 reads as 1 here and as 2 in GetAlignV.
    if (Scalar(index)) SetInt32(out, static_cast<CTextTrackKey*>(o)->alignment & 0xFF);
}
void SetAlignH(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    int32_t& a = static_cast<CTextTrackKey*>(o)->alignment;
    // Replaces the low byte and keeps the rest: writing 2 to 0x0201 gives 0x0202.
    a = (a & ~0xFF) | (RValue_ToInt32(v) & 0xFF);
}
void GetAlignV(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) SetInt32(out, static_cast<CTextTrackKey*>(o)->alignment >> 8);
}
void SetAlignV(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    int32_t& a = static_cast<CTextTrackKey*>(o)->alignment;
    // Masked before the shift, so the vertical part stays within 8 bits: 300 is stored as 44. The
    // horizontal byte is kept.
    a = (a & 0xFF) | ((RValue_ToInt32(v) & 0xFF) << 8);
}

// The field belongs to the common base class, so the same row works in the table of every key
// class.
#define CHANNEL_ROW                                                                     \
    {                                                                                   \
        "channel", GetField<&CTrackKeyBase::channel>, SetField<&CTrackKeyBase::channel> \
    }
// Reads and writes go straight to the field, with no further step such as dropping a curve.
#define INT_ROW(name, K, field)                        \
    {                                                  \
        name, GetField<&K::field>, SetField<&K::field> \
    }

using Row = QZObjectBase::BuiltinMemberRow;
const Row kKeyRows[] = {CHANNEL_ROW};
const Row kAudioRows[] = {CHANNEL_ROW, INT_ROW("soundIndex", CAudioTrackKey, soundIndex),
                          INT_ROW("emitterIndex", CAudioTrackKey, emitterIndex), INT_ROW("playbackMode", CAudioTrackKey, playbackMode)};
const Row kBoolRows[] = {CHANNEL_ROW, {"value", GetField<&CBoolTrackKey::value>, SetField<&CBoolTrackKey::value>}};
// Both spellings share one getter and setter. The curve functions are instantiated per key class,
// because the cast must name the class that holds the `curve` member.
const Row kColourRows[] = {CHANNEL_ROW,
                           {"color", GetColour, SetColour},
                           {"colour", GetColour, SetColour},
                           {"curve", GetCurve<CColorTrackKey>, SetCurve<CColorTrackKey>}};
const Row kGraphicRows[] = {CHANNEL_ROW, INT_ROW("spriteIndex", CGraphicTrackKey, spriteIndex)};
const Row kInstanceRows[] = {CHANNEL_ROW, INT_ROW("objectIndex", CInstanceTrackKey, objectIndex)};
const Row kMessageRows[] = {CHANNEL_ROW, {"events", GetEvents, SetEvents}};
const Row kParticleRows[] = {CHANNEL_ROW, INT_ROW("particleSystemIndex", CParticleTrackKey, particleSystemIndex)};
const Row kRealRows[] = {CHANNEL_ROW, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve<CRealTrackKey>, SetCurve<CRealTrackKey>}};
const Row kSequenceRows[] = {CHANNEL_ROW, {"sequence", GetKeySequence, SetKeySequence}};
const Row kSpriteFramesRows[] = {CHANNEL_ROW, INT_ROW("imageIndex", CSpriteFramesTrackKey, imageIndex)};
const Row kStringRows[] = {
    CHANNEL_ROW, {"value", GetString<CStringTrackKey, &CStringTrackKey::value>, SetString<CStringTrackKey, &CStringTrackKey::value>}};
const Row kTextRows[] = {CHANNEL_ROW,
                         {"text", GetString<CTextTrackKey, &CTextTrackKey::text>, SetString<CTextTrackKey, &CTextTrackKey::text>},
                         {"wrap", GetField<&CTextTrackKey::wrap>, SetField<&CTextTrackKey::wrap>},
                         {"alignmentV", GetAlignV, SetAlignV},
                         {"alignmentH", GetAlignH, SetAlignH},
                         INT_ROW("fontIndex", CTextTrackKey, fontIndex)};

}  // namespace

// The name must be a string literal, since it is joined with "Prototype" at compile time:
// "SequenceKeyframeData" gives "SequenceKeyframeDataPrototype". `rows` must be the array itself
// for RowCount to count it.
#define KEY_TYPE(var, name, rows) \
    SequenceStructType var { name, name "Prototype", rows, RowCount(rows), nullptr }
namespace SequenceStructs {
KEY_TYPE(keyData, "SequenceKeyframeData", kKeyRows);
KEY_TYPE(audioKeyData, "SequenceAudioKeyframeData", kAudioRows);
KEY_TYPE(boolKeyData, "SequenceBoolKeyframeData", kBoolRows);
KEY_TYPE(colourKeyData, "SequenceColourKeyframeData", kColourRows);
KEY_TYPE(graphicKeyData, "SequenceGraphicKeyframeData", kGraphicRows);
KEY_TYPE(instanceKeyData, "SequenceInstanceKeyframeData", kInstanceRows);
KEY_TYPE(messageKeyData, "SequenceMessageEventKeyframeData", kMessageRows);
KEY_TYPE(particleKeyData, "SequenceParticleKeyframeData", kParticleRows);
KEY_TYPE(realKeyData, "SequenceRealKeyframeData", kRealRows);
KEY_TYPE(sequenceKeyData, "SequenceSequenceKeyframeData", kSequenceRows);
KEY_TYPE(spriteFramesKeyData, "SequenceSpriteFramesKeyframeData", kSpriteFramesRows);
KEY_TYPE(stringKeyData, "SequenceStringKeyframeData", kStringRows);
KEY_TYPE(textKeyData, "SequenceTextKeyframeData", kTextRows);
}  // namespace SequenceStructs
