// The 3D control: construction and destruction, the content gathered by model prefix, the data-store bindings,
// linking into a screen's scene graph, visibility and copying; and its triggers, which play animations on the
// content by the control's state.
#include "MenuLib/MLControl3.h"

#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLGroupScope.h"
#include "MenuLib/Shared/MLVarText.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

msmatrix tMLControl3::m_Negate;
tZQBinSort tMLControl3::m_SortBin;
// Null until a factory is installed. Init makes the two animation controllers only when it is set,
// so code that uses them has to test for null.
tMLControl3::tAnimCtrlFactory tMLControl3::s_pAnimCtrlFactory = nullptr;
// Shared by the 3D controls and only counted up, so that each model reference made in
// AttachContent gets a name of its own.
long tMLControl3::s_SequenceNum = 0;
// One record shared by the 3D controls. Animate fills it and passes its address to the select
// function, so a receiver must copy what it wants to keep: the next event overwrites it.
tMLControl3::tEventInfo tMLControl3::s_EventInfo = {0, 0, nullptr};

// The closing null lets a reader walk the names without knowing their number.
const char* const tMLControl3::Control3XMLTags[VAR_MAX + 1] = {"Models", "Matrix", "ReplaceTexture",
                                                               "UVs",    "Origin", nullptr};

namespace
{
// Returns a new[] buffer that the caller owns and must free with delete[]. The text must not be
// null; copying n + 1 bytes brings the terminator along.
char* CopyString(const char* p)
{
    const size_t n = std::strlen(p);
    char* s = new char[n + 1];
    std::memcpy(s, p, n + 1);
    return s;
}

// Releases an attached content object: a reference of another asset goes with the next frame swaps, as what was
// drawn with it may still be in flight.
void ReleaseContentAsset(tZQAsset* pAsset)
{
    tZQAssetReferenceable* pRef = pAsset->GetAssetReferenceable();
    if (pRef != nullptr && pRef->ReferenceOf() != nullptr)
        pAsset->SafeRelease();
    else
        pAsset->DecRef();
}

// Null when the node carries no process API. ReleaseContent relies on this to tell attached
// content from the container nodes of nested 3D controls.
tZQAsset* ObjectAsset(tZQWorldNode_Base* pNode)
{
    tZQWorldProcessAPI* pAPI = pNode->GetZQWorldProcessAPI();
    return pAPI != nullptr ? pAPI->GetAsset() : nullptr;
}

tZQWorldAPI_BoundingBox* BoxOf(tZQWorldNode_List* pNode)
{
    // A null node, a node without an API and an API of another type all give null, since
    // dynamic_cast passes null through.
    return pNode != nullptr ? dynamic_cast<tZQWorldAPI_BoundingBox*>(pNode->GetZQWorldProcessAPI()) : nullptr;
}
} // namespace

// ---- class set-up ------------------------------------------------------------------------------------------------

void tMLControl3::Initialise()
{
    ZQMatrix_CreateIS(&m_Negate, 1.0f, -1.0f, -1.0f);
    // The test allows Initialise to be called again without setting up the sort bin a second time.
    if (!m_SortBin.IsInitialised())
        m_SortBin.DoInitSort(tZQModel::tMesh::GetNumSortBins(), 256, 64);
}

// Gets a list node in local space with a bounding box as its process API. Both are looked up under
// the same name and are told apart by their type ids. If the box is missing, the node is still
// returned, so BoxOf may give null later.
tZQWorldNode_List* tMLControl3::MakeNode(const char* pName)
{
    auto* pNode = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(pName, tZQWorldNode_List::TypeID(), true));
    if (pNode == nullptr)
        return nullptr;
    pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
    auto* pBox =
        static_cast<tZQWorldAPI_BoundingBox*>(tZQAssetPool::Find(pName, tZQWorldAPI_BoundingBox::TypeID(), true));
    if (pBox != nullptr)
        pNode->SetZQWorldProcessAPI(pBox, true);
    return pNode;
}

// Builds a pair of scene nodes: m_pWorldNode, named after the control, and beneath it m_pAnimNode,
// under which the content hangs. The controller pointers are set to null in the initialiser list
// because Init deletes what they hold before replacing them.
tMLControl3::tMLControl3(const char* pName, tMLStyle* pStyle)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_CONTROL3, true), m_pRender(nullptr), m_pPreMove(nullptr),
      m_InternalWidth(0.0f), m_InternalHeight(0.0f), m_InternalDepth(0.0f), m_InitialDepth(0.0f),
      m_IncludeLights(false), m_ScreenSpace(false), m_ResizeToFullScreen(false), m_SeperateWorldPlot(false),
      m_Origin(), m_pFirstModels{}, m_NumFirstModels(0), m_CurrentAnimType(0), m_NumTriggers(0), m_pDS{}, m_pVariable{},
      m_pWorldNode(nullptr), m_pAnimNode(nullptr), m_bUpdatePosition(true), m_TransformUVs(false),
      m_PositionSet(false), m_UVTransform{}, m_ScaleU(1.0f), m_ScaleV(1.0f), m_pMoveDirection{},
      m_pModelPrefix(nullptr), m_pReplaceTextureString(nullptr), m_pAnimCtrl_Container(nullptr),
      m_pAnimCtrl_Models(nullptr), m_Node(NODE_NONE)
{
    m_Materials.SetAssetBlock(0, nullptr, "", 0);
    Init(pStyle, false);
    m_pWorldNode = MakeNode(GetName());
    SetInternalSize(0.0f, 0.0f, 0.0f);
    char anim[64];
    // The buffer holds 63 characters and "Anim_" takes 5 of them, so a control name is cut after
    // 58.
    std::snprintf(anim, sizeof(anim), "Anim_%s", GetName());
    m_pAnimNode = MakeNode(anim);
    if (m_pWorldNode != nullptr && m_pAnimNode != nullptr)
        m_pWorldNode->AddChild(m_pAnimNode);
}

// Resets the hooks, the move directions and the UV transform. Recurse false leaves the base class
// out, as the constructor wants, having already passed the style to the base constructor.
void tMLControl3::Init(tMLStyle* pStyle, bool Recurse)
{
    if (Recurse)
        tMLBaseControl::Init(pStyle);
    m_pRender = nullptr;
    for (tMLBaseControl*& p : m_pMoveDirection)
        p = nullptr;
    m_pPreMove = nullptr;
    // Without a factory the present controllers stay as they are; with one, both are replaced,
    // which drops whatever they were playing.
    if (s_pAnimCtrlFactory != nullptr)
    {
        delete m_pAnimCtrl_Container;
        delete m_pAnimCtrl_Models;
        m_pAnimCtrl_Container = s_pAnimCtrlFactory();
        m_pAnimCtrl_Models = s_pAnimCtrlFactory();
    }
    m_UVTransform.Set(0.0f, 0.0f, 1.0f, 1.0f);
    m_TransformUVs = false;
}

tMLControl3::~tMLControl3()
{
    // The order matters: the controllers go first, then the content, while m_pAnimNode is still
    // there for ReleaseContent to walk, and the nodes after that. Setting the pointers to null
    // keeps ReleaseContent from calling Release on a deleted controller.
    delete m_pAnimCtrl_Container;
    delete m_pAnimCtrl_Models;
    m_pAnimCtrl_Container = nullptr;
    m_pAnimCtrl_Models = nullptr;
    SetModelPrefix(nullptr, false);
    tMLScreen* pScreen = GetScreen();
    if (m_pWorldNode != nullptr)
    {
        if (m_pAnimNode != nullptr)
        {
            if (pScreen != nullptr)
                pScreen->RemoveShadow(m_pAnimNode);
            m_pWorldNode->RemoveChild(m_pAnimNode);
            // Fetched before the node lets go of its API, because afterwards BoxOf would find
            // nothing and the box's reference could not be given back.
            tZQWorldAPI_BoundingBox* pBox = BoxOf(m_pAnimNode);
            m_pAnimNode->SetZQWorldProcessAPI(nullptr, true);
            if (pBox != nullptr)
                pBox->SafeRelease();
            m_pAnimNode->SafeRelease();
        }
        tZQWorldAPI_BoundingBox* pBox = BoxOf(m_pWorldNode);
        m_pWorldNode->SetZQWorldProcessAPI(nullptr, true);
        if (pBox != nullptr)
            pBox->SafeRelease();
        // Taken out of the parent before release, so that the screen's or the parent control's
        // node does not keep a pointer to it.
        if (tZQWorldNode_Base* pParent = m_pWorldNode->GetParent())
            pParent->RemoveChild(m_pWorldNode);
        m_pWorldNode->SafeRelease();
    }
    m_pWorldNode = nullptr;
    m_pAnimNode = nullptr;
    delete[] m_pModelPrefix;
    delete[] m_pReplaceTextureString;
    m_pModelPrefix = nullptr;
    m_pReplaceTextureString = nullptr;
    ReleaseAnims();
    // Each bound variable holds one reference on its data store, taken over from FindVar or added
    // by CopyFrom.
    for (long i = 0; i < VAR_MAX; ++i)
        if (m_pDS[i] != nullptr)
            m_pDS[i]->DecRef();
}

// Makes a bare control with no style; the settings, triggers and content are brought over by
// CopyFrom.
tMLBaseControl* tMLControl3::CreateCopy(const char* pName)
{
    return new tMLControl3(pName, nullptr);
}

tZQLocator* tMLControl3::GetLocator() const
{
    return m_pWorldNode != nullptr ? &m_pWorldNode->GetLocator() : nullptr;
}

// ---- content -----------------------------------------------------------------------------------------------------

bool tMLControl3::ReleaseContent()
{
    delete[] m_pModelPrefix;
    m_pModelPrefix = nullptr;
    bool lights = false;
    if (m_pAnimNode != nullptr)
    {
        // The children are gathered first, since removing one during the GetFirst/GetNext walk
        // would change the list being walked.
        std::vector<tZQWorldNode_Base*> children;
        for (tZQWorldNode_Base* c = m_pAnimNode->GetFirst(); c != nullptr; c = m_pAnimNode->GetNext())
            children.push_back(c);
        // The containers of nested 3D controls carry no asset and stay.
        for (tZQWorldNode_Base* c : children)
        {
            tZQAsset* pAsset = ObjectAsset(c);
            if (pAsset == nullptr)
                continue;
            // The type has to be read here, before the asset's reference is given back.
            lights |= pAsset->GetTypeID() == tZQLight::TypeID();
            m_pAnimNode->RemoveChild(c);
            // The node drops its pointer to the asset before the asset is released, so that it
            // does not refer to something already freed.
            if (auto* pList = dynamic_cast<tZQWorldNode_List*>(c))
                pList->SetZQWorldProcessAPI(nullptr, false);
            ReleaseContentAsset(pAsset);
            c->SafeRelease();
        }
    }
    m_Materials.SafeRelease();
    // These pointers hold no reference of their own, so they are cleared together with the models
    // they point to.
    for (tZQModel*& p : m_pFirstModels)
        p = nullptr;
    m_NumFirstModels = 0;
    if (m_pAnimCtrl_Models != nullptr)
        m_pAnimCtrl_Models->Release();
    return lights;
}

// Attaches one light or emitter if its name starts with the prefix, under a node that takes the
// asset's name. Returns true only when it was attached; AttachContent uses that for lights.
bool tMLControl3::AddAssetsHelper(tZQAsset* pAsset, tZQWorldProcessAPI* pAPI, long PrefixLength, const char* pPrefix)
{
    if (pAsset == nullptr || pAPI == nullptr || std::strncmp(pAsset->GetName(), pPrefix, PrefixLength) != 0)
        return false;
    auto* pNode =
        static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(pAsset->GetName(), tZQWorldNode_List::TypeID(), true));
    if (pNode == nullptr)
        return false;
    // Taken only once a node has been found, so the early returns above have nothing to give back.
    // ReleaseContent releases this reference.
    pAsset->IncRef();
    pNode->SetZQWorldProcessAPI(pAPI, true);
    if (tZQEmitter::IsAssetType(pAsset))
    {
        pNode->SetFlags(0x110);
        static_cast<tZQEmitter*>(pAsset)->SetDormant(true);
    }
    else
        pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
    // An asset with a matrix of its own starts at that place; otherwise the node's locator is left
    // as it is.
    if (pAPI->GetStack() != nullptr)
        pNode->GetLocator().SetMatrix(pAPI->GetStack(), 0);
    m_pAnimNode->AddChildAtEnd(pNode);
    return true;
}

// Replaces the content with what matches pPrefix; null or an empty text just removes it. Asking
// for the held prefix again does nothing unless Force is set. pPrefix must not point into
// m_pModelPrefix, because ReleaseContent frees that before AttachContent reads the argument.
void tMLControl3::SetModelPrefix(const char* pPrefix, bool Force)
{
    if (!Force && m_pModelPrefix != nullptr && pPrefix != nullptr && std::strcmp(m_pModelPrefix, pPrefix) == 0)
        return;
    const bool lightsWent = ReleaseContent();
    const bool lightsCame = AttachContent(pPrefix);
    // The menus' light list holds the light containers of the stacked screens, this control's among them: it must
    // not keep those that went, which are freed with the next frame swaps, and it takes those that came.
    if ((lightsWent || lightsCame) && tMenuLib::GetWorldLightList() != nullptr)
        tMenuLib::RefreshLightList();
}

// Attaches models, then lights if wanted, then emitters, and last applies the texture replacement,
// which needs the models in place. Returns whether a light was attached. Expects ReleaseContent to
// have run, as it overwrites m_pModelPrefix and appends to the first models.
bool tMLControl3::AttachContent(const char* pPrefix)
{
    if (pPrefix == nullptr || pPrefix[0] == '\0' || m_pAnimNode == nullptr)
        return false;
    // Kept as it was passed in, not in the form tZQAssetName makes of it, because SetModelPrefix
    // compares later requests with this text.
    m_pModelPrefix = CopyString(pPrefix);

    tZQAssetGroup* pGroup = GetGroup();
    // The name is given the address of pGroup and may change it, so the null test comes after this
    // line.
    tZQAssetName prefixName(pPrefix, &pGroup, false);
    if (pGroup == nullptr)
        return false;
    const char* pName = prefixName.GetName();
    const long L = static_cast<long>(std::strlen(pName));
    // The reference count of a model that no control is using: 1 when there is a loading manager,
    // otherwise 0.
    const long base = tLoadingManager::Get() != nullptr ? 1 : 0;
    const bool gallery = std::strstr(GetName(), "]gallery") != nullptr;

    // Collected before anything is attached, because the loop below can add new models to the
    // pool. References are left out: one named "Car_Ref00" also starts with "Car" and would
    // otherwise be picked up as a model in its own right.
    std::vector<tZQModel*> models;
    tZQAssetIterator<tZQModel> it(pGroup, tZQModel::TypeID(), false);
    for (tZQModel* m = it.GetNext(); m != nullptr; m = it.GetNext())
        if (std::strncmp(m->GetName(), pName, L) == 0 && !m->IsShadow() && m->ReferenceOf() == nullptr)
            models.push_back(m);
    for (tZQModel* m : models)
    {
        tZQModel* pUse = nullptr;
        // Decides between the model itself and a reference to it. With a base of 1, the first
        // control finds a count of 1, uses the model and raises it to 2; the next finds 2 and
        // makes a reference. A replacement texture forces a reference even for an unused model, so
        // that the shared original keeps its own textures.
        if (m->GetReferenceCount() > base || m_pReplaceTextureString != nullptr)
        {
            unsigned long flags = gallery || m_pReplaceTextureString != nullptr ? 1 : 0;
            if (m->GetNumMorphTargets() > 0)
                flags |= tZQModel::REF_OWN_MORPH;
            char refName[64];
            std::snprintf(refName, sizeof(refName), "%s_Ref%02ld", m->GetName(), s_SequenceNum);
            ++s_SequenceNum;
            pUse = static_cast<tZQModel*>(tZQAssetPool::Reference(refName, tZQModel::TypeID(), *m, flags));
        }
        else
        {
            m->IncRef();
            pUse = m;
        }
        if (pUse == nullptr)
            continue;
        // Only the first four models are noted here; further ones are attached all the same.
        if (m_NumFirstModels < 4)
            m_pFirstModels[m_NumFirstModels++] = pUse;
        auto* pNode =
            static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(pUse->GetName(), tZQWorldNode_List::TypeID(), true));
        if (pNode == nullptr)
        {
            // Without a node the model cannot be shown, so the reference taken above is given
            // back.
            ReleaseContentAsset(pUse);
            continue;
        }
        pNode->SetZQWorldProcessAPI(pUse, true);
        pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
        m_pAnimNode->AddChildAtEnd(pNode);
        if (pUse->GetLoadedStack() != nullptr)
            pNode->GetLocator().SetMatrix(pUse->GetLoadedStack(), 0);
    }

    // Prepares the models' controller with the first trigger that has an animation group and
    // animates models. The break stands outside the tests, so later triggers are not tried even if
    // this one yields no animation.
    for (long i = 0; i < m_NumTriggers; ++i)
    {
        const tTrigger& t = m_Triggers[i];
        if (t.m_pAnimGroups == nullptr || !t.GetAnimateModels())
            continue;
        if (m_pAnimCtrl_Models != nullptr)
            if (tZQAnim* pAnim = t.m_pAnimGroups->GetAnim(t.m_nAnimIndex))
                m_pAnimCtrl_Models->InitialiseAnimation(pAnim, m_pAnimNode, false);
        break;
    }

    bool lights = false;
    if (m_IncludeLights)
    {
        tZQAssetIterator<tZQLight> it(pGroup, tZQLight::TypeID(), false);
        // The |= calls the helper for each light. Written with || it would stop attaching after
        // the first success.
        for (tZQLight* p = it.GetNext(); p != nullptr; p = it.GetNext())
            lights |= AddAssetsHelper(p, p, L, pName);
    }
    // Point, then sprite, then model emitters.
    for (uint32_t type : {ZQAsset_FourCC("PRPT"), ZQAsset_FourCC("PRSP"), ZQAsset_FourCC("PRMD")})
    {
        tZQAssetIteratorBase emitters(pGroup, type, false);
        for (tZQAsset* p = emitters.GetNext(); p != nullptr; p = emitters.GetNext())
            AddAssetsHelper(p, p->GetProcessAPI(), L, pName);
    }

    if (m_pReplaceTextureString != nullptr)
        ReplaceTextureString(m_pReplaceTextureString, m_TransformUVs ? &m_UVTransform : nullptr);
    return lights;
}

void tMLControl3::SetIncludeLights(bool b)
{
    if (b == m_IncludeLights)
        return;
    m_IncludeLights = b;
    // The rebuild frees the held prefix: it works from a copy.
    std::vector<char> prefix;
    if (m_pModelPrefix != nullptr)
        prefix.assign(m_pModelPrefix, m_pModelPrefix + std::strlen(m_pModelPrefix) + 1);
    // Force is needed: the prefix is the same as before, and SetModelPrefix would otherwise return
    // without gathering or dropping the lights.
    SetModelPrefix(prefix.empty() ? nullptr : prefix.data(), true);
}

void tMLControl3::SetDoSeperateWorldPlot(bool b)
{
    m_SeperateWorldPlot = b;
    // A node that is not linked yet is left alone; LinkToScreen applies the flag when it attaches
    // the node.
    if (m_pWorldNode != nullptr && m_pWorldNode->GetParent() != nullptr)
        m_pWorldNode->SetHidden(b);
}

// The text is either the name of a data-store variable or a literal. A variable is only bound here
// and read later by SetTextFromData; a literal for the models, texture or UVs is applied at once.
// Whatever was bound before is released first, so null text unbinds.
void tMLControl3::SetControl3Variable(tVarName Var, const char* pText)
{
    if (Var < 0 || Var >= VAR_MAX)
        return;
    if (m_pDS[Var] != nullptr)
        m_pDS[Var]->DecRef();
    m_pDS[Var] = nullptr;
    m_pVariable[Var] = nullptr;
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    bool bound = false;
    if (pText != nullptr && FindVar(pText, &pStore, &pVar) != nullptr)
    {
        // The store's reference comes from FindVar and is kept without another IncRef; the DecRef
        // at the top of this function, or the one in the destructor, gives it back.
        m_pDS[Var] = pStore;
        m_pVariable[Var] = pVar;
        bound = true;
    }
    bool literalIdentity = false;
    if (!bound)
    {
        const char* pLiteral = pText != nullptr ? pText : "";
        switch (Var)
        {
        case VAR_MODELS:
            SetModelPrefix(pLiteral, false);
            break;
        case VAR_REPLACE_TEXTURE:
            SetReplaceTextureString(pLiteral, m_TransformUVs ? &m_UVTransform : nullptr);
            break;
        case VAR_UVS:
        {
            float l, t, r, b;
            // All four numbers must be read or the held transform stays. "0,0,0.5,1" selects the
            // left half of the texture, while "0,0,1,1" is the identity and turns the transform
            // off.
            if (std::sscanf(pLiteral, "%f,%f,%f,%f", &l, &t, &r, &b) == 4)
                m_UVTransform.Set(l, t, r, b);
            literalIdentity = m_UVTransform.TopLeft.X == 0.0f && m_UVTransform.TopLeft.Y == 0.0f &&
                              m_UVTransform.BotRight.X == 1.0f && m_UVTransform.BotRight.Y == 1.0f;
            break;
        }
        default:
            break;
        }
    }
    if (Var == VAR_UVS)
    {
        // A bound variable counts as a transform even while it holds the identity, since its value
        // may change later.
        const bool transform = !literalIdentity;
        if (m_pReplaceTextureString != nullptr)
        {
            // If a transform was on and stays on, updating the UVs is enough; switching it on or
            // off goes through the texture replacement again.
            if (transform && m_TransformUVs)
                UpdateUVs();
            else
            {
                // Passed as a copy, so that the call may replace the held string while still
                // reading its argument.
                std::vector<char> s(m_pReplaceTextureString,
                                    m_pReplaceTextureString + std::strlen(m_pReplaceTextureString) + 1);
                SetReplaceTextureString(s.data(), transform ? &m_UVTransform : nullptr);
            }
        }
        else
            m_TransformUVs = transform;
    }
}

// Reads the bound variables when forced, when the text is out of date or when the control updates
// per frame. Position and animation are brought forward on each call, whether or not the variables
// were read.
void tMLControl3::SetTextFromData(bool bForce)
{
    if (TakeTextOutOfDate())
        bForce = true;
    if (bForce || GetUpdateTextPerFrame())
    {
        using tVar = tZQVars::tVar;
        // Uses the variable and its store without testing them, so callers check both for null
        // first. The array index picks the element when the variable is an array.
        auto text = [&](tVarName n)
        { return MLVarText(m_pVariable[n], m_pDS[n]->GetValues(), static_cast<uint32_t>(GetArrayIndex())); };
        if (m_pVariable[VAR_MODELS] != nullptr && m_pDS[VAR_MODELS] != nullptr)
            SetModelPrefix(text(VAR_MODELS), false);
        if (m_pVariable[VAR_REPLACE_TEXTURE] != nullptr && m_pDS[VAR_REPLACE_TEXTURE] != nullptr)
            SetReplaceTextureString(text(VAR_REPLACE_TEXTURE), m_TransformUVs ? &m_UVTransform : nullptr);
        if (m_pVariable[VAR_MATRIX] != nullptr && m_pDS[VAR_MATRIX] != nullptr &&
            m_pVariable[VAR_MATRIX]->GetVarType() == tVar::TYPE_MATRIX44 && m_pAnimNode != nullptr)
        {
            msmatrix m;
            m_pVariable[VAR_MATRIX]->GetMSMatrix(&m, m_pDS[VAR_MATRIX]->GetValues());
            m_pAnimNode->GetLocator().SetMatrix(&m, 0);
            m_pAnimNode->SetDirty();
            // The origin is read only together with a bound matrix, and only its low 8 bits are
            // kept.
            if (m_pVariable[VAR_ORIGIN] != nullptr && m_pDS[VAR_ORIGIN] != nullptr)
                m_Origin.m_Data =
                    static_cast<uint8_t>(m_pVariable[VAR_ORIGIN]->GetInteger(m_pDS[VAR_ORIGIN]->GetValues()));
        }
        if (m_pVariable[VAR_UVS] != nullptr && m_pDS[VAR_UVS] != nullptr &&
            m_pVariable[VAR_UVS]->GetVarType() == tVar::TYPE_ZQ2DBOX)
            if (const tZQ2DBox* pBox = m_pVariable[VAR_UVS]->GetZQ2DBox(m_pDS[VAR_UVS]->GetValues()))
                if (pBox->TopLeft.X != m_UVTransform.TopLeft.X || pBox->TopLeft.Y != m_UVTransform.TopLeft.Y ||
                    pBox->BotRight.X != m_UVTransform.BotRight.X || pBox->BotRight.Y != m_UVTransform.BotRight.Y)
                {
                    m_UVTransform = *pBox;
                    if (m_TransformUVs)
                        UpdateUVs();
                    else if (m_pReplaceTextureString != nullptr)
                    {
                        std::vector<char> s(m_pReplaceTextureString,
                                            m_pReplaceTextureString + std::strlen(m_pReplaceTextureString) + 1);
                        SetReplaceTextureString(s.data(), &m_UVTransform);
                    }
                    else
                        SetReplaceTextureString(nullptr, &m_UVTransform);
                }
    }
    tMLBaseControl::SetTextFromData(bForce);
    UpdatePosition();
    // Controls made before the factory was installed have no controllers: their content plays at the plain step.
    const float speed = m_pAnimCtrl_Container != nullptr ? m_pAnimCtrl_Container->GetSpeedMultiplier() : 1.0f;
    // The container controller's speed multiplier scales the step for both controllers: 16 ms at a
    // multiplier of 0.5 advances the container and the models by 8 ms.
    Animate(tMenuLib::Get().GetTimeStepMS() * speed);
}

// Lets go only of content that came from bound variables, which SetTextFromData can read again.
// Content from literals stays, as nothing would bring it back.
void tMLControl3::ReleaseResources()
{
    if (m_pVariable[VAR_REPLACE_TEXTURE] != nullptr)
        SetReplaceTextureString("", m_TransformUVs ? &m_UVTransform : nullptr);
    if (m_pVariable[VAR_MODELS] != nullptr)
        SetModelPrefix("", false);
    if (m_pVariable[VAR_UVS] != nullptr)
    {
        std::vector<char> s;
        if (m_pReplaceTextureString != nullptr)
            s.assign(m_pReplaceTextureString, m_pReplaceTextureString + std::strlen(m_pReplaceTextureString) + 1);
        SetReplaceTextureString(s.empty() ? nullptr : s.data(), nullptr);
        // Back to the identity, so that the comparison in SetTextFromData sees a bound box of any
        // other value as changed and applies it again.
        m_UVTransform.Set(0.0f, 0.0f, 1.0f, 1.0f);
    }
    tMLBaseControl::ReleaseResources();
}

// ---- the screen's scene graph --------------------------------------------------------------------------------------

void tMLControl3::LinkToScreen(tMLScreen* pScreen)
{
    if (m_pWorldNode != nullptr && pScreen != nullptr)
    {
        tMLBaseControl* pParent3 = GetParentControl3();
        tZQWorldNode_List* pTarget =
            pParent3 != nullptr ? static_cast<tMLControl3*>(pParent3)->GetChildNode() : pScreen->GetWorldNode();
        if (pTarget != nullptr && m_pWorldNode->GetParent() != pTarget)
        {
            ZQASSERTF(m_pWorldNode->GetParent() == nullptr, ("Control3 still attached to an old screen / control"));
            if (tZQWorldNode_Base* pOld = m_pWorldNode->GetParent())
                pOld->RemoveChild(m_pWorldNode);
            pTarget->AddChildAtEnd(m_pWorldNode);
            // Only a control directly under the screen registers a shadow; UnLinkFromScreen makes
            // the matching removal.
            if (pParent3 == nullptr && m_pAnimNode != nullptr)
                pScreen->AddShadow(m_pAnimNode);
        }
        // The control shows only if it and each of its ancestors are visible and not deleted; one
        // hidden ancestor is enough to hide it.
        bool visible = true;
        for (tMLBaseControl* p = this; p != nullptr; p = p->GetParent())
            if (!p->GetVisible() || p->GetDeleted())
            {
                visible = false;
                break;
            }
        DoVisibilityChanged(visible);
        // Two separate flags: the world node's hidden state follows the separate world plot, while
        // the anim node's follows the control's visibility. Using one node for both would let
        // either setting undo the other.
        m_pWorldNode->SetHidden(m_SeperateWorldPlot);
    }
    tMLBaseControl::LinkToScreen(pScreen);
}

void tMLControl3::CheckLinkedToScrenWorldNode()
{
    if (m_pWorldNode == nullptr)
        return;
    tMLScreen* pScreen = GetScreen();
    tMLBaseControl* pParent3 = GetParentControl3();
    tZQWorldNode_List* pTarget = pParent3 != nullptr  ? static_cast<tMLControl3*>(pParent3)->GetChildNode()
                                 : pScreen != nullptr ? pScreen->GetWorldNode()
                                                      : nullptr;
    // Nothing to do if there is nowhere to attach or the node is already there. Otherwise the
    // asserts report the stray control and LinkToScreen attaches it.
    if (pTarget == nullptr || m_pWorldNode->GetParent() == pTarget)
        return;
    ZQASSERTF(false, ("If you are not in the editor please tell QJ that CheckLinkedToScrenWorldNode code is still "
                      "needed"));
    ZQASSERTF(m_pWorldNode->GetParent() == nullptr, ("Control3 still attached to an old screen / control"));
    LinkToScreen(pScreen);
}

void tMLControl3::UnLinkFromScreen()
{
    if (m_pWorldNode == nullptr)
        return;
    if (tZQWorldNode_Base* pParent = m_pWorldNode->GetParent())
    {
        // A parent without a parent is taken to be the screen's top node, which is the case in
        // which LinkToScreen added a shadow. This must be tested before RemoveChild.
        if (pParent->GetParent() == nullptr && m_pAnimNode != nullptr)
            if (tMLScreen* pScreen = GetScreen())
                pScreen->RemoveShadow(m_pAnimNode);
        pParent->RemoveChild(m_pWorldNode);
    }
    // Stays hidden while detached; LinkToScreen works out the visibility afresh.
    if (m_pAnimNode != nullptr)
        m_pAnimNode->SetHidden(true);
}

void tMLControl3::Unlink()
{
    // Runs before the base class takes the control out of its tree, because removing the shadow
    // needs GetScreen to find the screen.
    UnLinkFromScreen();
    tMLBaseControl::Unlink();
}

bool tMLControl3::AddControlAfter(tMLBaseControl* pAfter)
{
    // The base class places the control first: LinkToScreen walks the parents to find the target
    // node and the visibility. The other two insertion methods keep the same order.
    const bool r = tMLBaseControl::AddControlAfter(pAfter);
    if (pAfter != nullptr)
        LinkToScreen(pAfter->GetScreen());
    return r;
}

bool tMLControl3::AddControlBefore(tMLBaseControl* pBefore)
{
    const bool r = tMLBaseControl::AddControlBefore(pBefore);
    if (pBefore != nullptr)
        LinkToScreen(pBefore->GetScreen());
    return r;
}

bool tMLControl3::AddControlInside(tMLBaseControl* pParent)
{
    const bool r = tMLBaseControl::AddControlInside(pParent);
    if (pParent != nullptr)
        LinkToScreen(pParent->GetScreen());
    return r;
}

void tMLControl3::DoVisibilityChanged(bool Visible)
{
    // Hidden equal to Visible means that the node disagrees with the request, so SetHidden is
    // called only on a real change.
    if (m_pAnimNode != nullptr && m_pAnimNode->GetHidden() == Visible)
        m_pAnimNode->SetHidden(!Visible);
}

void tMLControl3::VisibilityChanged(bool bVisible, bool bInstant)
{
    DoVisibilityChanged(bVisible);
    tMLBaseControl::VisibilityChanged(bVisible, bInstant);
}

void tMLControl3::SetDeleted(bool b)
{
    tMLBaseControl::SetDeleted(b);
    // Clearing the deleted mark shows the content again only if the control has a parent and is
    // itself visible.
    DoVisibilityChanged(GetParent() != nullptr && GetVisible() && !b);
}

// ---- copying, sizes and the render hook ----------------------------------------------------------------------------

void tMLControl3::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    // A source of another control type has only its base part copied.
    if (pSrc == nullptr || pSrc->GetCtrlType() != CTRLTYPE_CONTROL3)
        return;
    auto* s = static_cast<tMLControl3*>(pSrc);
    m_InternalWidth = s->m_InternalWidth;
    m_InternalHeight = s->m_InternalHeight;
    m_InternalDepth = s->m_InternalDepth;
    m_InitialDepth = s->m_InitialDepth;
    // Set directly rather than through SetIncludeLights, so the content is gathered once, by
    // SetModelPrefix below.
    m_IncludeLights = s->m_IncludeLights;
    m_SeperateWorldPlot = s->m_SeperateWorldPlot;
    m_pRender = s->m_pRender;
    m_Node = s->m_Node;
    m_ScreenSpace = s->m_ScreenSpace;
    m_ResizeToFullScreen = s->m_ResizeToFullScreen;
    m_TransformUVs = s->m_TransformUVs;
    for (long i = 0; i < 4; ++i)
        m_pMoveDirection[i] = s->m_pMoveDirection[i];
    for (long i = 0; i < VAR_MAX; ++i)
    {
        // The source's store gains its reference before the old one is dropped. If both controls
        // share a store, the other order could free it in between.
        if (s->m_pDS[i] != nullptr)
            s->m_pDS[i]->IncRef();
        if (m_pDS[i] != nullptr)
            m_pDS[i]->DecRef();
        m_pDS[i] = s->m_pDS[i];
        m_pVariable[i] = s->m_pVariable[i];
    }
    m_UVTransform = s->m_UVTransform;
    if (m_pWorldNode != nullptr && s->m_pWorldNode != nullptr)
        m_pWorldNode->GetLocator() = s->m_pWorldNode->GetLocator();
    if (m_pAnimNode != nullptr && s->m_pAnimNode != nullptr)
        m_pAnimNode->GetLocator() = s->m_pAnimNode->GetLocator();
    // Comes after the locators are copied, because it may clear the anim node's, and before
    // SetModelPrefix, because AttachContent searches the triggers for an animation to prepare.
    CopyTriggers(s);
    SetModelPrefix(s->m_pModelPrefix, false);
    SetReplaceTextureString(s->m_pReplaceTextureString, m_TransformUVs ? &m_UVTransform : nullptr);
}

long tMLControl3::GetMinWidth()
{
    return m_ResizeToFullScreen ? tMLScreen::m_sScreenW : tMLBaseControl::GetMinWidth();
}

long tMLControl3::GetMinHeight(short Width)
{
    return m_ResizeToFullScreen ? tMLScreen::m_sScreenH : tMLBaseControl::GetMinHeight(Width);
}

void tMLControl3::Render(uint32_t Modulate, float HighlightAmount)
{
    // The hook can stop the normal drawing by returning false; without a hook the base class
    // draws.
    if (m_pRender == nullptr || m_pRender->Call(this, Modulate, HighlightAmount))
        tMLBaseControl::Render(Modulate, HighlightAmount);
}

// ---- triggers ------------------------------------------------------------------------------------------------------

namespace
{
// Runs parallel to TriggerBits: the same position in both arrays gives a state's name and its bit,
// so "Chec" is 16 and "On" is 64. An entry added to one needs its partner in the other.
const char* const TriggerNames[] = {"Norm", "Over", "Clic", "Disa", "Chec", "On"};
const uint32_t TriggerBits[] = {1, 2, 4, 8, 16, 64};
} // namespace

tMLControl3::tTrigger::tTrigger()
    : m_pAnimGroups(nullptr), m_nAnimIndex(0), m_NumAnims(0), m_pAnimTrees(nullptr), m_pDS(nullptr),
      m_pVariable(nullptr), m_BlendDuration(500.0f), m_Flags(FLAG_EMPTY), m_StartFrame(0.0f), m_SelectFnParam(0)
{
    SetBlendType(tMLAnimControlBase::BLEND_CONTINUOUS_SMOOTH);
}

// Copies the pointers without touching reference counts. CopyTriggers has to release the old tree
// and store beforehand and add references for the new ones afterwards.
tMLControl3::tTrigger& tMLControl3::tTrigger::operator=(const tTrigger& o)
{
    m_pAnimGroups = o.m_pAnimGroups;
    m_nAnimIndex = o.m_nAnimIndex;
    m_NumAnims = o.m_NumAnims;
    m_pAnimTrees = o.m_pAnimTrees;
    m_pDS = o.m_pDS;
    m_pVariable = o.m_pVariable;
    m_BlendDuration = o.m_BlendDuration;
    m_Flags = o.m_Flags;
    m_StartFrame = o.m_StartFrame;
    m_SelectFnParam = o.m_SelectFnParam;
    return *this;
}

// Reads a comma-separated list, so "Over,Chec" sets 2 and then 16. Case is ignored but spaces are
// not stripped. An unknown name makes the result false while the others still take effect; null
// sets nothing and counts as success.
bool tMLControl3::tTrigger::SetStates(const char* pText)
{
    if (pText == nullptr)
        return true;
    bool ok = true;
    const char* p = pText;
    while (*p != '\0')
    {
        const char* e = std::strchr(p, ',');
        const size_t n = e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p);
        char name[256];
        const size_t k = n < sizeof(name) - 1 ? n : sizeof(name) - 1;
        std::memcpy(name, p, k);
        name[k] = '\0';
        bool found = false;
        for (size_t i = 0; i < sizeof(TriggerNames) / sizeof(TriggerNames[0]); ++i)
            if (strcasecmp(name, TriggerNames[i]) == 0)
            {
                SetStates(TriggerBits[i]);
                found = true;
                break;
            }
        if (!found)
        {
            ZQASSERTF(false, ("Failed to decode '%s' as part of a state '%s'", name, pText));
            ok = false;
        }
        if (e == nullptr)
            break;
        // Steps over the comma. After a trailing comma the loop ends quietly, whereas an empty
        // entry before another name is reported as unknown.
        p = e + 1;
    }
    return ok;
}

// Binds the condition that TestTrigger checks. If the text is null or not found, both pointers
// stay null, and the trigger then fires on the control's state alone.
bool tMLControl3::tTrigger::SetVariable(const char* pText)
{
    if (m_pDS != nullptr)
        m_pDS->DecRef();
    m_pDS = nullptr;
    m_pVariable = nullptr;
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    if (pText == nullptr || FindVar(pText, &pStore, &pVar) == nullptr)
        return false;
    m_pDS = pStore;
    m_pVariable = pVar;
    return true;
}

// Splits the path at its first colon: "Menu:Intro" looks for the group "Intro" in the tree "Menu".
// What was held is released before anything is checked, so a failed lookup leaves the trigger
// without an animation, and ReleaseAnims passes null for just that effect.
bool tMLControl3::tTrigger::LookUpAnim(tMLBaseControl* pOwner, const char* pPath, bool Quiet)
{
    if (m_pAnimTrees != nullptr)
        m_pAnimTrees->DecRef();
    m_pAnimTrees = nullptr;
    m_pAnimGroups = nullptr;
    if (pPath == nullptr || pPath[0] == '\0')
    {
        if (!Quiet)
            ZQASSERTF(false, ("5^JX;Bad anim path"));
        return false;
    }
    const char* pColon = std::strchr(pPath, ':');
    if (pColon == nullptr)
    {
        ZQASSERTF(false, ("5^JX;Control3 anim path without separator char: %s", pPath));
        return false;
    }
    char tree[256];
    const size_t n =
        static_cast<size_t>(pColon - pPath) < sizeof(tree) - 1 ? static_cast<size_t>(pColon - pPath) : sizeof(tree) - 1;
    std::memcpy(tree, pPath, n);
    tree[n] = '\0';
    const char* pGroupPath = pColon + 1;

    tMLGroupScope scope;
    // The tree's name is looked up with the owner's asset group set on the pool, if the owner has
    // one.
    if (pOwner != nullptr && pOwner->GetGroup() != nullptr)
        tZQAssetPool::SetGroup(pOwner->GetGroup());
    tZQAnimTree* pTree = tZQAnimTree::Find(tree);
    bool ok = false;
    if (pTree != nullptr)
    {
        // Kept on success, where m_pAnimTrees takes it over, and given back below if the group is
        // missing or has no animation. The group gets no reference of its own, so it may be used
        // only as long as the tree is held.
        pTree->IncRef();
        tZQAnimGroup* pGroup = pTree->Get(pGroupPath, true);
        if (pGroup == nullptr && !Quiet)
            ZQASSERTF(false, ("5^JX;Anim tree \"%s\" does not contain anim group \"%s\"", tree, pGroupPath));
        if (pGroup != nullptr && pGroup->GetAnim(-1) != nullptr)
        {
            m_pAnimGroups = pGroup;
            m_pAnimTrees = pTree;
            m_NumAnims = static_cast<int32_t>(pGroup->NumAnims());
            // Starts with a random member of the group; PlayAnim may draw another later.
            m_nAnimIndex = m_NumAnims > 0 ? ZQAlgebra_Rnd(static_cast<uint32_t>(m_NumAnims)) : 0;
            ok = true;
        }
        else
            pTree->DecRef();
    }
    if (!ok && !Quiet)
        ZQASSERTF(false, ("5^JX;Failed to find animation from path. Asset: %s", tree));
    return ok;
}

bool tMLControl3::tTrigger::TestTrigger(tMLBaseControl* pOwner)
{
    // The tests must all pass: an animation is present, the bound variable holds, the transition
    // allows it, the checked state fits and the main state is among the trigger's.
    if (m_pAnimGroups == nullptr)
        return false;
    if (m_pVariable != nullptr && m_pDS != nullptr &&
        !pOwner->GetBoolVal(m_pVariable, m_pDS, GetLogic(), GetSelectFnParam(pOwner)))
        return false;
    const uint32_t S = GetStates();
    const uint32_t R = static_cast<uint32_t>(pOwner->GetRenderState());
    // 255 is a finished transition. Until then only triggers with the On state may fire, so the
    // others wait for the control to arrive.
    if ((S & STATE_ON) == 0 && pOwner->GetTransition() != 255)
        return false;
    // Bit 4 of the render state is the checked flag, and the low two bits hold the main state. A
    // trigger for "Over,Chec" therefore fails here on an unchecked control, even while that is the
    // one pointed at.
    if ((S & STATE_CHEC) != 0 && (R & 4) == 0)
        return false;
    if ((S & STATE_NOTCHECKED) != 0 && (R & 4) != 0)
        return false;
    switch (R & 3)
    {
    case MLSTATE_NORMAL:
        return (S & STATE_NORM) != 0;
    case MLSTATE_OVER:
        return (S & STATE_OVER) != 0;
    case MLSTATE_CLICKED:
        return (S & STATE_CLIC) != 0;
    default:
        return (S & STATE_DISA) != 0;
    }
}

// Reuses an empty slot before adding a new one, and returns null only when the array is full. A
// path that finds nothing still yields a trigger, but one that TestTrigger turns down because it
// has no animation group.
tMLControl3::tTrigger* tMLControl3::AddTrigger(const char* pAnimPath, long)
{
    long slot = -1;
    for (long i = 0; i < m_NumTriggers; ++i)
        if (m_Triggers[i].GetEmpty())
        {
            slot = i;
            break;
        }
    if (slot < 0)
    {
        if (m_NumTriggers >= MAX_TRIGGERS)
        {
            ZQASSERTF(false, ("Trigger overflow - trigger not added"));
            return nullptr;
        }
        slot = m_NumTriggers++;
    }
    tTrigger& t = m_Triggers[slot];
    t.LookUpAnim(this, pAnimPath, true);
    t.SetEmpty(false);
    return &t;
}

void tMLControl3::ReleaseAnims()
{
    // A null path makes LookUpAnim drop the tree and the group; the trigger's data store is not
    // touched.
    for (long i = 0; i < m_NumTriggers; ++i)
        m_Triggers[i].LookUpAnim(this, nullptr, true);
}

void tMLControl3::CopyTriggers(tMLControl3* pSrc)
{
    // Has to come before the slots are overwritten, while m_NumTriggers still counts this
    // control's own triggers; for that reason the count is copied last.
    ReleaseAnims();
    bool container = false;
    for (long i = 0; i < MAX_TRIGGERS; ++i)
    {
        tTrigger& t = m_Triggers[i];
        if (t.m_pDS != nullptr)
            t.m_pDS->DecRef();
        t = pSrc->m_Triggers[i];
        if (t.m_pDS != nullptr)
            t.m_pDS->IncRef();
        if (!t.GetEmpty() && t.m_pAnimTrees != nullptr)
        {
            t.m_pAnimTrees->IncRef();
            if (!t.GetAnimateModels())
                container = true;
        }
    }
    // If a copied trigger moves the container, the angles, position and scale that CopyFrom has
    // just put on the anim node are cleared again.
    if (container && m_pAnimNode != nullptr)
    {
        tZQLocator& l = m_pAnimNode->GetLocator();
        l.SetNoEulerAngles();
        l.SetNoPosition();
        l.SetNoScale();
    }
    m_NumTriggers = pSrc->m_NumTriggers;
}

// Pairs a controller with the node it works on. The controller may be null if no factory was
// installed, so callers test it.
void tMLControl3::ControllerFor(const tTrigger& rTrigger, tMLAnimControlBase** ppCtrl, tZQWorldNode_List** ppRoot) const
{
    if (rTrigger.GetAnimateModels())
    {
        *ppCtrl = m_pAnimCtrl_Models;
        *ppRoot = m_pAnimNode;
    }
    else
    {
        *ppCtrl = m_pAnimCtrl_Container;
        *ppRoot = m_pWorldNode;
    }
}

// Animate calls this on each step for a trigger that passes, so it has to cope with an animation
// that is already playing.
void tMLControl3::PlayAnim(long Index)
{
    ZQASSERTF(Index >= 0 && Index < m_NumTriggers, ("5^JX;Invalid animation index"));
    if (Index < 0 || Index >= m_NumTriggers)
        return;
    tTrigger& t = m_Triggers[Index];
    tMLAnimControlBase* pCtrl = nullptr;
    tZQWorldNode_List* pRoot = nullptr;
    ControllerFor(t, &pCtrl, &pRoot);
    if (pCtrl != nullptr && t.m_pAnimGroups != nullptr)
    {
        tZQAnim* pAnim = t.m_pAnimGroups->GetAnim(t.m_nAnimIndex);
        ZQASSERTF(pAnim != nullptr, ("9;anim group should allways contain an animation"));
        if (pAnim != nullptr)
        {
            // Draws again only if the group has several animations and the current one is no
            // longer queued. A running animation is thus not exchanged on each step, and the next
            // start can bring a different member of the group.
            if (!(t.m_pAnimGroups->NumAnims() == 1 || pCtrl->IsAnimInQueue(pAnim)))
            {
                t.m_nAnimIndex = ZQAlgebra_Rnd(static_cast<uint32_t>(t.m_pAnimGroups->NumAnims()));
                pAnim = t.m_pAnimGroups->GetAnim(t.m_nAnimIndex);
            }
            if (pAnim != nullptr)
                pCtrl->SetAnim(pAnim, pRoot, !t.GetAnimateModels(), t.m_StartFrame, t.GetBlendType(),
                               t.GetBlendDuration(), t.m_NumAnims, t.m_pAnimGroups, 30.0f, 4);
        }
    }
    // Recorded even if nothing could be played; Animate hands it to the select function. When
    // several triggers pass in one step, the last one stays recorded.
    m_CurrentAnimType = static_cast<int32_t>(Index);
}

// Tests the triggers, advances both controllers, and then reports finished animations and event
// triggers through the select function. The events are read after the advance, so they belong to
// this step.
void tMLControl3::Animate(float Milliseconds)
{
    bool containerDriven = false;
    for (long i = 0; i < m_NumTriggers; ++i)
    {
        tTrigger& t = m_Triggers[i];
        if (!t.TestTrigger(this))
            continue;
        if ((t.GetStates() & tTrigger::STATE_ON) == 0)
            PlayAnim(i);
        else
        {
            // An On trigger follows the transition value instead of time. At 254 the flag is
            // cleared and the frame set; at 255 the frame is set once more and the flag raised;
            // from then on the block is skipped until the transition drops below 255 again.
            if (GetTransition() < 255)
                SetTransitionComplete(false);
            if (!GetTransitionComplete() && t.m_pAnimGroups != nullptr)
            {
                tMLAnimControlBase* pCtrl = nullptr;
                tZQWorldNode_List* pRoot = nullptr;
                ControllerFor(t, &pCtrl, &pRoot);
                if (pCtrl != nullptr)
                {
                    tZQAnim* pAnim = t.m_pAnimGroups->GetAnim(t.m_nAnimIndex);
                    ZQASSERTF(pAnim != nullptr, ("9;anim group should allways contain an animation"));
                    if (pAnim != nullptr)
                    {
                        // The controller must know the animation and its root before a frame can
                        // be set on it.
                        if (!pCtrl->IsInitialised())
                            pCtrl->InitialiseAnimation(pAnim, pRoot, !t.GetAnimateModels());
                        pCtrl->SetTransitionFrame(pAnim, GetTransition());
                    }
                }
                if (GetTransition() == 255)
                    SetTransitionComplete(true);
            }
        }
        if (!t.GetAnimateModels())
            containerDriven = true;
    }
    // The container was animated earlier, but no trigger that passed in this step drives it, so it
    // is switched to the unity animation instead of being left with the old one.
    if (m_pAnimCtrl_Container != nullptr && m_pAnimCtrl_Container->IsInitialised() && !containerDriven)
        m_pAnimCtrl_Container->SetUnityAnimation(true);

    // Bit 1 stands for the container and bit 2 for the models, so 3 means that both are complete.
    // The receiver gets this number in a pointer argument and must not follow it.
    long complete = 0;
    if (m_pAnimCtrl_Container != nullptr)
    {
        m_pAnimCtrl_Container->Animate(m_pWorldNode, Milliseconds);
        if (m_pAnimCtrl_Container->IsComplete())
            complete |= 1;
    }
    if (m_pAnimCtrl_Models != nullptr)
    {
        m_pAnimCtrl_Models->Animate(m_pWorldNode, Milliseconds);
        if (m_pAnimCtrl_Models->IsComplete())
            complete |= 2;
    }
    // The mask travels in place of the other control, as the select functions expect it.
    if (complete != 0)
        CallSelectFn(m_CurrentAnimType, reinterpret_cast<tMLBaseControl*>(static_cast<intptr_t>(complete)),
                     ACTION_ANIMCOMPLETE);

    // Goes through the triggers whether or not they passed above, since an animation started
    // earlier can still reach an event.
    for (long i = 0; i < m_NumTriggers; ++i)
    {
        tTrigger& t = m_Triggers[i];
        if (t.m_pAnimGroups == nullptr)
            continue;
        tZQAnim* pAnim = t.m_pAnimGroups->GetAnim(t.m_nAnimIndex);
        tMLAnimControlBase* pCtrl = nullptr;
        tZQWorldNode_List* pRoot = nullptr;
        ControllerFor(t, &pCtrl, &pRoot);
        if (pAnim == nullptr || pCtrl == nullptr)
            continue;
        for (long e = 0; e < pAnim->GetNumEventTracks(); ++e)
        {
            const long index = pCtrl->GetEventTriggered(e);
            if (index == -1)
                continue;
            // This names the trigger that owns the animation, which may differ from
            // m_CurrentAnimType, the first argument of the call below.
            s_EventInfo.m_TriggerIndex = static_cast<int32_t>(i);
            s_EventInfo.m_EventIndex = static_cast<int32_t>(index);
            const tZQAnimEventTrack* pTrack = pAnim->GetEventTrack(e);
            s_EventInfo.m_pEventTrackName = pTrack != nullptr ? pTrack->GetName() : nullptr;
            CallSelectFn(m_CurrentAnimType, reinterpret_cast<tMLBaseControl*>(&s_EventInfo), ACTION_ANIMEVENTTRIGGER);
        }
    }
}
