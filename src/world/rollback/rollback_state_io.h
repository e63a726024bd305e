#pragma once
// The byte form of rollback states: a writer of values, objects and instance records, and a reader
// that puts them back into the room or into free-standing records (the summary and the state
// comparison read those).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rvalue.h"
#include "world/instances/instance.h"

class QZObjectBase;

namespace rollback_io {

// Reference markers before an array's or an object's content.
enum ReferenceMarker : uint8_t { MARKER_NEW = 0, MARKER_SEEN = 1, MARKER_SELF = 2, MARKER_ANONYMOUS = 3 };

// Little-endian fields appended to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    template <typename T>
    void Put(T v)
    {
        const size_t at = out_.size();
        out_.resize(at + sizeof v);
        std::memcpy(out_.data() + at, &v, sizeof v);
    }
    void Text(const char* text)
    {
        const size_t n = std::strlen(text) + 1;
        out_.insert(out_.end(), text, text + n);
    }
    size_t Size() const { return out_.size(); }
    void PatchS32(size_t at, int32_t v) { std::memcpy(out_.data() + at, &v, sizeof v); }
    std::vector<uint8_t>& Bytes() { return out_; }

private:
    std::vector<uint8_t>& out_;
};

// Little-endian fields read from a byte block; a read past the end fails and leaves ok() false.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    bool Get(T* v)
    {
        if (size_ - pos_ < sizeof *v) return ok_ = false;
        std::memcpy(v, data_ + pos_, sizeof *v);
        pos_ += sizeof *v;
        return true;
    }
    // A text up to its zero byte (not copied: it points into the block).
    bool Text(const char** text)
    {
        const void* end = pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
        if (!end) return ok_ = false;
        *text = reinterpret_cast<const char*>(data_ + pos_);
        pos_ = static_cast<size_t>(static_cast<const uint8_t*>(end) - data_) + 1;
        return true;
    }
    bool Bytes(uint8_t* out, size_t n)
    {
        if (size_ - pos_ < n) return ok_ = false;
        if (n) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool ok() const { return ok_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// An instance record as read, apart from any room: the built-in fields and the variables (sorted by
// id as written). The summary and the state comparison read these.
struct RecordVariable {
    std::string name;
    int32_t id = -1;
    RValue value{};
};
struct InstanceImage {
    uint32_t flags = 0;
    int32_t objectIndex = 0, spriteIndex = -1;
    float sequencePos = 0, lastSequencePos = 0, sequenceDir = 0;
    float imageIndex = 0, imageSpeed = 0, xscale = 0, yscale = 0, angle = 0, alpha = 0;
    uint32_t blend = 0;
    int32_t maskIndex = -1;
    float depth = 0;
    float x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0, friction = 0, gravityDirection = 0, gravity = 0, hspeed = 0, vspeed = 0;
    float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
    int32_t persistent = 0;
    int32_t alarms[INSTANCE_ALARM_COUNT] = {};
    bool hasPath = false;
    int32_t pathIndex = -1;
    float pathPosition = 0, pathPositionPrevious = 0, pathSpeed = 0, pathScale = 0, pathOrientation = 0;
    int32_t pathEnd = 0;
    float pathXStart = 0, pathYStart = 0;
    int32_t timelineIndex = -1;
    float timelinePrevPosition = 0, timelinePosition = 0, timelineSpeed = 0;
    int16_t mouseOver = 0;
    float lastImageNumber = 0;
    std::vector<RecordVariable> variables;
    InstanceImage() = default;
    InstanceImage(const InstanceImage&) = delete;
    InstanceImage& operator=(const InstanceImage&) = delete;
    ~InstanceImage();
};

// Reads the instance count and records of a state (after its frame and room) into images; false
// when a record could not be read. The objects the values hold are not rooted: the images live
// within one call, between two collector steps.
bool ReadImages(ByteReader& in, std::vector<std::unique_ptr<InstanceImage>>* out);

// The set variables of an object (slots, then its map), sorted by variable id.
void CollectVariables(QZObjectBase* obj, std::vector<std::pair<int32_t, RValue*>>* out);

}  // namespace rollback_io
