// Ini files read into sections of key/value entries.
#include "data/ini_file.h"

#include <cstdio>
#include <memory>

namespace {

std::string_view TrimEnd(std::string_view s, std::string_view bytes)
{
    size_t end = s.find_last_not_of(bytes);
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

class IniParser {
public:
    IniParser(std::string_view text, std::vector<IniSection>& sections) : t_(text), sections_(sections) {}

    void Run()
    {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        SkipBlanks();
        p_ = t_.find('[', p_);
        if (p_ == std::string_view::npos || !ReadHeader()) return;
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
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p_;
            } else if (c == '\n') {
                lineEnd = true;
                ++p_;
            } else if (c == ';' || c == '#') {
                while (p_ < t_.size() && !IsLineEnd(t_[p_])) ++p_;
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
        sections_.push_back(IniSection{std::string(t_.substr(p_ + 1, close - p_ - 1)), {}});
        p_ = close + 1;
        return true;
    }

    // One entry from the position; false when no '=' is left.
    bool ReadEntry()
    {
        const size_t eq = t_.find('=', p_);
        if (eq == std::string_view::npos) return false;
        const std::string_view key = TrimEnd(t_.substr(p_, eq - p_), " \t\r\n;#");
        p_ = eq + 1;
        if (SkipBlanks()) return true;  // no value on the key's line: dropped

        std::string_view value;
        if (p_ < t_.size() && (t_[p_] == '"' || t_[p_] == '\'')) {
            const char quote = t_[p_++];
            const size_t start = p_;
            while (p_ < t_.size() && t_[p_] != quote && !IsLineEnd(t_[p_])) ++p_;
            value = t_.substr(start, p_ - start);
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

    std::string_view t_;
    size_t p_ = 0;
    std::vector<IniSection>& sections_;
};

}  // namespace

const IniEntry* IniSection::Find(std::string_view key) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->key == key) return &*it;
    }
    return nullptr;
}

void IniFile::Parse(std::string_view text) { IniParser(text, sections_).Run(); }

bool IniFile::ReadFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) text.append(buffer, n);
    if (std::ferror(f.get())) return false;
    Parse(text);
    return true;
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
    const IniSection* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}
