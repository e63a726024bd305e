#pragma once
// Zip archives (libzip) unpacked into the save area: zip_unzip and Zip_Extract.
//
// Every entry of the archive's directory is read whole, by its name (ignoring case), and written to
// "<target>/<entry name>" with LoadSave_WriteSaveFile, which maps that path into the save area again
// and makes the missing folders. Entries of size 0 (folders, empty files) write nothing. An entry
// whose name is absolute or leads out of the target folder through ".." is refused, like a write
// the mapping refuses: "UNZIP: Failed to write compressed file entry :o" on the debug console, and
// the other entries go on. An archive that cannot be opened prints "Unable to open %s for
// decompression\n" and gives 0; otherwise the result is the number of directory entries.
#include <cstddef>
#include <cstdint>
#include <string>

// Extracts the archive at a full path into the target (a full path). The first `nameSlots` entries
// also write "<target>/<name>" (at most slotSize - 1 characters and a zero) into consecutive slots
// of slotSize bytes of nameList (none when null).
int32_t Zip_Extract(const char* archivePath, const char* target, int32_t nameSlots, int32_t slotSize, char* nameList);

// Where an entry goes: the full path and its bytes; false for a failed write.
using ZipEntrySink = bool (*)(const std::string& path, const std::string& bytes, void* user);
// The same over an archive held in memory, each entry handed to the sink; -1 when it cannot be
// opened (the fuzz target's entry point).
int32_t Zip_ExtractFromMemory(const void* bytes, size_t size, const char* target, ZipEntrySink sink, void* user);

// zip_unzip(archive name, folder name): the archive from the save area, else the bundle; the target
// is the save-area path of the folder.
void Zip_RegisterBuiltins();
