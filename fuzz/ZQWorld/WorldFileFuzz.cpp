// Asset files from any bytes with the scene-graph types registered: container records naming parents and objects
// (placeholders, cycles, parents that are no containers, objects of any type), culling boxes and spheres, portal
// boxes with their counts and vertices, and spline models with their knot chunks. Every container that loaded is
// then processed as a root and in the shadow pass, walked, enumerated, marked dirty and given a light list, and
// every portal box is tested from inside and outside, so that a count past the record, a cycle, or a link left
// to a freed node or object shows up under the sanitizers. The seeds are a scene in both byte orders with
// placeholders, a portal room with its door, spline models with a reference, and cyclic and odd parents.
#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "ZQWorld/ZQSplineModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldPortal.h"
#include "ZQWorld/ZQWorldVolumes.h"
#include "tests/ZQLib/ZQWorld/WorldPoolCleanUp.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>

namespace
{
zqcamera s_Camera;
// The knots are read into this, so that reading them is not left out.
volatile float g_KnotSum = 0.0f;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQTrig_Initialise();
    tZQAssetPool::RegisterAssetType(tZQLight::GetAssetType());
    tZQWorldNode_List::Initialise();
    tZQWorldAPI_BoundingBox::Initialise();
    tZQWorldAPI_BoundingSphere::Initialise();
    tZQWorldAPI_BBXPortal::Initialise();
    tHvSplineModel::Initialise();
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    ZQCamera_Initialise(&s_Camera);
    ZQCamera_SetCurrent(nullptr, &s_Camera);
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void ExerciseContainer(tZQWorldNode_List& rNode)
{
    tZQWorldNode_Base* pRoot = &rNode;
    while (pRoot->GetParent() != nullptr)
        pRoot = pRoot->GetParent();
    tZQWorldNode_List* pTop = static_cast<tZQWorldNode_List*>(pRoot);
    pTop->SetDirty();
    {
        tZQWorldNode_LightList lights(pTop);
        lights.Process(&s_Camera);
    }
    pTop->ProcessWorld(&s_Camera, false);
    rNode.ProcessWorld(&s_Camera, true);
    long count = 0;
    tZQWorldNode_List::EnumerateNodes(
        [](tZQWorldNode_List* pNode, void* pData)
        {
            ++*static_cast<long*>(pData);
            pNode->GetWorldMatrix();
            return true;
        },
        pTop, &count);
    for (tZQWorldNode_Base* p = rNode.GetFirst(); p != nullptr; p = rNode.GetNext())
        p->GetWorldMatrix();
    // Hiding and unhiding moves the node between its parent's lists.
    if (rNode.GetParent() != nullptr)
    {
        rNode.SetHidden(true);
        pTop->ProcessWorld(&s_Camera, false);
        rNode.SetHidden(false);
    }
    tZQLight::ClearLights();
}

void ExercisePortal(tZQWorldAPI_BBXPortal& rPortal)
{
    const zqvector places[] = {zqvector(0, 0, 0), zqvector(0, -500, 0), zqvector(300, -2000, 100)};
    for (const zqvector& at : places)
    {
        zqcamera camera;
        ZQCamera_Initialise(&camera);
        camera.Location = at;
        camera.Target = zqvector(at.X, at.Y + 1, at.Z);
        ZQCamera_SetCurrent(nullptr, &camera);
        for (tZQCullResult handed : {ZQCULL_UNDEFINED, ZQCULL_ONSCREEN})
            rPortal.IsVisible(handed, &camera);
    }
    ZQCamera_SetCurrent(nullptr, &s_Camera);
}

void ExerciseSplines(tHvSplineModel& rModel)
{
    tZQAssetChunkIterator<tHvSplineModel::tSpline> it(&rModel, static_cast<int32_t>(ZQAsset_FourCC("SPCH")));
    float sum = 0.0f;
    for (tHvSplineModel::tSpline* p = it.GetNext(); p != nullptr; p = it.GetNext())
        for (uint32_t k = 0; k < p->m_NumKnots; ++k)
            sum += p->m_pKnots[k].m_PosX + static_cast<float>(p->m_pKnots[k].m_Flags & 1);
    g_KnotSum = sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    Setup();
    FuzzAssetFile(
        data, size, true,
        [](tZQAsset& rAsset)
        {
            const uint32_t type = rAsset.GetTypeID();
            if (type == tZQWorldNode_List::TypeID())
                ExerciseContainer(static_cast<tZQWorldNode_List&>(rAsset));
            else if (type == tZQWorldAPI_BBXPortal::TypeID())
                ExercisePortal(static_cast<tZQWorldAPI_BBXPortal&>(rAsset));
            else if (type == tHvSplineModel::TypeID())
                ExerciseSplines(static_cast<tHvSplineModel&>(rAsset));
        },
        // Containers let go of the objects they hold, and go before them.
        [] { ReleaseContainers(); });
    return 0;
}
