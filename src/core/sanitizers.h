#pragma once
// ORV_ASAN: 1 in a build with AddressSanitizer, else 0. gcc and newer clang say so with
// __SANITIZE_ADDRESS__; clang before 15 only through __has_feature, and the fuzz targets are built
// with such a clang.
#if defined(__SANITIZE_ADDRESS__)
#define ORV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ASAN 1
#endif
#endif
#ifndef ORV_ASAN
#define ORV_ASAN 0
#endif
