// The game data file found and read: the default path, the whole file read into its image (or the
// image embedded with the compiled link), the debug side file, and the state freed with the game.
#include "core/memory_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/audio.h"
#include "core/console.h"
#include "fx/particle.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "input/input_features.h"
#include "platform/os/os.h"
#include "script/code_link.h"
#include "script/debug_info.h"
#include "shell/extension.h"
#include "shell/game_file.h"
#include "shell/game_file_internal.h"
#include "shell/options.h"
#include "shell/shell_state.h"
#include "world/views/camera_manager.h"
#include "world/rooms/loaded_game.h"

using game_file_internal::Copy;
using game_file_internal::Fail;

namespace {

// A file image in a memory-manager block of its own, not zero-filled first: the read or the copy
// fills every byte.
ImageBlock NewImageBlock(size_t size)
{
    return ImageBlock(static_cast<uint8_t*>(MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, false)));
}

// Unit of the reads that go straight from the disk to the image: a multiple of every block size
// in use, and the image's alignment.
constexpr size_t kDirectUnit = 4096;
// Game files from this size on are read past the file cache. A smaller one is read through it:
// the cache's copy costs little, and a start whose file is still cached (every start after the
// first) copies it in a tenth of a millisecond, where a direct read waits for the disk every time
// (2-4 ms for 1.5 MB on the machines measured).
constexpr off_t kDirectReadMin = off_t{64} << 20;

// The size of a regular file; -1 for anything else.
off_t RegularFileSize(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

bool IsRegularFile(const std::string& path) { return RegularFileSize(path) >= 0; }

// The whole file, or false when it cannot be read (or ends before the size it had when opened).
//
// `direct`: the read bypasses the system's file cache (O_DIRECT), so that the image is the file's
// one copy in memory and the read runs at the disk's own speed, cold or warm (a cached copy would
// be a second copy of a large file). The image is then aligned and its length rounded up to
// kDirectUnit, as such reads require. A file system without direct reads gets the ordinary read.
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
    const off_t fileSize = RegularFileSize(g.path);
    if (fileSize < 0 || !ReadWholeFile(g.path, g.owned, size, fileSize >= kDirectReadMin)) {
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
