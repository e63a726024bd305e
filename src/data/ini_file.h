#pragma once
// Ini files read into sections of key/value entries.
//
// Grammar:
// - Blank bytes are space, tab, CR and LF; ';' and '#' start a comment that runs to the end of its
//   line. A UTF-8 byte-order mark at the start is skipped.
// - Everything before the first '[' is ignored. A section name is every byte between '[' and the
//   next ']'; a '[' without a closing ']' ends the file.
// - An entry's key runs to the next '=' (across line ends), less its trailing blanks and comment
//   characters; it may be empty. After the '=' blanks are skipped; when that passes a line end (an
//   LF or a comment) the entry is dropped. A value that starts with '"' or '\'' runs to the same
//   quote (or the line end) and is kept as it stands; the rest of its line is skipped. Any other
//   value runs to CR, LF, ';', '#' or the end, less trailing spaces and tabs.
// - Text that does not fit is skipped; parsing never fails.
//
// Sections and entries are kept in text order. Lookups find the last section of a name in the text,
// and in it the last entry of a key; names compare exactly (case-sensitive, untrimmed).
#include <string>
#include <string_view>
#include <vector>

struct IniEntry {
    std::string key;
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;  // text order

    // The last entry of `key` in the section, or null.
    const IniEntry* Find(std::string_view key) const;
};

class IniFile {
public:
    IniFile() = default;
    // Parses `text` (which need not be NUL-terminated).
    explicit IniFile(std::string_view text) { Parse(text); }

    // Adds the sections of `text` to the file.
    void Parse(std::string_view text);
    // Reads the file at `path` and parses it; false (the file unchanged) when it cannot be read.
    bool ReadFile(const std::string& path);

    // The last section named `section` and in it the last entry of `key`; null when either is
    // absent. Other sections of the same name are not searched.
    const IniEntry* FindKey(std::string_view section, std::string_view key) const;
    // The last section of that name, or null.
    const IniSection* FindSection(std::string_view name) const;

    const std::vector<IniSection>& Sections() const { return sections_; }
    void Clear() { sections_.clear(); }

private:
    std::vector<IniSection> sections_;  // text order
};
