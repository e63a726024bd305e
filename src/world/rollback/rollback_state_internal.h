#pragma once
// Shared pieces of the rollback state's writer, reader and entry points: the state writer and
// reader classes and the random-state fields.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/rvalue.h"
#include "script/random.h"
#include "world/instances/instance.h"
#include "world/rollback/rollback_state_io.h"

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

namespace rollback_io {

// The walk named in the report of a state nested too deep.
constexpr const char* kStateWalk = "Rollback state";

// Instance flag bits that describe the instance's place in the room, not its state.
constexpr uint32_t kUnsavedFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE;

// Arrays and objects nested deeper than VALUE_MAX_DEPTH are reported (core/value_depth.h) and fail
// the write or the read.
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
    int32_t depth_ = 0;  // arrays and objects being written (core/value_depth.h)
};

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
    int32_t depth_ = 0;  // arrays and objects being read (core/value_depth.h)
};

// The random generator's words, index and seed, after a state's instances and input.
bool WriteRandom(ByteWriter& out);
bool ReadRandom(ByteReader& in, RandomState* random);

// Reads a state's instance count and records into the current room (an id list names the
// instances kept from before).
bool ReadInstances(ByteReader& in, const int32_t* idList, int32_t idCount);

}  // namespace rollback_io
