#pragma once
// The call thunks of native library functions: a function of up to four arguments, each a double
// or a text pointer, or of five to sixteen doubles, returning a double or a text pointer. Each
// shape is called through a pointer of its exact type, so that every argument lands where the
// platform's calling convention puts a value of its type.
#include <cstdint>

struct ExternalArguments {
    static constexpr int kMax = 16;
    double reals[kMax] = {};
    const char* texts[kMax] = {};
};

struct ExternalResult {
    double real = 0;
    const char* text = nullptr;
};

// textMask bit i set: argument i is a text. Up to four arguments may be texts; five or more must
// all be reals. False (nothing called) for any other shape.
bool External_Thunk(void* function, int32_t count, uint32_t textMask, bool textResult, const ExternalArguments& args,
                    ExternalResult* result);
