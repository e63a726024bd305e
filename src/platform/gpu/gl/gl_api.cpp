// Loading the GL entry points of one context.
#include "platform/gpu/gl/gl_api.h"

bool GlApi::Load(const std::function<void*(const char*)>& lookup, const char** missing)
{
// Stops at the first null address and leaves the entries after it as they were. The name handed
// back is a string literal, so the caller may keep the pointer; `missing` itself may be null.
#define ORV_GL_LOAD(type, name)                        \
    name = reinterpret_cast<type>(lookup("gl" #name)); \
    if (name == nullptr) {                             \
        if (missing) *missing = "gl" #name;            \
        return false;                                  \
    }
    ORV_GL_FUNCTIONS(ORV_GL_LOAD)
#undef ORV_GL_LOAD
    ProgramParameteri = reinterpret_cast<PFNGLPROGRAMPARAMETERIPROC>(lookup("glProgramParameteri"));
    // A null address from here on is stored and Load still succeeds.
    GetProgramBinary = reinterpret_cast<PFNGLGETPROGRAMBINARYPROC>(lookup("glGetProgramBinary"));
    ProgramBinary = reinterpret_cast<PFNGLPROGRAMBINARYPROC>(lookup("glProgramBinary"));
    ReleaseShaderCompiler = reinterpret_cast<PFNGLRELEASESHADERCOMPILERPROC>(lookup("glReleaseShaderCompiler"));
    return true;
}
