/*
 * Keeps the scene graph, in which containers place, cull and render objects. A container holds its
 * children on three lists (inheriting visibility, not inheriting, hidden) and draws at most one
 * object through its process API, with a shared null object standing in when there is none.
 * Loading applies the base record, joins the named parent and then binds the object. Process
 * brings the world matrix up to date, runs the children that do not inherit, settles the
 * container's own visibility and, unless culled, goes on to the inheriting children and the
 * object. World matrices are recalculated on demand, guided by a dirty flag and stamps from one
 * shared counter. The light list gathers light containers so that their objects are processed
 * apart from that walk.
 */
#include "ZQWorld/ZQWorldNode.h"

#include "Platform/OS/OS.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>

// One instance serves all containers without an object, so nothing that belongs to a single
// container may be kept in it.
tNullNodeAPI CNullNodeAPI;

// Shared by all nodes: a recalculated matrix takes the next value as its stamp, which makes the
// stamps of parent and child comparable.
uint32_t tZQWorldNode_Base::m_UpdateCounter = 0;
bool tZQWorldNode_Base::m_RenderingShadows = false;

namespace
{
void SetIdentity(msmatrix* pMatrix)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pMatrix->m44[r][c] = r == c ? 1.0f : 0.0f;
}

// What a container without a world matrix answers; rewritten on every use, so a caller that writes it harms none.
msmatrix s_Identity;

msmatrix* Identity()
{
    SetIdentity(&s_Identity);
    return &s_Identity;
}

// The newest record version this program reads.
constexpr long WORLD_VERSION = 1;
} // namespace

tNullNodeAPI::tNullNodeAPI()
{
    SetIdentity(&m_Matrix);
}

// ---- Nodes -----------------------------------------------------------------------------------------------------

tZQWorldNode_Base::tZQWorldNode_Base(const char* pName)
    : tZQAsset(pName), m_AnonymousData(nullptr), m_LastUpdate(0), m_Dirty(true), m_pParent(nullptr), m_Flags(0),
      m_Visibility(ZQCULL_UNDEFINED)
{
}

tZQWorldNode_Base::~tZQWorldNode_Base()
{
    // A parent must not keep a link to a node that is gone.
    if (m_AnonymousData != nullptr && m_pParent != nullptr)
        m_pParent->RemoveChild(this);
    else if (m_AnonymousData != nullptr)
    {
        // The node is linked but has no parent to ask, so it unlinks and frees the link itself, as
        // RemoveChild would have done.
        m_AnonymousData->UnLinkNodeFwd();
        delete m_AnonymousData;
        m_AnonymousData = nullptr;
    }
}

bool tZQWorldNode_Base::CheckVersion(const char* pName, long Version)
{
    if (Version <= WORLD_VERSION && Version >= 0)
        return true;
    ZQASSERTF(false, ("World asset version number %d unrecognised", static_cast<int>(Version)));
    tZQAssetErr::Set("world record of an unknown version");
    (void)pName;
    return false;
}

// Only reads and changes nothing in the node. A container can therefore read the rest of its own
// record before anything is applied, and a short record does not leave a half-loaded node attached
// to a parent.
bool tZQWorldNode_Base::ReadBaseRecord(tZQAssetFile& File, tBaseRecord& rRecord)
{
    return File.Get32(&rRecord.Flags) && File.Get32s(rRecord.Matrix, 16) && File.Get32(&rRecord.ParentType) &&
           File.GetStringRounded(rRecord.ParentName, sizeof rRecord.ParentName);
}

void tZQWorldNode_Base::ApplyBaseRecord(const tBaseRecord& rRecord)
{
    // The flags go in first, so the node already has them when it joins a parent's list below.
    m_Flags = rRecord.Flags;
    msmatrix local;
    // The sixteen floats are stored row by row: number 6 goes to row 1, column 2.
    for (int k = 0; k < 16; ++k)
        local.m44[k / 4][k % 4] = rRecord.Matrix[k];
    m_Locator.SetMatrix(&local, 0);
    m_Dirty = true;
    // A parent type of 0 means that the record names no parent, and the node stays a root.
    if (rRecord.ParentType == 0)
        return;
    tZQAsset* pFound = tZQAssetPool::Find(rRecord.ParentName, rRecord.ParentType, true);
    if (pFound == nullptr)
        return;
    // Only a node can hold children; any other asset of that name is no parent.
    tZQWorldNode_Base* pParent = dynamic_cast<tZQWorldNode_Base*>(pFound);
    if (pParent != nullptr)
        pParent->AddChild(this);
    else
    {
        ZQASSERTF(false,
                  ("World node <%s> names <%s> as its parent, which is not a container", GetName(), pFound->GetName()));
    }
    // The search's reference is given back whether or not the node was attached. The child holds
    // just a plain pointer to its parent, which the container's destructor clears.
    pFound->DecRef();
}

bool tZQWorldNode_Base::StartLoad(tZQAssetFile& File, long, long Version)
{
    if (!CheckVersion(GetName(), Version))
        return false;
    tBaseRecord record;
    if (!ReadBaseRecord(File, record))
    {
        tZQAssetErr::Set("world record too short");
        return false;
    }
    ApplyBaseRecord(record);
    return true;
}

void tZQWorldNode_Base::SetHidden(bool Hidden)
{
    if (Hidden)
        m_Flags |= FLAG_HIDDEN;
    else
        m_Flags &= ~static_cast<uint32_t>(FLAG_HIDDEN);
}

// The low five bits are replaced, while higher bits are only added and cannot be cleared this way:
// 0x103 with Flags 0x204 becomes 0x304.
void tZQWorldNode_Base::SetFlags(unsigned long Flags)
{
    m_Flags = (m_Flags & ~0x1Fu) | static_cast<uint32_t>(Flags);
}

// Starts a walk at this node. FLAG_INHERITS is off for the node while Process runs, and the low
// five bits are put back afterwards, so changes made to them during the walk are lost while
// changes to higher bits stay. The shadow state is saved and restored, which lets one walk run
// inside another.
void tZQWorldNode_Base::ProcessWorld(zqcamera* pCamera, bool ShadowPass)
{
    const bool shadows = m_RenderingShadows;
    m_RenderingShadows = ShadowPass;
    const uint32_t low = m_Flags & 0x1F;
    m_Flags = (m_Flags & ~0x1Fu) | (low & ~static_cast<uint32_t>(FLAG_INHERITS));
    Process(pCamera);
    m_Flags = (m_Flags & ~0x1Fu) | low;
    m_RenderingShadows = shadows;
}

// ---- Containers ------------------------------------------------------------------------------------------------

tZQAsset* tZQWorldNode_List::tType::DoCreate(const char* pName)
{
    tZQWorldNode_List* pNode = new tZQWorldNode_List(pName);
    pNode->SetZQWorldProcessAPI(&CNullNodeAPI, true);
    // The null object's matrix is shared, so anything written there earlier is put back to
    // identity.
    SetIdentity(&CNullNodeAPI.m_Matrix);
    return pNode;
}

tZQWorldNode_List::tType& tZQWorldNode_List::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQWorldNode_List::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQWorldNode_List::tZQWorldNode_List(const char* pName)
    : tZQWorldNode_Base(pName), m_ObjectToRender(nullptr), m_ListNo(0), m_FlagsWNList(0), m_pLastItem(nullptr),
      m_pWorldMatrix(nullptr), m_pObjectAsset(nullptr)
{
    // GetFirst and GetNext step through these lists by index, from LIST_INHERIT up to LIST_HIDDEN,
    // so those two must remain the lowest and the highest index.
    m_pList[LIST_INHERIT] = &m_InheritVisibilityChild;
    m_pList[LIST_NOINHERIT] = &m_NOInheritVisibilityChild;
    m_pList[LIST_HIDDEN] = &m_HiddenChild;
}

// Children are detached, not deleted. Clearing their link and parent pointers keeps their own
// destructors from reaching back into this container.
tZQWorldNode_List::~tZQWorldNode_List()
{
    for (tLink* pHead : m_pList)
    {
        while (tLink* pLink = pHead->GetNext())
        {
            pLink->UnLinkNodeFwd();
            tZQWorldNode_Base* pChild = pLink->m_Data;
            pChild->GetAnonymousData() = nullptr;
            *pChild->GetpParent() = nullptr;
            delete pLink;
        }
    }
    // Frees a matrix the container owns and releases the object it holds; passing true keeps a new
    // matrix from being allocated.
    SetZQWorldProcessAPI(nullptr, true);
}

bool tZQWorldNode_List::StartLoad(tZQAssetFile& File, long, long Version)
{
    if (!CheckVersion(GetName(), Version))
        return false;
    tBaseRecord record;
    uint32_t objectType = 0;
    char objectName[128];
    if (!ReadBaseRecord(File, record) || !File.Get32(&objectType) ||
        !File.GetStringRounded(objectName, sizeof objectName))
    {
        ZQASSERTF(false, ("Container '%s' ends before its record does", GetName()));
        tZQAssetErr::Set("container record too short");
        return false;
    }
    // The node joins its parent before its object is looked up, so it stays in the graph, with its
    // children, even if the object turns out to be missing.
    ApplyBaseRecord(record);

    if (objectType == ZQAsset_FourCC("NULL"))
    {
        SetZQWorldProcessAPI(&CNullNodeAPI, true);
        return true;
    }
    // A successful find brings a reference with it. Each path below must either give it back or
    // keep it in m_pObjectAsset.
    tZQAsset* pAsset = tZQAssetPool::Find(objectName, objectType, true);
    // Containers are the graph's nodes, not objects: one rendering another would share its object and, holding
    // each other, neither could ever be freed, or each would free the other.
    if (pAsset != nullptr && dynamic_cast<tZQWorldNode_Base*>(pAsset) != nullptr)
    {
#if ZQ_DEVTOOLS
        ZQASSERTF(false, ("Container <%s> names the container <%s> as its object", GetName(), objectName));
#else
        OSReport("Container <%s> names the container <%s> as its object\n", GetName(), objectName);
#endif
        pAsset->DecRef();
        SetZQWorldProcessAPI(&CNullNodeAPI, true);
        return true;
    }
    // Null both when the asset was not found and when it has no process API; the two cases are
    // handled alike.
    tZQWorldProcessAPI* pAPI = pAsset != nullptr ? pAsset->GetProcessAPI() : nullptr;
    if (pAPI == nullptr)
    {
        // A scene whose object is missing still shows the rest: the container renders nothing.
#if ZQ_DEVTOOLS
        ZQASSERTF(false, ("Cannot get a Process API from %s, as that asset has not been loaded yet!", objectName));
#else
        OSReport("Cannot get a Process API from %s, as that asset has not been loaded yet!\n", objectName);
#endif
        if (pAsset != nullptr)
            pAsset->DecRef();
        SetZQWorldProcessAPI(&CNullNodeAPI, true);
        return true;
    }
    // Must come before m_pObjectAsset is set, because this call releases whatever asset is held
    // there. In the other order it would drop the reference just taken.
    SetZQWorldProcessAPI(pAPI, true);
    // The find's reference is kept while the container renders the object.
    m_pObjectAsset = pAsset;
    // The start of the object's stack now serves as this container's world matrix. The zeros do
    // not last: the call above marked the container dirty, so the next GetWorldMatrix calculates
    // it.
    if (pAPI->GetStackSize() > 0 && pAPI->GetStack() != nullptr)
        std::memset(pAPI->GetStack(), 0, sizeof(msmatrix));
    return true;
}

// With UpdateMatrixStack the world matrix is borrowed from the object's stack. Without it the
// container allocates its own and sets bit 0 of m_FlagsWNList, which is what decides whether the
// matrix is deleted on the next change. The held asset is released here too, so a caller that
// wants to keep the new object alive sets m_pObjectAsset afterwards.
void tZQWorldNode_List::SetZQWorldProcessAPI(tZQWorldProcessAPI* pAPI, bool UpdateMatrixStack)
{
    m_ObjectToRender = pAPI;
    tZQAsset* pHeld = m_pObjectAsset;
    m_pObjectAsset = nullptr;
    if (m_FlagsWNList & 1)
    {
        delete m_pWorldMatrix;
        m_FlagsWNList &= static_cast<uint8_t>(~1u);
    }
    m_pWorldMatrix = nullptr;
    if (UpdateMatrixStack)
        m_pWorldMatrix = pAPI != nullptr ? pAPI->GetStack() : nullptr;
    else
    {
        m_pWorldMatrix = new msmatrix;
        SetIdentity(m_pWorldMatrix);
        m_FlagsWNList |= 1;
    }
    m_Dirty = true;
    // Last, once the container is consistent: letting go may free the asset.
    if (pHeld != nullptr)
        pHeld->DecRef();
}

tZQCullResult tZQWorldNode_List::IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera)
{
    // A container without an object renders nothing and is tested as the null object is.
    if (m_ObjectToRender == nullptr)
        return CNullNodeAPI.IsVisible(ParentCullState, pCamera);
    return m_ObjectToRender->IsVisible(ParentCullState, pCamera);
}

void tZQWorldNode_List::DoAddChild(tZQWorldNode_Base* pChild, bool AtEnd)
{
    if (pChild == nullptr)
        return;
    // A node has one link and so one parent. To move it, remove it from the old parent first;
    // otherwise it stays where it is.
    if (pChild->GetAnonymousData() != nullptr)
    {
        tZQWorldNode_Base* pOld = pChild->GetParent();
        ZQASSERTF(false,
                  ("Error Connecting Node:\nAttaching <%s> to <%s>,\n Node <%s> Is already attached to node <%s>",
                   pChild->GetName(), GetName(), pChild->GetName(), pOld != nullptr ? pOld->GetName() : ""));
        (void)pOld;
        return;
    }
    // A cycle would make every walk of the graph endless: it is refused.
    for (tZQWorldNode_Base* p = this; p != nullptr; p = p->GetParent())
    {
        // The walk begins at this container, so attaching a node to itself is caught at the first
        // step. If A holds B, adding A to B passes B, reaches A and stops.
        if (p == pChild)
        {
            ZQASSERTF(false, ("Node <%s> has itself as an ancestor", pChild->GetName()));
            return;
        }
    }
    tLink* pLink = new tLink;
    pLink->m_Data = pChild;
    pChild->GetAnonymousData() = pLink;
    *pChild->GetpParent() = this;
    tLink* pHead = m_pList[pChild->GetVisibilityInheritance() != 0 ? LIST_INHERIT : LIST_NOINHERIT];
    // Adding at the end walks the whole list, while adding at the front takes the same time for
    // any length.
    if (AtEnd)
        pLink->LinkNodeAfter(pHead->ScanToEnd());
    else
        pLink->LinkNodeAfter(pHead);
}

void tZQWorldNode_List::RemoveChild(tZQWorldNode_Base* pChild)
{
    if (pChild == nullptr || pChild->GetAnonymousData() == nullptr)
        return;
    tLink* pLink = pChild->GetAnonymousData();
    // The link is about to be freed. If a GetFirst/GetNext walk stands on it, the walk ends, since
    // GetNext answers null without a current link.
    if (m_pLastItem == pLink)
        m_pLastItem = nullptr;
    pLink->UnLinkNodeFwd();
    delete pLink;
    pChild->GetAnonymousData() = nullptr;
    *pChild->GetpParent() = nullptr;
}

// Moves the existing link to the hidden list, so the child keeps its parent. It does nothing if
// the hidden flag is already set, so it has to be called before the flag changes.
void tZQWorldNode_List::HideChild(tZQWorldNode_Base* pChild)
{
    if (pChild == nullptr || pChild->GetAnonymousData() == nullptr || pChild->GetHidden())
        return;
    tLink* pLink = pChild->GetAnonymousData();
    pLink->UnLinkNodeFwd();
    pLink->LinkNodeAfter(&m_HiddenChild);
}

void tZQWorldNode_List::UnHideChild(tZQWorldNode_Base* pChild)
{
    if (pChild == nullptr || pChild->GetAnonymousData() == nullptr || !pChild->GetHidden())
        return;
    tLink* pLink = pChild->GetAnonymousData();
    pLink->UnLinkNodeFwd();
    // The child returns to the front of its list, not to the place it had before it was hidden.
    pLink->LinkNodeAfter(m_pList[(pChild->GetFlags() & FLAG_INHERITS) != 0 ? LIST_INHERIT : LIST_NOINHERIT]);
}

// The parent moves the link first and the flag follows. HideChild and UnHideChild test the old
// flag, and setting it earlier would make them return without moving anything.
void tZQWorldNode_List::SetHidden(bool Hidden)
{
    if (m_pParent != nullptr)
    {
        if (Hidden)
            m_pParent->HideChild(this);
        else
            m_pParent->UnHideChild(this);
    }
    tZQWorldNode_Base::SetHidden(Hidden);
}

// Starts a walk over the children, hidden ones included. The position is kept in the container, so
// a second walk begun before the first has ended takes over its place.
tZQWorldNode_Base* tZQWorldNode_List::GetFirst()
{
    m_ListNo = LIST_INHERIT;
    m_pLastItem = m_pList[LIST_INHERIT];
    return GetNext();
}

tZQWorldNode_Base* tZQWorldNode_List::GetNext()
{
    if (m_pLastItem == nullptr)
        return nullptr;
    m_pLastItem = m_pLastItem->GetNext();
    // A loop, because several lists in a row may be empty. After the last child the position stays
    // null, and further calls answer null.
    while (m_pLastItem == nullptr && m_ListNo < LIST_HIDDEN)
    {
        ++m_ListNo;
        m_pLastItem = m_pList[m_ListNo]->GetNext();
    }
    return m_pLastItem != nullptr ? m_pLastItem->m_Data : nullptr;
}

long tZQWorldNode_List::GetNumChildren(int List) const
{
    long n = 0;
    for (tLink* p = m_pList[List]->GetNext(); p != nullptr; p = p->GetNext())
        ++n;
    return n;
}

bool tZQWorldNode_List::EnumerateNodes(tEnumerateFn pFn, tZQWorldNode_List* pRoot, void* pData)
{
    if (pFn != nullptr && pRoot != nullptr)
        RecResponse(pFn, pRoot, pData);
    return true;
}

// Visits a node before its children. When the callback returns false, the children of that node
// are skipped but its siblings are still visited. Hidden children are left out, along with
// everything below them.
void tZQWorldNode_List::RecResponse(tEnumerateFn pFn, tZQWorldNode_List* pNode, void* pData)
{
    if (!pFn(pNode, pData))
        return;
    for (int list : {LIST_NOINHERIT, LIST_INHERIT})
    {
        for (tLink* p = pNode->m_pList[list]->GetNext(); p != nullptr;)
        {
            // Fetched before the visit, so the callback may remove the node it is given.
            tLink* pNext = p->GetNext();
            RecResponse(pFn, static_cast<tZQWorldNode_List*>(p->m_Data), pData);
            p = pNext;
        }
    }
}

// Returns an up-to-date world matrix, calculating only what has changed. A node in local space
// first has its parent do the same, up the chain, and is placed relative to it; any other node
// ignores its parent's matrix.
msmatrix* tZQWorldNode_List::GetWorldMatrix()
{
    const bool valid = (m_Locator.GetState() & tZQLocator::STATE_WORLDCALCULATED) != 0;
    if ((m_Flags & FLAG_LOCAL_SPACE) && m_pParent != nullptr)
    {
        const msmatrix* pParentMatrix = m_pParent->GetWorldMatrix();
        if (m_pWorldMatrix == nullptr)
            return Identity();
        if (!m_Dirty && valid)
        {
            // The parent has changed since this matrix was made. With stamps 5 here and 8 at the
            // parent, the matrix is recalculated and takes 8, so the next call finds 8 against 8
            // and reuses it. A child of this node still at 5 sees the 8 in turn.
            if (m_LastUpdate < m_pParent->GetLastUpdate())
            {
                m_Locator.CalculateWorld(m_pWorldMatrix, pParentMatrix);
                m_LastUpdate = m_pParent->GetLastUpdate();
            }
        }
        else
        {
            m_Locator.CalculateWorld(m_pWorldMatrix, pParentMatrix);
            // A change of the node's own takes a fresh stamp, higher than those its children hold,
            // so they recalculate as well.
            m_LastUpdate = ++m_UpdateCounter;
        }
        m_Dirty = false;
        return m_pWorldMatrix;
    }
    if (m_pWorldMatrix == nullptr)
        return Identity();
    if (m_Dirty || !valid)
    {
        m_Locator.CalculateWorld(m_pWorldMatrix, ZQMatrix_GetUnity());
        m_LastUpdate = ++m_UpdateCounter;
    }
    m_Dirty = false;
    return m_pWorldMatrix;
}

// Hidden children are marked too, so their matrices are not out of date when they are shown again.
void tZQWorldNode_List::SetDirty()
{
    for (int list : {LIST_NOINHERIT, LIST_INHERIT, LIST_HIDDEN})
        for (tLink* p = m_pList[list]->GetNext(); p != nullptr; p = p->GetNext())
            p->m_Data->SetDirty();
    m_Dirty = true;
}

void tZQWorldNode_List::Process(zqcamera* pCamera)
{
    // DoAddChild does not look at the hidden flag, so a hidden container can be on a list that is
    // walked; the test here stops it and all below it.
    if (GetHidden())
        return;
    // Called for its effect alone: the matrix must be current before the visibility test and
    // before the object is drawn.
    GetWorldMatrix();
    // These children run before the visibility test, so they are processed even when this
    // container is culled.
    for (tLink* p = m_NOInheritVisibilityChild.GetNext(); p != nullptr;)
    {
        tLink* pNext = p->GetNext();
        p->m_Data->Process(pCamera);
        p = pNext;
    }
    tZQCullResult visibility;
    if (m_pParent != nullptr)
    {
        const tZQCullResult parent = m_pParent->GetVisibility();
        // The parent's result is used as a bit mask. If it shares a bit with this node's
        // inheritance setting it is taken over, which saves a test against the camera.
        if ((static_cast<unsigned long>(parent) & GetVisibilityInheritance()) != 0)
            visibility = parent;
        else
            visibility = IsVisible(parent, pCamera);
    }
    else
        visibility = IsVisible(ZQCULL_UNDEFINED, pCamera);
    // Overrides a culled result as well, whether tested or inherited.
    if (m_Flags & FLAG_ALWAYS_ONSCREEN)
        visibility = ZQCULL_ONSCREEN;
    // Stored before the inheriting children run, because they ask their parent for it.
    m_Visibility = visibility;
    if (visibility == ZQCULL_CULLED)
        return;
    for (tLink* p = m_InheritVisibilityChild.GetNext(); p != nullptr;)
    {
        tLink* pNext = p->GetNext();
        p->m_Data->Process(pCamera);
        p = pNext;
    }
    // The light list sets FLAG_OBJECT_NOT_PROCESSED on its containers, so a light it handles is
    // not processed a second time here.
    if (m_ObjectToRender != nullptr && !(m_Flags & FLAG_OBJECT_NOT_PROCESSED))
        m_ObjectToRender->Process(pCamera, visibility);
}

// ---- The light list --------------------------------------------------------------------------------------------

tZQWorldNode_LightList::tZQWorldNode_LightList(tZQWorldNode_List* pWorld) : m_pPreProcess(nullptr)
{
    // While nodes are being added m_pPreProcess points to the newest link, so it is moved back to
    // the start for the forward walks below. A null world gives an empty list.
    tZQWorldNode_List::EnumerateNodes(EvaluateWorld, pWorld, this);
    if (m_pPreProcess != nullptr)
        m_pPreProcess = m_pPreProcess->ScanToStart();
}

tZQWorldNode_LightList::~tZQWorldNode_LightList()
{
    if (m_pPreProcess != nullptr)
        m_pPreProcess->ReleaseList();
}

// Returns true for lights as well, so that the search continues into their children.
bool tZQWorldNode_LightList::EvaluateWorld(tZQWorldNode_List* pNode, void* pData)
{
    tZQWorldProcessAPI* pObject = pNode->GetZQWorldProcessAPI();
    tZQAsset* pAsset = pObject != nullptr ? pObject->GetAsset() : nullptr;
    if (pAsset != nullptr && pAsset->GetTypeID() == ZQAsset_FourCC("LGHT"))
        static_cast<tZQWorldNode_LightList*>(pData)->Add(pNode);
    return true;
}

// Appends the container and takes its object out of the normal walk, leaving the drawing of the
// light to Process below.
void tZQWorldNode_LightList::Add(tZQWorldNode_List* pNode)
{
    tZQDLList* pLink = new tZQDLList;
    pLink->LinkData(pNode, false);
    if (m_pPreProcess != nullptr)
        pLink->Init(m_pPreProcess->ScanToEnd(), nullptr, false);
    m_pPreProcess = pLink;
    pNode->SetFlags(pNode->GetFlags() | tZQWorldNode_Base::FLAG_OBJECT_NOT_PROCESSED);
}

void tZQWorldNode_LightList::Process(zqcamera* pCamera)
{
    for (tZQDLList* p = m_pPreProcess; p != nullptr; p = p->GetNext())
    {
        // Asked for on each pass, since the container may have been given another object, or none,
        // after the list was built.
        tZQWorldProcessAPI* pObject = static_cast<tZQWorldNode_List*>(p->GetData())->GetZQWorldProcessAPI();
        if (pObject == nullptr)
            continue;
        // The object is tested as if its parent were on screen, so the visibility of the
        // containers above it plays no part.
        const tZQCullResult r = pObject->IsVisible(ZQCULL_ONSCREEN, pCamera);
        if (r != ZQCULL_CULLED)
            pObject->Process(pCamera, r);
    }
}

long tZQWorldNode_LightList::GetNumLights() const
{
    long n = 0;
    for (tZQDLList* p = m_pPreProcess; p != nullptr; p = p->GetNext())
        ++n;
    return n;
}
