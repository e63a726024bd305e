// The file dialogs over the file chooser.
#include "input/file_dialogs.h"

#include <unistd.h>

#include <cstring>

#include "data/file_paths.h"
#include "platform/file_chooser/file_chooser.h"

namespace {

constexpr size_t kNameBytes = 260;

// At most kNameBytes of the name, not ending inside a UTF-8 character.
std::string CutName(const char* name)
{
    std::string s = name ? name : "";
    if (s.size() <= kNameBytes) return s;
    // s[end] is the first byte left out, and it exists because s is longer than the limit. With a
    // two-byte character at bytes 259 and 260, s[260] is a continuation byte, so end steps back to
    // 259 and the whole character goes.
    size_t end = kNameBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// Splits at each bar, then pairs the parts in turn: "Text files|*.txt|All files|*.*" gives four
// parts and so two pairs.
std::vector<std::pair<std::string, std::string>> Filters(const char* filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string text = filter ? filter : "";
    if (text.empty()) return pairs;
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t bar = text.find('|', from);
        parts.push_back(text.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    // A last part without a partner is dropped, such as the empty one a trailing bar leaves.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// Keeps the process's current folder across a chooser run.
class FolderKeeper {
public:
    FolderKeeper()
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) folder_ = buffer;
    }
    ~FolderKeeper()
    {
        // An empty folder_ means getcwd failed, and then the current folder is left as it is.
        if (!folder_.empty() && chdir(folder_.c_str()) != 0) folder_.clear();
    }
    FolderKeeper(const FolderKeeper&) = delete;
    FolderKeeper& operator=(const FolderKeeper&) = delete;

private:
    std::string folder_;
};

std::optional<std::string> Run(bool save, const char* filter, const char* name, const char* folder, const char* title)
{
    FileChooserRequest request;
    request.save = save;
    request.filters = Filters(filter);
    request.name = CutName(name);
    request.folder = folder ? folder : "";
    request.title = title ? title : "";
    if (save) request.defaultExtension = FileDialog_DefaultExtension(filter);
    std::optional<std::string> chosen;
    {
        // The inner block ends the keeper's life right after the chooser, so the folder is
        // restored before the path is registered.
        FolderKeeper keep;
        chosen = FileChooser_Run(request);
    }
    // An empty path counts as a cancel, so it does not reach the access list.
    if (chosen && chosen->empty()) chosen.reset();
    if (chosen) FileAccess_AddPath(save ? FileAccessList::kWrite : FileAccessList::kRead, chosen->c_str(), false);
    return chosen;
}

}  // namespace

// The dot is sought anywhere after the first bar, so a first pattern without one falls through to
// a later pair: "All|*|Text|*.txt" gives "txt".
std::string FileDialog_DefaultExtension(const char* filter)
{
    const char* bar = filter ? std::strchr(filter, '|') : nullptr;
    const char* dot = bar ? std::strchr(bar + 1, '.') : nullptr;
    if (!dot) return "";
    const char* end = std::strchr(dot + 1, '|');
    return end ? std::string(dot + 1, end) : std::string(dot + 1);
}

std::optional<std::string> FileDialog_Open(const char* filter, const char* name, const char* folder, const char* title)
{
    return Run(false, filter, name, folder, title);
}

std::optional<std::string> FileDialog_Save(const char* filter, const char* name, const char* folder, const char* title)
{
    return Run(true, filter, name, folder, title);
}
