#pragma once
// The string built-ins (registered by Math_RegisterFunctions): characters, lengths, searches,
// extraction and editing (script/string_builtins.cpp); formatting, trimming, splitting, joining and
// iteration (script/string_format_builtins.cpp).
//
// Texts are UTF-8: positions and lengths count code points from 1, only the byte built-ins count
// bytes, and an argument that is not a string is read as its text form. Out-of-range positions
// and counts are clamped, never errors (except for string_set_byte_at).
#include "script/builtins.h"  // BuiltinFunction_t

BuiltinFunction_t F_AnsiChar, F_Chr, F_Ord, F_StringLength, F_StringByteLength, F_StringPos, F_StringPosExt, F_StringLastPos,
    F_StringLastPosExt, F_StringCount, F_StringStartsWith, F_StringEndsWith, F_StringCopy, F_StringCharAt, F_StringOrdAt, F_StringByteAt,
    F_StringSetByteAt, F_StringDelete, F_StringInsert, F_StringLower, F_StringUpper, F_StringRepeat, F_StringLetters, F_StringDigits,
    F_StringLettersDigits, F_StringReplace, F_StringReplaceAll;

BuiltinFunction_t F_String, F_StringExt, F_StringFormat, F_StringHashToNewline, F_StringTrim, F_StringTrimStart, F_StringTrimEnd,
    F_StringSplit, F_StringSplitExt, F_StringConcat, F_StringConcatExt, F_StringJoin, F_StringJoinExt, F_StringForeach;
