#pragma once
// The binder of a global script file: for each of its scripts, in the file's order, a method value
// of the script's compiled function bound to the binder's self (the global object), stored in the
// global variable named like the script. The runner runs each binder once at start, before
// objects and rooms are prepared.
#include <initializer_list>

#include "game/code/code.h"

namespace game {

struct Binding {
    CodeLinkVariable& variable;
    ScriptFunction script;
};

inline void BindScripts(const Code& c, std::initializer_list<Binding> bindings)
{
    for (const Binding& b : bindings) c[b.variable] = c.method(b.script);
}

}  // namespace game

// A script whose behaviour is not built yet: it takes its arguments, does nothing and returns
// undefined.
#define ORV_SCRIPT_LEAST_FORM(name)                                                                                  \
    RValue& mvl_Script_##name(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)          \
    {                                                                                                            \
        game::Script c(self, other, result, argc, args, "mvl_Script_" #name);                                    \
        return c.ret();                                                                                          \
    }
