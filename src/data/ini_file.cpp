// Ini files: the reader of the ini grammar, lookups, changes and the writer.
#include "data/ini_file.h"

#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "data/file_paths.h"
#include "platform/files/files.h"

namespace {

// The result is a view into s, so it lives only as long as the text behind it. When s holds
// nothing but bytes from the set, the search gives npos and the result is empty.
std::string_view TrimEnd(std::string_view s, std::string_view bytes)
{
    size_t end = s.find_last_not_of(bytes);
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads the text in one pass with a single position, p_, which the Skip and Read methods move
// forward. Entries go to sections_.back(), so ReadHeader must have succeeded once before ReadEntry
// may run; Run sees to that.
class IniParser {
public:
    IniParser(std::string_view text, std::vector<IniSection>& sections, std::vector<IniDroppedEntry>* dropped)
        : t_(text), sections_(sections), dropped_(dropped)
    {
    }

    void Run()
    {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        // Leading comments go first, so that a '[' inside one is not taken for a header: "; [old]"
        // followed by a line "[A]" starts at [A].
        SkipBlanks();
        p_ = t_.find('[', p_);
        if (p_ == std::string_view::npos || !ReadHeader()) return;
        // The loop ends because each round that goes on has moved p_ past a ']' or an '='. When
        // neither is left, it stops and keeps the sections read so far.
        while (p_ < t_.size()) {
            SkipBlanks();
            if (p_ >= t_.size()) break;
            if (t_[p_] == '[') {
                if (!ReadHeader()) break;
                continue;
            }
            if (!ReadEntry()) break;
        }
    }

private:
    // Skips blank bytes and comments; true when a line end was passed (an LF, or a comment, whose
    // line end goes with it).
    bool SkipBlanks()
    {
        bool lineEnd = false;
        while (p_ < t_.size()) {
            const char c = t_[p_];
            // A lone CR is only a blank here and does not set lineEnd, although IsLineEnd lets it
            // end a comment or a value.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                lineEnd = true;
                ++p_;
            } else if (c == ';' || c == '#') {
                while (p_ < t_.size() && !IsLineEnd(t_[p_])) ++p_;
                // Steps over one byte only: for CR LF this takes the CR, and the next round takes
                // the LF.
                if (p_ < t_.size()) ++p_;
                lineEnd = true;
            } else {
                break;
            }
        }
        return lineEnd;
    }

    // At '[': a new current section up to the next ']'; false when there is none.
    bool ReadHeader()
    {
        const size_t close = t_.find(']', p_ + 1);
        if (close == std::string_view::npos) return false;
        // A repeated name makes another section and is not merged with the earlier one; the
        // lookups settle which one counts.
        sections_.push_back(IniSection{std::string(t_.substr(p_ + 1, close - p_ - 1)), {}});
        p_ = close + 1;
        return true;
    }

    // One entry from the position; false when no '=' is left.
    bool ReadEntry()
    {
        const size_t eq = t_.find('=', p_);
        if (eq == std::string_view::npos) return false;
        // The cut set holds ';' and '#' too, so "a ; =1" gives the key "a".
        const std::string_view key = TrimEnd(t_.substr(p_, eq - p_), " \t\r\n;#");
        p_ = eq + 1;
        // After a dropped entry p_ already stands at the next text: in "a=", LF, "b=1" the entry a
        // is dropped and the next round starts at b. An "a=" at the very end of the text passes no
        // line end and is kept with an empty value.
        if (SkipBlanks()) {  // no value on the key's line: dropped
            if (dropped_ && !key.empty()) dropped_->push_back(IniDroppedEntry{sections_.back().name, std::string(key)});
            return true;
        }

        std::string_view value;
        if (p_ < t_.size() && (t_[p_] == '"' || t_[p_] == '\'')) {
            const char quote = t_[p_++];
            const size_t start = p_;
            while (p_ < t_.size() && t_[p_] != quote && !IsLineEnd(t_[p_])) ++p_;
            value = t_.substr(start, p_ - start);
            // The skip starts on the closing quote itself, so k="a;b" ; note gives a;b and ignores
            // the rest. Without a closing quote p_ is at the line end already.
            if (p_ < t_.size() && t_[p_] == quote) {
                while (p_ < t_.size() && !IsLineEnd(t_[p_])) ++p_;  // rest of the line
            }
        } else {
            const size_t start = p_;
            while (p_ < t_.size() && !IsLineEnd(t_[p_]) && t_[p_] != ';' && t_[p_] != '#') ++p_;
            value = TrimEnd(t_.substr(start, p_ - start), " \t");
        }
        sections_.back().entries.push_back(IniEntry{std::string(key), std::string(value)});
        return true;
    }

    // A view, so the caller's text must outlive the parser; names, keys and values are copied into
    // strings.
    std::string_view t_;
    size_t p_ = 0;
    std::vector<IniSection>& sections_;
    std::vector<IniDroppedEntry>* dropped_;
};

// Names the entries of a file that were dropped for having no value: a script reading one gets
// its default without a word otherwise. The first few are named, the rest counted.
void ReportDropped(const std::string& name, const std::vector<IniDroppedEntry>& dropped)
{
    constexpr size_t kNamed = 8;
    for (size_t i = 0; i < dropped.size() && i < kNamed; ++i)
        ErrorConsole->Output("%s: the entry %s of [%s] has no value; it is read as missing\n", name.c_str(), dropped[i].key.c_str(),
                             dropped[i].section.c_str());
    if (dropped.size() > kNamed) ErrorConsole->Output("%s: and %zu more entries without a value\n", name.c_str(), dropped.size() - kNamed);
}

}  // namespace

const IniEntry* IniSection::Find(std::string_view key) const
{
    // Searching from the end lets the last duplicate win. The returned pointer goes bad once the
    // entries vector grows or loses elements.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key == key) return &*it;
    }
    return nullptr;
}

// Adds behind the sections already there, so later text wins in lookups. The changed mark is not
// touched.
void IniFile::Parse(std::string_view text, std::vector<IniDroppedEntry>* dropped) { IniParser(text, sections_, dropped).Run(); }

bool IniFile::ReadFile(const std::string& path)
{
    std::string text;
    if (!Files_ReadWhole(path, &text)) return false;
    Parse(text);
    return true;
}

std::unique_ptr<IniFile> IniFile::Open(const char* name)
{
    auto file = std::make_unique<IniFile>();
    file->name_ = name ? name : "";
    file->named_ = true;
    // The save area's file when one is there, else the bundle's: the save path is mapped once.
    std::string text;
    std::vector<IniDroppedEntry> dropped;
    const std::string save = LoadSave_GetSavePath(name);
    // A missing file and a failed read must stay apart: only the first falls back to the bundle.
    // Bundle content loaded after a failed read could later be written over the save file.
    switch (Files_ReadIfFile(save, &text)) {
    case FileRead::kDone:
        file->Parse(text, &dropped);
        break;
    case FileRead::kNoFile:
        if (LoadSave_ReadBundleFile(name, &text)) file->Parse(text, &dropped);
        break;
    case FileRead::kFailed: {
        // Copied at once, since later calls may change errno before the message is built.
        const int error = errno;
        file->kept_ = true;
        ErrorConsole->Output("Unable to read file '%s': %s; it is kept as it is and not written\n", save.c_str(), std::strerror(error));
        break;
    }
    }
    if (!dropped.empty()) ReportDropped(file->name_, dropped);
    return file;
}

const IniSection* IniFile::FindSection(std::string_view name) const
{
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

const IniEntry* IniFile::FindKey(std::string_view section, std::string_view key) const
{
    // With [A] x=1 followed by a second [A] y=2, looking up x in A gives null.
    const IniSection* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}

IniSection* IniFile::FindSectionForChange(std::string_view name)
{
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

void IniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    // Set before the SYSTEM_COMMAND test, so that a flush request writes even when nothing else
    // has changed. Setting an equal value marks the file too.
    dirty_ = true;
    if (section == "SYSTEM_COMMAND") {
        if (key == "INI_FILE_FLUSH" && value == "NOW") Serialise();
        return;
    }
    IniSection* s = FindSectionForChange(section);
    // Adding a section may move the others in memory, so s is taken from the new element and older
    // section pointers must not be used afterwards.
    if (!s) s = &sections_.emplace_back(IniSection{std::string(section), {}});
    for (auto it = s->entries.rbegin(); it != s->entries.rend(); ++it) {
        if (it->key == key) {
            it->value = value;
            return;
        }
    }
    s->entries.push_back(IniEntry{std::string(key), std::string(value)});
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    IniSection* s = FindSectionForChange(section);
    if (!s) return false;
    for (auto it = s->entries.rbegin(); it != s->entries.rend(); ++it) {
        if (it->key == key) {
            // The base() of a reverse iterator points one past its element, hence the std::next.
            // Only the last duplicate goes: after x=1, x=2 a delete makes x read 1.
            s->entries.erase(std::next(it).base());
            dirty_ = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(std::string_view name)
{
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        if (it->name == name) {
            // Removes just the last section of the name; an earlier one with the same name then
            // becomes the one that lookups find.
            sections_.erase(std::next(it).base());
            dirty_ = true;
            return true;
        }
    }
    return false;
}

std::string IniFile::Text() const
{
    size_t length = 0;
    for (const IniSection& s : sections_) {
        // Four bytes for the brackets, CR and LF; an entry adds five for '=', two quotes, CR and
        // LF. Section A with x=1 takes 5 + 7 = 12 bytes.
        length += s.name.size() + 4;
        for (const IniEntry& e : s.entries) length += e.key.size() + e.value.size() + 5;
    }
    std::string text;
    text.reserve(length);
    for (const IniSection& s : sections_) {
        text.append("[").append(s.name).append("]\r\n");
        for (const IniEntry& e : s.entries) text.append(e.key).append("=\"").append(e.value).append("\"\r\n");
    }
    return text;
}

std::string IniFile::Serialise()
{
    std::string text = Text();
    if (dirty_ && kept_) {
        ErrorConsole->Output("Not writing '%s': it could not be read when it was opened\n", LoadSave_GetSavePath(name_.c_str()).c_str());
    } else if (dirty_ && (!named_ || LoadSave_WriteSaveFile(name_.c_str(), text.data(), text.size()))) {
        // A nameless file gets here without a write, as the test on named_ skips the call; a named
        // one only after the write has succeeded.
        dirty_ = false;
    }
    return text;
}
