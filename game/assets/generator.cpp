// The data file generator: the asset tables and the entry table laid out by our writer.
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "game/assets/assets.h"
#include "game/assets/sound_data.h"
#include "game/link/identity.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/optn.h"
#include "gamedata/room.h"
#include "gamedata/shdr.h"
#include "gamedata/sond.h"
#include "gamedata/sprt.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "imagecodec/image_writers.h"

namespace game::assets {

namespace {

constexpr int32_t kPageSize = 1024;  // texture pages of at most 1024 x 1024
constexpr int32_t kFirstInstanceId = 100001;

struct Failure {
    std::string message;
};

bool ParseNumber(std::string_view text, int32_t& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::optional<gamedata::ObjectRecord>> ObjectRecords()
{
    std::vector<std::optional<gamedata::ObjectRecord>> out;
    for (const ObjectDef& o : Objects()) {
        gamedata::ObjectRecord r;
        r.name = o.name;
        r.sprite = o.sprite;
        r.visible = (o.flags & kInvisible) == 0;
        r.persistent = (o.flags & kPersistent) != 0;
        r.depth = o.depth;
        if (o.parent) {
            r.parent = ObjectIndex(o.parent);
            if (r.parent < 0) throw Failure{std::string("object ") + o.name + " names the unknown parent " + o.parent};
        }
        out.push_back(std::move(r));
    }
    // Each event row of the entry table gives its object one handler running that entry.
    const std::span<const EntryRow> entries = Entries();
    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const EntryRow& e = entries[i];
        if (e.kind != EntryKind::kEvent) continue;
        EntryEvent ev;
        std::string why;
        if (!DecodeEvent(e, &ev, &why)) throw Failure{why};
        const std::string row = std::string("the event row ") + e.a + ", " + e.b + ", " + e.n;
        const int32_t object = ev.object, type = ev.type, subtype = ev.subtype;
        if (!seen.insert({object, type, subtype}).second) throw Failure{row + " is the second handler of that event"};
        out[static_cast<size_t>(object)]->events.push_back({type, subtype, {static_cast<int32_t>(i)}});
    }
    return out;
}

// The creation code entries by room name and code number.
std::map<std::string, std::map<int32_t, int32_t>, std::less<>> RoomCodes()
{
    std::map<std::string, std::map<int32_t, int32_t>, std::less<>> codes;
    const std::span<const EntryRow> entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const EntryRow& e = entries[i];
        if (e.kind != EntryKind::kRoomCode) continue;
        int32_t n = 0;
        if (!ParseNumber(e.n, n) || n < 0) throw Failure{std::string("creation code ") + e.a + " " + e.n + " has no code number"};
        codes[e.a][n] = static_cast<int32_t>(i);
    }
    return codes;
}

// Placed instances stand on instance layers, one per object, at the object's depth: an instance
// placed on a layer draws at the layer's depth, and the order of the instances within one layer
// changes whenever they are deactivated and activated again (the pause does), so things that
// overlap must not share a layer. Of two objects of one depth, the one placed first in the room
// draws first, under the other.
gamedata::RoomLayerRecord& InstanceLayer(std::vector<gamedata::RoomLayerRecord>& layers, int32_t object)
{
    const ObjectDef& o = Objects()[static_cast<size_t>(object)];
    const std::string name = std::string("Instances ") + o.name;
    for (gamedata::RoomLayerRecord& l : layers)
        if (l.name == name) return l;
    gamedata::RoomLayerRecord& l = layers.emplace_back();
    l.name = name;
    l.type = 2;
    l.depth = o.depth;
    return l;
}

// The layers by depth (drawn from the deepest); of equal depths, the later made first in the list,
// as the list is drawn from its end. Ids from 1 in list order.
std::vector<gamedata::RoomLayerRecord> OrderedLayers(std::vector<gamedata::RoomLayerRecord> layers)
{
    std::reverse(layers.begin(), layers.end());
    std::stable_sort(layers.begin(), layers.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < layers.size(); ++i) layers[i].id = static_cast<int32_t>(i) + 1;
    return layers;
}

std::vector<std::optional<gamedata::RoomRecord>> RoomRecords(const std::vector<RoomDef>& rooms, int32_t& lastId)
{
    auto codes = RoomCodes();
    const int32_t objectCount = static_cast<int32_t>(Objects().size());
    std::vector<std::optional<gamedata::RoomRecord>> out;
    int32_t id = kFirstInstanceId;
    std::set<std::string> names;
    for (const RoomDef& room : rooms) {
        if (!names.insert(room.name).second) throw Failure{"two rooms are named " + room.name};
        gamedata::RoomRecord r;
        r.name = room.name;
        r.width = room.width, r.height = room.height;
        r.speed = 60;
        r.colour = room.colour;
        r.viewsEnabled = true;
        gamedata::RoomViewRecord view;
        view.visible = true;
        view.wview = 320, view.hview = 240, view.wport = 960, view.hport = 720;
        r.views = {view};
        gamedata::RoomLayerRecord background;
        background.name = "Background";
        background.type = 1;
        background.depth = 1000;
        background.bgColour = 0xFF000000u | room.colour;
        std::map<int32_t, int32_t> roomCodes;
        if (auto it = codes.find(room.name); it != codes.end()) roomCodes = it->second;
        std::vector<gamedata::RoomLayerRecord> layers;
        std::set<int32_t> used;
        for (const PlacedDef& p : room.instances) {
            if (p.object < 0 || p.object >= objectCount) throw Failure{"room " + room.name + " places an unknown object"};
            gamedata::RoomInstanceRecord inst;
            inst.x = p.x, inst.y = p.y, inst.object = p.object, inst.id = id++;
            inst.xscale = p.xscale, inst.yscale = p.yscale, inst.angle = p.angle;
            if (p.code >= 0) {
                const auto code = roomCodes.find(p.code);
                if (code == roomCodes.end())
                    throw Failure{"room " + room.name + " places creation code " + std::to_string(p.code) +
                                  ", which the entry table lacks"};
                if (!used.insert(p.code).second)
                    throw Failure{"room " + room.name + " places creation code " + std::to_string(p.code) + " twice"};
                inst.creationCode = code->second;
            }
            r.instances.push_back(inst);
            InstanceLayer(layers, p.object).instances.push_back(inst.id);
        }
        for (const auto& [n, index] : roomCodes)
            if (!used.count(n)) throw Failure{"room " + room.name + " places no instance for its creation code " + std::to_string(n)};
        codes.erase(room.name);
        r.layers = OrderedLayers(std::move(layers));
        background.id = static_cast<int32_t>(r.layers.size()) + 1;
        r.layers.push_back(background);
        out.push_back(std::move(r));
    }
    if (!codes.empty()) throw Failure{"the entry table has creation code for " + codes.begin()->first + ", a room the assets lack"};
    lastId = id - 1;
    return out;
}

// The sprite records in table order. Every sprite is laid in table order, the front page's sprites
// as pictures without entries (PixelPages::Fill): the other frames keep the places, the texture
// coordinates and the neighbouring texels on which their look at fractional positions depends.
// The front page's sprites are then laid on a page of their own, the last, and drawn from there;
// before it, the later page's list is laid again at the end of the page before.
std::vector<std::optional<gamedata::SpriteRecord>> SpriteRecords(gamedata::Writer& writer, gamedata::PixelPages& pages)
{
    const std::span<const SpriteDef> sprites = Sprites();
    std::vector<std::optional<gamedata::SpriteRecord>> out(sprites.size());
    std::vector<bool> front(sprites.size(), false), laidLater(sprites.size(), false);
    const auto mark = [&](std::span<const int16_t> list, std::vector<bool>& marks, const char* what) {
        for (int16_t index : list) {
            const size_t row = static_cast<size_t>(index);
            if (row >= sprites.size() || front[row] || laidLater[row])
                throw Failure{std::string(what) + " names sprite " + std::to_string(index) + " twice or outside the table"};
            marks[row] = true;
        }
    };
    mark(FrontPageSprites(), front, "the front page");
    mark(LaterPageSprites(), laidLater, "the later page's list");
    auto frames = [&](size_t row) {
        const SpriteDef& s = sprites[row];
        std::vector<gamedata::PixelImage> out;
        for (int32_t f = 0; f < s.frames; ++f) out.push_back(gamedata::PixelImage{s.width, s.height, FramePicture(s, f)});
        return out;
    };
    auto lay = [&](size_t row) {
        const SpriteDef& s = sprites[row];
        gamedata::SpriteRecord r = pages.Sprite(writer, s.name, frames(row), s.originX, s.originY);
        r.playbackSpeed = 1;
        r.playbackSpeedType = 1;  // frames per step
        out[row] = std::move(r);
    };
    for (size_t row = 0; row < sprites.size(); ++row) {
        if (!front[row] && !laidLater[row]) {
            lay(row);
            continue;
        }
        for (const gamedata::PixelImage& frame : frames(row)) pages.Fill(frame);
    }
    for (int16_t index : LaterPageSprites()) lay(static_cast<size_t>(index));
    pages.NewPage();
    for (int16_t index : FrontPageSprites()) lay(static_cast<size_t>(index));
    return out;
}

void WriteSounds(gamedata::Writer& writer, MusicMode mode, const std::string& cacheFolder)
{
    const std::span<const SoundDef> sounds = Sounds();
    std::vector<const SoundDef*> music;
    for (const SoundDef& s : sounds)
        if (s.music) music.push_back(&s);
    std::vector<std::vector<uint8_t>> encoded;
    if (mode == MusicMode::kOgg) {
        std::string error;
        if (!EncodeMusic(music, cacheFolder, encoded, &error)) throw Failure{error};
    }
    std::vector<std::optional<gamedata::SoundRecord>> records;
    std::vector<std::optional<std::vector<uint8_t>>> audio;
    size_t track = 0;
    for (const SoundDef& s : sounds) {
        gamedata::SoundRecord r;
        r.name = SoundName(s);
        r.audioIndex = static_cast<int32_t>(audio.size());
        if (s.music && mode == MusicMode::kOgg) {
            r.kind = 102;  // Ogg Vorbis, decoded while it plays
            r.fileName = r.name + ".ogg";
            audio.push_back(std::move(encoded[track++]));
        } else {
            r.kind = 101;
            r.fileName = r.name + ".wav";
            audio.push_back(s.music ? SilentWave() : EffectWave(s));
        }
        records.push_back(std::move(r));
    }
    gamedata::WriteAgrp(writer, {"audiogroup_default"});
    gamedata::WriteSond(writer, records);
    gamedata::WriteAudo(writer, audio);
}

std::vector<gamedata::ShaderRecord> ShaderRecords()
{
    std::vector<gamedata::ShaderRecord> out;
    for (const ShaderDef& d : Shaders()) {
        gamedata::ShaderRecord s;
        s.name = d.name;
        s.vertex = gamedata::MatrixVertexStage(true);
        s.pixel.code = d.pixel;
        s.pixel.samplers = {{"mv_BaseTexture", 0}};
        s.attributes = {"in_Position", "in_Colour", "in_TexCoord"};
        out.push_back(std::move(s));
    }
    return out;
}

void Write(gamedata::Writer& writer, const GameDataOptions& options)
{
    std::vector<RoomDef> rooms = Rooms();
    rooms.insert(rooms.end(), options.extraRooms.begin(), options.extraRooms.end());
    int32_t lastId = 0;
    const std::vector<std::optional<gamedata::RoomRecord>> roomRecords = RoomRecords(rooms, lastId);
    std::vector<int32_t> order = options.roomOrder;
    if (order.empty())
        for (size_t i = 0; i < rooms.size(); ++i) order.push_back(static_cast<int32_t>(i));
    for (int32_t r : order)
        if (r < 0 || static_cast<size_t>(r) >= rooms.size())
            throw Failure{"the room order names room " + std::to_string(r) + ", which does not exist"};

    gamedata::Gen8 header;
    // The game's name and build id, which the compiled game's link carries too.
    header.gameName = header.projectName = header.displayName = game::kGameName;
    header.guid = game::kBuildId;
    header.windowWidth = 960;
    header.windowHeight = 720;
    header.infoFlags = 0x0020;  // the arrow cursor is shown
    header.lastInstanceId = static_cast<uint32_t>(lastId);
    header.roomOrder = order;
    header.gameSpeed = 60.0f;
    gamedata::WriteGen8(writer, header);

    // The options: the runner's defaults (audio, the cursor, Alt+Enter, options J to P), and
    // whole-pixel collisions, on which the game's motion relies: a box finds a wall or a floor one
    // pixel column or row beyond it.
    gamedata::Optn optn;
    optn.flags = (1u << 2) | (1u << 4) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14) | (1u << 16) |
                 (1u << 18) | (1u << 27);
    gamedata::WriteOptn(writer, optn);

    WriteSounds(writer, options.music, options.musicCache);

    gamedata::PixelPages pages(kPageSize);
    gamedata::WriteSprites(writer, SpriteRecords(writer, pages));

    // Scripts and the global-script list, by their rows in the entry table.
    std::vector<gamedata::ScriptRecord> scripts;
    std::vector<int32_t> globals;
    const std::span<const EntryRow> entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == EntryKind::kScript) scripts.push_back({std::string("mvl_Script_") + entries[i].a, static_cast<int32_t>(i)});
        if (entries[i].kind == EntryKind::kGlobalScript) globals.push_back(static_cast<int32_t>(i));
    }
    gamedata::WriteScripts(writer, scripts);
    gamedata::WriteCodeIndexList(writer, "GLOB", globals);
    // The game's shaders 0-3, then the runner's distance-field shader for fonts drawn as fields.
    std::vector<gamedata::ShaderRecord> shaders = ShaderRecords();
    shaders.push_back(gamedata::DistanceFieldShader());
    gamedata::WriteShaders(writer, shaders);
    gamedata::WriteObjt(writer, header.version, ObjectRecords());
    gamedata::WriteRoom(writer, roomRecords);
    // Texture pages in the runner's QOI-style format: the plain frames shrink to their runs.
    pages.Write(writer, [](const gamedata::PixelImage& page) {
        std::vector<uint8_t> rgba(page.rgba.size() * 4);
        for (size_t i = 0; i < page.rgba.size(); ++i)
            for (size_t k = 0; k < 4; ++k) rgba[4 * i + k] = static_cast<uint8_t>(page.rgba[i] >> (8 * k));
        return imagecodec::EncodeFioq(page.width, page.height, rgba);
    });
}

}  // namespace

bool WriteGameData(gamedata::Writer& writer, const GameDataOptions& options, std::string* error)
{
    try {
        Write(writer, options);
        return true;
    } catch (const Failure& f) {
        if (error) *error = f.message;
        return false;
    }
}

bool SaveGameData(const std::string& path, const GameDataOptions& options, std::string* error)
{
    gamedata::Writer writer;
    if (!WriteGameData(writer, options, error)) return false;
    if (!writer.Save(path)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace game::assets
