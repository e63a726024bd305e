/*
 * Builds a table of GL function pointers from one macro list and fills it through a lookup
 * function that the caller passes in. The same list declares the members and drives the required
 * part of Load, so a declared entry cannot be forgotten by the loader. Every pointer starts null,
 * and Load must return true before the listed ones are called. The few entries declared outside
 * the list are optional: Load stores whatever the lookup gives for them and does not fail on null,
 * so code that uses them has to know that they are there.
 */
#pragma once
// The OpenGL entry points the GL back end uses, loaded once per context through the context's own
// lookup (EGL or SDL), so that no GL library is linked. Private to src/platform/gpu/gl.
#include <GL/glcorearb.h>

#include <functional>

// Each X(type, name) pairs a function pointer type from the GL header with the entry's name
// without its "gl" prefix. The list is expanded twice: X(PFNGLDRAWARRAYSPROC, DrawArrays) becomes
// a member `DrawArrays = nullptr` in the struct and a lookup of "glDrawArrays" in Load. A line
// added here therefore makes the entry required, and Load returns false on any context whose
// lookup yields null for it. An entry that the back end can do without belongs beside the optional
// members, with its own lookup at the end of Load. The order decides only which missing name is
// reported first.
#define ORV_GL_FUNCTIONS(X)                                        \
    X(PFNGLGETSTRINGPROC, GetString)                               \
    X(PFNGLGETSTRINGIPROC, GetStringi)                             \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                           \
    X(PFNGLGETFLOATVPROC, GetFloatv)                               \
    X(PFNGLGETERRORPROC, GetError)                                 \
    X(PFNGLENABLEPROC, Enable)                                     \
    X(PFNGLDISABLEPROC, Disable)                                   \
    X(PFNGLVIEWPORTPROC, Viewport)                                 \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                             \
    X(PFNGLSCISSORPROC, Scissor)                                   \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                       \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                       \
    X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv)                       \
    X(PFNGLCOLORMASKPROC, ColorMask)                               \
    X(PFNGLDEPTHMASKPROC, DepthMask)                               \
    X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)           \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)           \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)               \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)               \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                       \
    X(PFNGLBLENDCOLORPROC, BlendColor)                             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                               \
    X(PFNGLCULLFACEPROC, CullFace)                                 \
    X(PFNGLFRONTFACEPROC, FrontFace)                               \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                           \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                       \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                             \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                             \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                       \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                     \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                           \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                     \
    X(PFNGLGENTEXTURESPROC, GenTextures)                           \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                     \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                           \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                             \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                       \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                       \
    X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, TexImage2DMultisample)       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                           \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                           \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                     \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                           \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)               \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)               \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                   \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)     \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                           \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                             \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                   \
    X(PFNGLREADPIXELSPROC, ReadPixels)                             \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    X(PFNGLCREATESHADERPROC, CreateShader)                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                           \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                 \
    X(PFNGLDELETESHADERPROC, DeleteShader)                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)               \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)             \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                               \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                   \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)           \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)         \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                             \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, DrawRangeElementsBaseVertex) \
    X(PFNGLFLUSHPROC, Flush)                                       \
    X(PFNGLFINISHPROC, Finish)

// One table per context. Entry names drop the "gl" prefix: gl.DrawArrays(...).
struct GlApi {
// The null initialiser matters when Load fails part way: in a fresh table the entries after the
// missing one are still null, not indeterminate. The macro is undefined again right after its use,
// so that the header leaks only the list itself to the files that include it.
#define ORV_GL_DECLARE(type, name) type name = nullptr;
    ORV_GL_FUNCTIONS(ORV_GL_DECLARE)
#undef ORV_GL_DECLARE

    // Optional (GL 4.1 or the separate-shader-objects extension): null when absent.
    PFNGLPROGRAMPARAMETERIPROC ProgramParameteri = nullptr;
    // Optional (GL 4.1 or the program-binary extension): null when absent.
    PFNGLGETPROGRAMBINARYPROC GetProgramBinary = nullptr;
    // Goes together with GetProgramBinary and ProgramParameteri. GlShared calls the three without
    // a null test whenever it has a programCache, so a cache may be set only on a context where
    // all three were found.
    PFNGLPROGRAMBINARYPROC ProgramBinary = nullptr;
    // Optional (GL 4.1 or the ES 2 compatibility extension): null when absent.
    PFNGLRELEASESHADERCOMPILERPROC ReleaseShaderCompiler = nullptr;

    // Fills the table through `lookup` ("glDrawArrays" -> address); false with the first missing
    // name in `missing`.
    bool Load(const std::function<void*(const char*)>& lookup, const char** missing);
};

// The GL constants of the anisotropic filter extension (core only from 4.6).
constexpr GLenum ORV_GL_TEXTURE_MAX_ANISOTROPY = 0x84FE;
// The first constant names the setting on a texture or sampler, this one the limit to query from
// the context. The query result is a float, and a setting is clamped to that limit by GL.
constexpr GLenum ORV_GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;
