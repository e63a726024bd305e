// The game data file: locating and reading it, the first pass (header, strings, code table,
// variables, extensions) and the second pass that hands every chunk to its owner.
#include "core/memory_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

// A file image in a memory-manager block of its own, not zero-filled first: the read or the copy
// fills every byte.
ImageBlock NewImageBlock(size_t size)
{
    return ImageBlock(static_cast<uint8_t*>(MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, false)));
}
const GameFileHeader kNoHeader{};
const std::vector<GameFileCodeEntry> kNoCode;
const std::string kEmpty;

uint32_t ReadWord(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unit of the reads that go straight from the disk to the image: a multiple of every block size
// in use, and the image's alignment.
constexpr size_t kDirectUnit = 4096;

// The whole file, or false when it cannot be read (or ends before the size it had when opened).
//
// `direct`: the read bypasses the system's file cache (O_DIRECT), so that the image is the file's
// one copy in memory and the read runs at the disk's own speed, cold or warm (a cached copy would
// be a second copy of a large file, and copying from it is no faster on the machines measured).
// The image is then aligned and its length rounded up to kDirectUnit, as such reads require. A
// file system without direct reads gets the ordinary read.
bool ReadWholeFile(const std::string& path, ImageBlock& out, size_t& size, bool direct)
{
    int fd = direct ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT) : -1;
    if (fd < 0) {
        direct = false;
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && st.st_size >= 0;
    if (ok) {
        size = static_cast<size_t>(st.st_size);
        const size_t room = direct ? (size / kDirectUnit + 1) * kDirectUnit : size;
        if (direct) {
            out = ImageBlock(static_cast<uint8_t*>(MemoryManager_AllocAligned(room, kDirectUnit, __FILE__, __LINE__, false)));
        } else {
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // larger read-ahead while the file is cold
            out = NewImageBlock(size);
        }
        ok = out != nullptr;
        // One read straight into the image; the loop only takes up short reads (signals). A direct
        // read asks for whole units, which the end of the file cuts short.
        size_t done = 0;
        while (ok && done < size) {
            const ssize_t n = read(fd, out.get() + done, (direct ? room : size) - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EINVAL && direct) {
                // Direct reads refused after all: the rest through the file cache.
                direct = false;
                ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_DIRECT) == 0;
                continue;
            }
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok) out.reset();
    return ok;
}

// Ends a load: keeps the message and shows it through the runtime error report (without raising a
// script exception: the load is not script code).
bool Fail(const std::string& message)
{
    GameFileState& g = g_Shell.gameFile;
    if (g.error.empty()) {
        g.error = message;
        std::string shown = message;
        while (!shown.empty() && shown.back() == '\n') shown.pop_back();
        // Standard error has it too, before a window (which a signal closes) asks for an answer.
        ErrorConsole->Output("%s\n", shown.c_str());
        Error_ShowErrorText(shown.c_str(), true);
    }
    return false;
}

bool FailFromImage()
{
    GameFileState& g = g_Shell.gameFile;
    return Fail(g.image && g.image->Failed() ? g.image->Error() : "Bad data file");
}

// ---- Debug side file ----

void ReadDebugSideFile(const std::string& gamePath)
{
    g_Shell.gameFile.debug = GameFileDebugSide{};
    const size_t dot = gamePath.rfind('.');
    if (dot == std::string::npos) return;
    const std::string path = gamePath.substr(0, dot) + ".qzdebug";
    if (!IsRegularFile(path)) return;
    ImageBlock data;
    size_t size = 0;
    if (!ReadWholeFile(path, data, size, false)) return;
    GameFile_SetDebugSide(data.get(), size);
}

}  // namespace

void GameFile_SetDebugSide(const uint8_t* bytes, size_t size)
{
    GameFileState& g = g_Shell.gameFile;
    g.debug = GameFileDebugSide{};
    DebugInfo_ResetLines();  // the old texts' line ends go with them
    if (!bytes || size == 0) return;
    GameFileDebugSide& d = g.debug;
    d.bytes.assign(bytes, bytes + size);
    d.image = std::make_unique<GameFileImage>(d.bytes.data(), d.bytes.size());
    if (GameFile_CheckForm(*d.image) != GameFileForm::kOk) {
        g.debug = GameFileDebugSide{};
        return;  // a side file whose size does not match is ignored
    }
    GameFileChunk c;
    for (GameFileChunkWalk walk(*d.image); walk.Next(c);) {
        DebugConsole->Output("Process Chunk: %s   %d\n", c.name, static_cast<int>(c.size));
        GameFileCursor cur(*d.image, c);
        if (c.tag == GameFile_Tag("DBGI")) {
            GameFileOffsetList indices = cur.OffsetList();
            GameFileOffsetList records = cur.OffsetList();
            d.indexTable = indices.Table();
            d.indexCount = indices.Count();
            d.recordTable = records.Table();
            d.recordCount = records.Count();
        } else if (c.tag == GameFile_Tag("SCPT")) {
            d.scpt = c;
        } else if (c.tag == GameFile_Tag("INST")) {
            d.inst = c;
            // A count, then one string reference per name; a count past the chunk fails the file.
            const uint32_t count = cur.U32();
            if (uint64_t{count} * 4 > cur.Remaining()) cur.Fail("instance name count");
            for (uint32_t i = 0; i < count && !d.image->Failed(); ++i) d.instanceNames.push_back(cur.String());
        }
    }
    if (d.image->Failed()) g.debug = GameFileDebugSide{};  // a damaged side file is ignored like a missing one
}

namespace {

// ---- Header ----

int32_t DisplayKind(uint32_t flags)
{
    const bool a = flags & INFO_DISPLAY_A, b = flags & INFO_DISPLAY_B;
    if (a && b) return 4;
    if (a) return 1;
    if (b) return 2;
    return 3;  // 0x0800 alone, or none of them
}

std::string Copy(const char* text) { return text ? text : ""; }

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
    const uint8_t debuggerOff = c.U8();
    h.version = c.U8();
    const uint32_t roomAt = GameFile_RoomOrderOffset(h.version);
    if (firstPass) {
        h.debuggerOff = debuggerOff;
        h.gameName = Copy(c.Seek(base + 4).String());
        const char* config = c.Seek(base + 8).String();
        h.configName = config ? config : "Default";
    }
    h.lastInstanceId = c.Seek(base + 12).U32();
    h.lastTileId = c.U32();
    h.gameId = c.U32();
    if (const uint8_t* guid = c.Bytes(16)) std::memcpy(h.guid, guid, 16);
    if (firstPass) h.projectName = Copy(c.Seek(base + 40).String());
    h.majorVersion = 44 + 4 <= roomAt ? c.Seek(base + 44).U32() : 0;
    if (h.version >= 8) {
        h.windowWidth = c.Seek(base + 60).U32();
        h.windowHeight = c.U32();
        h.infoFlags = c.U32();
        if (g_Shell.commandLine.settings.inAWindow) h.infoFlags &= ~uint32_t{INFO_FULLSCREEN};
    }
    if (firstPass) {
        h.displayKind = DisplayKind(h.infoFlags);
        h.extensionFlag = (h.infoFlags & INFO_EXTENSION) != 0;
        h.displayName.clear();
        if (h.version >= 10) {
            const char* display = c.Seek(base + 100).String();
            if (h.displayKind == 2 || h.displayKind == 3) h.displayName = Copy(display);
        }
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
    const uint32_t countAt = c.Pos();
    const uint32_t count = c.U32();
    if (!c.Ok()) return false;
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
    h.gameSpeed = c.Remaining() >= 4 ? c.F32() : 60.0f;
    return c.Ok();
}

// Every room order entry names a room of the rooms chunk (a count and that many record offsets,
// 0 for an empty slot).
bool CheckRoomOrder()
{
    GameFileState& g = g_Shell.gameFile;
    GameFileImage& image = *g.image;
    GameFileOffsetList rooms;
    if (g.hasRoom) {
        GameFileCursor c(image, g.room);
        rooms = c.OffsetList();
        if (image.Failed()) return false;
    }
    const uint32_t countAt = g.header.offset + GameFile_RoomOrderOffset(g.header.version);
    for (size_t i = 0; i < g.header.roomOrder.size(); ++i) {
        const int32_t room = g.header.roomOrder[i];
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
    if (const CodeLinkRecord* link = CodeLink_Get()) return link->codeEntryCount;
    return static_cast<int32_t>(g_Shell.gameFile.codeEntries.size());
}

bool ReadCodeIndexList(const GameFileChunk& chunk, std::vector<int32_t>& out)
{
    GameFileCursor c(*g_Shell.gameFile.image, chunk);
    GameFileOffsetList list = c.OffsetList();  // a count and that many words
    out.clear();
    const int32_t limit = CodeEntryCount();
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) {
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
    g.features.assign(list.Count(), nullptr);
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) g.features[i] = c.StringAt(list.Offset(i));
    return c.Ok();
}

bool ReadTXTR(const GameFileChunk& chunk)
{
    GameFileState& g = g_Shell.gameFile;
    GameFileImage& image = *g.image;
    GameFileCursor c(image, chunk);
    GameFileOffsetList list = c.OffsetList();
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
        if (list.Offset(i) != 0 && dataAt != 0 && e.Ok()) {
            if (dataAt > image.Size() || length > image.Size() - dataAt) {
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
    const int32_t slots = g_VariableGlobalCount > g_VariableInstanceCount ? g_VariableGlobalCount : g_VariableInstanceCount;
    QZObjectBase* global = QZObjectBase_Allocate(static_cast<uint32_t>(slots), KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(global, "Object");
    global->AddObject("ObjectContainer", GC_RootContainer(), 0);
    g_pGlobalObject = global;
    GC_SetGlobalObject(global);
    if (GC_IsThreadWanted()) GC_StartThread();
}

bool IsTag(const GameFileChunk& c, const char (&tag)[5]) { return c.tag == GameFile_Tag(tag); }

// The compiled link runs only its own game's data file (the header's name and GUID, or the image
// embedded with the link); any other data file runs on its own bytecode, as it would without a
// link.
void KeepLinkOnlyForItsGame()
{
    const CodeLinkRecord* link = CodeLink_Get();
    const GameFileHeader& h = g_Shell.gameFile.header;
    if (!link || (link->embeddedData && link->embeddedSize > 0) || CodeLink_FitsGame(h.gameName.c_str(), h.guid)) return;
    const std::string& path = g_Shell.gameFile.path;
    ReleaseConsole->Output("%s was not made for this build of %s: running its own code\n", path.empty() ? "The game data" : path.c_str(),
                           link->gameName);
    CodeLink_Free();
}

}  // namespace

// ---- Entries ----

std::string GameFile_DefaultPath()
{
    const std::string folder = OS_GetExecutableFolder();
    if (folder.empty()) return {};
    const std::string path = (folder == "/" ? folder : folder + "/") + "data.win";
    return IsRegularFile(path) ? path : std::string();
}

void GameFile_Free()
{
    // The cameras go with the game (the draw camera and the rooms' view cameras were made from its
    // data), and so does the camera manager's instance: still rooted, it would outlive the
    // collector's last collection.
    g_CameraManager.DestroyAll();
    Extension_Free();
    // Sprites, shaders, texture pages and embedded images lie in the file image.
    Sprite_ClearTable();
    Shader_Reset();
    GR_Texture_FreeGameData();
    Audio_FreeGameData();  // the sounds' wave data lies in the file image too
    Particle_Reset();      // the shape images are embedded images; assets and systems go with the game
    IO_ResetFeatures();
    World_ForgetLoadedGame();
    GameFile_InstallBytecode(false);
    g_Shell.gameFile = GameFileState{};
}

namespace {

// Common start of GameFile_Open and GameFile_OpenImage: a fresh state and the compiled link.
void BeginOpen(const GameFileLoadHooks& hooks)
{
    GameFile_Free();
    g_Shell.gameFile.hooks = hooks;
    if (hooks.codeLink) CodeLink_SetUp(hooks.codeLink);
}

void TakeImage(uint8_t* data, size_t size)
{
    GameFileState& g = g_Shell.gameFile;
    g.image = std::make_unique<GameFileImage>(data, size);
    GameFile_ResetOccurrenceBudget(*g.image);
    if (size >= 4 && (std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "MROF", 4) == 0)) DebugConsole->Output("IFF wad found\n");
}

}  // namespace

bool GameFile_Open(const char* path, const GameFileLoadHooks& hooks)
{
    GameFileState& g = g_Shell.gameFile;
    DebugConsole->Output("RunnerLoadGame: %s\n", path ? path : "(null)");
    BeginOpen(hooks);
    const CodeLinkRecord* link = CodeLink_Get();
    if (link && link->embeddedData && link->embeddedSize > 0) {
        // Embedded in the executable: copied once, because loading patches the code words.
        const size_t size = static_cast<size_t>(link->embeddedSize);
        g.owned = NewImageBlock(size);
        std::memcpy(g.owned.get(), link->embeddedData, size);
        g.path = Copy(path);
        DebugConsole->Output("Reading File %s\n", g.path.c_str());
        TakeImage(g.owned.get(), size);
        return true;
    }
    if (!path || !*path) {
        // No file and no way to choose one here (headless, or no file dialog on this platform).
        return Fail("Unable to find game!!: ");
    }
    g.path = path;
    DebugConsole->Output("RunnerLoadGame() - %s\n", path);
    DebugConsole->Output("QZG Game launching. Game file: %s\n", path);
    const std::string ini = Options_IniPathBeside(g.path);
    if (!ini.empty()) {
        DebugConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (IsRegularFile(ini)) {
            DebugConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
            Runner_LoadOptionsIniBeside(g.path);
        }
    }
    ReadDebugSideFile(g.path);
    DebugConsole->Output("Reading File %s\n", path);
    size_t size = 0;
    if (!IsRegularFile(g.path) || !ReadWholeFile(g.path, g.owned, size, true)) {
        ReleaseConsole->Output("FAILED to load File %s\n", path);
        return Fail("Unable to find game!!: " + g.path);
    }
    DebugConsole->Output("Loaded File %s(%d)\n", path, static_cast<int>(size));
    TakeImage(g.owned.get(), size);
    return true;
}

bool GameFile_OpenImage(std::vector<uint8_t>& bytes, const GameFileLoadHooks& hooks)
{
    BeginOpen(hooks);
    TakeImage(bytes.data(), bytes.size());
    return true;
}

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
        if (c.size == 0) continue;
        const bool needsHeader = IsTag(c, "CODE") || IsTag(c, "VARI");
        if (needsHeader && !g.header.present) {
            image.Fail(c.name, c.offset - 8, "chunk comes before the header chunk, whose version it depends on");
            break;
        }
        if (IsTag(c, "STRG")) {
            DebugConsole->Output("ID_STRG\n");
            GameFileCursor cur(image, c);
            GameFileOffsetList list = cur.OffsetList();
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
            if (!ReadHeader(c, true)) break;
            KeepLinkOnlyForItsGame();
            // The game's files are found from here on: the extensions of this pass load from them.
            LoadSave_SetGame(g.path.c_str(), g.header.gameName.c_str());
            DebugConsole->Output("InitMVLFunctions\n");
            Code_Variable_SetNewFormat(g.header.newCodeFormat);
            if (g.hooks.registerBuiltins) g.hooks.registerBuiltins();
        } else if (IsTag(c, "VARI")) {
            DebugConsole->Output("VARI_Load()\n");
            VARI_Load(image, c, g.header.newCodeFormat, &g.localCount);
            g.vari = c;
            if (!image.Failed()) Error_SetVariableNamesLoaded(true);
        } else if (IsTag(c, "EXTN")) {
            if (Extension_ReadChunk(GameFileCursor(image, c))) Extension_Load();
        }
        if (image.Failed()) break;
    }
    if (image.Failed()) return FailFromImage();
    if (!g.header.present) {
        image.Fail("GEN8", 8, "the file has no header chunk");
        return FailFromImage();
    }
    g.firstPassDone = true;
    GameFile_InstallBytecode(g.hasCode && !CodeLink_Get());
    return true;
}

bool LoadGameData()
{
    GameFileState& g = g_Shell.gameFile;
    DebugConsole->Output("LoadGameData()\n");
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
    if (g.header.present) Room_SetOrder(g.header.roomOrder);
    Options_Reset();
    if (g.header.version2) {
        RoomChunk_ResetCameras();
    }
    // A compiled link enters its own variable names here. A game whose code is bytecode keeps the
    // names its variables chunk gave the first pass: its code was patched with their ids, and the
    // debugger and scripts find its variables by them.
    if (CodeLink_Get() || g.vari.size == 0) CodeLink_LoadGlobalNames(g_pGlobalObject != nullptr);
    GC_SetNewObjectGeneration(4);  // the collector's loading mark
    if (!g_pGlobalObject) CreateGlobalObject();

    bool result = true;
    GameFileChunk c;
    for (GameFileChunkWalk walk(image); walk.Next(c);) {
        DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", c.name, c.size, c.size / 1048576.0);
        if (c.size == 0) continue;
        GameFileCursor cur(image, c);
        switch (c.tag) {
            case GameFile_Tag("GEN8"): ReadHeader(c, false); break;
            case GameFile_Tag("OPTN"): Options_Load(cur, g.header.version); break;
            case GameFile_Tag("LANG"): Language_Load(cur); break;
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
                if (g_Shell.options.options.audioOn) AudioGroup_Load(cur);
                break;
            case GameFile_Tag("SPRT"): Sprite_LoadChunk(cur, g.header.version2); break;
            case GameFile_Tag("BGND"): Background_Load(cur, context.layerMode); break;
            case GameFile_Tag("PATH"): PathChunk_Load(cur); break;
            case GameFile_Tag("SCPT"): Script_Load(image, c); break;
            case GameFile_Tag("GLOB"):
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
                if (result) g.error = std::string("unknown Chunk ") + c.name;
                result = false;
                break;
            }
        }
        if (image.Failed()) break;
    }
    if (!image.Failed()) CheckRoomOrder();
    // New instances are numbered after the last id the file issued.
    if (g.header.present) CInstance::ReserveIdsThrough(g.header.lastInstanceId);
    if (image.Failed()) {
        GC_SetNewObjectGeneration(0);
        return FailFromImage();
    }
    TextureGroup_ResolveTextures(g.textures);
    Texture_SelectFallback();
    Font_FindSdfShader();
    CodeLink_Resolve();
    GC_SetNewObjectGeneration(0);
    return result;
}

bool GameFile_Load(const char* path, const GameFileLoadHooks& hooks)
{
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

// ---- Accessors ----

const std::string& GameFile_Error() { return g_Shell.gameFile.error; }
const std::string& GameFile_Path() { return g_Shell.gameFile.path; }
GameFileImage* GameFile_Image() { return g_Shell.gameFile.image.get(); }
const GameFileHeader& GameFile_Header() { return g_Shell.gameFile.image ? g_Shell.gameFile.header : kNoHeader; }

GameLoadContext GameFile_LoadContext()
{
    GameFileState& g = g_Shell.gameFile;
    GameLoadContext context;
    context.version = g.header.version;
    context.layerMode = g.header.version2;
    context.featureMask = g.header.featureMask;
    const CodeLinkRecord* link = CodeLink_Get();
    context.hasCode = link || GameFile_HasCode();
    context.codeEntryCount = link ? link->codeEntryCount : static_cast<int32_t>(GameFile_CodeEntries().size());
    return context;
}

uint32_t GameFile_StringCount() { return g_Shell.gameFile.stringCount; }

const char* GameFile_String(uint32_t index)
{
    GameFileState& g = g_Shell.gameFile;
    if (!g.image || index >= g.stringCount) return nullptr;
    const GameFileImage& image = *g.image;
    const uint32_t ref = ReadWord(image.Data() + g.stringTable + 4 * uint64_t{index});
    if (ref == 0 || ref >= image.Size() || !std::memchr(image.Data() + ref, 0, image.Size() - ref)) return nullptr;
    return reinterpret_cast<const char*>(image.Data() + ref);
}

bool GameFile_HasCode() { return g_Shell.gameFile.hasCode; }
const std::vector<GameFileCodeEntry>& GameFile_CodeEntries() { return g_Shell.gameFile.image ? g_Shell.gameFile.codeEntries : kNoCode; }
int32_t GameFile_VariableLocalCount() { return g_Shell.gameFile.localCount; }
const std::vector<int32_t>& GameFile_GlobalInitList() { return g_Shell.gameFile.globalInit; }
const std::vector<int32_t>& GameFile_GameEndList() { return g_Shell.gameFile.gameEnd; }
const std::vector<const char*>& GameFile_Features() { return g_Shell.gameFile.features; }
const std::vector<int32_t>& GameFile_Textures() { return g_Shell.gameFile.textures; }

const uint32_t* DebugInfo_GetCodeEntry(int32_t codeIndex, uint32_t* wordCount)
{
    const GameFileDebugSide& d = g_Shell.gameFile.debug;
    if (!d.image || codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= d.indexCount) return nullptr;
    const uint8_t* base = d.bytes.data();
    const uint32_t record = ReadWord(base + d.indexTable + 4 * uint64_t(codeIndex));
    if (record >= d.recordCount) return nullptr;
    const uint32_t offset = ReadWord(base + d.recordTable + 4 * uint64_t{record});
    if (offset == 0 || offset > d.bytes.size() || d.bytes.size() - offset < 4) return nullptr;
    const uint32_t count = ReadWord(base + offset);
    if (uint64_t{count} * 4 > d.bytes.size() - offset - 4 || offset % 4 != 0) return nullptr;
    if (wordCount) *wordCount = count;
    return reinterpret_cast<const uint32_t*>(base + offset + 4);
}

const std::vector<const char*>& DebugInfo_InstanceNames() { return g_Shell.gameFile.debug.instanceNames; }

const char* DebugInfo_GetSourceText(int32_t codeIndex)
{
    GameFileDebugSide& d = g_Shell.gameFile.debug;
    // One offset per code entry of the data file.
    if (!d.image || d.image->Failed() || codeIndex < 0 || uint64_t(codeIndex) >= d.scpt.size / 4 ||
        size_t(codeIndex) >= g_Shell.gameFile.codeEntries.size())
        return nullptr;
    GameFileCursor c(*d.image, d.scpt);
    const uint32_t record = c.Seek(d.scpt.offset + 4 * uint64_t(codeIndex)).U32();
    if (record == 0) return nullptr;
    GameFileCursor at = c.AtFile(record);
    const char* text = at.String();
    return d.image->Failed() ? nullptr : text;
}

uint32_t GameFile_RoomOrderOffset(uint8_t version)
{
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}
