// A fallback text form of plain values (numbers, strings, undefined, bools), defined weak so that
// the full text writer (core/value_format.cpp) takes its place wherever both are linked.
// Containers and objects write nothing here.
#include "core/value_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/text_buffer.h"

namespace {

void AppendReal(char** cursor, char** start, int32_t* capacity, double x)
{
    char text[400];  // "%.2f" of the largest double needs 312 bytes
    if (std::isnan(x)) {
        TextBuffer_AppendText(cursor, start, capacity, "NaN");
        return;
    }
    if (std::isinf(x)) {
        TextBuffer_AppendText(cursor, start, capacity, x < 0 ? "-inf" : "inf");
        return;
    }
    // Whole numbers inside the int64 range print as integers (so -0 prints 0).
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && x == static_cast<double>(static_cast<int64_t>(x))) {
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(x));
    } else {
        std::snprintf(text, sizeof text, "%.2f", x);
    }
    TextBuffer_AppendText(cursor, start, capacity, text);
}

}  // namespace

__attribute__((weak)) void RValue_ToText(char** cursor, char** start, int32_t* capacity, const RValue* v)
{
    char text[32];
    switch (RValue_GetKind(v)) {
    case KIND_REAL:
        AppendReal(cursor, start, capacity, v->real);
        break;
    case KIND_STRING:
        if (v->str) TextBuffer_AppendText(cursor, start, capacity, v->str->text);
        break;
    case KIND_UNDEFINED:
        TextBuffer_AppendText(cursor, start, capacity, "undefined");
        break;
    case KIND_BOOL:
        TextBuffer_AppendText(cursor, start, capacity, v->real != 0.0 ? "1" : "0");
        break;
    case KIND_INT32:
        std::snprintf(text, sizeof text, "%d", v->i32);
        TextBuffer_AppendText(cursor, start, capacity, text);
        break;
    case KIND_INT64:
        std::snprintf(text, sizeof text, "%" PRId64, v->i64);
        TextBuffer_AppendText(cursor, start, capacity, text);
        break;
    default:
        break;
    }
}
