#pragma once
// The link between the compiled game and the runner.
//
// The game hands the runner one record (CodeLinkRecord): its compiled functions (code entries), the
// variable names and the built-in names it uses, and the address of its stack-trace head. The
// runner resolves every name once at load (CodeLink_Resolve); at run time compiled code reaches
// variables and built-ins by the ids stored back into the records.
//
// Code entries (CCode) are the runner's handle on one piece of runnable code: a compiled function
// of the link, or bytecode read from the game data. Script records (CScript) come from the scripts
// chunk and are bound to their compiled function at game preparation.
#include <cstddef>
#include <cstdint>

#include "core/object.h"
#include "core/rvalue.h"

class CInstance;
class GameFileImage;
struct GameFileChunk;
struct StackTraceRecord;
struct VMBuffer;

// ---------------------------------------------------------------------------------------------
// The link record

// Object events, room creation code and other non-script entries.
using EventFunction = void (*)(CInstance* self, CInstance* other);

// A variable name the compiled code uses; `id` is filled by the runner (the game stores -1).
struct CodeLinkVariable {
    const char* name;
    int32_t id;
    // Where an instance's cell of the variable was last found. The first two: the positions in
    // its cell block, the latest first (variable_detail::HintedOwnCell). Then one per group of
    // objects (object index modulo kObjectHints) and one for the global object, which the
    // compiled code's own access keeps (game/code): objects that make their variables in
    // different orders keep theirs apart. -1: none.
    static constexpr int32_t kObjectHints = 8;
    mutable int32_t hint[2 + kObjectHints + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A function name the compiled code calls; `index` is filled by the runner: the built-in row,
// a script id (100000 + script index), or -1 when the name is unknown (the game stores 0).
struct CodeLinkFunction {
    const char* name;
    int32_t index;
};

// One compiled function. Names start with "mvl_Script_" (scripts, methods and constructors),
// "mvl_GlobalScript_" (top-level code of a script file), "mvl_Object_" (object events) or
// "mvl_RoomCC_" (creation code of placed instances). Script-like entries ("mvl_Script" and
// "mvl_GlobalScript" prefixes) set `script`; all others set `event`. The id record is optional;
// the game stores 100000 + the entry's position in it, and resolution replaces that with the
// script id when the name is a script.
struct CodeLinkEntry {
    const char* name;
    ScriptFunction script;
    EventFunction event;
    CodeLinkFunction* id;
};

struct CodeLinkRecord {
    const uint8_t* embeddedData;  // a game data image linked into the executable, or null
    int32_t embeddedSize;
    int32_t globalCount;                // variable names declared for the global object
    int32_t instanceCount;              // variable slots every instance and struct is created with
    int32_t codeEntryCount;             // rows of `entries`
    CodeLinkVariable** variables;       // null-terminated
    CodeLinkFunction** functions;       // null-terminated
    CodeLinkEntry* entries;             // exactly codeEntryCount rows
    StackTraceRecord** stackTraceHead;  // the game's variable holding the innermost record
    // The game the code belongs to: the name and the 16-byte build id its data file carries in the
    // header chunk (game name and GUID). The loader keeps the link only for a data file that
    // carries both (CodeLink_FitsGame). A null name claims no game: such a link (a test's) is kept
    // for every data file.
    const char* gameName = nullptr;
    const uint8_t* buildId = nullptr;
};

// The game's fill-in routine: writes every field; the result is not used.
using CodeLinkInitFn = bool (*)(CodeLinkRecord* record);

// Start-up: allocates the record, lets the game fill it and keeps it for the run. A record whose
// tables do not match its counts is dropped (reported; the runner continues without a link).
// Returns whether a link is present afterwards.
bool CodeLink_SetUp(CodeLinkInitFn init);
// The record, or null without a compiled link.
CodeLinkRecord* CodeLink_Get();
// Frees the record (game restart and shutdown, or a data file that is not the link's game); the
// stack trace goes back to the runner's own head.
void CodeLink_Free();
// Whether the link may run a data file of this header name and GUID: true without a link, for a
// link that claims no game, and for the link's own game (same name, same build id).
bool CodeLink_FitsGame(const char* gameName, const uint8_t (&guid)[16]);

// The variable counts of the running game: the global object's names and the slot count every
// instance and struct is created with. The variables chunk sets them; the link may override them.
extern int32_t g_VariableGlobalCount;
extern int32_t g_VariableInstanceCount;

// Start of the second load pass: takes the link's counts (the global count only while no global
// object exists), resets the variable-name tables, and enters the link's first global-count
// variable names as globals, storing their ids in the records.
void CodeLink_LoadGlobalNames(bool globalObjectExists);

// The id of one of the compiled code's variable names: the one resolution stored, else the name
// resolved now and stored (a built-in variable by its name; any other name through the name map).
// A record without a name is reported ("Unable to find variable %s") and gives -1. Compiled code
// reaches its variables through this, so that a name no resolution reached (a game run without a
// link record) still names its own variable.
int32_t CodeLink_VariableId(CodeLinkVariable& var);

// End of the second load pass: resolves the remaining variable names, the function names and the
// code entries' ids. Unknown names are no error (functions keep -1).
void CodeLink_Resolve();

// ---------------------------------------------------------------------------------------------
// Code entries

// Bytecode read from the game data. The code chunk reader installs these; without them no entry
// has bytecode. An entry owns the buffers load gives it (its destructor deletes them).
struct CodeBytecodeSource {
    int32_t (*entryCount)();                         // entries of the code chunk
    void (*load)(class CCode* code, int32_t index);  // fills name, code words, counts and flags
};
void Code_SetBytecodeSource(const CodeBytecodeSource* source);

class CCode {
public:
    CCode* next = nullptr;        // global list of all entries, newest first
    int32_t kind = 1;             // 1 or 2 run code, 3 yields `constant`
    const char* sourceText = "";  // debug source (empty for compiled entries)
    RValue constant;              // unset on creation
    VMBuffer* codeWords = nullptr;
    VMBuffer* debugWords = nullptr;
    const char* sourceTextCopy = "";
    const char* name = nullptr;
    int32_t codeIndex = 0;  // the creation index without bit 31
    CodeLinkEntry* linkEntry = nullptr;
    int32_t isScript = 0;       // compiled: name starts "mvl_Script" or "mvl_GlobalScript"
    int32_t localCount = 0;     // bytecode only
    int32_t argumentCount = 0;  // bytecode only
    uint32_t codeFlags = 0;     // bytecode flag bits; bit 31 the constructor mark
    QZObjectBase* methodObject = nullptr;

    // Bit 31 of `index` marks a struct constructor. Stores kind + 1.
    CCode(int32_t index, int32_t kindArgument);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // The entry's "[[Method]]" object, made on first request.
    QZObjectBase* GetMethodObject();
};

// The global list of code entries and its count.
CCode* Code_ListHead();
int32_t Code_ListCount();

// The code table: entries that rooms refer to by number. Code_Create appends a new entry (null
// for index -1 or when no code is available) and returns its position.
int32_t Code_Create(int32_t index, int32_t kindArgument);
CCode* Code_Get(int32_t n);
int32_t Code_TableCount();
// Deletes every entry of the code table and empties it.
void Code_FreeTable();

// A "[[Method]]" object: a struct with the instance count of slots, prototype the method
// prototype, registered as a collector root.
QZObjectBase* MethodObject_Create();
// The shared prototype of script functions ("[[Method]]", with a "toString" member), made once.
QZObjectBase* MethodPrototype_Get();

// ---------------------------------------------------------------------------------------------
// Script records

struct CScript {
    CCode* code = nullptr;                 // bytecode entry, or null for compiled scripts
    CodeLinkEntry* linkEntry = nullptr;    // compiled scripts
    QZObjectBase* staticObject = nullptr;  // "[[Method]]" object, made on first request
    int32_t codeIndex = 0;                 // bit 31 marks a struct constructor
    char* name = nullptr;                  // owned
    int32_t spare = 0;

    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    void Load(int32_t index);
    // Binds the record to its code; false when it has none.
    bool Link();
    CCode* GetCode() const { return code; }
    // The link row of a compiled script (linked or not yet), or null.
    CodeLinkEntry* GetLinkEntry() const;
    bool IsConstructor() const { return (static_cast<uint32_t>(codeIndex) & 0x80000000u) != 0; }
};

constexpr int32_t SCRIPT_ID_FIRST = 100000;

void Script_Init();
// Appends a record (the per-entry step of Script_Load); a null name appends an empty slot.
int32_t Script_Add(const char* name, int32_t codeIndex);
// Reads the scripts chunk: a count, then that many offsets of {name string, code index} (0: none).
// False when the chunk is malformed (the image records the failure).
bool Script_Load(GameFileImage& image, const GameFileChunk& chunk);
// The global-init code indices (global-init chunk), run by Script_Prepare.
void Script_SetGlobalInitList(const int32_t* codeIndices, int32_t count);
// While the global-init code runs, a true answer stops it (the game is ending).
void Script_SetEndQuery(bool (*gameEnding)());
// Binds every record and runs the global-init code; false after "COMPILATION ERROR in Script".
bool Script_Prepare();
void Script_Free();
int32_t Script_Count();
CScript* Script_Get(int32_t index);
bool Script_Exists(int32_t indexOrId);
// Exact name, last script to first; -1 when none.
int32_t Script_Find(const char* name);
// Script id whose name is "mvl_Script_" + name, or name itself; -1 when none.
int32_t Script_FindFunction(const char* name);
// The name without a leading "mvl_Script_", or "<undefined>".
const char* Script_GetName(int32_t indexOrId);
CScript* Script_FindByFunction(ScriptFunction fn);
CScript* Script_FindByCodeIndex(int32_t codeIndex);
