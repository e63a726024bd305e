#pragma once
// Files and folders of the local file system by UTF-8 path: what the file layer of the data
// subsystem asks of the operating system. Paths are used as given (callers map script names to
// full paths first). Symbolic links are followed unless a routine says otherwise.
//
// Back end: platform/files/posix.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Attribute bits as the file built-ins use them.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 1;    // the owner may not write it
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 2;      // its name begins with "."
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 4;      // a device, socket or pipe
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 16;  // a folder
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 32;    // a regular file

struct FileStatus {
    bool exists = false;
    bool folder = false;
    bool regular = false;
    uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
};
FileStatus Files_Stat(const std::string& path);

// fopen with the close-on-exec flag; null on failure.
std::FILE* Files_Open(const std::string& path, const char* mode);

// Reads the whole file into *bytes (which a std::string keeps followed by a 0 byte). False when it
// cannot be opened or read.
bool Files_ReadWhole(const std::string& path, std::string* bytes);

// Reads the whole file at a path when one is there, with one open for the question and the read:
// kNoFile when nothing or a folder is there (as Files_Stat tells), kFailed when something else is
// there that cannot be opened or read (errno tells why), else kDone. Bytes are empty unless kDone.
enum class FileRead { kDone, kNoFile, kFailed };
FileRead Files_ReadIfFile(const std::string& path, std::string* bytes);

// A regular file opened to be read at any offset: each read is one call to the system and maps no
// page of the file. For a large file of which a few scattered pieces are read (a font's glyphs):
// a mapping's first read of each page costs a page fault, which on some systems costs many times
// such a read. The reader keeps the file open while it lives; a file replaced by renaming keeps
// its old bytes for it.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens path; false, with the reader closed, when it cannot be opened or is not a regular file.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // Reads up to `count` bytes at `offset` into `out`: the number read, fewer at the end of the
    // file, 0 past it or on failure.
    size_t ReadAt(uint64_t offset, void* out, size_t count) const;

private:
    void Close();

    int fd_ = -1;
    uint64_t size_ = 0;
};

// Writes count bytes to a new temporary file beside path, flushes it to the disk and renames it
// over path, so that path holds either its old content or the new one, never a part. False (path
// unchanged, no temporary file left) on any failure, with the system's reason in *error. The new
// file keeps the permissions of the one it replaces (0644 for a new one); a symbolic link at path
// is replaced, not followed. `flush` false skips the flush to the disk, for files that can be made
// again (a crash may then leave the old content, or none, but never a part).
bool Files_WriteAtomic(const std::string& path, const void* bytes, size_t count, std::string* error, bool flush = true);

// The same for a file written a piece at a time, so that its bytes need never be held whole: Open
// makes the temporary file beside the path, Write appends to it, Commit flushes it (with `flush`)
// and renames it over the path. Each returns false with the system's reason in *error on failure;
// a writer that goes without a successful Commit removes its temporary file and leaves the path as
// it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool Write(const void* bytes, size_t count, std::string* error);
    bool Commit(bool flush, std::string* error);

private:
    void Discard();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
};

// One folder, no parents; true when a folder exists there afterwards.
bool Files_CreateFolder(const std::string& path);
// A file (or a symbolic link); false when it cannot be removed.
bool Files_DeleteFile(const std::string& path);
// rename(2); false on failure.
bool Files_Rename(const std::string& from, const std::string& to);
// The folder and everything in it, depth first; symbolic links are removed, never followed. Stops
// at the first entry that cannot be removed; true when the folder itself was removed.
bool Files_DeleteTree(const std::string& path);

struct FolderEntry {
    std::string name;  // without the folder
    FileStatus status;
};
// The entries of a folder other than "." and "..", in the order the system lists them; false when
// it cannot be read.
bool Files_ListFolder(const std::string& path, std::vector<FolderEntry>* entries);

// Where an absolute path really leads: every symbolic link along the part that exists is replaced
// by its target (dangling links included), "." and ".." are folded, and the part that does not
// exist is kept as written. "" for a relative path or a loop of links.
std::string Files_ResolvedPath(const std::string& path);

// Whether a file name matches a wildcard pattern ("*" any run, "?" one character, [...] a set),
// compared without regard to case, as the scripts' file searches expect; "*.*" matches every name.
bool Files_MatchName(const char* pattern, const char* name);
