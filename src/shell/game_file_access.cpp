// Accessors of the loaded game data file: its error, path, image, header, strings, code entries and
// lists, and the debug side file's code entries and source texts.
#include "core/memory_manager.h"

#include "script/debug_info.h"
#include "shell/game_file.h"
#include "shell/game_file_internal.h"
#include "shell/shell_state.h"

namespace {

const GameFileHeader kNoHeader{};
const std::vector<GameFileCodeEntry> kNoCode;
const std::string kEmpty;

// Builds the word byte by byte, lowest byte first, so p needs no alignment and the host's byte
// order does not matter.
uint32_t ReadWord(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

}  // namespace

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
    // A compiled link takes precedence over the code chunk: with one set, hasCode is true even
    // without a chunk, and the entry count comes from the link.
    const CodeLinkRecord* link = CodeLink_Get();
    context.hasCode = link || GameFile_HasCode();
    context.codeEntryCount = link ? link->codeEntryCount : static_cast<int32_t>(GameFile_CodeEntries().size());
    return context;
}

uint32_t GameFile_StringCount() { return g_Shell.gameFile.stringCount; }

// Goes through a table of 4-byte file offsets: index 3 reads the word at stringTable + 12. The
// result points into the image, so it is valid only as long as the image is.
const char* GameFile_String(uint32_t index)
{
    GameFileState& g = g_Shell.gameFile;
    if (!g.image || index >= g.stringCount) return nullptr;
    const GameFileImage& image = *g.image;
    const uint32_t ref = ReadWord(image.Data() + g.stringTable + 4 * uint64_t{index});
    // The range test comes first so that Size() - ref cannot wrap; memchr then requires a
    // terminator inside the image, which lets callers read the result as a C string.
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

// Two tables are followed: codeIndex selects a record number, and that number selects the file
// offset of the count word. On a null return *wordCount is left untouched, so callers preset it.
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
    // The product is taken in 64 bits because a count of 0x40000000 would wrap to 0 in 32 and
    // pass. The offset must be a multiple of 4 since the words are used in place as uint32_t.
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
    // Failures of the cursor reads are recorded on the side image, so one check here covers them.
    return d.image->Failed() ? nullptr : text;
}

// The list starts later as the format grows: version 9 gives 100, 12 gives 120, 14 and above 128.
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
