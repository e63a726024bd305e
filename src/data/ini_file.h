#pragma once
// Ini files: sections of key/value entries read from text, changed in memory and written back.
// The runner reads options.ini with it, and the ini_* built-ins keep the game's settings in it.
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
//
// Writing: for each section in order "[" name "]" CR LF, then for each of its entries key "=" and
// the value in double quotes, CR LF; nothing else (no byte-order mark, blank lines or comments).
// A changed value stays where it is, a new entry goes at the end of the last section of its name
// and a new section at the end of the file, so a file read and written again keeps its order and
// reads back the same values.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IniEntry {
    std::string key;
    std::string value;
};

// An entry the reader dropped because its value was empty (or only a comment).
struct IniDroppedEntry {
    std::string section;
    std::string key;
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
    // Parses `text` (which need not be NUL-terminated) into a file without a name, which is never
    // written to disk.
    explicit IniFile(std::string_view text) { Parse(text); }

    // A file named as a script names it: read from the save area when it exists there, else from the
    // bundle; a file that exists in neither opens empty. Written back into the save area, except when
    // the save area holds it but it could not be read: it then opens empty, says so on the error
    // console, and is never written over (what it holds is not lost for a change made blind). Each
    // entry dropped for having no value is named on the error console ("Orvandel.cfg: the entry
    // DOWN of [KEYS] has no value; it is read as missing"; the first 8, the rest counted), for a
    // script that reads it gets its default without a word.
    static std::unique_ptr<IniFile> Open(const char* name);

    // Adds the sections of `text` to the file; the entries dropped for having no value are added to
    // `dropped` when given.
    void Parse(std::string_view text, std::vector<IniDroppedEntry>* dropped = nullptr);
    // Reads the file at `path` and parses it; false (the file unchanged) when it cannot be read.
    bool ReadFile(const std::string& path);

    // The last section named `section` and in it the last entry of `key`; null when either is
    // absent. Other sections of the same name are not searched.
    const IniEntry* FindKey(std::string_view section, std::string_view key) const;
    // The last section of that name, or null.
    const IniSection* FindSection(std::string_view name) const;

    const std::vector<IniSection>& Sections() const { return sections_; }
    void Clear() { sections_.clear(); }

    // Sets the value of section/key, creating what is missing; marks the file changed. The section
    // "SYSTEM_COMMAND" is not stored: its key "INI_FILE_FLUSH" with the value "NOW" writes the file
    // out at once (Serialise); any other key of it only marks the file changed.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Remove the entry (of the section that FindKey searches) or the section; false when absent.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view name);

    // The text as the writer builds it.
    std::string Text() const;
    // The text; when the file has changed and has a name, it is also written into the save area
    // first (atomically). The changed mark clears once it is written (and for a nameless file); a
    // failed write, or a file kept because it could not be read, leaves it set, so that a later
    // write tries again.
    std::string Serialise();

    bool Named() const { return named_; }
    const std::string& Name() const { return name_; }
    bool Dirty() const { return dirty_; }
    // The save area's file could not be read when it was opened, so it is not written.
    bool Kept() const { return kept_; }

private:
    IniSection* FindSectionForChange(std::string_view name);

    std::vector<IniSection> sections_;  // text order
    std::string name_;
    bool named_ = false;
    bool dirty_ = false;
    bool kept_ = false;
};
