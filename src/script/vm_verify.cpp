// The check an entry point of bytecode passes before it first runs.
//
// The interpreter's handlers read stack items as the types their instruction words name, and
// nothing on the stack says what an item is. So before code runs, an abstract run follows every
// path from the entry over the control-flow graph with the types (and sizes) of the items each
// instruction leaves, as its handler does: an instruction must find the items it takes, of the
// types it takes them as, and paths that meet must bring the same items. Code that passes cannot
// make a handler read an item as another type, nor read below its frame; whatever else is wrong
// ends the run with a reported error.
//
// What is kept: for every instruction reached, the stack it starts with, as a chain of type nodes
// shared between instructions (an item pushed once is one node for every later instruction), and
// the lowest depth it reads or writes (for the handlers of script exceptions, VerifyResume).
// int32 items pushed from the instruction itself keep their value, so that an instance specifier
// taken from the stack (-9 and -10 take values too) is known where the code names it; where it is
// not known, the handler refuses at run time the few that would change what it takes.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "script/vm_internal.h"

namespace {

// Beyond these the code is refused rather than checked.
constexpr int32_t kMaxDepth = VM_STACK_MAX;
constexpr size_t kNodesPerInstruction = 64;
constexpr size_t kNodesBase = 1 << 16;
// Bytes below the stack pointer the swap forms can write to (a signed byte of words).
constexpr int32_t kBelow = 128 * 4 + 16;

const char* TypeName(uint8_t type)
{
    static const char* const kNames[] = {"d", "f", "i", "l", "b", "v", "s", "with record"};
    return type <= VM_ITEM_WITH ? kNames[type] : "?";
}

int32_t ItemBytes(uint8_t type) { return type == VM_ITEM_WITH ? VM_WITH_RECORD_SIZE : BC_ItemSize(type); }
bool IsInt32(uint8_t type) { return type == BC_TYPE_INT || type == BC_TYPE_BOOL; }
// int32 and bool items are both 4-byte integers: either reads as the other.
bool Compatible(uint8_t have, uint8_t want) { return have == want || (IsInt32(have) && IsInt32(want)); }
bool IsPlain(uint8_t type) { return type <= BC_TYPE_BOOL; }

bool Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_VM.decodeError, sizeof g_VM.decodeError, format, args);
    va_end(args);
    return false;
}

struct Edge {
    int32_t pc;
    int32_t state;
};

class Checker {
public:
    explicit Checker(VMDecoded& d) : d_(d), mark_(d.nodes.size()), budget_(kNodesBase + kNodesPerInstruction * static_cast<size_t>(d.count))
    {
        pcs_.resize(static_cast<size_t>(d.count));
        int32_t o = 0;
        for (int32_t n = 0; n < d.count; ++n) {
            pcs_[static_cast<size_t>(n)] = o;
            o += d.ops[n].length;
        }
    }

    // Follows every path from instruction `start` entered with the stack `seed`; the findings are
    // kept only when the whole check passes.
    bool Run(int32_t start, int32_t seed)
    {
        state_.assign(d_.state, d_.state + d_.count);
        floor_.assign(d_.floor, d_.floor + d_.count);
        flags_.resize(static_cast<size_t>(d_.count));
        for (int32_t n = 0; n < d_.count; ++n) flags_[static_cast<size_t>(n)] = d_.ops[n].flags;
        queued_.assign(static_cast<size_t>(d_.count), 0);
        bool ok = Merge(start, seed);
        while (ok && !work_.empty()) {
            const int32_t n = work_.back();
            work_.pop_back();
            queued_[static_cast<size_t>(n)] = 0;
            Edge edges[2];
            int count = 0;
            ok = Step(n, state_[static_cast<size_t>(n)], edges, &count);
            floor_[static_cast<size_t>(n)] = std::min(floor_[static_cast<size_t>(n)], low_);
            for (int i = 0; ok && i < count; ++i) {
                if (edges[i].pc == d_.size) continue;  // the end of the code
                ok = Merge(d_.indexMap[edges[i].pc / 4], edges[i].state);
            }
        }
        if (!ok) {
            d_.nodes.resize(mark_);
            return false;
        }
        std::copy(state_.begin(), state_.end(), d_.state);
        std::copy(floor_.begin(), floor_.end(), d_.floor);
        for (int32_t n = 0; n < d_.count; ++n) d_.ops[n].flags = flags_[static_cast<size_t>(n)];
        return true;
    }

    // A chain of the same item types with no value known.
    int32_t Unknown(int32_t s)
    {
        std::vector<int32_t> chain;
        for (int32_t x = s; x >= 0; x = d_.nodes[static_cast<size_t>(x)].parent) chain.push_back(x);
        int32_t base = VM_STATE_EMPTY;
        for (size_t i = chain.size(); i-- > 0;) {
            const VMTypeNode n = d_.nodes[static_cast<size_t>(chain[i])];
            if (!NewNode(&base, n.type, false, 0)) return VM_STATE_NONE;
        }
        return base;
    }

private:
    int32_t Depth(int32_t s) const { return s < 0 ? 0 : d_.nodes[static_cast<size_t>(s)].depth; }
    const VMTypeNode& Node(int32_t s) const { return d_.nodes[static_cast<size_t>(s)]; }

    bool NewNode(int32_t* s, uint8_t type, bool known, int32_t value)
    {
        const int64_t depth = int64_t{Depth(*s)} + ItemBytes(type);
        if (depth > kMaxDepth) return Fail("the stack at offset %d would pass %d bytes", pc_, kMaxDepth);
        if (d_.nodes.size() >= mark_ + budget_) return Fail("the code is too large to check (at offset %d)", pc_);
        d_.nodes.push_back({*s, static_cast<int32_t>(depth), known ? value : 0, type, known});
        *s = static_cast<int32_t>(d_.nodes.size() - 1);
        return true;
    }
    bool Push(int32_t* s, uint8_t type, bool known = false, int32_t value = 0) { return NewNode(s, type, known, value); }

    bool Pop(int32_t* s, uint8_t type)
    {
        if (*s < 0) return Fail("the instruction at offset %d takes a %s item from an empty stack", pc_, TypeName(type));
        const VMTypeNode& n = Node(*s);
        if (!Compatible(n.type, type))
            return Fail("the instruction at offset %d takes a %s item where the stack holds %s", pc_, TypeName(type), TypeName(n.type));
        *s = n.parent;
        low_ = std::min(low_, Depth(*s));
        return true;
    }
    // Pops an item of a data type when the type has items (types above 6 have none).
    bool PopType(int32_t* s, uint32_t type) { return BC_ItemSize(type) == 0 || Pop(s, static_cast<uint8_t>(type)); }

    // The top items covering exactly `bytes` (top first); false when an item would be split.
    bool TopItems(int32_t s, int32_t bytes, std::vector<int32_t>* items, int32_t* below)
    {
        items->clear();
        int32_t covered = 0;
        while (covered < bytes) {
            if (s < 0) return Fail("the instruction at offset %d takes %d bytes from a stack of %d", pc_, bytes, covered);
            items->push_back(s);
            covered += ItemBytes(Node(s).type);
            s = Node(s).parent;
        }
        if (covered != bytes) return Fail("the instruction at offset %d takes part of an item", pc_);
        *below = s;
        low_ = std::min(low_, Depth(s));
        return true;
    }

    // Runs a byte move of the swap forms on labels of the top `region` bytes and takes the items
    // that come out, from the new top at `newTop` bytes above the old one. Every item must come
    // out whole; a value or string may not come out twice; with records may not move at all.
    template <class Move>
    bool Permute(int32_t* s, int32_t region, int32_t newTop, Move move)
    {
        std::vector<int32_t> items;
        int32_t covered = 0;
        int32_t x = *s;
        while (covered < region) {
            if (x < 0) return Fail("the instruction at offset %d moves %d bytes on a stack of %d", pc_, region, covered);
            if (Node(x).type == VM_ITEM_WITH) return Fail("the instruction at offset %d moves a with record", pc_);
            items.push_back(x);
            covered += ItemBytes(Node(x).type);
            x = Node(x).parent;
        }
        const int32_t below = x;
        std::vector<int32_t> labels(static_cast<size_t>(kBelow + covered), -1);
        int32_t at = kBelow;
        for (size_t j = 0; j < items.size(); ++j) {
            const int32_t size = ItemBytes(Node(items[j]).type);
            for (int32_t b = 0; b < size; ++b) labels[static_cast<size_t>(at + b)] = static_cast<int32_t>(j) * 64 + b;
            at += size;
        }
        move(labels.data() + kBelow);
        std::vector<int32_t> out;
        std::vector<int32_t> seen(items.size(), 0);
        for (int32_t p = newTop; p < covered;) {
            if (p + kBelow < 0) return Fail("the instruction at offset %d leaves bytes below the stack", pc_);
            const int32_t label = labels[static_cast<size_t>(p + kBelow)];
            if (label < 0 || label % 64 != 0) return Fail("the instruction at offset %d leaves a broken item", pc_);
            const auto j = static_cast<size_t>(label / 64);
            const VMTypeNode n = Node(items[j]);
            const int32_t size = ItemBytes(n.type);
            if (p + size > covered) return Fail("the instruction at offset %d leaves a broken item", pc_);
            for (int32_t b = 1; b < size; ++b)
                if (labels[static_cast<size_t>(p + b + kBelow)] != label + b) return Fail("the instruction at offset %d leaves a broken item", pc_);
            if (++seen[j] > 1 && !IsPlain(n.type)) return Fail("the instruction at offset %d copies a %s item without its reference", pc_, TypeName(n.type));
            out.push_back(items[j]);
            p += size;
        }
        low_ = std::min(low_, Depth(below));
        int32_t base = below;
        for (size_t i = out.size(); i-- > 0;) {
            const VMTypeNode n = Node(out[i]);
            if (!NewNode(&base, n.type, n.known, n.value)) return false;
        }
        *s = base;
        return true;
    }

    // The stack part of a variable reference: index, specifier, and the values the specifiers -9
    // and -10 take. *pushesBool: a delete of a local or an enclosing argument pushes its answer.
    bool PopReference(int32_t n, int32_t* s, uint32_t word, uint32_t ref, bool hasOperand, bool remove, bool* pushesBool)
    {
        *pushesBool = false;
        if (!hasOperand) ref = BC_VARREF_NO_INDEX | BC_VARREF_SPEC_IMM;
        if (BC_VarRefHasIndex(ref) && !Pop(s, BC_TYPE_INT)) return false;
        int32_t spec = BC_Immediate(word);
        bool known = true;
        if (!(ref & BC_VARREF_SPEC_IMM)) {
            if (*s < 0) return Fail("the instruction at offset %d takes an instance from an empty stack", pc_);
            const VMTypeNode top = Node(*s);
            if (!Pop(s, BC_TYPE_INT)) return false;
            known = top.known && top.type == BC_TYPE_INT;
            spec = top.value;
        }
        if (ref & BC_VARREF_SPEC_REL) spec += 100000;
        if (!known) {
            // Taken as a specifier that names an instance; the handler refuses the others.
            flags_[static_cast<size_t>(n)] |= VM_OP_CHECK_SPECIFIER;
            return true;
        }
        if (spec == BC_SPEC_VALUE && !Pop(s, BC_TYPE_VAR)) return false;
        if (spec == BC_SPEC_CONTAINER && (!Pop(s, BC_TYPE_VAR) || !Pop(s, BC_TYPE_VAR))) return false;
        *pushesBool = remove && (spec == -7 || spec == BC_SPEC_OUTER_ARG);
        return true;
    }

    // One instruction on the stack `s`: its successors (offsets; the end of the code is its size)
    // with the stacks they start with. No successor: the instruction always ends in an error.
    bool Step(int32_t n, int32_t s, Edge* edges, int* count)
    {
        const VMOp& op = d_.ops[n];
        const uint32_t word = op.word;
        const int32_t pc = pcs_[static_cast<size_t>(n)];
        pc_ = pc;
        low_ = Depth(s);
        const uint8_t* operand = d_.words + pc + 4;
        const bool hasOperand = BC_HasOperand(word);
        const uint32_t t1 = BC_Type1(word);
        const uint32_t t2 = BC_Type2(word);
        const int32_t imm = BC_Immediate(word);
        const int32_t next = pc + op.length;
        const int32_t target = pc + BC_BranchBytes(word);
        auto to = [&](int32_t offset, int32_t state) { edges[(*count)++] = {offset, state}; };
        bool pushesBool = false;
        switch (BC_Slot(word)) {
            case 0:  // push, pushv
                switch (t1) {
                    case BC_TYPE_DOUBLE:
                    case BC_TYPE_LONG:
                    case BC_TYPE_FLOAT:
                    case BC_TYPE_BOOL:
                        if (hasOperand && !Push(&s, static_cast<uint8_t>(t1))) return false;
                        break;
                    case BC_TYPE_INT:
                        if (hasOperand && !Push(&s, BC_TYPE_INT, true, VM_Load<int32_t>(operand))) return false;
                        break;
                    case BC_TYPE_STRING:
                    case BC_TYPE_DSTRING:
                        if (hasOperand && !Push(&s, BC_TYPE_STRING)) return false;
                        break;
                    case BC_TYPE_EXT:
                        if (!Push(&s, BC_TYPE_INT, true, imm)) return false;
                        break;
                    case BC_TYPE_VAR:
                        if (!PopReference(n, &s, word, hasOperand ? VM_Load<uint32_t>(operand) : 0, hasOperand, false, &pushesBool) ||
                            !Push(&s, BC_TYPE_VAR))
                            return false;
                        break;
                    default: break;
                }
                to(next, s);
                return true;
            case 1:  // push.l, push.g, push.b
            case 2:
            case 3:
                if (!Push(&s, BC_TYPE_VAR)) return false;
                to(next, s);
                return true;
            case 4:  // push.i
                if (!Push(&s, BC_TYPE_INT, true, imm)) return false;
                to(next, s);
                return true;
            case 5: return StepPop(n, s, word, operand, next, edges, count);
            case 6: return StepDup(s, word, next, edges, count);
            case 7: {  // conv
                const uint32_t mode = BC_Mode(word);
                if (mode & 3) {
                    if (!PopType(&s, t1) || !Push(&s, (mode & 1) ? BC_TYPE_INT : BC_TYPE_VAR)) return false;
                    to(next, s);
                    return true;
                }
                const bool readable = t1 <= BC_TYPE_STRING;
                if (!PopType(&s, t1)) return false;
                if (t2 <= BC_TYPE_STRING) {
                    if (!readable) return true;  // "DoConv :: Execution Error"
                    if (!Push(&s, static_cast<uint8_t>(t2))) return false;
                }
                to(next, s);
                return true;
            }
            case 8:
            case 9:
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 19:
            case 20: {
                if (!PopType(&s, t1) || !PopType(&s, t2)) return false;
                const int32_t result = VM_BinaryResultType(word);
                if (result < 0) return true;  // the operator's execution error
                if (!Push(&s, static_cast<uint8_t>(result))) return false;
                to(next, s);
                return true;
            }
            case 17:  // neg
            case 18:  // not
            {
                const uint32_t mode = BC_Mode(word);
                const bool isNot = BC_Slot(word) == 18;
                if (mode == 1 || mode == 2) {
                    if (!PopType(&s, t1) || !Push(&s, isNot && mode == 1 ? BC_TYPE_INT : BC_TYPE_VAR)) return false;
                } else if (t1 <= BC_TYPE_BOOL) {
                    if (!Pop(&s, static_cast<uint8_t>(t1)) || !Push(&s, static_cast<uint8_t>(t1))) return false;
                } else if (t1 == BC_TYPE_STRING || t1 == BC_TYPE_VAR) {
                    if (!Pop(&s, static_cast<uint8_t>(t1)) || !Push(&s, BC_TYPE_VAR)) return false;
                }
                to(next, s);
                return true;
            }
            case 21:  // set
                if (!PopType(&s, t1) || !PopType(&s, t2) || !Push(&s, BC_TYPE_INT)) return false;
                to(next, s);
                return true;
            case 22:  // b
                to(target, s);
                return true;
            case 23:  // bt, bf
            case 24:
                if (!Pop(&s, BC_TYPE_INT)) return false;
                to(target, s);
                to(next, s);
                return true;
            case 25: {  // call
                const int32_t argc = static_cast<int32_t>(word & 0xFFFF);
                if (t1 == BC_TYPE_VAR) {
                    if (!Pop(&s, BC_TYPE_VAR) || !Pop(&s, BC_TYPE_VAR)) return false;
                } else if (t1 != BC_TYPE_INT || !hasOperand) {
                    return true;  // "DoCall :: Execution Engine type error"
                }
                for (int32_t i = 0; i < argc; ++i)
                    if (!Pop(&s, BC_TYPE_VAR)) return false;
                if (!Push(&s, BC_TYPE_VAR)) return false;
                to(next, s);
                return true;
            }
            case 26:  // pushenv
                if (word & (1u << 23)) {
                    if (!Pop(&s, BC_TYPE_VAR)) return false;
                } else {
                    if (s < 0) return Fail("the instruction at offset %d takes an instance from an empty stack", pc_);
                    const VMTypeNode top = Node(s);
                    if (!Pop(&s, BC_TYPE_INT)) return false;
                    if (!top.known || top.type != BC_TYPE_INT) flags_[static_cast<size_t>(n)] |= VM_OP_CHECK_SPECIFIER;
                    else if (top.value == BC_SPEC_VALUE && !Pop(&s, BC_TYPE_VAR)) return false;
                }
                if (!Push(&s, VM_ITEM_WITH)) return false;
                to(next, s);
                to(target, s);
                return true;
            case 27: {  // popenv
                const int32_t with = s;
                if (!Pop(&s, VM_ITEM_WITH)) return false;
                if (BC_TypeByte(word) != 0xF0) to(target, with);
                to(next, s);
                return true;
            }
            case 28:  // ret
            {
                const uint32_t typeByte = BC_TypeByte(word);
                if (typeByte <= BC_TYPE_STRING && !PopType(&s, typeByte)) return false;
                return true;
            }
            case 29: return true;  // exit
            case 30:               // popz
                if (t1 <= BC_TYPE_STRING && !Pop(&s, static_cast<uint8_t>(t1))) return false;
                to(next, s);
                return true;
            default: return StepExtended(s, imm, next, edges, count);
        }
    }

    bool StepPop(int32_t n, int32_t s, uint32_t word, const uint8_t* operand, int32_t next, Edge* edges, int* count)
    {
        const uint32_t form = BC_Type1(word);
        const uint32_t valueType = BC_Type2(word);
        const int32_t imm = BC_Immediate(word);
        const bool hasOperand = BC_HasOperand(word);
        // Only the variable forms carry a reference word (the decoder gave them length 8); the
        // swap form's length is 4 whatever its operand bit says.
        const bool takesReference = hasOperand && (form == BC_TYPE_INT || form == BC_TYPE_VAR);
        const uint32_t ref = takesReference ? VM_Load<uint32_t>(operand) : 0;
        auto valueTypeOk = [](uint32_t t) { return t <= BC_TYPE_STRING && t != BC_TYPE_FLOAT; };
        bool pushesBool = false;
        if (form == BC_TYPE_EXT) {
            // Swap form: the top d bytes change places with the k bytes above them; the top moves m.
            const int32_t d = BC_ItemSize(valueType);
            const int32_t k = static_cast<int8_t>(imm & 0xFF) * 4;
            const int32_t m = static_cast<int8_t>((imm >> 8) & 0xFF) * 4;
            const int32_t region = std::max({d, 2 * k, k + d, m, 0});
            if (!Permute(&s, region, m, [&](int32_t* at) {
                    int32_t saved[16];
                    std::copy(at, at + d, saved);
                    if (k > 0) std::memmove(at + k - d, at + k, sizeof(int32_t) * static_cast<size_t>(k));
                    std::copy(saved, saved + d, at + k);
                }))
                return false;
        } else if (form == BC_TYPE_INT || form == BC_TYPE_VAR) {
            const bool fast = BC_TypeByte(word) == 0x55 && imm == -7 && hasOperand;
            if (fast) {
                // The fast local assignment takes no values for its specifier; the general handler
                // (the debugging loop) must take the same items.
                if (BC_VarRefHasIndex(ref) && !Pop(&s, BC_TYPE_INT)) return false;
                if (!(ref & BC_VARREF_SPEC_IMM)) {
                    if (s < 0) return Fail("the instruction at offset %d takes an instance from an empty stack", pc_);
                    const VMTypeNode top = Node(s);
                    if (!Pop(&s, BC_TYPE_INT)) return false;
                    const int32_t spec = top.value + ((ref & BC_VARREF_SPEC_REL) ? 100000 : 0);
                    if (!top.known || top.type != BC_TYPE_INT) flags_[static_cast<size_t>(n)] |= VM_OP_CHECK_SPECIFIER;
                    else if (spec == BC_SPEC_VALUE || spec == BC_SPEC_CONTAINER)
                        return Fail("the local assignment at offset %d names a value target on the stack", pc_);
                }
                if (!Pop(&s, BC_TYPE_VAR)) return false;
            } else if (form == BC_TYPE_INT) {
                // The value on top, the reference below it.
                if (!valueTypeOk(valueType)) return true;  // "Pop :: Execution Engine"
                if (!Pop(&s, static_cast<uint8_t>(valueType))) return false;
                if (!PopReference(n, &s, word, ref, hasOperand, false, &pushesBool)) return false;
            } else {
                // The reference on top, the value below it (a delete or an unset value has none).
                const bool remove = valueType == BC_TYPE_DELETE;
                if (!valueTypeOk(valueType) && valueType != BC_TYPE_DELETE && valueType != BC_TYPE_UNSET) return true;
                if (!PopReference(n, &s, word, ref, hasOperand, remove, &pushesBool)) return false;
                if (valueTypeOk(valueType) && !Pop(&s, static_cast<uint8_t>(valueType))) return false;
                if (pushesBool && !Push(&s, BC_TYPE_BOOL)) return false;
            }
        } else {
            return true;  // "Pop :: Execution Error - Instruction malformed"
        }
        edges[(*count)++] = {next, s};
        return true;
    }

    bool StepDup(int32_t s, uint32_t word, int32_t next, Edge* edges, int* count)
    {
        const uint32_t type = BC_Type1(word);
        const int32_t imm = static_cast<int32_t>(word & 0xFFFF);
        if (BC_TypeByte(word) <= 6) {
            if (imm & 0x8000) {
                const int32_t item = type == BC_TYPE_INT ? 4 : type == BC_TYPE_VAR ? 16 : 0;
                if (item > 0) {
                    const int32_t top = (imm & 0x7FF) * item;
                    const int32_t below = ((imm >> 11) & 15) * item;
                    if (!Permute(&s, top + below, 0, [&](int32_t* at) {
                            std::vector<int32_t> saved(at, at + top);
                            std::memmove(at, at + top, sizeof(int32_t) * static_cast<size_t>(below));
                            std::copy(saved.begin(), saved.end(), at + below);
                        }))
                        return false;
                }
            } else {
                // n items of the type are copied as a block on top: values and strings get their
                // own references, so those must be what the block holds.
                const int32_t n = (imm & 0x7FFF) + 1;
                std::vector<int32_t> items;
                int32_t below = 0;
                if (!TopItems(s, n * BC_ItemSize(type), &items, &below)) return false;
                for (int32_t x : items) {
                    const uint8_t have = Node(x).type;
                    const bool fits = type == BC_TYPE_VAR || type == BC_TYPE_STRING ? have == type : IsPlain(have);
                    if (!fits) return Fail("the instruction at offset %d copies %s items as %s", pc_, TypeName(have), TypeName(static_cast<uint8_t>(type)));
                }
                for (size_t i = items.size(); i-- > 0;) {
                    const VMTypeNode x = Node(items[i]);
                    if (!NewNode(&s, x.type, x.known, x.value)) return false;
                }
            }
        }
        edges[(*count)++] = {next, s};
        return true;
    }

    bool StepExtended(int32_t s, int32_t sub, int32_t next, Edge* edges, int* count)
    {
        switch (sub) {
            case BC_EXT_BREAK: return true;  // a break word in the code itself: nothing to run
            case BC_EXT_CHKINDEX: {
                int32_t below = s;
                if (!Pop(&below, BC_TYPE_INT)) return false;
                break;
            }
            case BC_EXT_PUSHAF:
            case BC_EXT_PUSHAC:
                if (!Pop(&s, BC_TYPE_INT) || !Pop(&s, BC_TYPE_VAR) || !Push(&s, BC_TYPE_VAR)) return false;
                break;
            case BC_EXT_POPAF:
                if (!Pop(&s, BC_TYPE_INT) || !Pop(&s, BC_TYPE_VAR) || !Pop(&s, BC_TYPE_VAR)) return false;
                break;
            case BC_EXT_SETOWNER:
                if (!Pop(&s, BC_TYPE_INT)) return false;
                break;
            case BC_EXT_ISSTATICOK:
                if (!Push(&s, BC_TYPE_INT)) return false;
                break;
            case BC_EXT_SETSTATIC:
            case BC_EXT_SAVEAREF:
            case BC_EXT_RESTOREAREF: break;
            case BC_EXT_ISNULLISH: {
                int32_t below = s;
                if (!Pop(&below, BC_TYPE_VAR) || !Push(&s, BC_TYPE_INT)) return false;
                break;
            }
            default: return true;  // "Unhandled break instruction"
        }
        edges[(*count)++] = {next, s};
        return true;
    }

    // Makes `s` the stack of instruction m, or joins it with the stack already there.
    bool Merge(int32_t m, int32_t s)
    {
        const auto i = static_cast<size_t>(m);
        const int32_t current = state_[i];
        if (current == s) return true;
        int32_t joined = s;
        if (current != VM_STATE_NONE) {
            joined = Join(current, s, m);
            if (joined == VM_STATE_NONE) return false;
            if (joined == current) return true;
        }
        state_[i] = joined;
        if (!queued_[i]) {
            queued_[i] = 1;
            work_.push_back(m);
        }
        return true;
    }

    // Two stacks that meet: the same items, values known only where both know the same one.
    int32_t Join(int32_t a, int32_t b, int32_t m)
    {
        const int32_t at = pcs_[static_cast<size_t>(m)];
        std::vector<int32_t> ca;
        std::vector<int32_t> cb;
        int32_t x = a;
        int32_t y = b;
        while (x != y) {
            if (x < 0 || y < 0 || Node(x).depth != Node(y).depth) {
                Fail("the paths that meet at offset %d leave %d and %d bytes on the stack", at, Depth(a), Depth(b));
                return VM_STATE_NONE;
            }
            if (!Compatible(Node(x).type, Node(y).type)) {
                Fail("the paths that meet at offset %d disagree on the stack: %s against %s %d bytes down", at, TypeName(Node(x).type),
                     TypeName(Node(y).type), Depth(a) - Node(x).depth);
                return VM_STATE_NONE;
            }
            ca.push_back(x);
            cb.push_back(y);
            x = Node(x).parent;
            y = Node(y).parent;
        }
        int32_t base = x;
        for (size_t i = ca.size(); i-- > 0;) {
            const VMTypeNode na = Node(ca[i]);
            const VMTypeNode nb = Node(cb[i]);
            const uint8_t type = na.type == nb.type ? na.type : static_cast<uint8_t>(BC_TYPE_INT);
            const bool known = na.known && nb.known && na.value == nb.value && na.type == nb.type;
            if (base == na.parent && type == na.type && known == na.known) {
                base = ca[i];
                continue;
            }
            if (!NewNode(&base, type, known, na.value)) return VM_STATE_NONE;
        }
        return base;
    }

    VMDecoded& d_;
    size_t mark_;
    size_t budget_;
    std::vector<int32_t> pcs_;
    std::vector<int32_t> state_;
    std::vector<int32_t> floor_;
    std::vector<uint16_t> flags_;
    std::vector<int32_t> work_;
    std::vector<uint8_t> queued_;
    int32_t pc_ = 0;
    int32_t low_ = 0;
};

int32_t StateDepth(const VMDecoded& d, int32_t s) { return s < 0 ? 0 : d.nodes[static_cast<size_t>(s)].depth; }

}  // namespace

bool VMBuffer::VerifyEntry(int32_t pc)
{
    VMDecoded* d = decoded_;
    if (!d) return Fail("the code is not decoded");
    if (pc == size) return true;  // nothing runs
    const int32_t index = indexMap[pc / 4];
    if (d->state[index] == VM_STATE_EMPTY) return true;
    return Checker(*d).Run(index, VM_STATE_EMPTY);
}

bool VMBuffer::VerifyResume(int32_t target, int32_t after, int64_t depth, int32_t throwIndex)
{
    VMDecoded* d = decoded_;
    if (!d) return Fail("the code is not decoded");
    if (after < 0 || after >= size || after % 4 != 0 || indexMap[after / 4] < 0)
        return Fail("the try hook was not called by an instruction followed by code");
    const int32_t hooked = d->state[indexMap[after / 4]];
    if (hooked < 0 || d->nodes[static_cast<size_t>(hooked)].type != BC_TYPE_VAR || StateDepth(*d, hooked) != depth)
        return Fail("the try hook's result is not where the handler would find the exception");
    const int32_t below = d->nodes[static_cast<size_t>(hooked)].parent;
    const int32_t base = StateDepth(*d, below);
    if (throwIndex < 0 || throwIndex >= d->count || d->state[throwIndex] == VM_STATE_NONE)
        return Fail("the instruction that raised the exception is not known");
    if (d->floor[throwIndex] < base) return Fail("the instruction that raised the exception took items the handler needs");
    // What lies below the hook's result when the exception came must be items of the same types.
    int32_t x = d->state[throwIndex];
    while (StateDepth(*d, x) > base) x = d->nodes[static_cast<size_t>(x)].parent;
    for (int32_t y = below; x != y;) {
        if (x < 0 || y < 0 || StateDepth(*d, x) != StateDepth(*d, y) ||
            !Compatible(d->nodes[static_cast<size_t>(x)].type, d->nodes[static_cast<size_t>(y)].type))
            return Fail("the stack changed under the try hook's result before the exception came");
        x = d->nodes[static_cast<size_t>(x)].parent;
        y = d->nodes[static_cast<size_t>(y)].parent;
    }
    // The handler's code runs on those types; values of the hook's stack are not known there.
    if (target == size) return true;
    const int32_t index = indexMap[target / 4];
    // Checked before for these types with no value known: nothing more to do.
    bool settled = d->state[index] != VM_STATE_NONE;
    int32_t a = d->state[index];
    int32_t b = hooked;
    while (settled && (a >= 0 || b >= 0)) {
        settled = a >= 0 && b >= 0 && !d->nodes[static_cast<size_t>(a)].known && StateDepth(*d, a) == StateDepth(*d, b) &&
                  Compatible(d->nodes[static_cast<size_t>(a)].type, d->nodes[static_cast<size_t>(b)].type);
        if (!settled) break;
        a = d->nodes[static_cast<size_t>(a)].parent;
        b = d->nodes[static_cast<size_t>(b)].parent;
    }
    if (settled) return true;
    Checker checker(*d);
    const int32_t seed = checker.Unknown(hooked);
    if (seed == VM_STATE_NONE) return false;
    return checker.Run(index, seed);
}
