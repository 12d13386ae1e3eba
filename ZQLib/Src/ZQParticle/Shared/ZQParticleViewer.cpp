// The particle viewer: the asset browser's "Display Particles" row takes over the frame loop and shows one emitter
// alone, simulated and drawn every frame, from an orbit camera or a fly camera, with its forces, planes, emit
// polygons and bounds drawn on request and the editor's menu, whose changes it writes into the emitter. It ends when
// the menu is hidden. Development build only: the release build's emitters offer no row.
#include "ZQParticle/ZQEmitter.h"

#if ZQ_DEVTOOLS

#include "ZQCamera/ZQCamera.h"
#include "ZQInput/ZQInput.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleDebug.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cmath>

using namespace ZQParticleEditor;

namespace
{
using tInput = tZQInput;

struct tViewer
{
    tZQEmitter* pEmitter = nullptr;
    zqvector Centre;
    float Max = 0.0f, Speed = 0.0f;
    zqvector Location, Lookat;
    long xAng = 0, yAng = 0;
    float Ang1 = 0.0f, Ang2 = 0.0f, Distance = 0.0f;
    long OldMode = 0;
    float AScale = 0.0f, BScale = 0.0f, OldRate = 0.0f;
    bool Link = true, WasDormant = false;
    zqcamera Camera;
    msmatrix View;
};

float A(const tZQInput::tReadData& r, long Index)
{
    return r.m_AnalogueValues[Index];
}
zqvector Cross(const zqvector& a, const zqvector& b)
{
    return zqvector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0.0f);
}
zqvector Add(const zqvector& a, const zqvector& b, float s = 1.0f)
{
    return zqvector(a.X + b.X * s, a.Y + b.Y * s, a.Z + b.Z * s, 0.0f);
}


tZQInput::tUser* User0()
{
    tZQInput* pInput = tZQInput::Get();
    return pInput != nullptr ? pInput->GetUser(0) : nullptr;
}

void ResetCamera(tViewer& v)
{
    v.Location = zqvector(v.Centre.X, v.Centre.Y - 2.0f * v.Max, v.Centre.Z, 0.0f);
    v.Lookat = v.Centre;
    v.xAng = v.yAng = 0;
    v.Ang1 = v.Ang2 = 0.0f;
    v.Distance = 2.0f * v.Max;
    v.OldMode = s_pdebug_CameraMode;
}

// The emit rate of a scale: 1 the whole pool every frame, 0 the pool over about twice the lifespan. The scale's
// constant for the lifespan is never below 0, so the rate's divisor is 1 or more whatever the emitter holds.
float RateOfScale(const tViewer& v, float Scale)
{
    const float d = 1.0f + v.BScale * (1.0f - Scale);
    return d > 0.0f ? v.AScale / d : v.AScale;
}

void FlyCamera(tViewer& v, const tZQInput::tReadData& r)
{
    float dx = 0.0f, dy = 0.0f;
    if (s_pdebug_MenuMode == 1)
    {
        dx = 20.0f * (A(r, tInput::INDEX_LEFT) - A(r, tInput::INDEX_RIGHT));
        dy = 20.0f * (A(r, tInput::INDEX_UP) - A(r, tInput::INDEX_DOWN));
    }
    const float x = 0.2f * r.m_XOffset * v.Speed;
    const float y = -0.2f * r.m_YOffset * v.Speed;
    const float z = v.Speed * (A(r, tInput::INDEX_WINGRIGHT) - A(r, tInput::INDEX_WINGLEFT));
    msmatrix yaw, pitch, ahead, yp, m;
    ZQMatrix_CreateIR(&yaw, 0, 0, static_cast<int32_t>(v.yAng));
    ZQMatrix_CreateIR(&pitch, static_cast<int32_t>(v.xAng), 0, 0);
    ZQMatrix_CreateIT(&ahead, 0.0f, 100.0f, 0.0f);
    ZQMatrix_Multiply(&yp, &yaw, &pitch);
    ZQMatrix_Multiply(&m, &yp, &ahead);
    const zqvector t(m.m44[0][3], m.m44[1][3], m.m44[2][3], 0.0f);
    const zqvector forward(t.X / 100.0f, t.Y / 100.0f, t.Z / 100.0f, 0.0f);
    const zqvector right = Cross(forward, zqvector(0.0f, 0.0f, 1.0f, 0.0f));
    const zqvector up = Cross(forward, right);
    v.Location = Add(Add(Add(v.Location, right, x), forward, z), up, y);
    v.xAng = std::clamp(v.xAng - static_cast<long>(dy), -979L, 979L);
    v.yAng += static_cast<long>(dx);
    v.Lookat = Add(v.Location, t);
}

void Start(tViewer& v, tZQEmitter* e)
{
    v.pEmitter = e;
    tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
    if (tZQInput::tUser* pUser = User0())
    {
        v.Link = pUser->GetAllowLink();
        pUser->AllowLink(false);
    }
    v.WasDormant = e->GetDormant();
    e->SetDormant(false);
    ZQCamera_Initialise(&v.Camera);
    std::fill(std::begin(s_MaxActive), std::end(s_MaxActive), 0L);
    s_SpawnControl = 0;

    const tZQCullBox& box = *e->GetCullBox();
    v.Centre = zqvector((box.m_Min.X + box.m_Max.X) * 0.5f, (box.m_Min.Y + box.m_Max.Y) * 0.5f,
                        (box.m_Min.Z + box.m_Max.Z) * 0.5f, 0.0f);
    v.Max = box.GetMaxBound();
    v.Speed = 0.2f * v.Max;
    ResetCamera(v);
    v.Camera.Location = v.Location;
    v.Camera.Target = v.Lookat;
    ZQCamera_SetCurrent(&v.View, &v.Camera);

    ZQParticleDebug_GetVars(e);
    const long forces = std::min(e->GetNumForces(), 4L), planes = std::min(e->GetNumPlanes(), 16L);
    for (long i = 0; i < forces; ++i)
    {
        const tZQForce* f = e->GetForce(i);
        s_Strength[i] = f->GetStrength();
        s_Turbulence[i] = f->GetTurbulence();
        s_TurbulenceSpeed[i] = f->GetTurbulenceSpeed();
        s_Decay[i] = f->GetDecay();
        s_Type[i] = f->GetForceType();
    }
    for (long i = 0; i < planes; ++i)
    {
        s_Friction[i] = e->GetPlane(i)->GetFriction();
        s_Elasticity[i] = e->GetPlane(i)->GetElasticity();
    }
    s_DrawBound = 2;
    Test_Particle_MenuInit(e);

    const float rate = e->GetFrameRate();
    v.AScale = static_cast<float>(e->GetNumParticles()) * rate;
    // A lifespan under half a frame would make the constant negative and a scale of 0 ask for a rate without end.
    v.BScale = std::max(0.0f, 2.0f * (e->GetLifespan() * rate - 1.0f));
    // A lifespan of one frame leaves nothing to scale, and a rate of 0 nothing to measure: the scale starts full.
    const float emitRate = e->GetEmitRate();
    s_EmitRateDisp = v.BScale > 0.0f && emitRate > 0.0f ? 1.0f - (v.AScale / emitRate - 1.0f) / v.BScale : 1.0f;
    s_EmitRate = RateOfScale(v, s_EmitRateDisp);
    v.OldRate = s_EmitRate;
}

// One frame; false when the menu has been hidden.
bool Frame(tViewer& v, const tZQInput::tReadData& r)
{
    tZQEmitter* e = v.pEmitter;
    if (s_pdebug_CameraMode != v.OldMode || (r.m_Pressed & tInput::ACTION_BUTTON5) != 0)
        ResetCamera(v);
    if (s_pdebug_MenuMode == 0)
        return false;

    if (s_pdebug_CameraMode == 0)
        ZQModelViewer::OrbitCamera(r, 1.0f, v.Speed, 2.0f * v.Max, s_pdebug_MenuMode == 1, v.Location, v.Lookat,
                                   v.Ang1, v.Ang2, v.Distance);
    else
        FlyCamera(v, r);
    v.Camera.Location = v.Location;
    v.Camera.Target = v.Lookat;
    ZQCamera_SetCurrent(&v.View, &v.Camera);

    if (s_DrawPlanes)
        for (long i = 0; i < e->GetNumPlanes(); ++i)
            ZQParticleDebug_DrawPlane(e->GetPlane(i), 2.0f * v.Max);
    if (s_DrawForces)
        for (long i = 0; i < e->GetNumForces(); ++i)
            ZQParticleDebug_DrawForce(e->GetForce(i));
    if (s_DrawEmit && e->GetEmitPolygon() != nullptr)
        ZQParticleDebug_DrawEmit(e->GetEmitPolygon());
    if (s_UpdateBound)
        e->UpdateBounds();
    long n = 0;
    for (tZQEmitter* p = e; p != nullptr && n < ZQParticleEditor::MAX_SELECTIONS; p = p->GetSpawn(), ++n)
    {
        if (s_DrawBound == 1)
            tZQModel::DrawBoundingSphere(p->GetCullSphere(), ZQMatrix_GetUnity());
        else if (s_DrawBound == 2)
            tZQModel::DrawBoundingBox(p->GetCullBox(), ZQMatrix_GetUnity(), ZQParticleDebug_BoundsColour(n));
    }

    ZQModelViewer::CreateLight();
    const tZQCullResult result = e->IsVisible(ZQCULL_ONSCREEN, ZQCamera_GetCurrent());
    if (result != ZQCULL_CULLED)
        e->Process(ZQCamera_GetCurrent(), result);

    if (s_FrameRate < 5.0f)
        s_FrameRate = 5.0f;
    if (tZQEmitter* pChosen = Test_Particle_SpawnEmitter(e, s_SpawnControl))
        ZQParticleDebug_SetVars(pChosen);
    const long forces = std::min(e->GetNumForces(), 4L), planes = std::min(e->GetNumPlanes(), 16L);
    for (long i = 0; i < forces; ++i)
    {
        tZQForce* f = e->GetForce(i);
        f->SetStrength(s_Strength[i]);
        f->SetTurbulence(s_Turbulence[i]);
        f->SetTurbulenceSpeed(s_TurbulenceSpeed[i]);
        f->SetDecay(s_Decay[i]);
        f->SetForceType(s_Type[i]);
    }
    for (long i = 0; i < planes; ++i)
    {
        e->GetPlane(i)->SetFriction(s_Friction[i]);
        e->GetPlane(i)->SetElasticity(s_Elasticity[i]);
    }
    s_EmitRate = RateOfScale(v, s_EmitRateDisp);
    if (s_EmitRate != v.OldRate)
    {
        e->SetEmitRate(s_EmitRate);
        s_Lifespan = e->GetLifespan();
        v.OldRate = s_EmitRate;
    }

    const long spawnBefore = s_SpawnControl;
    Test_Particle_Menu(e, r);
    if (s_SpawnControl != spawnBefore)
        if (tZQEmitter* pChosen = Test_Particle_SpawnEmitter(e, s_SpawnControl))
            ZQParticleDebug_GetVars(pChosen);
    tZQBinSort::SortMeshList(27);
    return true;
}

void End(tViewer& v)
{
    v.pEmitter->SetDormant(v.WasDormant);
    if (tZQInput::tUser* pUser = User0())
        pUser->AllowLink(v.Link);
    tZQBinSort::Release();
}
} // namespace

void tZQEmitter::DebugSelectAsset(tZQAssetDebugList& rList)
{
    rList.AddRow(nullptr, DisplayParticles, this, nullptr, "Display Particles");
}

tZQAssetDebugList::RetType tZQEmitter::DisplayParticles(void* pUserData)
{
    tViewer v;
    Start(v, static_cast<tZQEmitter*>(pUserData));
    for (;;)
    {
        const tZQInput::tReadData* pData = tZQViewerHooks::ReadInput();
        if (pData == nullptr || !Frame(v, *pData))
            break;
        tZQViewerHooks::EndFrame();
    }
    End(v);
    return tZQAssetDebugList::RETTYPE_NONE;
}

#else

// The release build carries no particle viewer: its emitters add no row of their own.
void tZQEmitter::DebugSelectAsset(tZQAssetDebugList& rList)
{
    tZQAssetReferenceable::DebugSelectAsset(rList);
}

#endif
