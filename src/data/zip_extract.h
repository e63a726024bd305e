#pragma once
// Zip archives (libzip) unpacked into the save area: zip_unzip and Zip_Extract.
//
// Every entry of the archive's directory is read by its name (ignoring case) a piece at a time and
// written to "<target>/<entry name>" through the save-area writer, which maps that path into the
// save area again and makes the missing folders; the file is put in place once its last piece is
// written. Entries of size 0 (folders, empty files) write nothing. An entry whose name is absolute
// or leads out of the target folder through ".." is refused, like a write the mapping refuses:
// "UNZIP: Failed to write compressed file entry :o" on the debug console, and the other entries go
// on. An archive that cannot be opened prints "Unable to open %s for decompression\n" and gives 0;
// so does an archive whose entries' sizes add up to more than the unpacking limit (a small archive
// can hold entries of gigabytes), before anything is written. Otherwise the result is the number of
// directory entries.
#include <cstddef>
#include <cstdint>
#include <string>

// Extracts the archive at a full path into the target (a full path). The first `nameSlots` entries
// also write "<target>/<name>" (at most slotSize - 1 characters and a zero) into consecutive slots
// of slotSize bytes of nameList (none when null).
int32_t Zip_Extract(const char* archivePath, const char* target, int32_t nameSlots, int32_t slotSize, char* nameList);

// The most an archive may unpack to, in bytes (the sum of its entries' sizes): 1 GiB unless set.
constexpr uint64_t kZipDefaultTotalLimit = uint64_t{1} << 30;
void Zip_SetTotalLimit(uint64_t bytes);
uint64_t Zip_TotalLimit();

// Where entries go, a piece at a time: Begin once per entry with its full path, Write for each
// piece, then End; a false from any of them fails the entry.
class ZipEntrySink {
public:
    virtual ~ZipEntrySink() = default;
    virtual bool Begin(const std::string& path) = 0;
    virtual bool Write(const void* bytes, size_t count) = 0;
    virtual bool End() = 0;
};
// The same over an archive held in memory, each entry handed to the sink; -1 when it cannot be
// opened or unpacks past the limit (the fuzz target's entry point).
int32_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* target, ZipEntrySink& sink);

// zip_unzip(archive name, folder name): the archive from the save area, else the bundle; the target
// is the save-area path of the folder.
void Zip_RegisterBuiltins();
