#pragma once
// The registration of the miscellaneous family ("Misc.." stage): events, external library calls,
// window handles, debug output and the call stack, GIF writing, alarms, variables and structs, the
// collector, the clipboard, dates, the game speed and extensions, in that order. Each row's routine
// lives with the subsystem that owns it; rows whose subsystem has no routine yet are registered
// with the shared no-op routine, so that their names and indices exist.
//
// Facts of the loaded game decide two groups: the external-call rows only when info flag bit 12 of
// the header is clear, the GIF and collector rows only for a major version of 2 or more.
#include <cstdint>

struct MiscFamilyFacts {
    uint32_t infoFlags = 0;
    bool version2 = false;
};
void Misc_RegisterFamily(const MiscFamilyFacts& facts);
// The same with the facts of the loaded game's header (the registration driver's stage routine).
void Misc_RegisterFunctions();
