#pragma once
// The one bound on nesting that every recursive walk over script values shares: arrays in arrays,
// structs in structs (through their members and their toString calls), values in rollback states,
// time sources below time sources. Scripts can nest these without limit, and a walk that recursed
// once per level would run off the native stack; so a walk either keeps its own stack (array
// comparison, the destruction of nested ds maps and lists, the collector) or counts its levels with
// ValueDepthScope and stops at VALUE_MAX_DEPTH with a script error that a script's try/catch
// catches. Walks with a form of their own for what they cannot hold (value records, variable_clone)
// stop at the same depth.
#include <cstdint>

constexpr int32_t VALUE_MAX_DEPTH = 1024;

// Reports "<walk>: values nested deeper than 1024 levels" through the value code's report hook:
// a script exception once the runtime is up; before that a line, and the call returns.
void ValueDepth_Report(const char* walk);

// One level of a walk, counted in the walk's own counter for the scope. Entering a level past
// VALUE_MAX_DEPTH reports (see above) without counting it; when the report returns, tooDeep() is
// true and the walk goes no deeper at this level.
class ValueDepthScope {
public:
    ValueDepthScope(int32_t& depth, const char* walk) : depth_(depth)
    {
        if (depth_ >= VALUE_MAX_DEPTH) {
            ValueDepth_Report(walk);  // may throw: nothing is counted yet
            tooDeep_ = true;
            return;
        }
        ++depth_;
    }
    ~ValueDepthScope()
    {
        if (!tooDeep_) --depth_;
    }
    ValueDepthScope(const ValueDepthScope&) = delete;
    ValueDepthScope& operator=(const ValueDepthScope&) = delete;

    bool tooDeep() const { return tooDeep_; }

private:
    int32_t& depth_;
    bool tooDeep_ = false;
};
