// The bytecode assembler: readable instruction lines to code words.
#include "gamedata/bytecode.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "core/bytecode_format.h"

namespace gamedata {

namespace {

// Turns assembler text into code words and later puts ids into them. Assembler::Run takes the text
// line by line: Tokens splits a line, Line binds its label and picks an encoding by mnemonic, and
// the emit helpers append words to out_. Branches to labels and label constants are written with
// an empty field and queued in fixups_, which Run resolves after the last line, so a label may be
// used before it is bound. Named variables and functions are listed beside the bytes; afterwards
// LinkBytecode writes their ids in place, or AddBytecodeReferences collects them into Vari and
// Func.
struct Fixup {
    size_t word;  // byte offset of the branch instruction, or of the operand of a label constant
    std::string label;
    size_t line;
    bool constant = false;  // push.i @label: the operand is the label's byte offset
};

// Holds the state of one assembly. Run moves out_ away at the end and leaves labels_ and fixups_
// filled, so use a fresh object for each text.
class Assembler {
public:
    Assembler(const StringIndexFn& stringIndex) : stringIndex_(stringIndex) {}

    Bytecode Run(std::string_view text)
    {
        size_t line = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view l = text.substr(0, end);
            // At the last line there is no newline, so the rest becomes empty and the loop ends; a
            // newline at the very end of the text therefore adds no extra line.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            ++line;
            line_ = line;
            Line(l);
        }
        // Waits until all lines are read, because a forward label has no offset before that.
        // Errors here carry the line stored in the fixup, since line_ now points at the last line.
        for (const Fixup& f : fixups_) {
            const auto it = labels_.find(f.label);
            if (it == labels_.end()) Fail(f.line, "unknown label \"" + f.label + "\"");
            if (f.constant) {
                std::memcpy(&out_.bytes[f.word], &it->second, 4);
                continue;
            }
            // The distance counts words from the branch instruction itself, not from the one after
            // it. A label at byte 20 used by a branch at byte 8 gives (20 - 8) / 4 = 3; a label at
            // 0 gives -2. The division is exact because bytes are appended in groups of four.
            const int64_t words = (static_cast<int64_t>(it->second) - static_cast<int64_t>(f.word)) / 4;
            PatchBranch(f.word, words, f.line);
        }
        return std::move(out_);
    }

private:
    [[noreturn]] static void Fail(size_t line, const std::string& what)
    {
        throw std::invalid_argument("line " + std::to_string(line) + ": " + what);
    }
    // For errors found while a line is being read; the static overload is for fixups, whose line
    // has already passed.
    [[noreturn]] void Fail(const std::string& what) const { Fail(line_, what); }

    // ---- tokens ----

    std::vector<std::string> Tokens(std::string_view l)
    {
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < l.size()) {
            const char c = l[i];
            // A semicolon starts a comment only here, between tokens; inside quotes the inner loop
            // below consumes it as text.
            if (c == ';') break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '"') {
                // The opening quote stays in the token and the closing one is dropped. This lets
                // push.s tell a quoted text from a bare word, and keeps an empty text from
                // becoming an empty token.
                std::string s = "\"";
                ++i;
                while (i < l.size() && l[i] != '"') {
                    // A backslash takes the next character with it, so an escaped quote does not
                    // end the text. Apart from n and t, the escaped character stands for itself.
                    if (l[i] == '\\' && i + 1 < l.size()) {
                        ++i;
                        s += l[i] == 'n' ? '\n' : l[i] == 't' ? '\t' : l[i];
                    } else {
                        s += l[i];
                    }
                    ++i;
                }
                if (i >= l.size()) Fail("unterminated string");
                ++i;
                tokens.push_back(s);
                continue;
            }
            size_t j = i;
            while (j < l.size() && !std::isspace(static_cast<unsigned char>(l[j])) && l[j] != ';') ++j;
            tokens.emplace_back(l.substr(i, j - i));
            i = j;
        }
        return tokens;
    }

    int64_t Integer(const std::string& s) const
    {
        // Needed because strtoll on an empty string stops at the terminator, which the check below
        // would accept as a fully read number.
        if (s.empty()) Fail("number expected");
        char* end = nullptr;
        // Base 0 lets the prefix choose the base: 0x10 is 16, and 010 is octal, so 8.
        const long long v = std::strtoll(s.c_str(), &end, 0);
        // Anything left over fails the line, so 12x is rejected instead of being read as 12.
        if (*end) Fail("not a number: " + s);
        return v;
    }

    double Real(const std::string& s) const
    {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) Fail("not a number: " + s);
        return v;
    }

    uint32_t Type(const std::string& s) const
    {
        static const std::map<std::string, uint32_t> types = {
            {"d", BC_TYPE_DOUBLE}, {"f", BC_TYPE_FLOAT}, {"i", BC_TYPE_INT},    {"l", BC_TYPE_LONG},
            {"b", BC_TYPE_BOOL},   {"v", BC_TYPE_VAR},   {"s", BC_TYPE_STRING}, {"ds", BC_TYPE_DSTRING},
            {"~", BC_TYPE_DELETE}, {"u", BC_TYPE_UNSET}, {"e", BC_TYPE_EXT},
        };
        const auto it = types.find(s);
        if (it == types.end()) Fail("unknown type \"" + s + "\"");
        return it->second;
    }

    // ---- output ----

    uint32_t Here() const { return static_cast<uint32_t>(out_.bytes.size()); }

    void Emit32(uint32_t v)
    {
        // Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i) out_.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Emit64(uint64_t v)
    {
        // The low half goes first, so the two words together form one little-endian 64-bit value.
        Emit32(static_cast<uint32_t>(v));
        Emit32(static_cast<uint32_t>(v >> 32));
    }

    // Packs opcode into bits 24-31, type2 into 20-23, type1 into 16-19 and the immediate into
    // 0-15. The immediate is cut without a check, so -7 becomes 0xFFF9; callers that take it from
    // the text run Immediate16 or a range test of their own first.
    static uint32_t Word(uint32_t opcode, uint32_t type1, uint32_t type2, int64_t immediate)
    {
        return opcode << 24 | (type2 & 15) << 20 | (type1 & 15) << 16 | (static_cast<uint32_t>(immediate) & 0xFFFF);
    }

    void Immediate16(int64_t v) const
    {
        // The range joins signed and unsigned 16-bit values, so both -1 and 65535 pass, and both
        // encode as 0xFFFF.
        if (v < -32768 || v > 65535) Fail("immediate out of range");
    }

    void PatchBranch(size_t at, int64_t words, size_t line)
    {
        // The offset field is 23 bits, signed: -4194304 to 4194303 words.
        if (words < -(1 << 22) || words >= (1 << 22)) Fail(line, "branch too far");
        uint32_t w = 0;
        std::memcpy(&w, &out_.bytes[at], 4);
        // Replaces the low 23 bits and keeps bits 23-31, so the opcode and the struct mark of
        // pushenv survive. An offset of -2 is stored as 0x7FFFFE.
        w = (w & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x7FFFFFu);
        std::memcpy(&out_.bytes[at], &w, 4);
    }

    // A branch-form word whose offset is a label (fixed up at the end) or a number of words.
    void Branch(uint32_t word, const std::vector<std::string>& t, size_t at)
    {
        // Taken before the word is emitted, because both the patch and the fixup need the offset
        // of the branch itself.
        const size_t here = Here();
        Emit32(word);
        if (t.size() <= at) Fail("branch target expected");
        const std::string& target = t[at];
        // A leading digit or minus sign makes the target a number of words, patched at once. A
        // label whose name starts that way can be bound but not reached by a branch.
        if (!target.empty() && (std::isdigit(static_cast<unsigned char>(target[0])) || target[0] == '-'))
            PatchBranch(here, Integer(target), line_);
        else fixups_.push_back({here, target, line_});
    }

    // ---- variable references ----

    struct Reference {
        uint32_t word = 0;  // flags in bits 27-31, an id in bits 0-26 for raw ids
        int32_t immediate = 0;
        int32_t kind = 0;
        std::string name;  // empty for a raw id
    };

    // Returns the value for the immediate field and reports through the two flags how it is meant.
    // Both flags are reset first, so callers need not clear them. A text that is neither a known
    // name nor a number ends in Integer, which fails the line.
    int32_t Specifier(const std::string& s, bool* fromStack, bool* relative) const
    {
        static const std::map<std::string, int32_t> names = {
            {"self", -1},
            {"other", -2},
            {"all", -3},
            {"noone", -4},
            {"global", -5},
            {"builtin", -6},
            {"local", -7},
            {"localself", BC_SPEC_LOCAL_OR_SELF},
            {"value", BC_SPEC_VALUE},
            {"container", BC_SPEC_CONTAINER},
            {"outer", BC_SPEC_OUTER_ARG},
            {"unset", BC_SPEC_UNSET},
            {"arg", BC_SPEC_ARGUMENT},
            {"static", BC_SPEC_STATIC},
        };
        *fromStack = false;
        *relative = false;
        if (s == "stack") {
            *fromStack = true;
            // The specifier comes from the stack at run time, so the immediate is just 0 and
            // fromStack tells Ref to leave BC_VARREF_SPEC_IMM unset.
            return 0;
        }
        if (const auto it = names.find(s); it != names.end()) return it->second;
        if (!s.empty() && s[0] == '+') {
            *relative = true;
            return static_cast<int32_t>(Integer(s.substr(1)));
        }
        return static_cast<int32_t>(Integer(s));
    }

    // Splits a reference into immediate, operand flags and name. For self.a[chain] the immediate
    // is -1, the name is a, and the word gets the SPEC_IMM, NO_INDEX and CHAIN flags.
    Reference Ref(const std::string& text) const
    {
        Reference r;
        // The first dot ends the specifier; later dots stay in the name.
        const size_t dot = text.find('.');
        if (dot == std::string::npos) Fail("variable reference expected: " + text);
        bool fromStack = false;
        bool relative = false;
        r.immediate = Specifier(text.substr(0, dot), &fromStack, &relative);
        Immediate16(r.immediate);
        // Both stack.x and self.x record kind -1, so they share one variable entry when references
        // are merged by name and kind.
        r.kind = fromStack ? -1 : r.immediate;
        if (!fromStack) r.word |= BC_VARREF_SPEC_IMM;
        if (relative) r.word |= BC_VARREF_SPEC_REL;
        std::string rest = text.substr(dot + 1);
        std::string index;
        if (const size_t bracket = rest.find('['); bracket != std::string::npos) {
            if (rest.back() != ']') Fail("bad index form: " + text);
            // Takes the text between the brackets: a[chain] has 8 characters with the bracket at
            // 1, so 8 - 1 - 2 = 5 characters are read from position 2.
            index = rest.substr(bracket + 1, rest.size() - bracket - 2);
            rest = rest.substr(0, bracket);
            // Empty brackets set no flag: a plain indexed access is marked by the absence of both
            // NO_INDEX and CHAIN.
            if (index.empty()) {
            } else if (index == "chain") {
                r.word |= BC_VARREF_NO_INDEX | BC_VARREF_CHAIN;
            } else if (index == "make") {
                r.word |= BC_VARREF_CHAIN;
            } else {
                Fail("bad index form: " + text);
            }
        } else {
            r.word |= BC_VARREF_NO_INDEX;
        }
        if (rest.empty()) Fail("variable name expected: " + text);
        // A raw id goes straight into the operand and leaves the name empty, which keeps
        // VariableInstruction from listing it for patching.
        if (rest[0] == '#') r.word |= static_cast<uint32_t>(Integer(rest.substr(1))) & BC_VARREF_ID_MASK;
        else r.name = rest;
        return r;
    }

    // One instruction word with a variable reference operand.
    void VariableInstruction(uint32_t opcode, uint32_t type1, uint32_t type2, const std::string& text)
    {
        const Reference r = Ref(text);
        // The recorded offset is that of the instruction, not of the operand; whoever patches the
        // id adds 4.
        const uint32_t at = Here();
        Emit32(Word(opcode, type1, type2, r.immediate));
        Emit32(r.word);
        if (!r.name.empty()) out_.variables.push_back({r.name, r.kind, at});
    }

    // ---- lines ----

    void Line(std::string_view l)
    {
        std::vector<std::string> t = Tokens(l);
        if (t.empty()) return;
        // Reading back() needs no check: Tokens produces no empty token, as even an empty text
        // keeps its quote.
        if (t[0].back() == ':') {
            const std::string label = t[0].substr(0, t[0].size() - 1);
            // The label gets the offset of the next word to be emitted, so it can stand alone on a
            // line or in front of an instruction. A second binding fails because fixups look
            // labels up by name.
            if (!labels_.emplace(label, Here()).second) Fail("label \"" + label + "\" bound twice");
            // Drops the label so that t[0] is the mnemonic and operands count from 1 again.
            t.erase(t.begin());
            if (t.empty()) return;
        }
        std::vector<std::string> parts;
        {
            std::string m = t[0];
            size_t start = 0;
            // The first dot splits the mnemonic; further dots split types, but ".ds" is one type.
            for (size_t i = 0; i <= m.size(); ++i) {
                // Running one step past the end closes the last part: add.v.i gives add, v and i.
                if (i == m.size() || m[i] == '.') {
                    parts.push_back(m.substr(start, i - start));
                    start = i + 1;
                }
            }
        }
        const std::string& op = parts[0];
        // Gives the type suffix at position i, or the fallback when the line has none; push 7 thus
        // means push.i 7.
        auto type = [&](size_t i, uint32_t fallback) { return parts.size() > i ? Type(parts[i]) : fallback; };
        auto arg = [&](size_t i) -> const std::string& {
            if (t.size() <= i) Fail(op + ": operand " + std::to_string(i) + " expected");
            return t[i];
        };
        // Adds the optional keywords to a finished word: the mode number in bits 8-11 and signless
        // as bit 15. It relies on the caller having left those immediate bits at 0, since it can
        // only set bits.
        auto mode = [&](uint32_t word) {
            for (size_t i = 1; i + 1 < t.size(); ++i)
                if (t[i] == "mode") word |= (static_cast<uint32_t>(Integer(t[i + 1])) & 15) << 8;
            for (size_t i = 1; i < t.size(); ++i)
                if (t[i] == "signless") word |= 0x8000;
            return word;
        };

        static const std::map<std::string, uint32_t> binary = {
            {"mul", BC_MUL}, {"div", BC_DIV}, {"rem", BC_REM}, {"mod", BC_MOD}, {"add", BC_ADD}, {"sub", BC_SUB},
            {"and", BC_AND}, {"or", BC_OR},   {"xor", BC_XOR}, {"shl", BC_SHL}, {"shr", BC_SHR},
        };
        static const std::map<std::string, int32_t> extended = {
            {"break", BC_EXT_BREAK},           {"chkindex", BC_EXT_CHKINDEX},
            {"pushaf", BC_EXT_PUSHAF},         {"popaf", BC_EXT_POPAF},
            {"pushac", BC_EXT_PUSHAC},         {"setowner", BC_EXT_SETOWNER},
            {"isstaticok", BC_EXT_ISSTATICOK}, {"setstatic", BC_EXT_SETSTATIC},
            {"savearef", BC_EXT_SAVEAREF},     {"restorearef", BC_EXT_RESTOREAREF},
            {"isnullish", BC_EXT_ISNULLISH},
        };
        static const std::map<std::string, uint32_t> comparisons = {
            {"lt", BC_CMP_LT}, {"le", BC_CMP_LE},      {"eq", BC_CMP_EQ},      {"ne", BC_CMP_NE},         {"ge", BC_CMP_GE},
            {"gt", BC_CMP_GT}, {"jslt", BC_CMP_JS_LT}, {"jsgt", BC_CMP_JS_GT}, {"jsle", BC_CMP_JS_LE},    {"jsge", BC_CMP_JS_GE},
            {"in", BC_CMP_IN}, {"jseq", BC_CMP_JS_EQ}, {"jsne", BC_CMP_JS_NE}, {"seq", BC_CMP_STRICT_EQ}, {"sne", BC_CMP_STRICT_NE},
        };

        if (op == "push") {
            const uint32_t ty = type(1, BC_TYPE_INT);
            switch (ty) {
                case BC_TYPE_DOUBLE:
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    // Stores the bit pattern, not a converted integer: 1.5 is 0x3FF8000000000000,
                    // written as the words 0 and 0x3FF80000.
                    Emit64(std::bit_cast<uint64_t>(Real(arg(1))));
                    return;
                case BC_TYPE_FLOAT:
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    Emit32(std::bit_cast<uint32_t>(static_cast<float>(Real(arg(1)))));
                    return;
                case BC_TYPE_INT:
                case BC_TYPE_BOOL:
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    if (ty == BC_TYPE_INT && arg(1)[0] == '@') {
                        // The opcode word is already out, so Here() is the operand's offset. The
                        // true flag makes Run store the label's byte offset there instead of a
                        // branch distance.
                        fixups_.push_back({Here(), arg(1).substr(1), line_, true});
                        Emit32(0);
                        return;
                    }
                    Emit32(static_cast<uint32_t>(Integer(arg(1))));
                    return;
                case BC_TYPE_LONG:
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    Emit64(static_cast<uint64_t>(Integer(arg(1))));
                    return;
                case BC_TYPE_STRING: {
                    const std::string& s = arg(1);
                    if (s.empty() || s[0] != '"') Fail("push.s: a quoted text expected");
                    const std::string text = s.substr(1);
                    uint32_t index;
                    // With a string index the text goes to the caller's table and out_.strings
                    // stays empty. Without one, each push.s adds its text, so a repeated text gets
                    // a second position.
                    if (stringIndex_) {
                        index = stringIndex_(text);
                    } else {
                        index = static_cast<uint32_t>(out_.strings.size());
                        out_.strings.push_back(text);
                    }
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    Emit32(index);
                    return;
                }
                case BC_TYPE_DSTRING:
                    Emit32(Word(BC_PUSH, ty, 0, 0));
                    Emit32(static_cast<uint32_t>(Integer(arg(1))));
                    return;
                case BC_TYPE_VAR: VariableInstruction(BC_PUSH, ty, 0, arg(1)); return;
                case BC_TYPE_EXT: {
                    const int64_t v = Integer(arg(1));
                    // The value travels in the immediate, so no operand word follows and it has to
                    // fit 16 bits.
                    Immediate16(v);
                    Emit32(Word(BC_PUSH, ty, 0, v));
                    return;
                }
                // The remaining types take just the instruction word; operands on the line are not
                // read.
                default: Emit32(Word(BC_PUSH, ty, 0, 0)); return;
            }
        }
        if (op == "pushv" || op == "popv") {
            bool fromStack = false;
            bool relative = false;
            const int32_t spec = Specifier(arg(1), &fromStack, &relative);
            Immediate16(spec);
            if (op == "pushv") Emit32(Word(BC_PUSHV, BC_TYPE_VAR, 0, spec));
            else Emit32(Word(BC_POPV, type(1, BC_TYPE_VAR), type(2, BC_TYPE_VAR), spec));
            return;
        }
        if (op == "pushloc" || op == "pushglb" || op == "pushblt") {
            const uint32_t opcode = op == "pushloc" ? BC_PUSHLOC : op == "pushglb" ? BC_PUSHGLB : BC_PUSHBLT;
            VariableInstruction(opcode, BC_TYPE_VAR, 0, arg(1));
            return;
        }
        if (op == "pushi") {
            const int64_t v = Integer(arg(1));
            Immediate16(v);
            Emit32(Word(BC_PUSHI, BC_TYPE_INT, 0, v));
            return;
        }
        if (op == "pop") {
            const uint32_t t1 = type(1, BC_TYPE_VAR);
            const uint32_t t2 = type(2, BC_TYPE_VAR);
            if (t1 == BC_TYPE_EXT) {
                const int64_t k = Integer(arg(1));
                const int64_t m = t.size() > 2 ? Integer(t[2]) : 0;
                if (k % 4 || m % 4) Fail("pop.e: byte counts must be multiples of 4");
                // Both counts are stored in units of 4 bytes, k in the low byte and m in the next:
                // pop.e.v 16 8 gives 4 | 2 << 8 = 0x204.
                const int64_t imm = ((k / 4) & 0xFF) | ((m / 4) & 0xFF) << 8;
                Emit32(Word(BC_POP, t1, t2, imm));  // type .e has no operand bytes
                return;
            }
            VariableInstruction(BC_POP, t1, t2, arg(1));
            return;
        }
        if (op == "dup") {
            const uint32_t ty = type(1, BC_TYPE_VAR);
            if (arg(1) == "swap") {
                const int64_t n = Integer(arg(2));
                const int64_t m = Integer(arg(3));
                if (n < 0 || n > 0x7FF || m < 0 || m > 15) Fail("dup swap: counts out of range");
                // Bit 15 marks the swap form, n fills bits 0-10 and m bits 11-14, which is why the
                // limits are 0x7FF and 15. dup.v swap 2 1 has the immediate 0x8802.
                Emit32(Word(BC_DUP, ty, 0, 0x8000 | n | m << 11));
                return;
            }
            const int64_t n = Integer(arg(1));
            // The limit keeps bit 15 clear; a larger count would read as the swap form.
            if (n < 0 || n > 0x7FFF) Fail("dup: count out of range");
            Emit32(Word(BC_DUP, ty, 0, n));
            return;
        }
        if (op == "conv") {
            Emit32(mode(Word(BC_CONV, type(1, BC_TYPE_INT), type(2, BC_TYPE_VAR), 0)));
            return;
        }
        if (const auto it = binary.find(op); it != binary.end()) {
            Emit32(mode(Word(it->second, type(1, BC_TYPE_VAR), type(2, BC_TYPE_VAR), 0)));
            return;
        }
        if (op == "neg" || op == "not") {
            Emit32(mode(Word(op == "neg" ? BC_NEG : BC_NOT, type(1, BC_TYPE_VAR), 0, 0)));
            return;
        }
        if (op == "set") {
            const auto it = comparisons.find(arg(1));
            if (it == comparisons.end()) Fail("unknown comparison \"" + arg(1) + "\"");
            Emit32(Word(BC_SET, type(1, BC_TYPE_VAR), type(2, BC_TYPE_VAR), it->second << 8));
            return;
        }
        if (op == "b" || op == "bt" || op == "bf") {
            const uint32_t opcode = op == "b" ? BC_B : op == "bt" ? BC_BT : BC_BF;
            // Built without Word because a branch has no type fields: the offset takes up the low
            // 23 bits.
            Branch(static_cast<uint32_t>(opcode) << 24, t, 1);
            return;
        }
        if (op == "call") {
            const uint32_t ty = type(1, BC_TYPE_INT);
            // This form names no function: it is a single CALLV word with the argument count, and
            // nothing is added to out_.functions.
            if (ty == BC_TYPE_VAR) {
                const int64_t argc = Integer(arg(1));
                Immediate16(argc);
                Emit32(Word(BC_CALLV, ty, 0, argc));
                return;
            }
            const std::string& name = arg(1);
            const int64_t argc = Integer(arg(2));
            Immediate16(argc);
            Emit32(Word(BC_CALL, ty, 0, argc));
            if (!name.empty() && name[0] == '#') {
                Emit32(static_cast<uint32_t>(Integer(name.substr(1))));
            } else {
                // Unlike a variable, a function is recorded by its operand's offset, hence Here()
                // after the instruction word is out. The 0 below holds the place until an index is
                // patched in.
                out_.functions.push_back({name, Here()});
                Emit32(0);
            }
            return;
        }
        if (op == "pushenv") {
            // Compared as plain text, since struct is not a type and Type() would reject it. Its
            // mark, bit 23, lies just above the offset field, so patching the target leaves it
            // alone.
            const bool structForm = parts.size() > 1 && parts[1] == "struct";
            Branch(static_cast<uint32_t>(BC_PUSHENV) << 24 | (structForm ? 1u << 23 : 0), t, 1);
            return;
        }
        if (op == "popenv") {
            if (parts.size() > 1 && parts[1] == "break") {
                // A fixed word: this form has no target, so it bypasses Branch and no fixup is
                // queued.
                Emit32(static_cast<uint32_t>(BC_POPENV) << 24 | 0xF00000u);
                return;
            }
            Branch(static_cast<uint32_t>(BC_POPENV) << 24, t, 1);
            return;
        }
        if (op == "ret" || op == "exit" || op == "popz") {
            const uint32_t opcode = op == "ret" ? BC_RET : op == "exit" ? BC_EXIT : BC_POPZ;
            Emit32(Word(opcode, type(1, BC_TYPE_VAR), 0, 0));
            return;
        }
        if (op == "ext") {
            const int64_t sub = Integer(arg(1));
            Immediate16(sub);
            Emit32(Word(BC_EXTENDED, BC_TYPE_EXT, 0, sub));
            return;
        }
        if (const auto it = extended.find(op); it != extended.end()) {
            Emit32(Word(BC_EXTENDED, BC_TYPE_EXT, 0, it->second));
            return;
        }
        if (op == "word") {
            // Keeps the low 32 bits of the number, so word -1 emits 0xFFFFFFFF.
            Emit32(static_cast<uint32_t>(Integer(arg(1))));
            return;
        }
        Fail("unknown instruction \"" + t[0] + "\"");
    }

    // A reference, not a copy: the function must outlive the assembler. Assemble meets this by
    // building and running it in one expression.
    const StringIndexFn& stringIndex_;
    Bytecode out_;
    std::map<std::string, uint32_t> labels_;
    std::vector<Fixup> fixups_;
    size_t line_ = 0;
};

// Overwrites four existing bytes and does not grow the vector; a word that would cross the end
// throws before anything is written.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    if (at + 4 > bytes.size()) throw std::out_of_range("gamedata: reference past the end of the bytecode");
    std::memcpy(&bytes[at], &v, 4);
}

uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    if (at + 4 > bytes.size()) throw std::out_of_range("gamedata: reference past the end of the bytecode");
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

}  // namespace

Bytecode Assemble(std::string_view text, const StringIndexFn& stringIndex) { return Assembler(stringIndex).Run(text); }

// Calls a resolver once per recorded use, not once per name, so the resolvers must return the same
// id for the same input. A variable's operand keeps its flag bits and gets the id in the rest,
// while a function's operand is replaced whole.
void LinkBytecode(Bytecode& code, const std::function<int32_t(const std::string& name, int32_t kind)>& resolveVariable,
                  const std::function<int32_t(const std::string& name)>& resolveFunction)
{
    for (const BytecodeVariable& v : code.variables) {
        // Skips the instruction word to reach the operand; widening first keeps the sum from
        // wrapping in 32 bits.
        const size_t at = size_t{v.at} + 4;
        const uint32_t old = GetWord(code.bytes, at);
        PutWord(code.bytes, at, (old & BC_VARREF_FLAGS) | (static_cast<uint32_t>(resolveVariable(v.name, v.kind)) & BC_VARREF_ID_MASK));
    }
    for (const BytecodeFunction& f : code.functions) PutWord(code.bytes, f.at, static_cast<uint32_t>(resolveFunction(f.name)));
}


// Merges uses into the tables and can be called for several code entries in turn. The order of
// calls fixes the order of occurrences, and with it the order of the chains written later. The
// entry number must be the position of this code in the list given to WriteCode.
void AddBytecodeReferences(const Bytecode& code, uint32_t entry, Vari& vari, Func& func)
{
    for (const BytecodeVariable& v : code.variables) {
        Variable* found = nullptr;
        for (Variable& existing : vari.variables)
            if (existing.name == v.name && existing.kind == v.kind) found = &existing;
        if (!found) {
            vari.variables.push_back({v.name, v.kind, 0, {}});
            // The pointer is valid until the vector next grows, so it is used right below and
            // looked up anew for the next reference.
            found = &vari.variables.back();
        }
        found->occurrences.push_back({entry, v.at});
    }
    for (const BytecodeFunction& f : code.functions) {
        Function* found = nullptr;
        for (Function& existing : func.functions)
            if (existing.name == f.name) found = &existing;
        if (!found) {
            func.functions.push_back({f.name, {}});
            found = &func.functions.back();
        }
        found->occurrences.push_back({entry, f.at});
    }
}

}  // namespace gamedata
