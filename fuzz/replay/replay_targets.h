#pragma once
// The fuzz targets compiled into the regression replay. Each target's source is built with its
// entry points renamed to FuzzReplay_<name>_TestOneInput and FuzzReplay_<name>_Initialize, and the
// build writes the table of them (cmake/fuzz.cmake).
#include <cstddef>
#include <cstdint>
#include <span>

struct FuzzReplayTarget {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);  // null for a target that needs no start
};

std::span<const FuzzReplayTarget> FuzzReplay_Targets();
