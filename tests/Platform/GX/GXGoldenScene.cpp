/*
 * Paints a fixed test picture into a 640 x 480 frame buffer and copies it to a display buffer. The
 * texel data is computed on first use and kept in function-local statics, so later frames reuse
 * the same memory. Drawing follows one path: a 2D base state, a helper that picks the vertex
 * layout and colour stage, a texture bind, then quads. GX state is global and carries over from
 * step to step, so the helper called last decides what data a vertex must send. Sections that
 * change blending, alpha compare or a swap table put them back before the next one starts.
 */
#include "tests/Platform/GX/GXGoldenScene.h"

#include "Platform/GX/GX.h"
#include "Platform/OS/OSCache.h"
#include "tests/support/GXTestTiler.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kTex = 16;

struct SceneTexture
{
    std::vector<uint8_t> data;
    uint32_t format;
    bool indexed;
    std::vector<uint8_t> palette; // big-endian RGB5A3 entries
};

// Packs 8-bit components into one of the format's two layouts. Alpha from 0xE0 up sets the top bit
// and keeps 5 bits per colour; below that, 3 bits of alpha and 4 per colour remain. Full red with
// alpha 255 gives 0xFC00, with alpha 0x60 it gives 0x3F00. Components above 255 would spill into
// the neighbouring field.
uint16_t Rgb5a3(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (a >= 0xE0)
        return static_cast<uint16_t>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    return static_cast<uint16_t>((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

// Needs a count of at least 2, as the hue step divides by count - 1. With 16 entries h rises by 17
// each time, from red at 0 through green at 128 to nearly pure blue at 255.
std::vector<uint8_t> PaletteBytes(uint32_t count)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i)
    {
        // A hue wheel with a translucent quarter.
        const uint32_t h = (i * 255) / (count - 1);
        const uint32_t r = h < 128 ? 255 - 2 * h : 0;
        const uint32_t g = h < 128 ? 2 * h : 255 - 2 * (h - 128);
        const uint32_t b = h < 128 ? 0 : 2 * (h - 128);
        const uint16_t e = Rgb5a3(r, g, b, (i % 4 == 3) ? 0x60 : 0xFF);
        out.push_back(static_cast<uint8_t>(e >> 8));
        out.push_back(static_cast<uint8_t>(e));
    }
    return out;
}

// One DXT1 block: colours as RGB565, one 2-bit index per texel from a row pattern.
void PutBlock(std::vector<uint8_t>& out, uint16_t c0, uint16_t c1, const uint8_t rows[4])
{
    // The order of the two colours is part of the data: c0 > c1 gives four opaque colours,
    // otherwise index 3 is transparent. The leftmost texel sits in the top two bits of a row, so
    // 0x1B reads 0, 1, 2, 3.
    out.push_back(static_cast<uint8_t>(c0 >> 8));
    out.push_back(static_cast<uint8_t>(c0));
    out.push_back(static_cast<uint8_t>(c1 >> 8));
    out.push_back(static_cast<uint8_t>(c1));
    out.insert(out.end(), rows, rows + 4);
}

// Builds the list once; texture objects point into these vectors, so the static must stay alive
// and unchanged. The order matters: GXGoldenScene_Draw picks entries 3 (IA8), 4 (RGB565) and 6
// (RGBA8) by index.
std::vector<SceneTexture>& Textures()
{
    static std::vector<SceneTexture> s_Textures;
    if (!s_Textures.empty())
        return s_Textures;
    using gxtest::Tile;
    auto add = [&](uint32_t format, auto raw) {
        s_Textures.push_back({Tile(format, kTex, kTex, raw), format, false, {}});
    };
    add(GX_TF_I4, [](uint32_t x, uint32_t y) { return (x + y) & 15; });
    add(GX_TF_I8, [](uint32_t x, uint32_t y) { return x * 16 + y; });
    add(GX_TF_IA4, [](uint32_t x, uint32_t y) { return (y << 4) | (15 - x); });
    add(GX_TF_IA8, [](uint32_t x, uint32_t y) { return (255 - y * 16) << 8 | x * 16; });
    add(GX_TF_RGB565, [](uint32_t x, uint32_t y) { return (x * 2) << 11 | (y * 4) << 5 | (31 - x * 2); });
    // The left half uses the opaque layout, the right half the translucent one. There alpha x * 16
    // - 128 runs from 0 to 112, which is 0 to 3 in three bits.
    add(GX_TF_RGB5A3, [](uint32_t x, uint32_t y)
        { return static_cast<uint32_t>(x < 8 ? Rgb5a3(255, y * 16, 0, 255) : Rgb5a3(0, y * 16, 255, x * 16 - 128)); });
    add(GX_TF_RGBA8,
        [](uint32_t x, uint32_t y)
        {
            const uint32_t a = ((x / 4 + y / 4) & 1) ? 0x80 : 0xFF;
            return a << 24 | (x * 16) << 16 | (y * 16) << 8 | 0x80;
        });
    add(GX_TF_Z8, [](uint32_t x, uint32_t y) { return (x + y) * 8; });
    add(GX_TF_Z16, [](uint32_t x, uint32_t y) { return (x * 16) << 8 | y; });
    add(GX_TF_Z24X8, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 16) << 16; });
    add(GX_TF_A8, [](uint32_t x, uint32_t y) { return 255 - (x * y); });
    // Indexed formats with an RGB5A3 palette.
    s_Textures.push_back({Tile(GX_TF_C4, kTex, kTex, [](uint32_t x, uint32_t y) { return (x / 4 + (y / 4) * 4) & 15; }),
                          GX_TF_C4, true, PaletteBytes(16)});
    s_Textures.push_back({Tile(GX_TF_C8, kTex, kTex, [](uint32_t x, uint32_t y) { return x * 16 + y; }), GX_TF_C8, true,
                          PaletteBytes(256)});
    // The index takes the low 14 bits. The two set bits above it must be ignored by the decoder,
    // otherwise the lookup would leave the 256-entry palette.
    s_Textures.push_back(
        {Tile(GX_TF_C14X2, kTex, kTex, [](uint32_t x, uint32_t y) { return (y * 16 + 15 - x) | 0xC000; }), GX_TF_C14X2,
         true, PaletteBytes(256)});
    // CMPR: four 8 x 8 tiles of four blocks each, both colour modes, one block with transparent texels.
    std::vector<uint8_t> cmpr;
    const uint8_t grad[4] = {0x1B, 0x1B, 0x1B, 0x1B};
    const uint8_t checker[4] = {0x0F, 0x0F, 0xF0, 0xF0};
    const uint8_t holes[4] = {0x3C, 0xC3, 0xC3, 0x3C};
    const uint16_t colours[4][2] = {{0xF800, 0x001F}, {0x07E0, 0xF81F}, {0xFFE0, 0x0010}, {0x001F, 0xFFFF}};
    for (int t = 0; t < 4; ++t)
        for (int b = 0; b < 4; ++b)
        {
            const uint16_t* c = colours[(t + b) & 3];
            // Sorting the pair selects the block mode: smaller first for the block with holes,
            // larger first for the other three. No pair holds equal colours, so the mode is
            // certain.
            if (b == 3)
                PutBlock(cmpr, c[0] < c[1] ? c[0] : c[1], c[0] < c[1] ? c[1] : c[0], holes); // three colours
            else
                PutBlock(cmpr, c[0] > c[1] ? c[0] : c[1], c[0] > c[1] ? c[1] : c[0], b == 1 ? checker : grad);
        }
    s_Textures.push_back({cmpr, GX_TF_CMPR, false, {}});
    // The texels were written by the processor, so they are flushed to memory before the graphics
    // side reads them.
    for (SceneTexture& t : s_Textures)
        DCFlushRange(t.data.data(), static_cast<uint32_t>(t.data.size()));
    return s_Textures;
}

// Position, colour and the optional coordinate are sent in this order by Quad. Its textured
// argument must agree with the one given here, or the vertex stream falls out of step.
void VertexFormat(bool textured)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    if (textured)
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

void Untextured()
{
    VertexFormat(false);
    GXSetNumChans(1);
    // With lighting off and the vertex as material source, the channel passes the vertex colour
    // through unchanged.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
}

void Textured(GXTevMode mode)
{
    VertexFormat(true);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(1);
    // The identity matrices hand the coordinates on as sent, so values outside 0 to 1 reach the
    // wrap modes.
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, mode);
}

// Sends the corners clockwise from the top left, with the colour as 0xRRGGBBAA. The state must
// already be set by Textured or Untextured.
void Quad(float x, float y, float w, float h, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
          bool textured = true)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i)
    {
        GXPosition2f32(xs[i], ys[i]);
        GXColor1u32(colour);
        if (textured)
            GXTexCoord2f32(us[i], vs[i]);
    }
    GXEnd();
}

void Bind(const SceneTexture& t, GXTexWrapMode wrap = GX_CLAMP, GXTexFilter filter = GX_NEAR)
{
    static GXTlutObj s_Tlut;
    GXTexObj obj;
    if (t.indexed)
    {
        // Two bytes make one entry, so 512 palette bytes load as 256 entries. Every indexed
        // texture reuses GX_TLUT0, which means the palette has to be loaded again at each bind.
        GXInitTlutObj(&s_Tlut, t.palette.data(), GX_TL_RGB5A3, static_cast<uint16_t>(t.palette.size() / 2));
        GXLoadTlut(&s_Tlut, GX_TLUT0);
        GXInitTexObjCI(&obj, t.data.data(), kTex, kTex, t.format, wrap, wrap, GX_FALSE, GX_TLUT0);
    }
    else
        GXInitTexObj(&obj, t.data.data(), kTex, kTex, t.format, wrap, wrap, GX_FALSE);
    GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
}

// Three levels of one colour each: red 16 x 16, green 8 x 8, blue 4 x 4.
std::vector<uint8_t>& MipTexture()
{
    static std::vector<uint8_t> s_Data;
    if (s_Data.empty())
    {
        const uint32_t colours[3] = {0xF800, 0x07E0, 0x001F};
        for (int level = 0; level < 3; ++level)
        {
            const uint32_t size = kTex >> level;
            const std::vector<uint8_t> tiled =
                gxtest::Tile(GX_TF_RGB565, size, size, [&](uint32_t, uint32_t) { return colours[level]; });
            // Levels must follow each other without gaps, largest first: 512, 128 and 32 bytes.
            s_Data.insert(s_Data.end(), tiled.begin(), tiled.end());
        }
        DCFlushRange(s_Data.data(), static_cast<uint32_t>(s_Data.size()));
    }
    return s_Data;
}
} // namespace

void GXGoldenScene_Set2D()
{
    Mtx44 ortho;
    // Top is 0 and bottom is 480, so y grows downwards as in screen coordinates.
    C_MTXOrtho(ortho, 0, kGoldenHeight, 0, kGoldenWidth, 0, 1);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXMtx34 identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(0, 0, kGoldenWidth, kGoldenHeight, 0, 1);
    GXSetScissor(0, 0, kGoldenWidth, kGoldenHeight);
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

// Replaces the vertex layout and stage 0, so a caller with its own set-up has to make it again
// afterwards.
void GXGoldenScene_Rect(float x, float y, float w, float h, uint32_t rgba)
{
    Untextured();
    Quad(x, y, w, h, rgba, 0, 0, 1, 1, false);
}

void GXGoldenScene_Draw(void* xfb)
{
    GXGoldenScene_Set2D();
    GXSetDispCopySrc(0, 0, kGoldenWidth, kGoldenHeight);
    GXSetDispCopyDst(kGoldenWidth, kGoldenHeight);
    GXSetDispCopyYScale(1.0f);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);

    // Clear through a display copy with clearing, as the frame cycle does.
    GXSetCopyClear({0x30, 0x38, 0x48, 0xFF}, 0xFFFFFF);
    // The clear obeys the depth write switch, so depth writing is on just for this copy.
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXCopyDisp(xfb, GX_TRUE);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

    // One textured quad per format, 80 x 80, five to a row.
    Textured(GX_REPLACE);
    const std::vector<SceneTexture>& textures = Textures();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        // Blending over the clear colour makes texel alpha visible. Fifteen textures fill three
        // rows; entry 7 lands at x 208, y 112.
        Bind(textures[i]);
        const float x = 16.0f + static_cast<float>(i % 5) * 96.0f;
        const float y = 16.0f + static_cast<float>(i / 5) * 96.0f;
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        Quad(x, y, 80, 80, 0xFFFFFFFF);
    }
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);

    // Mip levels: the same texture at 64, 8 and 4 pixels shows red, green and blue.
    {
        GXTexObj obj;
        GXInitTexObj(&obj, MipTexture().data(), kTex, kTex, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_TRUE);
        // Sixteen texels over 64 pixels stay on level 0, over 8 pixels they give level 1 and over
        // 4 pixels level 2, the last one allowed.
        GXInitTexObjLOD(&obj, GX_NEAR_MIP_NEAR, GX_NEAR, 0, 2, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        Quad(496, 16, 64, 64, 0xFFFFFFFF);
        Quad(576, 16, 8, 8, 0xFFFFFFFF);
        Quad(600, 16, 4, 4, 0xFFFFFFFF);
    }
    // Wrap modes over coordinates 0 to 3 with linear filtering.
    Bind(textures[4], GX_REPEAT, GX_LINEAR);
    Quad(496, 112, 64, 64, 0xFFFFFFFF, 0, 0, 3, 3);
    Bind(textures[4], GX_MIRROR, GX_LINEAR);
    Quad(568, 112, 64, 64, 0xFFFFFFFF, 0, 0, 3, 3);
    Bind(textures[4], GX_CLAMP, GX_LINEAR);
    // Two texture widths span 64 pixels, so the image covers the middle 32 and its edge texels
    // stretch over 16 pixels on each side.
    Quad(496, 184, 64, 64, 0xFFFFFFFF, -0.5f, -0.5f, 1.5f, 1.5f);
    // Modulate by the vertex colour.
    Textured(GX_MODULATE);
    Bind(textures[6]);
    Quad(568, 184, 64, 64, 0xFF8040FF);

    // Blend modes over a horizontal gradient.
    Untextured();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2f32(0, 304);
    GXColor1u32(0x000000FF);
    GXPosition2f32(640, 304);
    GXColor1u32(0xFFFFFFFF);
    GXPosition2f32(640, 384);
    GXColor1u32(0xFFFFFFFF);
    GXPosition2f32(0, 384);
    GXColor1u32(0x000000FF);
    GXEnd();
    struct BlendCase
    {
        GXBlendMode mode;
        GXBlendFactor src, dst;
        GXLogicOp op;
    };
    // Subtract takes the source from the destination and stops at 0, and the inverting logic
    // operation depends on the destination alone. The last case multiplies both colours.
    const BlendCase blends[6] = {
        {GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP},
        {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP},
        {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP},
        {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP},
        {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INV},
        {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, GX_LO_NOOP},
    };
    for (int i = 0; i < 6; ++i)
    {
        GXSetBlendMode(blends[i].mode, blends[i].src, blends[i].dst, blends[i].op);
        Quad(16.0f + i * 104.0f, 312, 88, 64, 0xE0602080, 0, 0, 1, 1, false);
    }
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);

    // Alpha compare on the IA8 texture's vertical alpha ramp: one reference, two with AND, two with OR, XOR.
    Textured(GX_REPLACE);
    Bind(textures[3]);
    struct AlphaCase
    {
        GXCompare c0;
        uint8_t r0;
        GXAlphaOp op;
        GXCompare c1;
        uint8_t r1;
    };
    // Row n of the texture has alpha 255 - 16n. The five cases keep rows 0 to 7, 4 to 11, 0 to 3
    // with 12 to 15, 4 to 7, and row 0 alone.
    const AlphaCase alphas[5] = {
        {GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0}, {GX_GREATER, 64, GX_AOP_AND, GX_LESS, 192},
        {GX_LESS, 64, GX_AOP_OR, GX_GREATER, 192},   {GX_GEQUAL, 128, GX_AOP_XOR, GX_GEQUAL, 200},
        {GX_EQUAL, 255, GX_AOP_OR, GX_NEVER, 0},
    };
    for (int i = 0; i < 5; ++i)
    {
        GXSetAlphaCompare(alphas[i].c0, alphas[i].r0, alphas[i].op, alphas[i].c1, alphas[i].r1);
        Quad(16.0f + i * 96.0f, 392, 80, 80, 0xFFFFFFFF);
    }
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);

    // Konstant colour and a swap table: red and blue exchanged, times a konstant.
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevKColor(GX_KCOLOR0, {0xFF, 0xC0, 0x80, 0xFF});
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    // With a and d zero the stage yields b x c, the swapped texel times the konstant. The top left
    // texel is pure blue and comes out red.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    Bind(textures[4]);
    Quad(496, 392, 64, 64, 0xFFFFFFFF);
    // Textured and Untextured make no swap or konstant selection calls, so these are put back for
    // the next frame.
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_1);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);

    GXSetCopyClear({0, 0, 0, 0xFF}, 0xFFFFFF);
    // Copying without a clear leaves the picture in the frame buffer, where it can still be read
    // back.
    GXCopyDisp(xfb, GX_FALSE);
    // Waits for the graphics work to finish, so xfb is complete when the caller gets it.
    GXDrawDone();
}
