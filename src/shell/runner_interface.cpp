// The runner interface record for extension libraries: one routine per slot, in slot order.
#include "shell/runner_interface.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/object.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_buffer.h"
#include "core/value_convert.h"
#include "data/async_events.h"
#include "data/base64.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "data/http_request.h"
#include "data/request_context.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/type_builtins.h"
#include "shell/extension.h"
#include "shell/game_file.h"

namespace {

// Fills the record of function pointers through which an extension library calls the runner. Small
// adapters turn plain C arguments, indices and untyped pointers into runner calls for output,
// memory, arguments, values, requests, mutexes, data structures, paths, structs and options; where
// a runner function already fits a slot, it is stored directly. Texts the adapters produce for a
// library go through KeepText, so their pointers outlive the temporary values they came from.
// RunnerInterface_RegisterCallbacks serves a library that takes four routines as plain pointers
// instead of the record.
constexpr const char* kTag = "Files\\Extension\\Extension_Interface";
constexpr size_t kErrorLineSize = 1024;

// Texts handed out that must stay valid for the rest of the run.
const char* KeepText(const std::string& text)
{
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. A vector could move short strings, whose characters lie inside the string
    // object.
    static std::deque<std::string> kept;
    // Guards the list, as a library may call from threads of its own.
    static Mutex lock("ExtensionTextMutex");
    MutexLock hold(lock);
    // Each call stores a new copy, also of a text that is already kept, and none is removed. The
    // list grows with the number of calls.
    kept.push_back(text);
    return kept.back().c_str();
}

// The word reserved for libraries (slot 54).
volatile int32_t g_LibraryWord = 0;

// ---- 0..7 ----
// A format and its arguments as a line of at most 1,023 characters, which callers write as it
// stands (no second formatting pass).
struct Line {
    char text[kErrorLineSize];
};
Line FormatLine(const char* format, va_list args)
{
    Line line;
    // Longer output is cut and still ends in a zero. A null format gives an empty line.
    std::vsnprintf(line.text, sizeof line.text, format ? format : "", args);
    return line;
}

void DebugConsoleOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const Line line = FormatLine(format, args);
    va_end(args);
    // Passed as an argument of "%s", so a percent sign in the finished text is not read as a
    // format again.
    ErrorConsole->Output("%s", line.text);
}

void ReleaseConsoleOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted by the console itself, so the fixed line size used by the two error routines does
    // not apply here.
    ReleaseConsole->OutputV(format, args);
    va_end(args);
}

void ShowMessage(const char* text) { Window_ShowMessage(text ? text : ""); }

void ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const Line line = FormatLine(format, args);
    va_end(args);
    Error_Report("%s", line.text);
}

// Every block a library allocates is booked under the same tag and this one line. It goes back
// through the Free slot.
void* Alloc(size_t size) { return MemoryManager_Alloc(size, kTag, __LINE__, false); }
void* Realloc(void* block, size_t size) { return Code_Realloc(block, size); }
void Free(void* block) { MemoryManager_Free(block); }

// ---- 8..16: the argument readers over an array whose length the library knows ----
template <class T, T (*Reader)(int, const RValue*, int)>
T Arg(RValue* args, int index)
{
    // The library passes no argument count, so the reader is given the smallest one that covers
    // the index: for index 2 it is told 3.
    return Reader(index + 1, args, index);
}

void* ArgPointer(RValue* args, int index)
{
    // Unlike the readers above, this one accepts only the exact kind and converts nothing. Indices
    // start at 0 but the message counts from 1, so a wrong args[0] is reported as argument 1.
    if (RValue_GetKind(&args[index]) != KIND_PTR) {
        Error_Report("%s argument %d incorrect type (%s) expecting a Pointer", g_pCurrentBuiltinName, index + 1,
                     RValue_KindName(&args[index]));
        return nullptr;
    }
    return args[index].ptr;
}

// ---- 17..29 ----
void* ValuePointer(const RValue* v) { return reinterpret_cast<void*>(RValue_ToPointer(v)); }
int32_t ArraySetValue(RValue* holder, const RValue* source, void* self, int32_t index)
{
    // The cast from void* checks nothing: self must be null or have started out as a QZObjectBase
    // pointer.
    return Array_SetValue(holder, source, static_cast<QZObjectBase*>(self), index);
}
bool ArrayIndexAccess(RValue* out, RValue* holder, void* self, int32_t index, bool forWrite, bool grow)
{
    return Array_IndexAccess(out, holder, static_cast<QZObjectBase*>(self), index, forWrite, grow);
}
void CopyValue(RValue* destination, const RValue* source) { RValue_Overwrite(destination, source); }
int32_t KindOf(const RValue* v) { return static_cast<int32_t>(RValue_GetKind(v)); }
int32_t FreeValue(RValue* v)
{
    RValue_Destroy(v);
    // Marked undefined after the release, so the value no longer refers to content that is gone.
    v->kind = KIND_UNDEFINED;
    v->flags = 0;
    return 0;
}
void SetRealArray(RValue* value, int32_t count, const double* reals)
{
    RValue_Destroy(value);
    RValue_SetNewArray(value, nullptr);
    // Written from the end, so the first write already brings the array to its full length: for a
    // count of 3 the order is 2, 1, 0. A count of 0 or less leaves a new empty array, and null
    // reals give zeros.
    for (int32_t i = count - 1; i >= 0; --i) RValue_AssignReal(Array_GetWriteSlot(value, i), reals ? reals[i] : 0.0);
}

int32_t ScriptIdByName(const char* name)
{
    // A null name answers -1 without a search.
    const int32_t id = name ? Script_FindFunction(name) : -1;
    return id;
}

// ---- 33..38: requests through the runner's request list; the routines are the extension's ----
HTTP_REQ_CONTEXT::ProcessFn AsProcess(void* routine) { return reinterpret_cast<HTTP_REQ_CONTEXT::ProcessFn>(routine); }
// These casts cannot check the routine. A library must pass functions with exactly the ProcessFn
// and CleanupFn signatures, because calling one through another type is undefined.
HTTP_REQ_CONTEXT::CleanupFn AsCleanup(void* routine) { return reinterpret_cast<HTTP_REQ_CONTEXT::CleanupFn>(routine); }
void HttpGet(const char* url, int32_t, void* completion, void* cleanup, void* user)
{
    Http_Get(url, AsProcess(completion), AsCleanup(cleanup), user);
}
void HttpPost(const char* url, const char* body, void* completion, void* cleanup, void* user)
{
    Http_Post(url, body, AsProcess(completion), AsCleanup(cleanup), user);
}
void HttpRequest(const char* url, const char* method, const char* headers, const void* body, void* completion, void* cleanup, void* user,
                 int32_t bodySize)
{
    // The size comes last in the slot's argument order but belongs to the body. With a length of
    // its own the body may hold zero bytes, which the plain text of HttpPost cannot.
    Http_Request(url, method, headers, body, bodySize, AsProcess(completion), AsCleanup(cleanup), user, false);
}
int32_t SpriteLoadCompletion(void*, void*, int32_t) { return 60; }
void SpriteLoadCleanup(void*) {}
void* SpriteLoadCreate(int32_t* spriteIndex, int32_t, int32_t, int32_t, int32_t)
{
    if (spriteIndex) *spriteIndex = -1;
    return nullptr;
}

// ---- 39..44 ----
void Sleep(int64_t micros) { Timer_Sleep(micros, false); }
// The name the library gives is not used. The library owns the mutex and must return it through
// MutexDestroy.
void* MutexCreate(const char*) { return new Mutex("ExtensionMutex"); }
// Deleting null does nothing, but the lock and unlock routines below dereference their pointer and
// need a live mutex.
void MutexDestroy(void* m) { delete static_cast<Mutex*>(m); }
void MutexLockSlot(void* m) { static_cast<Mutex*>(m)->Lock(); }
void MutexUnlockSlot(void* m) { static_cast<Mutex*>(m)->Unlock(); }

// ---- 45..53 ----
void PostAsyncMap(int32_t map, int32_t subtype) { Async_PostEvent(map, subtype); }
void PostAsyncMapBuffer(int32_t map, int32_t buffer, int32_t subtype) { Async_PostEventWithBuffer(map, buffer, subtype); }
// Fixes the variadic signature in one place; both the interface record and the register call below
// take the routine from here.
int32_t (*const DsMapCreate)(int, ...) = &DsMap_CreateWithEntries;
// Buffers belong to the files layer, which this build does not index yet: no buffer exists.
bool BufferGetContent(int32_t, void**, int32_t*) { return false; }
int32_t BufferWriteContent(int32_t, int32_t, const void*, int32_t, bool, bool) { return -1; }
int32_t BufferCreate(int32_t, int32_t, int32_t) { return -1; }

// ---- 56..70 ----
bool CopyPath(char* out, int32_t size, const std::string& path)
{
    // Room for the closing zero is required: a path of 9 characters needs a size of at least 10.
    // Otherwise nothing is written and the answer is false, never a shortened path.
    if (!out || size <= 0 || path.size() + 1 > static_cast<size_t>(size)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}
bool GameFileExists(const char* name) { return File_ExistsInGameFolder(name); }
bool GameFilePath(char* out, int32_t size, const char* name)
{
    const std::string path = LoadSave_GetBundlePath(name);
    // An empty path means that no place was found for the name, and the output is left untouched.
    return !path.empty() && CopyPath(out, size, path);
}
bool SaveFileExists(const char* name) { return LoadSave_SaveFileExists(name); }
bool SaveFilePath(char* out, int32_t size, const char* name)
{
    const std::string path = name && *name ? LoadSave_GetSavePath(name) : std::string();
    return !path.empty() && CopyPath(out, size, path);
}

bool Base64Encode(const void* source, size_t length, char* out, size_t size)
{
    // Ten bytes make 4 groups of 4 characters, and one more group is required for the closing
    // zero, so the size must be at least 20. Sizes below 4 are refused first, because size / 4 - 1
    // would wrap around to a huge unsigned number.
    if (size < 4 || size / 4 - 1 < (length + 2) / 3) return false;
    Base64_Encode(source, length, out, size);
    return true;
}

// The file layer's permitted paths: a folder is added unless a listed folder covers it, a file
// unless it is listed.
template <FileAccessList List, bool Folder>
void PathListAdd(const char* path)
{
    // The lists are searched with the full path, so a relative and an absolute spelling of the
    // same place are compared alike.
    const std::string full = LoadSave_FullPath(path);
    if (full.empty()) return;
    // With a folder already listed, adding one of its subfolders changes nothing. A file is looked
    // up as an entry of its own, so a listed parent folder does not stop it from being added.
    const bool covered = Folder ? FileAccess_IsUnderListedFolder(List, full) : FileAccess_IsListed(List, full);
    if (!covered) FileAccess_AddPath(List, path, Folder);
}

// ---- 71..80 ----
const char* KindName(const RValue* v)
{
    // Looked up once, on the first call. If the routine is not registered by then, every later
    // call answers "undefined" as well.
    static const BuiltinRoutine typeOf = Type_FindRoutine("typeof");
    if (!typeOf || !v) return "undefined";
    RValue result;
    RValue_InitUnset(&result);
    // Calls the script built-in directly with one argument and no self or other, so the library
    // sees the same names as a script. The const_cast is there because built-ins take non-const
    // arguments.
    typeOf(result, nullptr, nullptr, 1, const_cast<RValue*>(v));
    // Copied before the result is destroyed on the next line, which may free the characters it
    // points to.
    const char* text = KeepText(RValue_GetCString(&result) ? RValue_GetCString(&result) : "undefined");
    RValue_Destroy(&result);
    return text;
}

void DsMapAddBool(int32_t map, const char* key, bool value)
{
    if (key) DsMap_AddBool(map, key, value);
}

void DsMapAddValue(int32_t map, const char* key, const RValue* value)
{
    // An unknown map is turned away before the temporary key string is made.
    if (!key || !value || !DsMap_Get(map)) return;
    RValue k;
    RValue_InitUnset(&k);
    RValue_SetString(&k, key);
    DsMap_AddValue(map, &k, value);
    RValue_Destroy(&k);
}

void StructCreate(RValue* value)
{
    // The old content is released first, so the value must already be initialized. Stray bytes
    // would be taken for something to free.
    RValue_Destroy(value);
    Struct_Create(*value);
    Struct_InitPlainObject(value->obj);
}

// Null for a null pointer or a value that is not a struct, which makes the StructAdd routines do
// nothing instead of failing.
QZObjectBase* StructOf(RValue* v) { return v && RValue_GetKind(v) == KIND_OBJECT ? v->obj : nullptr; }

void StructAddBool(RValue* s, const char* name, bool value)
{
    if (QZObjectBase* o = StructOf(s)) o->AddBool(name, value, 7);
}
void StructAddReal(RValue* s, const char* name, double value)
{
    if (QZObjectBase* o = StructOf(s)) o->AddReal(name, value, 7);
}
void StructAddInt(RValue* s, const char* name, int32_t value)
{
    // Stored as a real, so a script reads 5 as an ordinary number. Only StructAddInt64 keeps an
    // integer type.
    if (QZObjectBase* o = StructOf(s)) o->AddReal(name, value, 7);
}
void StructAddValue(RValue* s, const char* name, const RValue* value)
{
    if (QZObjectBase* o = StructOf(s)) o->AddRValue(name, value, 7);
}
void StructAddString(RValue* s, const char* name, const char* value)
{
    if (QZObjectBase* o = StructOf(s)) o->AddString(name, value, 7);
}

// ---- 81..88 ----
bool GamePathAllowed(const char* path) { return FileAccess_IsUnderListedFolder(FileAccessList::kRead, LoadSave_FullPath(path)); }
bool SavePathAllowed(const char* path) { return FileAccess_IsListed(FileAccessList::kWrite, LoadSave_FullPath(path)); }
// Adds the path without the test for a covering entry that PathListAdd makes first.
void GamePathPush(const char* path, bool folder) { FileAccess_AddPath(FileAccessList::kRead, path, folder); }
bool DirectoryExists(const char* path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder. A null path answers
    // false.
    return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
void* BufferObject(int32_t) { return nullptr; }
int32_t BufferPosition(void*) { return 0; }
void* BufferData(void*) { return nullptr; }
// The text is copied, so a pointer handed out earlier keeps its content if the save root changes.
const char* SaveAreaPath() { return KeepText(LoadSave_SaveRoot()); }

// ---- 89..98 ----
void StructAddInt64(RValue* s, const char* name, int64_t value)
{
    if (QZObjectBase* o = StructOf(s)) o->AddInt64(name, value, 7);
}
RValue* StructGetMember(RValue* s, const char* name)
{
    QZObjectBase* o = StructOf(s);
    // A missing member gives null rather than an undefined value, so the library can tell the two
    // apart.
    if (!o || !name || !o->HasMember(name)) return nullptr;
    // No copy is made here: the pointer is of use only while the struct lives and keeps the
    // member.
    return o->FindMemberByName(name);
}

// The names through the script built-in that lists them.
int32_t StructGetKeys(RValue* s, const char** names, int32_t* count)
{
    if (!StructOf(s)) {
        if (count) *count = 0;
        return 0;
    }
    int32_t row = -1;
    BuiltinRoutine routine = nullptr;
    if (!Code_Function_Find("variable_struct_get_names", &row) || !Code_Function_GetRow(row, nullptr, &routine, nullptr) || !routine)
        return 0;
    RValue result;
    RValue_InitUnset(&result);
    routine(result, nullptr, nullptr, 1, s);
    int32_t total = 0, filled = 0;
    if (RValue_GetKind(&result) == KIND_ARRAY && result.arr) {
        total = Array_Length(result.arr);
        // On entry count holds the capacity of names, on return the number written, while the
        // result is the full number of members. With 5 members and a capacity of 3, three names
        // are written, count stays 3 and 5 is returned. Null names write nothing but still return
        // 5, so a library can ask for the size first.
        const int32_t room = count ? *count : 0;
        for (int32_t i = 0; i < total && i < room && names; ++i, ++filled)
            names[i] =
                KeepText(RValue_GetCString(Array_ElementPtr(result.arr, i)) ? RValue_GetCString(Array_ElementPtr(result.arr, i)) : "");
    }
    // The names were copied by KeepText, so they stay valid after the array is gone.
    RValue_Destroy(&result);
    if (count) *count = filled;
    return total;
}

RValue* ArgStruct(RValue* args, int index)
{
    RValue* v = &args[index];
    if (RValue_GetKind(v) != KIND_OBJECT) {
        Error_Report("%s argument %d incorrect type (%s) expecting a struct (object)", g_pCurrentBuiltinName, index + 1,
                     RValue_KindName(v));
        return nullptr;
    }
    // The argument itself and not a copy, so changes the library makes reach the caller's struct.
    return v;
}

void ExtensionOption(RValue* result, const char* package, const char* option) { Extension_GetOptionValue(package, option, result); }

const char* ExtensionOptionText(const char* package, const char* option)
{
    RValue v;
    RValue_InitUnset(&v);
    Extension_GetOptionValue(package, option, &v);
    // Each branch below sets a text, so the library does not get null: a kind that is neither
    // string, bool nor real gives an empty one.
    const char* text = nullptr;
    if (RValue_GetKind(&v) == KIND_STRING) text = KeepText(RValue_GetCString(&v) ? RValue_GetCString(&v) : "");
    else if (RValue_GetKind(&v) == KIND_BOOL) text = KeepText(RValue_ToBool(&v) ? "True" : "False");
    else if (RValue_GetKind(&v) == KIND_REAL) {
        char number[64];
        // Fifteen significant digits without trailing zeros: 3.0 becomes "3" and 0.1 stays "0.1".
        // The buffer is local, hence the kept copy.
        std::snprintf(number, sizeof number, "%.15g", v.real);
        text = KeepText(number);
    } else text = KeepText("");
    RValue_Destroy(&v);
    return text;
}

double ExtensionOptionReal(const char* package, const char* option)
{
    RValue v;
    RValue_InitUnset(&v);
    Extension_GetOptionValue(package, option, &v);
    // A bool keeps its value in the real field too, so both kinds are read alike. A string is not
    // parsed: "5" gives 0.
    const double real = RValue_GetKind(&v) == KIND_REAL || RValue_GetKind(&v) == KIND_BOOL ? v.real : 0.0;
    RValue_Destroy(&v);
    return real;
}

bool ExtensionFlag() { return GameFile_Header().extensionFlag; }

// -1 tells a value that is no array from an empty array, whose length is 0.
int32_t ArrayLength(const RValue* v) { return v && RValue_GetKind(v) == KIND_ARRAY && v->arr ? Array_Length(v->arr) : -1; }

}  // namespace

// The record is cleared first, so a slot that is not assigned below is null. The assignments go by
// name, so their order here is free, but libraries depend on the slot order in the record's
// declaration.
void RunnerInterface_Fill(QZRunnerInterface* r)
{
    *r = QZRunnerInterface{};
    r->DebugConsoleOutput = DebugConsoleOutput;
    r->ReleaseConsoleOutput = ReleaseConsoleOutput;
    r->ShowMessage = ShowMessage;
    r->Error = ReportError;
    r->Alloc = Alloc;
    r->Realloc = Realloc;
    r->Free = Free;
    // Runner functions stored without an adapter must match the slot's signature exactly, so
    // changing one of them means adding an adapter here.
    r->DuplicateString = String_Duplicate;
    // Each instantiation is a plain function of its own with the reader built in, so its address
    // fits a slot that carries no extra data.
    r->ArgBool = Arg<bool, Arg_GetBool>;
    r->ArgFloat = Arg<float, Arg_GetFloat>;
    r->ArgReal = Arg<double, Arg_GetReal>;
    r->ArgInt32 = Arg<int32_t, Arg_GetInt32>;
    r->ArgUint32 = Arg<uint32_t, Arg_GetUint32>;
    r->ArgInt64 = Arg<int64_t, Arg_GetInt64>;
    r->ArgPointer = ArgPointer;
    r->ArgIntPtr = Arg<intptr_t, Arg_GetPtr>;
    r->ArgString = Arg<const char*, Arg_GetString>;
    r->ValueBool = RValue_ToBool;
    r->ValueReal = RValue_ToReal;
    r->ValuePointer = ValuePointer;
    r->ValueInt64 = RValue_ToInt64;
    r->ValueInt32 = RValue_ToInt32;
    r->ValueHash = RValue_Hash;
    r->ArraySetValue = ArraySetValue;
    r->ArrayIndexAccess = ArrayIndexAccess;
    r->CopyValue = CopyValue;
    r->KindOf = KindOf;
    r->FreeValue = FreeValue;
    r->SetString = RValue_SetString;
    r->SetRealArray = SetRealArray;
    r->ScriptIdByName = ScriptIdByName;
    r->FunctionIndexByName = Code_Function_Find;
    r->HttpGet = HttpGet;
    r->HttpPost = HttpPost;
    r->HttpRequest = HttpRequest;
    r->SpriteLoadCompletion = SpriteLoadCompletion;
    r->SpriteLoadCleanup = SpriteLoadCleanup;
    r->SpriteLoadCreate = SpriteLoadCreate;
    r->Time = Timer_GetTime;
    r->Sleep = Sleep;
    r->MutexCreate = MutexCreate;
    r->MutexDestroy = MutexDestroy;
    r->MutexLock = MutexLockSlot;
    r->MutexUnlock = MutexUnlockSlot;
    r->PostAsyncMap = PostAsyncMap;
    r->PostAsyncMapBuffer = PostAsyncMapBuffer;
    r->DsMapCreate = DsMapCreate;
    r->DsMapAddReal = DsMap_AddReal;
    r->DsMapAddString = DsMap_AddString;
    r->DsMapAddInt64 = DsMap_AddInt64;
    r->BufferGetContent = BufferGetContent;
    r->BufferWriteContent = BufferWriteContent;
    r->BufferCreate = BufferCreate;
    // The address is handed out, so all libraries share this one word.
    r->libraryWord = &g_LibraryWord;
    // Also an address: ids a library takes here come from the runner's own counter and do not
    // clash with those of its requests.
    r->nextRequestId = AsyncRequest_IdCounter();
    r->DsListCreate = DsList_CreateNew;
    r->DsMapAddList = DsMap_AddList;
    r->DsListAddMap = DsList_AddMap;
    r->DsMapClear = DsMap_ClearByIndex;
    r->DsListClear = DsList_ClearByIndex;
    r->GameFileExists = GameFileExists;
    r->GameFilePath = GameFilePath;
    r->SaveFileExists = SaveFileExists;
    r->SaveFilePath = SaveFilePath;
    r->Base64Encode = Base64Encode;
    r->DsListAddInt64 = DsList_AddInt64;
    // The four path slots are one template: the list chooses between read and write access, the
    // flag between folder and file.
    r->AddGameFolderPath = PathListAdd<FileAccessList::kRead, true>;
    r->AddGameFilePath = PathListAdd<FileAccessList::kRead, false>;
    r->AddSaveFolderPath = PathListAdd<FileAccessList::kWrite, true>;
    r->AddSaveFilePath = PathListAdd<FileAccessList::kWrite, false>;
    r->KindName = KindName;
    r->DsMapAddBool = DsMapAddBool;
    r->DsMapAddValue = DsMapAddValue;
    r->DsMapDestroy = DsMap_Destroy;
    r->StructCreate = StructCreate;
    r->StructAddBool = StructAddBool;
    r->StructAddReal = StructAddReal;
    r->StructAddInt = StructAddInt;
    r->StructAddValue = StructAddValue;
    r->StructAddString = StructAddString;
    r->GamePathAllowed = GamePathAllowed;
    r->SavePathAllowed = SavePathAllowed;
    r->GamePathPush = GamePathPush;
    r->DirectoryExists = DirectoryExists;
    r->BufferObject = BufferObject;
    r->BufferPosition = BufferPosition;
    r->BufferData = BufferData;
    r->SaveAreaPath = SaveAreaPath;
    // The same routine as the StructAddInt slot, so both store the number as a real.
    r->StructAddInt32 = StructAddInt;
    r->StructAddInt64 = StructAddInt64;
    r->StructGetMember = StructGetMember;
    r->StructGetKeys = StructGetKeys;
    r->ArgStruct = ArgStruct;
    r->ExtensionOption = ExtensionOption;
    r->ExtensionOptionText = ExtensionOptionText;
    r->ExtensionOptionReal = ExtensionOptionReal;
    r->ExtensionFlag = ExtensionFlag;
    r->ArrayLength = ArrayLength;
}

void RunnerInterface_RegisterCallbacks(void* function)
{
    using Register = void (*)(void*, void*, void*, void*);
    // The register function is called at once and must not be null. The pointers lose their types
    // here, so the library has to cast them back in this order: post a map, create a map, add a
    // real, add a string. The static_cast names the exact signature of DsMap_AddReal before its
    // type is dropped.
    reinterpret_cast<Register>(function)(reinterpret_cast<void*>(&PostAsyncMap), reinterpret_cast<void*>(DsMapCreate),
                                         reinterpret_cast<void*>(static_cast<bool (*)(int32_t, const char*, double)>(&DsMap_AddReal)),
                                         reinterpret_cast<void*>(&DsMap_AddString));
}
