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

// The first code-point start at or after `from` (a code-point start of text) where `sub` matches
// bytewise, or npos. Matches never begin inside a character.
size_t String_Find(std::string_view text, std::string_view sub, size_t from);

// The replace of string_replace (first match only) and string_replace_all: scanned from the start
// at code-point starts; replacements never overlap and inserted text is never rescanned. An empty
// sub copies the text.
void String_Replace(RValue& result, std::string_view text, std::string_view sub, std::string_view replacement, bool all);
