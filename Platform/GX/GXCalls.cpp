// The GX calls: each records what it sets in the state; draws, copies and read-backs go to the renderer.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostArrays.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXHostRecorder.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXState.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The one copy of the graphics state. Setters only write here; the renderer is handed it at a draw
// or copy, so what counts is the value held at that moment.
GXHostState s_State;
GXFifoObj s_Fifo;
// Set by GXHost_SetDevice, or by GXInit from the factory when none was set.
tGXHostDevice* s_Device = nullptr;
tGXHostDeviceFactory s_Factory = nullptr;
GXDrawDoneCallback s_DrawDoneCallback = nullptr;

// Immediate mode.
bool s_InBegin = false;
uint32_t s_Primitive = 0;
uint32_t s_VtxFmt = 0;
// The count given to GXBegin; GXEnd cuts surplus vertices down to it.
uint32_t s_Expected = 0;
std::vector<uint32_t> s_Order;        // the attributes of one vertex in the order the data arrives
size_t s_Cursor = 0;                  // the datum of the last vertex in s_Vertices that comes next
std::vector<GXHostVertex> s_Vertices; // the last one is being built while s_Cursor is not 0
tGXHostCallRecorder* s_Recorder = nullptr;

// Setters call this before they check their arguments, so the recorder also hears of calls whose
// index is then refused. Calls that address no slot pass -1.
void Record(const char* name, int64_t index)
{
    if (s_Recorder)
        s_Recorder->OnCall(name, static_cast<int32_t>(index));
}

void Identity34(float m[3][4])
{
    std::memset(m, 0, sizeof(float) * 12);
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

// The normal points along +z and both colours are opaque white; everything else is zero.
GXHostVertex DefaultVertex()
{
    GXHostVertex v;
    std::memset(&v, 0, sizeof v);
    v.nrm[2] = 1.0f;
    std::memset(v.clr, 0xFF, sizeof v.clr);
    return v;
}
// What a vertex holds before its data: the attributes its description leaves out read these.
const GXHostVertex kDefaultVertex = DefaultVertex();

// A stage computes d + (1 - c) * a + c * b from its four inputs, listed here as a, b, c, d.
// MODULATE is therefore previous * texture, and DECAL goes from the previous colour to the texture
// colour by the texture's alpha. Stage 0 has no stage before it, so it reads the rasterised colour
// instead.
void SetTevInputsPreset(GXHostTevStage& s, int stage, GXTevMode mode)
{
    const uint8_t prevC = stage == 0 ? GX_CC_RASC : GX_CC_CPREV;
    const uint8_t prevA = stage == 0 ? GX_CA_RASA : GX_CA_APREV;
    switch (mode)
    {
    case GX_MODULATE:
        s.colorIn = {GX_CC_ZERO, prevC, GX_CC_TEXC, GX_CC_ZERO};
        s.alphaIn = {GX_CA_ZERO, prevA, GX_CA_TEXA, GX_CA_ZERO};
        break;
    case GX_DECAL:
        s.colorIn = {prevC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO};
        s.alphaIn = {prevA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
        break;
    case GX_BLEND:
        s.colorIn = {prevC, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO};
        s.alphaIn = {GX_CA_ZERO, prevA, GX_CA_TEXA, GX_CA_ZERO};
        break;
    case GX_REPLACE:
        s.colorIn = {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};
        s.alphaIn = {GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
        break;
    case GX_PASSCLR:
        s.colorIn = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, prevC};
        s.alphaIn = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, prevA};
        break;
    default:
        // An unknown mode leaves the stage as it was, its operations included.
        return;
    }
    s.colorOp = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
    s.alphaOp = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
}

// Brings the state to its starting values; the mode gives only the sizes of the viewport, the
// scissor and the display copy. The renderer and the device are not touched.
void ResetState(const GXRenderModeObj& mode)
{
    GXHostState& s = s_State;
    // Palette slots are reset by assignment because each owns a container of entries, which must
    // not be cleared as raw bytes.
    for (GXHostTlutSlot& slot : s.tlut)
        slot = GXHostTlutSlot();
    std::memset(s.vtxDesc, 0, sizeof s.vtxDesc);
    std::memset(s.vtxFmt, 0, sizeof s.vtxFmt);
    std::memset(s.arrayBase, 0, sizeof s.arrayBase);
    std::memset(s.arrayStride, 0, sizeof s.arrayStride);
    s.lineWidth = 6;
    s.pointSize = 6;
    for (auto& m : s.posMtx)
        Identity34(m);
    for (auto& m : s.nrmMtx)
    {
        std::memset(m, 0, sizeof m);
        m[0][0] = m[1][1] = m[2][2] = 1.0f;
    }
    for (auto& m : s.texMtx)
        Identity34(m);
    for (auto& m : s.postMtx)
        Identity34(m);
    s.currentPosMtx = 0;
    // Kept in step with the matrix in texGen below, which also starts as the identity;
    // GXSetTexCoordGen2 writes both.
    for (uint32_t& m : s.currentTexMtx)
        m = GX_IDENTITY;
    std::memset(s.projection, 0, sizeof s.projection);
    s.projection[0][0] = s.projection[1][1] = s.projection[3][3] = 1.0f;
    s.projection[2][2] = -1.0f;
    s.projectionType = GX_ORTHOGRAPHIC;
    s.viewport[0] = 0;
    s.viewport[1] = 0;
    s.viewport[2] = mode.fbWidth;
    s.viewport[3] = mode.efbHeight;
    s.viewport[4] = 0;
    s.viewport[5] = 1;
    s.scissor[0] = 0;
    s.scissor[1] = 0;
    s.scissor[2] = mode.fbWidth;
    s.scissor[3] = mode.efbHeight;
    s.cullMode = GX_CULL_BACK;

    s.numChans = 0;
    for (GXHostChanCtrl& c : s.chan)
        c = {0, GX_SRC_REG, GX_SRC_VTX, GX_DF_NONE, GX_AF_NONE, 0};
    for (GXColor& c : s.ambColor)
        c = {0, 0, 0, 0};
    for (GXColor& c : s.matColor)
        c = {255, 255, 255, 255};
    std::memset(s.lights, 0, sizeof s.lights);

    s.numTexGens = 1;
    // Coordinate i is made from the vertex's own texture coordinate i, with no matrix applied
    // before or after.
    for (int i = 0; i < GXH_MAX_TEXGENS; ++i)
        s.texGen[i] = {GX_TG_MTX2x4, static_cast<uint8_t>(GX_TG_TEX0 + i), 0, GX_IDENTITY, GX_PTIDENTITY};
    std::memset(s.texMap, 0, sizeof s.texMap);
    std::memset(s.texMapLoaded, 0, sizeof s.texMapLoaded);
    s.zTexOp = GX_ZT_DISABLE;
    s.zTexFormat = GX_TF_Z8;
    s.zTexBias = 0;

    s.numTevStages = 1;
    // Stage 0 outputs texture 0 and the later stages pass the previous result on, so raising the
    // stage count alone does not change the picture.
    for (int i = 0; i < GXH_MAX_STAGES; ++i)
    {
        GXHostTevStage& t = s.tev[i];
        // Also sets both swap selections to table 0, which the code below leaves alone.
        std::memset(&t, 0, sizeof t);
        SetTevInputsPreset(t, i, i == 0 ? GX_REPLACE : GX_PASSCLR);
        // There may be more stages than coordinates or maps; the stages beyond them get the null
        // value rather than an index outside the arrays.
        t.texCoord = static_cast<uint8_t>(i < GXH_MAX_TEXGENS ? static_cast<uint32_t>(i)
                                                              : static_cast<uint32_t>(GX_TEXCOORD_NULL));
        t.texMap = static_cast<uint8_t>(i < GXH_MAX_TEXMAPS ? static_cast<uint32_t>(i)
                                                            : static_cast<uint32_t>(GX_TEXMAP_NULL));
        t.texEnabled = i < GXH_MAX_TEXMAPS ? 1 : 0;
        t.channel = GX_COLOR0A0;
        t.kcsel = GX_TEV_KCSEL_1;
        t.kasel = GX_TEV_KASEL_1;
        t.ind = {GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, 0, 0, GX_ITBA_OFF};
        // 0xFF in place of an indirect stage marks the stage as direct, as GXSetTevDirect does;
        // the value in the list above is replaced.
        t.ind.indStage = 0xFF; // direct
    }
    for (GXColorS10& r : s.tevReg)
        r = {255, 255, 255, 255};
    for (GXColor& k : s.kColor)
        k = {255, 255, 255, 255};
    // All tables start as the identity, each channel reading itself.
    for (auto& t : s.swapTable)
    {
        t[0] = GX_CH_RED;
        t[1] = GX_CH_GREEN;
        t[2] = GX_CH_BLUE;
        t[3] = GX_CH_ALPHA;
    }
    s.numIndStages = 0;
    std::memset(s.indCoord, 0, sizeof s.indCoord);
    std::memset(s.indMap, 0, sizeof s.indMap);
    std::memset(s.indScaleS, 0, sizeof s.indScaleS);
    std::memset(s.indScaleT, 0, sizeof s.indScaleT);
    std::memset(s.indMtx, 0, sizeof s.indMtx);
    std::memset(s.indMtxScale, 0, sizeof s.indMtxScale);

    s.blendMode = GX_BM_NONE;
    s.blendSrc = GX_BL_ONE;
    s.blendDst = GX_BL_ZERO;
    s.logicOp = GX_LO_CLEAR;
    s.alphaComp0 = GX_ALWAYS;
    s.alphaRef0 = 0;
    s.alphaOp = GX_AOP_AND;
    s.alphaComp1 = GX_ALWAYS;
    s.alphaRef1 = 0;
    s.zEnable = 1;
    s.zFunc = GX_LEQUAL;
    s.zUpdate = 1;
    s.zCompBeforeTex = 1;
    s.colorUpdate = 1;
    s.alphaUpdate = 1;
    s.dstAlphaEnable = 0;
    s.dstAlpha = 0;
    s.fogType = GX_FOG_NONE;
    s.fogStart = s.fogEnd = s.fogNear = s.fogFar = 0;
    s.fogColor = {0, 0, 0, 0};
    s.pixelFormat = GX_PF_RGB8_Z24;
    s.zFormat = GX_ZC_LINEAR;

    s.dispSrc[0] = s.dispSrc[1] = 0;
    s.dispSrc[2] = mode.fbWidth;
    s.dispSrc[3] = mode.efbHeight;
    s.dispDst[0] = mode.fbWidth;
    s.dispDst[1] = mode.efbHeight;
    s.dispYScale = 1.0f;
    s.dispGamma = GX_GM_1_0;
    s.copyAA = 0;
    std::memset(s.samplePattern, 6, sizeof s.samplePattern);
    s.copyVFilterOn = 0;
    // The weights add up to 64 and fall on the three middle taps only; the same set serves the
    // modes without deflicker.
    const uint8_t plain[7] = {0, 0, 21, 22, 21, 0, 0};
    std::memcpy(s.vfilter, plain, sizeof s.vfilter);
    s.copyClearColor = {0, 0, 0, 0};
    // The largest 24-bit depth.
    s.copyClearZ = 0xFFFFFF;
    std::memset(s.texCopySrc, 0, sizeof s.texCopySrc);
    std::memset(s.texCopyDst, 0, sizeof s.texCopyDst);
    s.texCopyFormat = GX_TF_RGBA8;
    s.texCopyMip = 0;
    s.drawSyncToken = 0;
}

// Installed by GXInit as the cache's write listener. It passes the written range on to the
// renderer and to the display list code, so that neither goes on using what it derived from the
// old bytes.
void CacheWritten(const void* start, uint32_t size)
{
    GXRenderer::InvalidateRange(start, size);
    GXHost_DisplayListMemoryWritten(start, size);
}

// Null for a stage out of range, so each setter tests the result and ignores such a call.
GXHostTevStage* Stage(GXTevStageID stage)
{
    return stage < GXH_MAX_STAGES ? &s_State.tev[stage] : nullptr;
}

// Turns a fixed-point number with frac fraction bits into a float: 384 with 8 bits is 384 / 256 =
// 1.5. Only the low five bits of frac count.
float Fixed(int32_t v, uint8_t frac)
{
    return std::ldexp(static_cast<float>(v), -static_cast<int>(frac & 31));
}

// Stores one datum of the current vertex into the attribute the data order expects next.
enum class Datum
{
    Position,
    Normal,
    Color,
    TexCoord,
    MatrixIndex
};
// The caller's kind decides which field is written; the expected attribute only picks between the
// colours and among the texture coordinates. Calls must therefore come in the order of s_Order.
// With position, colour 0 and texture coordinate 0 enabled, s_Cursor runs 0, 1, 2 and back to 0,
// and the next datum starts a new vertex.
void PutDatum(Datum kind, const float* f, int n, const uint8_t* rgba)
{
    // Data outside GXBegin and GXEnd are ignored. The test for an empty order also keeps the
    // lookup s_Order[s_Cursor] in range when no attribute is enabled.
    if (!s_InBegin || s_Order.empty())
        return;
    // Built in place at the end of the list (a batch of sprites sends tens of thousands); a vertex whose data stop
    // short is dropped at GXEnd.
    if (s_Cursor == 0)
        s_Vertices.push_back(kDefaultVertex);
    GXHostVertex& vertex = s_Vertices.back();
    const uint32_t attr = s_Order[s_Cursor];
    switch (kind)
    {
    case Datum::Position:
        vertex.pos[0] = f[0];
        vertex.pos[1] = f[1];
        vertex.pos[2] = n > 2 ? f[2] : 0.0f;
        break;
    case Datum::Normal:
        std::memcpy(vertex.nrm, f, sizeof(float) * 3);
        break;
    case Datum::Color:
        std::memcpy(vertex.clr[attr == GX_VA_CLR1 ? 1 : 0], rgba, 4);
        break;
    case Datum::TexCoord:
        // Needed because the attribute becomes an array index below; a coordinate sent when
        // another attribute is due is dropped, though the cursor still moves on.
        if (attr >= GX_VA_TEX0 && attr <= GX_VA_TEX7)
        {
            vertex.tex[attr - GX_VA_TEX0][0] = f[0];
            vertex.tex[attr - GX_VA_TEX0][1] = n > 1 ? f[1] : 0.0f;
        }
        break;
    // The index itself is not kept, but its place in the order is used up, so the data after it
    // reach the right attributes.
    case Datum::MatrixIndex:
        break;
    }
    // Zero means that the last vertex is complete, which GXEnd relies on.
    if (++s_Cursor >= s_Order.size())
        s_Cursor = 0;
}
} // namespace

// ---- Standard video modes --------------------------------------------------------------------------------------
namespace
{
// Fills in a mode of width 640; deflicker selects the vertical filter that spreads over all seven
// taps. Both filters add up to 64, so they weigh the picture equally.
GXRenderModeObj MakeMode(uint32_t tvMode, uint16_t efbHeight, uint16_t xfbHeight, uint16_t viYOrigin, uint16_t viHeight,
                         uint32_t xfbMode, bool deflicker)
{
    GXRenderModeObj m{};
    m.viTVmode = tvMode;
    m.fbWidth = 640;
    m.efbHeight = efbHeight;
    m.xfbHeight = xfbHeight;
    m.viXOrigin = 40;
    m.viYOrigin = viYOrigin;
    m.viWidth = 640;
    m.viHeight = viHeight;
    m.xFBmode = xfbMode;
    m.field_rendering = 0;
    m.aa = 0;
    std::memset(m.sample_pattern, 6, sizeof m.sample_pattern);
    const uint8_t deflick[7] = {8, 8, 10, 12, 10, 8, 8};
    const uint8_t plain[7] = {0, 0, 21, 22, 21, 0, 0};
    std::memcpy(m.vfilter, deflicker ? deflick : plain, 7);
    return m;
}
} // namespace

// viTVmode: format << 2 | mode (0 interlaced, 2 progressive); formats 0 NTSC, 1 PAL, 2 MPAL, 5 EURGB60.
GXRenderModeObj GXNtsc480IntDf = MakeMode(0 << 2 | 0, 480, 480, 0, 480, 1, true);
GXRenderModeObj GXNtsc480Prog = MakeMode(0 << 2 | 2, 480, 480, 0, 480, 0, false);
GXRenderModeObj GXMpal480IntDf = MakeMode(2 << 2 | 0, 480, 480, 0, 480, 1, true);
// By the rule above, format 2 and mode 2 give 2 << 2 | 2 = 10.
GXRenderModeObj GXMpal480Prog = MakeMode(2 << 2 | 2, 480, 480, 0, 480, 0, false);
GXRenderModeObj GXEurgb60Hz480IntDf = MakeMode(5 << 2 | 0, 480, 480, 0, 480, 1, true);
GXRenderModeObj GXEurgb60Hz480Prog = MakeMode(5 << 2 | 2, 480, 480, 0, 480, 0, false);
GXRenderModeObj GXPal528IntDf = MakeMode(1 << 2 | 0, 528, 528, 23, 528, 1, true);

// Refers to the live state, not to a copy: later GX calls change what the reference shows.
const GXHostState& GXHost_GetState()
{
    return s_State;
}

// Changing devices shuts the renderer down, and it stays so until the next GXInit sets it up
// again. Giving the device already in use changes nothing.
void GXHost_SetDevice(tGXHostDevice* device)
{
    if (device != s_Device && GXRenderer::IsReady())
    {
        // The renderer's objects belong to the old device's context, so that one must be current
        // while they are released.
        if (s_Device)
            s_Device->MakeCurrent();
        GXRenderer::Shutdown();
    }
    s_Device = device;
}

tGXHostDevice* GXHost_GetDevice()
{
    return s_Device;
}

// Only stored here; GXInit calls it, and only if there is no device by then.
void GXHost_SetDeviceFactory(tGXHostDeviceFactory factory)
{
    s_Factory = factory;
}

// Null ends the recording.
void GXHost_SetCallRecorder(tGXHostCallRecorder* pRecorder)
{
    s_Recorder = pRecorder;
}

// ---- Set-up and synchronisation --------------------------------------------------------------------------------
GXFifoObj* GXInit(void* base, uint32_t size)
{
    // The state starts from the 480-line interlaced mode whatever mode the program picks later, so
    // viewport, scissor and copy sizes are 640 by 480 until they are set.
    ResetState(GXNtsc480IntDf);
    s_Fifo = {base, size};
    // Drops a batch left open before the restart.
    s_InBegin = false;
    s_Vertices.clear();
    OSHost_SetCacheWriteListener(CacheWritten);
    // The device made here stays in s_Device, so a second GXInit uses it again and does not call
    // the factory.
    if (!s_Device && s_Factory)
        s_Device = s_Factory();
    // The device must be current before the renderer is set up, and set-up is skipped when the
    // renderer is ready already. On failure there is only a report: setters go on working, while
    // draws and copies do nothing as long as the renderer is not ready.
    if (!s_Device)
        OSReport("GXInit: no graphics device is installed; nothing will be drawn\n");
    else if (!s_Device->MakeCurrent() || (!GXRenderer::IsReady() && !GXRenderer::Init()))
        OSReport("GXInit: the graphics device '%s' cannot draw\n", s_Device->GetName());
    return &s_Fifo;
}

void GXInitFifoBase(GXFifoObj* fifo, void* base, uint32_t size)
{
    if (fifo)
        *fifo = {base, size};
}

void GXSetCPUFifo(GXFifoObj* fifo)
{
    // Takes over only the description; no command here passes through the memory it names.
    if (fifo)
        s_Fifo = *fifo;
}

void GXSetGPFifo(GXFifoObj*) {}

void GXGetCPUFifo(GXFifoObj* fifo)
{
    if (fifo)
        *fifo = s_Fifo;
}

// Discards the open batch only. Drawing already handed to the renderer stands, and a GXEnd that
// still follows returns at once because s_InBegin is false.
void GXAbortFrame()
{
    s_InBegin = false;
    s_Vertices.clear();
}

void GXFlush() {}

// Waits for nothing when the renderer is not ready, so it can be called without a device.
void GXDrawDone()
{
    if (GXRenderer::IsReady())
        GXRenderer::Finish();
}

// Returns the callback that was set before, so a caller can put it back.
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb)
{
    GXDrawDoneCallback old = s_DrawDoneCallback;
    s_DrawDoneCallback = cb;
    return old;
}

// The callback runs inside this call, on the caller's thread, and also when there is no renderer
// to finish. Code that waits for it must be ready before calling.
void GXSetDrawDone()
{
    GXDrawDone();
    if (s_DrawDoneCallback)
        s_DrawDoneCallback();
}

// The token can be read back at once; it does not wait for the drawing before it.
void GXSetDrawSync(uint16_t token)
{
    s_State.drawSyncToken = token;
}

uint16_t GXReadDrawSync()
{
    return s_State.drawSyncToken;
}

void GXInvalidateVtxCache() {}
void GXInvalidateTexAll() {}
void GXSetMisc(uint32_t, uint32_t) {}

// ---- Vertices --------------------------------------------------------------------------------------------------
void GXClearVtxDesc()
{
    // Zero is GX_NONE, so every attribute is switched off; formats and array addresses stay.
    std::memset(s_State.vtxDesc, 0, sizeof s_State.vtxDesc);
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type)
{
    if (attr < GX_VA_MAX_ATTR)
        s_State.vtxDesc[attr] = static_cast<uint8_t>(type);
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac)
{
    if (fmt < GX_MAX_VTXFMT && attr < GX_VA_MAX_ATTR)
        s_State.vtxFmt[fmt][attr] = {static_cast<uint8_t>(cnt), static_cast<uint8_t>(type), frac};
}

void GXSetArray(GXAttr attr, const void* base, uint8_t stride)
{
    if (attr < GX_VA_MAX_ATTR)
    {
        // Only the address is kept, so the array must outlive the draws that read from it.
        s_State.arrayBase[attr] = base;
        s_State.arrayStride[attr] = stride;
    }
}

// Fixes the order in which a vertex's data must arrive, from the description as it stands now.
// Changing the description before GXEnd does not alter how this batch's data are sorted into
// vertices.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count)
{
    s_InBegin = true;
    s_Primitive = type;
    // An unknown format falls back to 0, so that the s16 calls can index vtxFmt with it unchecked.
    s_VtxFmt = fmt < GX_MAX_VTXFMT ? static_cast<uint32_t>(fmt) : 0u;
    s_Expected = count;
    s_Order.clear();
    for (uint32_t a = 0; a < GX_VA_MAX_ATTR; ++a)
    {
        // These numbers lie within the range of the attributes but name matrix and light arrays,
        // which are not sent with a vertex.
        if (a == GX_POS_MTX_ARRAY || a == GX_NRM_MTX_ARRAY || a == GX_TEX_MTX_ARRAY || a == GX_LIGHT_ARRAY)
            continue;
        // An attribute counts here if its type is anything but GX_NONE, indexed types included.
        if (s_State.vtxDesc[a] != GX_NONE)
            s_Order.push_back(a == GX_VA_NBT ? static_cast<uint32_t>(GX_VA_NRM) : a);
    }
    // NBT takes the normal's place in the order.
    std::stable_sort(s_Order.begin(), s_Order.end());
    s_Cursor = 0;
    // A batch begun without GXEnd for the one before it replaces that one, which is then never
    // drawn.
    s_Vertices.clear();
    s_Vertices.reserve(count);
}

// Closes the batch and draws it with the state as it is now, so settings changed since GXBegin
// apply to all of its vertices. Fewer vertices than announced are still drawn.
void GXEnd()
{
    if (!s_InBegin)
        return;
    s_InBegin = false;
    // A cursor in mid-vertex means that the last one is incomplete. With 4 announced and 4 and a
    // half sent, the half is removed here and 4 are drawn.
    if (s_Cursor != 0)
        s_Vertices.pop_back();
    s_Cursor = 0;
    // A surplus would otherwise add primitives the caller did not announce.
    if (s_Vertices.size() > s_Expected)
        s_Vertices.resize(s_Expected);
    if (!s_Vertices.empty() && GXRenderer::IsReady())
        GXRenderer::Draw(s_State, s_Primitive, s_Vertices);
    s_Vertices.clear();
}

void GXPosition2f32(float x, float y)
{
    const float f[2] = {x, y};
    PutDatum(Datum::Position, f, 2, nullptr);
}

void GXPosition3f32(float x, float y, float z)
{
    const float f[3] = {x, y, z};
    PutDatum(Datum::Position, f, 3, nullptr);
}

// The fraction bits come from the position entry of the format named in GXBegin: with 4 of them,
// 24 means 1.5.
void GXPosition2s16(int16_t x, int16_t y)
{
    const uint8_t frac = s_State.vtxFmt[s_VtxFmt][GX_VA_POS].frac;
    const float f[2] = {Fixed(x, frac), Fixed(y, frac)};
    PutDatum(Datum::Position, f, 2, nullptr);
}

void GXPosition3s16(int16_t x, int16_t y, int16_t z)
{
    const uint8_t frac = s_State.vtxFmt[s_VtxFmt][GX_VA_POS].frac;
    const float f[3] = {Fixed(x, frac), Fixed(y, frac), Fixed(z, frac)};
    PutDatum(Datum::Position, f, 3, nullptr);
}

void GXNormal3f32(float x, float y, float z)
{
    const float f[3] = {x, y, z};
    PutDatum(Datum::Normal, f, 3, nullptr);
}

// Red is in the top byte: 0x11223344 gives red 0x11 and alpha 0x44.
void GXColor1u32(uint32_t rgba)
{
    const uint8_t c[4] = {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                          static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)};
    PutDatum(Datum::Color, nullptr, 0, c);
}

void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t c[4] = {r, g, b, a};
    PutDatum(Datum::Color, nullptr, 0, c);
}

// Alpha is set to opaque, as the call does not carry one.
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t c[4] = {r, g, b, 255};
    PutDatum(Datum::Color, nullptr, 0, c);
}

void GXTexCoord2f32(float s, float t)
{
    const float f[2] = {s, t};
    PutDatum(Datum::TexCoord, f, 2, nullptr);
}

void GXTexCoord2s16(int16_t s, int16_t t)
{
    // Each texture coordinate has its own fraction bits, so the attribute due next is looked up
    // before PutDatum moves the cursor. If that is not a texture coordinate, the numbers are taken
    // as whole.
    uint8_t frac = 0;
    if (s_Cursor < s_Order.size() && s_Order[s_Cursor] >= GX_VA_TEX0 && s_Order[s_Cursor] <= GX_VA_TEX7)
        frac = s_State.vtxFmt[s_VtxFmt][s_Order[s_Cursor]].frac;
    const float f[2] = {Fixed(s, frac), Fixed(t, frac)};
    PutDatum(Datum::TexCoord, f, 2, nullptr);
}

// The vertex does not keep the index, but the call is still needed when the description enables
// one, since it moves the cursor on.
void GXMatrixIndex1x8(uint8_t)
{
    PutDatum(Datum::MatrixIndex, nullptr, 0, nullptr);
}

void GXSetLineWidth(uint8_t width, GXTexOffset)
{
    Record("GXSetLineWidth", -1);
    s_State.lineWidth = width;
}

void GXSetPointSize(uint8_t size, GXTexOffset)
{
    Record("GXSetPointSize", -1);
    s_State.pointSize = size;
}

// ---- Matrices and view -----------------------------------------------------------------------------------------
void GXLoadPosMtxImm(const GXMtx34 m, uint32_t id)
{
    Record("GXLoadPosMtxImm", static_cast<int64_t>(id));
    // Ids count rows, three to a matrix: id 6 is slot 2. Ids from 30 up are ignored.
    if (id / 3 < 10)
        std::memcpy(s_State.posMtx[id / 3], m, sizeof(float) * 12);
}

void GXLoadNrmMtxImm(const GXMtx34 m, uint32_t id)
{
    Record("GXLoadNrmMtxImm", static_cast<int64_t>(id));
    // Copies only the 3 by 3 part; a normal has no use for the translation column.
    if (id / 3 < 10)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s_State.nrmMtx[id / 3][r][c] = m[r][c];
}

void GXLoadTexMtxImm(const float m[][4], uint32_t id, GXTexMtxType type)
{
    Record("GXLoadTexMtxImm", static_cast<int64_t>(id));
    float(*dst)[4] = nullptr;
    // The two ranges of ids lead to two separate banks, and unlike the position matrices an id
    // must name a matrix's first row: GX_TEXMTX0 + 6 is slot 2, GX_TEXMTX0 + 7 is ignored.
    if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9 && (id - GX_TEXMTX0) % 3 == 0)
        dst = s_State.texMtx[(id - GX_TEXMTX0) / 3];
    else if (id >= GX_PTTEXMTX0 && id <= GX_PTTEXMTX19 && (id - GX_PTTEXMTX0) % 3 == 0)
        dst = s_State.postMtx[(id - GX_PTTEXMTX0) / 3];
    if (!dst)
        return;
    // A 2x4 matrix has just two rows in the caller's memory, so a third must not be read.
    const int rows = type == GX_MTX2x4 ? 2 : 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            dst[r][c] = m[r][c];
    // The third row becomes 0 0 1 0, so nothing from an earlier 3x4 matrix in this slot remains.
    if (rows == 2)
    {
        dst[2][0] = dst[2][1] = dst[2][3] = 0.0f;
        dst[2][2] = 1.0f;
    }
}

void GXSetCurrentMtx(uint32_t id)
{
    Record("GXSetCurrentMtx", static_cast<int64_t>(id));
    // Holds the slot number, not the id: id 9 is kept as 3.
    if (id / 3 < 10)
        s_State.currentPosMtx = id / 3;
}

void GXSetProjection(const Mtx44 m, GXProjectionType type)
{
    Record("GXSetProjection", -1);
    std::memcpy(s_State.projection, m, sizeof s_State.projection);
    s_State.projectionType = type;
}

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ)
{
    Record("GXSetViewport", -1);
    s_State.viewport[0] = left;
    s_State.viewport[1] = top;
    s_State.viewport[2] = width;
    s_State.viewport[3] = height;
    s_State.viewport[4] = nearZ;
    s_State.viewport[5] = farZ;
}

void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ, uint32_t)
{
    // Frames are drawn whole, not by fields, so there is no field offset to apply.
    GXSetViewport(left, top, width, height, nearZ, farZ);
}

void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    // Kept as given, without limiting it to the frame buffer.
    Record("GXSetScissor", -1);
    s_State.scissor[0] = left;
    s_State.scissor[1] = top;
    s_State.scissor[2] = width;
    s_State.scissor[3] = height;
}

void GXSetCullMode(GXCullMode mode)
{
    Record("GXSetCullMode", -1);
    s_State.cullMode = mode;
}

// ---- Lighting --------------------------------------------------------------------------------------------------
void GXSetNumChans(uint8_t count)
{
    Record("GXSetNumChans", -1);
    // There are two colour channels, so a greater count is cut to 2.
    s_State.numChans = std::min<uint8_t>(count, 2);
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn)
{
    Record("GXSetChanCtrl", static_cast<int64_t>(chan));
    // Each bit of the mask stands for one of the eight lights; higher bits are dropped.
    const GXHostChanCtrl c{static_cast<uint8_t>(enable ? 1 : 0), static_cast<uint8_t>(ambSrc),
                           static_cast<uint8_t>(matSrc),         static_cast<uint8_t>(diffFn),
                           static_cast<uint8_t>(attnFn),         lightMask & 0xFF};
    switch (chan)
    {
    case GX_COLOR0:
    case GX_COLOR1:
    case GX_ALPHA0:
    case GX_ALPHA1:
        s_State.chan[chan] = c;
        break;
    // The combined ids set the colour and the alpha control alike; the single ids leave the other
    // half as it was.
    case GX_COLOR0A0:
        s_State.chan[GX_COLOR0] = s_State.chan[GX_ALPHA0] = c;
        break;
    case GX_COLOR1A1:
        s_State.chan[GX_COLOR1] = s_State.chan[GX_ALPHA1] = c;
        break;
    default:
        break;
    }
}

namespace
{
// Colour and alpha of a channel share one entry of the array. A colour id changes red, green and
// blue only, an alpha id changes alpha only, and a combined id replaces all four: GX_ALPHA1
// touches just colours[1].a.
void SetChanColour(GXColor* colours, GXChannelID chan, GXColor color)
{
    switch (chan)
    {
    case GX_COLOR0:
    case GX_COLOR1:
        colours[chan].r = color.r;
        colours[chan].g = color.g;
        colours[chan].b = color.b;
        break;
    case GX_ALPHA0:
    case GX_ALPHA1:
        colours[chan - GX_ALPHA0].a = color.a;
        break;
    case GX_COLOR0A0:
        colours[0] = color;
        break;
    case GX_COLOR1A1:
        colours[1] = color;
        break;
    default:
        break;
    }
}
} // namespace

void GXSetChanAmbColor(GXChannelID chan, GXColor color)
{
    Record("GXSetChanAmbColor", static_cast<int64_t>(chan));
    SetChanColour(s_State.ambColor, chan, color);
}

void GXSetChanMatColor(GXChannelID chan, GXColor color)
{
    Record("GXSetChanMatColor", static_cast<int64_t>(chan));
    SetChanColour(s_State.matColor, chan, color);
}

// Like the other light calls, it fills in its own fields and leaves the rest alone. The object
// takes effect only when GXLoadLightObjImm copies it.
void GXInitLightPos(GXLightObj* light, float x, float y, float z)
{
    light->pos[0] = x;
    light->pos[1] = y;
    light->pos[2] = z;
}

void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz)
{
    light->dir[0] = nx;
    light->dir[1] = ny;
    light->dir[2] = nz;
}

void GXInitLightColor(GXLightObj* light, GXColor color)
{
    light->color = color;
}

// Works out the polynomial in the cosine of the angle to the light's axis. An angle outside 0 to
// 90 degrees, or GX_SP_OFF, leaves the constant 1, a light without a cone.
void GXInitLightSpot(GXLightObj* light, float cutoff, GXSpotFn fn)
{
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    if (cutoff > 0.0f && cutoff <= 90.0f && fn != GX_SP_OFF)
    {
        // At a cutoff of 60 degrees cr is 0.5 and d is 0.25. GX_SP_COS then gives -1 + 2 cos,
        // which is 0 at the edge and 1 on the axis. GX_SP_SHARP gives -3 + 8 cos - 4 cos^2, with
        // the same two ends but a faster rise from the edge.
        const float cr = std::cos(cutoff * 3.14159265f / 180.0f);
        const float d = (1.0f - cr) * (1.0f - cr);
        switch (fn)
        {
        case GX_SP_FLAT:
            // A very steep line through 0 at the edge: positive inside the cone and negative
            // outside, which makes the border hard.
            a0 = -1000.0f * cr;
            a1 = 1000.0f;
            a2 = 0.0f;
            break;
        case GX_SP_COS:
            a0 = -cr / (1.0f - cr);
            a1 = 1.0f / (1.0f - cr);
            a2 = 0.0f;
            break;
        case GX_SP_COS2:
            a0 = 0.0f;
            a1 = -cr / (1.0f - cr);
            a2 = 1.0f / (1.0f - cr);
            break;
        case GX_SP_SHARP:
            a0 = cr * (cr - 2.0f) / d;
            a1 = 2.0f / d;
            a2 = -1.0f / d;
            break;
        case GX_SP_RING1:
            // Zero at the edge and on the axis, with the peak of 1 between them: at 60 degrees, -8
            // + 24 cos - 16 cos^2 is 1 at cos 0.75.
            a0 = -4.0f * cr / d;
            a1 = 4.0f * (1.0f + cr) / d;
            a2 = -4.0f / d;
            break;
        case GX_SP_RING2:
            // Reaches 1 at the edge and falls to -1 on the axis, so the middle of the cone stays
            // dark.
            a0 = 1.0f - 2.0f * cr * cr / d;
            a1 = 4.0f * cr / d;
            a2 = -2.0f / d;
            break;
        default:
            break;
        }
    }
    GXInitLightAttnA(light, a0, a1, a2);
}

// Writes the same fields as GXInitLightSpot, so whichever of the two is called last decides.
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2)
{
    light->a[0] = a0;
    light->a[1] = a1;
    light->a[2] = a2;
}

void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2)
{
    light->k[0] = k0;
    light->k[1] = k1;
    light->k[2] = k2;
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id)
{
    Record("GXLoadLightObjImm", static_cast<int64_t>(id));
    // The id is a single bit, not a number: id 4 fills slot 2. An id with several bits set matches
    // no slot and is ignored. The light is copied, so later changes to the object need another
    // load.
    for (int i = 0; i < 8; ++i)
        if (id == (1u << i))
            s_State.lights[i] = *light;
}

// ---- Texture coordinates and textures --------------------------------------------------------------------------
void GXSetNumTexGens(uint8_t count)
{
    Record("GXSetNumTexGens", -1);
    s_State.numTexGens = std::min<uint8_t>(count, GXH_MAX_TEXGENS);
}

void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType func, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx)
{
    Record("GXSetTexCoordGen2", static_cast<int64_t>(coord));
    if (coord >= GXH_MAX_TEXGENS)
        return;
    s_State.texGen[coord] = {static_cast<uint8_t>(func), static_cast<uint8_t>(src),
                             static_cast<uint8_t>(normalize ? 1 : 0), mtx, postMtx};
    // A second record of the matrix, which must change together with the one in texGen.
    s_State.currentTexMtx[coord] = mtx;
}

void GXSetTexCoordGen(GXTexCoordID coord, GXTexGenType func, GXTexGenSrc src, uint32_t mtx)
{
    GXSetTexCoordGen2(coord, func, src, mtx, GX_FALSE, GX_PTIDENTITY);
}

void GXInitTexObj(GXTexObj* obj, const void* data, uint16_t width, uint16_t height, uint32_t format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap)
{
    // Clears whatever an object used before still held, the palette fields among them.
    // GXInitTexObjCI and GXInitTexObjLOD must therefore do their own part after this.
    std::memset(obj, 0, sizeof *obj);
    obj->data = data;
    obj->width = width;
    obj->height = height;
    obj->format = format;
    obj->wrapS = static_cast<uint8_t>(wrapS);
    obj->wrapT = static_cast<uint8_t>(wrapT);
    obj->mipmap = mipmap ? 1 : 0;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->edgeLod = 1;
    // Counts how often the longer side can be halved before it reaches 1: 64 by 32 gives 6, so
    // maxLod is 6. Without mipmaps it stays 0.
    uint32_t levels = 0;
    for (uint32_t size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    obj->maxLod = mipmap ? static_cast<float>(levels) : 0.0f;
    obj->maxAniso = GX_ANISO_1;
}

void GXInitTexObjCI(GXTexObj* obj, const void* data, uint16_t width, uint16_t height, uint32_t format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlut)
{
    GXInitTexObj(obj, data, width, height, format, wrapS, wrapT, mipmap);
    obj->indexed = 1;
    obj->tlut = tlut;
}

// Replaces the filters and level limits that GXInitTexObj chose, so it has to come after that
// call.
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso)
{
    obj->minFilter = static_cast<uint8_t>(minFilter);
    obj->magFilter = static_cast<uint8_t>(magFilter);
    obj->minLod = minLod;
    obj->maxLod = maxLod;
    obj->lodBias = lodBias;
    obj->biasClamp = biasClamp;
    obj->edgeLod = edgeLod;
    obj->maxAniso = static_cast<uint8_t>(maxAniso);
}

void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut)
{
    obj->tlut = tlut;
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT)
{
    obj->wrapS = static_cast<uint8_t>(wrapS);
    obj->wrapT = static_cast<uint8_t>(wrapT);
}

void GXInitTlutObj(GXTlutObj* obj, const void* data, GXTlutFmt format, uint16_t entries)
{
    obj->data = data;
    obj->format = format;
    obj->entries = entries;
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map)
{
    Record("GXLoadTexObj", static_cast<int64_t>(map));
    if (map < GXH_MAX_TEXMAPS)
    {
        // Copies the description but not the texels: data must stay valid while draws use the map,
        // and changes to the object need another load.
        s_State.texMap[map] = *obj;
        s_State.texMapLoaded[map] = 1;
    }
}

void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut)
{
    Record("GXLoadTlut", static_cast<int64_t>(tlut));
    if (tlut >= GXH_MAX_TLUTS)
        return;
    // Unlike a texture, a palette is copied whole, two bytes an entry, so the caller may reuse its
    // memory afterwards. 16 entries take 32 bytes.
    GXHostTlutSlot& slot = s_State.tlut[tlut];
    slot.format = obj->format;
    const auto* bytes = static_cast<const uint8_t*>(obj->data);
    // Null data make an empty palette instead of reading from address 0.
    slot.entries.assign(bytes, bytes ? bytes + 2u * obj->entries : bytes);
    // Takes in each byte by exclusive or and then a multiplication, as FNV-1a does, wrapping at 64
    // bits. Starting from the format lets equal bytes in different formats hash differently.
    uint64_t hash = 1469598103934665603ull ^ obj->format;
    for (uint8_t b : slot.entries)
        hash = (hash ^ b) * 1099511628211ull;
    slot.hash = hash;
}

void GXSetZTexture(GXZTexOp op, GXTexFmt format, uint32_t bias)
{
    Record("GXSetZTexture", -1);
    s_State.zTexOp = static_cast<uint8_t>(op);
    s_State.zTexFormat = format;
    s_State.zTexBias = bias & 0xFFFFFF;
}

// ---- Texture environment ---------------------------------------------------------------------------------------
void GXSetNumTevStages(uint8_t count)
{
    Record("GXSetNumTevStages", -1);
    // At least one stage is always active, even for a count of 0.
    s_State.numTevStages = std::clamp<uint8_t>(count, 1, GXH_MAX_STAGES);
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color)
{
    Record("GXSetTevOrder", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
    {
        s->texCoord = static_cast<uint8_t>(coord >= GXH_MAX_TEXGENS ? GX_TEXCOORD_NULL : coord);
        // The low byte is the map; GX_TEX_DISABLE is a flag beside it. A map with the flag set is
        // still remembered, but texEnabled is 0. An unknown map becomes GX_TEXMAP_NULL, which also
        // disables the texture.
        s->texMap = static_cast<uint8_t>((map & 0xFF) >= GXH_MAX_TEXMAPS ? GX_TEXMAP_NULL : (map & 0xFF));
        s->texEnabled = (map & GX_TEX_DISABLE) == 0 && s->texMap != GX_TEXMAP_NULL ? 1 : 0;
        s->channel = static_cast<uint8_t>(color);
    }
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d)
{
    Record("GXSetTevColorIn", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->colorIn = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                      static_cast<uint8_t>(d)};
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d)
{
    Record("GXSetTevAlphaIn", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->alphaIn = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                      static_cast<uint8_t>(d)};
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out)
{
    Record("GXSetTevColorOp", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->colorOp = {static_cast<uint8_t>(op), static_cast<uint8_t>(bias), static_cast<uint8_t>(scale),
                      static_cast<uint8_t>(clamp ? 1 : 0), static_cast<uint8_t>(out)};
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out)
{
    Record("GXSetTevAlphaOp", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->alphaOp = {static_cast<uint8_t>(op), static_cast<uint8_t>(bias), static_cast<uint8_t>(scale),
                      static_cast<uint8_t>(clamp ? 1 : 0), static_cast<uint8_t>(out)};
}

// The stage number matters beyond choosing the slot, as the preset gives stage 0 other inputs than
// the later stages.
void GXSetTevOp(GXTevStageID stage, GXTevMode mode)
{
    Record("GXSetTevOp", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        SetTevInputsPreset(*s, static_cast<int>(stage), mode);
}

void GXSetTevColor(GXTevRegID reg, GXColor color)
{
    Record("GXSetTevColor", static_cast<int64_t>(reg));
    // The registers hold signed 16-bit parts, so a colour is widened to 0 to 255 without change.
    if (reg <= GX_TEVREG2)
        s_State.tevReg[reg] = {color.r, color.g, color.b, color.a};
}

// The way to store parts below 0 or above 255, which GXSetTevColor cannot carry.
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color)
{
    Record("GXSetTevColorS10", static_cast<int64_t>(reg));
    if (reg <= GX_TEVREG2)
        s_State.tevReg[reg] = color;
}

void GXSetTevKColor(GXTevKColorID id, GXColor color)
{
    Record("GXSetTevKColor", static_cast<int64_t>(id));
    if (id <= GX_KCOLOR3)
        s_State.kColor[id] = color;
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel)
{
    Record("GXSetTevKColorSel", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->kcsel = static_cast<uint8_t>(sel);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel)
{
    Record("GXSetTevKAlphaSel", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->kasel = static_cast<uint8_t>(sel);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel)
{
    Record("GXSetTevSwapMode", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
    {
        // Two bits suffice to choose one of the four tables, and the mask keeps the index within
        // them.
        s->rasSwap = static_cast<uint8_t>(rasSel & 3);
        s->texSwap = static_cast<uint8_t>(texSel & 3);
    }
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha)
{
    Record("GXSetTevSwapModeTable", static_cast<int64_t>(table));
    if (table < GX_MAX_TEVSWAP)
    {
        // Entry i names the channel that output i reads: red, green, blue, alpha as 0, 0, 0, 3
        // spreads red over all three colours.
        uint8_t* t = s_State.swapTable[table];
        t[0] = static_cast<uint8_t>(red & 3);
        t[1] = static_cast<uint8_t>(green & 3);
        t[2] = static_cast<uint8_t>(blue & 3);
        t[3] = static_cast<uint8_t>(alpha & 3);
    }
}

void GXSetTevDirect(GXTevStageID stage)
{
    Record("GXSetTevDirect", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
    {
        // Stage 0xFF is the mark for direct; the remaining fields return to their neutral values.
        s->ind = {0xFF, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_OFF, GX_ITW_OFF, 0, 0, GX_ITBA_OFF};
    }
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, GXBool addPrev, GXBool utcLod,
                      GXIndTexAlphaSel alphaSel)
{
    Record("GXSetTevIndirect", static_cast<int64_t>(stage));
    if (GXHostTevStage* s = Stage(stage))
        s->ind = {static_cast<uint8_t>(indStage < GX_MAX_INDTEXSTAGE ? static_cast<uint32_t>(indStage) : 0xFFu),
                  static_cast<uint8_t>(format & 3),
                  static_cast<uint8_t>(bias & 7),
                  static_cast<uint8_t>(matrix),
                  static_cast<uint8_t>(wrapS),
                  static_cast<uint8_t>(wrapT),
                  static_cast<uint8_t>(addPrev ? 1 : 0),
                  static_cast<uint8_t>(utcLod ? 1 : 0),
                  static_cast<uint8_t>(alphaSel)};
}

void GXSetNumIndStages(uint8_t count)
{
    Record("GXSetNumIndStages", -1);
    s_State.numIndStages = std::min<uint8_t>(count, GXH_MAX_IND);
}

void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map)
{
    Record("GXSetIndTexOrder", static_cast<int64_t>(indStage));
    if (indStage < GXH_MAX_IND)
    {
        s_State.indCoord[indStage] = static_cast<uint8_t>(coord);
        s_State.indMap[indStage] = static_cast<uint8_t>(map);
    }
}

void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT)
{
    Record("GXSetIndTexCoordScale", static_cast<int64_t>(indStage));
    if (indStage < GXH_MAX_IND)
    {
        s_State.indScaleS[indStage] = static_cast<uint8_t>(scaleS);
        s_State.indScaleT[indStage] = static_cast<uint8_t>(scaleT);
    }
}

void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp)
{
    Record("GXSetIndTexMtx", static_cast<int64_t>(id));
    // Only the three matrices that can be loaded have a slot; GX_ITM_OFF and the ids after
    // GX_ITM_2 are ignored.
    if (id < GX_ITM_0 || id > GX_ITM_2)
        return;
    std::memcpy(s_State.indMtx[id - GX_ITM_0], offset, sizeof(float) * 6);
    s_State.indMtxScale[id - GX_ITM_0] = scaleExp;
}

// ---- Pixels ----------------------------------------------------------------------------------------------------
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op)
{
    Record("GXSetBlendMode", -1);
    s_State.blendMode = static_cast<uint8_t>(mode);
    s_State.blendSrc = static_cast<uint8_t>(src);
    s_State.blendDst = static_cast<uint8_t>(dst);
    s_State.logicOp = static_cast<uint8_t>(op);
}

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1)
{
    Record("GXSetAlphaCompare", -1);
    s_State.alphaComp0 = static_cast<uint8_t>(comp0);
    s_State.alphaRef0 = ref0;
    s_State.alphaOp = static_cast<uint8_t>(op);
    s_State.alphaComp1 = static_cast<uint8_t>(comp1);
    s_State.alphaRef1 = ref1;
}

void GXSetZMode(GXBool enable, GXCompare func, GXBool update)
{
    Record("GXSetZMode", -1);
    s_State.zEnable = enable ? 1 : 0;
    s_State.zFunc = static_cast<uint8_t>(func);
    s_State.zUpdate = update ? 1 : 0;
}

void GXSetZCompLoc(GXBool beforeTex)
{
    Record("GXSetZCompLoc", -1);
    s_State.zCompBeforeTex = beforeTex ? 1 : 0;
}

void GXSetColorUpdate(GXBool update)
{
    Record("GXSetColorUpdate", -1);
    s_State.colorUpdate = update ? 1 : 0;
}

void GXSetAlphaUpdate(GXBool update)
{
    Record("GXSetAlphaUpdate", -1);
    s_State.alphaUpdate = update ? 1 : 0;
}

void GXSetDstAlpha(GXBool enable, uint8_t alpha)
{
    Record("GXSetDstAlpha", -1);
    s_State.dstAlphaEnable = enable ? 1 : 0;
    s_State.dstAlpha = alpha;
}

void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color)
{
    Record("GXSetFog", -1);
    s_State.fogType = static_cast<uint8_t>(type);
    s_State.fogStart = startZ;
    s_State.fogEnd = endZ;
    s_State.fogNear = nearZ;
    s_State.fogFar = farZ;
    s_State.fogColor = color;
}

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat)
{
    Record("GXSetPixelFmt", -1);
    s_State.pixelFormat = pixelFormat;
    s_State.zFormat = zFormat;
}

// Has no effect here: the setting is not kept.
void GXSetDither(GXBool) {}

// ---- Copies ----------------------------------------------------------------------------------------------------
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    // The height stored here is what GXSetDispCopyYScale counts its lines from, so the source must
    // be set before the scale.
    s_State.dispSrc[0] = left;
    s_State.dispSrc[1] = top;
    s_State.dispSrc[2] = width;
    s_State.dispSrc[3] = height;
}

void GXSetDispCopyDst(uint16_t width, uint16_t height)
{
    s_State.dispDst[0] = width;
    s_State.dispDst[1] = height;
}

namespace
{
// The vertical scale is kept as the processor keeps it: 256 / scale as a 9-bit step.
uint32_t ScaleStep(float yScale)
{
    // Written as a negation so that a NaN is caught along with zero and negative scales; 256 is
    // the step of scale 1.
    if (!(yScale > 0.0f))
        return 256;
    // The fraction is cut off: scale 1.1 gives 256 / 1.1 = 232.7, so step 232. The lower limit of
    // 1 keeps later divisions by the step valid.
    return std::clamp<uint32_t>(static_cast<uint32_t>(256.0f / yScale), 1, 511);
}
// Steps through the source in 256ths of a line and counts the lines made. 480 lines at step 256
// give 479 + 1 = 480, and at step 232 they give 528 + 1 = 529. Zero is handled apart because
// efbHeight - 1 would wrap round.
uint32_t LinesForStep(uint32_t efbHeight, uint32_t step)
{
    return efbHeight == 0 ? 0 : (efbHeight - 1) * 256 / step + 1;
}
} // namespace

uint16_t GXGetNumXfbLines(uint16_t efbHeight, float yScale)
{
    return static_cast<uint16_t>(LinesForStep(efbHeight, ScaleStep(yScale)));
}

float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight)
{
    if (efbHeight == 0 || xfbHeight == 0)
        return 1.0f;
    // The direct quotient can miss by a line, so the step is searched from there. For 480 to 528
    // lines it starts at 232, which makes 529 lines, one too many; 233 makes 527 and is kept,
    // giving a scale of 256 / 233.
    uint32_t step = ScaleStep(static_cast<float>(xfbHeight) / efbHeight);
    while (step < 511 && LinesForStep(efbHeight, step) > xfbHeight)
        ++step;
    // Goes back to the smallest step that still fits, which is the largest scale whose lines stay
    // within xfbHeight.
    while (step > 1 && LinesForStep(efbHeight, step - 1) <= xfbHeight)
        --step;
    return 256.0f / static_cast<float>(step);
}

uint32_t GXSetDispCopyYScale(float yScale)
{
    // Stores the scale the step really gives, not the one asked for: 1.1 becomes 256 / 232, about
    // 1.103. The line count returned uses the same step, so the two agree.
    s_State.dispYScale = 256.0f / static_cast<float>(ScaleStep(yScale));
    return LinesForStep(s_State.dispSrc[3], ScaleStep(yScale));
}

void GXSetDispCopyGamma(GXGamma gamma)
{
    s_State.dispGamma = static_cast<uint8_t>(gamma);
}

void GXSetDispCopyFrame2Field(uint32_t) {}
void GXSetCopyClamp(GXFBClamp) {}

void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7])
{
    s_State.copyAA = aa ? 1 : 0;
    // A null pattern keeps the one set before.
    if (samplePattern)
        std::memcpy(s_State.samplePattern, samplePattern, sizeof s_State.samplePattern);
    s_State.copyVFilterOn = vf ? 1 : 0;
    // The weights are taken only when the filter is on, so switching it off keeps the earlier ones
    // in the state.
    if (vf && vfilter)
        std::memcpy(s_State.vfilter, vfilter, sizeof s_State.vfilter);
}

void GXSetCopyClear(GXColor color, uint32_t clearZ)
{
    s_State.copyClearColor = color;
    s_State.copyClearZ = clearZ & 0xFFFFFF;
}

// Uses the source, scale, filter and clear values set up to now. Without a ready renderer, dest is
// left as it was.
void GXCopyDisp(void* dest, GXBool clear)
{
    if (GXRenderer::IsReady())
        GXRenderer::CopyDisp(s_State, dest, clear != 0);
}

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    s_State.texCopySrc[0] = left;
    s_State.texCopySrc[1] = top;
    s_State.texCopySrc[2] = width;
    s_State.texCopySrc[3] = height;
}

void GXSetTexCopyDst(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap)
{
    // Only noted here; GXCopyTex hands size, format and mipmap flag to the renderer with the rest
    // of the state.
    s_State.texCopyDst[0] = width;
    s_State.texCopyDst[1] = height;
    s_State.texCopyFormat = format;
    s_State.texCopyMip = mipmap ? 1 : 0;
}

void GXCopyTex(void* dest, GXBool clear)
{
    if (GXRenderer::IsReady())
        GXRenderer::CopyTex(s_State, dest, clear != 0);
}

void GXHost_KeepFrameSoFar()
{
    if (GXRenderer::IsReady())
        GXRenderer::KeepFrameSoFar();
}

// Stays in force until GXHost_EndBuildingProgramsOnly, so each call needs its partner or later
// draws would show nothing.
void GXHost_BeginBuildingProgramsOnly()
{
    GXRenderer::BuildProgramsOnly(true);
}

void GXHost_EndBuildingProgramsOnly()
{
    GXRenderer::BuildProgramsOnly(false);
}

void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* color)
{
    *color = GXRenderer::IsReady() ? GXRenderer::PeekARGB(s_State, x, y) : 0;
}

// Without a renderer it answers with the largest 24-bit depth, the same value ResetState gives the
// clear depth.
void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z)
{
    *z = GXRenderer::IsReady() ? GXRenderer::PeekZ(x, y) : 0xFFFFFF;
}
