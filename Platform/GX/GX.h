// The console's graphics calls as the engine makes them, on the host.
//
// State is kept as the console keeps it (GXState.h) and every draw is turned into an OpenGL 3.3 core draw into a
// framebuffer object that stands for the embedded frame buffer; the texture environment becomes GLSL generated
// from the state (GXShaderGen.h). Copies to textures and to the display are render passes; copies to textures
// are written back into the destination memory in the format asked for, so the engine can read them.
//
// Conventions the callers rely on:
// - Settings hold until set again. Drawing needs a device (GXHostDevice.h) installed before GXInit.
// - Vertex data is sent in immediate mode between GXBegin and GXEnd, each vertex's attributes in the order of
//   the attribute numbers (position before colour before texture coordinates).
// - Projection matrices map eye depth near..far to clip depth -w..0 (C_MTXOrtho, C_MTXPerspective).
// - Texel data and palettes are read when a draw uses them; data the CPU changes must be flushed from the data
//   cache (DCFlushRange) before the next draw, as on the console.
#pragma once

#include "Platform/GX/GXEnum.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/MTX/MTX.h"

#include <cstdint>

typedef Mtx GXMtx34;

struct GXColor
{
    uint8_t r, g, b, a;
};

struct GXColorS10
{
    int16_t r, g, b, a;
};

// A texture described for the processor (GXInitTexObj, GXInitTexObjCI, GXInitTexObjLOD).
struct GXTexObj
{
    const void* data;
    uint16_t width;
    uint16_t height;
    uint32_t format; // GXTexFmt or GXCITexFmt
    uint8_t wrapS;
    uint8_t wrapT;
    uint8_t mipmap;
    uint8_t indexed;
    uint32_t tlut; // palette slot of an indexed texture
    uint8_t minFilter;
    uint8_t magFilter;
    uint8_t biasClamp;
    uint8_t edgeLod;
    float minLod;
    float maxLod;
    float lodBias;
    uint8_t maxAniso;
};

// A palette in memory (GXInitTlutObj): big-endian 16-bit entries.
struct GXTlutObj
{
    const void* data;
    uint32_t format; // GXTlutFmt
    uint16_t entries;
};

// A light (GXInitLight...): position and direction in view space, colour, angle and distance attenuation.
struct GXLightObj
{
    float pos[3];
    float dir[3];
    GXColor color;
    float a[3]; // angle attenuation a0 + a1 cos + a2 cos^2
    float k[3]; // distance attenuation k0 + k1 d + k2 d^2
};

struct GXFifoObj
{
    void* base;
    uint32_t size;
};

// A video mode: the embedded frame buffer's size, the display buffer's size and placement, anti-aliasing sample
// pattern and the vertical filter of the display copy.
struct GXRenderModeObj
{
    uint32_t viTVmode;
    uint16_t fbWidth;
    uint16_t efbHeight;
    uint16_t xfbHeight;
    uint16_t viXOrigin;
    uint16_t viYOrigin;
    uint16_t viWidth;
    uint16_t viHeight;
    uint32_t xFBmode; // 0 single field, 1 double field
    uint8_t field_rendering;
    uint8_t aa;
    uint8_t sample_pattern[12][2];
    uint8_t vfilter[7];
};

// The platform's standard modes, which the video set-up chooses among.
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXMpal480Prog;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480Prog;
extern GXRenderModeObj GXPal528IntDf;

// Entries of the vertex descriptor and attribute format lists that display lists are written from; a list ends
// with an entry for GX_VA_NULL.
struct GXVtxDescList
{
    GXAttr attr;
    GXAttrType type;
};

struct GXVtxAttrFmtList
{
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType compType;
    uint8_t frac;
};

typedef void (*GXDrawDoneCallback)();

// ---- Set-up and synchronisation --------------------------------------------------------------------------------
GXFifoObj* GXInit(void* base, uint32_t size);
void GXInitFifoBase(GXFifoObj* fifo, void* base, uint32_t size);
void GXSetCPUFifo(GXFifoObj* fifo);
void GXSetGPFifo(GXFifoObj* fifo);
void GXGetCPUFifo(GXFifoObj* fifo);
void GXAbortFrame();
void GXFlush();
void GXDrawDone();
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb);
// Marks the end of drawing: the callback set above runs once the drawing before it is done.
void GXSetDrawDone();
void GXSetDrawSync(uint16_t token);
uint16_t GXReadDrawSync();
void GXInvalidateVtxCache();
void GXInvalidateTexAll();
void GXSetMisc(uint32_t token, uint32_t value);

// ---- Vertices --------------------------------------------------------------------------------------------------
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac);
void GXSetArray(GXAttr attr, const void* base, uint8_t stride);
void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count);
void GXEnd();
void GXPosition2f32(float x, float y);
void GXPosition3f32(float x, float y, float z);
void GXPosition2s16(int16_t x, int16_t y);
void GXPosition3s16(int16_t x, int16_t y, int16_t z);
void GXNormal3f32(float x, float y, float z);
void GXColor1u32(uint32_t rgba);
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b);
void GXTexCoord2f32(float s, float t);
void GXTexCoord2s16(int16_t s, int16_t t);
void GXMatrixIndex1x8(uint8_t index);
void GXSetLineWidth(uint8_t width, GXTexOffset texOffsets);
void GXSetPointSize(uint8_t size, GXTexOffset texOffsets);

// ---- Matrices and view -----------------------------------------------------------------------------------------
void GXLoadPosMtxImm(const GXMtx34 m, uint32_t id);
void GXLoadNrmMtxImm(const GXMtx34 m, uint32_t id);
void GXLoadTexMtxImm(const float m[][4], uint32_t id, GXTexMtxType type);
void GXSetCurrentMtx(uint32_t id);
void GXSetProjection(const Mtx44 m, GXProjectionType type);
void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ);
void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ, uint32_t field);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXSetCullMode(GXCullMode mode);

// ---- Lighting --------------------------------------------------------------------------------------------------
void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightSpot(GXLightObj* light, float cutoffDegrees, GXSpotFn fn);
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2);
void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);

// ---- Texture coordinates and textures --------------------------------------------------------------------------
void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType func, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx);
void GXSetTexCoordGen(GXTexCoordID coord, GXTexGenType func, GXTexGenSrc src, uint32_t mtx);
void GXInitTexObj(GXTexObj* obj, const void* data, uint16_t width, uint16_t height, uint32_t format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* data, uint16_t width, uint16_t height, uint32_t format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlut);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXInitTlutObj(GXTlutObj* obj, const void* data, GXTlutFmt format, uint16_t entries);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut);
void GXSetZTexture(GXZTexOp op, GXTexFmt format, uint32_t bias);

// ---- Texture environment ---------------------------------------------------------------------------------------
void GXSetNumTevStages(uint8_t count);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
// The processor's presets: the inputs of MODULATE, DECAL, BLEND, REPLACE and PASSCLR read the rasterised colour
// on stage 0 and the previous stage's result on the others; both operations add, scale 1, clamp, into PREV.
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);
void GXSetTevDirect(GXTevStageID stage);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID matrix, GXIndTexWrap wrapS, GXIndTexWrap wrapT, GXBool addPrev, GXBool utcLod,
                      GXIndTexAlphaSel alphaSel);
void GXSetNumIndStages(uint8_t count);
void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT);
void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp);

// ---- Pixels ----------------------------------------------------------------------------------------------------
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1);
void GXSetZMode(GXBool enable, GXCompare func, GXBool update);
void GXSetZCompLoc(GXBool beforeTex);
void GXSetColorUpdate(GXBool update);
void GXSetAlphaUpdate(GXBool update);
void GXSetDstAlpha(GXBool enable, uint8_t alpha);
void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat);
void GXSetDither(GXBool dither);

// ---- Display lists ---------------------------------------------------------------------------------------------
// Runs a list written by Platform/GD/GD.h: its register loads set the vertex descriptor, formats and arrays, and
// its draws fetch each attribute from its array by its own index.
void GXCallDisplayList(const void* list, uint32_t nbytes);

// ---- Copies ----------------------------------------------------------------------------------------------------
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetDispCopyDst(uint16_t width, uint16_t height);
// Sets the vertical scale of the display copy; returns the number of lines the copy writes.
uint32_t GXSetDispCopyYScale(float yScale);
// The scale that turns efbHeight lines into (about) xfbHeight.
float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight);
uint16_t GXGetNumXfbLines(uint16_t efbHeight, float yScale);
void GXSetDispCopyGamma(GXGamma gamma);
void GXSetDispCopyFrame2Field(uint32_t mode);
void GXSetCopyClamp(GXFBClamp clamp);
void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]);
void GXSetCopyClear(GXColor color, uint32_t clearZ);
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetTexCopyDst(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap);
void GXCopyTex(void* dest, GXBool clear);
// The colour of one pixel of the embedded frame buffer, 0xAARRGGBB.
void GXPeekARGB(uint16_t x, uint16_t y, uint32_t* color);
void GXPeekZ(uint16_t x, uint16_t y, uint32_t* z);

// The host's own: the frame drawn so far is worth keeping (the part under a full-screen effect). A later frame
// whose drawing up to the same call is that of the frame before it starts from what this part left instead of
// drawing it again; the pictures are the same as drawing every frame anew.
void GXHost_KeepFrameSoFar();
// The host's own: between these, draws build the programs they would draw with and draw nothing (programs built
// ahead of the frame that first needs them, which would otherwise compile them mid-frame).
void GXHost_BeginBuildingProgramsOnly();
void GXHost_EndBuildingProgramsOnly();
