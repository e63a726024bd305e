// The ini_* built-ins and the direct entries compiled code calls: one open ini file at a time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory_manager.h"
#include "core/value_format.h"
#include "data/file_builtins.h"
#include "data/files_state.h"
#include "data/ini_builtins.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// One message for each kind of access, chosen by the caller of OpenFile.
constexpr const char* kNoFileRead = "Trying to read from undefined INI file";
constexpr const char* kNoFileWrite = "Trying to write to undefined INI file";
constexpr const char* kNoFileChange = "Trying to change undefined INI file";

// The open file, or null after reporting the message. Callers test for null and then do nothing
// more. The pointer is borrowed from g_Files and ends when the file is closed or replaced.
IniFile* OpenFile(const char* message)
{
    if (!g_Files.ini) Error_Report("%s", message);
    return g_Files.ini.get();
}

// Writes out (when changed and named) and frees the open file; its text.
std::string CloseOpenFile()
{
    if (!g_Files.ini) return std::string();
    // The text has to be taken before the reset, which destroys the object it comes from.
    std::string text = g_Files.ini->Serialise();
    g_Files.ini.reset();
    return text;
}

// A number as ini_write_real stores it: "%f", six decimals, every digit of the whole part kept.
std::string RealText(double x)
{
    // Large enough for any double: the greatest has 309 digits before the point, and sign, point,
    // six decimals and the final zero bring that to 318.
    char text[400];
    // Small values lose digits: 0.1 is stored as "0.100000", but 0.0000001 as "0.000000", which
    // reads back as 0.
    std::snprintf(text, sizeof text, "%f", x);
    return text;
}

// Reads the leading number and ignores the rest: "12abc" gives 12, and text that starts with no
// number gives 0.
double ValueToReal(const char* text) { return std::strtod(text, nullptr); }

void F_IniOpen(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Ini_Open(Arg_GetString(argc, args, 0)); }

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = argc > 0 ? Arg_GetString(argc, args, 0) : "";  // a string without text reads as ""
    // The file open until now is closed as ini_close would do it, but its text is discarded.
    CloseOpenFile();
    // Made from the text alone; no file name is passed, unlike in Ini_Open.
    g_Files.ini = std::make_unique<IniFile>(text);
}

// Closing with nothing open is no error: it gives an empty text, as CloseOpenFile does not go
// through OpenFile.
void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*) { File_ResultText(result, CloseOpenFile()); }

void F_IniReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    const char* key = Arg_GetString(argc, args, 1);
    IniFile* ini = OpenFile(kNoFileRead);
    // The result stays as it came in; the default is not used without an open file, whereas
    // ini_read_real does return its default then.
    if (!ini) return;
    // A key that is present wins even if its value is empty; the default is only for a missing
    // key.
    if (const IniEntry* e = ini->FindKey(section, key)) {
        File_ResultText(result, e->value);
        return;
    }
    // The default may be of another kind than string, so it is converted, and only when needed.
    // The new text belongs to this function and is freed once the result is set.
    char* text = argc > 2 ? RValue_ToNewText(&args[2]) : nullptr;
    File_ResultText(result, text ? text : "");
    MemoryManager_Free(text);
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultReal(result, Ini_ReadReal(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetReal(argc, args, 2)));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    const char* key = Arg_GetString(argc, args, 1);
    const char* value = Arg_GetString(argc, args, 2);
    if (IniFile* ini = OpenFile(kNoFileWrite)) ini->SetValue(section, key, value);
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Ini_WriteReal(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetReal(argc, args, 2));
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    const char* key = Arg_GetString(argc, args, 1);
    // Without an open file the result is left alone rather than set to false.
    if (IniFile* ini = OpenFile(kNoFileRead)) File_ResultBool(result, ini->FindKey(section, key) != nullptr);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    if (IniFile* ini = OpenFile(kNoFileRead)) File_ResultBool(result, ini->FindSection(section) != nullptr);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    const char* key = Arg_GetString(argc, args, 1);
    if (IniFile* ini = OpenFile(kNoFileChange)) ini->DeleteKey(section, key);
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* section = Arg_GetString(argc, args, 0);
    if (IniFile* ini = OpenFile(kNoFileChange)) ini->DeleteSection(section);
}

}  // namespace

void Ini_Open(const char* name)
{
    // Returns before the close, so a null or empty name leaves the current file open.
    if (!name || !*name) return;
    // Needed before the assignment below, which would run IniFile::Open first and free the old
    // file after it. Reopening the same name could then read the file before its changes were
    // written.
    CloseOpenFile();
    g_Files.ini = IniFile::Open(name);
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue)
{
    IniFile* ini = OpenFile(kNoFileRead);
    if (!ini) return defaultValue;
    // Compiled code calls this directly and may pass null, which is taken as an empty name.
    const IniEntry* e = ini->FindKey(section ? section : "", key ? key : "");
    // The default covers a missing key, not an unreadable number: a key holding "abc" gives 0.
    return e ? ValueToReal(e->value.c_str()) : defaultValue;
}

void Ini_WriteReal(const char* section, const char* key, double value)
{
    // The number is stored as text by RealText, so a later read gives it back rounded to six
    // decimals.
    if (IniFile* ini = OpenFile(kNoFileWrite)) ini->SetValue(section ? section : "", key ? key : "", RealText(value));
}

void Ini_RegisterBuiltins()
{
    static const FileBuiltinRow kRows[] = {
        {"ini_open_from_string", F_IniOpenFromString, 1},
        {"ini_open", F_IniOpen, 1},
        {"ini_close", F_IniClose, 0},
        {"ini_read_string", F_IniReadString, 3},
        {"ini_read_real", F_IniReadReal, 3},
        {"ini_write_string", F_IniWriteString, 3},
        {"ini_write_real", F_IniWriteReal, 3},
        {"ini_key_exists", F_IniKeyExists, 2},
        {"ini_section_exists", F_IniSectionExists, 1},
        {"ini_key_delete", F_IniKeyDelete, 2},
        {"ini_section_delete", F_IniSectionDelete, 1},
    };
    File_AddRows(kRows);
}
