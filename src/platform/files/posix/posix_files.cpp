// Files and folders on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/files/files.h"

namespace {

// Does file and folder work directly through POSIX calls, with failures told by the return value.
// Whole-file reads share one loop that takes over the descriptor and closes it on every path.
// Atomic writes run Open, Write and Commit in that order on a temporary file, and Discard cleans
// up after a failure or an abandoned writer. Status queries and folder listings build their
// results in one helper, which needs the name because the hidden bit comes from it and not from
// the stat data.
FileStatus StatusOf(const struct stat& st, const std::string& name)
{
    FileStatus s;
    s.exists = true;
    s.folder = S_ISDIR(st.st_mode);
    s.regular = S_ISREG(st.st_mode);
    if (s.folder) s.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (s.regular) s.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    else s.attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (!(st.st_mode & S_IWUSR)) s.attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.') s.attributes |= FILE_ATTRIBUTE_HIDDEN;
    return s;
}

std::string LastName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads errno, so it must be called before anything else can overwrite the failing call's reason.
std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// One write may take fewer bytes than asked: if 4 of 10 are taken, p moves on by 4 and the loop
// goes round for the other 6. A call interrupted by a signal is simply repeated.
bool WriteAll(int fd, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileStatus Files_Stat(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return FileStatus{};
    return StatusOf(st, LastName(path));
}

std::FILE* Files_Open(const std::string& path, const char* mode)
{
    if (path.empty()) return nullptr;
    // "rb" becomes "rbe"; the added letter asks for close-on-exec, so programs started later do
    // not inherit the file.
    const std::string m = std::string(mode) + "e";
    return std::fopen(path.c_str(), m.c_str());
}

namespace {

// Reads an open file whole and closes it: false on a folder or a read error (errno then tells).
bool ReadAndClose(int fd, std::string* bytes)
{
    struct stat st;
    bytes->clear();
    if (fstat(fd, &st) == 0) {
        // Opening a folder read-only succeeds, so it has to be caught here. errno is set after the
        // close, which could change it.
        if (S_ISDIR(st.st_mode)) {
            close(fd);
            errno = EISDIR;
            return false;
        }
        // The size is only a hint that spares reallocations; the loop reads until read gives 0, so
        // a file that grows or reports size 0 is still read to its end.
        if (S_ISREG(st.st_mode) && st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
    }
    char chunk[32768];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        bytes->append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

}  // namespace

bool Files_ReadWhole(const std::string& path, std::string* bytes)
{
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && ReadAndClose(fd, bytes);
}

FileRead Files_ReadIfFile(const std::string& path, std::string* bytes)
{
    bytes->clear();
    if (path.empty()) return FileRead::kNoFile;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means a leading part of the path is not a folder, so no file can be there
        // either.
        if (error == ENOENT || error == ENOTDIR) return FileRead::kNoFile;
        // Refused for another reason (permissions, limits): whether a file is there decides.
        const FileStatus s = Files_Stat(path);
        // Files_Stat may have changed errno; the caller is promised the reason the open failed.
        errno = error;
        return s.exists && !s.folder ? FileRead::kFailed : FileRead::kNoFile;
    }
    if (ReadAndClose(fd, bytes)) return FileRead::kDone;
    const int error = errno;
    // A read that fails midway leaves the earlier chunks behind, and the bytes must be empty
    // unless the result is kDone.
    bytes->clear();
    errno = error;
    return error == EISDIR ? FileRead::kNoFile : FileRead::kFailed;
}

FileReader::~FileReader() { Close(); }

FileReader::FileReader(FileReader&& other) noexcept : fd_(other.fd_), size_(other.size_)
{
    // The source must give up the descriptor, or both destructors would close the same number,
    // which may belong to another file by then.
    other.fd_ = -1;
    other.size_ = 0;
}

FileReader& FileReader::operator=(FileReader&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

void FileReader::Close()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool FileReader::Open(const std::string& path)
{
    Close();
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The check is made on the open descriptor, not the path, so the file checked is the one read
    // even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

size_t FileReader::ReadAt(uint64_t offset, void* out, size_t count) const
{
    size_t done = 0;
    while (fd_ >= 0 && done < count) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads do not
        // depend on each other. A short read goes on from where it stopped: 60 of 100 bytes leads
        // to a call for 40 at offset + 60.
        const ssize_t n = pread(fd_, static_cast<uint8_t*>(out) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

// Works in any state: an empty temp_ means there is no file to remove, and the fields are reset so
// that a second call does nothing.
void AtomicFileWriter::Discard()
{
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty()) unlink(temp_.c_str());
    fd_ = -1;
    temp_.clear();
}

bool AtomicFileWriter::Open(const std::string& path, std::string* error)
{
    Discard();
    path_ = path;
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkostemp overwrites the X's in this string with the name it picked.
    std::string temp = path + ".XXXXXX";
    fd_ = mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *error = SystemError("cannot create a temporary file");
        return false;
    }
    // Set only once the file exists, so Discard never unlinks a name this writer did not create.
    temp_ = temp;
    struct stat old;
    // mkostemp makes the file with mode 0600, so the wanted mode must be set explicitly. The mask
    // drops the file type bits: 0100644 & 07777 is 0644.
    const mode_t mode = (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777) : 0644;
    (void)fchmod(fd_, mode);  // the permissions are a courtesy; the data is what counts
    return true;
}

bool AtomicFileWriter::Write(const void* bytes, size_t count, std::string* error)
{
    if (fd_ < 0) return false;
    if (count == 0 || WriteAll(fd_, bytes, count)) return true;
    *error = SystemError("write failed");
    // The writer is closed from here on, so later calls to Write and Commit return false and a
    // partial file cannot be renamed into place.
    Discard();
    return false;
}

bool AtomicFileWriter::Commit(bool flush, std::string* error)
{
    if (fd_ < 0) return false;
    bool ok = true;
    // The flush has to come before the rename, or a crash could leave the path naming data that
    // never reached the disk.
    if (flush && fsync(fd_) != 0) {
        *error = SystemError("flush failed");
        ok = false;
    }
    const int fd = fd_;
    // Cleared before the close so that Discard cannot close the same number again. The close runs
    // even after a failed flush, and "&& ok" keeps the first error's text.
    fd_ = -1;
    if (close(fd) != 0 && ok) {
        *error = SystemError("close failed");
        ok = false;
    }
    if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
        *error = SystemError("rename failed");
        ok = false;
    }
    if (ok) temp_.clear();  // it is the file now
    Discard();
    return ok;
}

bool Files_WriteAtomic(const std::string& path, const void* bytes, size_t count, std::string* error, bool flush)
{
    AtomicFileWriter writer;
    return writer.Open(path, error) && writer.Write(bytes, count, error) && writer.Commit(flush, error);
}

bool Files_CreateFolder(const std::string& path)
{
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0755) == 0) return true;
    // mkdir also fails when the name is taken; a folder there counts as success, a file does not.
    return Files_Stat(path).folder;
}

bool Files_DeleteFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool Files_Rename(const std::string& from, const std::string& to)
{
    return !from.empty() && !to.empty() && rename(from.c_str(), to.c_str()) == 0;
}

bool Files_DeleteTree(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is unlinked below and its target's
    // contents stay untouched.
    if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    bool ok = true;
    while (ok) {
        const dirent* e = readdir(dir);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // A failure ends the loop, but the folder handle is still closed, and rmdir is then not
        // tried.
        ok = Files_DeleteTree(path + "/" + e->d_name);
    }
    closedir(dir);
    return ok && rmdir(path.c_str()) == 0;
}

bool Files_ListFolder(const std::string& path, std::vector<FolderEntry>* entries)
{
    DIR* dir = path.empty() ? nullptr : opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        const std::string full = path + "/" + e->d_name;
        // A dangling link fails stat, so lstat describes the link itself, which is neither folder
        // nor regular. An entry that vanished since it was listed fails both and is left out.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        entries->push_back(FolderEntry{e->d_name, StatusOf(st, e->d_name)});
    }
    closedir(dir);
    return true;
}

std::string Files_ResolvedPath(const std::string& path)
{
    if (path.empty() || path[0] != '/') return std::string();
    // The components still to walk; a link's target is put in front of them, so it is resolved
    // before the rest of the path.
    std::deque<std::string> todo;
    auto push = [&todo](const std::string& p, bool front) {
        std::deque<std::string> parts;
        size_t start = 0;
        while (start <= p.size()) {
            const size_t slash = p.find('/', start);
            const size_t end = slash == std::string::npos ? p.size() : slash;
            // Empty parts are dropped: "/a//b/" gives "a" and "b".
            if (end > start) parts.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        if (front) todo.insert(todo.begin(), parts.begin(), parts.end());
        else todo.insert(todo.end(), parts.begin(), parts.end());
    };
    push(path, false);
    std::string resolved;  // "" stands for "/"
    bool missing = false;  // a component did not exist: the rest is kept as written
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // Links before this point are already replaced, so cutting the last part gives the
            // real parent: "/a/b" becomes "/a", "/a" becomes "", and "" stays as it is.
            const size_t slash = resolved.find_last_of('/');
            resolved.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        const std::string next = resolved + "/" + part;
        struct stat st;
        if (missing || lstat(next.c_str(), &st) != 0) {
            missing = true;
            resolved = next;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = next;
            continue;
        }
        // Counts every link met along the path, so a loop ends at the 41st, and so does a longer
        // chain without a loop.
        if (++links > 40) return std::string();
        // One byte more than the expected length makes truncation visible: an 11-byte target gets
        // 12 bytes, and a result of 12 means it may have been cut, so it is refused.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(next.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return std::string();
        const std::string link(target.data(), static_cast<size_t>(n));
        // A relative target starts from the link's own folder, which resolved still holds since
        // the link was not added. For "/a/l" pointing to "../b", resolved is "/a" and the walk
        // ends at "/b".
        if (!link.empty() && link[0] == '/') resolved.clear();
        push(link, true);
    }
    return resolved.empty() ? "/" : resolved;
}

bool Files_MatchName(const char* pattern, const char* name)
{
    // fnmatch would insist on a dot, so a name such as "README" would not match without this.
    if (std::strcmp(pattern, "*.*") == 0) pattern = "*";
    return fnmatch(pattern, name, FNM_CASEFOLD) == 0;
}
