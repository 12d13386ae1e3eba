#include "Platform/GX/GXRenderer.h"

#include "Platform/GX/GXShaderGen.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/OS/OS.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace
{
struct Program
{
    GLuint id = 0;
    GLint posMtx, nrmMtx, proj, viewport, depthRange, efbSize, texMtx, postMtx;
    GLint lightPos, lightDir, lightCol, lightA, lightK, ambColor, matColor;
    GLint tex, texSize, konst, tevInit, alphaRef, indMtx, indScale, indCoordScale, fogRange, fogColor, zBias;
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
struct Texture
{
    GLuint id = 0;
    uintptr_t start = 0;
    size_t size = 0;
};

struct Xfb
{
    GLuint tex = 0;
    GLuint fbo = 0;
    int width = 0;
    int height = 0;
};

struct Renderer
{
    bool ready = false;
    GLuint efbFbo = 0, efbColor = 0, efbDepth = 0;
    GLuint vao = 0, vbo = 0, emptyVao = 0;
    GLuint copyProgram = 0;
    GLint copySrcRect = -1, copyDstSize = -1, copyMode = -1, copyWeights = -1, copyGamma = -1, copyOpaque = -1,
          copyBox = -1, copyColorTex = -1, copyDepthTex = -1;
    GLuint tempFbo = 0, tempTex = 0;
    int tempW = 0, tempH = 0;
    std::unordered_map<std::string, Program> programs;
    std::unordered_map<TexKey, Texture, TexKeyHash> textures;
    std::unordered_map<const void*, Xfb> xfbs;
    std::vector<uint8_t> peekColor;
    bool peekColorValid = false;
    std::vector<uint32_t> peekDepth;
    bool peekDepthValid = false;
    GXRenderer::Stats stats{};
    std::vector<uint8_t> scratch;
    std::vector<GXHostVertex> expanded;
};
Renderer s_R;

// Ranges flushed by other threads wait here until the graphics thread draws.
std::mutex s_PendingMutex;
std::vector<std::pair<uintptr_t, size_t>> s_Pending;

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

const Program* GetProgram(const GXHostState& state)
{
    GXHostShaderConfig config;
    GXHost_BuildShaderConfig(state, &config);
    std::string key(reinterpret_cast<const char*>(&config), sizeof config);
    ++s_R.stats.shaderLookups;
    auto found = s_R.programs.find(key);
    if (found != s_R.programs.end())
    {
        ++s_R.stats.shaderHits;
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
        glUseProgram(p.id);
        const GLint units[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        glUniform1iv(p.tex, 8, units);
    }
    return &(s_R.programs[key] = p);
}

void ProcessPending()
{
    std::vector<std::pair<uintptr_t, size_t>> pending;
    {
        std::lock_guard<std::mutex> lock(s_PendingMutex);
        pending.swap(s_Pending);
    }
    for (const auto& [start, size] : pending)
        for (auto it = s_R.textures.begin(); it != s_R.textures.end();)
        {
            if (it->second.start < start + size && start < it->second.start + it->second.size)
            {
                glDeleteTextures(1, &it->second.id);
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

// The GL texture of a loaded texture object, decoded and uploaded on first use.
GLuint TextureFor(const GXHostState& state, const GXTexObj& obj)
{
    if (!obj.data || obj.width == 0 || obj.height == 0 || obj.width > 1024 || obj.height > 1024)
        return 0;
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
            return 0;
        tlut = &state.tlut[obj.tlut];
    }
    const TexKey key{obj.data, obj.format, obj.width, obj.height, levels, tlut ? tlut->hash : 0};
    auto found = s_R.textures.find(key);
    if (found != s_R.textures.end())
        return found->second.id;

    GXHostPalette palette{};
    if (tlut)
        palette = {tlut->entries.data(), static_cast<uint32_t>(tlut->entries.size() / 2), tlut->format};
    Texture t;
    t.start = reinterpret_cast<uintptr_t>(obj.data);
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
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
            glDeleteTextures(1, &t.id);
            return 0;
        }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8, static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, s_R.scratch.data());
        offset += bytes;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    t.size = offset;
    ++s_R.stats.textureUploads;
    s_R.textures[key] = t;
    return t.id;
}

void BindTextureMap(const GXHostState& state, int map, float* size)
{
    size[0] = size[1] = 1.0f;
    glActiveTexture(GL_TEXTURE0 + map);
    if (!state.texMapLoaded[map])
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    const GXTexObj& obj = state.texMap[map];
    const GLuint id = TextureFor(state, obj);
    glActiveTexture(GL_TEXTURE0 + map);
    glBindTexture(GL_TEXTURE_2D, id);
    if (!id)
        return;
    size[0] = obj.width;
    size[1] = obj.height;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapMode(obj.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, WrapMode(obj.wrapT));
    glTexParameteri(
        GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
        obj.mipmap ? MinFilter(obj.minFilter)
                   : (obj.minFilter == GX_NEAR || obj.minFilter == GX_NEAR_MIP_NEAR || obj.minFilter == GX_NEAR_MIP_LIN
                          ? GL_NEAREST
                          : GL_LINEAR));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, obj.magFilter == GX_NEAR ? GL_NEAREST : GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, obj.minLod);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, obj.mipmap ? obj.maxLod : 0.0f);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, obj.lodBias);
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        obj.maxAniso == GX_ANISO_4   ? 4.0f
                        : obj.maxAniso == GX_ANISO_2 ? 2.0f
                                                     : 1.0f);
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

void ApplyScissor(const GXHostState& s)
{
    glEnable(GL_SCISSOR_TEST);
    const int left = static_cast<int>(std::min<uint32_t>(s.scissor[0], GXH_EFB_WIDTH));
    const int top = static_cast<int>(std::min<uint32_t>(s.scissor[1], GXH_EFB_HEIGHT));
    const int width = static_cast<int>(std::min<uint32_t>(s.scissor[2], GXH_EFB_WIDTH - left));
    const int height = static_cast<int>(std::min<uint32_t>(s.scissor[3], GXH_EFB_HEIGHT - top));
    glScissor(left, top, width, height);
}

void InvalidatePeeks()
{
    s_R.peekColorValid = false;
    s_R.peekDepthValid = false;
}

// Clears the embedded buffer inside the rectangle with the copy-clear values and the update masks.
void ClearRect(const GXHostState& s, const uint16_t rect[4])
{
    glBindFramebuffer(GL_FRAMEBUFFER, s_R.efbFbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
    glColorMask(s.colorUpdate, s.colorUpdate, s.colorUpdate, s.alphaUpdate);
    glDepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);
    glClearColor(s.copyClearColor.r / 255.0f, s.copyClearColor.g / 255.0f, s.copyClearColor.b / 255.0f,
                 s.copyClearColor.a / 255.0f);
    glClearDepth(s.copyClearZ / 16777215.0);
    GLbitfield bits = 0;
    if (s.colorUpdate || s.alphaUpdate)
        bits |= GL_COLOR_BUFFER_BIT;
    if (s.zUpdate)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (bits)
        glClear(bits);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    InvalidatePeeks();
}

const char* kCopyVertex = R"(#version 330 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Copies out of the embedded buffer. Mode 0: display copy (vertical scale, vertical filter, gamma); mode 1:
// texture copy of colour; mode 2: texture copy of depth as three bytes. A box filter averages 2 x 2 source pixels.
const char* kCopyFragment = R"(#version 330 core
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
    fragColor = vec4(pow(c.rgb, vec3(1.0 / u_gamma)), c.a);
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

void EnsureTemp(int w, int h)
{
    if (s_R.tempTex && s_R.tempW == w && s_R.tempH == h)
        return;
    if (!s_R.tempTex)
        glGenTextures(1, &s_R.tempTex);
    glBindTexture(GL_TEXTURE_2D, s_R.tempTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s_R.tempFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_R.tempTex, 0);
    s_R.tempW = w;
    s_R.tempH = h;
}

// Runs the copy program over the whole of the bound framebuffer's w x h.
void RunCopy(int mode, const uint16_t src[4], int w, int h, const float weights[3], float gamma, bool opaque, bool box)
{
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, w, h);
    glUseProgram(s_R.copyProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_R.efbColor);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s_R.efbDepth);
    glUniform1i(s_R.copyColorTex, 0);
    glUniform1i(s_R.copyDepthTex, 1);
    glUniform4f(s_R.copySrcRect, src[0], src[1], std::max<uint16_t>(src[2], 1), std::max<uint16_t>(src[3], 1));
    glUniform2f(s_R.copyDstSize, static_cast<float>(w), static_cast<float>(h));
    glUniform1i(s_R.copyMode, mode);
    glUniform3f(s_R.copyWeights, weights[0], weights[1], weights[2]);
    glUniform1f(s_R.copyGamma, gamma);
    glUniform1i(s_R.copyOpaque, opaque ? 1 : 0);
    glUniform1i(s_R.copyBox, box ? 1 : 0);
    glBindVertexArray(s_R.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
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
    glGenTextures(1, &s_R.efbColor);
    glBindTexture(GL_TEXTURE_2D, s_R.efbColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &s_R.efbDepth);
    glBindTexture(GL_TEXTURE_2D, s_R.efbDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &s_R.efbFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s_R.efbFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_R.efbColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s_R.efbDepth, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        OSReport("GX: the embedded frame buffer cannot be made\n");
        return false;
    }
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glGenFramebuffers(1, &s_R.tempFbo);

    glGenVertexArrays(1, &s_R.emptyVao);
    glGenVertexArrays(1, &s_R.vao);
    glGenBuffers(1, &s_R.vbo);
    glBindVertexArray(s_R.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_R.vbo);
    const GLsizei stride = sizeof(GXHostVertex);
    glEnableVertexAttribArray(GXH_ATTR_POS);
    glVertexAttribPointer(GXH_ATTR_POS, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GXHostVertex, pos)));
    glEnableVertexAttribArray(GXH_ATTR_NRM);
    glVertexAttribPointer(GXH_ATTR_NRM, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(GXHostVertex, nrm)));
    for (int c = 0; c < 2; ++c)
    {
        glEnableVertexAttribArray(GXH_ATTR_CLR0 + c);
        glVertexAttribPointer(GXH_ATTR_CLR0 + c, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(GXHostVertex, clr) + 4 * c));
    }
    for (int t = 0; t < 8; ++t)
    {
        glEnableVertexAttribArray(GXH_ATTR_TEX0 + t);
        glVertexAttribPointer(GXH_ATTR_TEX0 + t, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(GXHostVertex, tex) + 8 * t));
    }
    s_R.copyProgram = Link(kCopyVertex, kCopyFragment);
    if (!s_R.copyProgram)
        return false;
    s_R.copySrcRect = glGetUniformLocation(s_R.copyProgram, "u_srcRect");
    s_R.copyDstSize = glGetUniformLocation(s_R.copyProgram, "u_dstSize");
    s_R.copyMode = glGetUniformLocation(s_R.copyProgram, "u_mode");
    s_R.copyWeights = glGetUniformLocation(s_R.copyProgram, "u_weights");
    s_R.copyGamma = glGetUniformLocation(s_R.copyProgram, "u_gamma");
    s_R.copyOpaque = glGetUniformLocation(s_R.copyProgram, "u_opaque");
    s_R.copyBox = glGetUniformLocation(s_R.copyProgram, "u_box");
    s_R.copyColorTex = glGetUniformLocation(s_R.copyProgram, "u_color");
    s_R.copyDepthTex = glGetUniformLocation(s_R.copyProgram, "u_depth");
    s_R.ready = true;
    return true;
}

void Shutdown()
{
    if (!s_R.ready)
        return;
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
    glDeleteProgram(s_R.copyProgram);
    glDeleteFramebuffers(1, &s_R.efbFbo);
    glDeleteFramebuffers(1, &s_R.tempFbo);
    GLuint textures[3] = {s_R.efbColor, s_R.efbDepth, s_R.tempTex};
    glDeleteTextures(3, textures);
    glDeleteBuffers(1, &s_R.vbo);
    glDeleteVertexArrays(1, &s_R.vao);
    glDeleteVertexArrays(1, &s_R.emptyVao);
    s_R = Renderer();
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
    const Program* p = GetProgram(s);
    if (!p)
        return;
    ++s_R.stats.draws;

    glBindFramebuffer(GL_FRAMEBUFFER, s_R.efbFbo);
    glViewport(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT);
    ApplyScissor(s);
    if (s.zEnable)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(s.zFunc));
        glDepthMask(s.zUpdate ? GL_TRUE : GL_FALSE);
    }
    else
        glDisable(GL_DEPTH_TEST);

    // Without destination alpha in the buffer's format, the destination's alpha reads as one.
    const bool dstAlphaIsOne = s.pixelFormat != GX_PF_RGBA6_Z24;
    glDisable(GL_COLOR_LOGIC_OP);
    glBlendEquation(GL_FUNC_ADD);
    const GLenum alphaSrc = s.dstAlphaEnable ? GL_CONSTANT_ALPHA : GL_ONE;
    const GLenum alphaDst = GL_ZERO;
    if (s.dstAlphaEnable)
        glBlendColor(0, 0, 0, s.dstAlpha / 255.0f);
    switch (s.blendMode)
    {
    case GX_BM_BLEND:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(BlendFactor(s.blendSrc, true, dstAlphaIsOne), BlendFactor(s.blendDst, false, dstAlphaIsOne),
                            s.dstAlphaEnable ? alphaSrc : BlendFactor(s.blendSrc, true, dstAlphaIsOne),
                            s.dstAlphaEnable ? alphaDst : BlendFactor(s.blendDst, false, dstAlphaIsOne));
        break;
    case GX_BM_SUBTRACT:
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, s.dstAlphaEnable ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT);
        glBlendFuncSeparate(GL_ONE, GL_ONE, s.dstAlphaEnable ? alphaSrc : GL_ONE, s.dstAlphaEnable ? alphaDst : GL_ONE);
        break;
    case GX_BM_LOGIC:
        glDisable(GL_BLEND);
        glEnable(GL_COLOR_LOGIC_OP);
        glLogicOp(LogicOp(s.logicOp));
        break;
    default:
        if (s.dstAlphaEnable)
        {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_ONE, GL_ZERO, alphaSrc, alphaDst);
        }
        else
            glDisable(GL_BLEND);
        break;
    }
    glColorMask(s.colorUpdate, s.colorUpdate, s.colorUpdate, s.alphaUpdate);
    if (s.cullMode == GX_CULL_NONE || !triangles)
        glDisable(GL_CULL_FACE);
    else
    {
        glEnable(GL_CULL_FACE);
        glCullFace(s.cullMode == GX_CULL_FRONT ? GL_FRONT : GL_BACK);
    }

    glUseProgram(p->id);
    // Matrices.
    float m[16];
    Mat34ToGL(s.posMtx[s.currentPosMtx], m);
    glUniformMatrix4fv(p->posMtx, 1, GL_FALSE, m);
    float n[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            n[c * 3 + r] = s.nrmMtx[s.currentPosMtx][r][c];
    glUniformMatrix3fv(p->nrmMtx, 1, GL_FALSE, n);
    glUniformMatrix4fv(p->proj, 1, GL_TRUE, &s.projection[0][0]);
    glUniform4f(p->viewport, s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glUniform2f(p->depthRange, s.viewport[4], s.viewport[5]);
    glUniform2f(p->efbSize, GXH_EFB_WIDTH, GXH_EFB_HEIGHT);
    float texMtx[8][16], postMtx[8][16];
    for (int i = 0; i < 8; ++i)
    {
        const uint32_t id = s.texGen[i].mtx;
        float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        const float(*tm)[4] = identity;
        if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9)
            tm = s.texMtx[(id - GX_TEXMTX0) / 3];
        else if (id < 30)
            tm = s.posMtx[id / 3];
        Mat34ToGL(tm, texMtx[i]);
        const uint32_t pid = s.texGen[i].postMtx;
        Mat34ToGL(pid >= GX_PTTEXMTX0 && pid <= GX_PTTEXMTX19 ? s.postMtx[(pid - GX_PTTEXMTX0) / 3] : identity,
                  postMtx[i]);
    }
    glUniformMatrix4fv(p->texMtx, 8, GL_FALSE, &texMtx[0][0]);
    glUniformMatrix4fv(p->postMtx, 8, GL_FALSE, &postMtx[0][0]);
    // Lights and channel colours.
    float lp[8][3], ld[8][3], lc[8][4], la[8][3], lk[8][3];
    for (int i = 0; i < 8; ++i)
    {
        const GXLightObj& l = s.lights[i];
        std::memcpy(lp[i], l.pos, sizeof lp[i]);
        std::memcpy(ld[i], l.dir, sizeof ld[i]);
        std::memcpy(la[i], l.a, sizeof la[i]);
        std::memcpy(lk[i], l.k, sizeof lk[i]);
        lc[i][0] = l.color.r / 255.0f;
        lc[i][1] = l.color.g / 255.0f;
        lc[i][2] = l.color.b / 255.0f;
        lc[i][3] = l.color.a / 255.0f;
    }
    glUniform3fv(p->lightPos, 8, &lp[0][0]);
    glUniform3fv(p->lightDir, 8, &ld[0][0]);
    glUniform4fv(p->lightCol, 8, &lc[0][0]);
    glUniform3fv(p->lightA, 8, &la[0][0]);
    glUniform3fv(p->lightK, 8, &lk[0][0]);
    float amb[2][4], mat[2][4];
    for (int c = 0; c < 2; ++c)
    {
        const GXColor& a = s.ambColor[c];
        const GXColor& t = s.matColor[c];
        amb[c][0] = a.r / 255.0f, amb[c][1] = a.g / 255.0f, amb[c][2] = a.b / 255.0f, amb[c][3] = a.a / 255.0f;
        mat[c][0] = t.r / 255.0f, mat[c][1] = t.g / 255.0f, mat[c][2] = t.b / 255.0f, mat[c][3] = t.a / 255.0f;
    }
    glUniform4fv(p->ambColor, 2, &amb[0][0]);
    glUniform4fv(p->matColor, 2, &mat[0][0]);
    // Texture environment values.
    GLint konst[16], init[16];
    for (int i = 0; i < 4; ++i)
    {
        konst[4 * i] = s.kColor[i].r, konst[4 * i + 1] = s.kColor[i].g, konst[4 * i + 2] = s.kColor[i].b,
                  konst[4 * i + 3] = s.kColor[i].a;
        init[4 * i] = s.tevReg[i].r, init[4 * i + 1] = s.tevReg[i].g, init[4 * i + 2] = s.tevReg[i].b,
                 init[4 * i + 3] = s.tevReg[i].a;
    }
    glUniform4iv(p->konst, 4, konst);
    glUniform4iv(p->tevInit, 4, init);
    glUniform2i(p->alphaRef, s.alphaRef0, s.alphaRef1);
    float indMtx[6][3], indScale[3], indCoordScale[4][2];
    for (int i = 0; i < 3; ++i)
    {
        std::memcpy(indMtx[2 * i], s.indMtx[i][0], sizeof(float) * 3);
        std::memcpy(indMtx[2 * i + 1], s.indMtx[i][1], sizeof(float) * 3);
        indScale[i] = std::ldexp(1.0f, s.indMtxScale[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        indCoordScale[i][0] = std::ldexp(1.0f, -static_cast<int>(s.indScaleS[i] & 15));
        indCoordScale[i][1] = std::ldexp(1.0f, -static_cast<int>(s.indScaleT[i] & 15));
    }
    glUniform3fv(p->indMtx, 6, &indMtx[0][0]);
    glUniform1fv(p->indScale, 3, indScale);
    glUniform2fv(p->indCoordScale, 4, &indCoordScale[0][0]);
    glUniform2f(p->fogRange, s.fogStart, s.fogEnd);
    glUniform3f(p->fogColor, s.fogColor.r / 255.0f, s.fogColor.g / 255.0f, s.fogColor.b / 255.0f);
    glUniform1i(p->zBias, static_cast<GLint>(s.zTexBias));
    // Textures of the maps in use.
    float sizes[8][2] = {};
    bool used[8] = {};
    for (int i = 0; i < s.numTevStages && i < GXH_MAX_STAGES; ++i)
        if (s.tev[i].texEnabled && s.tev[i].texMap < GXH_MAX_TEXMAPS)
            used[s.tev[i].texMap] = true;
    for (int i = 0; i < s.numIndStages && i < GXH_MAX_IND; ++i)
        if (s.indMap[i] < GXH_MAX_TEXMAPS)
            used[s.indMap[i]] = true;
    for (int map = 0; map < 8; ++map)
    {
        if (used[map])
            BindTextureMap(s, map, sizes[map]);
        else
        {
            sizes[map][0] = sizes[map][1] = 1.0f;
            glActiveTexture(GL_TEXTURE0 + map);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    glUseProgram(p->id);
    glUniform2fv(p->texSize, 8, &sizes[0][0]);

    // Vertices: quads become triangle pairs, everything else is drawn as it came.
    const std::vector<GXHostVertex>* data = &vertices;
    GLenum mode = GL_TRIANGLES;
    switch (primitive)
    {
    case GX_QUADS:
        s_R.expanded.clear();
        for (size_t q = 0; q + 3 < vertices.size(); q += 4)
            for (int k : {0, 1, 2, 0, 2, 3})
                s_R.expanded.push_back(vertices[q + k]);
        data = &s_R.expanded;
        break;
    case GX_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        break;
    case GX_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        break;
    case GX_LINES:
        mode = GL_LINES;
        break;
    case GX_LINESTRIP:
        mode = GL_LINE_STRIP;
        break;
    case GX_POINTS:
        mode = GL_POINTS;
        break;
    default:
        break;
    }
    if (mode == GL_LINES || mode == GL_LINE_STRIP)
    {
        glLineWidth(std::max(1.0f, s.lineWidth / 6.0f));
        glGetError(); // a context without wide lines keeps one pixel
    }
    if (mode == GL_POINTS)
        glPointSize(std::max(1.0f, s.pointSize / 6.0f));
    glBindVertexArray(s_R.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_R.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data->size() * sizeof(GXHostVertex)), data->data(),
                 GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(data->size()));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    InvalidatePeeks();
}

void CopyDisp(const GXHostState& s, void* dest, bool clear)
{
    if (!dest)
        return;
    const int width = std::clamp<int>(s.dispDst[0], 1, GXH_EFB_WIDTH);
    const int lines = std::clamp<int>(GXGetNumXfbLines(s.dispSrc[3], s.dispYScale), 1, 1024);
    Xfb& x = s_R.xfbs[dest];
    if (!x.tex || x.width != width || x.height != lines)
    {
        if (!x.tex)
        {
            glGenTextures(1, &x.tex);
            glGenFramebuffers(1, &x.fbo);
        }
        glBindTexture(GL_TEXTURE_2D, x.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, lines, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, x.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, x.tex, 0);
        x.width = width;
        x.height = lines;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, x.fbo);
    float weights[3] = {0.0f, 1.0f, 0.0f};
    if (s.copyVFilterOn)
    {
        weights[0] = (s.vfilter[0] + s.vfilter[1]) / 64.0f;
        weights[1] = (s.vfilter[2] + s.vfilter[3] + s.vfilter[4]) / 64.0f;
        weights[2] = (s.vfilter[5] + s.vfilter[6]) / 64.0f;
    }
    const float gamma = s.dispGamma == GX_GM_1_7 ? 1.7f : s.dispGamma == GX_GM_2_2 ? 2.2f : 1.0f;
    RunCopy(0, s.dispSrc, width, lines, weights, gamma, s.pixelFormat != GX_PF_RGBA6_Z24, false);
    if (clear)
        ClearRect(s, s.dispSrc);
}

void CopyTex(const GXHostState& s, void* dest, bool clear)
{
    const int w = s.texCopyDst[0];
    const int h = s.texCopyDst[1];
    if (!dest || w <= 0 || h <= 0 || w > 1024 || h > 1024)
        return;
    const bool depth = GXHost_IsDepthFormat(s.texCopyFormat);
    EnsureTemp(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, s_R.tempFbo);
    const float weights[3] = {0.0f, 1.0f, 0.0f};
    RunCopy(depth ? 2 : 1, s.texCopySrc, w, h, weights, 1.0f, s.pixelFormat != GX_PF_RGBA6_Z24, s.texCopyMip != 0);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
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
    if (!GXHost_EncodeTexture(rgba.data(), depth ? z.data() : nullptr, w, h, s.texCopyFormat,
                              static_cast<uint8_t*>(dest)))
        OSReport("GX: the embedded frame buffer cannot be copied as format 0x%x\n",
                 static_cast<unsigned>(s.texCopyFormat));
    InvalidateRange(dest, GXHost_TexLevelSize(w, h, s.texCopyFormat));
    ProcessPending();
    if (clear)
        ClearRect(s, s.texCopySrc);
}

uint32_t PeekARGB(const GXHostState& s, uint16_t x, uint16_t y)
{
    if (x >= GXH_EFB_WIDTH || y >= GXH_EFB_HEIGHT)
        return 0;
    if (!s_R.peekColorValid)
    {
        s_R.peekColor.resize(static_cast<size_t>(GXH_EFB_WIDTH) * GXH_EFB_HEIGHT * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, s_R.efbFbo);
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
        s_R.peekDepth.resize(static_cast<size_t>(GXH_EFB_WIDTH) * GXH_EFB_HEIGHT);
        glBindFramebuffer(GL_FRAMEBUFFER, s_R.efbFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GXH_EFB_WIDTH, GXH_EFB_HEIGHT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, s_R.peekDepth.data());
        s_R.peekDepthValid = true;
    }
    return s_R.peekDepth[static_cast<size_t>(y) * GXH_EFB_WIDTH + x] >> 8;
}

void Finish()
{
    glFinish();
}

void InvalidateRange(const void* start, size_t size)
{
    std::lock_guard<std::mutex> lock(s_PendingMutex);
    s_Pending.emplace_back(reinterpret_cast<uintptr_t>(start), size);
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

bool ReadTexture(unsigned texture, int width, int height, std::vector<uint8_t>* rgba)
{
    if (!s_R.ready || !texture || width <= 0 || height <= 0)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, s_R.tempFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    rgba->resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    // The copy target goes back to its own texture.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_R.tempTex, 0);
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
} // namespace GXRenderer
