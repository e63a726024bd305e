// The link between the compiled game and the runner, and the scripts table.
#include "script/code_link.h"

#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/value_format.h"
#include "core/variable_names.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/vm_buffer.h"

// Keeps the link record, the code entries and the script records, and ties them together by name
// and index. CodeLink_SetUp installs the record, CodeLink_LoadGlobalNames gives the global names
// their ids, and CodeLink_Resolve then settles the other names; it finds scripts through
// Script_Find, so they must have been added by then. Script_Prepare binds the script records and
// runs the global-init code. A CCode picks its source, link or bytecode, in its constructor, so
// that source has to be in place before entries are created.
int32_t g_VariableGlobalCount = 0;
int32_t g_VariableInstanceCount = 0;

namespace {

constexpr const char* kTag = "Files\\Code\\Code_Main";
// This is the sign bit of an int32_t, so a marked index is negative until masked. 0x80000005 means
// entry 5, a constructor.
constexpr uint32_t kConstructorBit = 0x80000000u;

CodeLinkRecord* g_link = nullptr;
const CodeBytecodeSource* g_bytecode = nullptr;

// Threads every live CCode, whether the code table, a script record or the global-init list owns
// it. The list itself owns nothing.
CCode* g_codeList = nullptr;
int32_t g_codeListCount = 0;

CCode** g_codeTable = nullptr;
int32_t g_codeTableCount = 0;
int32_t g_codeTableCapacity = 0;

// g_scripts and g_scriptNames run in parallel: position i of both belongs to one script, and both
// are null for an empty slot.
std::vector<CScript*> g_scripts;
std::vector<char*> g_scriptNames;
std::vector<int32_t> g_globalInit;
std::vector<CCode*> g_globalInitCode;
bool (*g_gameEnding)() = nullptr;

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool IsScriptName(const char* name) { return StartsWith(name, "mvl_Script") || StartsWith(name, "mvl_GlobalScript"); }

// A record is usable when its tables exist for its counts and every entry has the function its
// name calls for; anything else would send the runner into a wild call later.
bool LinkIsSound(const CodeLinkRecord& r)
{
    if (r.codeEntryCount < 0 || (r.codeEntryCount > 0 && !r.entries)) return false;
    if (!r.variables || !r.functions || !r.stackTraceHead) return false;
    for (int32_t i = 0; i < r.codeEntryCount; ++i) {
        const CodeLinkEntry& e = r.entries[i];
        // Must come before IsScriptName, which hands the name to strncmp.
        if (!e.name) return false;
        if (IsScriptName(e.name) ? !e.script : !e.event) return false;
    }
    return true;
}

void ToStringMember(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    FunctionValue_ToText(&result, reinterpret_cast<QZObjectBase*>(self));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The link record

bool CodeLink_SetUp(CodeLinkInitFn init)
{
    // Dropping the old link first means a failed set-up leaves no link at all, not the previous
    // one.
    CodeLink_Free();
    if (!init) return false;
    // The cast runs no constructor, so the default values in CodeLinkRecord do not apply and init
    // has to write the fields that LinkIsSound reads.
    auto* record = static_cast<CodeLinkRecord*>(MemoryManager_Alloc(sizeof(CodeLinkRecord), kTag, __LINE__, true));
    init(record);
    if (!LinkIsSound(*record)) {
        MemoryManager_Free(record);
        Error_Report("The compiled code link is incomplete and was not used");
        return false;
    }
    g_link = record;
    // Done only once the record has passed the check, as stack-trace records are from now on
    // chained through the game's own variable.
    StackTrace_SetHeadAddress(record->stackTraceHead);
    return true;
}

CodeLinkRecord* CodeLink_Get() { return g_link; }

void CodeLink_Free()
{
    if (g_link) StackTrace_SetHeadAddress(nullptr);
    MemoryManager_Free(g_link);
    g_link = nullptr;
}

bool CodeLink_FitsGame(const char* gameName, const uint8_t (&guid)[16])
{
    if (!g_link || !g_link->gameName) return true;
    // A link that names a game but has no build id fits no data file. guid is a reference to an
    // array, so sizeof gives 16, not the size of a pointer.
    return gameName && std::strcmp(gameName, g_link->gameName) == 0 && g_link->buildId &&
           std::memcmp(guid, g_link->buildId, sizeof guid) == 0;
}

void CodeLink_LoadGlobalNames(bool globalObjectExists)
{
    if (g_link) {
        // A count below 1 keeps the value already set. An existing global object also keeps the
        // global count.
        if (!globalObjectExists && g_link->globalCount >= 1) g_VariableGlobalCount = g_link->globalCount;
        if (g_link->instanceCount >= 1) g_VariableInstanceCount = g_link->instanceCount;
    }
    Code_Variable_Init(g_VariableGlobalCount, g_VariableInstanceCount, 0);
    if (!g_link) return;
    CodeLinkVariable** vars = g_link->variables;
    // The table's null end also stops the loop: a count of 5 with only 3 variables enters 3 names.
    for (int32_t i = 0; i < g_VariableGlobalCount && vars[i]; ++i) {
        vars[i]->id = Code_Variable_LoadName(vars[i]->name, 1);
        Code_Variable_AddGlobalName(vars[i]->name);
    }
}

namespace {

// A name that is no built-in variable takes its id from the name map, so that members created by
// name later get the id the compiled code uses. -1 for a record without a name.
int32_t IdOfName(const char* name)
{
    if (!name || !*name) return -1;
    // Built-ins are tried first, so a game variable of the same name gets the built-in's id and no
    // entry in the name map.
    const int32_t builtin = Code_Variable_FindByKind(name, 3);
    return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(nullptr, name);
}

}  // namespace

int32_t CodeLink_VariableId(CodeLinkVariable& var)
{
    // An id of 0 or more is final here; only a negative one costs a look-up, and a failed look-up
    // is tried again next time.
    if (var.id >= 0) return var.id;
    var.id = IdOfName(var.name);
    if (var.id < 0) Error_Report("Unable to find variable %s", var.name ? var.name : "");
    return var.id;
}

void CodeLink_Resolve()
{
    if (!g_link) return;
    // Needed before the loops below, whose Code_Function_Find calls turn script names into script
    // ids through it.
    Code_Function_SetScriptLookup(&Script_Find);
    for (CodeLinkVariable** v = g_link->variables; *v; ++v) {
        CodeLinkVariable& var = **v;
        // Lower ids are unset or built-in and are looked up by name. Ids from VARIABLE_ID_FIRST
        // up, such as those CodeLink_LoadGlobalNames stored, are kept and only entered in the name
        // lists.
        if (var.id < VARIABLE_ID_FIRST) {
            var.id = IdOfName(var.name);
        } else {
            // The flat list is filled in table order, so each name lands at its id's position.
            Code_Variable_FindOrAddLegacy(var.name);
            Code_Variable_AddName(var.name, var.id);
        }
    }
    for (CodeLinkFunction** f = g_link->functions; *f; ++f) {
        int32_t index = -1;
        Code_Function_Find((*f)->name, &index);
        (*f)->index = index;
    }
    for (int32_t i = 0; i < g_link->codeEntryCount; ++i) {
        CodeLinkEntry& e = g_link->entries[i];
        if (!e.id) continue;
        int32_t index = -1;
        Code_Function_Find(e.name, &index);
        // Without a positive result the game's stored value stays. For example, the entry at
        // position 7 starts with 100007 and gets 100003 when its name is script 3.
        if (index > 0) e.id->index = index;
    }
}

// ---------------------------------------------------------------------------------------------
// Code entries

void Code_SetBytecodeSource(const CodeBytecodeSource* source) { g_bytecode = source; }

// Splits the constructor mark from the index, then fills the entry from the link or, only without
// a link, from the bytecode source. With index 0x80000005 and kindArgument 0 it gets codeIndex 5,
// kind 1 and the mark in codeFlags.
CCode::CCode(int32_t index, int32_t kindArgument)
{
    RValue_InitUnset(&constant);
    constant.flags = 0;
    codeIndex = static_cast<int32_t>(static_cast<uint32_t>(index) & ~kConstructorBit);
    kind = kindArgument + 1;
    if (static_cast<uint32_t>(index) & kConstructorBit) codeFlags |= kConstructorBit;
    if (g_link) {
        // With bit 31 masked off codeIndex cannot be negative, so the upper bound is enough. An
        // index past the end leaves name and linkEntry null.
        if (codeIndex < g_link->codeEntryCount) {
            linkEntry = &g_link->entries[codeIndex];
            name = linkEntry->name;
            isScript = IsScriptName(name) ? 1 : 0;
        }
    } else if (g_bytecode && codeIndex < g_bytecode->entryCount()) {
        g_bytecode->load(this, codeIndex);
    }
    next = g_codeList;
    g_codeList = this;
    ++g_codeListCount;
}

CCode::~CCode()
{
    // Walks the links themselves rather than the entries, so removing the head needs no special
    // case. The cost grows with the length of the list.
    for (CCode** p = &g_codeList; *p; p = &(*p)->next) {
        if (*p == this) {
            *p = next;
            --g_codeListCount;
            break;
        }
    }
    delete codeWords;
    delete debugWords;
    RValue_Destroy(&constant);
}

QZObjectBase* CCode::GetMethodObject()
{
    if (!methodObject) methodObject = MethodObject_Create();
    return methodObject;
}

CCode* Code_ListHead() { return g_codeList; }
int32_t Code_ListCount() { return g_codeListCount; }

int32_t Code_Create(int32_t index, int32_t kindArgument)
{
    // Grows by about half: 16 becomes 24, then 36. The first allocation takes the link's entry
    // count when there is one, so a table of that size is never moved.
    if (g_codeTableCount == g_codeTableCapacity) {
        int32_t capacity = (g_codeTableCapacity * 3 + 1) / 2;
        if (g_codeTableCapacity == 0) capacity = g_link && g_link->codeEntryCount > 0 ? g_link->codeEntryCount : 16;
        if (capacity <= g_codeTableCount) capacity = g_codeTableCount + 1;
        g_codeTable =
            static_cast<CCode**>(MemoryManager_Realloc(g_codeTable, sizeof(CCode*) * static_cast<size_t>(capacity), kTag, __LINE__));
        g_codeTableCapacity = capacity;
    }
    const bool available = g_link || (g_bytecode && g_bytecode->entryCount() > 0);
    // A null entry still takes a position, which keeps the numbers of later entries in step with
    // their order of creation.
    g_codeTable[g_codeTableCount] = (index != -1 && available) ? new CCode(index, kindArgument) : nullptr;
    return g_codeTableCount++;
}

CCode* Code_Get(int32_t n) { return (n >= 0 && n < g_codeTableCount) ? g_codeTable[n] : nullptr; }
int32_t Code_TableCount() { return g_codeTableCount; }

void Code_FreeTable()
{
    // Each destructor also takes its entry off the global list, so entries owned by scripts or the
    // global-init list stay there.
    for (int32_t i = 0; i < g_codeTableCount; ++i) delete g_codeTable[i];
    MemoryManager_Free(g_codeTable);
    g_codeTable = nullptr;
    g_codeTableCount = g_codeTableCapacity = 0;
}

QZObjectBase* MethodPrototype_Get()
{
    if (!g_pMethodPrototype) {
        QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(p, "[[Method]]");
        // The root keeps the collector from freeing an object that is held only by a plain global
        // pointer.
        GC_AddRoot(p);
        g_pMethodPrototype = p;
    }
    static SharedPrototype s_members;  // its "toString" under the current variable ids
    // Runs on every call, not just the first, so that the member follows the current variable ids
    // after the name tables are reset.
    SharedPrototype_KeepToString(&s_members, g_pMethodPrototype, &ToStringMember);
    return g_pMethodPrototype;
}

QZObjectBase* MethodObject_Create()
{
    QZObjectBase* proto = MethodPrototype_Get();
    QZObjectBase* o = QZObjectBase_Allocate(static_cast<uint32_t>(g_VariableInstanceCount), KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(o, "[[Method]]");
    o->prototype = proto;
    // Tells the collector of the new reference, so it has to follow the store of the prototype.
    GC_WriteBarrier(o, proto);
    GC_AddRoot(o);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Script records

CScript::~CScript()
{
    // The record owns its bytecode entry and its name. linkEntry points into the link's table and
    // is not freed here.
    delete code;
    MemoryManager_Free(name);
}

void CScript::Load(int32_t index) { codeIndex = index; }

// Works before Link as well, by computing the row from codeIndex without its constructor mark.
CodeLinkEntry* CScript::GetLinkEntry() const
{
    if (linkEntry) return linkEntry;
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kConstructorBit);
    return (g_link && index < g_link->codeEntryCount) ? &g_link->entries[index] : nullptr;
}

// A compiled script only gets a pointer to its row and no CCode. Bytecode gets its own entry, made
// once even if Link runs again.
bool CScript::Link()
{
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kConstructorBit);
    if (g_link) {
        if (index >= g_link->codeEntryCount) return false;
        linkEntry = &g_link->entries[index];
        return true;
    }
    if (!g_bytecode || g_bytecode->entryCount() <= 0) return false;
    // codeIndex is passed with bit 31 still set, so that the CCode records the constructor mark
    // too.
    if (!code) code = new CCode(codeIndex, 0);
    return true;
}

void Script_Init()
{
    Script_Free();
    Code_Function_SetScriptLookup(&Script_Find);
}

// A null name still uses up an index, so later scripts keep the numbers the game data gives them.
int32_t Script_Add(const char* name, int32_t codeIndex)
{
    Code_Function_SetScriptLookup(&Script_Find);
    CScript* s = nullptr;
    char* nameCopy = nullptr;
    if (name) {
        s = new CScript;
        s->name = String_Duplicate(name);
        s->Load(codeIndex);
        // A second copy, because the CScript frees its own name while Script_Free frees this one.
        nameCopy = String_Duplicate(name);
    }
    g_scripts.push_back(s);
    g_scriptNames.push_back(nameCopy);
    return static_cast<int32_t>(g_scripts.size()) - 1;
}

bool Script_Load(GameFileImage& image, const GameFileChunk& chunk)
{
    GameFileCursor cursor(image, chunk);
    GameFileOffsetList list = cursor.OffsetList();
    for (uint32_t i = 0; i < list.Count() && cursor.Ok(); ++i) {
        if (list.Offset(i) == 0) {
            Script_Add(nullptr, 0);
            continue;
        }
        GameFileCursor record = list.Record(i);
        const char* name = record.String();
        const int32_t codeIndex = record.I32();
        if (!record.Ok()) break;
        // An empty string stands in for a null name, since Script_Add would otherwise make an
        // empty slot and lose the code index.
        Script_Add(name ? name : "", codeIndex);
    }
    return !image.Failed();
}

void Script_SetGlobalInitList(const int32_t* codeIndices, int32_t count) { g_globalInit.assign(codeIndices, codeIndices + count); }

void Script_SetEndQuery(bool (*gameEnding)()) { g_gameEnding = gameEnding; }

bool Script_Prepare()
{
    MethodPrototype_Get();
    // Every script is bound before any global-init code runs, because that code may call any of
    // them.
    for (CScript* s : g_scripts) {
        if (s && !s->Link()) {
            Error_Report("COMPILATION ERROR in Script: %s\n%s", s->name, "");
            return false;
        }
    }
    for (int32_t index : g_globalInit) g_globalInitCode.push_back(new CCode(index, 0));
    for (CCode* code : g_globalInitCode) {
        RValue result;
        RValue_InitUnset(&result);
        result.flags = 0;
        // The global object serves as both self and other, so variables set by this code land on
        // it.
        CInstance* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
        Code_ExecuteReport(global, global, code, result, 0);
        RValue_Destroy(&result);
        // Asked after each entry: once the game is ending the remaining entries are skipped, and
        // the function still returns true.
        if (g_gameEnding && g_gameEnding()) break;
    }
    return true;
}

// Deletes the records, the name copies and the global-init entries. The index list g_globalInit
// stays until Script_SetGlobalInitList replaces it.
void Script_Free()
{
    if (!g_scripts.empty() || !g_globalInitCode.empty())
        Debug_ConsoleOutput("Script_Free called with %d and global %d\n", static_cast<int>(g_scripts.size()),
                            static_cast<int>(g_globalInitCode.size()));
    for (CScript* s : g_scripts) delete s;
    for (char* n : g_scriptNames) MemoryManager_Free(n);
    for (CCode* c : g_globalInitCode) delete c;
    g_scripts.clear();
    g_scriptNames.clear();
    g_globalInitCode.clear();
    // Cached statics are keyed by script id, and those ids may name other scripts after the next
    // load.
    Script_ClearStaticCache();
}

int32_t Script_Count() { return static_cast<int32_t>(g_scripts.size()); }

CScript* Script_Get(int32_t index) { return (index >= 0 && index < Script_Count()) ? g_scripts[static_cast<size_t>(index)] : nullptr; }

bool Script_Exists(int32_t indexOrId)
{
    // Accepts both forms: 100003 and 3 name the same script.
    if (indexOrId >= SCRIPT_ID_FIRST) indexOrId -= SCRIPT_ID_FIRST;
    return Script_Get(indexOrId) != nullptr;
}

int32_t Script_Find(const char* name)
{
    if (!name) return -1;
    // Searching from the end makes the latest of several scripts with the same name win.
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
        const char* n = g_scriptNames[static_cast<size_t>(i)];
        if (n && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int32_t Script_FindFunction(const char* name)
{
    if (!name) return -1;
    for (int32_t i = Script_Count() - 1; i >= 0; --i) {
        const char* n = g_scriptNames[static_cast<size_t>(i)];
        if (!n) continue;
        // 11 is the length of "mvl_Script_". A full name and a shortened one count equally, so the
        // higher index wins when both occur.
        if (std::strcmp(n, name) == 0 || (StartsWith(n, "mvl_Script_") && std::strcmp(n + 11, name) == 0)) return SCRIPT_ID_FIRST + i;
    }
    return -1;
}

// The result points into the record's own name and is valid only until Script_Free deletes the
// record.
const char* Script_GetName(int32_t indexOrId)
{
    if (indexOrId >= SCRIPT_ID_FIRST) indexOrId -= SCRIPT_ID_FIRST;
    const CScript* s = Script_Get(indexOrId);
    if (!s || !s->name) return "<undefined>";
    return StartsWith(s->name, "mvl_Script_") ? s->name + 11 : s->name;
}

// Compares link rows through GetLinkEntry, so it finds scripts not yet linked. The first match
// wins, unlike in the name searches.
CScript* Script_FindByFunction(ScriptFunction fn)
{
    for (CScript* s : g_scripts) {
        const CodeLinkEntry* e = s ? s->GetLinkEntry() : nullptr;
        if (e && e->script == fn) return s;
    }
    return nullptr;
}

// Finds bytecode scripts only, as compiled ones have no CCode. The index is compared without bit
// 31: a constructor stored as 0x80000005 is found with 5.
CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (CScript* s : g_scripts)
        if (s && s->code && s->code->codeIndex == codeIndex) return s;
    return nullptr;
}
