// Skeleton texts (skeleton JSON and atlas) written from a description.
#include "gamedata/skeleton.h"

#include <cstdio>
#include <map>

#include "core/skeleton_text.h"

namespace gamedata {

namespace {

// Turns skeleton and atlas descriptions into text by joining strings, and builds a small sample of
// both. Values pass through Num, Quote or List into an Obj, whose finished text becomes a raw
// value in the next Obj out, so nesting is built from the inside. Num prints nine significant
// digits, enough to read the same float back. Optional members are left out when empty rather than
// written as blanks. Scrambling is a separate last step on the finished text.
std::string Num(float v)
{
    // The longest finite result is 15 characters, as in -1.17549435e-38.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// Escapes quotes and backslashes and copies everything else unchanged, so a"b becomes "a\"b".
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string List(const std::vector<float>& v)
{
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + Num(v[i]);
    return out + "]";
}

// Joins "key":value members.
struct Obj {
    // Members without the outer braces; while this is empty, the next member gets no leading
    // comma.
    std::string text;
    // The raw value must already be JSON text. A key added twice is written twice, not replaced.
    Obj& Add(const std::string& key, const std::string& raw)
    {
        text += (text.empty() ? "" : ",") + Quote(key) + ":" + raw;
        return *this;
    }
    Obj& Str(const std::string& key, const std::string& v) { return Add(key, Quote(v)); }
    Obj& F(const std::string& key, float v) { return Add(key, Num(v)); }
    // Leaves the members untouched; with none added the result is {}.
    std::string Done() const { return "{" + text + "}"; }
};

}  // namespace

std::string SkeletonJson(const SkeletonDesc& d)
{
    std::string bones, slots, skins, events, animations;
    for (const SkeletonBone& b : d.bones) {
        Obj o;
        o.Str("name", b.name);
        // A bone without a parent has no "parent" member at all.
        if (!b.parent.empty()) o.Str("parent", b.parent);
        o.F("x", b.x).F("y", b.y).F("rotation", b.rotation).F("scaleX", b.scaleX).F("scaleY", b.scaleY).F("length", b.length);
        bones += (bones.empty() ? "" : ",") + o.Done();
    }
    for (const SkeletonSlot& s : d.slots) {
        Obj o;
        o.Str("name", s.name).Str("bone", s.bone).Str("color", s.color).Str("blend", s.blend);
        if (!s.attachment.empty()) o.Str("attachment", s.attachment);
        if (!s.dark.empty()) o.Str("dark", s.dark);
        slots += (slots.empty() ? "" : ",") + o.Done();
    }
    for (const SkeletonSkin& skin : d.skins) {
        std::map<std::string, Obj> bySlot;
        // The map sorts by slot name, so this list keeps the order of first appearance.
        // Attachments on slots b, a, b come out as b with two members, then a.
        std::vector<std::string> order;
        for (const SkeletonAttachment& a : skin.attachments) {
            Obj o;
            o.Str("type", a.type);
            if (!a.path.empty()) o.Str("path", a.path);
            // Placement and size are written for regions alone; values set on other types are
            // dropped here.
            if (a.type == "region")
                o.F("x", a.x).F("y", a.y).F("rotation", a.rotation).F("scaleX", a.scaleX).F("scaleY", a.scaleY).F("width", a.width).F("height", a.height);
            if (!a.color.empty()) o.Str("color", a.color);
            if (!a.vertices.empty()) o.Add("vertices", List(a.vertices));
            if (!a.weights.empty()) o.Add("weights", List(a.weights));
            if (!a.uvs.empty()) o.Add("uvs", List(a.uvs));
            if (!a.triangles.empty()) o.Add("triangles", List(a.triangles));
            if (!a.end.empty()) o.Str("end", a.end);
            // This test must come before the next line, where indexing the map creates the slot's
            // entry.
            if (!bySlot.count(a.slot)) order.push_back(a.slot);
            bySlot[a.slot].Add(a.name, o.Done());
        }
        Obj attachments;
        for (const std::string& slot : order) attachments.Add(slot, bySlot[slot].Done());
        skins += (skins.empty() ? "" : ",") + Obj().Str("name", skin.name).Add("attachments", attachments.Done()).Done();
    }
    for (const SkeletonEvent& e : d.events) {
        Obj o;
        // The integer passes through float, which holds whole numbers exactly up to 16777216 in
        // magnitude.
        o.Str("name", e.name).F("int", static_cast<float>(e.intValue)).F("float", e.floatValue).Str("string", e.stringValue);
        events += (events.empty() ? "" : ",") + o.Done();
    }
    for (const SkeletonAnimation& a : d.animations) {
        // Keys grouped by target and kind, in the order first met.
        std::map<std::string, std::map<std::string, std::string>> boneKeys, slotKeys;
        std::vector<std::string> boneOrder, slotOrder;
        std::string eventKeys;
        // A vector rather than a map, so draw-order keys stay in the order they were given.
        std::vector<std::pair<float, std::string>> drawOrderKeys;  // time, offsets
        for (const SkeletonKey& k : a.keys) {
            if (k.kind == "drawOrder") {
                // Only the latest entry is compared, so draw-order keys of one time must follow
                // each other; keys of other kinds in between do no harm. Times 0.5, 0.5, 1 give
                // two entries.
                if (drawOrderKeys.empty() || drawOrderKeys.back().first != k.time) drawOrderKeys.emplace_back(k.time, "");
                // The entry made above stays with an empty offsets list, which is how a return to
                // the setup order is written.
                if (k.target.empty()) continue;
                std::string& offsets = drawOrderKeys.back().second;
                offsets += (offsets.empty() ? "" : ",") + Obj().Str("slot", k.target).F("offset", k.a).Done();
                continue;
            }
            Obj o;
            o.F("time", k.time);
            // Events form one flat list per animation instead of being grouped by target.
            if (k.kind == "event") {
                o.Str("name", k.target);
                if (!k.text.empty()) o.Str("string", k.text);
                eventKeys += (eventKeys.empty() ? "" : ",") + o.Done();
                continue;
            }
            // Decides both the value's form and the group: these three kinds go to bones, and any
            // other kind that gets this far goes to slots.
            const bool bone = k.kind == "rotate" || k.kind == "translate" || k.kind == "scale";
            if (k.kind == "rotate") o.F("value", k.a);
            else if (bone) o.F("x", k.a).F("y", k.b);
            else if (k.kind == "color") o.Str("color", k.text);
            else o.Str("name", k.text);
            auto& group = bone ? boneKeys : slotKeys;
            auto& order = bone ? boneOrder : slotOrder;
            // As with the skins, the target must be looked up before the next line inserts it.
            if (!group.count(k.target)) order.push_back(k.target);
            std::string& list = group[k.target][k.kind];
            list += (list.empty() ? "" : ",") + o.Done();
        }
        // Wraps each target's key lists as {"body":{"rotate":[...]}}. Targets keep their first-met
        // order, while the kinds within one follow the map's sorting: rotate, scale, translate.
        auto timelines = [](const std::vector<std::string>& order, std::map<std::string, std::map<std::string, std::string>>& group) {
            Obj all;
            for (const std::string& target : order) {
                Obj kinds;
                for (const auto& [kind, list] : group[target]) kinds.Add(kind, "[" + list + "]");
                all.Add(target, kinds.Done());
            }
            return all.Done();
        };
        Obj o;
        // Bones and slots are written even without keys, as {}; events and draw order are left out
        // when there are none.
        o.Str("name", a.name).Add("bones", timelines(boneOrder, boneKeys)).Add("slots", timelines(slotOrder, slotKeys));
        if (!eventKeys.empty()) o.Add("events", "[" + eventKeys + "]");
        if (!drawOrderKeys.empty()) {
            std::string list;
            for (const auto& [time, offsets] : drawOrderKeys)
                list += (list.empty() ? "" : ",") + Obj().F("time", time).Add("offsets", "[" + offsets + "]").Done();
            o.Add("drawOrder", "[" + list + "]");
        }
        // A duration of 0 or less is not written, leaving the length to the keys.
        if (a.duration > 0) o.F("duration", a.duration);
        animations += (animations.empty() ? "" : ",") + o.Done();
    }
    return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":[" + skins + "],\"events\":[" + events + "],\"animations\":[" +
           animations + "]}";
}

std::string SkeletonAtlas(const std::vector<AtlasPageDesc>& pages)
{
    std::string out;
    for (const AtlasPageDesc& p : pages) {
        // Each page line is followed by its own region lines, so a region belongs to the last page
        // above it. Names go in unquoted between the spaces.
        out += "page " + p.name + " " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
        for (const AtlasRegionDesc& r : p.regions)
            out += "region " + r.name + " " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                   std::to_string(r.height) + "\n";
    }
    return out;
}

std::vector<uint8_t> ScrambledSkeletonText(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Works in place, so the result is as long as the text.
    SkeletonText_Scramble(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace gamedata

namespace gamedata {

SkeletonDesc HeroSkeleton()
{
    SkeletonDesc d;
    auto bone = [&](const char* name, const char* parent, float length) {
        SkeletonBone b;
        b.name = name, b.parent = parent, b.length = length;
        d.bones.push_back(b);
    };
    bone("root", "", 0);
    bone("body", "root", 40);
    auto slot = [&](const char* name, const char* boneName, const char* attachment) {
        SkeletonSlot s;
        s.name = name, s.bone = boneName, s.attachment = attachment;
        d.slots.push_back(s);
    };
    slot("body", "body", "body");
    slot("hitbox", "root", "hitbox");
    slot("glow", "body", "");
    // The index relies on glow being the third slot added above.
    d.slots[2].blend = "additive";
    auto attachment = [](const char* slotName, const char* name, const char* type) {
        SkeletonAttachment a;
        a.slot = slotName, a.name = name, a.type = type;
        return a;
    };
    SkeletonAttachment body = attachment("body", "body", "region");
    // With its middle at y 20 and a height of 40, the region spans y 0 to 40, the same rectangle
    // as the hitbox vertices below.
    body.y = 20, body.width = 20, body.height = 40;
    SkeletonAttachment hitbox = attachment("hitbox", "hitbox", "boundingbox");
    hitbox.vertices = {-10, 0, 10, 0, 10, 40, -10, 40};
    SkeletonAttachment glow = attachment("glow", "glow", "region");
    glow.y = 50, glow.width = 8, glow.height = 8;
    // The glow region exists in the armour skin alone, and its slot names no attachment, so the
    // setup pose leaves it empty.
    d.skins = {{"default", {body, hitbox}}, {"armour", {glow}}};
    SkeletonEvent step;
    step.name = "step", step.intValue = 3, step.floatValue = 1.5f, step.stringValue = "left";
    d.events = {step};
    auto key = [](const char* kind, const char* target, float time, float a = 0, float b = 0) {
        SkeletonKey k;
        k.kind = kind, k.target = target, k.time = time, k.a = a, k.b = b;
        return k;
    };
    // Idle repeats the same angle at both ends and states its length of 1; walk gives 0 and takes
    // its length from the key at 1. The event may follow that later key because events are
    // collected separately.
    d.animations = {{"idle", 1, {key("rotate", "body", 0), key("rotate", "body", 1)}},
                    {"walk", 0, {key("translate", "root", 0), key("translate", "root", 1, 30), key("event", "step", 0.5f)}}};
    return d;
}

// Region names equal the attachment names, since no attachment sets a path, and the sizes match
// theirs as well.
std::vector<AtlasPageDesc> HeroAtlas() { return {{"hero.png", 64, 64, {{"body", 0, 0, 20, 40}, {"glow", 32, 0, 8, 8}}}}; }

}  // namespace gamedata
