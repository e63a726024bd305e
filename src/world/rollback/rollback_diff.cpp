// The difference of two rollback states: both are read into free-standing records and compared
// field by field and value by value, one debug-console line per difference, base value first.
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "anim/anim_curve.h"
#include "core/array.h"
#include "core/console.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "script/error.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rollback/rollback_state_io.h"

using namespace rollback_io;

namespace {

// Finds where two serialized rollback states differ and prints the differences on the debug
// console. Rollback_DiffStates reads both byte buffers into lists of instance images and pairs
// them by position; DiffInstances then checks one pair field by field through a StateDiff, which
// holds the index and name that its lines carry. For script data Variables, Value, Array and
// Object call one another, and the path string grows on the way down, as in varMap.items[2]. One
// StateDiff serves one pair, so its set of visited values starts empty for each instance.
class StateDiff {
public:
    StateDiff(int32_t index, const char* name) : index_(index), name_(name) {}

    // The arguments go straight to snprintf, so the format specifiers must match their types and
    // strings are passed as c_str(). Text beyond 1023 characters is cut.
    template <typename... A>
    void Line(const char* format, A... args)
    {
        char text[1024];
        std::snprintf(text, sizeof text, format, args...);
        DebugConsole->Output("Instance %d (%s) diff in %s", index_, name_, text);
    }
    // The comparison uses all 64 bits; just the printed values are narrowed to int.
    void Int(const char* field, int64_t a, int64_t b)
    {
        if (a != b) Line("%s: %d %d\n", field, static_cast<int>(a), static_cast<int>(b));
    }
    void Unsigned(const char* field, uint32_t a, uint32_t b)
    {
        if (a != b) Line("%s: %u %u\n", field, a, b);
    }
    // A NaN on either side gives a line, even when both sides hold one, because NaN equals
    // nothing. 0.0 and -0.0 compare equal although their bytes differ, so the byte position
    // reported by Rollback_DiffStates can point at a difference that has no line here.
    void Float(const char* field, float a, float b)
    {
        if (std::isnan(a) || std::isnan(b) || a != b) Line("%s: %f %f\n", field, static_cast<double>(a), static_cast<double>(b));
    }

    void Variables(const std::string& path, const std::vector<RecordVariable>& base, const std::vector<RecordVariable>& rollback);
    void Value(const std::string& path, const RValue* a, const RValue* b);

private:
    void Array(const std::string& path, const RValue* a, const RValue* b);
    void Object(const std::string& path, QZObjectBase* a, QZObjectBase* b);
    // Curve objects: every field is printed under the object's own path.
    void Curve(const std::string& path, const CAnimCurve& a, const CAnimCurve& b);
    void Channel(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b);
    void Point(const std::string& path, const CCurvePoint* a, const CCurvePoint* b);
    // A missing text counts as an empty one here, so null against "" is no difference. Value is
    // stricter with script strings.
    void Text(const std::string& path, const OwnedText& a, const OwnedText& b)
    {
        const char* ta = a ? a->c_str() : "";
        const char* tb = b ? b->c_str() : "";
        if (std::strcmp(ta, tb) != 0) Line("%s: %s %s\n", path.c_str(), ta, tb);
    }

    int32_t index_;
    const char* name_;
    // Addresses of the value cells already compared, from both sides in one set.
    std::unordered_set<const void*> seen_;
};

// Puts an object's variables into the same record form that an instance image uses, so that
// Variables can compare both. The caller has to pass the result to Forget before it is destroyed.
std::vector<RecordVariable> ObjectVariables(QZObjectBase* obj)
{
    std::vector<std::pair<int32_t, RValue*>> cells;
    CollectVariables(obj, &cells);
    std::vector<RecordVariable> out(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        out[i].id = cells[i].first;
        out[i].name = Code_Variable_GetName(obj, cells[i].first);
        out[i].value = *cells[i].second;  // borrowed: cleared again before the vector goes
    }
    return out;
}

// The records hold plain copies of values that the object still owns. Marking them undefined keeps
// the destruction of the vector from releasing anything through those copies.
void Forget(std::vector<RecordVariable>& vars)
{
    for (RecordVariable& v : vars) v.value.kind = KIND_UNDEFINED;
}

// Pairs the variables by position, not by id, so both lists must come in the same order. One extra
// variable in the middle shifts the pairs after it, and these are then reported as differing ids
// instead of being compared by value.
void StateDiff::Variables(const std::string& path, const std::vector<RecordVariable>& base, const std::vector<RecordVariable>& rollback)
{
    size_t i = 0;
    for (; i < base.size() && i < rollback.size(); ++i) {
        const std::string here = path + "." + base[i].name;
        if (base[i].id == rollback[i].id) Value(here, &base[i].value, &rollback[i].value);
        else Line("variable ids %s: %d %d\n", here.c_str(), base[i].id, rollback[i].id);
    }
    // The loop stopped at the end of the shorter list. The numbers are positions, not sizes: with
    // 5 base variables and 3 rollback variables i is 3, and the line shows 4 and 0, where 0 stands
    // for the list that ended.
    if (i < base.size() || i < rollback.size())
        DebugConsole->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n", index_,
                             i < base.size() ? static_cast<unsigned>(i + 1) : 0u, i < rollback.size() ? static_cast<unsigned>(i + 1) : 0u);
}

void StateDiff::Value(const std::string& path, const RValue* a, const RValue* b)
{
    const uint32_t kind = RValue_GetKind(a);
    // A kind mismatch is printed but does not end the comparison, which goes on under the kind of
    // a. That is why the string, array and object cases check the kind of b before they follow its
    // pointer.
    if (kind != RValue_GetKind(b)) Line("kind of rvalues of %s: %d %d\n", path.c_str(), static_cast<int>(kind), static_cast<int>(RValue_GetKind(b)));
    const bool seenA = seen_.count(a) != 0, seenB = seen_.count(b) != 0;
    // Ends the recursion for an array that contains itself: its cells come round again at the same
    // addresses and both sides are already in the set.
    if (seenA && seenB) return;
    // One side is back at a known cell while the other has reached a new one, so the two graphs
    // are linked differently and going deeper would compare unrelated values.
    if (seenA || seenB) {
        DebugConsole->Output("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", index_,
                             name_, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    // Both cells have to be entered before the switch descends, or a cycle would not be noticed on
    // its way back.
    seen_.insert(a);
    seen_.insert(b);
    const char* p = path.c_str();
    switch (kind) {
    case KIND_REAL: {
        // Reals are compared in float precision, so differences that a float can't hold are
        // dropped: 1.0 and 1.00000001 both become 1.0f and give no line.
        const auto fa = static_cast<float>(a->real), fb = static_cast<float>(b->real);
        if (std::isnan(fa) || std::isnan(fb) || fa != fb) Line("%s: %f %f\n", p, static_cast<double>(fa), static_cast<double>(fb));
        break;
    }
    // A bool keeps its value in the real member, hence the conversion before the integer
    // comparison.
    case KIND_BOOL: Int(p, static_cast<int64_t>(a->real), static_cast<int64_t>(b->real)); break;
    case KIND_INT32: Int(p, a->i32, b->i32); break;
    case KIND_STRING: {
        const bool hasA = RValue_GetKind(a) == KIND_STRING && a->str, hasB = RValue_GetKind(b) == KIND_STRING && b->str;
        const char* ta = hasA ? RValue_GetCString(a) : "";
        const char* tb = hasB ? RValue_GetCString(b) : "";
        // The presence test tells a string without data from an empty one; strcmp alone would see
        // "" on both sides.
        if (hasA != hasB || std::strcmp(ta, tb) != 0) Line("%s: %s %s\n", p, ta, tb);
        break;
    }
    case KIND_ARRAY: Array(path, a, b); break;
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        // Compares the raw 64 bits. References and pointers are not followed, so two pointers to
        // equal data still count as different.
        if (a->i64 != b->i64) Line("%s: %lu %lu\n", p, static_cast<unsigned long>(a->i64), static_cast<unsigned long>(b->i64));
        break;
    // These kinds carry no payload to compare; a mismatch was already covered by the kind line
    // above.
    case KIND_UNDEFINED:
    case KIND_NULL: break;
    case KIND_OBJECT:
        Object(path, a->obj, RValue_GetKind(b) == KIND_OBJECT ? b->obj : nullptr);
        break;
    default: Error_Report("Type unknown\n"); break;
    }
}

void StateDiff::Array(const std::string& path, const RValue* a, const RValue* b)
{
    RefDynamicArrayOfRValue* x = a->arr;
    // When b is no array it is treated as a missing one, which leads to the 1 and 0 line below.
    RefDynamicArrayOfRValue* y = RValue_GetKind(b) == KIND_ARRAY ? b->arr : nullptr;
    if (!x && !y) return;
    if (!x || !y) {
        Line("%s arrays: %d %d\n", path.c_str(), x ? 1 : 0, y ? 1 : 0);
        return;
    }
    // With unequal lengths the elements are left out, so a single inserted element gives one line
    // and not a run of shifted ones.
    if (x->length != y->length) {
        Line("%s array lengths: %d %d\n", path.c_str(), x->length, y->length);
        return;
    }
    for (int32_t i = 0; i < x->length; ++i) Value(path + "[" + std::to_string(i) + "]", &x->items[i], &y->items[i]);
}

void StateDiff::Object(const std::string& path, QZObjectBase* a, QZObjectBase* b)
{
    if (!a && !b) return;
    if (!a || !b) {
        Line("%s ojbs: %d %d\n", path.c_str(), a ? 1 : 0, b ? 1 : 0);
        return;
    }
    // The casts below apply the kind of a to both objects, so objects of different kinds must not
    // get past this point.
    if (a->objectKind != b->objectKind) {
        Line("%s kind: %u %u\n", path.c_str(), static_cast<unsigned>(a->objectKind), static_cast<unsigned>(b->objectKind));
        return;
    }
    // A method is compared by its bound self, the curve types by their own fields. Other kinds go
    // straight on to their variables, and these four go on to them as well.
    if (a->objectKind == OBJKIND_METHOD)
        Value(path, &static_cast<CScriptRef*>(a)->boundSelf, &static_cast<CScriptRef*>(b)->boundSelf);
    else if (a->objectKind == OBJKIND_ANIMCURVE)
        Curve(path, *static_cast<CAnimCurve*>(a), *static_cast<CAnimCurve*>(b));
    else if (a->objectKind == OBJKIND_ANIMCURVE_CHANNEL)
        Channel(path, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
    else if (a->objectKind == OBJKIND_ANIMCURVE_POINT)
        Point(path, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
    // Without variable storage on either side there is nothing to collect. If just one side has
    // it, the comparison goes on and Variables reports the surplus.
    if (!a->varMap && !b->varMap && !a->slots && !b->slots) return;
    std::vector<RecordVariable> va = ObjectVariables(a), vb = ObjectVariables(b);
    Variables(path + ".varMap", va, vb);
    Forget(va);
    Forget(vb);
}

void StateDiff::Curve(const std::string& path, const CAnimCurve& a, const CAnimCurve& b)
{
    Text(path, a.name, b.name);
    const auto na = static_cast<int64_t>(a.channels.size()), nb = static_cast<int64_t>(b.channels.size());
    // The channel count and the flag after it are printed under the same path, so the values and
    // the order of the lines have to tell them apart.
    Int(path.c_str(), na, nb);
    Int(path.c_str(), a.fromGameData, b.fromGameData);
    // The loop indexes both lists with the size of a, so it needs equal counts.
    if (na != nb) return;
    for (size_t i = 0; i < a.channels.size(); ++i)
        Channel(path + ".channels[" + std::to_string(i) + "]", a.channels[i], b.channels[i]);
}

void StateDiff::Channel(const std::string& path, const CAnimCurveChannel* a, const CAnimCurveChannel* b)
{
    if (!a || !b) {
        // At least one pointer is null here, so a != b means that exactly one is; two missing
        // channels are equal.
        if (a != b) Line("%s ojbs: %d %d\n", path.c_str(), a ? 1 : 0, b ? 1 : 0);
        return;
    }
    Text(path, a->name, b->name);
    Int(path.c_str(), a->type, b->type);
    Int(path.c_str(), a->iterations, b->iterations);
    const auto na = static_cast<int64_t>(a->points.size()), nb = static_cast<int64_t>(b->points.size());
    Int(path.c_str(), na, nb);
    if (na != nb) return;
    for (size_t i = 0; i < a->points.size(); ++i) Point(path + ".points[" + std::to_string(i) + "]", a->points[i], b->points[i]);
}

void StateDiff::Point(const std::string& path, const CCurvePoint* a, const CCurvePoint* b)
{
    if (!a || !b) {
        if (a != b) Line("%s ojbs: %d %d\n", path.c_str(), a ? 1 : 0, b ? 1 : 0);
        return;
    }
    const char* p = path.c_str();
    Float(p, a->posx, b->posx);
    Float(p, a->value, b->value);
    Float(p, a->inHandleX, b->inHandleX);
    Float(p, a->inHandleY, b->inHandleY);
    Float(p, a->outHandleX, b->outHandleX);
    Float(p, a->outHandleY, b->outHandleY);
}

void DiffInstances(int32_t i, const InstanceImage& a, const InstanceImage& b)
{
    // The name comes from the base image; if the object index itself differs, the lines still
    // carry the base name.
    const char* name = Object_GetName(a.objectIndex);
    StateDiff d(i, name ? name : "<undefined>");
    d.Unsigned("m_Instflags", a.flags, b.flags);
    d.Int("i_objectindex", a.objectIndex, b.objectIndex);
    d.Int("i_spriteindex", a.spriteIndex, b.spriteIndex);
    d.Float("i_sequencePos", a.sequencePos, b.sequencePos);
    d.Float("i_lastSequencePos", a.lastSequencePos, b.lastSequencePos);
    d.Float("i_sequenceDir", a.sequenceDir, b.sequenceDir);
    d.Float("i_imageindex", a.imageIndex, b.imageIndex);
    d.Float("i_imagespeed", a.imageSpeed, b.imageSpeed);
    d.Float("i_imagescalex", a.xscale, b.xscale);
    d.Float("i_imagescaley", a.yscale, b.yscale);
    d.Float("i_imageangle", a.angle, b.angle);
    d.Float("i_imagealpha", a.alpha, b.alpha);
    d.Unsigned("i_imageblend", a.blend, b.blend);
    d.Int("i_maskindex", a.maskIndex, b.maskIndex);
    d.Float("i_depth", a.depth, b.depth);
    d.Float("i_x", a.x, b.x);
    d.Float("i_y", a.y, b.y);
    d.Float("i_xstart", a.xstart, b.xstart);
    d.Float("i_ystart", a.ystart, b.ystart);
    d.Float("i_xprevious", a.xprevious, b.xprevious);
    d.Float("i_yprevious", a.yprevious, b.yprevious);
    d.Float("i_direction", a.direction, b.direction);
    d.Float("i_speed", a.speed, b.speed);
    d.Float("i_friction", a.friction, b.friction);
    d.Float("i_gravitydir", a.gravityDirection, b.gravityDirection);
    d.Float("i_gravity", a.gravity, b.gravity);
    d.Float("i_hspeed", a.hspeed, b.hspeed);
    d.Float("i_vspeed", a.vspeed, b.vspeed);
    d.Float("i_bbox.left", a.bboxLeft, b.bboxLeft);
    d.Float("i_bbox.right", a.bboxRight, b.bboxRight);
    d.Float("i_bbox.top", a.bboxTop, b.bboxTop);
    d.Float("i_bbox.bottom", a.bboxBottom, b.bboxBottom);
    d.Int("persistent", a.persistent, b.persistent);
    // The alarms share one label without their index, so a line shows that some alarm differs but
    // not which one.
    for (int t = 0; t < INSTANCE_ALARM_COUNT; ++t) d.Int("timer[]", a.alarms[t], b.alarms[t]);
    // Path and timeline fields are compared just when both images have a path; otherwise one line
    // about the missing path replaces them.
    if (a.hasPath && b.hasPath) {
        d.Int("pPath->i_pathindex", a.pathIndex, b.pathIndex);
        d.Float("pPath->i_pathposition", a.pathPosition, b.pathPosition);
        d.Float("pPath->i_pathpositionprevious", a.pathPositionPrevious, b.pathPositionPrevious);
        d.Float("pPath->i_pathspeed", a.pathSpeed, b.pathSpeed);
        d.Float("pPath->i_pathscale", a.pathScale, b.pathScale);
        d.Float("pPath->i_pathorientation", a.pathOrientation, b.pathOrientation);
        d.Int("pPath->i_pathend", a.pathEnd, b.pathEnd);
        d.Float("pPath->i_pathxstart", a.pathXStart, b.pathXStart);
        d.Float("pPath->i_pathystart", a.pathYStart, b.pathYStart);
        d.Int("pPath->i_timelineindex", a.timelineIndex, b.timelineIndex);
        d.Float("pPath->i_timelineprevposition", a.timelinePrevPosition, b.timelinePrevPosition);
        d.Float("pPath->i_timelineposition", a.timelinePosition, b.timelinePosition);
        d.Float("pPath->i_timelinespeed", a.timelineSpeed, b.timelineSpeed);
    } else if (a.hasPath != b.hasPath) {
        DebugConsole->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i, a.hasPath ? 1 : 0, b.hasPath ? 1 : 0);
    }
    d.Int("m_nMouseOver", a.mouseOver, b.mouseOver);
    d.Float("i_lastImageNumber", a.lastImageNumber, b.lastImageNumber);
    d.Variables("varMap", a.variables, b.variables);
}

}  // namespace

void Rollback_DiffStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize)
{
    DebugConsole->Output("============= Diff =============\n");
    // Walks to the first unequal byte. If the shorter state is a prefix of the longer, the result
    // is its length: 100 and 120 bytes with the first 100 equal print 100.
    const int32_t shorter = std::min(baseSize, rollbackSize);
    int32_t at = 0;
    while (at < shorter && base[at] == rollback[at]) ++at;
    DebugConsole->Output("Diff at byte position %d\n", at);

    ByteReader a(base, static_cast<size_t>(std::max(baseSize, 0))), b(rollback, static_cast<size_t>(std::max(rollbackSize, 0)));
    uint64_t frameA = 0, frameB = 0;
    int32_t roomA = 0, roomB = 0;
    // Frame and room stand ahead of the instances, so both must be read before ReadImages. The
    // room is read to get past it and has no line of its own.
    a.Get(&frameA), a.Get(&roomA), b.Get(&frameB), b.Get(&roomB);
    if (frameA != frameB)
        DebugConsole->Output("Diff in current frame: base: %llu rollback: %llu\n", static_cast<unsigned long long>(frameA),
                             static_cast<unsigned long long>(frameB));
    if (baseSize != rollbackSize) DebugConsole->Output("Diff in state len: base: %d rollback: %d\n", baseSize, rollbackSize);

    std::vector<std::unique_ptr<InstanceImage>> left, right;
    const bool okA = ReadImages(a, &left);
    if (!okA) DebugConsole->Output("Couldn't deserialize orig instances\n");
    // The second state is read even if the first failed, so that each failure gets its own line.
    const bool okB = ReadImages(b, &right);
    if (!okB) DebugConsole->Output("Couldn't deserialize rollback instances\n");
    if (okA && okB) {
        // Instances are paired by list position. With unequal counts the pairs could belong to
        // different instances, so just the counts are printed.
        if (left.size() != right.size())
            DebugConsole->Output("Diff in number of instances: %d != %d\n", static_cast<int>(left.size()), static_cast<int>(right.size()));
        else
            for (size_t i = 0; i < left.size(); ++i) DiffInstances(static_cast<int32_t>(i), *left[i], *right[i]);
    }
    DebugConsole->Output("=========== End Diff ===========\n");
}
