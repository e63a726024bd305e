// Bytecode fragments from the debugger (watch expressions and breakpoint conditions): read, their
// variable ids, function indices and string pushes filled in, checked, and run as a watch.
#include <cstring>
#include <string>
#include <vector>

#include "core/bytecode_format.h"
#include "core/debug_packet.h"
#include "core/ref_string.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/vm.h"
#include "script/vm_buffer.h"

namespace {

constexpr uint32_t kPushFragmentString = 0xC0070000;  // push with type code 7

// Writes the word byte by byte, lowest byte first, so the position needs no alignment. There is no
// bounds check here: callers pass the position through WordInside first.
void StoreWord(std::vector<uint8_t>& code, uint32_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i) code[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t LoadWord(const std::vector<uint8_t>& code, uint32_t at)
{
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t{code[at + static_cast<uint32_t>(i)]} << (8 * i);
    return w;
}

// The position is 64-bit so that the sum cannot wrap for a 32-bit offset: 0xFFFFFFFF gives
// 0x100000003, which no longer looks like a small offset.
bool WordInside(const std::vector<uint8_t>& code, uint64_t at) { return at + 4 <= code.size(); }

// A fragment runs inside the debugger's own request, on the game's stack of contexts: it passes the
// check a game's code passes before it runs (decoding, and the stack items of every path from its
// start), and it holds no debugger break word, whose stop would hold the game inside the request.
bool Checked(VMBuffer& buffer)
{
    // Decode must come first: the loop below reads the ops and indexMap of the decoded buffer.
    if (!buffer.Decode() || !buffer.VerifyEntry(0)) return false;
    // Goes over every instruction, not just those a path reaches, so a break word in dead code
    // refuses the fragment too.
    for (int32_t at = 0; at < buffer.size; at += 4) {
        const int32_t index = buffer.indexMap[at / 4];
        if (index < 0) continue;  // an operand word
        const uint32_t word = buffer.ops[index].word;
        if (BC_Opcode(word) == BC_EXTENDED && BC_Immediate(word) == BC_EXT_BREAK) return false;
    }
    return true;
}

void Unevaluated(RValue* result)
{
    // The old value is destroyed before it is overwritten, so the caller must pass an initialised
    // RValue.
    RValue_Destroy(result);
    result->flags = 0;
    RValue_InitString(result, "Unable to evaluate");
}

}  // namespace

// Reads the packet's fields in their fixed order and patches the code as it goes. On false, out
// may be partly filled or patched and must not be run.
bool Debug_ReadFragment(DebugReader& in, DebugFragment* out)
{
    out->name = in.Text();
    const uint32_t length = in.U32();
    const uint8_t* words = in.Bytes(length);
    if (!words) return false;
    out->code.assign(words, words + length);
    bool fits = true;

    const uint32_t variableGroups = in.U32();
    for (uint32_t g = 0; g < variableGroups && !in.failed; ++g) {
        const std::string name = in.Text();
        const uint32_t n = in.U32();
        for (uint32_t i = 0; i < n && !in.failed; ++i) {
            const int32_t kind = in.I32();
            // The packet gives the instruction's offset; the reference to fill in is the operand
            // word after it, hence the 4.
            const uint64_t at = uint64_t{in.U32()} + 4;
            if (in.failed || !WordInside(out->code, at)) {
                // A bad offset only marks the fragment as refused: reading goes on, so that the
                // reader stays in step with the fields that follow.
                fits = false;
                continue;
            }
            const int32_t id = Code_Variable_FindByKind(name.c_str(), kind);
            const uint32_t word = LoadWord(out->code, static_cast<uint32_t>(at));
            // The top five bits of the reference stay and the low 27 take the id: 0xA0000005 with
            // id 0x12 becomes 0xA0000012.
            StoreWord(out->code, static_cast<uint32_t>(at), (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
        }
    }

    const uint32_t functionGroups = in.U32();
    for (uint32_t g = 0; g < functionGroups && !in.failed; ++g) {
        const std::string name = in.Text();
        int32_t index = -1;
        const bool known = Code_Function_Find(name.c_str(), &index);
        const uint32_t n = in.U32();
        for (uint32_t i = 0; i < n && !in.failed; ++i) {
            const uint64_t at = in.U32();
            // Here the offset is that of the word to replace itself. An unknown function refuses
            // the fragment only if some place uses it.
            if (in.failed || !WordInside(out->code, at) || !known) {
                fits = false;
                continue;
            }
            StoreWord(out->code, static_cast<uint32_t>(at), static_cast<uint32_t>(index));
        }
    }

    const uint32_t stringCount = in.U32();
    out->strings.clear();
    for (uint32_t i = 0; i < stringCount && !in.failed; ++i) out->strings.push_back(in.Text());

    const uint32_t pushes = in.U32();
    for (uint32_t i = 0; i < pushes && !in.failed; ++i) {
        const uint32_t offset = in.U32();
        // The offset lies just past the push's instruction word. Below 4 the subtraction would
        // wrap and WordInside would wrap it back: 2 would pass as 2 <= size.
        if (in.failed || offset < 4 || !WordInside(out->code, uint64_t{offset} - 4)) {
            fits = false;
            continue;
        }
        StoreWord(out->code, offset - 4, kPushFragmentString);
    }
    return !in.failed && fits;
}

bool Debug_RunFragment(const DebugFragment& fragment, RValue* result)
{
    // These pointers borrow from fragment.strings, which must stay unchanged until the evaluation
    // returns.
    std::vector<const char*> strings;
    strings.reserve(fragment.strings.size());
    for (const std::string& s : fragment.strings) strings.push_back(s.c_str());
    // The buffer works on a copy, declared before it and so destroyed after it; the const fragment
    // can be run again.
    std::vector<uint8_t> code = fragment.code;
    VMBuffer buffer(code.data(), static_cast<int32_t>(code.size()), false);
    if (!Checked(buffer)) {
        Unevaluated(result);
        return false;
    }
    return Debug_EvaluateWatch(fragment.name.c_str(), &buffer, strings.data(), static_cast<int32_t>(strings.size()), result);
}

bool Debug_RunPacketCode(DebugReader& in, RValue* result)
{
    DebugFragment fragment;
    if (!Debug_ReadFragment(in, &fragment)) {
        Unevaluated(result);
        return false;
    }
    return Debug_RunFragment(fragment, result);
}
