// The renderers the asset system creates for point and sprite emitters. The sprite renderer projects each live
// particle on the processor and sends all of an emitter's quads in one batch with its material's first pass.
#include "Platform/GX/GX.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILightManager.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>

// Registers the point and sprite emitter types and turns live sprites into screen-space quads.
// Render sets the frame's scales, then passes each particle whose age lies within the lifespan to
// PlotThisParticle, which either culls it or appends four corners to the vertex buffer.
// PlotAllParticles then submits what was gathered. The buffer is claimed together with the
// particle pool, and the running vertex count links these steps.
tWIIPointEmitter::tType& tWIIPointEmitter::GetAssetType()
{
    // Built on the first call, so registration does not depend on the order in which static
    // objects are constructed.
    static tType s_Type;
    return s_Type;
}

void tWIIPointEmitter::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

void tWIIPointEmitter::ClaimParticles(long Count, bool Reference)
{
    tZQPointEmitter::ClaimParticles(Count, Reference);
}

tWIISpriteEmitter::tType& tWIISpriteEmitter::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tWIISpriteEmitter::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tWIISpriteEmitter::~tWIISpriteEmitter()
{
    delete[] m_pVertexBuffer;
    m_pVertexBuffer = nullptr;
    m_NumVertices = 0;
}

long tWIISpriteEmitter::DoGetSize()
{
    return static_cast<long>(sizeof(tWIISpriteEmitter)) + tZQEmitter::DoGetSize() +
           (m_pVertexBuffer != nullptr ? m_NumParticles * 4 * static_cast<long>(sizeof(tZQParticleCoordColUVZ)) : 0);
}

// The vertex buffer must follow the pool's size, four vertices a particle. A count of 0 or less
// leaves it null, and Render then draws nothing.
void tWIISpriteEmitter::ClaimParticles(long Count, bool Reference)
{
    tZQSpriteEmitter::ClaimParticles(Count, Reference);
    delete[] m_pVertexBuffer;
    m_pVertexBuffer = Count > 0 ? new tZQParticleCoordColUVZ[static_cast<size_t>(Count) * 4] : nullptr;
    m_NumVertices = 0;
}

void tWIISpriteEmitter::Render()
{
    const zqcamera* camera = ZQCamera_GetCurrent();
    if (camera == nullptr || m_pVertexBuffer == nullptr)
        return;
    m_XScale = camera->NearPlane / camera->RightVector.Length();
    m_YScale = camera->NearPlane / camera->DownVector.Length();
    PrepareForParticlePlot();
    for (long i = 0; i < m_NumParticles; ++i)
    {
        const float a = m_pAge[i];
        // Passing this test also proves the lifespan positive, so the age fraction used for the
        // colour stays from 0 up to, but not including, 1.
        if (a >= 0.0f && a < m_Lifespan)
            PlotThisParticle(&m_pPosition[i], a, i);
    }
    PlotAllParticles();
}

void tWIISpriteEmitter::PlotThisParticle(const zqvector* pPosition, float Age, long i)
{
    if (m_NumVertices + 4 > m_NumParticles * 4)
        return;
    const zqcamera* camera = ZQCamera_GetCurrent();
    zqvector screen;
    float inverseW = 0.0f;
    ZQCamera_WorldToScreen(pPosition, &screen, &inverseW);
    const float Z = -1.0f / inverseW;
    // Written as a negated comparison so that a depth that is not a number is dropped too.
    if (!(Z >= camera->NearPlane))
        return;
    // Growing applies only without a generation array. Fading waits for the last generation: none
    // left in the array or, without an array, no spawn emitter.
    const bool first = m_pSpawnGens == nullptr;
    const bool last = m_pSpawnGens != nullptr ? m_pSpawnGens[i] <= 0 : m_pSpawn == nullptr;
    float scale = m_pSize[i];
    if (m_GrowTime > 0.0f && Age < m_GrowTime && first)
        scale *= Age / m_GrowTime;
    else if (m_FadeTime > 0.0f && Age > m_Lifespan - m_FadeTime && last)
        scale *= (m_Lifespan - Age) / m_FadeTime;
    // Centre-to-corner reach, not half a side, shrinking with depth: twice as far away is half as
    // large. No rotation reaches further, so the edge test below holds for every angle.
    const float XS = m_XScale * scale / Z, YS = m_YScale * scale / Z;
    float w = static_cast<float>(g_ZQScreen->Width);
    const float h = static_cast<float>(g_ZQScreen->Height);
    if (MSScreen_IsWideScreen() && MSScreen_GetWideScreenSquashEnabled())
        w *= 1.3333334f;
    // Bounds are centred on a 640 by 480 space: a width of 608 runs from 16 to 624.
    const float left = 320.0f - w / 2.0f, top = 240.0f - h / 2.0f, right = 320.0f + w / 2.0f,
                bottom = 240.0f + h / 2.0f;
    const float x = screen.X, y = screen.Y;
    if (x - XS > right || x + XS < left || y - YS > bottom || y + YS < top)
        return;
    const uint32_t colour = ColourByAge(Age / m_Lifespan);
    const int32_t k = AngleIndex(m_pRotationAngle[i]);
    const float s = ZQTrig_TableSin(k), c = ZQTrig_TableCos(k);
    // Angle 0 stands the quad on a corner; index 512 of 4096, an eighth of a turn, sets it upright
    // with the texture's top edge uppermost.
    const float corners[4][2] = {{x + c * XS, y - s * YS}, {x - s * XS, y - c * YS}, {x - c * XS, y + s * YS},
                                 {x + s * XS, y + c * YS}};
    const float uv[4][2] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int v = 0; v < 4; ++v)
    {
        tZQParticleCoordColUVZ& out = m_pVertexBuffer[m_NumVertices + v];
        out.X = corners[v][0];
        out.Y = corners[v][1];
        out.Z = screen.Z - 1.0f;
        out.Colour = colour;
        out.U = uv[v][0];
        out.V = uv[v][1];
    }
    m_NumVertices += 4;
}

void tWIISpriteEmitter::PlotAllParticles()
{
    auto* pMaterial = static_cast<tWIIMaterial*>(GetEmitAsset());
    if (m_NumVertices < 4 || pMaterial == nullptr)
        return;
    MSScreen_Set2D(true, false);
    tWIILightManager::Get().DisableLights(GX_SRC_VTX);
    pMaterial->ApplyPass(0, 0, nullptr, nullptr, false);
    // Moves the centred space to the screen's own origin: a width of 608 gives 16, so x = 16 lands
    // on 0.
    const float xOffset = static_cast<float>((640 - g_ZQScreen->Width) / 2);
    const float yOffset = static_cast<float>((480 - g_ZQScreen->Height) / 2);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    // The loop must send exactly this many vertices, each as position, colour, then texture
    // coordinate, to match the descriptors above.
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(m_NumVertices));
    for (long v = 0; v < m_NumVertices; ++v)
    {
        const tZQParticleCoordColUVZ& p = m_pVertexBuffer[v];
        GXPosition3f32(p.X - xOffset, p.Y - yOffset, p.Z);
        GXColor1u32(p.Colour);
        GXTexCoord2f32(p.U, p.V);
    }
    GXEnd();
}

void ZQParticle_Initialise()
{
    tZQForce::Initialise();
    tZQPlane::Initialise();
    tZQPolygon::Initialise();
    tWIIPointEmitter::Initialise();
    tWIISpriteEmitter::Initialise();
    tZQModelEmitter::Initialise();
}
