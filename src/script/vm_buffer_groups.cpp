// Decoded groups: the sequences of instructions that decoding gives one group handler (see
// "decoded groups" in vm_internal.h), found by their decoded handlers and operand forms.
#include "script/vm_internal.h"

namespace {

// A variable reference of self named by the immediate, no array chain: the form the self short
// paths serve; `indexed` whether it takes an array index from the stack.
bool SelfReference(const VMOp& op, bool indexed)
{
    if (BC_Immediate(op.word) != -1 || !BC_HasOperand(op.word)) return false;
    const uint32_t ref = VM_Load<uint32_t>(op.operand);
    constexpr uint32_t kForm = BC_VARREF_SPEC_IMM | BC_VARREF_SPEC_REL | BC_VARREF_CHAIN | BC_VARREF_NO_INDEX;
    return (ref & kForm) == (indexed ? BC_VARREF_SPEC_IMM : BC_VARREF_SPEC_IMM | BC_VARREF_NO_INDEX);
}

// The plain local assignment: a whole local named by the immediate.
bool PlainLocalStore(const VMOp& op)
{
    if (op.handler != VM_DoPopLocalFast) return false;
    constexpr uint32_t kForm = BC_VARREF_NO_INDEX | BC_VARREF_CHAIN | BC_VARREF_SPEC_IMM;
    return (VM_Load<uint32_t>(op.operand) & kForm) == (BC_VARREF_NO_INDEX | BC_VARREF_SPEC_IMM);
}

// Arithmetic of a left value and a right double (`rightDouble`) or value, decoded for reals.
bool RealArithmetic(const VMOp& op, bool rightDouble)
{
    return op.handler == VM_DoArithmeticReals && (BC_Type1(op.word) == BC_TYPE_DOUBLE) == rightDouble;
}

// The group handler for the instructions starting at ops[n] (`left` of them), and the group's
// length; null when they start no group.
VMHandler GroupAt(const VMOp* ops, int32_t left, int32_t* length)
{
    const VMOp& a = ops[0];
    if (a.handler == VM_DoPushLocalFast) {
        if (left >= 3 && ops[1].handler == VM_DoConvVarToInt) {
            *length = 3;
            if (ops[2].handler == VM_DoPushSelfFast && SelfReference(ops[2], true)) return VM_DoLocalElementPush;
            if (ops[2].handler == VM_DoPopSelfFast && SelfReference(ops[2], true)) return VM_DoLocalElementPop;
        }
        if (left >= 4 && ops[1].handler == VM_DoPushDouble) {
            *length = 4;
            const bool comparison = ops[2].handler == VM_DoSetReals && BC_Type1(ops[2].word) == BC_TYPE_DOUBLE;
            if (comparison && (ops[3].handler == VM_DoBranchTrue || ops[3].handler == VM_DoBranchFalse)) return VM_DoLocalCompareBranch;
            if (RealArithmetic(ops[2], true) && PlainLocalStore(ops[3])) return VM_DoLocalStep;
        }
        if (left >= 2 && ops[1].handler == VM_DoPopSelfFast && BC_TypeByte(ops[1].word) == 0x55 && SelfReference(ops[1], false)) {
            *length = 2;
            return VM_DoLocalToSelf;
        }
        return nullptr;
    }
    if (a.handler == VM_DoPushSelfFast && left >= 3 && SelfReference(a, false) && ops[1].handler == VM_DoPushSelfFast &&
        SelfReference(ops[1], false) && RealArithmetic(ops[2], false)) {
        *length = 3;
        return VM_DoSelfPairArithmetic;
    }
    return nullptr;
}

}  // namespace

void VM_FuseGroups(VMOp* ops, int32_t count, const uint8_t* targets)
{
    for (int32_t n = 0; n < count; ++n) {
        int32_t length = 0;
        const VMHandler group = GroupAt(ops + n, count - n, &length);
        if (!group) continue;
        bool entered = false;  // a jump lands inside the group
        for (int32_t i = 1; i < length; ++i) entered = entered || targets[n + i];
        if (!entered) ops[n].handler = group;
    }
}
