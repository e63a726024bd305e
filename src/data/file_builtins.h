#pragma once
// The File family ("File.." stage): the registration of every file, ini, JSON, HTTP and zip
// built-in in its place in the family's order, and what the family files share.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/object.h"  // BuiltinRoutine
#include "core/rvalue.h"
#include "data/ds_builtins.h"
#include "script/builtins.h"

// Registers the whole family in order (clearing the file tables first).
void File_RegisterBuiltins();

// ---- shared by the family files ------------------------------------------------------------------
struct FileBuiltinRow {
    const char* name;
    BuiltinRoutine routine;
    int32_t argumentCount;  // -1: any number
};
template <size_t N>
void File_AddRows(const FileBuiltinRow (&rows)[N])
{
    for (const FileBuiltinRow& row : rows) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
}

// The family blocks, in registration order.
void FileHandles_RegisterBuiltins();  // file_bin_* and file_text_*
void FileSystem_RegisterBuiltins();   // file_exists .. environment_get_variable
void Ini_RegisterBuiltins();          // ini_*
void Http_RegisterBuiltins();         // http_*
void Json_RegisterBuiltins();         // json_*

// Results: reals and bools with flags 0, texts as new strings (the data layer's one form).
inline constexpr auto& File_ResultReal = DS_ResultReal;
inline constexpr auto& File_ResultBool = DS_ResultBool;
inline constexpr auto& File_ResultText = DS_ResultText;
