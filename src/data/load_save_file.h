#pragma once
// Files read and written a piece at a time, in the manner of the C stream functions, but on a
// memory buffer: opening reads the whole file into a buffer_grow buffer of alignment 1, every read,
// write and seek works on that buffer, and closing a writable handle writes the buffer back whole
// into the save area. Used by the file_bin_* and file_text_* built-ins and by the secure ds map
// files, the game snapshot loader, PNG writing and the file digests.
//
// The buffer's position is the file position and its size the file length (it grows exactly to
// the furthest byte written); its used size is what closing writes back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/buffer.h"

struct LoadSaveFile {
    IBuffer buffer{0, BUFFER_GROW, 1};
    bool textMode = false;  // the mode letters held "t"
    bool writable = false;  // the mode letters held "w", "a" or "+"
    std::string name;       // the full path closing writes to (writable handles only)
};

// Opens a full path. The letters "r", "w", "a", "+" and "t" are looked for anywhere in the mode:
// with "r" or "a" the file is read whole (through the bundle mapping, then the save-area one; a
// full path inside either root maps to itself), and with "t" a UTF-8 byte-order mark at its start
// is skipped; with "w", "a" or "+" the handle is writable ("a" starts at the end; without a file
// read, the handle starts empty; with "w" alone it always starts empty). Null for a refused (empty)
// path and for a read of a file that does not exist.
LoadSaveFile* LoadSaveFOpen_Open(const std::string& path, const char* mode);
// Writes a writable handle back (its bytes up to the used size, through LoadSave_WriteSaveFile) and
// frees it. False when that write failed (the old file is kept); true otherwise.
bool LoadSaveFOpen_Close(LoadSaveFile* file);

// size x count bytes at the position, cut at the end; the bytes moved.
size_t LoadSaveFOpen_Read(void* destination, size_t size, size_t count, LoadSaveFile* file);
// size x count bytes at the position, growing the file (a gap left by a seek past the end reads as
// zero bytes); the bytes written.
size_t LoadSaveFOpen_Write(const void* source, size_t size, size_t count, LoadSaveFile* file);
// The byte at the position, which moves on; at or past the end the position still moves on and the
// end marker 0xFF is returned.
int LoadSaveFOpen_GetChar(LoadSaveFile* file);
// Skips blank bytes (the C isspace set), then reads a decimal number as strtod does from the bytes
// up to the end of the file; *out gets it (0 when none) and the position moves past it. Returns the
// characters the number used (0 when none).
int LoadSaveFOpen_ReadReal(LoadSaveFile* file, double* out);
// Writes the text with every LF that no CR precedes within the text written as CR LF; a null text
// counts as empty. Returns the bytes written.
size_t LoadSaveFOpen_WriteText(LoadSaveFile* file, const char* text);
// origin 0 from the start, 1 from the position, 2 back from the end (IBuffer::Seek); the new
// position.
int64_t LoadSaveFOpen_Seek(LoadSaveFile* file, int64_t offset, int origin);
int64_t LoadSaveFOpen_Tell(const LoadSaveFile* file);
int64_t LoadSaveFOpen_Size(const LoadSaveFile* file);
bool LoadSaveFOpen_Eof(const LoadSaveFile* file);
// At the end, or before a CR or an LF.
bool LoadSaveFOpen_Eoln(const LoadSaveFile* file);
