#pragma once
// Opening addresses for scripts (url_open and its aliases).
#include <string>

struct RValue;

// The address as the browser gets it: every '\' becomes '/', and one '/' of every "//" goes
// unless the pair follows a ':' ("http://a//b" gives "http://a/b").
std::string Url_Normalise(const char* url);

// url_open's work on its arguments: a file name (no scheme, or a drive letter) opens its save-area
// or game-folder copy as a "file://" address; an address opens when its scheme is well formed and
// neither "file:" nor "javascript:". 0 opened or refused after a report, 1 the opener failed.
double Url_Open(int argc, RValue* args);
