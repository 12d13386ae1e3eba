// The 3D controls' model animation controller: binds an animation skeleton's roots to the children of a container,
// plays a cross-fading queue of animations and writes the blended node matrices into the scene.
#include "MenuLib/MLAnimControl.h"

#include "MenuLib/MLControl3.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQWorld/ZQWorldNode.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Heap number made current while the controller object and the arrays of InitialiseAnimation are
// allocated.
int32_t tMLAnimControl::m_HeapToUse = 1;

namespace
{
// Claims come from the controller heap; the caller's heap comes back when the scope ends.
class tHeapScope
{
  public:
    explicit tHeapScope(int32_t Heap) : m_Saved(tZODov::GetCurrentHeap()) { tZODov::SetCurrentHeap(Heap); }
    ~tHeapScope() { tZODov::SetCurrentHeap(m_Saved); }
    // A copy would put the saved heap back a second time, possibly after another scope had already
    // changed it, so copying is ruled out.
    tHeapScope(const tHeapScope&) = delete;
    tHeapScope& operator=(const tHeapScope&) = delete;

  private:
    int32_t m_Saved;
};

// Gives null for a null node, a node without a process API or one without an asset, so callers can
// pass on a failed lookup unchecked.
tZQAsset* ObjectOf(tZQWorldNode_Base* pNode)
{
    tZQWorldProcessAPI* pAPI = pNode != nullptr ? pNode->GetZQWorldProcessAPI() : nullptr;
    return pAPI != nullptr ? pAPI->GetAsset() : nullptr;
}

// The type ID is compared for equality before the static_cast, so an asset that reports any other
// ID yields null and never a wrongly typed pointer.
tZQModel* ModelOf(tZQAsset* pAsset)
{
    return pAsset != nullptr && pAsset->GetTypeID() == tZQModel::TypeID() ? static_cast<tZQModel*>(pAsset) : nullptr;
}

// Copies the matrix by value, with identity standing in for a locator that has none. pNode must
// not be null.
void CopyLocator(tZQWorldNode_Base* pNode, msmatrix* pOut)
{
    tMatrixOpt* pM = pNode->GetLocator().GetMatrix();
    *pOut = pM != nullptr ? pM->m_Matrix : *ZQMatrix_GetUnity();
}

// The weights are handed over as a bare pointer without a count, so they are applied only when the
// model and the display frame agree exactly on the number of targets.
void MorphModel(tZQModel* pModel, tZQMorphDisplay* pMorph)
{
    if (pMorph == nullptr || pMorph->m_NumTargets == 0 || pModel->GetNumMorphTargets() != pMorph->m_NumTargets)
        return;
    if (auto* pWII = dynamic_cast<tWIIModel*>(pModel))
        pWII->Morph(pMorph->m_pWeights);
}
} // namespace

// Allocates none of the arrays itself; they stay null until the first SetAnim reaches
// InitialiseAnimation, and the other methods test for that state.
tMLAnimControl::tMLAnimControl()
    : m_pSkeleton(nullptr), m_pMatrixStack(nullptr), m_ppSubAnimStack(nullptr), m_ppModel(nullptr),
      m_bIsSkin(nullptr), m_pModelNodeBase(nullptr), m_nModels(0), m_nSubAnims(0), m_vAnimOrientation{0, 0, 1, 0},
      m_vAnimPosition(0.0f, 0.0f, 0.0f, 0.0f), m_Initialised(false), m_fSpeedMultiplier(1.0f),
      m_pBlendQueue(nullptr), m_FreeQueueIndex(0), m_IsContainer(false), m_pTransitionAnim(nullptr),
      m_TransitionFrame(0.0f)
{
}

tMLAnimControl::~tMLAnimControl()
{
    Release();
}

void tMLAnimControl::Init()
{
    tMLControl3::SetAnimControllerFactory(&tMLAnimControl::CreateAnimControlFn);
}

// The heap scope ends after the new expression has run, so only this allocation uses the
// controller heap. No pointer is kept here, so the caller owns the result.
tMLAnimControlBase* tMLAnimControl::CreateAnimControlFn()
{
    tHeapScope heap(m_HeapToUse);
    return new tMLAnimControl();
}

// Every pointer is nulled after its delete, so a second call does nothing harmful; both the
// destructor and a repeated InitialiseAnimation rely on this. Only the arrays and the queue are
// owned: the scene nodes, assets and skeleton they refer to are borrowed and are left alone.
void tMLAnimControl::Release()
{
    m_DisplayFrame.Release();
    delete[] m_pMatrixStack;
    delete[] m_ppSubAnimStack;
    delete[] m_ppModel;
    delete[] m_bIsSkin;
    delete[] m_pModelNodeBase;
    delete m_pBlendQueue;
    m_pMatrixStack = nullptr;
    m_ppSubAnimStack = nullptr;
    m_ppModel = nullptr;
    m_bIsSkin = nullptr;
    m_pModelNodeBase = nullptr;
    m_pBlendQueue = nullptr;
    m_pSkeleton = nullptr;
    m_nModels = 0;
    m_nSubAnims = 0;
    m_FreeQueueIndex = 0;
    m_Initialised = false;
}

// Fills the slot at m_nModels but does not advance it. InitialiseAnimation does that afterwards by
// the size of the whole root, so a bound node always sits in the slot of its root's first skeleton
// node.
void tMLAnimControl::Bind(tZQWorldNode_Base* pNode)
{
    ZQASSERTF(m_nModels < (m_pSkeleton != nullptr ? m_pSkeleton->NumNodes() : 0),
              ("8;Memory overwrite in MLAnimControl"));
    if (m_pSkeleton == nullptr || m_nModels >= m_pSkeleton->NumNodes())
        return;
    m_pModelNodeBase[m_nModels] = pNode;
    m_ppModel[m_nModels] = ObjectOf(pNode);
    CopyLocator(pNode, &m_pMatrixStack[m_nModels]);
}

// Lays out one slot per skeleton node, root after root. With two roots of 3 and 2 nodes, N is 5,
// root 0 starts at slot 0, root 1 at slot 3, and m_nModels ends at 5. Without a skeleton both
// counts are 0, yet the controller still ends up marked as initialised.
void tMLAnimControl::InitialiseAnimation(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer)
{
    if (m_Initialised)
        Release();
    tHeapScope heap(m_HeapToUse);
    m_pBlendQueue = new tBlendFIFO("BlendQueue", tBlendFIFO::tMode_Immediate);
    m_IsContainer = IsContainer;
    tZQAnimSkel* pSkel = pAnim != nullptr ? pAnim->Skeleton() : nullptr;
    const long N = pSkel != nullptr ? pSkel->NumNodes() : 0;
    const long R = pSkel != nullptr ? pSkel->NumRoots() : 0;
    m_fSpeedMultiplier = 1.0f;
    // The extra element keeps slot 0 valid even for an empty skeleton. The trailing parentheses
    // null the pointers, which Update and SetVisible depend on to skip unbound slots; the matrices
    // have no such initialiser and are set to identity in the loop.
    m_pModelNodeBase = new tZQWorldNode_Base*[N + 1]();
    m_ppModel = new tZQAsset*[N + 1]();
    m_pMatrixStack = new msmatrix[N + 1];
    for (long i = 0; i <= N; ++i)
        m_pMatrixStack[i] = *ZQMatrix_GetUnity();
    m_ppSubAnimStack = new msmatrix*[R + 1]();
    m_bIsSkin = new bool[R + 1]();
    m_nModels = 0;
    m_nSubAnims = 0;
    m_pSkeleton = pSkel;

    for (long r = 0; r < R; ++r)
    {
        ZQASSERTF(m_nSubAnims < R, ("8;Memory overwrite in MLAnimControl"));
        // Points into m_pMatrixStack rather than at separate storage, so what Animate builds
        // through these pointers is what Update later reads by node index.
        m_ppSubAnimStack[r] = &m_pMatrixStack[m_nModels];
        const char* pRootName = pSkel->RootNode(r)->Name();
        if (!IsContainer)
        {
            const size_t len = std::strlen(pRootName);
            // The length test comes first so that the suffix pointer cannot fall before the start
            // of the string. "Hero_Pelvis" has 11 characters, is compared from offset 4 and counts
            // as a skin.
            m_bIsSkin[r] = len >= 7 && strcasecmp(pRootName + len - 7, "_pelvis") == 0;
            char name[32];
            tAnimUtil::GetNameNoPostFixes(name, pRootName);
            const size_t n = std::strlen(name);
            tZQWorldNode_Base* pBound = nullptr;
            if (pWorldNode != nullptr)
            {
                // First pass: the child named like the root, or like it with "_ref" after it.
                for (tZQWorldNode_Base* c = pWorldNode->GetFirst(); c != nullptr; c = pWorldNode->GetNext())
                {
                    const char* pChild = c->GetName();
                    // For the name "door" this accepts "Door" and "door_ref01" but not "door2".
                    // The first child that fits wins.
                    if (strncasecmp(pChild, name, n) == 0 && (pChild[n] == '\0' || strncasecmp(pChild + n, "_ref", 4) == 0))
                    {
                        pBound = c;
                        break;
                    }
                }
                // Second pass: an instanced model whose whole name starts the root's name.
                if (pBound == nullptr)
                    for (tZQWorldNode_Base* c = pWorldNode->GetFirst(); c != nullptr; c = pWorldNode->GetNext())
                    {
                        // Here the comparison runs the other way round: a child called "coin"
                        // serves a root called "coin07" as well as "coin08", so several roots can
                        // share one instanced model.
                        tZQModel* pModel = ModelOf(ObjectOf(c));
                        const char* pChild = c->GetName();
                        if (pModel != nullptr && (pModel->GetModelFlags() & tZQModel::MODELFLAG_MULTIPLEINSTANCE) != 0 &&
                            strncasecmp(name, pChild, std::strlen(pChild)) == 0)
                        {
                            pBound = c;
                            // Update uses the picking colour of an instanced model as its running
                            // instance number, so it has to start from 0.
                            pModel->SetPickingCol(0);
                            break;
                        }
                    }
            }
            if (pBound != nullptr)
                Bind(pBound);
            else
                ZQASSERTF(false, ("5;Failed to find ZQWorld node to match anim node \"%s\"", name));
        }
        else
        {
            // A container has only its first child animated, through slot 0; each root repeats the
            // same binding.
            tZQWorldNode_Base* pFirst = pWorldNode != nullptr ? pWorldNode->GetFirst() : nullptr;
            if (pFirst != nullptr)
            {
                m_pModelNodeBase[0] = pFirst;
                m_ppModel[0] = ObjectOf(pFirst);
                CopyLocator(pFirst, &m_pMatrixStack[0]);
            }
            m_bIsSkin[r] = false;
        }
        // Advances even when no node was found, because the slots must stay in step with the
        // skeleton's node offsets. The unbound slots remain null.
        m_nModels += static_cast<int32_t>(pSkel->RootSize(r));
        ++m_nSubAnims;
    }
    m_DisplayFrame.Initialise(static_cast<unsigned long>(m_nModels), -1, 4);
    m_Initialised = true;
}

// Compares animation pointers among the queue's direct children, skipping those that are not
// animations. SetAnim uses it to ignore a request for an animation that is already queued.
bool tMLAnimControl::QueueHolds(const tZQAnim* pAnim) const
{
    if (m_pBlendQueue == nullptr)
        return false;
    for (long i = 0; i < m_pBlendQueue->GetNumChildren(); ++i)
    {
        tBlendNode* c = m_pBlendQueue->GetChild(i);
        if (c->IsAnimation() && static_cast<tBlendAnim*>(c)->GetAnim() == pAnim)
            return true;
    }
    return false;
}

// Looks at the last child only. If that is not an animation the result is null, with no search
// further back; the event and progress queries below all start from here.
tBlendAnim* tMLAnimControl::NewestLeaf() const
{
    if (m_pBlendQueue == nullptr)
        return nullptr;
    tBlendNode* c = m_pBlendQueue->GetLastChild();
    return c != nullptr && c->IsAnimation() ? static_cast<tBlendAnim*>(c) : nullptr;
}

// Leaves are members of the controller used as a ring, so queuing allocates none, and the queue is
// given the address of a member. m_pBlendQueue must exist, which the callers ensure by
// initialising or testing m_Initialised first.
void tMLAnimControl::QueueLeaf(tZQAnim* pAnim, float Speed, long NumAnimsInGroup, tZQAnimGroup* pGroup,
                               float StartFrame, float BlendTimeMS, unsigned long BlendType)
{
    tBlendAnim& leaf = m_BlendAnim[m_FreeQueueIndex];
    // The leaf reused is the oldest: the queue has dropped it already, or drops it first when full.
    leaf.SetAnim(pAnim, Speed, 4, NumAnimsInGroup, pGroup);
    if (pAnim != nullptr)
    {
        // A start frame past the animation (a layout's) is reported by SetFrame and then held to the last frame.
        leaf.SetFrame(StartFrame);
        const float last = static_cast<float>(pAnim->NumFrames() - 1);
        // The test is written in the negative so that a NaN frame also fails it and becomes 0.
        // With 20 frames the last is 19, so a frame of 25 becomes 19; with no frames last is -1
        // and std::max keeps the result at 0.
        if (!(leaf.Frame() >= 0.0f && leaf.Frame() <= last))
            leaf.SetFrame(leaf.Frame() > last ? std::max(last, 0.0f) : 0.0f);
    }
    m_pBlendQueue->AddChild(&leaf, BlendTimeMS, BlendType);
    m_FreeQueueIndex = (m_FreeQueueIndex + 1) % NUM_LEAVES;
}

// pWorldNode and IsContainer matter only on the call that initialises; later animations play on
// the bindings made then. A null pAnim can still trigger that initialisation but queues nothing.
void tMLAnimControl::SetAnim(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer, float StartFrame,
                             tBlendFlags BlendType, long BlendTimeMS, long NumAnimsInGroup, tZQAnimGroup* pGroup,
                             float Speed, unsigned long)
{
    if (!m_Initialised)
        InitialiseAnimation(pAnim, pWorldNode, IsContainer);
    if (pAnim == nullptr || m_FreeQueueIndex >= NUM_LEAVES || QueueHolds(pAnim))
        return;
    // Whatever non-zero speed is asked for, the animation plays at its own frame rate.
    const float speed = Speed != 0.0f ? Speed * (pAnim->Fps() / Speed) : 0.0f;
    // For a 30 fps animation a Speed of 2 has become 2 * (30 / 2) = 30. A Speed of 0 skips the
    // division and stays 0.
    QueueLeaf(pAnim, speed, NumAnimsInGroup, pGroup, StartFrame, static_cast<float>(BlendTimeMS),
              static_cast<unsigned long>(BlendType));
}

// Does not initialise, so it has no effect before the first SetAnim. With UseIdle false nothing is
// queued and whatever is playing goes on.
void tMLAnimControl::SetUnityAnimation(bool UseIdle)
{
    if (!m_Initialised)
        return;
    tZQAnimTree* pTree = tZQAnimTree::Find("//menu/items/items_anims");
    if (pTree == nullptr)
        return;
    tZQAnimGroup* pGroup = pTree->Get("world_node idle", true);
    tZQAnim* pAnim = UseIdle && pGroup != nullptr ? pGroup->GetAnim(0) : nullptr;
    // A leaf without an animation would contribute nothing; none is queued.
    if (pAnim == nullptr || m_FreeQueueIndex >= NUM_LEAVES || QueueHolds(pAnim))
        return;
    // Unlike SetAnim, this passes a fixed speed of 30 instead of the animation's own rate, and a
    // single animation without its group.
    QueueLeaf(pAnim, 30.0f, 1, nullptr, 0.0f, 500.0f, BLEND_CONTINUOUS_SMOOTH);
}

// Stores a still pose for Animate, which uses it only while the blend queue has no children; that
// is why the queue is emptied first.
void tMLAnimControl::SetTransitionFrame(tZQAnim* pAnim, uint8_t Position)
{
    ClearBlendQueue();
    m_pTransitionAnim = pAnim;
    const long frames = pAnim != nullptr ? pAnim->NumFrames() : 0;
    // Maps 0 to 255 onto the frame count. With 51 frames, 0 gives 0, 128 gives 25.6 and 255 gives
    // 51, one past the last index of 50; the value then goes through NextFrame with a zero step
    // before it is stored.
    float f = static_cast<float>(Position) / 255.0f * static_cast<float>(frames);
    if (pAnim != nullptr)
    {
        uint32_t flags = 2;
        f = pAnim->NextFrame(f, 0.0f, &flags);
    }
    m_TransitionFrame = f;
}

// With the queue empty every leaf is free again, so the ring can restart at 0. A stored transition
// animation is kept and takes over at the next Animate.
void tMLAnimControl::ClearBlendQueue()
{
    if (m_pBlendQueue == nullptr)
        return;
    m_pBlendQueue->RemoveAll();
    m_FreeQueueIndex = 0;
}

// Acts on bound nodes at once and returns true even if there are none. For unskinned models Update
// sets the hidden state again from the animation's visibility, so there the setting lasts until
// the next Animate that reaches them.
bool tMLAnimControl::SetVisible(bool Visible)
{
    if (m_pModelNodeBase != nullptr)
        for (long i = 0; i < m_nModels; ++i)
            if (m_pModelNodeBase[i] != nullptr)
                m_pModelNodeBase[i]->SetHidden(!Visible);
    return true;
}

bool tMLAnimControl::IsAnimInQueue(tZQAnim* pAnim)
{
    return m_Initialised && QueueHolds(pAnim);
}

// Requires exactly one child, so the answer is false for an empty queue and throughout a
// cross-fade.
bool tMLAnimControl::IsComplete()
{
    if (m_pBlendQueue == nullptr || m_pBlendQueue->GetNumChildren() != 1)
        return false;
    tBlendAnim* p = NewestLeaf();
    return p != nullptr && p->GetAnimMode() == 0x100u;
}

// The match is case-sensitive, unlike the node name matching. The index belongs to the newest
// animation and should not be kept once another has been queued.
long tMLAnimControl::GetEventTrackByName(const char* pName)
{
    tBlendAnim* p = NewestLeaf();
    tZQAnim* pAnim = p != nullptr ? p->GetAnim() : nullptr;
    if (pAnim == nullptr || pName == nullptr)
        return -1;
    for (long i = 0; i < pAnim->GetNumEventTracks(); ++i)
    {
        const tZQAnimEventTrack* t = pAnim->GetEventTrack(i);
        if (t != nullptr && std::strcmp(t->GetName(), pName) == 0)
            return i;
    }
    return -1;
}

// Searches between the leaf's previous and current frame, so it reflects the latest step and has
// to be asked after each Animate to catch every event. Returns -1 when there is no animation or
// track.
long tMLAnimControl::GetEventTriggered(long Track)
{
    tBlendAnim* p = NewestLeaf();
    tZQAnim* pAnim = p != nullptr ? p->GetAnim() : nullptr;
    if (pAnim == nullptr || pAnim->GetNumEventTracks() == 0)
        return -1;
    ZQASSERTF(Track >= 0 && Track < pAnim->GetNumEventTracks(), ("Invalid event track (%ld)", Track));
    const tZQAnimEventTrack* t = pAnim->GetEventTrack(Track);
    return t != nullptr ? t->GetEventIndex(p->LastFrame(), p->Frame()) : -1;
}

const tZQAnimEventTrack::tEvent* tMLAnimControl::GetEventTriggeredEx(long Track)
{
    const long e = GetEventTriggered(Track);
    if (e < 0)
        return nullptr;
    // An index of 0 or more proves that the leaf, its animation and the track were all found just
    // before, so the chain needs no null tests.
    return NewestLeaf()->GetAnim()->GetEventTrack(Track)->GetEvent(e);
}

float tMLAnimControl::GetPlaybackPercentForLastChild()
{
    tBlendAnim* p = NewestLeaf();
    // Fewer than two frames would make the divisor below zero or negative. With 21 frames, frame 5
    // gives 100 * 5 / 20 = 25.
    if (p == nullptr || p->NumFrames() < 2)
        return 0.0f;
    return 100.0f * p->Frame() / static_cast<float>(p->NumFrames() - 1);
}

// Builds a pose from the queue, or else from the stored transition frame, turns it into matrices
// and passes them to the scene. With neither source it returns early and the scene keeps its last
// matrices.
void tMLAnimControl::Animate(tZQWorldNode_List* pList, float TimeStepMS)
{
    if (!m_Initialised)
        return;
    if (m_pBlendQueue != nullptr && m_pBlendQueue->GetNumChildren() > 0)
    {
        // Time has to advance before Flatten, so that the list carries the frames and weights of
        // this step.
        m_pBlendQueue->Animate(TimeStepMS);
        tBlendNode::tAnimList list;
        m_pBlendQueue->Flatten(1.0f, &list);
        m_vAnimOrientation = list.BuildDF(&m_DisplayFrame, &m_vAnimPosition, false);
        m_DisplayFrame.SetPosition(&m_vAnimPosition, &m_vAnimOrientation);
    }
    else if (m_pTransitionAnim != nullptr)
        m_DisplayFrame.Build(m_pTransitionAnim, m_TransitionFrame, nullptr);
    else
        return;

    const bool rootSkin = m_nSubAnims > 0 && m_bIsSkin[0];
    // Only root 0 decides this. A skinned first root is posed from the list's world matrix, which
    // replaces the blended position set above.
    if (rootSkin && pList != nullptr)
        m_DisplayFrame.SetPosition(pList->GetWorldMatrix());
    ZQASSERTF(m_DisplayFrame.GetNumSubAnims() <= m_nSubAnims, ("8;Memory overwrite in MLAnimControl"));
    ZQASSERTF(m_DisplayFrame.GetNumNodesUsed() <= m_nModels, ("8;Memory overwrite in MLAnimControl"));
    // BuildMatrixStack writes through bare pointers into arrays sized for the bound skeleton, so a
    // frame with more roots or nodes than that must be turned away here.
    if (m_DisplayFrame.GetNumSubAnims() > m_nSubAnims || m_DisplayFrame.GetNumNodesUsed() > m_nModels)
        return;
    m_DisplayFrame.BuildMatrixStack(m_ppSubAnimStack, nullptr, nullptr);
    if (rootSkin && pList != nullptr)
    {
        // Takes the list's world transform back out of root 0's first matrix, leaving it relative
        // to the list. The product goes to a separate matrix because the target is also one of the
        // inputs.
        msmatrix inv, out;
        ZQMatrix_Invert(&inv, pList->GetWorldMatrix());
        ZQMatrix_Multiply(&out, &inv, m_ppSubAnimStack[0]);
        *m_ppSubAnimStack[0] = out;
    }
    if (!m_IsContainer)
        Update(m_ppSubAnimStack);
    else
    {
        ZQASSERTF(m_pModelNodeBase != nullptr, ("8;No m_pModelNodeBase"));
        // Slot 0 is null when the container had no children.
        if (m_pModelNodeBase != nullptr && m_pModelNodeBase[0] != nullptr)
        {
            m_pModelNodeBase[0]->GetLocator().SetMatrix(&m_pMatrixStack[0], 0);
            m_pModelNodeBase[0]->SetDirty();
        }
    }
}

// Hands the matrices to the scene by root: a skinned root fills its model's bone stack, while in
// any other root each bound node is moved on its own.
void tMLAnimControl::Update(msmatrix** ppStacks)
{
    if (m_pSkeleton == nullptr)
        return;
    ZQASSERTF(m_nSubAnims == m_pSkeleton->NumRoots() && m_nModels == m_pSkeleton->NumNodes(),
              ("8;Memory overwrite in MLAnimControl"));
    // RootOffset and RootSize index the slot arrays below, so the arrays must match the skeleton
    // exactly.
    if (m_nSubAnims != m_pSkeleton->NumRoots() || m_nModels != m_pSkeleton->NumNodes())
        return;
    for (long r = 0; r < m_nSubAnims; ++r)
    {
        const long first = m_pSkeleton->RootOffset(r);
        const long size = m_pSkeleton->RootSize(r);
        if (m_bIsSkin[r])
        {
            tZQModel* pModel = ModelOf(m_ppModel[first]);
            if (pModel == nullptr)
                continue;
            ZQASSERTF(pModel->GetStackSize() <= size, ("8;Memory overwrite in MLAnimControl"));
            // Limits the copy to what both sides hold: a root of 40 nodes and a model stack of 32
            // copies 32 matrices.
            const long n = std::min<long>(size, pModel->GetStackSize());
            msmatrix* pDst = pModel->GetMatrixStack();
            for (long k = 0; k < n && pDst != nullptr; ++k)
                pDst[k] = ppStacks[r][k];
            // The node cannot be null here, since Bind derives the asset from the node and a model
            // was found for this slot.
            m_pModelNodeBase[first]->GetLocator().SetMatrix(&m_pMatrixStack[first], 0);
            MorphModel(pModel, m_DisplayFrame.Morph(first));
            continue;
        }
        // Slots without a node or asset are passed over; Bind fills only the first slot of a root.
        for (long n = first; n < first + size; ++n)
        {
            tZQAsset* pObject = m_ppModel[n];
            tZQWorldNode_Base* pNode = m_pModelNodeBase[n];
            if (pObject == nullptr || pNode == nullptr)
                continue;
            const unsigned char v = *m_DisplayFrame.Visibility(n);
            // Emitters are handled before the model test, which would otherwise skip them.
            if (tZQEmitter::IsAssetType(pObject))
            {
                auto* pEmitter = static_cast<tZQEmitter*>(pObject);
                // The event track is found by the emitter asset's own name in the newest
                // animation, so an emitter without a track of that name is only moved.
                const long track = GetEventTrackByName(pObject->GetName());
                if (track >= 0)
                    if (const tZQAnimEventTrack::tEvent* e = GetEventTriggeredEx(track))
                    {
                        if (std::strcmp(e->GetName(), "EmitStart") == 0)
                            pEmitter->Restart();
                        else if (std::strcmp(e->GetName(), "EmitStop") == 0)
                            pEmitter->SetDormant(true);
                    }
                pNode->GetLocator().SetMatrix(&m_pMatrixStack[n], 0);
                continue;
            }
            tZQModel* pModel = ModelOf(pObject);
            if (pModel == nullptr)
                continue;
            pModel->SetAlpha(v);
            // A hidden node gets no new matrix and uses up no instance, because the instance
            // number advances only in the visible branch.
            if (v == 0)
                pNode->SetHidden(true);
            else
            {
                pNode->SetHidden(false);
                const int8_t* pStreams = pModel->GetInstancedStreams();
                const bool instanced = (pModel->GetModelFlags() & tZQModel::MODELFLAG_MULTIPLEINSTANCE) != 0 &&
                                       pModel->GetMaxInstances() > 0;
                // Stream 0 takes a position and stream 1 a full matrix; any other value sends the
                // node down the ordinary locator path.
                const long stream = instanced && pStreams != nullptr ? pStreams[0] : -1;
                const size_t need = stream == 1 ? sizeof(msmatrix) : 3 * sizeof(float);
                // The stride must hold the whole write, or it would run over into the next
                // instance's data.
                if (instanced && (stream == 0 || stream == 1) && pModel->GetInstancedData() != nullptr &&
                    static_cast<size_t>(pModel->GetInstancedStride()) >= need)
                {
                    // With 4 instances the stored number runs 0, 1, 2, 3, 4, and the remainder
                    // turns the 4 back into instance 0.
                    const uint32_t instance = pModel->GetPickingCol() % static_cast<uint32_t>(pModel->GetMaxInstances());
                    // The placement goes into the instance data, so the shared node is set to
                    // identity to keep it from being applied twice.
                    pNode->GetLocator().SetMatrix(ZQMatrix_GetUnity(), 0);
                    auto* pData = static_cast<uint8_t*>(pModel->GetInstancedData()) +
                                  static_cast<size_t>(instance) * static_cast<size_t>(pModel->GetInstancedStride());
                    const msmatrix& m = m_pMatrixStack[n];
                    if (stream == 1)
                        std::memcpy(pData, &m, sizeof(msmatrix));
                    else
                    {
                        // The translation lies in the fourth column of the first three rows.
                        const float xyz[3] = {m.m44[0][3], m.m44[1][3], m.m44[2][3]};
                        std::memcpy(pData, xyz, sizeof(xyz));
                    }
                    pModel->SetUpdatedInstanceData(true);
                }
                else
                    pNode->GetLocator().SetMatrix(&m_pMatrixStack[n], 0);
                // The next node bound to the same instanced model fills the next instance.
                if (instanced)
                    pModel->SetPickingCol(pModel->GetPickingCol() % static_cast<uint32_t>(pModel->GetMaxInstances()) + 1);
                pNode->SetDirty();
            }
            // Morphs of unskinned models depend on this global switch, while skinned roots above
            // are morphed regardless of it.
            if (tMenuLib::GetOverrideMorphs())
                MorphModel(pModel, m_DisplayFrame.Morph(n));
        }
    }
}
