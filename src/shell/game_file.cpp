// The game data file's two passes: the first (header, strings, code table, variables, extensions)
// and the second that hands every chunk to its owner. Finding and reading the file is in
// game_file_open.cpp, the accessors in game_file_access.cpp.
#include "core/memory_manager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "anim/anim_chunk.h"
#include "anim/sequence.h"
#include "anim/timeline.h"
#include "audio/audio.h"
#include "audio/audio_chunk.h"
#include "core/array.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "data/file_paths.h"
#include "fx/particle.h"
#include "fx/particle_chunk.h"
#include "gfx/font.h"
#include "gfx/graphics_chunk.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"
#include "gfx/texture_table.h"
#include "platform/os/os.h"
#include "input/input_features.h"
#include "script/code_link.h"
#include "script/debug_info.h"
#include "script/error.h"
#include "script/error_report.h"
#include "shell/command_line.h"
#include "shell/extension.h"
#include "shell/game_file.h"
#include "shell/game_file_internal.h"
#include "shell/language.h"
#include "shell/options.h"
#include "shell/shell_state.h"
#include "world/layers/background.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance.h"
#include "world/rooms/loaded_game.h"
#include "world/instances/object_table.h"
#include "world/particles/particle_draw.h"
#include "world/motion/path_chunk.h"
#include "world/rooms/room.h"
#include "world/rooms/room_chunk.h"

namespace game_file_internal {

// Ends a load: keeps the message and shows it through the runtime error report (without raising a
// script exception: the load is not script code).
bool Fail(const std::string& message)
{
    // The first failure wins. Later calls made while the error travels up through the callers
    // change and show nothing; they just return false, so a caller can write `return Fail(...)` at
    // any level.
    GameFileState& g = g_Shell.gameFile;
    if (g.error.empty()) {
        g.error = message;
        // Trailing newlines are trimmed from a copy, because the output line adds its own;
        // `g.error` keeps the message as it was given.
        std::string shown = message;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        // Standard error has it too, before a window (which a signal closes) asks for an answer.
        ErrorConsole->Output("%s\n", shown.c_str());
        Error_ShowErrorText(shown.c_str(), true);
    }
    return false;
}

// A std::string must not be built from a null pointer, so a null text becomes the empty string.
std::string Copy(const char* text) { return text ? text : ""; }

}  // namespace game_file_internal

using game_file_internal::Copy;
using game_file_internal::Fail;

namespace {

// Turns the error recorded in the image into the load's failure. The general text serves when
// there is no image or the image recorded nothing.
bool FailFromImage()
{
    GameFileState& g = g_Shell.gameFile;
    return Fail(g.image && g.image->Failed() ? g.image->Error() : "Bad data file");
}

// ---- Header ----

int32_t DisplayKind(uint32_t flags)
{
    const bool a = flags & INFO_DISPLAY_A, b = flags & INFO_DISPLAY_B;
    if (a && b) return 4;
    if (a) return 1;
    if (b) return 2;
    return 3;  // 0x0800 alone, or none of them
}

// Reads the header chunk; the first pass takes everything, the second pass (GameFile_ReadGEN8) the
// ids, the window values and the room order again.
bool ReadHeader(const GameFileChunk& chunk, bool firstPass)
{
    GameFileState& g = g_Shell.gameFile;
    GameFileImage& image = *g.image;
    GameFileHeader& h = g.header;
    GameFileCursor c(image, chunk);
    const uint32_t base = chunk.offset;
    h.present = true;
    h.offset = chunk.offset;
    h.size = chunk.size;
    // The version is read on both passes because it decides where the room order lies and which
    // later fields exist.
    const uint8_t debuggerOff = c.U8();
    h.version = c.U8();
    const uint32_t roomAt = GameFile_RoomOrderOffset(h.version);
    if (firstPass) {
        h.debuggerOff = debuggerOff;
        h.gameName = Copy(c.Seek(base + 4).String());
        const char* config = c.Seek(base + 8).String();
        h.configName = config ? config : "Default";
    }
    // One seek serves a run of fields: the ids are at offsets 12, 16 and 20, the 16 GUID bytes at
    // 24 to 39, and the project name follows at 40.
    h.lastInstanceId = c.Seek(base + 12).U32();
    h.lastTileId = c.U32();
    h.gameId = c.U32();
    if (const uint8_t* guid = c.Bytes(16)) std::memcpy(h.guid, guid, 16);
    if (firstPass) h.projectName = Copy(c.Seek(base + 40).String());
    // The field is read only if it ends before the room order begins. In a shorter header those
    // bytes would belong to the room order, so the major version is 0 and `version2` becomes
    // false.
    h.majorVersion = 44 + 4 <= roomAt ? c.Seek(base + 44).U32() : 0;
    if (h.version >= 8) {
        h.windowWidth = c.Seek(base + 60).U32();
        h.windowHeight = c.U32();
        h.infoFlags = c.U32();
        // Both passes read the flags from the file again, so the window setting has to be applied
        // each time; otherwise the second pass would bring the fullscreen flag back.
        if (g_Shell.commandLine.settings.inAWindow) h.infoFlags &= ~uint32_t{INFO_FULLSCREEN};
    }
    // Facts the following chunks depend on are fixed once, in the first pass, and passed on to the
    // other modules right away.
    if (firstPass) {
        h.displayKind = DisplayKind(h.infoFlags);
        h.extensionFlag = (h.infoFlags & INFO_EXTENSION) != 0;
        h.displayName.clear();
        if (h.version >= 10) {
            const char* display = c.Seek(base + 100).String();
            if (h.displayKind == 2 || h.displayKind == 3) h.displayName = Copy(display);
        }
        // A header older than version 12 has no mask field, so every feature bit counts as set.
        h.featureMask = h.version >= 12 ? c.Seek(base + 112).U64() : ~uint64_t{0};
        IO_SetFeatureMask(h.featureMask);
        h.newCodeFormat = h.version >= 15;
        h.version2 = h.majorVersion >= 2;
        World_SetHeaderFacts(h.version2, h.featureMask);
        // The debugger link's protocol and whether the event log collects.
        Debug_SetExtendedProtocol(h.version2);
        Debug_SetDebuggingDisabled(h.debuggerOff != 0);
    }
    // The room order, then the game speed when the chunk holds one.
    c.Seek(base + roomAt);
    // The position is kept so that an error points at the count itself, not at where the cursor
    // stands after reading it.
    const uint32_t countAt = c.Pos();
    const uint32_t count = c.U32();
    if (!c.Ok()) return false;
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits,
    // pass this test and then ask `resize` for over a billion entries.
    if (uint64_t{count} * 4 > c.Remaining()) {
        c.FailAt(countAt, "room order count " + std::to_string(count) + " overflows the chunk");
        return false;
    }
    if (count == 0) {
        c.FailAt(countAt, "the room order is empty");
        return false;
    }
    h.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) h.roomOrder[i] = c.I32();
    // The speed follows the last room entry. With fewer than four bytes left in the chunk it is
    // taken as 60.
    h.gameSpeed = c.Remaining() >= 4 ? c.F32() : 60.0f;
    return c.Ok();
}

// Every room order entry names a room of the rooms chunk (a count and that many record offsets,
// 0 for an empty slot).
bool CheckRoomOrder()
{
    // Runs after the whole second pass, since it needs both the header's order and the rooms chunk
    // that LoadGameData notes in `g.room`. A bad entry is reported by marking the image as failed.
    GameFileState& g = g_Shell.gameFile;
    GameFileImage& image = *g.image;
    GameFileOffsetList rooms;
    if (g.hasRoom) {
        GameFileCursor c(image, g.room);
        rooms = c.OffsetList();
        if (image.Failed()) return false;
    }
    // The same position ReadHeader read the count from. Entry i lies 4 + 4 * i bytes further on,
    // so entry 2 is reported at `countAt` + 12.
    const uint32_t countAt = g.header.offset + GameFile_RoomOrderOffset(g.header.version);
    for (size_t i = 0; i < g.header.roomOrder.size(); ++i) {
        const int32_t room = g.header.roomOrder[i];
        // The range tests come first, so that `Offset` is asked only for an index the list holds.
        if (room < 0 || static_cast<uint32_t>(room) >= rooms.Count() || rooms.Offset(static_cast<uint32_t>(room)) == 0) {
            image.Fail(
                "GEN8", countAt + 4 + 4 * uint64_t{i},
                "room order entry " + std::to_string(i) + " names room " + std::to_string(room) + ", which the rooms chunk does not hold");
            return false;
        }
    }
    return true;
}

// ---- Small chunks of the second pass ----

// Number of code entries that list indices may name: the compiled link's, else the code chunk's.
int32_t CodeEntryCount()
{
    // A link that KeepLinkOnlyForItsGame has let stay takes precedence, and list indices then
    // count its entries instead of those in the file's code chunk.
    if (const CodeLinkRecord* link = CodeLink_Get()) return link->codeEntryCount;
    return static_cast<int32_t>(g_Shell.gameFile.codeEntries.size());
}

// Serves both the global init list and the game end list, which share one layout. With 10 code
// entries the valid indices are 0 to 9; the first one outside that range ends the read and fails
// the chunk.
bool ReadCodeIndexList(const GameFileChunk& chunk, std::vector<int32_t>& out)
{
    GameFileCursor c(*g_Shell.gameFile.image, chunk);
    GameFileOffsetList list = c.OffsetList();  // a count and that many words
    out.clear();
    const int32_t limit = CodeEntryCount();
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) {
        // The offset list is used here as a plain array of words: each is an index, not a
        // position. A word of 0xFFFFFFFF becomes -1 and is caught by the sign test.
        const int32_t index = static_cast<int32_t>(list.Offset(i));
        if (index < 0 || index >= limit) {
            c.FailAt(list.Table() + 4 * uint64_t{i},
                     "code entry index " + std::to_string(index) + " is not below the " + std::to_string(limit) + " code entries");
            return false;
        }
        out.push_back(index);
    }
    return c.Ok();
}

bool ReadFeatures(const GameFileChunk& chunk)
{
    GameFileState& g = g_Shell.gameFile;
    GameFileCursor c(*g.image, chunk);
    GameFileOffsetList list = c.OffsetList();
    // The entries are null from the start, so those after a failed read hold null.
    g.features.assign(list.Count(), nullptr);
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) g.features[i] = c.StringAt(list.Offset(i));
    return c.Ok();
}

// Works in two steps: creates a texture for each entry, then replaces the entry numbers in the
// texture pages with the ids those textures got. The second step needs the page chunk to have come
// earlier in the file, as `hasTpag` is set when the walk meets it.
bool ReadTXTR(const GameFileChunk& chunk)
{
    GameFileState& g = g_Shell.gameFile;
    GameFileImage& image = *g.image;
    GameFileCursor c(image, chunk);
    GameFileOffsetList list = c.OffsetList();
    // -1 marks an entry whose texture has not been created yet.
    g.textures.assign(list.Count(), -1);
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) {
        GameFileCursor e = list.RecordInFile(i);
        const uint32_t flags = e.U32();
        const uint32_t value4 = e.U32();
        const uint32_t length = e.U32();
        const int16_t width = static_cast<int16_t>(e.U32());
        const int16_t height = static_cast<int16_t>(e.U32());
        const uint32_t value20 = e.U32();
        const uint32_t dataAt = e.U32();
        const uint8_t* data = nullptr;
        // An empty slot or a zero data offset leaves `data` null. A texture is still created, with
        // length 0, so that `g.textures` stays in step with the entry numbers.
        if (list.Offset(i) != 0 && dataAt != 0 && e.Ok()) {
            // Comparing with the space left avoids adding two 32-bit values that could wrap. In a
            // 1000-byte file, data at 900 leaves 100 bytes, so a length of 200 is refused. The
            // first test keeps the subtraction from going below zero.
            if (dataAt > image.Size() || length > image.Size() - dataAt) {
                // The data offset was the last field read, so four bytes back is where it stands
                // in the file.
                e.FailAt(e.Pos() - 4,
                         "image data of " + std::to_string(length) + " bytes at " + std::to_string(dataAt) + " lies outside the file");
                return false;
            }
            data = image.Data() + dataAt;
        }
        if (!c.Ok()) return false;
        // Offset 4 is the page's mip request, offset 20 the number of its file in its texture group.
        const int32_t id = GR_Texture_CreateFromGameData(data, data ? length : 0, (flags & 1) != 0);
        g.textures[i] = id;
        GR_Texture_SetGameDataInfo(id, static_cast<int32_t>(i), static_cast<int32_t>(value4), static_cast<int32_t>(value20), width, height);
    }
    if (!c.Ok()) return false;
    // Texture-page entries name their texture entry in the signed 16-bit field at offset 20.
    if (g.hasTpag) {
        GameFileCursor t(image, g.tpag);
        GameFileOffsetList pages = t.OffsetList();
        for (uint32_t i = 0; i < pages.Count() && t.Ok(); ++i) {
            if (pages.Offset(i) == 0) continue;
            GameFileCursor p = pages.Record(i);
            p.Skip(20);
            const uint32_t field = p.Pos();
            const int16_t entry = p.I16();
            if (!p.Ok()) return false;
            if (entry >= 0 && static_cast<size_t>(entry) < g.textures.size()) {
                // The id goes into the image itself, low byte first: 0x0123 is stored as 0x23,
                // 0x01. If entry 3 became texture 7, a page naming 3 names 7 from now on. This
                // must happen once per loaded image, since a second run would take the ids for
                // entry numbers.
                const uint16_t id = static_cast<uint16_t>(g.textures[static_cast<size_t>(entry)]);
                image.Data()[field] = static_cast<uint8_t>(id);
                image.Data()[field + 1] = static_cast<uint8_t>(id >> 8);
            } else {
                ErrorConsole->Output("what!!!!\n");
            }
        }
        if (!t.Ok()) return false;
    }
    TextureGroup_ResolveTextures(g.textures);
    return true;
}

// The global object: max(global count, instance count) slots, the collector's root container as
// its member "ObjectContainer", generation 4.
void CreateGlobalObject()
{
    // One object is sized for the larger of the two counts: 120 globals and 80 instance variables
    // give 120 slots.
    const int32_t slots = g_VariableGlobalCount > g_VariableInstanceCount ? g_VariableGlobalCount : g_VariableInstanceCount;
    QZObjectBase* global = QZObjectBase_Allocate(static_cast<uint32_t>(slots), KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(global, "Object");
    global->AddObject("ObjectContainer", GC_RootContainer(), 0);
    // The object is complete, with its root container attached, before it is published and given
    // to the collector. The collector thread starts last, so it does not run before it has its
    // global object.
    g_pGlobalObject = global;
    GC_SetGlobalObject(global);
    if (GC_IsThreadWanted()) GC_StartThread();
}

// The array reference accepts exactly four characters and the terminator, so a tag of another
// length does not compile.
bool IsTag(const GameFileChunk& c, const char (&tag)[5]) { return c.tag == GameFile_Tag(tag); }

// The compiled link runs only its own game's data file (the header's name and GUID, or the image
// embedded with the link); any other data file runs on its own bytecode, as it would without a
// link.
void KeepLinkOnlyForItsGame()
{
    // Has to run after the header is read, whose name and GUID it compares, and before the first
    // pass decides at its end whether the bytecode is installed. A link with embedded data is kept
    // without comparing.
    const CodeLinkRecord* link = CodeLink_Get();
    const GameFileHeader& h = g_Shell.gameFile.header;
    if (!link || (link->embeddedData && link->embeddedSize > 0) || CodeLink_FitsGame(h.gameName.c_str(), h.guid)) return;
    const std::string& path = g_Shell.gameFile.path;
    ReleaseConsole->Output("%s was not made for this build of %s: running its own code\n", path.empty() ? "The game data" : path.c_str(),
                           link->gameName);
    CodeLink_Free();
}

}  // namespace

// Needs the image that GameFile_Open provides. Chunks are taken in file order, and what the header
// yields (format, version, game paths, built-in functions) must be in place before the code,
// variable and extension chunks use it.
bool GameFile_ReadFirstPass()
{
    GameFileState& g = g_Shell.gameFile;
    if (!g.image) return Fail("Unable to find game!!: " + g.path);
    GameFileImage& image = *g.image;
    switch (GameFile_CheckForm(image)) {
        case GameFileForm::kOk: break;
        case GameFileForm::kSizeMismatch:
            // The game cannot start without its header: the load ends here.
            return Fail(image.Error());
        case GameFileForm::kNotForm: return FailFromImage();
    }
    GameFileChunk c;
    for (GameFileChunkWalk walk(image); walk.Next(c);) {
        // An empty chunk is passed over, so an empty header chunk counts as no header at all.
        if (c.size == 0) continue;
        const bool needsHeader = IsTag(c, "CODE") || IsTag(c, "VARI");
        if (needsHeader && !g.header.present) {
            // The data of a chunk follows its four-byte tag and four-byte size, so eight bytes
            // back is the start of the chunk. The `break` leaves the walk, and the failed image is
            // reported below.
            image.Fail(c.name, c.offset - 8, "chunk comes before the header chunk, whose version it depends on");
            break;
        }
        if (IsTag(c, "STRG")) {
            DebugConsole->Output("ID_STRG\n");
            GameFileCursor cur(image, c);
            GameFileOffsetList list = cur.OffsetList();
            // Only the place and count of the strings are noted here; no text is copied in this
            // step.
            g.strings = c;
            g.stringTable = list.Table();
            g.stringCount = list.Count();
        } else if (IsTag(c, "CODE")) {
            DebugConsole->Output("Code_Load()\n");
            g.hasCode = true;
            g.code = c;
            GameFile_ReadCodeTable(image, c, g.header.newCodeFormat, g.codeEntries);
        } else if (IsTag(c, "GEN7") || IsTag(c, "GEN8") || IsTag(c, "GENL")) {
            if (g.header.present) {
                image.Fail(c.name, c.offset - 8, "a second header chunk");
                break;
            }
            DebugConsole->Output("Get Header Information\n");
            // ReadHeader may fail after setting `h.present`, so its result is tested here and none
            // of the steps below run on half a header.
            if (!ReadHeader(c, true)) break;
            KeepLinkOnlyForItsGame();
            // The game's files are found from here on: the extensions of this pass load from them.
            LoadSave_SetGame(g.path.c_str(), g.header.gameName.c_str());
            DebugConsole->Output("InitMVLFunctions\n");
            Code_Variable_SetNewFormat(g.header.newCodeFormat);
            // The hook is optional. It runs as soon as the header is known, ahead of any variable
            // or extension chunk that comes later in the file.
            if (g.hooks.registerBuiltins) g.hooks.registerBuiltins();
        } else if (IsTag(c, "VARI")) {
            DebugConsole->Output("VARI_Load()\n");
            VARI_Load(image, c, g.header.newCodeFormat, &g.localCount);
            g.vari = c;
            if (!image.Failed()) Error_SetVariableNamesLoaded(true);
        } else if (IsTag(c, "EXTN")) {
            // The extensions are loaded only when their chunk was read whole.
            if (Extension_ReadChunk(GameFileCursor(image, c))) Extension_Load();
        }
        if (image.Failed()) break;
    }
    if (image.Failed()) return FailFromImage();
    // Tested after the image's own failure, so that a more exact error is not replaced by this
    // one.
    if (!g.header.present) {
        image.Fail("GEN8", 8, "the file has no header chunk");
        return FailFromImage();
    }
    // LoadGameData refuses to run until this is set.
    g.firstPassDone = true;
    // The link is asked for again because KeepLinkOnlyForItsGame may have released it during the
    // walk; the file's own code is then installed in its place.
    GameFile_InstallBytecode(g.hasCode && !CodeLink_Get());
    return true;
}

// The second pass: resets the modules' tables, sets up the names and the global object, hands each
// chunk to its owner, then ties together what needs several chunks. False comes back for a failed
// image and also for an unknown chunk, though the latter does not stop the walk.
bool LoadGameData()
{
    GameFileState& g = g_Shell.gameFile;
    DebugConsole->Output("LoadGameData()\n");
    // After a failed first pass the message is already in `g.error`, so Fail returns false without
    // showing it a second time.
    if (!g.image || !g.firstPassDone) return Fail(g.error.empty() ? "Unable to find game!!: " + g.path : g.error);
    GameFileImage& image = *g.image;
    DebugConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(image.Data()), static_cast<unsigned>(image.Size()));

    const GameLoadContext context = GameFile_LoadContext();
    Sprite_Init();
    Background_Clear();
    PathChunk_Reset();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Sequence_Shutdown();  // the sequence and curve tables are empty before their chunks
    Particle_Reset();
    Object_Init();
    Room_Init();
    // The order comes from the first pass and is set after Room_Init, so the reset cannot undo it.
    if (g.header.present) Room_SetOrder(g.header.roomOrder);
    Options_Reset();
    if (g.header.version2) {
        RoomChunk_ResetCameras();
    }
    // A compiled link enters its own variable names here. A game whose code is bytecode keeps the
    // names its variables chunk gave the first pass: its code was patched with their ids, and the
    // debugger and scripts find its variables by them.
    if (CodeLink_Get() || g.vari.size == 0) CodeLink_LoadGlobalNames(g_pGlobalObject != nullptr);
    // Objects created during the load get this generation. Both ways out below must set it back to
    // 0, and so must any new return added after this line.
    GC_SetNewObjectGeneration(4);  // the collector's loading mark
    // An existing global object is kept. A new one is sized from the variable counts, so the names
    // have to be entered first.
    if (!g_pGlobalObject) CreateGlobalObject();

    bool result = true;
    GameFileChunk c;
    for (GameFileChunkWalk walk(image); walk.Next(c);) {
        DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", c.name, c.size, c.size / 1048576.0);
        if (c.size == 0) continue;
        GameFileCursor cur(image, c);
        // The chunks arrive in file order, not in the order of these cases, so a loader can count
        // only on chunks that stand earlier in the file.
        switch (c.tag) {
            case GameFile_Tag("GEN8"): ReadHeader(c, false); break;
            case GameFile_Tag("OPTN"): Options_Load(cur, g.header.version); break;
            case GameFile_Tag("LANG"): Language_Load(cur); break;
            // These were dealt with in the first pass or are passed over on purpose. They need
            // their cases here, as the default would make the whole load return false.
            case GameFile_Tag("EXTN"):
            case GameFile_Tag("STRG"):
            case GameFile_Tag("VARI"):
            case GameFile_Tag("DAFL"):
            case GameFile_Tag("HELP"):
            case GameFile_Tag("RASP"):
            case GameFile_Tag("PSPS"):
            case GameFile_Tag("STAT"): break;
            case GameFile_Tag("SOND"): Audio_Load(cur); break;
            case GameFile_Tag("AUDO"): Audio_WAVs(cur); break;
            case GameFile_Tag("AGRP"):
                // The option is looked at as it stands when this chunk is met, so an options chunk
                // counts only if it came earlier.
                if (g_Shell.options.options.audioOn) AudioGroup_Load(cur);
                break;
            case GameFile_Tag("SPRT"): Sprite_LoadChunk(cur, g.header.version2); break;
            case GameFile_Tag("BGND"): Background_Load(cur, context.layerMode); break;
            case GameFile_Tag("PATH"): PathChunk_Load(cur); break;
            case GameFile_Tag("SCPT"): Script_Load(image, c); break;
            case GameFile_Tag("GLOB"):
                // The list is handed on only when every index in it was valid.
                if (ReadCodeIndexList(c, g.globalInit))
                    Script_SetGlobalInitList(g.globalInit.data(), static_cast<int32_t>(g.globalInit.size()));
                break;
            case GameFile_Tag("GMEN"):
                ReadCodeIndexList(c, g.gameEnd);
                World_SetGameEndList(g.gameEnd);
                break;
            case GameFile_Tag("SHDR"): Shader_LoadChunk(cur); break;
            case GameFile_Tag("FONT"): Font_LoadChunk(cur, context.version); break;
            case GameFile_Tag("TMLN"): TimeLine_Load(cur, context); break;
            case GameFile_Tag("OBJT"): Object_Load(cur, context); break;
            case GameFile_Tag("ACRV"): AnimCurve_LoadChunk(cur); break;
            case GameFile_Tag("SEQN"): Sequence_LoadChunk(cur); break;
            case GameFile_Tag("TAGS"): Tags_LoadChunk(cur); break;
            case GameFile_Tag("FEAT"): ReadFeatures(c); break;
            case GameFile_Tag("FEDS"): FilterEffect_LoadChunk(cur); break;
            case GameFile_Tag("PSEM"): ParticleEmitter_LoadChunk(cur); break;
            case GameFile_Tag("PSYS"): ParticleSystem_LoadChunk(cur); break;
            case GameFile_Tag("ROOM"):
                // Noted for CheckRoomOrder, which reads the room offsets again after the walk.
                g.room = c;
                g.hasRoom = true;
                Room_LoadChunk(cur, context);
                break;
            case GameFile_Tag("TPAG"): {
                cur.OffsetList();  // checked here; rewritten by the texture chunk
                g.tpag = c;
                g.hasTpag = true;
                GR_TexturePage_SetArea(image.Data() + c.offset, c.size);
                break;
            }
            case GameFile_Tag("TGIN"): TextureGroup_LoadChunk(cur); break;
            case GameFile_Tag("EMBI"):
                EmbeddedImage_LoadChunk(cur);
                // The shape images are looked up here because the embedded images have only now
                // been loaded.
                Particle_FindShapeImages();
                break;
            case GameFile_Tag("CODE"):
                if (!g.header.newCodeFormat) GameFile_ConvertOldBytecode(image, g.codeEntries);
                break;
            case GameFile_Tag("FUNC"): GameFile_ReadFUNC(image, c, g.header.newCodeFormat); break;
            case GameFile_Tag("TXTR"): ReadTXTR(c); break;
            case GameFile_Tag("NINE"): ErrorConsole->Output("Nine-slice resource type not handled yet\n"); break;
            default: {
                ErrorConsole->Output("unknown Chunk %s:%d\n", c.name, static_cast<int>(c.tag));
                // The first unknown chunk gives the message and later ones leave it alone. The
                // walk goes on and the closing steps still run, but the load returns false. The
                // text is written straight to `g.error`, without the error display that Fail
                // brings.
                if (result) g.error = std::string("unknown Chunk ") + c.name;
                result = false;
                break;
            }
        }
        if (image.Failed()) break;
    }
    // The result is not needed: a bad entry marks the image as failed, and the test below picks
    // that up. An image that has already failed is not checked, which keeps its first error.
    if (!image.Failed()) CheckRoomOrder();
    // New instances are numbered after the last id the file issued.
    if (g.header.present) CInstance::ReserveIdsThrough(g.header.lastInstanceId);
    if (image.Failed()) {
        GC_SetNewObjectGeneration(0);
        return FailFromImage();
    }
    // Called again after ReadTXTR's own call, because only now has the texture group chunk been
    // read wherever it stood in the file.
    TextureGroup_ResolveTextures(g.textures);
    Texture_SelectFallback();
    Font_FindSdfShader();
    CodeLink_Resolve();
    GC_SetNewObjectGeneration(0);
    return result;
}

// The whole load in its fixed order: open, first pass, the caller's hook, second pass. The hook
// can already use the header, strings and variables, and can stop the load by returning false.
bool GameFile_Load(const char* path, const GameFileLoadHooks& hooks)
{
    // The default path is worked out only for a null or empty `path`. It is held in a local of the
    // whole function so that the pointer given to GameFile_Open stays valid during the call.
    const std::string fallback = (path && *path) ? std::string() : GameFile_DefaultPath();
    if (!GameFile_Open((path && *path) ? path : fallback.c_str(), hooks)) return false;
    if (!GameFile_ReadFirstPass()) return false;
    if (hooks.betweenPasses && !hooks.betweenPasses()) return false;
    if (!LoadGameData()) {
        ErrorConsole->Output("Failed to load the game\n");
        return false;
    }
    return true;
}
