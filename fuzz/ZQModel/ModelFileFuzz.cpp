// Asset files from any bytes with the model, skeleton and material types registered: model headers of every
// version with instancing and pre-built stacks, LOD, mesh, vertex-data, weights, info and R-tree chunks, skeletons
// and references. Vertex data is converted and meshes build their display lists as they load. Every model that
// loaded is then asked for LODs at several distances, processed into a sort-bin set that is sorted and drawn, given
// collision data from its meshes' boxes, has its vertices addressed, its format lists built and its morphs applied
// (into the skins' input vertices for a skinned model), and is referenced with the flags that share or copy its
// chunks, so that a count past the payload, a table indexed out of range or a shared array freed twice shows up under
// the sanitizers.
#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQSkeleton.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>

namespace
{
zqcamera s_Camera;
tZQBinSort s_Bins;

class tDrawCounter : public tZQSortBinAPI
{
  public:
    void ProcessSortBin(void*, long) override { ++m_Drawn; }
    long GetHighOrderSort(void*, int16_t& rHigh) override { return rHigh = 0; }
    long m_Drawn = 0;
};

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    tZQModel::Initialise();
    tWIIMaterial::Initialise();
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    ZQCamera_Initialise(&s_Camera);
    ZQCamera_UpdateMatrices(&s_Camera);
    ZQCamera_SetCurrent(nullptr, &s_Camera);
    tZQBinSort::SetSortBin(&s_Bins);
    tZQBinSort::InitSort(5, 256, 64);
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void Exercise(tZQModel& rModel)
{
    for (float distance : {0.0f, 150.0f, 600.0f, 1.0e6f})
        rModel.GetRequiredLOD(distance);
    for (long bin = 0; bin < 5; ++bin)
    {
        for (long lod = 0; lod < rModel.GetNumLODs(); ++lod)
            for (long m = 0; m < rModel.GetNumMeshes(lod); ++m)
                rModel.GetLOD(lod)->GetMesh(m)->SetSortBin(bin);
        rModel.Process(&s_Camera, ZQCULL_ONSCREEN);
        rModel.IsVisible(ZQCULL_ONSCREEN, &s_Camera);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }
    // What the plot queued is drawn in the same frame, as the frame's sorting draws every queued mesh: nothing may
    // stay queued past the model.
    rModel.PlotModel(nullptr, 0, nullptr);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    rModel.GetNumMeshes(-1);
    rModel.GetMaterial(0, 99);

    // Collision from each LOD 0 mesh's box corners, as a strip.
    if (rModel.GetNumLODs() > 0 && rModel.IsValid())
    {
        const uint32_t flags =
            rModel.GetModelFlags() | tZQModel::MODELFLAG_COLLISION | tZQModel::MODELFLAG_COLLISION_EDGES;
        tZQModel::tLOD* pLOD = rModel.GetLOD(0);
        for (long m = 0; m < pLOD->GetNumMeshes(); ++m)
        {
            tZQModel::tMesh* pMesh = pLOD->GetMesh(m);
            if (pMesh == nullptr || pMesh->ReferenceOf() != nullptr)
                continue;
            pMesh->CollisionInit(flags);
            pMesh->CollisionPrimInit(0, m % 3);
            const tZQCullBox& b = pMesh->GetBounds();
            for (int k = 0; k < 8; ++k)
            {
                const zqvector p(k & 1 ? b.m_Max.X : b.m_Min.X, k & 2 ? b.m_Max.Y : b.m_Min.Y,
                                 k & 4 ? b.m_Max.Z : b.m_Min.Z);
                pMesh->CollisionAddPoint(&p, (k & 1) != 0);
            }
            pMesh->CollisionEnd();
        }
        rModel.SetModelFlags(flags);
        rModel.CollisionInit();
    }
    tZQAssetChunkIterator<tZQModel::tData> data(&rModel, tZQModel::tData::TypeID());
    for (tZQModel::tData* p = data.GetNext(); p != nullptr; p = data.GetNext())
    {
        p->GetMix();
        // Every base vertex and delta point of every stream, as the meshes and the morph address them.
        auto* pWii = static_cast<tWIIModel::tData*>(p);
        for (long s = 0; s < 5; ++s)
            for (long i = 0; i < pWii->GetNumPoints() + pWii->GetNumMorphPoints(); i += 7)
                pWii->GetData(s, 0, i);
    }
    // The meshes' vertex-format lists, and the morph with weights, keys and all weights cleared.
    tZQAssetChunkIterator<tZQModel::tMesh> meshes(&rModel, tZQModel::tMesh::TypeID());
    for (tZQModel::tMesh* p = meshes.GetNext(); p != nullptr; p = meshes.GetNext())
        static_cast<tWIIModel::tMesh*>(p)->BuildFormatDL();
    tWIIModel& rWii = static_cast<tWIIModel&>(rModel);
    if (rWii.GetNumMorphTargets() > 0 && rWii.GetNumMorphTargets() <= 64)
    {
        float weights[64];
        for (int round = 0; round < 3; ++round)
        {
            for (long i = 0; i < 64; ++i)
                weights[i] = round == 2 ? 0.0f : 0.25f * static_cast<float>((i + round) % 5) - 0.5f;
            if (rWii.GetMorphType() == 1)
                rWii.Morph(weights);
            rWii.KeyFrameMorph(round, 3 - round, 0.25f * static_cast<float>(round));
            // A skinned model's morph goes into its skins' input vertices; the stream switches say which streams.
            rWii.EnableMorphingStream(round + 1, round != 1);
            for (long lod = 0; lod < rWii.GetNumLODs(); ++lod)
            {
                rWii.ApplyMorph(lod);
                rWii.ApplyKeyFrameMorph(lod);
            }
        }
    }
    tZQAssetChunkIterator<tZQModel::tWeight> weights(&rModel, tZQModel::tWeight::TypeID());
    for (tZQModel::tWeight* p = weights.GetNext(); p != nullptr; p = weights.GetNext())
        for (long v = 0; v < p->GetNumVerts(); ++v)
            p->GetVertWeight(v);

    if (!rModel.IsValid())
        return;
    for (unsigned long flags : {0x00ul, 0x02ul, 0x04ul, 0x10ul, 0x81ul})
        if (tZQAsset* pRef = tZQAssetPool::Reference(nullptr, tZQModel::TypeID(), rModel, flags))
        {
            static_cast<tZQModel*>(pRef)->GetRequiredLOD(100.0f);
            static_cast<tZQModel*>(pRef)->Process(&s_Camera, ZQCULL_ONSCREEN);
            tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
            pRef->Release();
        }
}

void Exercise(tZQSkeleton& rSkeleton)
{
    for (long b = 0; b < rSkeleton.GetNumBones(); ++b)
    {
        rSkeleton.GetInvBone(b);
        rSkeleton.GetBoneName(b);
        rSkeleton.GetParent(b);
    }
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
            if (rAsset.GetTypeID() == tZQModel::TypeID())
                Exercise(static_cast<tZQModel&>(rAsset));
            else if (rAsset.GetTypeID() == tZQSkeleton::TypeID())
                Exercise(static_cast<tZQSkeleton&>(rAsset));
        },
        // Models before the skeletons and materials they hold.
        [] { ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQModel::TypeID(); }); });
    return 0;
}
