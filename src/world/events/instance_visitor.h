#pragma once
// A visitor of instances handed down a walk (world/events/events.h, other_events.h): a reference to
// the caller's callable and the function that calls it, made without a copy or an allocation. It
// refers to the callable, so it lives no longer than the call it is passed to.
#include <type_traits>

class CInstance;

class InstanceVisitor {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, InstanceVisitor> && std::is_invocable_v<F&, CInstance*>)
    InstanceVisitor(F&& fn)  // NOLINT: made implicitly from a lambda at the call
        : callable_(const_cast<void*>(static_cast<const void*>(&fn))),
          call_([](void* callable, CInstance* inst) { (*static_cast<std::remove_reference_t<F>*>(callable))(inst); })
    {
    }
    void operator()(CInstance* inst) const { call_(callable_, inst); }

private:
    void* callable_;
    void (*call_)(void*, CInstance*);
};
