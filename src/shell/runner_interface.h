#pragma once
// The record of runner services handed to extension libraries, which cannot link against the
// runner: 99 consecutive pointer slots, filled for each library's entry point
// (QZExtensionInitialise (record, 792)). The slot order and each slot's call form are a binary
// contract with libraries built elsewhere: never reorder, insert or remove a slot.
//
// "args" is a built-in's argument array (RValue*), "value" a pointer to one script value; maps,
// lists and buffers are indices. Texts are UTF-8 and zero-terminated.
#include <cstddef>
#include <cstdint>

struct RValue;
class CInstance;

struct QZRunnerInterface {
    // 0..3: consoles, message box, runtime error report (printf-style).
    void (*DebugConsoleOutput)(const char* format, ...);
    void (*ReleaseConsoleOutput)(const char* format, ...);
    void (*ShowMessage)(const char* text);
    void (*Error)(const char* format, ...);
    // 4..7: memory through the runner's memory manager.
    void* (*Alloc)(size_t size);
    void* (*Realloc)(void* block, size_t size);
    void (*Free)(void* block);
    char* (*DuplicateString)(const char* text);
    // 8..16: arguments (args, index).
    bool (*ArgBool)(RValue* args, int index);
    float (*ArgFloat)(RValue* args, int index);
    double (*ArgReal)(RValue* args, int index);
    int32_t (*ArgInt32)(RValue* args, int index);
    uint32_t (*ArgUint32)(RValue* args, int index);
    int64_t (*ArgInt64)(RValue* args, int index);
    void* (*ArgPointer)(RValue* args, int index);
    intptr_t (*ArgIntPtr)(RValue* args, int index);
    const char* (*ArgString)(RValue* args, int index);
    // 17..22: values.
    bool (*ValueBool)(const RValue* value);
    double (*ValueReal)(const RValue* value);
    void* (*ValuePointer)(const RValue* value);
    int64_t (*ValueInt64)(const RValue* value);
    int32_t (*ValueInt32)(const RValue* value);
    uint32_t (*ValueHash)(const RValue* value);
    // 23..29: arrays and value records.
    int32_t (*ArraySetValue)(RValue* holder, const RValue* source, void* self, int32_t index);
    bool (*ArrayIndexAccess)(RValue* out, RValue* holder, void* self, int32_t index, bool forWrite, bool grow);
    void (*CopyValue)(RValue* destination, const RValue* source);
    int32_t (*KindOf)(const RValue* value);
    int32_t (*FreeValue)(RValue* value);
    void (*SetString)(RValue* value, const char* text);
    void (*SetRealArray)(RValue* value, int32_t count, const double* reals);
    // 30..32: names.
    int32_t (*ScriptIdByName)(const char* name);
    void* reserved31;
    bool (*FunctionIndexByName)(const char* name, int32_t* index);
    // 33..38: HTTP requests in the runner's request list (data/http_request.h): the completion is
    // int32_t (*)(context, userData, int32_t* map) returning the Async subtype, the cleanup
    // void (*)(context); both run on the main thread at the asynchronous stage.
    void (*HttpGet)(const char* url, int32_t unused, void* completion, void* cleanup, void* userData);
    void (*HttpPost)(const char* url, const char* body, void* completion, void* cleanup, void* userData);
    void (*HttpRequest)(const char* url, const char* method, const char* headers, const void* body, void* completion, void* cleanup,
                        void* userData, int32_t bodyLength);
    int32_t (*SpriteLoadCompletion)(void* context, void* data, int32_t length);
    void (*SpriteLoadCleanup)(void* data);
    void* (*SpriteLoadCreate)(int32_t* spriteIndex, int32_t xOrigin, int32_t yOrigin, int32_t frames, int32_t flags);
    // 39..44: clock and mutexes.
    int64_t (*Time)();
    void (*Sleep)(int64_t micros);
    void* (*MutexCreate)(const char* name);
    void (*MutexDestroy)(void* mutex);
    void (*MutexLock)(void* mutex);
    void (*MutexUnlock)(void* mutex);
    // 45..53: asynchronous events, ds maps and buffers.
    void (*PostAsyncMap)(int32_t map, int32_t subtype);
    void (*PostAsyncMapBuffer)(int32_t map, int32_t buffer, int32_t subtype);
    int32_t (*DsMapCreate)(int count, ...);
    bool (*DsMapAddReal)(int32_t map, const char* key, double value);
    bool (*DsMapAddString)(int32_t map, const char* key, const char* value);
    bool (*DsMapAddInt64)(int32_t map, const char* key, int64_t value);
    bool (*BufferGetContent)(int32_t buffer, void** data, int32_t* size);
    int32_t (*BufferWriteContent)(int32_t buffer, int32_t offset, const void* source, int32_t count, bool grow, bool wrap);
    int32_t (*BufferCreate)(int32_t size, int32_t type, int32_t alignment);
    // 54, 55: data addresses.
    volatile int32_t* libraryWord;
    volatile int32_t* nextRequestId;
    // 56..60: ds lists and nesting.
    int32_t (*DsListCreate)();
    void (*DsMapAddList)(int32_t map, const char* key, int32_t list);
    void (*DsListAddMap)(int32_t list, int32_t map);
    void (*DsMapClear)(int32_t map);
    void (*DsListClear)(int32_t list);
    // 61..70: files.
    bool (*GameFileExists)(const char* name);
    bool (*GameFilePath)(char* out, int32_t size, const char* name);
    bool (*SaveFileExists)(const char* name);
    bool (*SaveFilePath)(char* out, int32_t size, const char* name);
    bool (*Base64Encode)(const void* source, size_t length, char* out, size_t size);
    void (*DsListAddInt64)(int32_t list, int64_t value);
    void (*AddGameFolderPath)(const char* folder);
    void (*AddGameFilePath)(const char* file);
    void (*AddSaveFolderPath)(const char* folder);
    void (*AddSaveFilePath)(const char* file);
    // 71..80: kind names, ds maps and structs.
    const char* (*KindName)(const RValue* value);
    void (*DsMapAddBool)(int32_t map, const char* key, bool value);
    void (*DsMapAddValue)(int32_t map, const char* key, const RValue* value);
    void (*DsMapDestroy)(int32_t map);
    void (*StructCreate)(RValue* value);
    void (*StructAddBool)(RValue* structure, const char* name, bool value);
    void (*StructAddReal)(RValue* structure, const char* name, double value);
    void (*StructAddInt)(RValue* structure, const char* name, int32_t value);
    void (*StructAddValue)(RValue* structure, const char* name, const RValue* value);
    void (*StructAddString)(RValue* structure, const char* name, const char* value);
    // 81..88: path lists, directories, buffers, the save area.
    bool (*GamePathAllowed)(const char* path);
    bool (*SavePathAllowed)(const char* path);
    void (*GamePathPush)(const char* path, bool folder);
    bool (*DirectoryExists)(const char* path);
    void* (*BufferObject)(int32_t buffer);
    int32_t (*BufferPosition)(void* buffer);
    void* (*BufferData)(void* buffer);
    const char* (*SaveAreaPath)();
    // 89..98: more structs, options, header flag, array length.
    void (*StructAddInt32)(RValue* structure, const char* name, int32_t value);
    void (*StructAddInt64)(RValue* structure, const char* name, int64_t value);
    RValue* (*StructGetMember)(RValue* structure, const char* name);
    int32_t (*StructGetKeys)(RValue* structure, const char** names, int32_t* count);
    RValue* (*ArgStruct)(RValue* args, int index);
    void (*ExtensionOption)(RValue* result, const char* package, const char* option);
    const char* (*ExtensionOptionText)(const char* package, const char* option);
    double (*ExtensionOptionReal)(const char* package, const char* option);
    bool (*ExtensionFlag)();
    int32_t (*ArrayLength)(const RValue* value);
};
static_assert(sizeof(QZRunnerInterface) == 792, "the record is 99 pointer slots");

// Fills every slot (slot 31 null).
void RunnerInterface_Fill(QZRunnerInterface* record);

// Hands the four routines of slots 45, 47, 48 and 49 (post a map event, create a map from entries,
// add a real, add a text) to a library's "RegisterCallbacks" function.
void RunnerInterface_RegisterCallbacks(void* function);
