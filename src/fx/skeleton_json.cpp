// The skeleton runtime's JSON reader: bones, slots, skins with their attachments, events and
// animations, in data order.
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fx/skeleton_runtime.h"

namespace {

// Thrown by Fail from any depth of the reader and turned into the caller's error text by ReadJson.
struct JsonReadError {
    std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw JsonReadError{text}; }

// json-c hands out a JSON null as a null pointer, so a member that is null counts as missing, as
// does asking something that is not an object. The readers below then use their fallback.
json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) return v;
    return nullptr;
}

// A missing member gives the fallback, but one of the wrong type fails the whole read, so a quoted
// number is an error and not a silent default.
float Float(json_object* o, const char* key, float fallback)
{
    json_object* v = Member(o, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) Fail(std::string("\"") + key + "\" is not a number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(std::string("\"") + key + "\" is out of range");
    return static_cast<float>(d);
}

int32_t Int(json_object* o, const char* key, int32_t fallback)
{
    const float f = Float(o, key, static_cast<float>(fallback));
    // The limit of 1e9 in Float keeps this cast within 32 bits. Fractions are cut toward zero: 2.9
    // gives 2.
    return static_cast<int32_t>(f);
}

std::string String(json_object* o, const char* key, const char* fallback)
{
    json_object* v = Member(o, key);
    if (!v || json_object_is_type(v, json_type_null)) return fallback;
    if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a string");
    return std::string(json_object_get_string(v), json_object_get_string_len(v));
}

// Null means the list is absent, which callers either test for or pass to Length, where it counts
// as empty.
json_object* Array(json_object* o, const char* key)
{
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_array)) Fail(std::string("\"") + key + "\" is not a list");
    return v;
}

json_object* Object(json_object* o, const char* key)
{
    json_object* v = Member(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_object)) Fail(std::string("\"") + key + "\" is not an object");
    return v;
}

// Null counts as an empty list, so loops over an optional list need no test of their own.
size_t Length(json_object* a) { return a ? json_object_array_length(a) : 0; }
json_object* At(json_object* a, size_t i)
{
    json_object* v = json_object_array_get_idx(a, i);
    if (!v || !json_object_is_type(v, json_type_object)) Fail("a list entry is not an object");
    return v;
}

// Returns -1 for a character that is no hex digit; Color relies on that to reject the text.
int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "rrggbb" or "rrggbbaa".
SkColor Color(const std::string& text, const SkColor& fallback)
{
    // The fallback stands in for an absent colour only; a malformed one fails.
    if (text.empty()) return fallback;
    if (text.size() != 6 && text.size() != 8) Fail("bad colour \"" + text + "\"");
    // Alpha starts at 1, so the six-digit form is opaque.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = Hex(text[2 * i]), lo = Hex(text[2 * i + 1]);
        if (hi < 0 || lo < 0) Fail("bad colour \"" + text + "\"");
        // "80" gives 8 * 16 + 0 = 128, so about 0.502; "ff" gives exactly 1.
        c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return SkColor{c[0], c[1], c[2], c[3]};
}

// An absent list gives an empty vector. One bad element fails the read, because dropping it would
// shift the values after it.
std::vector<float> Floats(json_object* o, const char* key)
{
    std::vector<float> out;
    json_object* a = Array(o, key);
    for (size_t i = 0; i < Length(a); ++i) {
        json_object* v = json_object_array_get_idx(a, i);
        if (!v || (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int))) Fail(std::string("\"") + key + "\" holds a non-number");
        const double d = json_object_get_double(v);
        if (!std::isfinite(d) || std::fabs(d) > 1e9) Fail(std::string("\"") + key + "\" holds a value out of range");
        out.push_back(static_cast<float>(d));
    }
    return out;
}

std::vector<float> Vertices(json_object* o, const char* key)
{
    std::vector<float> v = Floats(o, key);
    if (v.size() % 2 != 0) Fail(std::string("\"") + key + "\" has an odd number of values");
    return v;
}

// Reads times and up to two numbers per key. With values 0 only the times are read, k1 and k2 may
// be null, and the caller fills in the rest by index: key k of the timeline is entry k of the
// list.
void ReadKeys(json_object* list, SkTimeline& t, int values, const char* k1, const char* k2, float fallback)
{
    for (size_t i = 0; i < Length(list); ++i) {
        json_object* k = At(list, i);
        SkKey key;
        key.time = Float(k, "time", 0);
        if (key.time < 0) Fail("a key has a negative time");
        if (values == 1) key.v[0] = Float(k, k1, fallback);
        else if (values == 2) key.v[0] = Float(k, k1, fallback), key.v[1] = Float(k, k2, fallback);
        // Playback finds keys by binary search and takes the first and last as the ends of the
        // range, so the times must not go down. Equal times are allowed.
        if (!t.keys.empty() && key.time < t.keys.back().time) Fail("keys are not in time order");
        t.keys.push_back(key);
    }
}

// Fills a skeleton data object in one pass over the parsed tree. Names are resolved to indices or
// pointers as they are met, so whatever is referred to must have been read already. Any problem
// leaves by Fail with the data half filled, and ReadJson then discards it.
class Reader {
public:
    Reader(SkSkeletonData& d, const SkAtlas* atlas) : d_(d), atlas_(atlas) {}

    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) Fail("the skeleton is not an object");
        d_.width = Float(root, "width", 0), d_.height = Float(root, "height", 0);
        // The order is fixed by the lookups: slots name bones, skins name slots and weigh bones,
        // and animations name bones, slots and events.
        ReadBones(Array(root, "bones"));
        ReadSlots(Array(root, "slots"));
        ReadSkins(Array(root, "skins"));
        ReadEvents(Array(root, "events"));
        ReadAnimations(Array(root, "animations"));
    }

private:
    void ReadBones(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* b = At(list, i);
            SkBoneData bone;
            bone.index = static_cast<int32_t>(i);
            bone.name = String(b, "name", "");
            // The bone is added at the end of the loop body, so this search sees the earlier bones
            // only and does not find the bone itself.
            if (bone.name.empty() || d_.FindBone(bone.name)) Fail("bone " + std::to_string(i) + " has no name or a repeated one");
            const std::string parent = String(b, "parent", "");
            if (!parent.empty()) {
                // For the same reason a parent must be listed before its children. Parent indices
                // are therefore lower than the child's, and a loop of parents cannot be formed.
                const SkBoneData* p = d_.FindBone(parent);
                if (!p) Fail("parent bone not found: " + parent);
                bone.parent = p->index;
            } else if (i > 0) {
                Fail("bone " + bone.name + " has no parent");
            }
            bone.length = Float(b, "length", 0), bone.x = Float(b, "x", 0), bone.y = Float(b, "y", 0);
            bone.rotation = Float(b, "rotation", 0), bone.scaleX = Float(b, "scaleX", 1), bone.scaleY = Float(b, "scaleY", 1);
            d_.bones.push_back(bone);
        }
    }

    void ReadSlots(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* s = At(list, i);
            SkSlotData slot;
            slot.index = static_cast<int32_t>(i);
            slot.name = String(s, "name", "");
            if (slot.name.empty() || d_.FindSlot(slot.name)) Fail("slot " + std::to_string(i) + " has no name or a repeated one");
            const SkBoneData* bone = d_.FindBone(String(s, "bone", ""));
            if (!bone) Fail("slot bone not found: " + slot.name);
            // Kept as an index, not as a pointer, so it does not depend on where the bone list is
            // stored.
            slot.bone = bone->index;
            slot.color = Color(String(s, "color", ""), SkColor{});
            const std::string dark = String(s, "dark", "");
            // Noted apart from the colour, since an absent dark colour and a given black one both
            // read as black.
            slot.hasDark = !dark.empty();
            slot.dark = Color(dark, SkColor{0, 0, 0, 1});
            // Stored as a name without a check: the skins that hold the attachments are read after
            // the slots.
            slot.attachmentName = String(s, "attachment", "");
            const std::string blend = String(s, "blend", "normal");
            // Any other word, "normal" included, leaves the blend mode SkSlotData starts with.
            if (blend == "additive") slot.blendMode = SkBlendMode::kAdditive;
            else if (blend == "multiply") slot.blendMode = SkBlendMode::kMultiply;
            else if (blend == "screen") slot.blendMode = SkBlendMode::kScreen;
            d_.slots.push_back(slot);
        }
    }

    // Region and mesh attachments pass through here, so a skeleton that has them cannot be read
    // without an atlas. Bounding boxes and clips need none.
    const SkAtlasRegion* Region(const std::string& path)
    {
        const SkAtlasRegion* r = atlas_ ? atlas_->FindRegion(path) : nullptr;
        if (!r) Fail("region not found in atlas: " + path);
        return r;
    }

    // Builds one attachment by its type, "region" when none is given. A unique_ptr holds it while
    // it is filled, because the readers called on the way may throw; release then hands the
    // finished object to ReadSkins, which passes it on to the skin.
    SkAttachment* ReadAttachment(json_object* a, const std::string& name, int32_t slot)
    {
        const std::string type = String(a, "type", "region");
        if (type == "region") {
            auto r = std::make_unique<SkRegionAttachment>();
            r->name = name;
            // An attachment without a path looks its region up under its own name.
            r->path = String(a, "path", name.c_str());
            r->x = Float(a, "x", 0), r->y = Float(a, "y", 0), r->rotation = Float(a, "rotation", 0);
            r->scaleX = Float(a, "scaleX", 1), r->scaleY = Float(a, "scaleY", 1);
            r->width = Float(a, "width", 32), r->height = Float(a, "height", 32);
            r->color = Color(String(a, "color", ""), SkColor{});
            r->SetRegion(Region(r->path));
            return r.release();
        }
        if (type == "mesh") {
            auto m = std::make_unique<SkMeshAttachment>();
            m->name = name;
            m->path = String(a, "path", name.c_str());
            ReadVertices(a, *m);
            m->regionUVs = Vertices(a, "uvs");
            const size_t length = m->WorldLength();
            // WorldLength counts two floats per vertex and the uvs are pairs too, so equal lengths
            // mean one uv pair per vertex. This is why the vertices are read first.
            if (m->regionUVs.size() != length) Fail("mesh " + name + " has a uv count unlike its vertex count");
            for (float t : Floats(a, "triangles")) {
                // Indices arrive as floats, so a fraction such as 1.5 is refused along with those
                // past the last vertex.
                if (t < 0 || t >= length / 2 || t != std::floor(t)) Fail("mesh " + name + " has a bad triangle index");
                m->triangles.push_back(static_cast<uint16_t>(t));
            }
            // The vertex limit keeps the 16-bit casts above exact: a larger mesh may have wrapped
            // indices by now, but it is thrown away here.
            if (m->triangles.size() % 3 != 0 || length / 2 > 65535) Fail("mesh " + name + " has a bad triangle list");
            m->color = Color(String(a, "color", ""), SkColor{});
            m->region = Region(m->path);
            m->rendererObject = m->region->page;
            // Called last, once the region and the uvs within it are both in place.
            m->UpdateUVs();
            return m.release();
        }
        if (type == "boundingbox") {
            auto b = std::make_unique<SkBoundingBoxAttachment>();
            b->name = name;
            ReadVertices(a, *b);
            return b.release();
        }
        if (type == "clipping") {
            auto c = std::make_unique<SkClippingAttachment>();
            c->name = name;
            ReadVertices(a, *c);
            const std::string end = String(a, "end", "");
            // The end slot may come anywhere in the slot list, as all slots are read before the
            // skins. Without "end" the attachment keeps the endSlot it starts with.
            if (!end.empty()) {
                const SkSlotData* e = d_.FindSlot(end);
                if (!e) Fail("clipping end slot not found: " + end);
                c->endSlot = e->index;
            }
            (void)slot;
            return c.release();
        }
        Fail("unknown attachment type: " + type);
    }

    void ReadSkins(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* s = At(list, i);
            auto skin = std::make_unique<SkSkin>(String(s, "name", ""));
            if (skin->name.empty() || d_.FindSkin(skin->name)) Fail("skin " + std::to_string(i) + " has no name or a repeated one");
            if (json_object* slots = Object(s, "attachments")) {
                json_object_object_foreach(slots, slotName, attachments)
                {
                    // Skins are keyed by slot name in the text but store the slot's index.
                    const SkSlotData* slot = d_.FindSlot(slotName);
                    if (!slot) Fail(std::string("skin slot not found: ") + slotName);
                    // A null fails here and is not taken as missing, because the loop gets the
                    // value directly and not through Member.
                    if (!json_object_is_type(attachments, json_type_object)) Fail("skin attachments are not an object");
                    json_object_object_foreach(attachments, attachmentName, a)
                    {
                        if (!json_object_is_type(a, json_type_object)) Fail("an attachment is not an object");
                        skin->SetAttachment(slot->index, attachmentName, ReadAttachment(a, attachmentName, slot->index));
                    }
                }
            }
            // The raw pointer stays good after the move below: the list takes over the owner and
            // the skin itself does not move.
            if (skin->name == "default") d_.defaultSkin = skin.get();
            d_.skins.push_back(std::move(skin));
        }
    }

    // The values read here are the defaults that ReadAnimations uses for event keys that leave
    // them out.
    void ReadEvents(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            SkEventData event;
            event.name = String(e, "name", "");
            if (event.name.empty() || d_.FindEvent(event.name)) Fail("event " + std::to_string(i) + " has no name or a repeated one");
            event.intValue = Int(e, "int", 0), event.floatValue = Float(e, "float", 0), event.stringValue = String(e, "string", "");
            d_.events.push_back(event);
        }
    }

    void ReadAnimations(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* a = At(list, i);
            auto anim = std::make_unique<SkAnimation>();
            anim->name = String(a, "name", "");
            if (anim->name.empty() || d_.FindAnimation(anim->name)) Fail("animation " + std::to_string(i) + " has no name or a repeated one");
            if (json_object* bones = Object(a, "bones")) {
                json_object_object_foreach(bones, boneName, timelines)
                {
                    const SkBoneData* bone = d_.FindBone(boneName);
                    if (!bone) Fail(std::string("animated bone not found: ") + boneName);
                    // The value count picks the member names: one value is read from "value", two
                    // from "x" and "y".
                    struct {
                        const char* key;
                        SkTimelineType type;
                        int values;
                    } const kinds[] = {{"rotate", SkTimelineType::kRotate, 1},
                                       {"translate", SkTimelineType::kTranslate, 2},
                                       {"scale", SkTimelineType::kScale, 2}};
                    for (const auto& k : kinds) {
                        json_object* keys = Array(timelines, k.key);
                        if (!keys) continue;
                        SkTimeline t;
                        t.type = k.type, t.target = bone->index;
                        // The fallback is the value that changes nothing: scale keys multiply the
                        // setup scale, while rotation and translation are added to it. A scale key
                        // with only x 2 thus reads as (2, 1).
                        ReadKeys(keys, t, k.values, k.values == 1 ? "value" : "x", "y", k.type == SkTimelineType::kScale ? 1.0f : 0.0f);
                        anim->timelines.push_back(std::move(t));
                    }
                }
            }
            if (json_object* slots = Object(a, "slots")) {
                json_object_object_foreach(slots, slotName, timelines)
                {
                    const SkSlotData* slot = d_.FindSlot(slotName);
                    if (!slot) Fail(std::string("animated slot not found: ") + slotName);
                    if (json_object* keys = Array(timelines, "color")) {
                        SkTimeline t;
                        t.type = SkTimelineType::kColor, t.target = slot->index;
                        // Only the times are taken here. The colours are read in a second pass
                        // over the same list, which has one entry per key.
                        ReadKeys(keys, t, 0, nullptr, nullptr, 0);
                        for (size_t k = 0; k < t.keys.size(); ++k) {
                            const SkColor c = Color(String(At(keys, k), "color", ""), SkColor{});
                            t.keys[k].v[0] = c.r, t.keys[k].v[1] = c.g, t.keys[k].v[2] = c.b, t.keys[k].v[3] = c.a;
                        }
                        anim->timelines.push_back(std::move(t));
                    }
                    if (json_object* keys = Array(timelines, "attachment")) {
                        SkTimeline t;
                        t.type = SkTimelineType::kAttachment, t.target = slot->index;
                        ReadKeys(keys, t, 0, nullptr, nullptr, 0);
                        // names runs in parallel to keys. An absent name is stored as empty, which
                        // takes the attachment off the slot when the key is applied.
                        for (size_t k = 0; k < t.keys.size(); ++k) t.names.push_back(String(At(keys, k), "name", ""));
                        anim->timelines.push_back(std::move(t));
                    }
                }
            }
            if (json_object* keys = Array(a, "events")) {
                SkTimeline t;
                // Event keys belong to no bone or slot, so target is left alone; nothing reads it
                // for this type.
                t.type = SkTimelineType::kEvent;
                ReadKeys(keys, t, 0, nullptr, nullptr, 0);
                for (size_t k = 0; k < t.keys.size(); ++k) {
                    json_object* e = At(keys, k);
                    const SkEventData* data = d_.FindEvent(String(e, "name", ""));
                    if (!data) Fail("event not found in animation " + anim->name);
                    SkEvent event;
                    // data points into the skeleton's event list, so that list must not grow or be
                    // reordered after the animations are read. The time is copied because playback
                    // walks events and not keys.
                    event.data = data, event.time = t.keys[k].time;
                    // What a key leaves out comes from the event's own definition: an event with
                    // int 5 fires with 5 unless the key gives another.
                    event.intValue = Int(e, "int", data->intValue), event.floatValue = Float(e, "float", data->floatValue);
                    // Tells a string given by the key from one inherited from the definition,
                    // which stringValue alone cannot show.
                    event.hasString = Member(e, "string") != nullptr;
                    event.stringValue = String(e, "string", data->stringValue.c_str());
                    t.events.push_back(event);
                }
                anim->timelines.push_back(std::move(t));
            }
            if (json_object* keys = Array(a, "drawOrder")) {
                SkTimeline t;
                t.type = SkTimelineType::kDrawOrder;
                ReadKeys(keys, t, 0, nullptr, nullptr, 0);
                // Every key is stored as a complete order, so playback can jump to any key without
                // replaying those before it.
                for (size_t k = 0; k < t.keys.size(); ++k) t.drawOrders.push_back(DrawOrder(At(keys, k)));
                anim->timelines.push_back(std::move(t));
            }
            // The duration is the last key's time unless given longer.
            float last = 0;
            for (const SkTimeline& t : anim->timelines)
                if (!t.keys.empty()) last = std::max(last, t.keys.back().time);
            // A given duration can lengthen the animation but not cut keys off: with the last key
            // at 1.5, a duration of 1 still gives 1.5 and one of 2 gives 2.
            anim->duration = std::max(last, Float(a, "duration", 0));
            d_.animations.push_back(std::move(anim));
        }
    }

    // "vertices", or "weights" (per vertex a count, then bone, x, y, weight for each bone).
    void ReadVertices(json_object* a, SkVertexAttachment& out)
    {
        // Without weights bones stays empty and vertices holds plain x, y pairs.
        if (!Member(a, "weights")) {
            out.vertices = Vertices(a, "vertices");
            return;
        }
        // Unpacks the flat list into two: bones gets each vertex's count followed by its bone
        // indices, vertices gets x, y and weight per bone. For example 2, 0, 5, 0, 0.5, 3, -5, 0,
        // 0.5 gives bones 2, 0, 3 and vertices 5, 0, 0.5, -5, 0, 0.5.
        const std::vector<float> w = Floats(a, "weights");
        for (size_t i = 0; i < w.size();) {
            const float n = w[i++];
            // i already stands past the count, so four values per bone must fit from there: in a
            // list of 9 with n = 2, 1 + 8 = 9 just fits. The range tests come first, so the cast
            // sees only a sensible count.
            if (n < 1 || n > static_cast<float>(d_.bones.size()) || n != std::floor(n) || i + 4 * static_cast<size_t>(n) > w.size())
                Fail("attachment " + out.name + " has bad weights");
            out.bones.push_back(static_cast<int32_t>(n));
            for (int32_t k = 0; k < static_cast<int32_t>(n); ++k, i += 4) {
                const float bone = w[i];
                if (bone < 0 || bone >= static_cast<float>(d_.bones.size()) || bone != std::floor(bone))
                    Fail("attachment " + out.name + " weighs a bone that does not exist");
                out.bones.push_back(static_cast<int32_t>(bone));
                out.vertices.insert(out.vertices.end(), {w[i + 1], w[i + 2], w[i + 3]});
            }
            // Two floats per vertex, however many bones it has: the size of its world position.
            out.weightedLength += 2;
        }
    }

    // A key's draw order from its offsets (slot, offset), listed in slot order.
    std::vector<int32_t> DrawOrder(json_object* key)
    {
        // Works in three steps: listed slots go to their index plus offset, the others are
        // gathered in order, and those fill the free places. With four slots and slot 0 moved by
        // 2, order[2] = 0 and the rest, 1, 2, 3, fill in around it: 1, 2, 0, 3.
        const size_t count = d_.slots.size();
        std::vector<int32_t> order(count, -1), unchanged;
        json_object* offsets = Array(key, "offsets");
        size_t original = 0;
        for (size_t i = 0; i < Length(offsets); ++i) {
            json_object* o = At(offsets, i);
            const SkSlotData* slot = d_.FindSlot(String(o, "slot", ""));
            // original is the first slot not dealt with yet. A lower index means a slot listed
            // twice or out of order, and the loop below, which counts up until it meets the index,
            // would run past it.
            if (!slot || static_cast<size_t>(slot->index) < original) Fail("a draw-order key names a slot out of order or not found");
            while (original != static_cast<size_t>(slot->index)) unchanged.push_back(static_cast<int32_t>(original++));
            const int64_t to = static_cast<int64_t>(original) + Int(o, "offset", 0);
            // -1 marks a free place, so two slots sent to the same one fail here.
            if (to < 0 || to >= static_cast<int64_t>(count) || order[static_cast<size_t>(to)] != -1) Fail("a draw-order offset is out of range");
            order[static_cast<size_t>(to)] = static_cast<int32_t>(original++);
        }
        while (original < count) unchanged.push_back(static_cast<int32_t>(original++));
        // There are as many free places as unchanged slots, since each listed slot took one of
        // both. Taking from the back while walking backwards keeps the unchanged slots in their
        // setup order, and back() does not meet an empty list.
        for (size_t i = count; i-- > 0;)
            if (order[i] == -1) order[i] = unchanged.back(), unchanged.pop_back();
        return order;
    }

    // Owned by the caller, like the atlas, which may be null; the reader itself lives just for one
    // call of Read.
    SkSkeletonData& d_;
    const SkAtlas* atlas_;
};

}  // namespace

// Parses the text into a json-c tree, lets Reader copy it into new data and frees the tree. On a
// parse or read error the result is null and error, if given, holds the reason. Attachments point
// at regions and pages of the atlas, so the atlas must outlive the data.
std::unique_ptr<SkSkeletonData> SkSkeletonData::ReadJson(const char* text, size_t length, const SkAtlas* atlas, std::string* error)
{
    // 64 is the deepest nesting the parser accepts; deeper text is a parse error.
    json_tokener* tok = json_tokener_new_ex(64);
    if (!tok) return nullptr;
    // The length limit keeps the cast to int in range. Text refused here never reaches the parser,
    // so the tokener still reports success, and the missing root is what shows the failure below.
    json_object* root = text && length > 0 && length < (1u << 30) ? json_tokener_parse_ex(tok, text, static_cast<int>(length)) : nullptr;
    // Must be read before the tokener is freed. Text that stops half way also counts as a failure,
    // because the parser then reports that it wants more.
    const json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (!root || jerr != json_tokener_success) {
        if (root) json_object_put(root);
        if (error) *error = std::string("skeleton JSON: ") + (jerr != json_tokener_success ? json_tokener_error_desc(jerr) : "empty text");
        return nullptr;
    }
    auto data = std::make_unique<SkSkeletonData>();
    try {
        Reader(*data, atlas).Read(root);
    } catch (const JsonReadError& e) {
        // The tree is released on this path as well as on success. The error text is the
        // exception's own copy and does not depend on it.
        json_object_put(root);
        if (error) *error = e.text;
        return nullptr;
    }
    json_object_put(root);
    return data;
}

// The pointer leads into a vector of values and goes stale when a bone is added; ReadBones
// therefore takes just the index from it.
const SkBoneData* SkSkeletonData::FindBone(const std::string& name) const
{
    for (const SkBoneData& b : bones)
        if (b.name == name) return &b;
    return nullptr;
}

const SkSlotData* SkSkeletonData::FindSlot(const std::string& name) const
{
    for (const SkSlotData& s : slots)
        if (s.name == name) return &s;
    return nullptr;
}

// Skins are held by unique_ptr, so this pointer stays good while more are added.
SkSkin* SkSkeletonData::FindSkin(const std::string& name) const
{
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

// As with skins the address is stable, which SkAnimationStateData relies on when it keys its mix
// times by animation pointers.
const SkAnimation* SkSkeletonData::FindAnimation(const std::string& name) const
{
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

const SkEventData* SkSkeletonData::FindEvent(const std::string& name) const
{
    for (const SkEventData& e : events)
        if (e.name == name) return &e;
    return nullptr;
}

// Gives the first event timeline, and the reader makes at most one per animation. Null means the
// animation fires no events, which ApplyEntry tests for.
const SkTimeline* SkAnimation::EventTimeline() const
{
    for (const SkTimeline& t : timelines)
        if (t.type == SkTimelineType::kEvent) return &t;
    return nullptr;
}
