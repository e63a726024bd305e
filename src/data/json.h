#pragma once
// JSON: script values and ds maps to and from JSON text, through json-c's object model, tokenizer
// (nesting depth 128) and serializer. json-c's headers stay inside the .cpp files.
//
// Values JSON cannot hold travel as marker strings: "@@nan$$" (any NaN), "@@infinity$$",
// "@@-infinity$$", and "@i64@<lower-case hex>$i64$" for an int64 no double holds exactly.
// Nested ds maps and lists are reals carrying the map or list mark; a container met again inside
// itself (or nested deeper than JSON_MAX_WRITE_DEPTH) is written as null. Conversions that touch ds
// structures hold "DsMutex" throughout.
#include <cstdint>
#include <string>

#include "core/rvalue.h"

constexpr int JSON_PARSE_DEPTH = 128;
constexpr int JSON_MAX_WRITE_DEPTH = 4096;

// The JSON text of a value (json_stringify): "null" for a value JSON has no form for; compact (no
// blanks) unless pretty.
std::string JSON_Stringify(const RValue* value, bool pretty);
// The JSON text of the ds map of that index (json_encode); "" when the index names no map.
std::string JSON_EncodeMap(int32_t map, bool pretty);

// json_parse's conversion: out (a value cell, released first) becomes the value of text: objects
// become structs (class "___struct___"), arrays arrays, null the null pointer, booleans and doubles
// reals, ints reals within the int32 range and int64 beyond, marker strings their values. out is
// undefined for a null text (true) and for a text that does not parse or parses to null alone
// (false).
bool JSON_ParseToValue(RValue* out, const char* text);

// json_decode's conversion: a new ds map built from the text, wrapped first when it is not an
// object ({ "default" : <array> } for an array text, { "default" : "<text>" } for other text, and
// once more the second way when the first parse fails); nested objects and arrays become nested
// maps and lists. Ints are clamped to the int32 range. -1 when nothing parses.
int32_t JSON_DecodeToMap(const char* text);

// The secure map files' text routines: the map as json-c's spaced layout ("" when the index names
// no map), and text into a map: for an index below 0 a new map (its index), else the existing map
// filled (keys already there kept) and -1; -1 when the text is not a JSON object.
std::string JSON_MapToText(int32_t map);
int32_t JSON_TextToMap(const char* text, int32_t map);
