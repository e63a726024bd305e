// The json_* built-ins: ds maps with json_encode and json_decode, any value with json_stringify and
// json_parse.
#include <cstdio>

#include "core/ref_string.h"
#include "data/file_builtins.h"
#include "data/json.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// Turns script arguments into calls of the JSON functions and hands back a text, a number or an
// error report. The handlers are reached through the rows that Json_RegisterBuiltins passes to
// File_AddRows. Indented output is asked for only when a second argument is present and true, so
// leaving it out is valid.
bool Pretty(int argc, RValue* args) { return argc > 1 && Arg_GetBool(argc, args, 1); }

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    File_ResultText(result, JSON_EncodeMap(Arg_GetInt32(argc, args, 0), Pretty(argc, args)));
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, so a string argument with no text behind it ends with -1 rather than an unset
    // result.
    File_ResultReal(result, -1);
    if (argc > 0 && RValue_GetKind(&args[0]) == KIND_STRING) {
        if (args[0].str && args[0].str->text) File_ResultReal(result, JSON_DecodeToMap(args[0].str->text));
        return;
    }
    char text[400];
    // A number is wrapped into a one-key document: 3 becomes { "default" : "3.00" }. The largest
    // double has 309 digits before the point, so 400 bytes hold the longest case.
    std::snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", Arg_GetReal(argc, args, 0));
    File_ResultReal(result, JSON_DecodeToMap(text));
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Report("json_stringify expects a parameter");
        return;
    }
    File_ResultText(result, JSON_Stringify(&args[0], Pretty(argc, args)));
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("json_parse : expects a string argument");
        return;
    }
    const char* text = args[0].str ? args[0].str->text : nullptr;
    if (!JSON_ParseToValue(&result, text)) Error_Report("JSON parse error");
}

}  // namespace

void Json_RegisterBuiltins()
{
    static const FileBuiltinRow kRows[] = {
        {"json_encode", F_JsonEncode, -1},
        {"json_decode", F_JsonDecode, 1},
        {"json_stringify", F_JsonStringify, -1},
        {"json_parse", F_JsonParse, 1},
    };
    File_AddRows(kRows);
}
