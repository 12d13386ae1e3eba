// The graphics processor's state as the GX calls leave it: what a draw reads. The renderer turns it into GL state
// and the shader generator into GLSL; tests read it to check what the calls set.
#pragma once

#include "Platform/GX/GX.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int GXH_MAX_STAGES = 16;
constexpr int GXH_MAX_TEXGENS = 8;
constexpr int GXH_MAX_TEXMAPS = 8;
constexpr int GXH_MAX_IND = 4;
constexpr int GXH_MAX_TLUTS = 20;
constexpr int GXH_EFB_WIDTH = 640;
constexpr int GXH_EFB_HEIGHT = 528;

struct GXHostTevInput
{
    uint8_t a, b, c, d;
};

struct GXHostTevOp
{
    uint8_t op, bias, scale, clamp, reg;
};

struct GXHostIndirect // GXSetTevIndirect of one stage
{
    uint8_t indStage, format, bias, matrix, wrapS, wrapT, addPrev, utcLod, alphaSel;
};

struct GXHostTevStage
{
    GXHostTevInput colorIn;
    GXHostTevInput alphaIn;
    GXHostTevOp colorOp;
    GXHostTevOp alphaOp;
    uint8_t texCoord; // GX_TEXCOORD_NULL for none
    uint8_t texMap;   // GX_TEXMAP_NULL for none
    uint8_t texEnabled;
    uint8_t channel; // GXChannelID
    uint8_t kcsel;
    uint8_t kasel;
    uint8_t rasSwap;
    uint8_t texSwap;
    GXHostIndirect ind;
};

struct GXHostTexGen
{
    uint8_t type, src, normalize;
    uint32_t mtx, postMtx;
};

struct GXHostChanCtrl
{
    uint8_t enable, ambSrc, matSrc, diffFn, attnFn;
    uint32_t lightMask;
};

struct GXHostVtxAttrFmt
{
    uint8_t cnt, type, frac;
};

struct GXHostTlutSlot
{
    std::vector<uint8_t> entries; // what GXLoadTlut copied, 2 bytes an entry
    uint32_t format = GX_TL_RGB5A3;
    uint64_t hash = 0;
};

struct GXHostState
{
    // vertices
    uint8_t vtxDesc[GX_VA_MAX_ATTR];
    GXHostVtxAttrFmt vtxFmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    const void* arrayBase[GX_VA_MAX_ATTR];
    uint8_t arrayStride[GX_VA_MAX_ATTR];
    uint8_t lineWidth; // sixths of a pixel
    uint8_t pointSize;

    // matrices and view
    float posMtx[10][3][4];
    float nrmMtx[10][3][3];
    float texMtx[10][3][4]; // by (id - GX_TEXMTX0) / 3
    float postMtx[20][3][4];
    uint32_t currentPosMtx;
    uint32_t currentTexMtx[GXH_MAX_TEXGENS];
    float projection[4][4];
    uint32_t projectionType;
    float viewport[6]; // left, top, width, height, near, far
    uint32_t scissor[4];
    uint32_t cullMode;

    // lighting
    uint8_t numChans;
    GXHostChanCtrl chan[4]; // COLOR0, COLOR1, ALPHA0, ALPHA1
    GXColor ambColor[2];
    GXColor matColor[2];
    GXLightObj lights[8];

    // texture coordinates and textures
    uint8_t numTexGens;
    GXHostTexGen texGen[GXH_MAX_TEXGENS];
    GXTexObj texMap[GXH_MAX_TEXMAPS];
    uint8_t texMapLoaded[GXH_MAX_TEXMAPS];
    GXHostTlutSlot tlut[GXH_MAX_TLUTS];
    uint8_t zTexOp;
    uint32_t zTexFormat;
    uint32_t zTexBias;

    // texture environment
    uint8_t numTevStages;
    GXHostTevStage tev[GXH_MAX_STAGES];
    GXColorS10 tevReg[4]; // PREV, REG0, REG1, REG2 at the start of the stages
    GXColor kColor[4];
    uint8_t swapTable[4][4];
    uint8_t numIndStages;
    uint8_t indCoord[GXH_MAX_IND];
    uint8_t indMap[GXH_MAX_IND];
    uint8_t indScaleS[GXH_MAX_IND];
    uint8_t indScaleT[GXH_MAX_IND];
    float indMtx[3][2][3];
    int8_t indMtxScale[3];

    // pixels
    uint8_t blendMode, blendSrc, blendDst, logicOp;
    uint8_t alphaComp0, alphaRef0, alphaOp, alphaComp1, alphaRef1;
    uint8_t zEnable, zFunc, zUpdate, zCompBeforeTex;
    uint8_t colorUpdate, alphaUpdate, dstAlphaEnable, dstAlpha;
    uint8_t fogType;
    float fogStart, fogEnd, fogNear, fogFar;
    GXColor fogColor;
    uint32_t pixelFormat;
    uint32_t zFormat;

    // copies
    uint16_t dispSrc[4];
    uint16_t dispDst[2];
    float dispYScale;
    uint8_t dispGamma;
    uint8_t copyAA;
    uint8_t samplePattern[12][2];
    uint8_t copyVFilterOn;
    uint8_t vfilter[7];
    GXColor copyClearColor;
    uint32_t copyClearZ;
    uint16_t texCopySrc[4];
    uint16_t texCopyDst[2];
    uint32_t texCopyFormat;
    uint8_t texCopyMip;

    uint16_t drawSyncToken;
};

// The state of the calls so far (valid after GXInit; reset by it).
const GXHostState& GXHost_GetState();
