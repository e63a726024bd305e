// URL, analytics and cloud built-ins. Only opening an address does real work here: analytics and
// cloud data are checked and then go nowhere, so nothing leaves the machine.
#include <strings.h>
#include <cctype>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "data/file_paths.h"
#include "data/request_context.h"
#include "platform/system/system.h"
#include "script/arguments.h"
#include "script/error.h"
#include "shell/platform_builtins.h"
#include "shell/url_builtins.h"

namespace {

// Booleans count as numbers, so an analytics pair such as "won", true is accepted.
bool IsNumber(const RValue& v)
{
    const uint32_t kind = RValue_GetKind(&v);
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// A scheme as RFC 3986 spells it: a letter, then letters, digits, '+', '-' and '.'.
bool IsScheme(const char* text, size_t length)
{
    // The length test comes first so that text[0] is not read for an empty scheme. The cast
    // matters because isalpha is undefined for negative char values, which bytes above 127 can be.
    if (length == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The empty cloud service.
void CloudHook(const char*, size_t, const char*) {}

}  // namespace

std::string Url_Normalise(const char* url)
{
    std::string text = url ? url : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    // The result is built separately because the test below looks at the neighbours in the
    // unsqueezed text; deleting in place would change what text[i - 1] means.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // One '/' of a "//" goes, unless the pair follows the scheme's ':'.
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/' && (i == 0 || text[i - 1] != ':')) continue;
        out += text[i];
    }
    return out;
}

double Url_Open(int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("Illegal argument count");
        return 0.0;
    }
    if (RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("Illegal argument type");
        return 0.0;
    }
    const char* text = RValue_GetCString(&args[0]);
    // A null string is handled as empty text, which has no colon and so takes the file-name
    // branch.
    if (!text) text = "";
    const char* colon = std::strchr(text, ':');
    // A colon at index 1 follows a single character, as in "C:/a.txt", and is read as a drive
    // letter rather than a scheme. A colon at index 0 does not come here: it reaches the scheme
    // test with length 0 and is refused.
    if (!colon || colon == text + 1) {
        // A file name: the save area's copy, else the game folder's, as a file address.
        const std::string path = LoadSave_FindReadPath(text);
        if (path.empty()) {
            Error_Report("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.");
            return 0.0;
        }
        return System_OpenUrl(("file://" + path).c_str());
    }
    // Both prefixes are refused by name, in upper or lower case, because "file" and "javascript"
    // are well-formed schemes that IsScheme would accept. The first colon decides: "my notes:1" is
    // not looked up as a file but refused, since its scheme part contains a space.
    if (strncasecmp(text, "file:/", 6) == 0 || strncasecmp(text, "javascript:", 11) == 0 ||
        !IsScheme(text, static_cast<size_t>(colon - text))) {
        Error_Report("Requested URI protocol is not supported.");
        return 0.0;
    }
    return System_OpenUrl(Url_Normalise(text).c_str());
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    RValue_AssignReal(&result, Url_Open(argc, args));
}

// The target and options are ignored: the address opens as url_open opens it.
void F_UrlOpenExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Url_Open accepts exactly one argument, so extra ones are cut off here. A count of 0 is
    // passed on unchanged and still reports the illegal argument count.
    F_UrlOpen(result, self, other, argc >= 1 ? 1 : argc, args);
}

void F_UrlOpenFull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    F_UrlOpen(result, self, other, argc >= 1 ? 1 : argc, args);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, "localhost"); }

// The string is fetched only for the argument check and then dropped; result is left as the caller
// set it.
void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args) { (void)Arg_GetString(argc, args, 0); }

void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    (void)Arg_GetString(argc, args, 0);
    // Name and value pairs start at index 1, after the event name. With argc 4 the pair at 1 and 2
    // is checked, then i = 3 ends the loop because 4 < 4 is false, so a last name without a value
    // passes unchecked.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (RValue_GetKind(&args[i]) != KIND_STRING || !IsNumber(args[i + 1])) {
            Error_Report("malformed analytics parameter must be string, number pair");
            return;
        }
    }
}

// Both save built-ins take two arguments of which at least one is a string.
static bool CloudArguments(int argc, RValue* args)
{
    if (argc != 2) {
        Error_Report("Illegal argument count");
        return false;
    }
    if (RValue_GetKind(&args[0]) != KIND_STRING && RValue_GetKind(&args[1]) != KIND_STRING) {
        Error_Report("Illegal argument type");
        return false;
    }
    return true;
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Zero is stored first so that each early return below leaves it as the failure result.
    RValue_AssignReal(&result, 0.0);
    if (!CloudArguments(argc, args)) return;
    const char* name = Arg_GetString(argc, args, 0);
    const std::string path = LoadSave_FindReadPath(name);
    std::string bytes;
    // The empty-path test must come first, as it keeps the read from running without a path. The
    // message then shows the requested name if the lookup found nothing, or the resolved path if
    // reading failed. This goes to the console rather than through Error_Report.
    if (path.empty() || !LoadSave_ReadWholeFile(path, &bytes)) {
        ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.empty() ? name : path.c_str());
        return;
    }
    // The size travels with the pointer because file contents may include zero bytes, which would
    // end a C string early.
    CloudHook(bytes.c_str(), bytes.size(), Arg_GetString(argc, args, 1));
    RValue_AssignReal(&result, AsyncRequest_PeekId());
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    if (!CloudArguments(argc, args)) return;
    // The text is copied before the second argument is fetched, so it does not depend on what that
    // call does with its storage.
    const std::string text = Arg_GetString(argc, args, 0);
    CloudHook(text.c_str(), text.size(), Arg_GetString(argc, args, 1));
    RValue_AssignReal(&result, AsyncRequest_PeekId());
}

// Takes no account of its arguments and gives back the same kind of id as a successful save.
void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, AsyncRequest_PeekId()); }

void F_ExtensionStubfuncString(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, ""); }

void F_ExtensionStubfuncReal(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }
