// Sequence elements on layers: drawn by the sequence system once it exists; and
// sequence_instance_exists.
#include "world/sequence_draw.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/layer.h"
#include "world/room_draw.h"

using namespace layersys;

// Sequences are not part of this build: an element has no sequence instance to draw.
void Layer_DrawSequence(const CLayer*, const CLayerSequenceElement*) {}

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
