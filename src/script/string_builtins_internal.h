#pragma once
// What the string built-ins share: arguments read as texts with their byte lengths, results made
// from a byte range in one allocation, and the substring search at code-point starts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/rvalue.h"

// The text of argument i (the string reader: numbers and the other plain kinds give their text
// form), up to its first NUL.
std::string_view Arg_Text(int argc, const RValue* args, int i);

// result becomes a new string holding the bytes (allocated once at the final size).
void String_SetResult(RValue& result, std::string_view bytes);

// A text of unknown length built in one memory-manager block (256 bytes at first, growing to the
// larger of twice its capacity and what is needed) and handed to a string value without a copy.
class TextBuilder {
public:
    explicit TextBuilder(size_t capacity = 256);
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    void Append(const char* bytes, size_t n);
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Push(char c) { Append(&c, 1); }
    std::string_view View() const { return {block_, size_}; }
    // result becomes a string holding the text; the builder is left empty.
    void SetResult(RValue& result);

private:
    char* block_;
    size_t size_ = 0;
    size_t capacity_;
};

// The first code-point start at or after `from` (a code-point start of text) where `sub` matches
// bytewise, or npos. Matches never begin inside a character.
size_t String_Find(std::string_view text, std::string_view sub, size_t from);

// The replace of string_replace (first match only) and string_replace_all: scanned from the start
// at code-point starts; replacements never overlap and inserted text is never rescanned. An empty
// sub copies the text.
void String_Replace(RValue& result, std::string_view text, std::string_view sub, std::string_view replacement, bool all);
