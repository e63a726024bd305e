#pragma once
// A value built in place and never destroyed: what it holds stays valid for the whole process, also
// for static destructors, exit handlers and threads that still reach it while the process ends.
#include <utility>

template <class T>
union NeverDestroyed {
    T value;
    template <class... A>
    constexpr explicit NeverDestroyed(A&&... args) : value(std::forward<A>(args)...)
    {
    }
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
};
