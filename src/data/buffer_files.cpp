// Buffer files: a buffer's used bytes saved into the save area, and files loaded into buffers.
// A buffer file holds the raw bytes and nothing else.
#include <algorithm>
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/file_paths.h"

// Moves raw bytes between buffers and files. Save clamps its region to the used bytes: with 10
// used, offset 4 and count -1 write 6 bytes. Load reads a whole file into memory, then lets
// Buffer_CopyMemoryToBuffer apply offsets, growth and wrapping.
bool IBuffer::Save(const char* name, int32_t offset, int32_t count)
{
    offset = std::max(0, std::min(offset, usedSize - 1));
    if (count < 0) count = usedSize;
    count = std::max(0, std::min(count, usedSize - offset));
    return LoadSave_WriteSaveFile(name, data + offset, static_cast<size_t>(count));
}

bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destOffset)
{
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
    std::string bytes;
    // A save-area file hides a bundle file of the same name; if it cannot be read, the load fails
    // without trying the bundle.
    if (LoadSave_SaveFileExists(name)) {
        if (!LoadSave_ReadSaveFile(name, &bytes)) return false;
    } else if (!File_ExistsInGameFolder(name) || !LoadSave_ReadBundleFile(name, &bytes)) {
        return false;
    }
    // Returns early because the copy refuses an empty source.
    if (bytes.empty()) return true;
    if (bytes.size() > static_cast<size_t>(INT32_MAX - 4096)) return false;
    Buffer_CopyMemoryToBuffer(this, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                              std::max(sourceOffset, 0), count, type == BUFFER_WRAP ? destOffset : std::max(destOffset, 0),
                              type == BUFFER_GROW, type == BUFFER_WRAP, false);
    return true;
}
