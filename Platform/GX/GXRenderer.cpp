#include "Platform/GX/GXRenderer.h"

#include "Platform/GX/GXShaderGen.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSArena.h"

#include <epoxy/gl.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace
{
// The values a generated program reads, laid out as they are sent. A draw fills one; each group is sent only when it
// differs from what the program holds already.
struct Uniforms
{
    float posMtx[16];
    float nrmMtx[9];
    float proj[16]; // rows
    float viewport[4];
    float depthRange[2];
    float texMtx[8][16];
    float postMtx[8][16];
    float lightPos[8][3], lightDir[8][3], lightCol[8][4], lightA[8][3], lightK[8][3];
    float amb[2][4], mat[2][4];
    GLint konst[16], init[16];
    GLint alphaRef[2];
    float indMtx[6][3], indScale[3], indCoordScale[4][2];
    float fogRange[2], fogColor[3];
    GLint zBias;
    float texSize[8][2];
};

// Where a program's vertices keep what it reads: the fields of a host vertex it reads, packed in their order.
struct VertexLayout
{
    uint16_t read = 0; // attributes by location (GXHost_ReadAttributes)
    uint8_t stride = 0;
    uint8_t from[sizeof(GXHostVertex) / 4] = {}; // the host vertex's 4-byte word of each word of the packed one
    uint8_t offset[GXH_ATTR_COUNT] = {};         // of each attribute read in the packed vertex
};
static_assert(sizeof(GXHostVertex) % 4 == 0 && alignof(GXHostVertex) == 4);

struct Program
{
    GLuint id = 0;
    VertexLayout layout;
    size_t vertices = 0; // the vertex array reading the layout (in Renderer::vertexArrays)
    GLint posMtx, nrmMtx, proj, viewport, depthRange, efbSize, texMtx, postMtx;
    GLint lightPos, lightDir, lightCol, lightA, lightK, ambColor, matColor;
    GLint tex, texSize, konst, tevInit, alphaRef, indMtx, indScale, indCoordScale, fogRange, fogColor, zBias;
    // What the program was last sent (valid once sent).
    bool sent = false;
    Uniforms last;
};

struct TexKey
{
    const void* data;
    uint32_t format, width, height, levels;
    uint64_t tlutHash;
    bool operator==(const TexKey& o) const
    {
        return data == o.data && format == o.format && width == o.width && height == o.height && levels == o.levels &&
               tlutHash == o.tlutHash;
    }
};
struct TexKeyHash
{
    size_t operator()(const TexKey& k) const
    {
        size_t h = std::hash<const void*>()(k.data);
        for (uint64_t v : {uint64_t(k.format), uint64_t(k.width) << 16 | k.height, uint64_t(k.levels), k.tlutHash})
            h = (h ^ std::hash<uint64_t>()(v)) * 1099511628211ull;
        return h;
    }
};

// A texture's sampling, kept with the texture (GL keeps it there) so that unchanged values are not set again.
struct Sampling
{
    GLint wrapS, wrapT, minFilter, magFilter;
    float minLod, maxLod, lodBias, aniso;
    bool operator==(const Sampling& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

struct Texture
{
    GLuint id = 0;
    uintptr_t start = 0;
    size_t size = 0;
    bool sampled = false; // `sampling` holds what GL has
    bool copied = false;  // a texture copy drew it: the next copy of the same size into its memory draws into it
    Sampling sampling{};
    GXHostRange range[4] = {{0, 255}, {0, 255}, {0, 255}, {0, 255}}; // what its texels hold: r, g, b, a
    // Names what its texels hold: a new one whenever they change, so frames that read equal serials read the same
    // pixels.
    uint64_t serial = 0;
    std::vector<uint8_t> encoded; // a copied texture's: the bytes its last copy wrote into its memory
};

struct Xfb
{
    GLuint tex = 0;
    GLuint fbo = 0;
    int width = 0;
    int height = 0;
    uint64_t picture = 0; // the display copy whose picture it holds (Renderer::pictures)
};

// The fixed-function state of a draw in GL's terms. Built with its bytes cleared, so equal states compare equal.
struct FixedState
{
    GLint scissor[4];
    GLenum depthFunc;
    GLenum blendEqRGB, blendEqA, blendSrcRGB, blendDstRGB, blendSrcA, blendDstA;
    GLenum logicOp;
    GLenum cullFace;
    float blendAlpha;
    float lineWidth, pointSize;
    uint8_t depthTest, depthMask, blend, logic, cull;
    uint8_t colorMask[4];
    uint8_t alphaOne; // alpha is written, as 255
};

// Everything a draw reads besides its vertices: draws with equal keys are drawn as one.
struct DrawKey
{
    FixedState fixed;
    Texture* textures[8];
    Sampling sampling[8];
    Uniforms uniforms;
    GLenum mode;
};

// What a clear of part of the embedded buffer writes. Built with its bytes cleared, so equal clears compare equal.
struct ClearParams
{
    uint16_t rect[4]; // left, top, width, height
    uint8_t colour[4];
    uint32_t z;
    uint8_t colorUpdate, alphaUpdate, zUpdate, hasAlpha;
    bool operator==(const ClearParams&) const = default;
};

// A texture copy out of the embedded buffer (bytes cleared, as above).
struct CopyTexParams
{
    void* dest;
    uint16_t src[4];
    uint16_t width, height;
    uint32_t format;
    uint8_t mip, opaque;
    bool operator==(const CopyTexParams&) const = default;
};

// A display copy without its destination: the same frame copied into the other buffer is the same picture (bytes
// cleared, as above).
struct CopyDispParams
{
    uint16_t src[4];
    int32_t width, lines;
    int32_t weights64[3];
    float gamma;
    uint8_t opaque;
    bool operator==(const CopyDispParams&) const = default;
};

enum class OpKind : uint8_t
{
    Batch,
    Clear,
    CopyTex,
    CopyDisp,
    Keep
};

// One thing a frame does to the embedded buffer, kept until the next frame has been compared with it.
struct Op
{
    OpKind kind;
    // A batch: its program, key (in Frame::keys), the content of the textures it reads (their serials, 0 for
    // none), its vertices in the program's layout and its indices (from 0) in the frame's arrays.
    Program* program = nullptr;
    uint32_t key = 0;
    uint64_t tags[8] = {};
    size_t vertexAt = 0, vertexBytes = 0;
    uint32_t vertexCount = 0;
    size_t indexAt = 0, indexCount = 0;
    ClearParams clear;
    CopyTexParams copyTex;
    CopyDispParams copyDisp;
    void* dest = nullptr; // a display copy's
    bool contained = false; // a keep point's: the frame so far read only what it drew itself
};

// The operations of a frame: from the clear that follows a display copy to the next display copy.
struct Frame
{
    std::vector<Op> ops;
    std::vector<DrawKey> keys;
    std::vector<uint8_t> vertices; // grows, never shrinks: the first vertexUsed bytes are the frame's
    size_t vertexUsed = 0;
    std::vector<uint32_t> indices;
    bool whole = false; // ended by a display copy with every operation kept: the next frame can be compared with it
    void Clear()
    {
        ops.clear();
        keys.clear();
        vertexUsed = 0;
        indices.clear();
        whole = false;
    }
};

// What GL holds, as far as the renderer set it. Forgotten values hold all ones (never a value set), so the next
// setter sends its value.
struct GLShadow
{
    GLuint readFbo, drawFbo;
    GLint viewport[4];
    GLint scissor[4];
    int8_t scissorOn, depthTest, depthMask, blend, logic, cull;
    GLenum depthFunc;
    GLenum blendEqRGB, blendEqA, blendSrcRGB, blendDstRGB, blendSrcA, blendDstA;
    float blendAlpha;
    GLenum logicOp, cullFace;
    int8_t colorMask[4];
    GLuint program, vao;
    GLenum activeUnit;
    GLuint tex[8];
    float lineWidth, pointSize;
};

struct Renderer
{
    bool ready = false;
    bool anisotropy = false;
    bool clearTexture = false; // textures can be filled without the framebuffer (GL 4.4)
    GLuint efbFbo = 0, efbColor = 0, efbDepth = 0;
    // The embedded buffer's colour alone, for draws that neither test nor write depth: with a depth buffer bound, a
    // software rasteriser pays for it at every pixel of such draws too (about twice the cost of an opaque one).
    GLuint efbColourFbo = 0;
    GLuint emptyVao = 0;
    // A vertex array with a vertex and an index buffer, which flushes write in turn, each after the last one's data,
    // without waiting for the draws sent (nothing they read is written again).
    struct BufferSet
    {
        GLuint vao = 0, vbo = 0, ibo = 0;
        size_t vboSize = 0, iboSize = 0;
        GLsync drawn = nullptr; // passed once the draws that read the set are done
    };
    // Two sets for each layout of the programs (few). When one is full the other is written from its start: again
    // as it is once the draws reading it are done, as it always is a frame or more later; in new storage otherwise.
    // Fresh storage at every flush would have the software renderer allocate, clear and fault in memory for each;
    // and a change of layout between draws costs it work in proportion to the vertex buffer bound, so layouts do
    // not share buffers.
    struct Vertices
    {
        uint16_t read;
        BufferSet sets[2];
        int current = 0;
        size_t vboUsed = 0, iboUsed = 0;
    };
    std::vector<Vertices> vertexArrays;
    // The copy program with the display gamma, and without (most copies: a power per pixel saved).
    struct CopyProgram
    {
        GLuint id = 0;
        GLint srcRect = -1, dstSize = -1, mode = -1, weights = -1, gamma = -1, opaque = -1, box = -1;
    } copy[2];
    GLuint oneFetchProgram = 0; // the display copy without filter or gamma, alpha made opaque
    GLint oneFetchSrc = -1;
    GLuint boxProgram = 0; // a colour texture copy at half its source's size
    GLint boxSrc = -1, boxOpaque = -1;
    std::vector<uint8_t> copyIn, copyOut; // lines of a display copy filtered on the CPU
    // The display copy with the vertical filter at the source's own size, without gamma, in a shader; where the
    // renderer is a software rasteriser the lines are filtered on the CPU instead (filterOnCpu), at about a ninth of
    // the cost of that shader there.
    GLuint filterProgram = 0;
    GLint filterSrc = -1, filterWeights = -1, filterAlpha = -1;
    bool filterOnCpu = false;
    GLuint tempFbo = 0, tempTex = 0;
    int tempW = 0, tempH = 0;
    // A copy texture for each size copied: a frame that copies several sizes (a chain of halvings) draws each into
    // its own instead of having GL make new storage for one texture at every change of size.
    struct Temp
    {
        int width, height;
        GLuint id;
    };
    std::vector<Temp> temps;
    // GL textures of decoded textures whose memory was rewritten, kept for the next decode of the same size and
    // levels: refilled, they need no new storage (memory rewritten every frame, as a texture copy's is, would
    // otherwise have GL allocate and clear a texture every frame).
    struct Spare
    {
        uint32_t width, height, levels;
        GLuint id;
    };
    std::vector<Spare> spares;
    GLuint tempAttached = 0;          // the texture the copy framebuffer draws into (tempTex, a kept copy, or none)
    std::vector<uint8_t> copyRead;    // the pixels of a texture copy, read back to be encoded
    std::vector<uint8_t> copyEncoded; // and encoded, for a copy whose texture is kept
    std::unordered_map<std::string, Program> programs;
    // The table's entry of the last program looked up: its key is that program's configuration (an entry stays
    // where it is as the table grows).
    std::unordered_map<std::string, Program>::value_type* lastProgram = nullptr;
    std::string configKey;
    std::unordered_map<TexKey, Texture, TexKeyHash> textures;
    std::unordered_map<const void*, Xfb> xfbs;
    std::vector<uint8_t> peekColor;
    bool peekColorValid = false;
    std::vector<uint32_t> peekDepth;
    bool peekDepthValid = false;
    GXRenderer::Stats stats{};
    std::vector<uint8_t> scratch;

    // The draws joining into one: their program, key, the content of their textures and where their vertices
    // (packed in the program's layout) and indices (as triangles, lines or points) start in the frame's arrays.
    Program* batchProgram = nullptr;
    DrawKey batchKey;
    uint64_t batchTags[8] = {};
    size_t batchVertexAt = 0;
    size_t batchIndexAt = 0;
    uint32_t batchCount = 0;            // vertices in it
    std::vector<uint16_t> shortIndices; // the indices narrowed, when the batch has few enough vertices

    // A frame the same as the last one draws nothing: its operations are recorded and compared with the last
    // frame's as they come, and kept back while they are the same (deferring); the first that differs, or that must
    // be done at once, sends them. When the display copy ends a frame that was the same throughout, and the frame
    // read only what it drew itself (contained), nothing was sent: the picture is the last one's.
    Frame frames[2];
    int frame = 0;  // frames[frame] is this frame's, the other the last one's
    size_t run = 0; // this frame's operations sent so far
    bool deferring = false;
    bool running = false; // operations are being sent
    bool contained = true;
    uint16_t defined[4] = {0, 0, 0, 0}; // the part (left, top, right, bottom) this frame's clears wrote all of
    bool reuse = true;
    bool programsOnly = false; // draws build their programs and draw nothing (BuildProgramsOnly)
    // Textures read one texel a pixel are read without their linear filter (the same texels).
    bool nearestAtCentres = true;
    // A blended draw of a texel and one alpha is drawn by the texel alone and a blend constant (the same bytes).
    bool texelOnly = true;
    bool filtersWholeTexels = false; // a linear filter of 8-bit texels gives whole 8-bit values (llvmpipe)
    bool overflowed = false; // this frame let go of what it sent (too much kept): the next is not compared with it
    uint64_t serials = 0;    // texture contents named
    uint64_t pictures = 0;   // display copies sent
    const void* pictureDest = nullptr; // where the last one went
    DrawKey nextKey;                   // the key being built for a draw
    GXHostShaderConfig config;         // the configuration of the draw being built
    GLShadow gl;
    // The part of the embedded buffer (left, top, right, bottom) known to hold opaque alpha. A buffer format without
    // alpha keeps it opaque (draws leave alpha alone, clears make it opaque), so a display copy of it, which must
    // come out opaque, can be a blit.
    uint16_t opaque[4] = {0, 0, 0, 0};
    // The part of the embedded buffer (left, top, right, bottom) known to hold one colour, and that colour as GL
    // holds it (RGBA bytes): a clear made it and nothing has been drawn since. A display copy inside it is that
    // colour filtered, made by filling the copy's texture (a frame where nothing was drawn costs no pass).
    uint16_t oneColour[4] = {0, 0, 0, 0};
    uint8_t oneColourValue[4] = {0, 0, 0, 0};
    // The same for depth: the part a clear left at one depth (24 bits) with nothing drawn since that writes depth. A
    // clear of what already holds the values it writes leaves that buffer alone (an empty frame clears nothing).
    uint16_t oneDepth[4] = {0, 0, 0, 0};
    uint32_t oneDepthValue = 0;

    // The embedded buffer as a keep point left it, with what is known of it: a frame whose operations up to the
    // same keep point are the last frame's, and contained, starts from it instead of drawing them again (the part
    // of a frame under a full-screen effect, the same while what is drawn over it changes). Valid for the next
    // frame when this one took it, or started from it.
    struct Kept
    {
        size_t at = 0; // the operations it follows, the keep point's own included
        bool valid = false;
        bool carried = false; // taken or started from by this frame
        GLuint fbo = 0, colour = 0, depth = 0;
        uint16_t opaque[4] = {0, 0, 0, 0};
        uint16_t oneColour[4] = {0, 0, 0, 0};
        uint8_t oneColourValue[4] = {0, 0, 0, 0};
        uint16_t oneDepth[4] = {0, 0, 0, 0};
        uint32_t oneDepthValue = 0;
    };
    std::vector<Kept> kept;
    size_t keptTo = 0;    // this frame's operations a kept buffer stands for (0: none)
    size_t keptFrom = 0;  // that one, in `kept`
};
Renderer s_R;

// Ranges flushed by other threads wait here until the graphics thread draws.
// Each names the serial of a texture it leaves alone (0 for none): a copy's own texture, whose memory the copy wrote.
struct PendingRange
{
    uintptr_t start;
    size_t size;
    uint64_t except;
};
std::mutex s_PendingMutex;
std::vector<PendingRange> s_Pending;

// ---- GL state, sent only when it changes -------------------------------------------------------------------------

void ForgetShadow()
{
    std::memset(&s_R.gl, 0xFF, sizeof s_R.gl);
}

void BindDrawFbo(GLuint fbo)
{
    if (s_R.gl.drawFbo != fbo)
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        s_R.gl.drawFbo = fbo;
    }
}

void BindReadFbo(GLuint fbo)
{
    if (s_R.gl.readFbo != fbo)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        s_R.gl.readFbo = fbo;
    }
}

void BindFbo(GLuint fbo)
{
    if (s_R.gl.drawFbo != fbo || s_R.gl.readFbo != fbo)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        s_R.gl.drawFbo = s_R.gl.readFbo = fbo;
    }
}

void Viewport(GLint x, GLint y, GLint w, GLint h)
{
    const GLint v[4] = {x, y, w, h};
    if (std::memcmp(v, s_R.gl.viewport, sizeof v) != 0)
    {
        glViewport(x, y, w, h);
        std::memcpy(s_R.gl.viewport, v, sizeof v);
    }
}

void Enable(GLenum cap, int8_t* shadow, bool on)
{
    if (*shadow != static_cast<int8_t>(on))
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
        *shadow = static_cast<int8_t>(on);
    }
}

void Scissor(bool on, const GLint rect[4] = nullptr)
{
    Enable(GL_SCISSOR_TEST, &s_R.gl.scissorOn, on);
    if (on && std::memcmp(rect, s_R.gl.scissor, sizeof s_R.gl.scissor) != 0)
    {
        glScissor(rect[0], rect[1], rect[2], rect[3]);
        std::memcpy(s_R.gl.scissor, rect, sizeof s_R.gl.scissor);
    }
}

void DepthMask(bool on)
{
    if (s_R.gl.depthMask != static_cast<int8_t>(on))
    {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
        s_R.gl.depthMask = static_cast<int8_t>(on);
    }
}

void ColorMask(bool r, bool g, bool b, bool a)
{
    const int8_t m[4] = {static_cast<int8_t>(r), static_cast<int8_t>(g), static_cast<int8_t>(b),
                         static_cast<int8_t>(a)};
    if (std::memcmp(m, s_R.gl.colorMask, sizeof m) != 0)
    {
        glColorMask(r, g, b, a);
        std::memcpy(s_R.gl.colorMask, m, sizeof m);
    }
}

void UseProgram(GLuint program)
{
    if (s_R.gl.program != program)
    {
        glUseProgram(program);
        s_R.gl.program = program;
    }
}

void BindVao(GLuint vao)
{
    if (s_R.gl.vao != vao)
    {
        glBindVertexArray(vao);
        s_R.gl.vao = vao;
    }
}

void ActiveUnit(GLuint unit)
{
    if (s_R.gl.activeUnit != GL_TEXTURE0 + unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        s_R.gl.activeUnit = GL_TEXTURE0 + unit;
    }
}

void BindTexture(GLuint unit, GLuint id)
{
    if (s_R.gl.tex[unit] != id)
    {
        ActiveUnit(unit);
        glBindTexture(GL_TEXTURE_2D, id);
        s_R.gl.tex[unit] = id;
    }
}

// A texture to work on (upload, parameters): bound on the active unit.
void BindForWork(GLuint id)
{
    if (s_R.gl.activeUnit == static_cast<GLenum>(-1))
        ActiveUnit(0);
    const GLuint unit = s_R.gl.activeUnit - GL_TEXTURE0;
    if (s_R.gl.tex[unit] != id)
    {
        glBindTexture(GL_TEXTURE_2D, id);
        s_R.gl.tex[unit] = id;
    }
}

void AttachTemp(GLuint texture);

void DeleteTexture(GLuint id)
{
    // A texture attached to a framebuffer that is not bound lives on, attached, after its name is deleted.
    if (s_R.tempAttached == id)
        AttachTemp(0);
    glDeleteTextures(1, &id);
    // GL unbinds a deleted texture; its name may come back for another.
    for (GLuint& bound : s_R.gl.tex)
        if (bound == id)
            bound = 0;
}

void ApplyFixed(const FixedState& f)
{
    Scissor(true, f.scissor);
    Enable(GL_DEPTH_TEST, &s_R.gl.depthTest, f.depthTest);
    if (f.depthTest && s_R.gl.depthFunc != f.depthFunc)
    {
        glDepthFunc(f.depthFunc);
        s_R.gl.depthFunc = f.depthFunc;
    }
    DepthMask(f.depthMask);
    Enable(GL_BLEND, &s_R.gl.blend, f.blend);
    if (f.blend)
    {
        if (s_R.gl.blendEqRGB != f.blendEqRGB || s_R.gl.blendEqA != f.blendEqA)
        {
            glBlendEquationSeparate(f.blendEqRGB, f.blendEqA);
            s_R.gl.blendEqRGB = f.blendEqRGB;
            s_R.gl.blendEqA = f.blendEqA;
        }
        if (s_R.gl.blendSrcRGB != f.blendSrcRGB || s_R.gl.blendDstRGB != f.blendDstRGB ||
            s_R.gl.blendSrcA != f.blendSrcA || s_R.gl.blendDstA != f.blendDstA)
        {
            glBlendFuncSeparate(f.blendSrcRGB, f.blendDstRGB, f.blendSrcA, f.blendDstA);
            s_R.gl.blendSrcRGB = f.blendSrcRGB;
            s_R.gl.blendDstRGB = f.blendDstRGB;
            s_R.gl.blendSrcA = f.blendSrcA;
            s_R.gl.blendDstA = f.blendDstA;
        }
        if (!(s_R.gl.blendAlpha == f.blendAlpha))
        {
            glBlendColor(0, 0, 0, f.blendAlpha);
            s_R.gl.blendAlpha = f.blendAlpha;
        }
    }
    Enable(GL_COLOR_LOGIC_OP, &s_R.gl.logic, f.logic);
    if (f.logic && s_R.gl.logicOp != f.logicOp)
    {
        glLogicOp(f.logicOp);
        s_R.gl.logicOp = f.logicOp;
    }
    ColorMask(f.colorMask[0], f.colorMask[1], f.colorMask[2], f.colorMask[3]);
    Enable(GL_CULL_FACE, &s_R.gl.cull, f.cull);
    if (f.cull && s_R.gl.cullFace != f.cullFace)
    {
        glCullFace(f.cullFace);
        s_R.gl.cullFace = f.cullFace;
    }
    if (!(s_R.gl.lineWidth == f.lineWidth))
    {
        glLineWidth(f.lineWidth);
        glGetError(); // a context without wide lines keeps one pixel
        s_R.gl.lineWidth = f.lineWidth;
    }
    if (!(s_R.gl.pointSize == f.pointSize))
    {
        glPointSize(f.pointSize);
        s_R.gl.pointSize = f.pointSize;
    }
}

// The state full-frame passes (copies, clears of whole targets) want: no scissor, depth, blending or culling.
void PlainPassState()
{
    Scissor(false);
    Enable(GL_DEPTH_TEST, &s_R.gl.depthTest, false);
    Enable(GL_BLEND, &s_R.gl.blend, false);
    Enable(GL_COLOR_LOGIC_OP, &s_R.gl.logic, false);
    Enable(GL_CULL_FACE, &s_R.gl.cull, false);
    ColorMask(true, true, true, true);
}

// ---- Programs ----------------------------------------------------------------------------------------------------

GLuint Compile(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        OSReport("GX: a generated shader does not compile: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const std::string& vertex, const std::string& fragment)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs)
    {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        OSReport("GX: a generated program does not link: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The packed layout of the attributes read, in the host vertex's order.
VertexLayout MakeLayout(uint16_t read)
{
    struct Field
    {
        int attribute;
        size_t at, size;
    };
    static const Field kFields[GXH_ATTR_COUNT] = {
        {GXH_ATTR_POS, offsetof(GXHostVertex, pos), 12},
        {GXH_ATTR_NRM, offsetof(GXHostVertex, nrm), 12},
        {GXH_ATTR_CLR0, offsetof(GXHostVertex, clr), 4},
        {GXH_ATTR_CLR1, offsetof(GXHostVertex, clr) + 4, 4},
        {GXH_ATTR_TEX0, offsetof(GXHostVertex, tex), 8},
        {GXH_ATTR_TEX0 + 1, offsetof(GXHostVertex, tex) + 8, 8},
        {GXH_ATTR_TEX0 + 2, offsetof(GXHostVertex, tex) + 16, 8},
        {GXH_ATTR_TEX0 + 3, offsetof(GXHostVertex, tex) + 24, 8},
        {GXH_ATTR_TEX0 + 4, offsetof(GXHostVertex, tex) + 32, 8},
        {GXH_ATTR_TEX0 + 5, offsetof(GXHostVertex, tex) + 40, 8},
        {GXH_ATTR_TEX0 + 6, offsetof(GXHostVertex, tex) + 48, 8},
        {GXH_ATTR_TEX0 + 7, offsetof(GXHostVertex, tex) + 56, 8},
    };
    VertexLayout l;
    l.read = read;
    size_t to = 0;
    for (const Field& f : kFields)
    {
        if (!(read & (1u << f.attribute)))
            continue;
        l.offset[f.attribute] = static_cast<uint8_t>(to);
        for (size_t word = 0; word < f.size / 4; ++word)
            l.from[to / 4 + word] = static_cast<uint8_t>(f.at / 4 + word);
        to += f.size;
    }
    l.stride = static_cast<uint8_t>(to);
    return l;
}

// A set of buffers read through a vertex array in the layout.
Renderer::BufferSet MakeBufferSet(const VertexLayout& l)
{
    Renderer::BufferSet set;
    glGenVertexArrays(1, &set.vao);
    glGenBuffers(1, &set.vbo);
    glGenBuffers(1, &set.ibo);
    BindVao(set.vao);
    glBindBuffer(GL_ARRAY_BUFFER, set.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.ibo); // kept by the vertex array
    for (int a = 0; a < GXH_ATTR_COUNT; ++a)
    {
        if (!(l.read & (1u << a)))
            continue;
        const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(l.offset[a]));
        glEnableVertexAttribArray(static_cast<GLuint>(a));
        if (a == GXH_ATTR_CLR0 || a == GXH_ATTR_CLR1)
            glVertexAttribPointer(static_cast<GLuint>(a), 4, GL_UNSIGNED_BYTE, GL_TRUE, l.stride, at);
        else
            glVertexAttribPointer(static_cast<GLuint>(a), a < GXH_ATTR_CLR0 ? 3 : 2, GL_FLOAT, GL_FALSE, l.stride, at);
    }
    return set;
}

// The index of the buffers of the layout in Renderer::vertexArrays (made on first use).
size_t VertexArrayFor(const VertexLayout& l)
{
    for (size_t i = 0; i < s_R.vertexArrays.size(); ++i)
        if (s_R.vertexArrays[i].read == l.read)
            return i;
    Renderer::Vertices v{l.read, {MakeBufferSet(l), MakeBufferSet(l)}};
    s_R.vertexArrays.push_back(v);
    return s_R.vertexArrays.size() - 1;
}

Program* GetProgram(const GXHostShaderConfig& config)
{
    ++s_R.stats.shaderLookups;
    // Draws in a row mostly share their configuration: the last one is compared before the table is searched.
    if (s_R.lastProgram && s_R.lastProgram->first.size() == sizeof config &&
        std::memcmp(s_R.lastProgram->first.data(), &config, sizeof config) == 0)
    {
        ++s_R.stats.shaderHits;
        Program& last = s_R.lastProgram->second;
        return last.id ? &last : nullptr;
    }
    s_R.configKey.assign(reinterpret_cast<const char*>(&config), sizeof config);
    auto found = s_R.programs.find(s_R.configKey);
    if (found != s_R.programs.end())
    {
        ++s_R.stats.shaderHits;
        s_R.lastProgram = &*found;
        return found->second.id ? &found->second : nullptr;
    }
    const GXHostShaderSource source = GXHost_GenerateShaders(config);
    Program p;
    p.id = Link(source.vertex, source.fragment);
    ++s_R.stats.programsBuilt;
    if (!p.id)
        ++s_R.stats.programsFailed;
    if (p.id)
    {
        auto loc = [&](const char* name) { return glGetUniformLocation(p.id, name); };
        p.posMtx = loc("u_posMtx");
        p.nrmMtx = loc("u_nrmMtx");
        p.proj = loc("u_proj");
        p.viewport = loc("u_viewport");
        p.depthRange = loc("u_depthRange");
        p.efbSize = loc("u_efbSize");
        p.texMtx = loc("u_texMtx");
        p.postMtx = loc("u_postMtx");
        p.lightPos = loc("u_lightPos");
        p.lightDir = loc("u_lightDir");
        p.lightCol = loc("u_lightCol");
        p.lightA = loc("u_lightA");
        p.lightK = loc("u_lightK");
        p.ambColor = loc("u_ambColor");
        p.matColor = loc("u_matColor");
        p.tex = loc("u_tex");
        p.texSize = loc("u_texSize");
        p.konst = loc("u_konst");
        p.tevInit = loc("u_tevInit");
        p.alphaRef = loc("u_alphaRef");
        p.indMtx = loc("u_indMtx");
        p.indScale = loc("u_indScale");
        p.indCoordScale = loc("u_indCoordScale");
        p.fogRange = loc("u_fogRange");
        p.fogColor = loc("u_fogColor");
        p.zBias = loc("u_zBias");
        // Drawing in 2D reads a position, a colour and a coordinate, or less: those programs share one layout, so
        // that text and the boxes behind it, drawn in turn, do not change it at every draw.
        p.layout =
            MakeLayout(GXHost_ReadAttributes(config) | 1u << GXH_ATTR_POS | 1u << GXH_ATTR_CLR0 | 1u << GXH_ATTR_TEX0);
        p.vertices = VertexArrayFor(p.layout);
        UseProgram(p.id);
        const GLint units[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        if (p.tex >= 0)
            glUniform1iv(p.tex, 8, units);
        if (p.efbSize >= 0)
            glUniform2f(p.efbSize, GXH_EFB_WIDTH, GXH_EFB_HEIGHT);
    }
    s_R.lastProgram = &*s_R.programs.emplace(s_R.configKey, p).first;
    Program& stored = s_R.lastProgram->second;
    return stored.id ? &stored : nullptr;
}

// Sends the groups of values that differ from what the program holds.
void SendUniforms(Program& p, const Uniforms& u)
{
    const bool all = !p.sent;
    auto changed = [&](const void* now, const void* before, size_t size)
    { return all || std::memcmp(now, before, size) != 0; };
#define ZQ_GX_CHANGED(field) (changed(&u.field, &p.last.field, sizeof u.field))
    if (p.posMtx >= 0 && ZQ_GX_CHANGED(posMtx))
        glUniformMatrix4fv(p.posMtx, 1, GL_FALSE, u.posMtx);
    if (p.nrmMtx >= 0 && ZQ_GX_CHANGED(nrmMtx))
        glUniformMatrix3fv(p.nrmMtx, 1, GL_FALSE, u.nrmMtx);
    if (p.proj >= 0 && ZQ_GX_CHANGED(proj))
        glUniformMatrix4fv(p.proj, 1, GL_TRUE, u.proj);
    if (p.viewport >= 0 && ZQ_GX_CHANGED(viewport))
        glUniform4fv(p.viewport, 1, u.viewport);
    if (p.depthRange >= 0 && ZQ_GX_CHANGED(depthRange))
        glUniform2fv(p.depthRange, 1, u.depthRange);
    if (p.texMtx >= 0 && ZQ_GX_CHANGED(texMtx))
        glUniformMatrix4fv(p.texMtx, 8, GL_FALSE, &u.texMtx[0][0]);
    if (p.postMtx >= 0 && ZQ_GX_CHANGED(postMtx))
        glUniformMatrix4fv(p.postMtx, 8, GL_FALSE, &u.postMtx[0][0]);
    if (p.lightPos >= 0 && ZQ_GX_CHANGED(lightPos))
        glUniform3fv(p.lightPos, 8, &u.lightPos[0][0]);
    if (p.lightDir >= 0 && ZQ_GX_CHANGED(lightDir))
        glUniform3fv(p.lightDir, 8, &u.lightDir[0][0]);
    if (p.lightCol >= 0 && ZQ_GX_CHANGED(lightCol))
        glUniform4fv(p.lightCol, 8, &u.lightCol[0][0]);
    if (p.lightA >= 0 && ZQ_GX_CHANGED(lightA))
        glUniform3fv(p.lightA, 8, &u.lightA[0][0]);
    if (p.lightK >= 0 && ZQ_GX_CHANGED(lightK))
        glUniform3fv(p.lightK, 8, &u.lightK[0][0]);
    if (p.ambColor >= 0 && ZQ_GX_CHANGED(amb))
        glUniform4fv(p.ambColor, 2, &u.amb[0][0]);
    if (p.matColor >= 0 && ZQ_GX_CHANGED(mat))
        glUniform4fv(p.matColor, 2, &u.mat[0][0]);
    if (p.konst >= 0 && ZQ_GX_CHANGED(konst))
        glUniform4iv(p.konst, 4, u.konst);
    if (p.tevInit >= 0 && ZQ_GX_CHANGED(init))
        glUniform4iv(p.tevInit, 4, u.init);
    if (p.alphaRef >= 0 && ZQ_GX_CHANGED(alphaRef))
        glUniform2iv(p.alphaRef, 1, u.alphaRef);
    if (p.indMtx >= 0 && ZQ_GX_CHANGED(indMtx))
        glUniform3fv(p.indMtx, 6, &u.indMtx[0][0]);
    if (p.indScale >= 0 && ZQ_GX_CHANGED(indScale))
        glUniform1fv(p.indScale, 3, u.indScale);
    if (p.indCoordScale >= 0 && ZQ_GX_CHANGED(indCoordScale))
        glUniform2fv(p.indCoordScale, 4, &u.indCoordScale[0][0]);
    if (p.fogRange >= 0 && ZQ_GX_CHANGED(fogRange))
        glUniform2fv(p.fogRange, 1, u.fogRange);
    if (p.fogColor >= 0 && ZQ_GX_CHANGED(fogColor))
        glUniform3fv(p.fogColor, 1, u.fogColor);
    if (p.zBias >= 0 && ZQ_GX_CHANGED(zBias))
        glUniform1i(p.zBias, u.zBias);
    if (p.texSize >= 0 && ZQ_GX_CHANGED(texSize))
        glUniform2fv(p.texSize, 8, &u.texSize[0][0]);
#undef ZQ_GX_CHANGED
    p.last = u;
    p.sent = true;
}

// ---- Textures ----------------------------------------------------------------------------------------------------

void CloseBatch();
void StopDeferring();
Frame& ThisFrame();

// Keeps a texture whose memory was rewritten for the next decode of its size, or deletes it when enough are kept.
void SpareTexture(const TexKey& key, GLuint id)
{
    constexpr size_t kMaxSpares = 16;
    if (s_R.tempAttached == id)
        AttachTemp(0);
    if (s_R.spares.size() >= kMaxSpares)
    {
        DeleteTexture(s_R.spares.front().id);
        s_R.spares.erase(s_R.spares.begin());
    }
    s_R.spares.push_back({key.width, key.height, key.levels, id});
}

// A kept texture of the size and levels asked for, taken out of the spares; 0 when there is none.
GLuint TakeSpare(uint32_t width, uint32_t height, uint32_t levels)
{
    for (auto it = s_R.spares.begin(); it != s_R.spares.end(); ++it)
        if (it->width == width && it->height == height && it->levels == levels)
        {
            const GLuint id = it->id;
            s_R.spares.erase(it);
            return id;
        }
    return 0;
}

void ProcessPending()
{
    std::vector<PendingRange> pending;
    {
        std::lock_guard<std::mutex> lock(s_PendingMutex);
        if (s_Pending.empty())
            return;
        // Operations kept back and being sent read the textures they were recorded with: those stay until every
        // one is sent.
        if (s_R.running && s_R.run < ThisFrame().ops.size())
            return;
        pending.swap(s_Pending);
    }
    for (const auto& [start, size, except] : pending)
        for (auto it = s_R.textures.begin(); it != s_R.textures.end();)
        {
            if (it->second.start < start + size && start < it->second.start + it->second.size &&
                it->second.serial != except)
            {
                // The draws joining and the operations kept back may still read it.
                CloseBatch();
                StopDeferring();
                SpareTexture(it->first, it->second.id);
                it = s_R.textures.erase(it);
            }
            else
                ++it;
        }
}

GLint WrapMode(uint8_t wrap)
{
    switch (wrap)
    {
    case GX_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case GX_MIRROR:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

GLint MinFilter(uint8_t filter)
{
    switch (filter)
    {
    case GX_NEAR:
        return GL_NEAREST;
    case GX_LINEAR:
        return GL_LINEAR;
    case GX_NEAR_MIP_NEAR:
        return GL_NEAREST_MIPMAP_NEAREST;
    case GX_LIN_MIP_NEAR:
        return GL_LINEAR_MIPMAP_NEAREST;
    case GX_NEAR_MIP_LIN:
        return GL_NEAREST_MIPMAP_LINEAR;
    default:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
}

// The least and greatest value of each component of RGBA pixels, from the pixels alone (first) or widening what the
// ranges hold. Every texture decoded passes through here (a copy out of the frame buffer in a format of its own,
// every frame): four pixels at a time, the four lanes of each component folded at the end, as the optimiser of a
// release build does not vectorise the plain loop; the pixels left over one at a time.
void WidenRanges(const uint8_t* rgba, size_t pixels, bool first, GXHostRange range[4])
{
    uint8_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    size_t i = 0;
#if defined(__SSE2__)
    if (pixels >= 4)
    {
        __m128i vlo = _mm_set1_epi8(static_cast<char>(0xFF)), vhi = _mm_setzero_si128();
        for (; i + 4 <= pixels; i += 4)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i));
            vlo = _mm_min_epu8(vlo, v);
            vhi = _mm_max_epu8(vhi, v);
        }
        // Lanes 8 bytes apart, then 4 apart, hold the same component.
        vlo = _mm_min_epu8(vlo, _mm_srli_si128(vlo, 8));
        vhi = _mm_max_epu8(vhi, _mm_srli_si128(vhi, 8));
        vlo = _mm_min_epu8(vlo, _mm_srli_si128(vlo, 4));
        vhi = _mm_max_epu8(vhi, _mm_srli_si128(vhi, 4));
        const uint32_t l = static_cast<uint32_t>(_mm_cvtsi128_si32(vlo));
        const uint32_t h = static_cast<uint32_t>(_mm_cvtsi128_si32(vhi));
        std::memcpy(lo, &l, 4);
        std::memcpy(hi, &h, 4);
    }
#endif
    for (; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
        {
            lo[c] = std::min(lo[c], rgba[4 * i + c]);
            hi[c] = std::max(hi[c], rgba[4 * i + c]);
        }
    for (int c = 0; c < 4; ++c)
        range[c] = first ? GXHostRange{lo[c], hi[c]}
                         : GXHostRange{std::min<int16_t>(range[c].lo, lo[c]), std::max<int16_t>(range[c].hi, hi[c])};
}

// The GL texture of a loaded texture object, decoded and uploaded on first use.
Texture* TextureFor(const GXHostState& state, const GXTexObj& obj)
{
    if (!obj.data || obj.width == 0 || obj.height == 0 || obj.width > 1024 || obj.height > 1024)
        return nullptr;
    uint32_t levels = 1;
    if (obj.mipmap)
    {
        const uint32_t wanted = static_cast<uint32_t>(std::max(0.0f, std::floor(obj.maxLod))) + 1;
        uint32_t possible = 1;
        for (uint32_t w = obj.width, h = obj.height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
            ++possible;
        levels = std::min(wanted, possible);
    }
    const bool indexed = GXHost_IsIndexedFormat(obj.format);
    const GXHostTlutSlot* tlut = nullptr;
    if (indexed)
    {
        if (obj.tlut >= GXH_MAX_TLUTS)
            return nullptr;
        tlut = &state.tlut[obj.tlut];
    }
    const TexKey key{obj.data, obj.format, obj.width, obj.height, levels, tlut ? tlut->hash : 0};
    auto found = s_R.textures.find(key);
    if (found != s_R.textures.end())
        return &found->second;

    GXHostPalette palette{};
    if (tlut)
        palette = {tlut->entries.data(), static_cast<uint32_t>(tlut->entries.size() / 2), tlut->format};
    Texture t;
    t.start = reinterpret_cast<uintptr_t>(obj.data);
    // A spare of the same size and levels has its storage: its levels are refilled in place.
    t.id = TakeSpare(obj.width, obj.height, levels);
    const bool refill = t.id != 0;
    if (!refill)
        glGenTextures(1, &t.id);
    BindForWork(t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto* data = static_cast<const uint8_t*>(obj.data);
    uint32_t w = obj.width, h = obj.height;
    size_t offset = 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t bytes = GXHost_TexLevelSize(w, h, obj.format);
        s_R.scratch.assign(static_cast<size_t>(w) * h * 4, 0);
        if (!GXHost_DecodeTexture(data + offset, bytes, w, h, obj.format, indexed ? &palette : nullptr,
                                  s_R.scratch.data()))
        {
            OSReport("GX: texture format 0x%x cannot be drawn\n", static_cast<unsigned>(obj.format));
            DeleteTexture(t.id);
            return nullptr;
        }
        if (refill)
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                            static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, s_R.scratch.data());
        else
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, s_R.scratch.data());
        WidenRanges(s_R.scratch.data(), static_cast<size_t>(w) * h, level == 0, t.range);
        offset += bytes;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    t.size = offset;
    t.serial = ++s_R.serials;
    ++s_R.stats.textureUploads;
    return &(s_R.textures[key] = t);
}

Sampling SamplingOf(const GXTexObj& obj)
{
    Sampling s{};
    s.wrapS = WrapMode(obj.wrapS);
    s.wrapT = WrapMode(obj.wrapT);
    s.minFilter =
        obj.mipmap ? MinFilter(obj.minFilter)
                   : (obj.minFilter == GX_NEAR || obj.minFilter == GX_NEAR_MIP_NEAR || obj.minFilter == GX_NEAR_MIP_LIN
                          ? GL_NEAREST
                          : GL_LINEAR);
    s.magFilter = obj.magFilter == GX_NEAR ? GL_NEAREST : GL_LINEAR;
    s.minLod = obj.minLod;
    s.maxLod = obj.mipmap ? obj.maxLod : 0.0f;
    s.lodBias = obj.lodBias;
    s.aniso = obj.maxAniso == GX_ANISO_4 ? 4.0f : obj.maxAniso == GX_ANISO_2 ? 2.0f : 1.0f;
    return s;
}

// Binds the texture on its unit with the sampling wanted, setting only what the texture does not have yet.
void BindSampled(GLuint unit, Texture* t, const Sampling& s)
{
    BindTexture(unit, t ? t->id : 0);
    if (!t || (t->sampled && t->sampling == s))
        return;
    ActiveUnit(unit);
    const Sampling& was = t->sampling;
    const bool all = !t->sampled;
    if (all || was.wrapS != s.wrapS)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.wrapS);
    if (all || was.wrapT != s.wrapT)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.wrapT);
    if (all || was.minFilter != s.minFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.minFilter);
    if (all || was.magFilter != s.magFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.magFilter);
    if (all || was.minLod != s.minLod)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, s.minLod);
    if (all || was.maxLod != s.maxLod)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, s.maxLod);
    if (all || was.lodBias != s.lodBias)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, s.lodBias);
    if (s_R.anisotropy && (all || was.aniso != s.aniso))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, s.aniso);
    t->sampling = s;
    t->sampled = true;
}

GLenum BlendFactor(uint8_t f, bool source, bool dstAlphaIsOne)
{
    switch (f)
    {
    case GX_BL_ZERO:
        return GL_ZERO;
    case GX_BL_ONE:
        return GL_ONE;
    case GX_BL_SRCCLR: // the destination's colour when a source factor
        return source ? GL_DST_COLOR : GL_SRC_COLOR;
    case GX_BL_INVSRCCLR:
        return source ? GL_ONE_MINUS_DST_COLOR : GL_ONE_MINUS_SRC_COLOR;
    case GX_BL_SRCALPHA:
        return GL_SRC_ALPHA;
    case GX_BL_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case GX_BL_DSTALPHA:
        return dstAlphaIsOne ? GL_ONE : GL_DST_ALPHA;
    default:
        return dstAlphaIsOne ? GL_ZERO : GL_ONE_MINUS_DST_ALPHA;
    }
}

GLenum LogicOp(uint8_t op)
{
    static const GLenum kOps[16] = {
        GL_CLEAR, GL_AND,   GL_AND_REVERSE, GL_COPY,       GL_AND_INVERTED,  GL_NOOP,        GL_XOR,  GL_OR,
        GL_NOR,   GL_EQUIV, GL_INVERT,      GL_OR_REVERSE, GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
    return kOps[op & 15];
}

GLenum CompareFunc(uint8_t c)
{
    static const GLenum kFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return kFuncs[c & 7];
}

void Mat34ToGL(const float m[3][4], float out[16])
{
    // Column-major 4x4 with the fourth row 0 0 0 1.
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = m[r][c];
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

void InvalidatePeeks()
{
    s_R.peekColorValid = false;
    s_R.peekDepthValid = false;
}

// ---- Draws -------------------------------------------------------------------------------------------------------

// The GL fixed-function state of the GX state.
void BuildFixed(const GXHostState& s, bool triangles, FixedState* f)
{
    std::memset(f, 0, sizeof *f);
    const int left = static_cast<int>(std::min<uint32_t>(s.scissor[0], GXH_EFB_WIDTH));
    const int top = static_cast<int>(std::min<uint32_t>(s.scissor[1], GXH_EFB_HEIGHT));
    f->scissor[0] = left;
    f->scissor[1] = top;
    f->scissor[2] = static_cast<int>(std::min<uint32_t>(s.scissor[2], GXH_EFB_WIDTH - left));
    f->scissor[3] = static_cast<int>(std::min<uint32_t>(s.scissor[3], GXH_EFB_HEIGHT - top));
    f->depthTest = s.zEnable ? 1 : 0;
    if (s.zEnable)
        f->depthFunc = CompareFunc(s.zFunc);
    // The depth mask counts only with the test on (GL writes no depth without it).
    f->depthMask = s.zEnable && s.zUpdate ? 1 : 0;

    // Without destination alpha in the buffer's format, the destination's alpha reads as one.
    const bool dstAlphaIsOne = s.pixelFormat != GX_PF_RGBA6_Z24;
    const GLenum alphaSrc = s.dstAlphaEnable ? GL_CONSTANT_ALPHA : GL_ONE;
    const GLenum alphaDst = GL_ZERO;
    f->blendEqRGB = f->blendEqA = GL_FUNC_ADD;
    switch (s.blendMode)
    {
    case GX_BM_BLEND:
        f->blend = 1;
        f->blendSrcRGB = BlendFactor(s.blendSrc, true, dstAlphaIsOne);
        f->blendDstRGB = BlendFactor(s.blendDst, false, dstAlphaIsOne);
        f->blendSrcA = s.dstAlphaEnable ? alphaSrc : f->blendSrcRGB;
        f->blendDstA = s.dstAlphaEnable ? alphaDst : f->blendDstRGB;
        break;
    case GX_BM_SUBTRACT:
        f->blend = 1;
        f->blendEqRGB = GL_FUNC_REVERSE_SUBTRACT;
        f->blendEqA = s.dstAlphaEnable ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT;
        f->blendSrcRGB = f->blendDstRGB = GL_ONE;
        f->blendSrcA = s.dstAlphaEnable ? alphaSrc : GL_ONE;
        f->blendDstA = s.dstAlphaEnable ? alphaDst : GL_ONE;
        break;
    case GX_BM_LOGIC:
        f->logic = 1;
        f->logicOp = LogicOp(s.logicOp);
        break;
    default:
        if (s.dstAlphaEnable)
        {
            f->blend = 1;
            f->blendSrcRGB = GL_ONE;
            f->blendDstRGB = GL_ZERO;
            f->blendSrcA = alphaSrc;
            f->blendDstA = alphaDst;
        }
        break;
    }
    if (f->blend && s.dstAlphaEnable)
        f->blendAlpha = s.dstAlpha / 255.0f;
    f->colorMask[0] = f->colorMask[1] = f->colorMask[2] = s.colorUpdate ? 1 : 0;
    // A format without alpha has none to write: the buffer's alpha stays opaque.
    f->colorMask[3] = s.alphaUpdate && !dstAlphaIsOne ? 1 : 0;
    if (s.cullMode != GX_CULL_NONE && triangles)
    {
        f->cull = 1;
        f->cullFace = s.cullMode == GX_CULL_FRONT ? GL_FRONT : GL_BACK;
    }
    f->lineWidth = std::max(1.0f, s.lineWidth / 6.0f);
    f->pointSize = std::max(1.0f, s.pointSize / 6.0f);
}

// Whether every stage reading the map reads it one texel a pixel: its coordinates (a 2 x 4 matrix of a vertex's
// texture coordinates, scaled by the texture's size) are the pixel's own position moved by whole texels, the same
// at every corner of each primitive, without perspective. Each pixel's centre then falls on a texel's centre, where
// a linear filter gives that texel alone, as the nearest does. Triangles only: a wide line or a point gives every
// pixel across it the coordinates of its middle.
bool OneTexelAPixel(const GXHostState& s, const GXHostShaderConfig& config, const Uniforms& u, uint32_t primitive,
                    const std::vector<GXHostVertex>& vertices, int map, float width, float height)
{
    const bool triangles = primitive == GX_QUADS || primitive == GX_TRIANGLES || primitive == GX_TRIANGLESTRIP ||
                           primitive == GX_TRIANGLEFAN;
    if (!triangles || !config.wIsOne || vertices.empty())
        return false;
    for (int k = 0; k < config.numIndStages; ++k)
        if (config.indMap[k] == map)
            return false;
    int coord = -1;
    for (int i = 0; i < config.numStages; ++i)
    {
        const GXHostShaderConfig::Stage& st = config.stage[i];
        if (st.texMap != map)
            continue;
        if (st.indirect || (coord >= 0 && st.texCoord != coord))
            return false;
        coord = st.texCoord;
    }
    if (coord < 0 || coord >= config.numTexGens)
        return false;
    const GXHostShaderConfig::TexGen& g = config.texGen[coord];
    if (g.type != GX_TG_MTX2x4 || g.post || g.normalize || g.src < GX_TG_TEX0 || g.src > GX_TG_TEX7)
        return false;
    const int attr = g.src - GX_TG_TEX0;
    const float* tm = u.texMtx[coord]; // column-major
    const float(*pm)[4] = s.posMtx[s.currentPosMtx];
    const float(*proj)[4] = s.projection;
    const float* vp = s.viewport;
    // Corners sharing a primitive share the offset: each quad or triangle of a list on its own, strips and fans whole.
    const size_t group = primitive == GX_QUADS ? 4 : primitive == GX_TRIANGLES ? 3 : vertices.size();
    if (group == 0 || vertices.size() % group != 0)
        return false;
    float offset[2] = {};
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const GXHostVertex& v = vertices[i];
        float eye[4];
        for (int r = 0; r < 3; ++r)
            eye[r] = pm[r][0] * v.pos[0] + pm[r][1] * v.pos[1] + pm[r][2] * v.pos[2] + pm[r][3];
        eye[3] = 1.0f;
        float clip[2];
        for (int r = 0; r < 2; ++r)
            clip[r] = proj[r][0] * eye[0] + proj[r][1] * eye[1] + proj[r][2] * eye[2] + proj[r][3] * eye[3];
        const float win[2] = {vp[0] + (clip[0] * 0.5f + 0.5f) * vp[2], vp[1] + (clip[1] * -0.5f + 0.5f) * vp[3]};
        const float st[2] = {v.tex[attr][0], v.tex[attr][1]};
        const float texel[2] = {(tm[0] * st[0] + tm[4] * st[1] + tm[8] + tm[12]) * width,
                                (tm[1] * st[0] + tm[5] * st[1] + tm[9] + tm[13]) * height};
        for (int c = 0; c < 2; ++c)
        {
            const float d = texel[c] - win[c];
            const float whole = std::round(d);
            if (std::fabs(d - whole) > 1.0f / 1024.0f || !std::isfinite(d))
                return false;
            if (i % group == 0)
                offset[c] = whole;
            else if (whole != offset[c])
                return false;
        }
    }
    return true;
}

bool ReadsSourceAlpha(GLenum factor)
{
    return factor == GL_SRC_ALPHA || factor == GL_ONE_MINUS_SRC_ALPHA;
}

bool BlendReadsSourceAlpha(const FixedState& f)
{
    return ReadsSourceAlpha(f.blendSrcRGB) || ReadsSourceAlpha(f.blendDstRGB) || ReadsSourceAlpha(f.blendSrcA) ||
           ReadsSourceAlpha(f.blendDstA);
}

// The values the draw's stages read: the rasterised colours from the vertices and the channels, the textures' from
// what their decoding found.
void ValueRanges(const GXHostState& s, const GXHostShaderConfig& config, const std::vector<GXHostVertex>& vertices,
                 const DrawKey& k, GXHostValueRanges* pRanges)
{
    GXHostValueRanges& v = *pRanges;
    // The vertex colours' components, both colours in one pass over the vertices (a batch of sprites has thousands).
    uint8_t lo[8] = {255, 255, 255, 255, 255, 255, 255, 255}, hi[8] = {};
    for (const GXHostVertex& vertex : vertices)
    {
        uint8_t both[8];
        std::memcpy(both, vertex.clr, sizeof both);
        for (int i = 0; i < 8; ++i)
        {
            lo[i] = std::min(lo[i], both[i]);
            hi[i] = std::max(hi[i], both[i]);
        }
    }
    for (int ci = 0; ci < 2; ++ci)
    {
        GXHostRange fromVertices[4];
        for (int c = 0; c < 4; ++c)
            fromVertices[c] = vertices.empty() ? GXHostRange{255, 0} : GXHostRange{lo[4 * ci + c], hi[4 * ci + c]};
        const GXColor& m = s.matColor[ci];
        const uint8_t material[4] = {m.r, m.g, m.b, m.a};
        for (int c = 0; c < 4; ++c)
        {
            if (ci >= config.numChans)
            {
                v.ras[ci][c] = {0, 0}; // the channel is off: the vertex stage passes zero
                continue;
            }
            const GXHostChanCtrl& ch = s.chan[c < 3 ? ci : 2 + ci];
            const GXHostRange mat = ch.matSrc == GX_SRC_VTX ? fromVertices[c] : GXHostRange{material[c], material[c]};
            // Lit, the material is scaled by a light level between 0 and 1.
            v.ras[ci][c] = ch.enable ? GXHostRange{0, mat.hi} : mat;
        }
    }
    for (int map = 0; map < GXH_MAX_TEXMAPS; ++map)
        for (int c = 0; c < 4; ++c)
            v.tex[map][c] = k.textures[map] ? k.textures[map]->range[c] : GXHostRange{0, 255};
    std::memcpy(v.kColor, s.kColor, sizeof v.kColor);
    std::memcpy(v.tevReg, s.tevReg, sizeof v.tevReg);
}

// Blending by the source's alpha where the stages always leave 255 in it is no blending at all: the source replaces
// what is there, and the software renderer draws it several times cheaper without blending.
void LeaveOutOpaqueBlend(const GXHostValueRanges& v, const GXHostShaderConfig& config, DrawKey* k)
{
    FixedState& f = k->fixed;
    if (GXHost_PixelAlphaRange(config, v).lo != 255)
        return;
    auto opaque = [](GLenum factor) -> GLenum {
        return factor == GL_SRC_ALPHA ? GL_ONE : factor == GL_ONE_MINUS_SRC_ALPHA ? GL_ZERO : factor;
    };
    f.blendSrcRGB = opaque(f.blendSrcRGB);
    f.blendDstRGB = opaque(f.blendDstRGB);
    f.blendSrcA = opaque(f.blendSrcA);
    f.blendDstA = opaque(f.blendDstA);
    const bool plainColour = f.blendEqRGB == GL_FUNC_ADD && f.blendSrcRGB == GL_ONE && f.blendDstRGB == GL_ZERO;
    const bool plainAlpha =
        !f.colorMask[3] || (f.blendEqA == GL_FUNC_ADD && f.blendSrcA == GL_ONE && f.blendDstA == GL_ZERO);
    if (plainColour && plainAlpha)
    {
        // As a draw without blending is built, so that the two join.
        f.blend = 0;
        f.blendSrcRGB = f.blendDstRGB = f.blendSrcA = f.blendDstA = 0;
        f.blendEqRGB = f.blendEqA = GL_FUNC_ADD;
        f.blendAlpha = 0.0f;
    }
}

// A blend by the source's alpha of a draw whose colour is its texel and whose alpha is one value for every pixel, into
// a buffer whose alpha it leaves alone: the blending takes that value as its constant and the program reads the
// texel alone, with the same bytes. A software rasteriser runs the fetch alone at about two thirds of the cost of the
// stages' program (the edge smoothing's full-screen blend of its first pass, half a texel off, is such a draw).
// The texel must reach the blending as the stages' program rounds it to a whole 8-bit value: a texel read by the
// nearest filter is one, and so is a linear filter's on llvmpipe with a clamped or repeated texture (it filters 8-bit
// texels in whole 8-bit steps; a mirrored one it filters in floating point, as other renderers may any).
void TexelWithConstantAlpha(const GXHostValueRanges& v, GXHostShaderConfig* config, DrawKey* k)
{
    FixedState& f = k->fixed;
    if (!f.blend || f.logic || f.colorMask[3] || (!ReadsSourceAlpha(f.blendSrcRGB) && !ReadsSourceAlpha(f.blendDstRGB)))
        return;
    if (!GXHost_ColourIsTexel(*config, v))
        return;
    const int map = config->stage[0].texMap;
    const Sampling& sampling = k->sampling[map];
    const bool nearest = sampling.minFilter == GL_NEAREST && sampling.magFilter == GL_NEAREST;
    auto simpleWrap = [](GLint wrap) { return wrap == GL_CLAMP_TO_EDGE || wrap == GL_REPEAT; };
    const bool wholeLinear = s_R.filtersWholeTexels && sampling.minFilter == GL_LINEAR &&
                             sampling.magFilter == GL_LINEAR && sampling.aniso == 1.0f && simpleWrap(sampling.wrapS) &&
                             simpleWrap(sampling.wrapT);
    if (!k->textures[map] || !(nearest || wholeLinear))
        return;
    const GXHostRange alpha = GXHost_PixelAlphaRange(*config, v);
    if (alpha.lo != alpha.hi)
        return;
    auto constant = [](GLenum factor) -> GLenum {
        return factor == GL_SRC_ALPHA             ? GL_CONSTANT_ALPHA
               : factor == GL_ONE_MINUS_SRC_ALPHA ? GL_ONE_MINUS_CONSTANT_ALPHA
                                                  : factor;
    };
    f.blendSrcRGB = constant(f.blendSrcRGB);
    f.blendDstRGB = constant(f.blendDstRGB);
    // The alpha is not written: its factors and equation as the colour's, so that such draws join.
    f.blendSrcA = f.blendSrcRGB;
    f.blendDstA = f.blendDstRGB;
    f.blendEqA = f.blendEqRGB;
    f.blendAlpha = alpha.lo / 255.0f;
    config->texelOnly = 1;
    ++s_R.stats.texelOnlyDraws;
}

void BuildUniforms(const GXHostState& s, Uniforms* u)
{
    Mat34ToGL(s.posMtx[s.currentPosMtx], u->posMtx);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            u->nrmMtx[c * 3 + r] = s.nrmMtx[s.currentPosMtx][r][c];
    std::memcpy(u->proj, &s.projection[0][0], sizeof u->proj);
    std::memcpy(u->viewport, s.viewport, sizeof u->viewport);
    u->depthRange[0] = s.viewport[4];
    u->depthRange[1] = s.viewport[5];
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 8; ++i)
    {
        const uint32_t id = s.texGen[i].mtx;
        const float(*tm)[4] = kIdentity;
        if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9)
            tm = s.texMtx[(id - GX_TEXMTX0) / 3];
        else if (id < 30)
            tm = s.posMtx[id / 3];
        Mat34ToGL(tm, u->texMtx[i]);
        const uint32_t pid = s.texGen[i].postMtx;
        Mat34ToGL(pid >= GX_PTTEXMTX0 && pid <= GX_PTTEXMTX19 ? s.postMtx[(pid - GX_PTTEXMTX0) / 3] : kIdentity,
                  u->postMtx[i]);
    }
    for (int i = 0; i < 8; ++i)
    {
        const GXLightObj& l = s.lights[i];
        std::memcpy(u->lightPos[i], l.pos, sizeof u->lightPos[i]);
        std::memcpy(u->lightDir[i], l.dir, sizeof u->lightDir[i]);
        std::memcpy(u->lightA[i], l.a, sizeof u->lightA[i]);
        std::memcpy(u->lightK[i], l.k, sizeof u->lightK[i]);
        u->lightCol[i][0] = l.color.r / 255.0f;
        u->lightCol[i][1] = l.color.g / 255.0f;
        u->lightCol[i][2] = l.color.b / 255.0f;
        u->lightCol[i][3] = l.color.a / 255.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        const GXColor& a = s.ambColor[c];
        const GXColor& t = s.matColor[c];
        u->amb[c][0] = a.r / 255.0f, u->amb[c][1] = a.g / 255.0f, u->amb[c][2] = a.b / 255.0f,
        u->amb[c][3] = a.a / 255.0f;
        u->mat[c][0] = t.r / 255.0f, u->mat[c][1] = t.g / 255.0f, u->mat[c][2] = t.b / 255.0f,
        u->mat[c][3] = t.a / 255.0f;
    }
    for (int i = 0; i < 4; ++i)
    {
        u->konst[4 * i] = s.kColor[i].r, u->konst[4 * i + 1] = s.kColor[i].g, u->konst[4 * i + 2] = s.kColor[i].b,
                     u->konst[4 * i + 3] = s.kColor[i].a;
        u->init[4 * i] = s.tevReg[i].r, u->init[4 * i + 1] = s.tevReg[i].g, u->init[4 * i + 2] = s.tevReg[i].b,
                    u->init[4 * i + 3] = s.tevReg[i].a;
    }
    u->alphaRef[0] = s.alphaRef0;
    u->alphaRef[1] = s.alphaRef1;
    for (int i = 0; i < 3; ++i)
    {
        std::memcpy(u->indMtx[2 * i], s.indMtx[i][0], sizeof(float) * 3);
        std::memcpy(u->indMtx[2 * i + 1], s.indMtx[i][1], sizeof(float) * 3);
        u->indScale[i] = std::ldexp(1.0f, s.indMtxScale[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        u->indCoordScale[i][0] = std::ldexp(1.0f, -static_cast<int>(s.indScaleS[i] & 15));
        u->indCoordScale[i][1] = std::ldexp(1.0f, -static_cast<int>(s.indScaleT[i] & 15));
    }
    u->fogRange[0] = s.fogStart;
    u->fogRange[1] = s.fogEnd;
    u->fogColor[0] = s.fogColor.r / 255.0f;
    u->fogColor[1] = s.fogColor.g / 255.0f;
    u->fogColor[2] = s.fogColor.b / 255.0f;
    u->zBias = static_cast<GLint>(s.zTexBias);
}

// Copies the data into the buffer bound to the target at the offset, not waiting for draws sent (they read other
// parts, or other storage).
void WriteUnsynchronized(GLenum target, size_t at, const void* data, size_t bytes)
{
    void* to = glMapBufferRange(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (to)
    {
        std::memcpy(to, data, bytes);
        glUnmapBuffer(target);
    }
}

// Binds the set of the layout's buffers the next flush writes, with room for vertexBytes (at a multiple of stride)
// and indexBytes after what is written, and gives where they go.
void NextWrite(Renderer::Vertices& v, size_t vertexBytes, size_t stride, size_t indexBytes, size_t indexSize,
               size_t* vertexAt, size_t* indexAt)
{
    *vertexAt = (v.vboUsed + stride - 1) / stride * stride;
    *indexAt = (v.iboUsed + indexSize - 1) / indexSize * indexSize;
    Renderer::BufferSet* set = &v.sets[v.current];
    if (*vertexAt + vertexBytes > set->vboSize || *indexAt + indexBytes > set->iboSize)
    {
        if (set->vboSize != 0)
        {
            set->drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            v.current ^= 1;
            set = &v.sets[v.current];
        }
        bool done = true;
        if (set->drawn)
        {
            const GLenum waited = glClientWaitSync(set->drawn, 0, 0);
            done = waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
            glDeleteSync(set->drawn);
            set->drawn = nullptr;
        }
        // Room for batches as large as this one.
        constexpr size_t kLeast = 256 * 1024;
        const size_t vboSize = std::max({set->vboSize, kLeast, 2 * vertexBytes});
        const size_t iboSize = std::max({set->iboSize, kLeast / 4, 2 * indexBytes});
        BindVao(set->vao);
        glBindBuffer(GL_ARRAY_BUFFER, set->vbo);
        if (!done || vboSize != set->vboSize)
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboSize), nullptr, GL_STREAM_DRAW);
        if (!done || iboSize != set->iboSize)
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iboSize), nullptr, GL_STREAM_DRAW);
        set->vboSize = vboSize;
        set->iboSize = iboSize;
        *vertexAt = *indexAt = 0;
    }
    BindVao(set->vao);
    glBindBuffer(GL_ARRAY_BUFFER, set->vbo);
    v.vboUsed = *vertexAt + vertexBytes;
    v.iboUsed = *indexAt + indexBytes;
}

// ---- Frames: recorded, compared with the last one, sent or kept back ----------------------------------------------

Frame& ThisFrame()
{
    return s_R.frames[s_R.frame];
}

Frame& LastFrame()
{
    return s_R.frames[s_R.frame ^ 1];
}

// Whether the rectangle (left, top, width, height) lies inside the part (left, top, right, bottom).
bool Inside(int left, int top, int width, int height, const uint16_t part[4])
{
    return part[2] > part[0] && part[3] > part[1] && left >= part[0] && top >= part[1] && left + width <= part[2] &&
           top + height <= part[3];
}

// The frame reads (or draws over) what it did not write itself: what it gives depends on the frames before.
void NotContained()
{
    s_R.contained = false;
    StopDeferring();
}

// Whether this frame's operation i is the last frame's operation i.
bool SameAsLast(size_t i)
{
    const Frame& f = ThisFrame();
    const Frame& l = LastFrame();
    if (i >= l.ops.size() || f.ops[i].kind != l.ops[i].kind)
        return false;
    const Op& a = f.ops[i];
    const Op& b = l.ops[i];
    switch (a.kind)
    {
    case OpKind::Batch:
        return a.program == b.program && a.vertexBytes == b.vertexBytes && a.vertexCount == b.vertexCount &&
               a.indexCount == b.indexCount && std::memcmp(a.tags, b.tags, sizeof a.tags) == 0 &&
               std::memcmp(&f.keys[a.key], &l.keys[b.key], sizeof(DrawKey)) == 0 &&
               std::memcmp(f.vertices.data() + a.vertexAt, l.vertices.data() + b.vertexAt, a.vertexBytes) == 0 &&
               std::memcmp(f.indices.data() + a.indexAt, l.indices.data() + b.indexAt,
                           a.indexCount * sizeof(uint32_t)) == 0;
    case OpKind::Clear:
        return a.clear == b.clear;
    case OpKind::CopyTex:
        return a.copyTex == b.copyTex;
    case OpKind::CopyDisp:
        return a.copyDisp == b.copyDisp;
    case OpKind::Keep:
        return true;
    }
    return false;
}

void RunOp(const Frame& f, const Op& op);
void TakeKept(size_t at, bool contained);
void RestoreKept(const Renderer::Kept& k);

// Sends this frame's operations not sent yet, in their order; those a kept buffer stands for are not drawn again.
void RunOps()
{
    if (s_R.running)
        return;
    s_R.running = true;
    const Frame& f = ThisFrame();
    if (s_R.run < s_R.keptTo)
    {
        RestoreKept(s_R.kept[s_R.keptFrom]);
        s_R.run = s_R.keptTo;
    }
    while (s_R.run < f.ops.size())
    {
        const size_t i = s_R.run++;
        if (f.ops[i].kind == OpKind::Keep)
            TakeKept(i + 1, f.ops[i].contained);
        else
            RunOp(f, f.ops[i]);
    }
    s_R.running = false;
}

// This frame's operations are no longer kept back: those kept are sent now, the later ones as they come.
void StopDeferring()
{
    s_R.deferring = false;
    RunOps();
}

// Records one of this frame's operations. It is kept back while every operation of the frame so far is the last
// frame's and may wait; otherwise it is sent, after any kept back.
void Record(const Op& op, bool mayWait)
{
    Frame& f = ThisFrame();
    f.ops.push_back(op);
    if (s_R.deferring && !(mayWait && s_R.contained && SameAsLast(f.ops.size() - 1)))
        s_R.deferring = false;
    if (s_R.deferring)
        return;
    RunOps();
    // A program that draws on and on without a display copy keeps nothing: what was sent is let go, and the frame
    // is not compared with.
    constexpr size_t kMostKept = 64u << 20;
    if (f.vertexUsed + f.indices.size() * sizeof(uint32_t) + f.keys.size() * sizeof(DrawKey) > kMostKept)
    {
        f.Clear();
        s_R.run = 0;
        s_R.overflowed = true;
        s_R.keptTo = 0;
        for (Renderer::Kept& k : s_R.kept)
            k.valid = k.carried = false;
    }
}

// Ends the draws joining into one: recorded as one batch.
void CloseBatch()
{
    if (!s_R.batchProgram)
        return;
    Program* p = s_R.batchProgram;
    s_R.batchProgram = nullptr;
    Frame& f = ThisFrame();
    const uint32_t vertexCount = s_R.batchCount;
    s_R.batchCount = 0;
    if (f.indices.size() == s_R.batchIndexAt)
    {
        f.vertexUsed = s_R.batchVertexAt; // nothing to draw
        return;
    }
    Op op{};
    op.kind = OpKind::Batch;
    op.program = p;
    op.key = static_cast<uint32_t>(f.keys.size());
    // The key's bytes as they are: keys are compared as bytes, padding included.
    f.keys.emplace_back();
    std::memcpy(&f.keys.back(), &s_R.batchKey, sizeof(DrawKey));
    std::memcpy(op.tags, s_R.batchTags, sizeof op.tags);
    op.vertexAt = s_R.batchVertexAt;
    op.vertexBytes = f.vertexUsed - s_R.batchVertexAt;
    op.vertexCount = vertexCount;
    op.indexAt = s_R.batchIndexAt;
    op.indexCount = f.indices.size() - s_R.batchIndexAt;
    Record(op, true);
}

// The indices of a part of a large batch: whole triangles, lines and points (a multiple of 6), 2048 quads.
constexpr size_t kDrawPart = 12288;

// Sends a batch as one GL draw (a large one in parts).
void RunBatch(const Frame& f, const Op& op)
{
    const DrawKey& k = f.keys[op.key];
    Program& p = *op.program;
    BindFbo(k.fixed.depthTest ? s_R.efbFbo : s_R.efbColourFbo);
    Viewport(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT);
    ApplyFixed(k.fixed);
    UseProgram(p.id);
    SendUniforms(p, k.uniforms);
    for (GLuint map = 0; map < 8; ++map)
        BindSampled(map, k.textures[map], k.sampling[map]);
    // The range of the indices: the software renderer would otherwise shade every vertex the buffer holds from the
    // base on, not knowing which the indices name. Half the bytes to send and to read where the vertices can be
    // numbered in 16 bits.
    const auto last = static_cast<GLuint>(op.vertexCount - 1);
    const size_t count = op.indexCount;
    const uint32_t* indices = f.indices.data() + op.indexAt;
    const bool narrow = op.vertexCount <= 0x10000;
    const size_t indexSize = narrow ? sizeof(uint16_t) : sizeof(uint32_t);
    if (narrow)
    {
        s_R.shortIndices.resize(count);
        for (size_t i = 0; i < count; ++i)
            s_R.shortIndices[i] = static_cast<uint16_t>(indices[i]);
    }
    size_t vertexAt = 0, indexAt = 0;
    NextWrite(s_R.vertexArrays[p.vertices], op.vertexBytes, p.layout.stride, count * indexSize, indexSize, &vertexAt,
              &indexAt);
    WriteUnsynchronized(GL_ARRAY_BUFFER, vertexAt, f.vertices.data() + op.vertexAt, op.vertexBytes);
    WriteUnsynchronized(GL_ELEMENT_ARRAY_BUFFER, indexAt,
                        narrow ? static_cast<const void*>(s_R.shortIndices.data()) : indices, count * indexSize);
    // A software rasteriser sets up and bins a draw's triangles on this thread and draws them only once the work
    // is flushed, its drawing threads idle until then: a large batch goes in parts, each flushed, so that one part
    // is drawn while the next is set up. The parts' primitives are drawn in their order, as the one draw's.
    const GLenum type = narrow ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    const auto base = static_cast<GLint>(vertexAt / p.layout.stride);
    for (size_t at = 0; at < count; at += kDrawPart)
    {
        const size_t part = std::min(kDrawPart, count - at);
        glDrawRangeElementsBaseVertex(k.mode, 0, last, static_cast<GLsizei>(part), type,
                                      reinterpret_cast<const void*>(indexAt + at * indexSize), base);
        if (count > kDrawPart)
            glFlush();
    }
    ++s_R.stats.glDraws; // the parts count as the one draw they are
    InvalidatePeeks();
    if (k.fixed.colorMask[3] && !k.fixed.alphaOne)
        std::memset(s_R.opaque, 0, sizeof s_R.opaque);
    if (k.fixed.colorMask[0] || k.fixed.colorMask[1] || k.fixed.colorMask[2] || k.fixed.colorMask[3])
        std::memset(s_R.oneColour, 0, sizeof s_R.oneColour);
    if (k.fixed.depthMask)
        std::memset(s_R.oneDepth, 0, sizeof s_R.oneDepth);
}

// Appends the vertices to the batch in the layout, only the attributes it reads.
void PackVertices(const VertexLayout& l, const std::vector<GXHostVertex>& vertices)
{
    Frame& f = ThisFrame();
    const size_t bytes = vertices.size() * l.stride;
    if (f.vertexUsed + bytes > f.vertices.size())
        f.vertices.resize(std::max(f.vertexUsed + bytes, 2 * f.vertices.size()));
    uint8_t* out = f.vertices.data() + f.vertexUsed;
    const size_t words = l.stride / 4u;
    // Word by word: copies of a whole vertex and of a packed one, of sizes known only here, cost several times more.
    for (const GXHostVertex& vertex : vertices)
    {
        const auto* in = reinterpret_cast<const uint8_t*>(&vertex);
        for (size_t word = 0; word < words; ++word)
            std::memcpy(out + 4 * word, in + 4 * l.from[word], 4);
        out += l.stride;
    }
    f.vertexUsed += bytes;
    s_R.batchCount += static_cast<uint32_t>(vertices.size());
}

// Appends a primitive's vertices to the batch as a list of triangles, lines or points. The indices are written into
// room made for all of them at once: a batch of sprites has hundreds of thousands.
void AppendPrimitive(const VertexLayout& layout, uint32_t primitive, const std::vector<GXHostVertex>& vertices)
{
    const uint32_t base = s_R.batchCount;
    const uint32_t n = static_cast<uint32_t>(vertices.size());
    size_t count = 0;
    switch (primitive)
    {
    case GX_QUADS:
        count = n / 4 * 6;
        break;
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
        count = n > 2 ? (n - 2) * 3 : 0;
        break;
    case GX_LINESTRIP:
        count = n > 1 ? (n - 1) * 2 : 0;
        break;
    case GX_TRIANGLES:
        count = n / 3 * 3;
        break;
    case GX_LINES:
        count = n / 2 * 2;
        break;
    default: // points
        count = n;
        break;
    }
    std::vector<uint32_t>& indices = ThisFrame().indices;
    const size_t at = indices.size();
    indices.resize(at + count);
    uint32_t* out = indices.data() + at;
    switch (primitive)
    {
    case GX_QUADS:
        for (uint32_t q = base; q + 3 < base + n; q += 4)
        {
            out[0] = q;
            out[1] = q + 1;
            out[2] = q + 2;
            out[3] = q;
            out[4] = q + 2;
            out[5] = q + 3;
            out += 6;
        }
        break;
    case GX_TRIANGLESTRIP:
        // Every other triangle turned round, as GL's strips keep their facing.
        for (uint32_t i = 0; i + 2 < n; ++i)
        {
            const bool odd = (i & 1) != 0;
            *out++ = base + (odd ? i + 1 : i);
            *out++ = base + (odd ? i : i + 1);
            *out++ = base + i + 2;
        }
        break;
    case GX_TRIANGLEFAN:
        for (uint32_t i = 1; i + 1 < n; ++i)
        {
            *out++ = base;
            *out++ = base + i;
            *out++ = base + i + 1;
        }
        break;
    case GX_LINESTRIP:
        for (uint32_t i = 0; i + 1 < n; ++i)
        {
            *out++ = base + i;
            *out++ = base + i + 1;
        }
        break;
    default: // lists of triangles, lines or points: the vertices in their order
        for (uint32_t i = 0; i < count; ++i)
            out[i] = base + i;
        break;
    }
    PackVertices(layout, vertices);
}

// ---- Copies ------------------------------------------------------------------------------------------------------

// Whether the embedded buffer's alpha is known opaque over the rectangle.
bool KnownOpaque(int left, int top, int width, int height)
{
    const uint16_t* o = s_R.opaque;
    return o[0] <= left && o[1] <= top && o[2] >= left + width && o[3] >= top + height;
}

// Whether a clear writes alpha: without alpha in the format, a clear of colour leaves the rectangle opaque.
bool ClearsAlpha(const ClearParams& c)
{
    return c.hasAlpha ? c.alphaUpdate : c.colorUpdate || c.alphaUpdate;
}

// Clears the embedded buffer inside the rectangle with the copy-clear values and the update masks.
void RunClear(const ClearParams& c)
{
    const uint16_t* rect = c.rect;
    const bool hasAlpha = c.hasAlpha;
    const bool alpha = ClearsAlpha(c);
    if (alpha)
    {
        uint16_t* o = s_R.opaque;
        const uint16_t r[4] = {rect[0], rect[1], static_cast<uint16_t>(rect[0] + rect[2]),
                               static_cast<uint16_t>(rect[1] + rect[3])};
        const bool keepsOld = o[0] <= r[0] && o[1] <= r[1] && o[2] >= r[2] && o[3] >= r[3];
        if (hasAlpha && c.colour[3] != 0xFF)
        {
            if (!(r[2] <= o[0] || o[2] <= r[0] || r[3] <= o[1] || o[3] <= r[1]))
                std::memset(o, 0, sizeof s_R.opaque); // overlapping: no longer known opaque
        }
        else if (!keepsOld)
            std::memcpy(o, r, sizeof r);
    }
    InvalidatePeeks();
    const uint8_t* colour = c.colour;
    const uint32_t z = c.z;
    const uint16_t r[4] = {std::min<uint16_t>(rect[0], GXH_EFB_WIDTH), std::min<uint16_t>(rect[1], GXH_EFB_HEIGHT),
                           static_cast<uint16_t>(std::min(rect[0] + rect[2], GXH_EFB_WIDTH)),
                           static_cast<uint16_t>(std::min(rect[1] + rect[3], GXH_EFB_HEIGHT))};
    const auto inside = [&r](const uint16_t known[4])
    { return known[0] <= r[0] && known[1] <= r[1] && known[2] >= r[2] && known[3] >= r[3]; };
    // Every channel written with what the rectangle is known to hold already: the colour clear changes nothing.
    const bool colourHeld =
        c.colorUpdate && alpha && inside(s_R.oneColour) && std::memcmp(s_R.oneColourValue, colour, 4) == 0;
    const bool depthHeld = c.zUpdate && inside(s_R.oneDepth) && s_R.oneDepthValue == z;
    if (c.colorUpdate && alpha)
    {
        // The rectangle holds the colour (the larger part known stays, when it holds the same).
        if (!colourHeld)
        {
            std::memcpy(s_R.oneColour, r, sizeof r);
            std::memcpy(s_R.oneColourValue, colour, 4);
        }
    }
    else if ((c.colorUpdate || alpha) && !(r[2] <= s_R.oneColour[0] || s_R.oneColour[2] <= r[0] ||
                                           r[3] <= s_R.oneColour[1] || s_R.oneColour[3] <= r[1]))
        std::memset(s_R.oneColour, 0, sizeof s_R.oneColour); // some channels written over it
    if (c.zUpdate && !depthHeld)
    {
        std::memcpy(s_R.oneDepth, r, sizeof r);
        s_R.oneDepthValue = z;
    }
    // A clear of part of the buffer through the framebuffer is drawn as a rectangle by the software renderer (a
    // shader run per pixel); filling the textures is many times cheaper, where every channel is written.
    if (s_R.clearTexture && (c.colorUpdate ? alpha : !alpha))
    {
        const int left = std::min<int>(rect[0], GXH_EFB_WIDTH), top = std::min<int>(rect[1], GXH_EFB_HEIGHT);
        const int width = std::min<int>(rect[2], GXH_EFB_WIDTH - left);
        const int height = std::min<int>(rect[3], GXH_EFB_HEIGHT - top);
        if (width <= 0 || height <= 0)
            return;
        if (c.colorUpdate && !colourHeld)
            glClearTexSubImage(s_R.efbColor, 0, left, top, 0, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE, colour);
        if (c.zUpdate && !depthHeld)
        {
            // Normalised 32-bit depth, whose top 24 bits are the buffer's.
            const GLuint z32 = z << 8 | z >> 16;
            glClearTexSubImage(s_R.efbDepth, 0, left, top, 0, width, height, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                               &z32);
        }
        return;
    }
    BindFbo(s_R.efbFbo);
    const GLint scissor[4] = {rect[0], rect[1], rect[2], rect[3]};
    Scissor(true, scissor);
    ColorMask(c.colorUpdate, c.colorUpdate, c.colorUpdate, alpha);
    DepthMask(c.zUpdate);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClearDepth(z / 16777215.0);
    GLbitfield bits = 0;
    if (c.colorUpdate || c.alphaUpdate)
        bits |= GL_COLOR_BUFFER_BIT;
    if (c.zUpdate)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (bits)
        glClear(bits);
}

// Records a clear of the rectangle (left, top, width, height) with the copy-clear values and the update masks.
void RecordClear(const GXHostState& s, const uint16_t rect[4])
{
    CloseBatch();
    Op op{};
    op.kind = OpKind::Clear;
    ClearParams& c = op.clear;
    std::memcpy(c.rect, rect, sizeof c.rect);
    c.hasAlpha = s.pixelFormat == GX_PF_RGBA6_Z24;
    c.colour[0] = s.copyClearColor.r;
    c.colour[1] = s.copyClearColor.g;
    c.colour[2] = s.copyClearColor.b;
    c.colour[3] = c.hasAlpha ? s.copyClearColor.a : uint8_t{0xFF};
    c.z = s.copyClearZ & 0xFFFFFF;
    c.colorUpdate = s.colorUpdate ? 1 : 0;
    c.alphaUpdate = s.alphaUpdate ? 1 : 0;
    c.zUpdate = s.zUpdate ? 1 : 0;
    // Every channel written: what the part holds after is the frame's own. The part the frame wrote all of grows
    // where the clear covers it.
    if (c.colorUpdate && ClearsAlpha(c) && c.zUpdate)
    {
        const uint16_t r[4] = {std::min<uint16_t>(rect[0], GXH_EFB_WIDTH), std::min<uint16_t>(rect[1], GXH_EFB_HEIGHT),
                               static_cast<uint16_t>(std::min(rect[0] + rect[2], GXH_EFB_WIDTH)),
                               static_cast<uint16_t>(std::min(rect[1] + rect[3], GXH_EFB_HEIGHT))};
        const uint16_t* d = s_R.defined;
        const bool none = d[2] <= d[0] || d[3] <= d[1];
        if (r[2] > r[0] && r[3] > r[1] && (none || (r[0] <= d[0] && r[1] <= d[1] && r[2] >= d[2] && r[3] >= d[3])))
            std::memcpy(s_R.defined, r, sizeof r);
    }
    InvalidatePeeks();
    Record(op, true);
}

const char* kCopyVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Copies out of the embedded buffer. Mode 0: display copy (vertical scale, vertical filter, and gamma when GAMMA is
// 1); mode 1: texture copy of colour; mode 2: texture copy of depth as three bytes. A box filter averages 2 x 2
// source pixels. Compiled after a line naming the version and GAMMA.
const char* kCopyFragment = R"(
uniform sampler2D u_color;
uniform sampler2D u_depth;
uniform vec4 u_srcRect;
uniform vec2 u_dstSize;
uniform int u_mode;
uniform vec3 u_weights;
uniform float u_gamma;
uniform int u_opaque;
uniform int u_box;
out vec4 fragColor;
vec4 Colour(ivec2 p) {
  p = clamp(p, ivec2(u_srcRect.xy), ivec2(u_srcRect.xy + u_srcRect.zw) - 1);
  vec4 c = texelFetch(u_color, p, 0);
  if (u_opaque != 0) c.a = 1.0;
  return c;
}
float Depth(ivec2 p) {
  p = clamp(p, ivec2(u_srcRect.xy), ivec2(u_srcRect.xy + u_srcRect.zw) - 1);
  return texelFetch(u_depth, p, 0).r;
}
void main() {
  vec2 o = floor(gl_FragCoord.xy);
  if (u_mode == 0) {
    vec2 src = u_srcRect.xy + (o + 0.5) * u_srcRect.zw / u_dstSize;
    ivec2 p = ivec2(floor(src));
    vec4 c = Colour(p + ivec2(0, -1)) * u_weights.x + Colour(p) * u_weights.y + Colour(p + ivec2(0, 1)) * u_weights.z;
    c = clamp(c, 0.0, 1.0);
#if GAMMA
    fragColor = vec4(pow(c.rgb, vec3(1.0 / u_gamma)), c.a);
#else
    fragColor = c;
#endif
    return;
  }
  ivec2 p = u_box != 0 ? ivec2(u_srcRect.xy + o * 2.0) : ivec2(floor(u_srcRect.xy + (o + 0.5) * u_srcRect.zw / u_dstSize));
  if (u_mode == 1) {
    vec4 c = Colour(p);
    if (u_box != 0) c = (c + Colour(p + ivec2(1, 0)) + Colour(p + ivec2(0, 1)) + Colour(p + ivec2(1, 1))) * 0.25;
    fragColor = c;
  } else {
    float d = Depth(p);
    if (u_box != 0) d = (d + Depth(p + ivec2(1, 0)) + Depth(p + ivec2(0, 1)) + Depth(p + ivec2(1, 1))) * 0.25;
    uint z = uint(clamp(d, 0.0, 1.0) * 16777215.0 + 0.5);
    fragColor = vec4(float(z >> 16) / 255.0, float((z >> 8) & 255u) / 255.0, float(z & 255u) / 255.0, 1.0);
  }
}
)";

// A texture copy of colour at half the size of its source, each pixel the average of its 2 x 2 source pixels, all of
// them inside the source: the general copy's sums in the same order, without its clamps and modes, which cost a
// software rasteriser many times the fetches. u_src: the source's left and top; u_opaque: alpha made 1.
const char* kBoxFragment = R"(#version 330 core
uniform sampler2D u_color;
uniform ivec2 u_src;
uniform int u_opaque;
out vec4 fragColor;
void main() {
  ivec2 p = u_src + 2 * ivec2(gl_FragCoord.xy);
  vec4 c = texelFetch(u_color, p, 0) + texelFetch(u_color, p + ivec2(1, 0), 0);
  c = (c + texelFetch(u_color, p + ivec2(0, 1), 0) + texelFetch(u_color, p + ivec2(1, 1), 0)) * 0.25;
  if (u_opaque != 0) c.a = 1.0;
  fragColor = c;
}
)";

// The display copy at one source pixel per output pixel without filter or gamma, where the alpha must be made
// opaque: a single fetch (the cheapest shader a software rasteriser runs). u_src: the source's left and top.
const char* kOneFetchFragment = R"(#version 330 core
uniform sampler2D u_color;
uniform ivec2 u_src;
out vec4 fragColor;
void main() {
  fragColor = vec4(texelFetch(u_color, u_src + ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
}
)";

// The display copy's vertical filter at the source's own size, in whole numbers as the video interface sums them:
// each channel of the line above, the line and the line below weighted in 64ths, rounded (+32 >> 6) and held at 255;
// the first and last lines are their own neighbours. A halfway value rounds up, where a float blend of the weights
// may round either way. The sums stay below 2^24, which floats hold exactly. u_src: the source's left, top and last
// line; u_alpha: the alpha of a format without one (below 0: the filtered alpha).
const char* kFilterFragment = R"(#version 330 core
uniform sampler2D u_color;
uniform ivec3 u_src;
uniform vec3 u_weights;
uniform float u_alpha;
out vec4 fragColor;
vec4 Line(int x, int y) {
  return floor(texelFetch(u_color, ivec2(x, clamp(y, u_src.y, u_src.z)), 0) * 255.0 + 0.5);
}
void main() {
  ivec2 p = u_src.xy + ivec2(gl_FragCoord.xy);
  vec4 sum = Line(p.x, p.y - 1) * u_weights.x + Line(p.x, p.y) * u_weights.y + Line(p.x, p.y + 1) * u_weights.z;
  vec4 c = min(floor((sum + 32.0) * (1.0 / 64.0)), 255.0) * (1.0 / 255.0);
  fragColor = u_alpha < 0.0 ? c : vec4(c.rgb, u_alpha);
}
)";

// The same filter on the CPU, giving the same bytes: a software rasteriser runs the shader's three fetches at about
// nine times the cost of reading the lines back, filtering them and uploading them.
// One line of the filter. Sums of 16 bits hold the weighted values while the weights add up to at most 256 (every
// filter the video modes use): sixteen bytes at a time then, as the optimiser of a release build does not vectorise
// the plain loop; the bytes left over, and wider sums, one at a time.
template <typename tSum>
void FilterLine(const uint8_t* __restrict up, const uint8_t* __restrict line, const uint8_t* __restrict down,
                uint8_t* __restrict out, size_t n, const int weights[3])
{
    const tSum w0 = static_cast<tSum>(weights[0]), w1 = static_cast<tSum>(weights[1]),
               w2 = static_cast<tSum>(weights[2]);
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(tSum) == 2)
    {
        // The sums wrap at 16 bits as the plain loop's do (they fit), and the pack saturates at 255 as its clamp.
        const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(32);
        const __m128i m0 = _mm_set1_epi16(static_cast<short>(w0)), m1 = _mm_set1_epi16(static_cast<short>(w1)),
                      m2 = _mm_set1_epi16(static_cast<short>(w2));
        auto half = [&](__m128i u, __m128i l, __m128i d) {
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(u, m0), _mm_mullo_epi16(l, m1));
            v = _mm_add_epi16(v, _mm_mullo_epi16(d, m2));
            return _mm_srli_epi16(_mm_add_epi16(v, round), 6);
        };
        for (; i + 16 <= n; i += 16)
        {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + i));
            const __m128i lo = half(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(d, zero));
            const __m128i hi = half(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(d, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; i < n; ++i)
    {
        const tSum v = static_cast<tSum>(static_cast<tSum>(w0 * up[i] + w1 * line[i] + w2 * down[i] + 32) >> 6);
        out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

// Sets the alpha of RGBA pixels, a pixel at a time as a word (many at once), not byte by byte.
void SetAlpha(uint8_t* pixels, size_t count, uint8_t alpha)
{
    const uint8_t keepBytes[4] = {0xFF, 0xFF, 0xFF, 0}, alphaBytes[4] = {0, 0, 0, alpha};
    uint32_t keep, set;
    std::memcpy(&keep, keepBytes, 4);
    std::memcpy(&set, alphaBytes, 4);
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: every frame whose display copy is filtered on the CPU passes each pixel through here.
    const __m128i keep4 = _mm_set1_epi32(static_cast<int>(keep)), set4 = _mm_set1_epi32(static_cast<int>(set));
    for (; i + 4 <= count; i += 4)
    {
        auto* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), keep4), set4));
    }
#endif
    for (; i < count; ++i)
    {
        uint32_t v;
        std::memcpy(&v, pixels + 4 * i, 4);
        v = (v & keep) | set;
        std::memcpy(pixels + 4 * i, &v, 4);
    }
}

// The alpha a display copy of a format without alpha gives through the filter: opaque once the weights add up to
// 64.
uint8_t FilteredOpaqueAlpha(const int weights[3])
{
    const int sum = weights[0] + weights[1] + weights[2];
    return static_cast<uint8_t>(std::lround(std::min(1.0, sum / 64.0) * 255.0));
}

void FilterLinesOnCpu(const uint16_t src[4], const Xfb& x, const int weights[3], bool opaque)
{
    const int w = x.width, h = x.height;
    std::vector<uint8_t>& in = s_R.copyIn;
    std::vector<uint8_t>& out = s_R.copyOut;
    in.resize(static_cast<size_t>(w) * h * 4);
    out.resize(in.size());
    BindReadFbo(s_R.efbFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(src[0], src[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, in.data());
    const int sum = weights[0] + weights[1] + weights[2];
    const uint8_t opaqueAlpha = FilteredOpaqueAlpha(weights);
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* up = &in[static_cast<size_t>(std::max(y - 1, 0)) * stride];
        const uint8_t* line = &in[static_cast<size_t>(y) * stride];
        const uint8_t* down = &in[static_cast<size_t>(std::min(y + 1, h - 1)) * stride];
        uint8_t* o = &out[static_cast<size_t>(y) * stride];
        if (sum <= 256)
            FilterLine<uint16_t>(up, line, down, o, stride, weights);
        else
            FilterLine<uint32_t>(up, line, down, o, stride, weights);
        if (opaque)
            SetAlpha(o, static_cast<size_t>(w), opaqueAlpha);
    }
    BindForWork(x.tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
}

// Binds the copy framebuffer drawing into the texture (0: none).
void AttachTemp(GLuint texture)
{
    BindFbo(s_R.tempFbo);
    if (s_R.tempAttached != texture)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        s_R.tempAttached = texture;
    }
}

// The copy framebuffer bound, drawing into the copy texture of w x h (made, or made again at that size, when needed:
// a new texture costs the software renderer fresh memory to fault in).
void EnsureTemp(int w, int h)
{
    if (!s_R.tempTex || s_R.tempW != w || s_R.tempH != h)
    {
        GLuint id = 0;
        for (const Renderer::Temp& t : s_R.temps)
            if (t.width == w && t.height == h)
                id = t.id;
        if (!id)
        {
            glGenTextures(1, &id);
            BindForWork(id);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            s_R.temps.push_back({w, h, id});
        }
        s_R.tempTex = id;
        s_R.tempW = w;
        s_R.tempH = h;
    }
    AttachTemp(s_R.tempTex);
}

// Runs the copy program over the whole of the bound framebuffer's w x h.
void RunCopy(int mode, const uint16_t src[4], int w, int h, const float weights[3], float gamma, bool opaque, bool box)
{
    PlainPassState();
    Viewport(0, 0, w, h);
    const Renderer::CopyProgram& p = s_R.copy[gamma != 1.0f ? 1 : 0];
    UseProgram(p.id);
    BindTexture(0, s_R.efbColor);
    BindTexture(1, s_R.efbDepth);
    glUniform4f(p.srcRect, src[0], src[1], std::max<uint16_t>(src[2], 1), std::max<uint16_t>(src[3], 1));
    glUniform2f(p.dstSize, static_cast<float>(w), static_cast<float>(h));
    glUniform1i(p.mode, mode);
    glUniform3f(p.weights, weights[0], weights[1], weights[2]);
    if (p.gamma >= 0)
        glUniform1f(p.gamma, gamma);
    glUniform1i(p.opaque, opaque ? 1 : 0);
    glUniform1i(p.box, box ? 1 : 0);
    BindVao(s_R.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// The display texture of a destination, made (or made again) at the size.
Xfb& XfbFor(const void* dest, int width, int lines)
{
    Xfb& x = s_R.xfbs[dest];
    if (!x.tex || x.width != width || x.height != lines)
    {
        if (!x.tex)
        {
            glGenTextures(1, &x.tex);
            glGenFramebuffers(1, &x.fbo);
        }
        BindForWork(x.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, lines, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        BindFbo(x.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, x.tex, 0);
        x.width = width;
        x.height = lines;
        x.picture = 0;
    }
    return x;
}

void RunCopyDisp(const CopyDispParams& c, void* dest)
{
    const int width = c.width;
    const int lines = c.lines;
    Xfb& x = XfbFor(dest, width, lines);
    const int* weights64 = c.weights64;
    const float gamma = c.gamma;
    const bool opaque = c.opaque;
    const uint16_t* src = c.src;
    // A copy of the source's own size without filter or gamma moves the pixels as they are: a blit, where the alpha
    // copied is the buffer's (or known opaque when the format has none), else one fetch per pixel. With a filter
    // and no gamma the lines are filtered in whole numbers; only copies that scale or apply gamma take the general
    // copy. A copy of a part known to hold one colour is made by filling the copy's texture.
    const bool ownSize =
        src[2] == width && src[3] == lines && src[0] + width <= GXH_EFB_WIDTH && src[1] + lines <= GXH_EFB_HEIGHT;
    const bool filter = !(weights64[0] == 0 && weights64[1] == 64 && weights64[2] == 0);
    const bool alreadyOpaque = KnownOpaque(src[0], src[1], width, lines);
    const uint16_t* one = s_R.oneColour;
    const bool oneColour = one[0] <= src[0] && one[1] <= src[1] && one[2] >= src[0] + width &&
                           one[3] >= src[1] + lines && one[2] > one[0] && one[3] > one[1];
    if (ownSize && gamma == 1.0f && oneColour && s_R.clearTexture)
    {
        // Every line and its neighbours hold the one colour: each output pixel is that colour through the filter.
        ++s_R.stats.copyCleared;
        uint8_t out[4];
        for (int ch = 0; ch < 4; ++ch)
            out[ch] = static_cast<uint8_t>(
                std::min(((weights64[0] + weights64[1] + weights64[2]) * s_R.oneColourValue[ch] + 32) >> 6, 255));
        if (opaque)
            out[3] = FilteredOpaqueAlpha(weights64);
        glClearTexImage(x.tex, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }
    else if (ownSize && !filter && gamma == 1.0f && (!opaque || alreadyOpaque))
    {
        ++s_R.stats.copyBlits;
        Scissor(false);
        ColorMask(true, true, true, true);
        BindReadFbo(s_R.efbFbo);
        BindDrawFbo(x.fbo);
        glBlitFramebuffer(src[0], src[1], src[0] + width, src[1] + lines, 0, 0, width, lines, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    else if (ownSize && !filter && gamma == 1.0f)
    {
        ++s_R.stats.copyFetches;
        BindFbo(x.fbo);
        PlainPassState();
        Viewport(0, 0, width, lines);
        UseProgram(s_R.oneFetchProgram);
        glUniform2i(s_R.oneFetchSrc, src[0], src[1]);
        BindTexture(0, s_R.efbColor);
        BindVao(s_R.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    else if (ownSize && gamma == 1.0f && s_R.filterOnCpu)
    {
        ++s_R.stats.copyFiltered;
        FilterLinesOnCpu(src, x, weights64, opaque);
    }
    else if (ownSize && gamma == 1.0f)
    {
        ++s_R.stats.copyFiltered;
        BindFbo(x.fbo);
        PlainPassState();
        Viewport(0, 0, width, lines);
        UseProgram(s_R.filterProgram);
        glUniform3i(s_R.filterSrc, src[0], src[1], src[1] + lines - 1);
        glUniform3f(s_R.filterWeights, static_cast<float>(weights64[0]), static_cast<float>(weights64[1]),
                    static_cast<float>(weights64[2]));
        glUniform1f(s_R.filterAlpha, opaque ? FilteredOpaqueAlpha(weights64) / 255.0f : -1.0f);
        BindTexture(0, s_R.efbColor);
        BindVao(s_R.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    else
    {
        const float weights[3] = {weights64[0] / 64.0f, weights64[1] / 64.0f, weights64[2] / 64.0f};
        BindFbo(x.fbo);
        RunCopy(0, src, width, lines, weights, gamma, opaque, false);
    }
    x.picture = ++s_R.pictures;
    s_R.pictureDest = dest;
}

// A frame the same as the last: its picture is the last one's, which the destination holds already or takes from
// the display texture that does.
void ShowLastPicture(const void* dest, int width, int lines)
{
    Xfb& x = XfbFor(dest, width, lines);
    if (x.picture == s_R.pictures)
        return;
    auto from = s_R.xfbs.find(s_R.pictureDest);
    if (from == s_R.xfbs.end() || from->second.picture != s_R.pictures)
        return;
    Scissor(false);
    ColorMask(true, true, true, true);
    BindReadFbo(from->second.fbo);
    BindDrawFbo(x.fbo);
    glBlitFramebuffer(0, 0, width, lines, 0, 0, width, lines, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    x.picture = s_R.pictures;
}

// Colour and depth of the whole embedded buffer from one framebuffer into another.
void CopyWholeBuffer(GLuint from, GLuint to)
{
    Scissor(false);
    ColorMask(true, true, true, true);
    DepthMask(true);
    BindReadFbo(from);
    BindDrawFbo(to);
    glBlitFramebuffer(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// What is known of the embedded buffer's parts (the renderer's, or a kept buffer's), from one holder to the other.
template <class From, class To> void CopyKnown(const From& from, To* to)
{
    std::memcpy(to->opaque, from.opaque, sizeof to->opaque);
    std::memcpy(to->oneColour, from.oneColour, sizeof to->oneColour);
    std::memcpy(to->oneColourValue, from.oneColourValue, sizeof to->oneColourValue);
    std::memcpy(to->oneDepth, from.oneDepth, sizeof to->oneDepth);
    to->oneDepthValue = from.oneDepthValue;
}

// Keeps the embedded buffer as the frame's first `at` operations left it, when the frame so far read only what it
// drew itself and frames are compared at all.
void TakeKept(size_t at, bool contained)
{
    if (!s_R.reuse || !contained || s_R.overflowed)
        return;
    auto found = std::find_if(s_R.kept.begin(), s_R.kept.end(), [at](const Renderer::Kept& k) { return k.at == at; });
    // Else one the last frame did not leave valid, nor this one take (frames that kept elsewhere).
    if (found == s_R.kept.end())
        found = std::find_if(s_R.kept.begin(), s_R.kept.end(),
                             [](const Renderer::Kept& k) { return !k.valid && !k.carried; });
    if (found != s_R.kept.end())
        found->at = at;
    else
    {
        // A frame keeps at a point or two (under an effect, before its last pass): more would be a program keeping
        // at every step, which gains nothing from the buffers.
        constexpr size_t kMostKept = 4;
        if (s_R.kept.size() >= kMostKept)
            return;
        Renderer::Kept k;
        k.at = at;
        glGenTextures(1, &k.colour);
        BindForWork(k.colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenTextures(1, &k.depth);
        BindForWork(k.depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glGenFramebuffers(1, &k.fbo);
        BindFbo(k.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, k.colour, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, k.depth, 0);
        s_R.kept.push_back(k);
        found = s_R.kept.end() - 1;
    }
    Renderer::Kept& k = *found;
    CopyWholeBuffer(s_R.efbFbo, k.fbo);
    CopyKnown(s_R, &k);
    k.carried = true;
    ++s_R.stats.keptTaken;
}

// Puts the embedded buffer back as a kept buffer holds it, with what is known of it.
void RestoreKept(const Renderer::Kept& k)
{
    CopyWholeBuffer(k.fbo, s_R.efbFbo);
    CopyKnown(k, &s_R);
    InvalidatePeeks();
    ++s_R.stats.keptRestored;
}

// The texture a copy of RGBA8 or RGB565 into the destination made, drawn from without decoding it (null when none).
Texture* CopiedTexture(const void* dest, uint32_t format, int w, int h)
{
    const TexKey key{dest, format, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0};
    auto found = s_R.textures.find(key);
    return found != s_R.textures.end() && found->second.copied ? &found->second : nullptr;
}

// Forgets the textures made of the memory the copy wrote, but for the copy's own.
void CopyWroteMemory(const void* dest, size_t size, uint64_t except)
{
    {
        std::lock_guard<std::mutex> lock(s_PendingMutex);
        s_Pending.push_back({reinterpret_cast<uintptr_t>(dest), size, except});
    }
    ProcessPending();
}

// Whether a texture copy may be kept back: only where what the frame's later draws and the program read of it is
// in place already. An RGBA8 or RGB565 copy whose kept texture is drawn from as it is, with its memory holding what
// the last copy wrote, and no texture decoded from that memory.
bool CopyMayWait(const CopyTexParams& c)
{
    if (c.format != GX_TF_RGBA8 && c.format != GX_TF_RGB565)
        return false;
    const Texture* t = CopiedTexture(c.dest, c.format, c.width, c.height);
    if (!t)
        return false;
    const size_t size = GXHost_TexLevelSize(c.width, c.height, c.format);
    if (t->encoded.size() != size || std::memcmp(c.dest, t->encoded.data(), size) != 0)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(c.dest);
    for (const auto& [key, other] : s_R.textures)
        if (&other != t && other.start < start + size && start < other.start + other.size)
            return false;
    return true;
}

// RGBA pixels as an RGB565 texture of them decodes: each colour cut to its top five or six bits, those repeated
// below them, and opaque.
void CutTo565(uint8_t* rgba, size_t pixels)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Shifted as 16-bit lanes (red with green, blue with alpha above it), masked to the bits of each byte's own.
    const __m128i top = _mm_set1_epi32(0x00F8FCF8), fromFive = _mm_set1_epi32(0x00070007),
                  fromSix = _mm_set1_epi32(0x00000300), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= 4 * pixels; i += 16)
    {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + i)), top);
        const __m128i below = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 5), fromFive),
                                           _mm_and_si128(_mm_srli_epi16(v, 6), fromSix));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + i), _mm_or_si128(_mm_or_si128(v, below), opaque));
    }
#endif
    for (; i < 4 * pixels; i += 4)
    {
        const uint8_t r = rgba[i] & 0xF8, g = rgba[i + 1] & 0xFC, b = rgba[i + 2] & 0xF8;
        rgba[i] = static_cast<uint8_t>(r | r >> 5);
        rgba[i + 1] = static_cast<uint8_t>(g | g >> 6);
        rgba[i + 2] = static_cast<uint8_t>(b | b >> 5);
        rgba[i + 3] = 0xFF;
    }
}

// Fills a copy's texture with its w x h RGBA pixels.
void FillTexture(GLuint id, int w, int h, const uint8_t* rgba)
{
    BindForWork(id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void RunCopyTex(const CopyTexParams& c)
{
    const int w = c.width;
    const int h = c.height;
    const bool depth = GXHost_IsDepthFormat(c.format);
    const bool opaque = c.opaque;
    const size_t size = GXHost_TexLevelSize(w, h, c.format);
    // An RGBA8 copy's pixels are exactly what a draw of the destination would decode and upload again: the copy's
    // target becomes that texture. The next copy of the same size into the same memory draws into it again. An RGB565
    // copy (the blur's) is kept too, holding its pixels cut to the format's bits as decoding would give them: the
    // copy draws into the copy texture, and only a copy whose bytes changed fills the kept one.
    const bool rgba8 = c.format == GX_TF_RGBA8;
    const bool rgb565 = c.format == GX_TF_RGB565;
    const bool keep = rgba8 || rgb565;
    Texture* kept = keep ? CopiedTexture(c.dest, c.format, w, h) : nullptr;
    const TexKey keptKey{c.dest, c.format, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 0};
    // Out of the table while the copy forgets what was made of its memory, and put back as the same node: draws kept
    // back hold it.
    decltype(s_R.textures)::node_type keptNode;
    if (kept)
        keptNode = s_R.textures.extract(keptKey);
    if (kept && rgba8)
        AttachTemp(kept->id);
    else
        EnsureTemp(w, h);
    const GLuint target = kept && rgba8 ? kept->id : s_R.tempTex;
    // A copy of the source's own size moves the pixels as they are: a blit, where the alpha copied is the buffer's
    // or known opaque.
    const uint16_t* src = c.src;
    if (!depth && !c.mip && src[2] == w && src[3] == h && src[0] + w <= GXH_EFB_WIDTH && src[1] + h <= GXH_EFB_HEIGHT &&
        (!opaque || KnownOpaque(src[0], src[1], w, h)))
    {
        Scissor(false);
        ColorMask(true, true, true, true);
        BindReadFbo(s_R.efbFbo);
        glBlitFramebuffer(src[0], src[1], src[0] + w, src[1] + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        ++s_R.stats.copyBlits;
    }
    else if (!depth && c.mip && src[2] == 2 * w && src[3] == 2 * h && src[0] + src[2] <= GXH_EFB_WIDTH &&
             src[1] + src[3] <= GXH_EFB_HEIGHT)
    {
        PlainPassState();
        Viewport(0, 0, w, h);
        UseProgram(s_R.boxProgram);
        glUniform2i(s_R.boxSrc, src[0], src[1]);
        glUniform1i(s_R.boxOpaque, opaque ? 1 : 0);
        BindTexture(0, s_R.efbColor);
        BindVao(s_R.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    else
    {
        const float weights[3] = {0.0f, 1.0f, 0.0f};
        RunCopy(depth ? 2 : 1, src, w, h, weights, 1.0f, opaque, c.mip != 0);
    }
    std::vector<uint8_t>& rgba = s_R.copyRead;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    BindReadFbo(s_R.tempFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> z;
    if (depth)
    {
        z.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < z.size(); ++i)
            z[i] = static_cast<uint32_t>(rgba[4 * i]) << 16 | static_cast<uint32_t>(rgba[4 * i + 1]) << 8 |
                   rgba[4 * i + 2];
    }
    if (rgb565)
        CutTo565(rgba.data(), static_cast<size_t>(w) * h);
    auto* dest = static_cast<uint8_t*>(c.dest);
    // A kept texture's copy is encoded aside first: where it is what the memory holds already, nothing drawn from
    // that memory changed, and the texture keeps its serial.
    std::vector<uint8_t>& encoded = s_R.copyEncoded;
    if (keep)
        encoded.resize(size);
    if (!GXHost_EncodeTexture(rgba.data(), depth ? z.data() : nullptr, w, h, c.format, keep ? encoded.data() : dest))
    {
        OSReport("GX: the embedded frame buffer cannot be copied as format 0x%x\n", static_cast<unsigned>(c.format));
        AttachTemp(0);
        if (keptNode)
            s_R.textures.insert(std::move(keptNode));
        return;
    }
    if (!keep)
    {
        CopyWroteMemory(dest, size, 0);
        return;
    }
    if (!kept)
    {
        std::memcpy(dest, encoded.data(), size);
        CopyWroteMemory(dest, size, 0);
        // The copy texture becomes the destination's; the next copy of another destination makes a new one.
        auto old = s_R.textures.find(keptKey);
        if (old != s_R.textures.end())
        {
            SpareTexture(old->first, old->second.id);
            s_R.textures.erase(old);
        }
        if (rgb565)
            FillTexture(target, w, h, rgba.data());
        Texture& t = s_R.textures[keptKey];
        t.id = target;
        t.start = reinterpret_cast<uintptr_t>(dest);
        t.size = size;
        t.copied = true;
        BindForWork(t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        s_R.temps.erase(std::remove_if(s_R.temps.begin(), s_R.temps.end(),
                                       [&](const Renderer::Temp& tmp) { return tmp.id == target; }),
                        s_R.temps.end());
        s_R.tempTex = 0;
        s_R.tempW = s_R.tempH = 0;
        t.serial = ++s_R.serials;
        t.encoded.swap(encoded);
        kept = &t;
    }
    else if (kept->encoded != encoded)
    {
        if (rgb565)
            FillTexture(kept->id, w, h, rgba.data());
        kept->encoded.swap(encoded);
        kept->serial = ++s_R.serials;
        std::memcpy(dest, kept->encoded.data(), size);
        CopyWroteMemory(dest, size, kept->serial);
    }
    else if (std::memcmp(dest, kept->encoded.data(), size) != 0)
    {
        // The same pixels, but the memory was written over since: written again.
        std::memcpy(dest, kept->encoded.data(), size);
        CopyWroteMemory(dest, size, kept->serial);
    }
    // Made opaque by the copy or the format, or the buffer's alpha.
    for (int ch = 0; ch < 4; ++ch)
        kept->range[ch] = ch == 3 && (opaque || rgb565) ? GXHostRange{255, 255} : GXHostRange{0, 255};
    if (keptNode)
        s_R.textures.insert(std::move(keptNode));
    AttachTemp(0);
    ++s_R.stats.copiesKept;
}

void RunOp(const Frame& f, const Op& op)
{
    switch (op.kind)
    {
    case OpKind::Batch:
        RunBatch(f, op);
        break;
    case OpKind::Clear:
        RunClear(op.clear);
        break;
    case OpKind::CopyTex:
        RunCopyTex(op.copyTex);
        break;
    case OpKind::CopyDisp:
        RunCopyDisp(op.copyDisp, op.dest);
        break;
    case OpKind::Keep:
        break;
    }
}

} // namespace

namespace GXRenderer
{
bool Init()
{
    if (s_R.ready)
        return true;
    if (epoxy_gl_version() < 33)
    {
        OSReport("GX: OpenGL 3.3 or newer is needed (the context offers %d.%d)\n", epoxy_gl_version() / 10,
                 epoxy_gl_version() % 10);
        return false;
    }
    ForgetShadow();
    s_R.anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    s_R.clearTexture = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_clear_texture");
    glGenTextures(1, &s_R.efbColor);
    BindForWork(s_R.efbColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &s_R.efbDepth);
    BindForWork(s_R.efbDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &s_R.efbFbo);
    BindFbo(s_R.efbFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_R.efbColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s_R.efbDepth, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &s_R.efbColourFbo);
    BindFbo(s_R.efbColourFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_R.efbColor, 0);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    BindFbo(s_R.efbFbo);
    if (!complete)
    {
        OSReport("GX: the embedded frame buffer cannot be made\n");
        return false;
    }
    Scissor(false);
    ColorMask(true, true, true, true);
    DepthMask(true);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glGenFramebuffers(1, &s_R.tempFbo);

    glGenVertexArrays(1, &s_R.emptyVao);
    for (int withGamma = 0; withGamma < 2; ++withGamma)
    {
        Renderer::CopyProgram& p = s_R.copy[withGamma];
        p.id = Link(kCopyVertex,
                    std::string("#version 330 core\n#define GAMMA ") + (withGamma ? "1" : "0") + kCopyFragment);
        if (!p.id)
            return false;
        p.srcRect = glGetUniformLocation(p.id, "u_srcRect");
        p.dstSize = glGetUniformLocation(p.id, "u_dstSize");
        p.mode = glGetUniformLocation(p.id, "u_mode");
        p.weights = glGetUniformLocation(p.id, "u_weights");
        p.gamma = glGetUniformLocation(p.id, "u_gamma");
        p.opaque = glGetUniformLocation(p.id, "u_opaque");
        p.box = glGetUniformLocation(p.id, "u_box");
        UseProgram(p.id);
        glUniform1i(glGetUniformLocation(p.id, "u_color"), 0);
        glUniform1i(glGetUniformLocation(p.id, "u_depth"), 1);
    }
    s_R.oneFetchProgram = Link(kCopyVertex, kOneFetchFragment);
    if (!s_R.oneFetchProgram)
        return false;
    s_R.oneFetchSrc = glGetUniformLocation(s_R.oneFetchProgram, "u_src");
    UseProgram(s_R.oneFetchProgram);
    glUniform1i(glGetUniformLocation(s_R.oneFetchProgram, "u_color"), 0);
    s_R.boxProgram = Link(kCopyVertex, kBoxFragment);
    if (!s_R.boxProgram)
        return false;
    s_R.boxSrc = glGetUniformLocation(s_R.boxProgram, "u_src");
    s_R.boxOpaque = glGetUniformLocation(s_R.boxProgram, "u_opaque");
    UseProgram(s_R.boxProgram);
    glUniform1i(glGetUniformLocation(s_R.boxProgram, "u_color"), 0);
    s_R.filterProgram = Link(kCopyVertex, kFilterFragment);
    if (!s_R.filterProgram)
        return false;
    s_R.filterSrc = glGetUniformLocation(s_R.filterProgram, "u_src");
    s_R.filterWeights = glGetUniformLocation(s_R.filterProgram, "u_weights");
    s_R.filterAlpha = glGetUniformLocation(s_R.filterProgram, "u_alpha");
    UseProgram(s_R.filterProgram);
    glUniform1i(glGetUniformLocation(s_R.filterProgram, "u_color"), 0);
    const char* pRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    s_R.filterOnCpu = pRenderer != nullptr &&
                      (std::strstr(pRenderer, "llvmpipe") != nullptr || std::strstr(pRenderer, "softpipe") != nullptr);
    s_R.filtersWholeTexels = pRenderer != nullptr && std::strstr(pRenderer, "llvmpipe") != nullptr;
    s_R.ready = true;
    return true;
}

void Shutdown()
{
    if (!s_R.ready)
        return;
    s_R.batchProgram = nullptr;
    for (auto& [key, p] : s_R.programs)
        if (p.id)
            glDeleteProgram(p.id);
    for (auto& [key, t] : s_R.textures)
        glDeleteTextures(1, &t.id);
    for (auto& [key, x] : s_R.xfbs)
    {
        glDeleteFramebuffers(1, &x.fbo);
        glDeleteTextures(1, &x.tex);
    }
    for (const Renderer::CopyProgram& p : s_R.copy)
        glDeleteProgram(p.id);
    glDeleteProgram(s_R.oneFetchProgram);
    glDeleteProgram(s_R.boxProgram);
    glDeleteProgram(s_R.filterProgram);
    glDeleteFramebuffers(1, &s_R.efbFbo);
    glDeleteFramebuffers(1, &s_R.efbColourFbo);
    glDeleteFramebuffers(1, &s_R.tempFbo);
    GLuint textures[2] = {s_R.efbColor, s_R.efbDepth};
    glDeleteTextures(2, textures);
    for (const Renderer::Temp& t : s_R.temps)
        glDeleteTextures(1, &t.id);
    for (const Renderer::Spare& t : s_R.spares)
        glDeleteTextures(1, &t.id);
    for (const Renderer::Vertices& v : s_R.vertexArrays)
        for (const Renderer::BufferSet& set : v.sets)
        {
            glDeleteVertexArrays(1, &set.vao);
            glDeleteBuffers(1, &set.vbo);
            glDeleteBuffers(1, &set.ibo);
            if (set.drawn)
                glDeleteSync(set.drawn);
        }
    glDeleteVertexArrays(1, &s_R.emptyVao);
    for (const Renderer::Kept& k : s_R.kept)
    {
        glDeleteFramebuffers(1, &k.fbo);
        glDeleteTextures(1, &k.colour);
        glDeleteTextures(1, &k.depth);
    }
    // A picture's number stays that picture's for the whole program: a device that compares them across a new start
    // must not take a new picture for one it showed.
    const uint64_t pictures = s_R.pictures;
    s_R = Renderer();
    s_R.pictures = pictures;
}

bool IsReady()
{
    return s_R.ready;
}

void Draw(const GXHostState& s, uint32_t primitive, const std::vector<GXHostVertex>& vertices)
{
    ProcessPending();
    const bool triangles = primitive == GX_QUADS || primitive == GX_TRIANGLES || primitive == GX_TRIANGLESTRIP ||
                           primitive == GX_TRIANGLEFAN;
    if (triangles && s.cullMode == GX_CULL_ALL)
        return;
    GXHostShaderConfig& config = s_R.config;
    GXHost_BuildShaderConfig(s, &config);

    DrawKey& k = s_R.nextKey;
    std::memset(&k, 0, sizeof k); // the keys are compared as bytes, padding included
    BuildFixed(s, triangles, &k.fixed);
    BuildUniforms(s, &k.uniforms);
    // A konstant no stage selects is not read: left out of the key, so that what an earlier draw left in it does
    // not set apart draws that give the same pixels (a frame compared with the last, draws joining).
    bool selected[4] = {};
    for (int i = 0; i < config.numStages && i < GXH_MAX_STAGES; ++i)
    {
        const uint8_t kc = config.stage[i].kcsel, ka = config.stage[i].kasel;
        if (kc >= GX_TEV_KCSEL_K0 && kc <= GX_TEV_KCSEL_K3)
            selected[kc - GX_TEV_KCSEL_K0] = true;
        else if (kc >= GX_TEV_KCSEL_K0_R && kc <= GX_TEV_KCSEL_K3_A)
            selected[kc & 3] = true;
        if (ka >= GX_TEV_KASEL_K0_R && ka <= GX_TEV_KASEL_K3_A)
            selected[ka & 3] = true;
    }
    for (int i = 0; i < 4; ++i)
        if (!selected[i])
            std::memset(&k.uniforms.konst[4 * i], 0, 4 * sizeof(GLint));
    // Textures of the maps in use.
    bool used[8] = {};
    for (int i = 0; i < s.numTevStages && i < GXH_MAX_STAGES; ++i)
        if (s.tev[i].texEnabled && s.tev[i].texMap < GXH_MAX_TEXMAPS)
            used[s.tev[i].texMap] = true;
    for (int i = 0; i < s.numIndStages && i < GXH_MAX_IND; ++i)
        if (s.indMap[i] < GXH_MAX_TEXMAPS)
            used[s.indMap[i]] = true;
    for (int map = 0; map < 8; ++map)
    {
        Texture* t =
            used[map] && s.texMapLoaded[map] && !s_R.programsOnly ? TextureFor(s, s.texMap[map]) : nullptr;
        k.textures[map] = t;
        k.sampling[map] = t ? SamplingOf(s.texMap[map]) : Sampling{};
        k.uniforms.texSize[map][0] = t ? s.texMap[map].width : 1.0f;
        k.uniforms.texSize[map][1] = t ? s.texMap[map].height : 1.0f;
    }
    for (int map = 0; map < 8; ++map)
    {
        Sampling& sampling = k.sampling[map];
        if (s_R.nearestAtCentres && k.textures[map] && sampling.minFilter == GL_LINEAR &&
            sampling.magFilter == GL_LINEAR && sampling.maxLod == 0.0f && sampling.aniso == 1.0f &&
            OneTexelAPixel(s, config, k.uniforms, primitive, vertices, map, k.uniforms.texSize[map][0],
                           k.uniforms.texSize[map][1]))
        {
            sampling.minFilter = sampling.magFilter = GL_NEAREST;
            ++s_R.stats.nearestReads;
        }
    }
    // Both shortcuts are for blends by the source's alpha: the values (a pass over the vertices) are found only there.
    if (k.fixed.blend && !s_R.programsOnly && BlendReadsSourceAlpha(k.fixed))
    {
        GXHostValueRanges ranges;
        ValueRanges(s, config, vertices, k, &ranges);
        LeaveOutOpaqueBlend(ranges, config, &k);
        if (s_R.texelOnly)
            TexelWithConstantAlpha(ranges, &config, &k);
    }
    // Into a format without alpha, a draw that neither blends nor keeps part of the colour writes alpha 255 (what
    // the buffer's alpha is taken for there): a software rasteriser draws a write of whole pixels without reading
    // the buffer and drops what a later draw covers whole.
    FixedState& fixed = k.fixed;
    if (s.pixelFormat != GX_PF_RGBA6_Z24 && !fixed.blend && !fixed.logic && fixed.colorMask[0] &&
        fixed.colorMask[1] && fixed.colorMask[2] && !fixed.colorMask[3])
    {
        config.alphaOne = 1;
        fixed.colorMask[3] = 1;
        fixed.alphaOne = 1;
    }
    Program* p = GetProgram(config);
    if (!p || s_R.programsOnly)
        return;
    ++s_R.stats.draws;
    k.mode = triangles ? GL_TRIANGLES : (primitive == GX_LINES || primitive == GX_LINESTRIP ? GL_LINES : GL_POINTS);

    // A draw that reads what the waiting ones read joins them: GL draws a draw's primitives in their order, so
    // the pixels are those of separate draws.
    const bool joins = s_R.batchProgram == p && std::memcmp(&k, &s_R.batchKey, sizeof k) == 0 &&
                       s_R.batchCount + vertices.size() < (1u << 20);
    if (!joins)
    {
        CloseBatch();
        const Frame& f = ThisFrame();
        s_R.batchProgram = p;
        std::memcpy(&s_R.batchKey, &k, sizeof k);
        for (int map = 0; map < 8; ++map)
            s_R.batchTags[map] = k.textures[map] ? k.textures[map]->serial : 0;
        s_R.batchVertexAt = f.vertexUsed;
        s_R.batchIndexAt = f.indices.size();
        s_R.batchCount = 0;
        // Drawn over what the frame did not clear, the pixels depend on what was there.
        if (!Inside(k.fixed.scissor[0], k.fixed.scissor[1], k.fixed.scissor[2], k.fixed.scissor[3], s_R.defined))
            NotContained();
    }
    AppendPrimitive(p->layout, primitive, vertices);
    InvalidatePeeks();
}

void CopyDisp(const GXHostState& s, void* dest, bool clear)
{
    if (!dest)
        return;
    CloseBatch();
    Op op{};
    op.kind = OpKind::CopyDisp;
    op.dest = dest;
    CopyDispParams& c = op.copyDisp;
    std::memcpy(c.src, s.dispSrc, sizeof c.src);
    c.width = std::clamp<int>(s.dispDst[0], 1, GXH_EFB_WIDTH);
    c.lines = std::clamp<int>(GXGetNumXfbLines(s.dispSrc[3], s.dispYScale), 1, 1024);
    // The vertical filter's weights for the line above, the line and the line below, in 64ths.
    c.weights64[0] = 0;
    c.weights64[1] = 64;
    c.weights64[2] = 0;
    if (s.copyVFilterOn)
    {
        c.weights64[0] = s.vfilter[0] + s.vfilter[1];
        c.weights64[1] = s.vfilter[2] + s.vfilter[3] + s.vfilter[4];
        c.weights64[2] = s.vfilter[5] + s.vfilter[6];
    }
    c.gamma = s.dispGamma == GX_GM_1_7 ? 1.7f : s.dispGamma == GX_GM_2_2 ? 2.2f : 1.0f;
    c.opaque = s.pixelFormat != GX_PF_RGBA6_Z24 ? 1 : 0;
    if (!Inside(c.src[0], c.src[1], std::max<uint16_t>(c.src[2], 1), std::max<uint16_t>(c.src[3], 1), s_R.defined))
        NotContained();
    // The frame ends here. The same as the last one throughout, and made only of what it drew itself, it gives the
    // last one's picture: nothing of it is sent, and the buffer holds what the frame would leave in it.
    Frame& f = ThisFrame();
    f.ops.push_back(op);
    if (s_R.deferring && s_R.contained && SameAsLast(f.ops.size() - 1))
    {
        s_R.run = f.ops.size();
        ShowLastPicture(dest, c.width, c.lines);
        InvalidatePeeks();
        ++s_R.stats.framesReused;
    }
    else
        StopDeferring();
    f.whole = !s_R.overflowed;
    for (Renderer::Kept& k : s_R.kept)
    {
        k.valid = k.carried && f.whole;
        k.carried = false;
    }
    s_R.keptTo = 0;
    s_R.frame ^= 1;
    ThisFrame().Clear();
    s_R.run = 0;
    s_R.overflowed = false;
    s_R.contained = true;
    std::memset(s_R.defined, 0, sizeof s_R.defined);
    s_R.deferring = s_R.reuse && LastFrame().whole;
    if (clear)
        RecordClear(s, s.dispSrc);
}

void KeepFrameSoFar()
{
    CloseBatch();
    Op op{};
    op.kind = OpKind::Keep;
    op.contained = s_R.contained;
    Record(op, true);
    // Still kept back: every operation so far is the last frame's, which left a kept buffer here.
    if (!s_R.deferring)
        return;
    const size_t at = ThisFrame().ops.size();
    for (size_t i = 0; i < s_R.kept.size(); ++i)
        if (s_R.kept[i].at == at && s_R.kept[i].valid)
        {
            s_R.kept[i].carried = true;
            s_R.keptTo = at;
            s_R.keptFrom = i;
        }
}

void CopyTex(const GXHostState& s, void* dest, bool clear)
{
    const int w = s.texCopyDst[0];
    const int h = s.texCopyDst[1];
    if (!dest || w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return;
    CloseBatch();
    Op op{};
    op.kind = OpKind::CopyTex;
    CopyTexParams& c = op.copyTex;
    c.dest = dest;
    std::memcpy(c.src, s.texCopySrc, sizeof c.src);
    c.width = static_cast<uint16_t>(w);
    c.height = static_cast<uint16_t>(h);
    c.format = s.texCopyFormat;
    c.mip = s.texCopyMip ? 1 : 0;
    c.opaque = s.pixelFormat != GX_PF_RGBA6_Z24 ? 1 : 0;
    if (!Inside(c.src[0], c.src[1], std::max<uint16_t>(c.src[2], 1), std::max<uint16_t>(c.src[3], 1), s_R.defined))
        NotContained();
    Record(op, !s_R.deferring || CopyMayWait(c));
    if (clear)
        RecordClear(s, s.texCopySrc);
}

uint32_t PeekARGB(const GXHostState& s, uint16_t x, uint16_t y)
{
    if (x >= GXH_EFB_WIDTH || y >= GXH_EFB_HEIGHT)
        return 0;
    if (!s_R.peekColorValid)
    {
        CloseBatch();
        StopDeferring();
        s_R.peekColor.resize(static_cast<size_t>(GXH_EFB_WIDTH) * GXH_EFB_HEIGHT * 4);
        BindFbo(s_R.efbFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, s_R.peekColor.data());
        s_R.peekColorValid = true;
    }
    const uint8_t* p = &s_R.peekColor[(static_cast<size_t>(y) * GXH_EFB_WIDTH + x) * 4];
    const uint32_t a = s.pixelFormat == GX_PF_RGBA6_Z24 ? p[3] : 0xFF;
    return a << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

uint32_t PeekZ(uint16_t x, uint16_t y)
{
    if (x >= GXH_EFB_WIDTH || y >= GXH_EFB_HEIGHT)
        return 0xFFFFFF;
    if (!s_R.peekDepthValid)
    {
        CloseBatch();
        StopDeferring();
        s_R.peekDepth.resize(static_cast<size_t>(GXH_EFB_WIDTH) * GXH_EFB_HEIGHT);
        BindFbo(s_R.efbFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, s_R.peekDepth.data());
        s_R.peekDepthValid = true;
    }
    return s_R.peekDepth[static_cast<size_t>(y) * GXH_EFB_WIDTH + x] >> 8;
}

void Finish()
{
    // What is kept back is the last frame's, whose results are in place: the program may read them now. Nothing
    // waits for the rasteriser here: every read-back (peeks, copies to memory, textures read) waits for the drawing
    // it reads, and a device showing a frame waits for its own, so the next frame is recorded while this one is
    // still being drawn.
    CloseBatch();
    glFlush();
}

void Flush()
{
    CloseBatch();
}

void ForgetGLState()
{
    ForgetShadow();
}

void InvalidateRange(const void* start, size_t size)
{
    // Called on any thread: the list's memory is the host's, so that growing it under the lock can never raise the
    // heap's report (which a thread would hand to the graphics thread, while that one waits here for the lock).
    const OSHostMemoryScope hostMemory;
    std::lock_guard<std::mutex> lock(s_PendingMutex);
    s_Pending.push_back({reinterpret_cast<uintptr_t>(start), size, 0});
}

unsigned XfbTexture(const void* dest, int* width, int* height)
{
    auto found = s_R.xfbs.find(dest);
    if (found == s_R.xfbs.end())
        return 0;
    *width = found->second.width;
    *height = found->second.height;
    return found->second.tex;
}

uint64_t DisplayPicture(unsigned texture)
{
    if (texture == 0)
        return 0;
    for (const auto& [dest, x] : s_R.xfbs)
        if (x.tex == texture)
            return x.picture;
    return 0;
}

bool ReadTexture(unsigned texture, int width, int height, std::vector<uint8_t>* rgba)
{
    if (!s_R.ready || !texture || width <= 0 || height <= 0)
        return false;
    // A display texture changes only at a display copy, which sends what it needs; any other may be written by
    // what is kept back.
    const bool display = std::any_of(s_R.xfbs.begin(), s_R.xfbs.end(),
                                     [texture](const auto& entry) { return entry.second.tex == texture; });
    if (!display)
    {
        CloseBatch();
        StopDeferring();
    }
    AttachTemp(texture);
    rgba->resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    return true;
}

Stats GetStats()
{
    return s_R.stats;
}

void ResetStats()
{
    s_R.stats = Stats{};
}

void SetReuseFrames(bool reuse)
{
    s_R.reuse = reuse;
    if (!reuse)
    {
        StopDeferring();
        for (Renderer::Kept& k : s_R.kept)
            k.valid = k.carried = false;
    }
}

void BuildProgramsOnly(bool on)
{
    s_R.programsOnly = on;
}

bool FiltersOnCpu()
{
    return s_R.filterOnCpu;
}

void SetFiltersOnCpu(bool onCpu)
{
    s_R.filterOnCpu = onCpu;
}

void SetNearestAtTexelCentres(bool nearest)
{
    s_R.nearestAtCentres = nearest;
}

void SetTexelOnly(bool texelOnly)
{
    s_R.texelOnly = texelOnly;
}
} // namespace GXRenderer
