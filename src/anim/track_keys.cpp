// Track keys: construction, data structs and the references keys hold for the collector.
#include "anim/track_keys.h"

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"

namespace {

// Builds the track keys, ties each to the data struct of its kind and tells the collector what a
// key refers to. A key's base constructor sets the object kind first, then the constructor of its
// own class binds the struct, so binding sees the fields at their defaults. Marking starts with
// the base class's Mark, and a key queues its own references only when that returns true. Real and
// colour keys share one helper for this, while a sequence key looks up its sequence itself.
bool MarkCurve(CTrackKeyBase* key, const TrackKeyCurve& curve, uint32_t* markBits, int bitCount)
{
    // The qualified name bypasses virtual dispatch: a plain key->Mark would land in the override
    // that called this helper and recurse without end.
    if (!key->CTrackKeyBase::Mark(markBits, bitCount)) return false;
    // Both curves are queued whatever curveEmbedded says, so the one not in use at the moment is
    // kept as well. Either can be null, as with curveIndex -1 or a key that has no embedded curve.
    GC_QueueMark(TrackKeyCurve_TableCurve(curve), false);
    GC_QueueMark(curve.embeddedCurve, false);
    return true;
}

}  // namespace

CAnimCurve* TrackKeyCurve_TableCurve(const TrackKeyCurve& curve) { return g_Sequences.curves.Get(curve.curveIndex); }

// Binds nothing itself; that is left to the constructor of each derived class.
CTrackKeyBase::CTrackKeyBase() { objectKind = OBJKIND_TRACK_KEY; }
void CTrackKeyBase::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::keyData); }

// A virtual call made in a constructor stops at the class under construction, and the qualified
// name spells that out. A class derived from this one would have to bind its own struct in its own
// constructor, as the keys here do.
CAudioTrackKey::CAudioTrackKey() { CAudioTrackKey::BindProperties(); }
void CAudioTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::audioKeyData); }

CBoolTrackKey::CBoolTrackKey() { CBoolTrackKey::BindProperties(); }
void CBoolTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::boolKeyData); }

// An embedded curve is in no table and belongs to its key alone.
TrackKeyCurve::~TrackKeyCurve()
{
    // Deleting null does nothing, so a key without an embedded curve needs no test.
    if (!GC_IsOn()) delete embeddedCurve;
}

CColorTrackKey::CColorTrackKey() { CColorTrackKey::BindProperties(); }
void CColorTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::colourKeyData); }
bool CColorTrackKey::Mark(uint32_t* markBits, int bitCount) { return MarkCurve(this, curve, markBits, bitCount); }

CGraphicTrackKey::CGraphicTrackKey() { CGraphicTrackKey::BindProperties(); }
void CGraphicTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::graphicKeyData); }

CInstanceTrackKey::CInstanceTrackKey() { CInstanceTrackKey::BindProperties(); }
void CInstanceTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::instanceKeyData); }

CMessageEventKey::CMessageEventKey() { CMessageEventKey::BindProperties(); }
void CMessageEventKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::messageKeyData); }

CMomentEventKey::CMomentEventKey()
{
    // This class does not override BindProperties, so it takes the base key's struct and adds its
    // script member by hand. A later virtual BindProperties call would bind the base struct alone
    // and not add "event".
    CTrackKeyBase::BindProperties();
    AddReal("event", -1, 0);
}

CParticleTrackKey::CParticleTrackKey() { CParticleTrackKey::BindProperties(); }
void CParticleTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::particleKeyData); }

CRealTrackKey::CRealTrackKey() { CRealTrackKey::BindProperties(); }
void CRealTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::realKeyData); }
bool CRealTrackKey::Mark(uint32_t* markBits, int bitCount) { return MarkCurve(this, curve, markBits, bitCount); }

CSequenceTrackKey::CSequenceTrackKey() { CSequenceTrackKey::BindProperties(); }
void CSequenceTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::sequenceKeyData); }
bool CSequenceTrackKey::Mark(uint32_t* markBits, int bitCount)
{
    if (!CTrackKeyBase::Mark(markBits, bitCount)) return false;
    // The sequence is looked up by index at each mark, so a changed sequenceIndex takes effect at
    // the next one.
    GC_QueueMark(SequenceManager::GetSequence(sequenceIndex), false);
    return true;
}

CSpriteFramesTrackKey::CSpriteFramesTrackKey() { CSpriteFramesTrackKey::BindProperties(); }
void CSpriteFramesTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::spriteFramesKeyData); }

CStringTrackKey::CStringTrackKey() { CStringTrackKey::BindProperties(); }
void CStringTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::stringKeyData); }

CTextTrackKey::CTextTrackKey() { CTextTrackKey::BindProperties(); }
void CTextTrackKey::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::textKeyData); }
