// The console's avatar.
#include "ZQAvatar/WIIAvatar.h"

#include "ZODov/ZODov.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCustomModelBuilder/ZQCustomModelBuilder.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQModel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Numbers the composite groups so that their names differ. A number is used up even when the build
// that took it fails.
std::atomic<long> s_GroupCounter{0};

// Keeps the current group for a scope.
class tGroupKeeper
{
  public:
    tGroupKeeper() : m_pGroup(tZQAssetPool::GetCurrentGroup()) {}
    ~tGroupKeeper() { tZQAssetPool::SetGroup(m_pGroup); }
    // A copy would set the group back a second time, at the end of its own scope.
    tGroupKeeper(const tGroupKeeper&) = delete;
    tGroupKeeper& operator=(const tGroupKeeper&) = delete;

  private:
    tZQAssetGroup* m_pGroup;
};
} // namespace

bool tWIIAvatar::s_bInitialised = false;

tZQAsset* tWIIAvatar::tType::DoCreate(const char* pName)
{
    return new tWIIAvatar(pName);
}

tWIIAvatar::tType& tWIIAvatar::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

bool tWIIAvatar::Initialise()
{
    // Runs on every call; only the return value tells the first call from later ones.
    tZQAssetPool::RegisterAssetType(GetAssetType());
    if (s_bInitialised)
        return false;
    s_bInitialised = true;
    return true;
}

long tWIIAvatar::GetNextGroupNumber()
{
    // Only reads the counter, so a load that runs in between takes this number.
    return s_GroupCounter.load();
}

tWIIAvatar::tWIIAvatar(const char* pName)
    : tZQAvatar(pName), m_Nodes(0), m_CreationDescription(), m_pModel(nullptr), m_NumLights(0),
      m_pLights{}, m_pMatrixStack(nullptr)
{
    // Replaces the -1 defaults of the description, so an avatar that was never loaded reports user
    // 0 and index 0.
    m_CreationDescription.m_InputUser = 0;
    m_CreationDescription.m_Index = 0;
}

tWIIAvatar::~tWIIAvatar()
{
    // A virtual call from a destructor stays within this class, so this runs the Reset below,
    // which releases the model.
    Reset();
}

void tWIIAvatar::Reset()
{
    if (m_pModel != nullptr)
    {
        // Read before Release, after which the model may no longer exist. A group without a parent
        // is kept, as is one that still holds something.
        tZQAssetGroup* pGroup = m_pModel->GetGroup();
        m_pModel->Release();
        m_pModel = nullptr;
        if (pGroup != nullptr && pGroup->GetParent() != nullptr && pGroup->IsEmpty())
            pGroup->Delete(false);
    }
    m_NumLights = 0;
    m_pMatrixStack = nullptr;
    tZQAvatar::Reset();
}

void tWIIAvatar::Load(tCreationDescription* pDescription)
{
    // Drops the earlier model first, so each early return below leaves the avatar unloaded.
    Reset();
    if (pDescription == nullptr || pDescription->m_pModelNameMale == nullptr ||
        pDescription->m_pModelNameFemale == nullptr)
    {
        ZQASSERT(false, "7;On Wii you must specify a parent model name");
        return;
    }
    tZQModel* pParent = tZQModel::Find(pDescription->m_pModelNameMale);
    if (pParent == nullptr || !pParent->IsValid())
    {
        ZQASSERTF(false, ("6;Failed to find model %s", pDescription->m_pModelNameMale));
        return;
    }
    // Keeps the parent alive while the builder uses it; each way out below must give this
    // reference back.
    pParent->IncRef();

    // The parent's material is found by name in the parent's group, beside which the composite's group is made.
    tGroupKeeper keeper;
    if (pParent->GetGroup() != nullptr)
        tZQAssetPool::SetGroup(pParent->GetGroup());

    // Each step of the chain allows for null, so a parent lacking a level of detail, material,
    // effect or bitmap ends in the single check on pSourceTexture.
    tZQMaterial* pSourceMaterial = pParent->GetNumLODs() > 0 ? pParent->GetMaterial(0, 0) : nullptr;
    tZQMaterial::tEffect* pEffect = pSourceMaterial != nullptr ? pSourceMaterial->GetEffect(0) : nullptr;
    tZQBitmap* pSourceTexture = pEffect != nullptr ? pEffect->GetBitmap(0) : nullptr;
    if (pSourceTexture == nullptr)
    {
        ZQASSERTF(false, ("6;Parent model %s has no textured first material", pParent->GetName()));
        pParent->DecRef();
        return;
    }

    tZQCustomModelBuilder* pBuilder = tZQCustomModelBuilder::Create(tZODov::NORMAL, __LINE__, __FILE__);
    if (pBuilder == nullptr)
    {
        pParent->DecRef();
        return;
    }
    // params points at this array, and both are locals of Load, so they outlive the builder that
    // is deleted further down.
    uint32_t ramp[8];
    std::fill(std::begin(ramp), std::end(ramp), 0xFFFFFFFFu);
    tZQCMBTextureParameters params{};
    params.colourMap.nColours = 8;
    params.colourMap.rgbaColour = ramp;
    params.iDiffuseIndex = 0;
    pBuilder->AddTextureComponent(pSourceMaterial->GetName(), pSourceTexture,
                                  tZQCustomModelBuilder::TEX_PREFER_BAKE | tZQCustomModelBuilder::TEX_COLOUR_MAP |
                                      tZQCustomModelBuilder::TEX_DIFFUSE,
                                  &params);
    pBuilder->AddModelComponent(pParent, tZQCustomModelBuilder::MESH_CLONE | tZQCustomModelBuilder::MESH_BASE,
                                nullptr);

    // A group name holds at most 31 characters: the parent group's name gives way to the number.
    char number[32];
    // fetch_add returns the value before the increment, so the first group is "_CMB_0" and two
    // loads cannot get the same number.
    std::snprintf(number, sizeof number, "_CMB_%ld", s_GroupCounter.fetch_add(1));
    const char* pParentGroup = pParent->GetGroup() != nullptr && pParent->GetGroup()->GetParent() != nullptr
                                   ? pParent->GetGroup()->GetName()
                                   : "";
    char group[64];
    // The number is kept whole and the parent's name is cut to fit: "_CMB_12" has 7 characters,
    // which leaves 24 of the 31.
    const int room = static_cast<int>(tZQAssetName::MAX_CHARS - std::strlen(number));
    std::snprintf(group, sizeof group, "%.*s%s", room, pParentGroup, number);

    tZQModel* pComposite = nullptr;
    if (pBuilder->Update())
        pComposite = pBuilder->CreateCompositeModel(group, nullptr);
    if (pComposite != nullptr)
    {
        // The composite stays alive through its creation reference, which Reset releases.
        pComposite->DecRef();
        m_pModel = pComposite;
    }
    // The builder is finished with before the parent's reference goes back, because the parent was
    // added to it as a component.
    pBuilder->ReleaseResources();
    delete pBuilder;
    pParent->DecRef();
    if (m_pModel == nullptr)
        return;
    m_CreationDescription = *pDescription;
    // Set only once the model exists; a failed build returns above with the state Reset left.
    m_AvatarState = AvatarReady;
}

void tWIIAvatar::InitialiseAnimation(tZQAnim* pTPose)
{
    // Update places this many matrices, so it has to be set before the first Update; a null pose
    // gives 0 and nothing is placed.
    m_Nodes = pTPose != nullptr ? static_cast<int32_t>(pTPose->NumNodes()) : 0;
}

void tWIIAvatar::Update(msmatrix* pMatrixStack, tZQDisplayFrame*)
{
    if (m_pModel == nullptr || pMatrixStack == nullptr)
        return;
    const long stackSize = m_pModel->GetStackSize();
    ZQASSERTF(stackSize == m_Nodes, ("7;Model stack size doesn't match animation node count\nStackSize=%d, Nodes=%d",
                                     static_cast<int>(stackSize), static_cast<int>(m_Nodes)));
    // Only the caller's pointer is kept, for GetMatrixStackIn; the matrices are not copied and
    // must live as long as that is used.
    m_pMatrixStack = pMatrixStack;
    msmatrix scale;
    ZQMatrix_CreateIS(&scale, 10.0f, 10.0f, 10.0f);
    scale.m44[3][0] = scale.m44[3][1] = scale.m44[3][2] = 0.0f;
    scale.m44[3][3] = 1.0f;
    msmatrix world;
    // The scale is applied before the world matrix: with an identity world matrix, a node offset
    // of 0.2 comes out as 2.0.
    ZQMatrix_MultiplyLogicalOrder(&world, &scale, &m_WorldMatrix);
    world.m44[3][0] = world.m44[3][1] = world.m44[3][2] = 0.0f;
    world.m44[3][3] = 1.0f;
    msmatrix* pStack = m_pModel->GetMatrixStack();
    // Writing past the model's stack would overwrite what follows it.
    const long nodes = pStack != nullptr ? std::min(static_cast<long>(m_Nodes), stackSize) : 0;
    for (long i = 0; i < nodes; ++i)
        ZQMatrix_MultiplyLogicalOrder(&pStack[i], &pMatrixStack[i], &world);
}

void tWIIAvatar::Render(bool bFirstPass)
{
    if (m_pModel == nullptr || !m_pModel->IsValid())
        return;
    // The switch is shared by all models, so its value is saved here and put back after drawing.
    const bool bReskinning = tZQModel::GetEnableReskinning();
    tZQModel::EnableReskinning(bFirstPass);
    tZQWorldProcessAPI* pProcess = m_pModel->GetProcessAPI();
    zqcamera* pCamera = ZQCamera_GetCurrent();
    // The visibility result is also passed to Process, which is skipped altogether for a culled
    // model.
    const tZQCullResult cull = pProcess->IsVisible(ZQCULL_ONSCREEN, pCamera);
    if (cull != ZQCULL_CULLED)
        pProcess->Process(pCamera, cull);
    tZQModel::EnableReskinning(bReskinning);
    // The cast is unchecked and relies on the model being a tWIIModel.
    const tWIIModel* pWii = static_cast<const tWIIModel*>(m_pModel);
    // Refreshed on each Render, even for a culled model. With MAX_LIGHTS at 2, a model with 5
    // lights keeps the first two, and one with a single light leaves slot 1 null.
    m_NumLights = static_cast<int32_t>(std::min(pWii->GetNumLights(), MAX_LIGHTS));
    for (long i = 0; i < MAX_LIGHTS; ++i)
        m_pLights[i] = i < m_NumLights ? pWii->GetLight(i) : nullptr;
}
