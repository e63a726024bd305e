#pragma once
// The game's asset table and the generator of its data file.
//
// Plain tables, free of the runner: objects 0-198, sprites 0-278, sounds 0-73, rooms 0-16 and
// shaders 0-3, with the indices, names, parents, frame counts, sizes and coordinates the game's
// code relies on. WriteGameData lays them out with our writer of the format (tools/gamedata) and
// takes the code entries from the compiled game's entry table (game/link/entries.inc): object
// events, creation codes of placed instances, scripts and the global-script list name the entry
// by its position in that table.
//
// Placeholder pictures are plain: every frame is one colour of its own (FrameColour, unique to the
// sprite and the frame) with its origin pixel marked in white (kOriginMark), so that a pixel read
// back tells which frame of which sprite stands where; cursors, frames, bars, enemies and shots
// carry marks that stand out (FramePicture). Sounds are generated tones; music is Ogg
// Vorbis as long as its loop end.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {
class Writer;
}

namespace game::assets {

// ---- Objects ----

enum ObjectFlag : uint8_t {
    kInvisible = 1,   // not drawn (visible false in the data)
    kPersistent = 2,  // survives room changes
};

struct ObjectDef {
    int16_t index;
    const char* name;
    const char* parent;  // null: no parent
    int16_t sprite;      // default sprite, -1 none
    int16_t depth;
    uint8_t flags;
};

// Every object, one row per index 0 to 198, in index order.
std::span<const ObjectDef> Objects();
// The index of the object with this name, -1 when none has it.
int32_t ObjectIndex(std::string_view name);

// ---- Sprites ----

struct SpriteDef {
    int16_t index;
    const char* name;
    int16_t width, height;
    int16_t frames;
    int16_t originX, originY;
};

// Every sprite, one row per index 0 to 278. The collision mask of each is its frame's box.
std::span<const SpriteDef> Sprites();
// The sprites the game's first seconds draw (the logo and the title's intro), by index. The data
// file lays them on a texture page of their own: a page is made whole when anything on it is first
// drawn, so the start then makes one small page instead of two large ones.
std::span<const int16_t> FrontPageSprites();
// Sprites that the stages draw every step among sprites of a later texture page, by index (the
// HUD, boss 06's pieces, the solid). The data file lays them again at the end of the last page
// before the front page (their first places keep their pictures, as the front page's do, and that
// page keeps its size): what a stage draws in a row then joins one batch instead of switching pages.
std::span<const int16_t> LaterPageSprites();
// The colour of frame `frame` of sprite `sprite` (RGBA, red in the low byte, opaque), unique to
// the sprite and the frame: red the sprite's low byte, green the frame, blue 0x40 plus 0x40 for
// each 256 sprites; the level geometry and the HUD's bars have colours of their own, and so have
// the frames a player tells from their neighbours at a glance (the team pictures and the HUD's
// faces, a colour for each character; the stage portraits; the select frame plain and
// highlighted), each far from every other frame of its sprite.
uint32_t FrameColour(int32_t sprite, int32_t frame);
// The colour of the origin pixel of a frame.
constexpr uint32_t kOriginMark = 0xFFFFFFFFu;
// The picture of a frame, width x height RGBA words row by row: its colour with the origin pixel
// marked, except where a mark makes the game playable by eye: enemies outlined in yellow and enemy
// shots in magenta, the select screen's frame as a ring (grey, yellow when selected) that shows
// around the stage portraits (whose edge is clear), the team arrows, the save-data cursor (a ring
// the slot's number shows through), the chosen characters ringed in green, the HUD's frame edged
// and its bars without origin marks. The team pictures are 40 pixels high, so that drawn at y 176
// they end above the hints at y 220.
std::vector<uint32_t> FramePicture(const SpriteDef& sprite, int32_t frame);

// ---- Sounds ----

struct SoundDef {
    int16_t index;
    bool music;       // Ogg Vorbis music track, else a short effect
    float seconds;    // length
    float loopStart;  // music only: the controller's loop points (0 and 0: no loop)
    float loopEnd;
    float pitch;  // Hz of the tone
};

std::span<const SoundDef> Sounds();
// The name of a sound: "bgm_NN" for music, "snd_NN" for effects.
std::string SoundName(const SoundDef& sound);

// ---- Rooms ----

struct PlacedDef {
    int16_t object;
    int32_t x, y;
    int16_t code = -1;  // creation code n of the room (its ORV_ROOM_CC row), -1 none
    float xscale = 1, yscale = 1, angle = 0;
};

struct RoomDef {
    std::string name;
    int32_t width = 320, height = 240;
    uint32_t colour = 0x000000;  // background, 0xBBGGRR
    std::vector<PlacedDef> instances;
};

// The rooms 0 to 16, with the stage layouts expanded into instances.
std::vector<RoomDef> Rooms();

// ---- Shaders ----

struct ShaderDef {
    const char* name;
    const char* pixel;  // GLSL of the pixel stage (the vertex stage is the writer's matrix stage)
};
std::span<const ShaderDef> Shaders();

// ---- Code entries ----

enum class EntryKind { kGlobalScript, kScript, kEvent, kRoomCode };
struct EntryRow {
    EntryKind kind;
    const char* a;  // script file, script, object or room
    const char* b;  // event kind (events only)
    const char* n;  // event number or other object (events), code number (room codes)
};
// The rows of game/link/entries.inc in file order; a row's position is its code index.
std::span<const EntryRow> Entries();

// The handler an event row gives: its object, event type and subtype (for Collision, the other
// object's index). False with the reason when the row names an object or kind the table lacks.
struct EntryEvent {
    int32_t object, type, subtype;
};
bool DecodeEvent(const EntryRow& row, EntryEvent* out, std::string* error);

// ---- The data file ----

enum class MusicMode {
    kOgg,        // music encoded as Ogg Vorbis (vorbis-tools' oggenc), as the game ships it
    kShortWave,  // a tenth of a second of silence per track: for tests that need no music
};

struct GameDataOptions {
    MusicMode music = MusicMode::kOgg;
    // A folder that keeps the encoded music between runs ("" none): a track that has not changed
    // is read from it rather than encoded again.
    std::string musicCache;
    // Rooms appended after room 16 (indices 17 on), for tests that need a room of their own.
    std::vector<RoomDef> extraRooms;
    // The room order; empty: 0 to the last room.
    std::vector<int32_t> roomOrder;
};

// Writes the game's whole data file into `writer`. False, with a message in `error`, when the
// entry table names an object, kind or room the assets do not hold, when a room's creation codes
// do not match the table, or when the music cannot be encoded.
bool WriteGameData(gamedata::Writer& writer, const GameDataOptions& options, std::string* error);
// WriteGameData into a file.
bool SaveGameData(const std::string& path, const GameDataOptions& options, std::string* error);

}  // namespace game::assets
