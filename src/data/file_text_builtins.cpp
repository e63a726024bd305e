// The file_bin_* and file_text_* built-ins: two tables of 31 handles over files worked on in
// memory.
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/ref_string.h"
#include "data/file_builtins.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "data/load_save_file.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Passed to Error_Report as the format itself, so this text must not contain a percent sign.
constexpr const char* kNoSlot = "Cannot open another file (maximum exceeded).";

// ---- binary files ----------------------------------------------------------------------------------

BinaryFileSlot* OpenBinary(int argc, RValue* args, const char* message)
{
    // Handles are table indices from 1 up; index 0 is never handed out. A handle outside the table
    // or of a closed slot reports the caller's message and gives null, and the callers then return
    // without touching their result.
    const int32_t n = Arg_GetInt32(argc, args, 0);
    if (n >= 1 && n < FILE_TABLE_SLOTS && g_Files.binary[static_cast<size_t>(n)].open) return &g_Files.binary[static_cast<size_t>(n)];
    Error_Report("%s", message);
    return nullptr;
}

// The path a file_bin_open or read of a name uses: the save area's copy, else the bundle's, else a
// new file in the save area.
std::string PathForOpen(const char* name)
{
    // Existence is tested through the same mapping that then supplies the path, so the file found
    // is the file opened. The last line is reached when neither place has the file.
    if (LoadSave_SaveFileExists(name)) return LoadSave_GetSavePath(name);
    if (File_ExistsInGameFolder(name)) return LoadSave_GetBundlePath(name);
    return LoadSave_GetSavePath(name);
}

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failure is the starting value, so each early return below leaves -1 for the script.
    File_ResultReal(result, -1);
    const char* name = Arg_GetString(argc, args, 0);
    const int32_t mode = Arg_GetInt32(argc, args, 1);
    int slot = 1;
    while (slot < FILE_TABLE_SLOTS && g_Files.binary[static_cast<size_t>(slot)].open) ++slot;
    // The search ran past the last slot, so every handle from 1 up is in use.
    if (slot == FILE_TABLE_SLOTS) {
        Error_Report(kNoSlot);
        return;
    }
    BinaryFileSlot& s = g_Files.binary[static_cast<size_t>(slot)];
    // A free slot is emptied before use so that nothing of an earlier file stays in it. It remains
    // free until open is set at the end, which is why a failed open needs no undoing.
    delete s.file;
    s = BinaryFileSlot{};
    const std::string path = PathForOpen(name);
    // Only the writing modes make folders; opening to read leaves the disk as it is.
    if (mode != 0) File_CreateParentFolder(path);
    s.file = LoadSaveFOpen_Open(path, mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (!s.file) {
        OutputConsole->Output("Error opening binary file %s\n", name);
        return;
    }
    // The path is kept for file_bin_rewrite, which opens the file again by it, and the mode for
    // the read and write checks.
    s.path = path;
    s.mode = mode;
    s.open = true;
    File_ResultReal(result, slot);
}

// Closes the file and opens the same path anew for writing. The mode becomes 1, so
// file_bin_read_byte reports an error on this handle from then on, even if it was opened for
// reading.
void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BinaryFileSlot* s = OpenBinary(argc, args, "Trying to rewrite unopened file.");
    if (!s) return;
    LoadSaveFOpen_Close(s->file);
    s->file = LoadSaveFOpen_Open(s->path, "wb+");
    s->mode = 1;
    // When the file cannot be opened again the slot becomes free, and the script's handle is no
    // longer valid.
    s->open = s->file != nullptr;
}

void F_FileBinClose(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BinaryFileSlot* s = OpenBinary(argc, args, "Trying to close unopened file.");
    if (!s) return;
    // The slot is emptied right after the close so that no pointer to the closed file remains;
    // closing the same handle again reports an unopened file.
    LoadSaveFOpen_Close(s->file);
    *s = BinaryFileSlot{};
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (BinaryFileSlot* s = OpenBinary(argc, args, "File is not opened.")) File_ResultReal(result, LoadSaveFOpen_Tell(s->file));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BinaryFileSlot* s = OpenBinary(argc, args, "File is not opened.");
    if (!s) return;
    // The size is the position reached by seeking to the end (origin 2, as in C's fseek). The old
    // position is put back afterwards, so asking for the size does not disturb reading or writing.
    const int64_t at = LoadSaveFOpen_Tell(s->file);
    const int64_t size = LoadSaveFOpen_Seek(s->file, 0, 2);
    LoadSaveFOpen_Seek(s->file, at, 0);
    File_ResultReal(result, static_cast<double>(size));
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Origin 0 counts from the start of the file, so the script's number is an absolute position.
    if (BinaryFileSlot* s = OpenBinary(argc, args, "File is not opened.")) LoadSaveFOpen_Seek(s->file, Arg_GetInt32(argc, args, 1), 0);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BinaryFileSlot* s = OpenBinary(argc, args, "File is not opened.");
    if (!s) return;
    uint8_t byte = 0;
    // A file in mode 1 fails without being read. There and at the end of the file the script gets
    // 0 along with the error, so the result alone does not tell a failure from a zero byte.
    if (s->mode == 1 || LoadSaveFOpen_Read(&byte, 1, 1, s->file) != 1) {
        File_ResultReal(result, 0);
        Error_Report("Error reading byte.");
        return;
    }
    File_ResultReal(result, byte);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BinaryFileSlot* s = OpenBinary(argc, args, "File is not opened.");
    // Writing to a file opened in mode 0 is ignored without a message.
    if (!s || s->mode == 0) return;
    // Only the low 8 bits are kept: 300 writes 44, 256 writes 0 and -1 writes 255.
    const auto byte = static_cast<uint8_t>(Arg_GetInt32(argc, args, 1));
    LoadSaveFOpen_Write(&byte, 1, 1, s->file);
}

// ---- text files ------------------------------------------------------------------------------------

// The first free text slot, or 0 after the report.
int FreeTextSlot()
{
    // Finds a slot without reserving it; it stays free until TakeTextSlot sets its state. An open
    // that fails in between has nothing to give back.
    for (int n = 1; n < FILE_TABLE_SLOTS; ++n)
        if (g_Files.text[static_cast<size_t>(n)].state == TEXT_FILE_FREE) return n;
    Error_Report(kNoSlot);
    return 0;
}

// Puts an opened file in a slot; the result is the slot, or -1 (with the failure line) for none.
void TakeTextSlot(RValue& result, int slot, LoadSaveFile* file, const std::string& path, TextFileState state)
{
    // The -1 comes from the caller, which must set it beforehand. The slot is left untouched and
    // so stays free.
    if (!file) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    TextFileSlot& s = g_Files.text[static_cast<size_t>(slot)];
    delete s.file;
    s.path = path;
    // From here the slot holds the file until file_text_close closes it.
    s.file = file;
    s.state = state;
    File_ResultReal(result, slot);
}

// The state must match exactly, so a handle opened for reading is turned down by the write
// built-ins and the other way round. The caller supplies the message and must stop on null.
TextFileSlot* TextSlot(int argc, RValue* args, TextFileState state, const char* message)
{
    const int32_t n = Arg_GetInt32(argc, args, 0);
    if (n >= 1 && n < FILE_TABLE_SLOTS && g_Files.text[static_cast<size_t>(n)].state == state) return &g_Files.text[static_cast<size_t>(n)];
    Error_Report("%s", message);
    return nullptr;
}
TextFileSlot* ReadSlot(int argc, RValue* args) { return TextSlot(argc, args, TEXT_FILE_READ, "File is not opened for reading."); }
TextFileSlot* WriteSlot(int argc, RValue* args) { return TextSlot(argc, args, TEXT_FILE_WRITE, "File not opened for writing."); }

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultReal(result, -1);
    const char* name = Arg_GetString(argc, args, 0);
    const int slot = FreeTextSlot();
    if (slot == 0) return;
    // Stays empty when neither the save area nor the bundle has the file; nothing is created for
    // reading.
    std::string path;
    if (LoadSave_SaveFileExists(name)) path = LoadSave_GetSavePath(name);
    else if (File_ExistsInGameFolder(name)) path = LoadSave_GetBundlePath(name);
    if (path.empty()) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    TakeTextSlot(result, slot, LoadSaveFOpen_Open(path, "rt"), path, TEXT_FILE_READ);
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultReal(result, -1);
    const char* name = Arg_GetString(argc, args, 0);
    const int slot = FreeTextSlot();
    if (slot == 0) return;
    const std::string path = LoadSave_GetSavePath(name);
    File_CreateParentFolder(path);
    // A refused name has no path, so the failure line then shows the name the script gave.
    TakeTextSlot(result, slot, LoadSaveFOpen_Open(path, "w"), path.empty() ? name : path, TEXT_FILE_WRITE);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultReal(result, -1);
    const char* name = Arg_GetString(argc, args, 0);
    const int slot = FreeTextSlot();
    if (slot == 0) return;
    const std::string path = LoadSave_GetSavePath(name);
    std::string bytes;
    // The copy is made only when the save area has no file yet; otherwise it would overwrite what
    // earlier appends wrote. The write is given the full path, and a path already inside the save
    // area maps to itself.
    if (!path.empty() && !LoadSave_FileExists(path) && File_ExistsInGameFolder(name) && LoadSave_ReadBundleFile(name, &bytes))
        LoadSave_WriteSaveFile(path.c_str(), bytes.data(), bytes.size());  // appending starts from the bundle's copy
    File_CreateParentFolder(path);
    TakeTextSlot(result, slot, LoadSaveFOpen_Open(path, "a+"), path.empty() ? name : path, TEXT_FILE_WRITE);
}

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultReal(result, -1);
    // The type is tested first because the argument is read as a text below; a number gives -1 and
    // a message.
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        OutputConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int slot = FreeTextSlot();
    if (slot == 0) return;
    const char* text = RValue_GetCString(&args[0]);
    auto* file = new LoadSaveFile;
    // The length leaves out the closing zero, so the script does not read it as part of the text.
    file->buffer.WriteBytes(text, 1, static_cast<int64_t>(std::strlen(text)));
    // Writing moved the position to the end; reading has to begin at the start. The path given to
    // the slot below is only a label, since no file on disk is involved.
    file->buffer.position = 0;
    TakeTextSlot(result, slot, file, "FileFromString", TEXT_FILE_READ);
}

void F_FileTextClose(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Checks the handle itself instead of using TextSlot, because a file open for reading and one
    // open for writing are both closed here. A number outside the table is an error, while a slot
    // already free is passed over silently.
    const int32_t n = Arg_GetInt32(argc, args, 0);
    if (n < 1 || n >= FILE_TABLE_SLOTS) {
        Error_Report("Trying to close text file that has not been opened.");
        return;
    }
    TextFileSlot& s = g_Files.text[static_cast<size_t>(n)];
    if (s.state == TEXT_FILE_FREE) return;
    LoadSaveFOpen_Close(s.file);
    s = TextFileSlot{};
}

// Gives the rest of the current line and stops before its end. In "ab\r\ncd" the first call gives
// "ab" and further calls give "" until file_text_readln moves past the line end.
void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextFileSlot* s = ReadSlot(argc, args);
    if (!s) return;
    std::string line;
    while (!LoadSaveFOpen_Eof(s->file)) {
        const int c = LoadSaveFOpen_GetChar(s->file);
        if (c == '\r' || c == '\n') {
            LoadSaveFOpen_Seek(s->file, -1, 1);  // the line end stays unread
            break;
        }
        // A character of value 0xFF is read past but left out of the result.
        if (c != 0xFF) line += static_cast<char>(c);
    }
    File_ResultText(result, line);
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextFileSlot* s = ReadSlot(argc, args);
    if (!s) return;
    // Starts at 0 so that the result is defined even if the read stores no number.
    double x = 0;
    LoadSaveFOpen_ReadReal(s->file, &x);
    File_ResultReal(result, x);
}

// Unlike file_text_read_string this takes the line end too and returns it: after "ab" was read
// from "ab\r\ncd" it gives "\r\n". A last line without "\n" ends with the file.
void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextFileSlot* s = ReadSlot(argc, args);
    if (!s) return;
    std::string line;
    while (!LoadSaveFOpen_Eof(s->file)) {
        const int c = LoadSaveFOpen_GetChar(s->file);
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    File_ResultText(result, line);
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TextFileSlot* s = ReadSlot(argc, args)) File_ResultBool(result, LoadSaveFOpen_Eof(s->file));
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TextFileSlot* s = ReadSlot(argc, args)) File_ResultBool(result, LoadSaveFOpen_Eoln(s->file));
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Adds no line end; the script writes one with file_text_writeln.
    if (TextFileSlot* s = WriteSlot(argc, args)) LoadSaveFOpen_WriteText(s->file, Arg_GetString(argc, args, 1));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    TextFileSlot* s = WriteSlot(argc, args);
    if (!s) return;
    char text[64];
    // "%g" keeps six significant digits: 3.14159265 is written as "3.14159 " and 1234567 as
    // "1.23457e+06 ". The space after it separates numbers written one after another.
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(argc, args, 1));
    LoadSaveFOpen_WriteText(s->file, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The line end is the same two characters on every platform. file_text_read_string stops at
    // the first of them and file_text_readln reads through the second.
    if (TextFileSlot* s = WriteSlot(argc, args)) LoadSaveFOpen_WriteText(s->file, "\r\n");
}

}  // namespace

void FileHandles_RegisterBuiltins()
{
    // The tables are emptied before any handle can be given out, so each slot starts free.
    Files_ClearTables();
    // The order of the rows is the order of registration. Each count has to cover the arguments
    // its routine reads: file_bin_seek takes the handle and a position, hence 2.
    static const FileBuiltinRow kRows[] = {
        {"file_bin_open", F_FileBinOpen, 2},
        {"file_bin_rewrite", F_FileBinRewrite, 1},
        {"file_bin_close", F_FileBinClose, 1},
        {"file_bin_position", F_FileBinPosition, 1},
        {"file_bin_size", F_FileBinSize, 1},
        {"file_bin_seek", F_FileBinSeek, 2},
        {"file_bin_read_byte", F_FileBinReadByte, 1},
        {"file_bin_write_byte", F_FileBinWriteByte, 2},
        {"file_text_open_from_string", F_FileTextOpenFromString, 1},
        {"file_text_open_read", F_FileTextOpenRead, 1},
        {"file_text_open_write", F_FileTextOpenWrite, 1},
        {"file_text_open_append", F_FileTextOpenAppend, 1},
        {"file_text_close", F_FileTextClose, 1},
        {"file_text_read_string", F_FileTextReadString, 1},
        {"file_text_read_real", F_FileTextReadReal, 1},
        {"file_text_readln", F_FileTextReadln, 1},
        {"file_text_eof", F_FileTextEof, 1},
        {"file_text_eoln", F_FileTextEoln, 1},
        {"file_text_write_string", F_FileTextWriteString, 2},
        {"file_text_write_real", F_FileTextWriteReal, 2},
        {"file_text_writeln", F_FileTextWriteln, 1},
    };
    File_AddRows(kRows);
}
