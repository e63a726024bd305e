// Bytecode buffers: checking and decoding code words into the fast loop's tables, shared between
// buffers over the same words, and typed stack items read as values.
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "core/memory_manager.h"
#include "script/vm_internal.h"

namespace {

// Turns a run of code words into the tables that handlers run from. Decode first looks for tables
// already built at the same address; failing that, Build checks and counts the instructions, fills
// one entry for each, then resolves the jumps and lets VM_FuseGroups put in group handlers. The
// tables count their holders, and FreeDecoded gives up one hold at a time. A refusal leaves its
// text in g_VM.decodeError and comes back as null or false. VM_StackNeed and VM_LoadTypedValue
// work on single instructions and stack items and need no tables.
constexpr const char* kTag = "Files\\Code\\VMBuffer";

// Instruction words are read as the code has them, whatever breakpoints are armed.
uint32_t WordAt(const uint8_t* p) { return VM_OriginalWord(p); }

// Writes the reason over the previous one, cut to the size of g_VM.decodeError. The attribute has
// the compiler check the arguments against the format.
bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_VM.decodeError, sizeof g_VM.decodeError, format, args);
    va_end(args);
    return false;
}

PtrHashMap* SharedMap()
{
    // The map is made on first use, so FreeDecoded has to allow for there being none.
    if (!g_VM.decoded) {
        g_VM.decoded = new PtrHashMap(8);
        g_VM.decoded->Init();
    }
    return g_VM.decoded;
}

// Stack bytes of a variable reference: its index, its specifier, and the values specifiers -9 and
// -10 name (when the specifier is known here; otherwise the handler checks).
int32_t ReferenceNeed(uint32_t word, uint32_t ref)
{
    int32_t n = BC_VarRefHasIndex(ref) ? 4 : 0;
    // Without the immediate form the specifier is itself a 4-byte stack item, so an indexed
    // reference needs 8 bytes. What that specifier may take in turn is unknown until it is read.
    if (!(ref & BC_VARREF_SPEC_IMM)) return n + 4;
    // The relative bit moves the immediate up by 100000: 5 stands for 100005. An indexed reference
    // through a value then needs 4 + 16 = 20 bytes, one through a container 4 + 32 = 36.
    const int32_t spec = BC_Immediate(word) + ((ref & BC_VARREF_SPEC_REL) ? 100000 : 0);
    if (spec == BC_SPEC_VALUE) n += 16;
    if (spec == BC_SPEC_CONTAINER) n += 32;
    return n;
}

// The reference of a variable instruction; the forms without an operand name no index and take
// the specifier from the immediate.
uint32_t ReferenceOf(uint32_t word, const uint8_t* operand)
{
    // The operand is read only when the word says it has one; after a last instruction without
    // one, the pointer is already past the code.
    return BC_HasOperand(word) ? WordAt(operand) : (BC_VARREF_NO_INDEX | BC_VARREF_SPEC_IMM);
}

// The handler decoding gives an instruction: the slot's, or one of the fast forms.
VMHandler HandlerOf(uint32_t word, const uint8_t* operand)
{
    // The tests run from special to general and the first match wins; a word that fits none gets
    // its slot's handler. Build calls this only after its first pass has checked operand lengths,
    // so the operand can be read here.
    const uint32_t slot = BC_Slot(word);
    if (slot == BC_SLOT_POP && BC_TypeByte(word) == 0x55 && BC_Immediate(word) == -7 && BC_HasOperand(word)) return VM_DoPopLocalFast;
    if (slot == BC_SLOT_CONV && BC_TypeByte(word) == 0x52 && BC_Mode(word) == 0) return VM_DoConvIntToVar;
    if (slot == BC_SLOT_CONV && BC_TypeByte(word) == 0x50 && BC_Mode(word) == 0) return VM_DoConvDoubleToVar;
    if (slot == BC_SLOT_CONV && BC_TypeByte(word) == 0x25 && BC_Mode(word) == 0) return VM_DoConvVarToInt;
    // Self's variables: the handlers check the reference when they run and pass any other form on.
    if (BC_Immediate(word) == -1 && BC_HasOperand(word)) {
        if (slot == BC_SLOT_PUSH && BC_Type1(word) == BC_TYPE_VAR) return VM_DoPushSelfFast;
        if (slot == BC_SLOT_POP && BC_TypeByte(word) == 0x55) return VM_DoPopSelfFast;
    }
    const uint32_t opcode = BC_Opcode(word);
    if (opcode == BC_PUSHLOC) return VM_DoPushLocalFast;
    if (opcode == BC_PUSH && BC_Type1(word) == BC_TYPE_DOUBLE && BC_HasOperand(word)) return VM_DoPushDouble;
    // Operators and comparisons of a value and a double or value: the handlers serve two reals and
    // pass anything else on.
    const bool valueAndReal = BC_Type2(word) == BC_TYPE_VAR && (BC_Type1(word) == BC_TYPE_DOUBLE || BC_Type1(word) == BC_TYPE_VAR);
    if (valueAndReal && BC_Mode(word) == 0 && (opcode == BC_ADD || opcode == BC_SUB || opcode == BC_MUL || opcode == BC_DIV))
        return VM_DoArithmeticReals;
    if (valueAndReal && opcode == BC_SET && BC_Mode(word) >= BC_CMP_LT && BC_Mode(word) <= BC_CMP_GT) return VM_DoSetReals;
    if (slot == BC_SLOT_CALL && BC_Type1(word) == BC_TYPE_INT && BC_HasOperand(word)) {
        // The index is fixed in the code, so the kind of call can be settled now. The by-argument
        // index lies outside the fast script form because its script is known only from the first
        // argument; it and the extension indexes go to the slot's handler.
        const int32_t f = VM_Load<int32_t>(operand);
        if (f < BC_CALL_SCRIPT_FIRST) return VM_DoCallBuiltinFast;
        if (f <= BC_CALL_SCRIPT_LAST && f != BC_CALL_SCRIPT_BY_ARG) return VM_DoCallScriptFast;
    }
    return g_VMSlotHandlers[slot];
}

// Frees the tables but not the words, which belong to the buffers. Taking them out of the shared
// map first is the caller's task.
void FreeTables(VMDecoded* d)
{
    MemoryManager_Free(d->ops);
    MemoryManager_Free(d->indexMap);
    MemoryManager_Free(d->state);
    MemoryManager_Free(d->floor);
    delete d;
}

// Checks the words and builds the tables; null (with the reason) for refused code.
VMDecoded* Build(const uint8_t* words, int32_t size)
{
    if (size < 0 || size % 4 != 0) {
        Refuse("code size %d is not a whole number of words", size);
        return nullptr;
    }
    // With no string table the count is 0, so every string push with an operand is refused.
    const uint32_t stringCount = g_VM.strings && g_VM.strings->count ? g_VM.strings->count() : 0;
    int32_t count = 0;
    for (int32_t o = 0; o < size;) {
        const uint32_t word = WordAt(words + o);
        if (!VM_IsKnownOpcode(BC_Opcode(word))) {
            Refuse("unknown opcode 0x%02X at offset %d", BC_Opcode(word), o);
            return nullptr;
        }
        const int32_t length = BC_Length(word);
        // Comparing with the bytes left avoids adding to the offset. In code of 12 bytes, an
        // instruction at offset 8 may be 4 bytes long and no more.
        if (length > size - o) {
            Refuse("the operand of the instruction at offset %d runs past the end of the code", o);
            return nullptr;
        }
        const uint32_t opcode = BC_Opcode(word);
        // Variable instructions read a reference word: their first type must carry one (only the
        // swap form of pop, type .e, has none).
        const bool takesReference =
            opcode == BC_PUSHLOC || opcode == BC_PUSHGLB || opcode == BC_PUSHBLT || (opcode == BC_POP && BC_Type1(word) != BC_TYPE_EXT);
        // A word and its reference take 8 bytes. Refusing shorter forms here lets later code read
        // the reference without checking again.
        if (takesReference && length < 8) {
            Refuse("the variable instruction at offset %d has no reference operand", o);
            return nullptr;
        }
        if (opcode == BC_PUSH && BC_Type1(word) == BC_TYPE_STRING && BC_HasOperand(word) &&
            VM_Load<uint32_t>(words + o + 4) >= stringCount) {
            Refuse("string index %u at offset %d is outside the string table (%u entries)", VM_Load<uint32_t>(words + o + 4), o,
                   stringCount);
            return nullptr;
        }
        ++count;
        o += length;
    }

    auto* d = new VMDecoded;
    d->size = size;
    d->count = count;
    d->words = words;
    // One entry more than there are instructions: the spare one stands for the end of the code,
    // and empty code still has it.
    const size_t entries = static_cast<size_t>(count) + 1;
    d->ops = static_cast<VMOp*>(MemoryManager_Alloc(sizeof(VMOp) * entries, kTag, __LINE__, true));
    d->indexMap = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * (static_cast<size_t>(size / 4) + 1), kTag, __LINE__, false));
    d->state = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * entries, kTag, __LINE__, false));
    d->floor = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * entries, kTag, __LINE__, false));
    // Decoding gives these two arrays their starting values and does not fill them in further.
    for (size_t i = 0; i < entries; ++i) {
        d->state[i] = VM_STATE_NONE;
        d->floor[i] = INT32_MAX;
    }
    // Every word starts as an operand word, and the next loop overwrites those where an
    // instruction starts. An 8-byte instruction followed by a 4-byte one gives 0, -1, 1, and then
    // 2 for the end.
    for (int32_t i = 0; i < size / 4; ++i) d->indexMap[i] = -1;
    d->indexMap[size / 4] = count;  // a jump to the end takes the spare entry
    int32_t n = 0;
    for (int32_t o = 0; o < size; ++n) {
        const uint32_t word = WordAt(words + o);
        const uint8_t* operand = words + o + 4;
        d->indexMap[o / 4] = n;
        d->ops[n] = {HandlerOf(word, operand), operand, word, o, 0, static_cast<uint16_t>(BC_Length(word)), 0};
        o += d->ops[n].length;
    }
    // Running or jumping off the end reaches a real entry with its own handler, so the loop needs
    // no bounds test for it.
    d->ops[count] = {VM_DoEnd, words + size, 0, size, 0, 0, 0};
    // This has to wait until the index map is filled, since the map tells operand words from
    // instruction words.
    VM_DropBreakpointsInOperands(words, size, d->indexMap);

    // Every jump lands on an instruction or at the end of the code.
    std::vector<uint8_t> targets(entries, 0);
    // Jumps get their own pass because a forward jump needs the index map of code that lies after
    // it.
    for (int32_t o = 0; o < size;) {
        const uint32_t word = WordAt(words + o);
        const uint32_t slot = BC_Slot(word);
        // This form of popenv leaves the with block at once and does not jump, so it has no target
        // to check.
        const bool breakOut = BC_Opcode(word) == BC_POPENV && BC_TypeByte(word) == 0xF0;
        if (BC_IsBranchSlot(slot) && BC_Opcode(word) != BC_EXTENDED && !breakOut) {
            // The sum is made in 64 bits so that a far jump cannot wrap round into the code.
            const int64_t target = int64_t{o} + BC_BranchBytes(word);
            // The size itself is a valid target. The map lookup comes last, once the target is
            // known to lie inside the code. A jump of 8 bytes at offset 4 goes to 12 and looks at
            // map entry 3.
            if (target < 0 || target > size || (target < size && d->indexMap[target / 4] < 0)) {
                // Nothing holds these tables yet and they are not in the shared map, so they can
                // be freed directly.
                FreeTables(d);
                Refuse("the jump at offset %d goes to %lld, outside the code or into an operand", o, static_cast<long long>(target));
                return nullptr;
            }
            d->ops[d->indexMap[o / 4]].hint = static_cast<uint32_t>(d->indexMap[target / 4]);
            targets[static_cast<size_t>(d->indexMap[target / 4])] = 1;
        }
        o += BC_Length(word);
    }
    // Fusing comes last because it needs the decoded handlers and the full set of targets: a group
    // that a jump enters past its first instruction is left as single instructions.
    VM_FuseGroups(d->ops, count, targets.data());
    return d;
}

}  // namespace

bool VM_IsKnownOpcode(uint32_t opcode)
{
    switch (opcode) {
        case BC_PUSH:
        case BC_PUSHV:
        case BC_PUSHLOC:
        case BC_PUSHGLB:
        case BC_PUSHBLT:
        case BC_PUSHI:
        case BC_POP:
        case BC_POPV:
        case BC_DUP:
        case BC_B:
        case BC_BT:
        case BC_BF:
        case BC_CALLV:
        case BC_CALL:
        case BC_PUSHENV:
        case BC_POPENV:
        case BC_RET:
        case BC_EXIT:
        case BC_POPZ:
        case BC_EXTENDED: return true;
        // Conversions, operators and comparisons are accepted as one unbroken range, so a new
        // opcode numbered inside it would pass without a case of its own.
        default: return opcode >= BC_CONV && opcode <= BC_SET;
    }
}

// Gives the stack bytes an instruction takes, as far as its word and operand tell. Where a
// specifier on the stack decides the rest, this is a lower bound and the handler checks what
// remains. Types and forms without items give 0.
int32_t VM_StackNeed(uint32_t word, const uint8_t* operand)
{
    const uint32_t t1 = BC_Type1(word);
    const uint32_t t2 = BC_Type2(word);
    const int32_t imm = BC_Immediate(word);
    switch (BC_Slot(word)) {
        case 0: return t1 == BC_TYPE_VAR ? ReferenceNeed(word, ReferenceOf(word, operand)) : 0;
        case 5: {
            if (t1 == BC_TYPE_EXT) {
                // The swap form needs the largest of four reaches, and negative bytes cannot bring
                // it below the item's size. With a 16-byte item and an immediate of 5, k is 20, so
                // the need is the greater of 40 and 36: 40 bytes.
                const int32_t d = BC_ItemSize(t2);
                const int32_t k = static_cast<int8_t>(imm & 0xFF) * 4;
                const int32_t m = static_cast<int8_t>((imm >> 8) & 0xFF) * 4;
                int32_t need = d;
                if (2 * k > need) need = 2 * k;
                if (k + d > need) need = k + d;
                if (m > need) need = m;
                return need;
            }
            return ReferenceNeed(word, ReferenceOf(word, operand)) + BC_ItemSize(t2);
        }
        case 6: {
            if (BC_TypeByte(word) > 6) return 0;
            // Bit 15 marks the form with two counts, in bits 0 to 10 and 11 to 14. Immediate
            // 0x8802 gives 2 + 1 = 3 items, 48 bytes for values. The masks also hold for a
            // sign-extended immediate.
            if (imm & 0x8000) {
                const int32_t item = t1 == BC_TYPE_INT ? 4 : t1 == BC_TYPE_VAR ? 16 : 0;
                return ((imm & 0x7FF) + ((imm >> 11) & 15)) * item;
            }
            // The immediate counts the items after the first, so 0 still needs one.
            return ((imm & 0x7FFF) + 1) * BC_ItemSize(t1);
        }
        case 7:
        case 17:
        case 18:
        case 30: return BC_ItemSize(t1);
        case 23:
        case 24: return 4;
        case 25: {
            const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
            if (t1 == BC_TYPE_INT) return argc * 16;
            // The 32 bytes are the callee and the self value that CallValue finds below the
            // arguments.
            if (t1 == BC_TYPE_VAR) return 32 + argc * 16;
            return 0;
        }
        // Bit 23 picks the object form, whose target is a 16-byte value; otherwise it is a 4-byte
        // integer, as VM_DoPushEnv reads it.
        case 26: return (word & (1u << 23)) ? 16 : 4;
        case 28: {
            const uint32_t typeByte = BC_TypeByte(word);
            return typeByte <= 6 ? BC_ItemSize(typeByte) : 0;
        }
        case 31:
            switch (imm) {
                case BC_EXT_CHKINDEX:
                case BC_EXT_SETOWNER: return 4;
                case BC_EXT_PUSHAF:
                case BC_EXT_PUSHAC: return 20;
                case BC_EXT_POPAF: return 36;
                case BC_EXT_ISNULLISH: return 16;
                default: return 0;
            }
        default:
            if ((BC_Slot(word) >= 8 && BC_Slot(word) <= 16) || BC_Slot(word) == 19 || BC_Slot(word) == 20 || BC_Slot(word) == 21)
                return BC_ItemSize(t1) + BC_ItemSize(t2);
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// VMBuffer

VMBuffer::VMBuffer(uint8_t* w, int32_t s, bool owns) : size(s), words(w), ownsWords_(owns) {}

VMBuffer::~VMBuffer()
{
    // The shared map is keyed by the address of the words, so the hold is dropped before that
    // address can be given to another block.
    FreeDecoded();
    if (ownsWords_) MemoryManager_Free(words);
}

bool VMBuffer::Decode()
{
    g_VM.decodeError[0] = '\0';
    if (ops) return true;
    PtrHashMap* map = SharedMap();
    VMDecoded* d = nullptr;
    if (const PtrHashMap::Entry* e = map->Find(words)) {
        auto* shared = static_cast<VMDecoded*>(e->value);
        // The same address with another size means a different run of code, whose tables would
        // have the wrong end.
        if (shared->size == size) d = shared;
    }
    if (!d) {
        d = Build(words, size);
        if (!d) return false;
        // When tables of another size already hold this address, the new set stays out of the map
        // and is private to this buffer; mapped remains false so that freeing it leaves the other
        // entry alone.
        if (!map->Find(words)) {
            map->Insert(words, d);
            d->mapped = true;
        }
    }
    ++d->refs;
    decoded_ = d;
    ops = d->ops;
    indexMap = d->indexMap;
    return true;
}

void VMBuffer::FreeDecoded()
{
    // The fields are cleared before the count is looked at, so a second call finds nothing to
    // drop. The verified entry goes too, as it was checked against these tables.
    VMDecoded* d = decoded_;
    decoded_ = nullptr;
    ops = nullptr;
    indexMap = nullptr;
    verifiedEntry = -1;
    if (!d || --d->refs > 0) return;
    if (d->mapped && g_VM.decoded) {
        const PtrHashMap::Entry* e = g_VM.decoded->Find(const_cast<uint8_t*>(d->words));
        // The entry is removed only if it still leads to these tables.
        if (e && e->value == d) g_VM.decoded->Remove(const_cast<uint8_t*>(d->words));
    }
    FreeTables(d);
}

VMBuffer* VMBuffer_Copy(const uint8_t* bytes, int32_t size)
{
    // At least one byte is allocated, so empty code also has an address to serve as its map key.
    // The buffer owns the block; the caller owns the buffer.
    auto* words = static_cast<uint8_t*>(MemoryManager_Alloc(size > 0 ? static_cast<size_t>(size) : 1, kTag, __LINE__, false));
    if (size > 0) std::memcpy(words, bytes, static_cast<size_t>(size));
    return new VMBuffer(words, size, true);
}

const char* VMBuffer_DecodeError() { return g_VM.decodeError; }

bool VMBuffer_IsInstructionStart(const VMBuffer* buffer, int32_t offset)
{
    // The end of the code gives false although a jump may go there. An undecoded buffer has no map
    // and gives false too.
    return buffer && buffer->indexMap && offset >= 0 && offset < buffer->size && offset % 4 == 0 && buffer->indexMap[offset / 4] >= 0;
}

// ---------------------------------------------------------------------------------------------
// Typed items as values

const uint8_t* VM_LoadTypedValue(RValue* out, uint32_t type, const uint8_t* p)
{
    switch (type) {
        case BC_TYPE_DOUBLE:
            out->real = VM_Load<double>(p);
            out->kind = KIND_REAL;
            return p + 8;
        case BC_TYPE_FLOAT:
            out->real = VM_Load<float>(p);
            out->kind = KIND_REAL;
            return p + 4;
        case BC_TYPE_INT:
            out->real = VM_Load<int32_t>(p);
            out->kind = KIND_REAL;
            return p + 4;
        case BC_TYPE_LONG:
            // Integers beyond 2^53 in size may be rounded here.
            out->real = static_cast<double>(VM_Load<int64_t>(p));
            out->kind = KIND_REAL;
            return p + 8;
        case BC_TYPE_BOOL:
            out->real = VM_Load<int32_t>(p);
            out->kind = KIND_BOOL;
            return p + 4;
        case BC_TYPE_VAR: {
            // Loading the whole 16-byte item overwrites the flags, so they are kept aside and put
            // back.
            const uint32_t flags = out->flags;
            *out = VM_LoadValue(p);
            out->flags = flags;
            return p + 16;
        }
        case BC_TYPE_STRING:
            out->str = VM_Load<RefString*>(p);
            out->kind = KIND_STRING;
            return p + 8;
        case BC_TYPE_UNSET:
            // An unset item takes no stack bytes, so the position stays, but out becomes
            // undefined; an unknown type leaves out untouched.
            out->i64 = 0;
            out->kind = KIND_UNDEFINED;
            return p;
        default: return p;
    }
}
