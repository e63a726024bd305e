// The code, variables and functions chunks: the code entry table, the conversion of old bytecode,
// the occurrence chains through which the variables and functions chunks patch the code, and the
// code entries the interpreter runs from the code chunk.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/vm.h"
#include "script/vm_buffer.h"
#include "shell/game_file_internal.h"
#include "shell/shell_state.h"

namespace {

// Counts read from the variables chunk head are slot counts the runner allocates for; beyond this
// no real game goes, and a damaged count would ask for gigabytes.
constexpr uint32_t kMaxVariableCount = 0x100000;

uint32_t ReadWord(const GameFileImage& image, uint64_t at)
{
    const uint8_t* p = image.Data() + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void WriteWord(GameFileImage& image, uint64_t at, uint32_t v)
{
    uint8_t* p = image.Data() + at;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t SignExtend(uint32_t v, int bits)
{
    if (bits >= 32) return static_cast<int32_t>(v);
    const uint32_t mask = (1u << bits) - 1;
    v &= mask;
    return (v & (1u << (bits - 1))) ? int64_t{v} - (int64_t{1} << bits) : int64_t{v};
}

// How one kind of chain stores its links.
struct ChainForm {
    uint32_t wordOffset;  // the patched word lies this many bytes after the occurrence's offset
    int distanceBits;     // the old low bits of the word, signed: the distance to the next one
    uint32_t keepMask;    // bits of the word that keep their value
};

// Patches `count` occurrences starting at file offset `first`: each word gets `value` in the bits
// outside keepMask. `field` (a cursor at the entry) names the entry in a failure.
bool PatchChain(GameFileImage& image, const GameFileCursor& field, uint32_t first, uint32_t count, const ChainForm& form, uint32_t value,
                const char* name)
{
    const uint64_t size = image.Size();
    int64_t pos = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (g_Shell.gameFileCode.occurrenceBudget == 0) {
            field.Fail("occurrence chain of \"" + std::string(name) + "\" lists more words than the file holds");
            return false;
        }
        --g_Shell.gameFileCode.occurrenceBudget;
        const int64_t word = pos + form.wordOffset;
        if (pos < 0 || word + 4 > static_cast<int64_t>(size)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "occurrence %u at 0x%llX of \"", i, static_cast<long long>(pos));
            field.Fail(buf + std::string(name) + "\" lies outside the file");
            return false;
        }
        const uint32_t old = ReadWord(image, static_cast<uint64_t>(word));
        WriteWord(image, static_cast<uint64_t>(word), (old & form.keepMask) | (value & ~form.keepMask));
        if (i + 1 < count) {
            const int64_t distance = SignExtend(old, form.distanceBits);
            if (distance == 0) {
                field.Fail("occurrence chain of \"" + std::string(name) + "\" does not advance at occurrence " + std::to_string(i));
                return false;
            }
            pos += distance;
        }
    }
    return true;
}

constexpr ChainForm kVariableChainNew{4, 28, 0xF8000000u};
constexpr ChainForm kVariableChainOld{4, 29, 0xF8000000u};
constexpr ChainForm kFunctionChainNew{0, 32, 0};
constexpr ChainForm kFunctionChainOld{4, 32, 0};

}  // namespace

void GameFile_ResetOccurrenceBudget(const GameFileImage& image) { g_Shell.gameFileCode.occurrenceBudget = image.Size() / 4; }

// ---- Code chunk ----------------------------------------------------------------------------------

bool GameFile_ReadCodeTable(GameFileImage& image, const GameFileChunk& chunk, bool newFormat, std::vector<GameFileCodeEntry>& entries)
{
    entries.clear();
    GameFileCursor cursor(image, chunk);
    GameFileOffsetList list = cursor.OffsetList();
    entries.resize(list.Count());
    for (uint32_t i = 0; i < list.Count() && !image.Failed(); ++i) {
        if (list.Offset(i) == 0) continue;
        GameFileCursor r = list.Record(i);
        GameFileCodeEntry& e = entries[i];
        e.name = r.String();
        e.length = r.U32();
        if (newFormat) {
            e.localCount = r.U16();
            const uint16_t word = r.U16();
            e.argumentCount = word & 0x1FFF;
            e.flags = static_cast<uint8_t>(word >> 13);
            const uint32_t field = r.Pos();
            const int64_t bytecode = int64_t{field} + r.I32();
            e.parentOffset = r.U32();
            if (!r.Ok()) break;
            if (bytecode < 0 || static_cast<uint64_t>(bytecode) > image.Size() ||
                e.length > image.Size() - static_cast<uint64_t>(bytecode)) {
                r.FailAt(field,
                         "bytecode of " + std::to_string(e.length) + " bytes at " + std::to_string(bytecode) + " lies outside the file");
                break;
            }
            e.bytecode = static_cast<uint32_t>(bytecode);
        } else {
            e.bytecode = r.Pos();
            if (r.Ok() && e.length > r.Remaining()) {
                r.Fail("bytecode of " + std::to_string(e.length) + " bytes runs past the end of the chunk");
                break;
            }
        }
    }
    return !image.Failed();
}

namespace {

// Old opcode (low 5 bits of the top byte) -> current opcode.
uint8_t NewOpcode(uint8_t old)
{
    if (old == 0 || old == 31) return old;
    if (old <= 16) return static_cast<uint8_t>(old + 4);
    if (old <= 22) return 21;
    return static_cast<uint8_t>(old - 1);
}

uint32_t OperandSize(uint32_t type)
{
    switch (type) {
        case 0:
        case 3: return 8;
        case 1:
        case 2:
        case 4:
        case 5:
        case 6: return 4;
        default: return 0;
    }
}

}  // namespace

bool GameFile_ConvertOldBytecode(GameFileImage& image, const std::vector<GameFileCodeEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const GameFileCodeEntry& e = entries[i];
        if (!e.name && e.length == 0) continue;
        const uint64_t end = uint64_t{e.bytecode} + e.length;  // checked against the chunk when read
        uint64_t pos = e.bytecode;
        while (pos < end) {
            if (end - pos < 4) {
                image.Fail("CODE", pos, "instruction of code entry " + std::to_string(i) + " runs past its bytecode");
                return false;
            }
            const uint32_t word = ReadWord(image, pos);
            const uint8_t top = static_cast<uint8_t>(word >> 24);
            const uint8_t opcode = NewOpcode(top & 0x1F);
            uint32_t out = (word & 0x00FFFFFFu) | uint32_t{static_cast<uint8_t>((top & 0xE0) | opcode)} << 24;
            if (opcode == 21) out = (out & 0xFFFF00FFu) | uint32_t{static_cast<uint8_t>(top - 16)} << 8;
            WriteWord(image, pos, out);
            uint64_t step = 4;
            if (top & 0x40) step += OperandSize((word >> 16) & 0xF);
            if (step > end - pos) {
                image.Fail("CODE", pos, "operand of code entry " + std::to_string(i) + " runs past its bytecode");
                return false;
            }
            pos += step;
        }
    }
    return true;
}

// ---- Variables chunk -----------------------------------------------------------------------------

namespace {

// Entries of the variables chunk looked ahead: the name map's entries for their names are fetched
// while the current entry is resolved (a large game's map is far larger than the caches).
constexpr uint32_t kVariablePrefetchAhead = 8;

// Prefetches the map entry of the name of the 20-byte entry `ahead` entries after the cursor's,
// when that entry lies in the chunk and its name is a text of the image (a short one: this only
// reads ahead, it never fails the load; the entry itself is checked when its turn comes).
void PrefetchVariableName(const GameFileImage& image, const GameFileCursor& c, uint32_t ahead)
{
    const uint64_t at = uint64_t{c.Pos()} + uint64_t{ahead} * 20;
    if (at + 20 > c.End()) return;
    const uint8_t* p = image.Data() + at;
    const uint32_t ref = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    if (ref == 0 || ref >= image.Size()) return;
    const size_t room = std::min<size_t>(image.Size() - ref, 256);
    if (std::memchr(image.Data() + ref, 0, room)) Code_Variable_PrefetchName(reinterpret_cast<const char*>(image.Data() + ref));
}

}  // namespace

bool VARI_Load(GameFileImage& image, const GameFileChunk& chunk, bool newFormat, int32_t* localCount)
{
    g_VariableGlobalCount = 0;
    g_VariableInstanceCount = 0;
    *localCount = 0;
    if (chunk.size < 32) {
        Code_Variable_Init(0, 0, 0);
        return false;
    }
    GameFileCursor c(image, chunk);
    if (newFormat) {
        const uint32_t globals = c.U32();
        uint32_t instances = c.U32();
        if (instances == 0) instances = 2;
        const uint32_t locals = c.U32();
        if (globals > kMaxVariableCount || instances > kMaxVariableCount || locals > kMaxVariableCount) {
            c.FailAt(chunk.offset, "variable counts " + std::to_string(globals) + ", " + std::to_string(instances) + ", " +
                                       std::to_string(locals) + " are beyond any game");
            return false;
        }
        g_VariableGlobalCount = static_cast<int32_t>(globals);
        g_VariableInstanceCount = static_cast<int32_t>(instances);
        *localCount = static_cast<int32_t>(locals);
        const uint32_t entryCount = (chunk.size - 12 + 19) / 20;
        Code_Variable_Init(static_cast<int32_t>(globals), static_cast<int32_t>(entryCount), 0);
        while (c.Remaining() >= 20 && c.Ok()) {
            PrefetchVariableName(image, c, kVariablePrefetchAhead);
            GameFileCursor field = c;
            const uint32_t nameRef = c.U32();
            if (nameRef == 0) break;
            const int32_t kind = c.I32();
            const int32_t id = c.I32();
            const uint32_t count = c.U32();
            const uint32_t first = c.U32();
            const char* name = field.StringAt(nameRef);
            if (!name) return false;
            const int32_t resolved = Code_Variable_LoadName(name, id == -6 ? -6 : kind);
            if (resolved < 0) {
                image.FailWith(std::string("Error on load\nUnable to find variable ") + name + "\n");
                return false;
            }
            if (!PatchChain(image, field, first, count, kVariableChainNew, static_cast<uint32_t>(resolved), name)) return false;
        }
    } else {
        while (c.Remaining() >= 12 && c.Ok()) {
            GameFileCursor field = c;
            const uint32_t nameRef = c.U32();
            const uint32_t count = c.U32();
            const uint32_t first = c.U32();
            const char* name = field.StringAt(nameRef);
            if (!name) {
                if (nameRef == 0) field.Fail("variable without a name");
                return false;
            }
            const int32_t resolved = Code_Variable_FindOrAddLegacy(name);
            if (resolved < 0) {
                image.FailWith(std::string("Error on load\nUnable to find variable ") + name + "\n");
                return false;
            }
            // The name map finds it by its name too (the debugger's look-ups, members named by scripts).
            if (resolved >= VARIABLE_ID_FIRST) Code_Variable_AddName(name, resolved);
            if (!PatchChain(image, field, first, count, kVariableChainOld, static_cast<uint32_t>(resolved), name)) return false;
        }
    }
    return !image.Failed();
}

// ---- Functions chunk -----------------------------------------------------------------------------

bool GameFile_ReadFUNC(GameFileImage& image, const GameFileChunk& chunk, bool newFormat)
{
    GameFileCursor c(image, chunk);
    uint32_t count = 0;
    if (newFormat) {
        count = c.U32();
        if (c.Ok() && uint64_t{count} * 12 > c.Remaining()) {
            c.FailAt(chunk.offset, "function count " + std::to_string(count) + " overflows the chunk");
            return false;
        }
    } else {
        count = chunk.size / 12;
    }
    for (uint32_t i = 0; i < count && c.Ok(); ++i) {
        GameFileCursor field = c;
        const uint32_t nameRef = c.U32();
        const uint32_t occurrences = c.U32();
        const uint32_t first = c.U32();
        const char* name = field.StringAt(nameRef);
        if (!name) {
            if (nameRef == 0) field.Fail("function without a name");
            return false;
        }
        int32_t index = -1;
        Code_Function_Find(name, &index);
        if (index < 0) {
            char message[1024];
            std::snprintf(message, sizeof message, "Error on load\nUnable to find function %s\n", name);
            image.FailWith(message);
            return false;
        }
        if (!PatchChain(image, field, first, occurrences, newFormat ? kFunctionChainNew : kFunctionChainOld, static_cast<uint32_t>(index),
                        name))
            return false;
    }
    if (!c.Ok()) return false;
    if (newFormat && c.Remaining() > 0) {
        const uint32_t at = c.Pos();
        const uint32_t size = c.Remaining();
        if (!Code_Variable_LoadLocals(image.Data() + at, size, image.Data(), image.Size())) {
            c.Fail("code locals table does not fit the chunk or names text outside the file");
            return false;
        }
    }
    return true;
}

// ---- Bytecode for the interpreter ------------------------------------------------------------------

namespace {

int32_t BytecodeEntryCount() { return static_cast<int32_t>(GameFile_CodeEntries().size()); }

// Fills a code entry from the code chunk: its words stay in the file image (the buffer does not own
// them); a child function starts at its offset within the parent's words.
void LoadBytecodeEntry(CCode* code, int32_t index)
{
    const std::vector<GameFileCodeEntry>& entries = GameFile_CodeEntries();
    GameFileImage* image = GameFile_Image();
    if (index < 0 || static_cast<size_t>(index) >= entries.size() || !image) return;
    const GameFileCodeEntry& e = entries[static_cast<size_t>(index)];
    code->name = e.name;
    code->localCount = e.localCount;
    code->argumentCount = e.argumentCount;
    code->codeFlags |= e.flags;
    code->isScript = static_cast<int32_t>(e.parentOffset);
    if (e.length > 0 && e.length <= static_cast<uint32_t>(INT32_MAX))
        code->codeWords = new VMBuffer(image->Data() + e.bytecode, static_cast<int32_t>(e.length), false);
    // The debugger's line information, when the debug side file has it.
    uint32_t debugWordCount = 0;
    if (const uint32_t* debugWords = DebugInfo_GetCodeEntry(index, &debugWordCount); debugWords && debugWordCount <= INT32_MAX / 4) {
        auto* bytes = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(debugWords));
        code->debugWords = new VMBuffer(bytes, static_cast<int32_t>(debugWordCount * 4), false);
    }
    if (const char* text = DebugInfo_GetSourceText(index)) {
        code->sourceText = text;
        code->sourceTextCopy = text;
    }
}

const CodeBytecodeSource kBytecodeSource = {BytecodeEntryCount, LoadBytecodeEntry};
const VMStringTable kStringTable = {GameFile_StringCount, GameFile_String};

}  // namespace

void GameFile_InstallBytecode(bool on)
{
    Code_SetBytecodeSource(on ? &kBytecodeSource : nullptr);
    VM_SetStringTable(on ? &kStringTable : nullptr);
    VM_SetGameLocalCount(on ? GameFile_VariableLocalCount() : 0);
}
