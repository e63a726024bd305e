// Files worked on in memory: opened whole into a buffer, written back whole on close.
#include "data/load_save_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "data/file_paths.h"

namespace {

// Gives stream-style access to a file held in one buffer. Opening fills the buffer and sets the
// cursor, the calls in between move that shared cursor, and closing saves the buffer if the handle
// is writable. Nothing reaches the disk before the close, so a writable handle that is never
// closed loses its changes.
bool Has(const char* mode, char letter) { return mode && std::strchr(mode, letter) != nullptr; }

}  // namespace

LoadSaveFile* LoadSaveFOpen_Open(const std::string& path, const char* mode)
{
    if (path.empty()) return nullptr;
    LoadSaveFile* file = nullptr;
    if (Has(mode, 'r') || Has(mode, 'a')) {
        std::string bytes;
        // The bundle is tried first, so a bundled file hides a save-area file found under the same
        // path.
        if (LoadSave_ReadBundleFile(path.c_str(), &bytes) || LoadSave_ReadSaveFile(path.c_str(), &bytes)) {
            file = new LoadSaveFile;
            file->buffer.WriteBytes(bytes.data(), 1, static_cast<int64_t>(bytes.size()));
            // WriteBytes left the cursor behind the loaded bytes, so it goes back to the start for
            // reading.
            file->buffer.position = 0;
            const bool bom = bytes.size() > 2 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
            if (Has(mode, 't') && bom) file->buffer.position = 3;
        }
    }
    if (Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+')) {
        // Appending overrides the start position chosen above, including the 3 set for a
        // byte-order mark.
        if (file && Has(mode, 'a')) file->buffer.position = file->buffer.size;
        // Reached with "w" alone, or when the read found no file: "r+" on a missing path gives an
        // empty writable handle.
        if (!file) file = new LoadSaveFile;
        file->name = path;
        file->writable = true;
    }
    if (file) file->textMode = Has(mode, 't');
    return file;
}

bool LoadSaveFOpen_Close(LoadSaveFile* file)
{
    if (!file) return true;
    bool ok = true;
    // The handle is freed below whether or not the save succeeds, so it must not be used again
    // after a false result.
    if (file->writable && !file->name.empty()) ok = file->buffer.Save(file->name.c_str(), 0, file->buffer.usedSize);
    delete file;
    return ok;
}

size_t LoadSaveFOpen_Read(void* destination, size_t size, size_t count, LoadSaveFile* file)
{
    return static_cast<size_t>(file->buffer.ReadBytes(destination, static_cast<int64_t>(size), static_cast<int64_t>(count)));
}

size_t LoadSaveFOpen_Write(const void* source, size_t size, size_t count, LoadSaveFile* file)
{
    return static_cast<size_t>(file->buffer.WriteBytes(source, static_cast<int64_t>(size), static_cast<int64_t>(count)));
}

int LoadSaveFOpen_GetChar(LoadSaveFile* file)
{
    IBuffer& b = file->buffer;
    if (b.position >= b.size) {
        // Stopping at INT32_MAX keeps the increment from overflowing. A stored 0xFF byte returns
        // the same value as the end marker, so callers must check LoadSaveFOpen_Eof before the
        // call to tell them apart.
        if (b.position < INT32_MAX) ++b.position;
        return 0xFF;
    }
    return b.data[b.position++];
}

int LoadSaveFOpen_ReadReal(LoadSaveFile* file, double* out)
{
    IBuffer& b = file->buffer;
    *out = 0;
    while (b.position < b.size && std::isspace(b.data[b.position])) ++b.position;
    if (b.position >= b.size) return 0;
    // A number holds no blank, so the bytes up to the next blank (or the end) are all strtod can use.
    int32_t end = b.position;
    while (end < b.size && b.data[end] != 0 && !std::isspace(b.data[end])) ++end;
    // The copy supplies the terminator strtod needs, which the buffer does not promise. With "
    // 12.5abc" the token is "12.5abc", strtod uses 4 characters, and the cursor stops at the "a";
    // the skipped blanks are not counted in the 4.
    const std::string token(reinterpret_cast<const char*>(b.data + b.position), static_cast<size_t>(end - b.position));
    char* stop = nullptr;
    const double x = std::strtod(token.c_str(), &stop);
    const auto used = static_cast<int>(stop - token.c_str());
    // Without a number the cursor stays behind the skipped blanks; it is not put back.
    if (used == 0) return 0;
    *out = x;
    b.position += used;
    return used;
}

size_t LoadSaveFOpen_WriteText(LoadSaveFile* file, const char* text)
{
    if (!text || !*text) return 0;
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The p == text test comes first so that p[-1] is never read before the text. "a\nb" goes
        // out as 4 bytes, while an existing CR LF pair stays as it is.
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return LoadSaveFOpen_Write(out.data(), 1, out.size(), file);
}

int64_t LoadSaveFOpen_Seek(LoadSaveFile* file, int64_t offset, int origin)
{
    // Clamped rather than cut to 32 bits: an offset of 4294967296 becomes INT32_MAX, where a plain
    // cast would give 0.
    const auto o = static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, offset)));
    return file->buffer.Seek(origin, o);
}

int64_t LoadSaveFOpen_Tell(const LoadSaveFile* file) { return file->buffer.position; }
int64_t LoadSaveFOpen_Size(const LoadSaveFile* file) { return file->buffer.size; }
bool LoadSaveFOpen_Eof(const LoadSaveFile* file) { return file->buffer.position >= file->buffer.size; }

bool LoadSaveFOpen_Eoln(const LoadSaveFile* file)
{
    const IBuffer& b = file->buffer;
    // The end test must come first, since it keeps the index inside the buffer.
    return b.position >= b.size || b.data[b.position] == '\r' || b.data[b.position] == '\n';
}
