// The blend tree under the 3D controls' animation controller: nodes, the cross-fading queue, the animation leaf, the
// flattened list that builds one pose, and the angle helpers.
#include "MenuLib/MLAnimControl.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQTrig/ZQTrig.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

// Used by assertions alone, which may expand to nothing, hence the attribute. NaN fails the test.
[[maybe_unused]] bool InUnit(float v)
{
    return v >= 0.0f && v <= 1.0f;
}
} // namespace

// ---- the list of leaves ------------------------------------------------------------------------------------------

void tBlendNode::tAnimList::Add(tBlendAnim* pAnim)
{
    ZQASSERTF(pAnim != nullptr, ("NULL pAnim"));
    ZQASSERTF(m_NumAnims < MAX_ANIMS, ("Anim blend list is full"));
    // A leaf that does not fit is dropped, so the array is never written past its end.
    if (pAnim != nullptr && m_NumAnims < MAX_ANIMS)
        m_pAnims[m_NumAnims++] = pAnim;
}

// Blends the leaves one after another into pDF, weighting each by its share of the total so far.
// Weights 0.5, 0.3 and 0.2 use factors 1, 0.375 and 0.2, which leaves exactly those shares in the
// result. Also gathers the blended movement since the last frame and returns the heading as a
// quaternion.
zqquat tBlendNode::tAnimList::BuildDF(tZQDisplayFrame* pDF, zqvector* pPositionDelta, bool Rotate90)
{
    float total = 0.0f;
    zqvector moved(0.0f, 0.0f, 0.0f, 0.0f);
    float heading = 0.0f;
    long count = 0;
    const bool flip = pDF->GetFlipFlag();
    // The scratch frame is a shared static, so pDF must be a different frame.
    tZQDisplayFrame& scratch = tZQDisplayFrame::m_WorkingFrame;
    for (long i = 0; i < m_NumAnims; ++i)
    {
        tBlendAnim* pLeaf = m_pAnims[i];
        tZQAnim* pAnim = pLeaf->GetAnim();
        // A leaf without an animation has neither a pose nor a locator to give.
        if (pAnim == nullptr)
            continue;
        // Capping at 1 keeps rounding in the summed weights from pushing the total over it.
        total = std::min(total + pLeaf->GetBlendWeight(), 1.0f);
        const float f = total > 0.0f ? pLeaf->GetBlendWeight() / total : 0.0f;
        // Written as a negation so that NaN is skipped too. The first leaf that gets through has f
        // = 1, so it replaces the zero start values completely.
        if (!(f > 0.0f))
            continue;

        zqvector delta(0.0f, 0.0f, 0.0f, 0.0f);
        if (pAnim->GetCLocAnim() != nullptr)
        {
            zqvector a, b;
            // A frame behind the last one means that playback has looped. With 30 frames, going
            // from 28 to 1 counts the movement from 28 to 29 plus that from 0 to 1.
            if (pLeaf->Frame() >= pLeaf->LastFrame())
            {
                pLeaf->GetLocator(pLeaf->Frame(), a, flip);
                pLeaf->GetLocator(pLeaf->LastFrame(), b, flip);
                delta = zqvector(a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0.0f);
            }
            else
            {
                // Wrapped: to the end from the last frame, then from the start to the frame.
                zqvector end, start;
                pLeaf->GetLocator(static_cast<float>(pLeaf->NumFrames() - 1), end, flip);
                pLeaf->GetLocator(pLeaf->LastFrame(), b, flip);
                pLeaf->GetLocator(pLeaf->Frame(), a, flip);
                pLeaf->GetLocator(0.0f, start, flip);
                delta = zqvector((end.X - b.X) + (a.X - start.X), (end.Y - b.Y) + (a.Y - start.Y),
                                 (end.Z - b.Z) + (a.Z - start.Z), 0.0f);
            }
            // The locator moves along the animation's own axes, so the movement is turned to the
            // direction the leaf faces.
            tAnimUtil::RotateByRad(delta, pLeaf->GetAnimRotation());
        }
        // This also sets the leaf's position, so it must come before the SetPosition calls below,
        // which read it.
        const float r = pLeaf->AlignCLoc(delta, pLeaf->GetAnimRotation(), flip);
        heading = tAnimUtil::RadianInterp(heading, r, f);

        const zqvector angles(0.0f, 0.0f, pLeaf->GetAnimRotation(), 0.0f);
        if (count == 0)
        {
            pDF->Build(pAnim, pLeaf->Frame(), nullptr);
            pDF->SetPosition(&pLeaf->GetAnimPosition(), &angles);
        }
        else
        {
            // The shared frame may still carry another user's flip flag, so it is set before
            // building.
            scratch.SetFlipFlag(flip);
            scratch.Build(pAnim, pLeaf->Frame(), nullptr);
            scratch.SetPosition(&pLeaf->GetAnimPosition(), &angles);
            pDF->Blend(pDF, &scratch, f, tZQDisplayFrame::BLEND_NORMAL, nullptr, nullptr);
        }
        tAnimUtil::VectorLerp(moved, delta, f);
        ++count;
    }
    // Pose and movement are turned by the same quarter turn so that they still agree.
    if (Rotate90)
    {
        const zqvector zero(0.0f, 0.0f, 0.0f, 0.0f);
        const zqvector angles(0.0f, 0.0f, -PI / 2.0f, 0.0f);
        pDF->SetPosition(&zero, &angles);
        tAnimUtil::RotateByRad(moved, -PI / 2.0f);
    }
    if (pPositionDelta != nullptr)
        *pPositionDelta = moved;
    zqquat q;
    // The factor equals 4096 / TWO_PI, so a full turn becomes 4096 integer units and a heading of
    // PI about 2048.
    ZQQuat_EulerToQuat(&q, 0, 0, static_cast<int32_t>(heading * 651.8986206054688f));
    return q;
}

// ---- nodes -------------------------------------------------------------------------------------------------------

tBlendNode::tBlendNode() : tBlendNode("undefined") {}

tBlendNode::tBlendNode(const char* pDescrip) : m_Pause(0), m_Spare(0), m_BlendWeight(1.0f), m_Descrip{}
{
    SetDescrip(pDescrip);
}

// A long description is cut to fit m_Descrip and stays terminated; null is stored as empty text.
void tBlendNode::SetDescrip(const char* pDescrip)
{
    std::snprintf(m_Descrip, sizeof(m_Descrip), "%s", pDescrip != nullptr ? pDescrip : "");
}

tBlendFunc::tBlendFunc(const char* pDescrip)
    : tBlendNode(pDescrip), m_NumChildren(0), m_pChildren{}, m_Blend{}, m_pAddCallbackFn(nullptr),
      m_pAddCallbackData(nullptr)
{
}

// Scales the children's weights to sum to 1 and hands each its share of CurrentWeight. Child
// weights 0.6 and 0.2 under 0.5 arrive as 0.375 and 0.125, so the leaves end up with absolute
// weights.
void tBlendFunc::Flatten(float CurrentWeight, tAnimList* pList)
{
    ZQASSERTF(InUnit(CurrentWeight), ("Invalid CurrentWeight (%.03f)", static_cast<double>(CurrentWeight)));
    m_BlendWeight = CurrentWeight;
    // The sum has to be finished before any child is flattened, because Flatten overwrites the
    // weight being summed. If it is zero the leaves are still listed, with weight 0, and BuildDF
    // skips them.
    float total = 0.0f;
    for (long i = 0; i < m_NumChildren; ++i)
        total += m_pChildren[i]->GetBlendWeight();
    for (long i = 0; i < m_NumChildren; ++i)
    {
        const float w = total > 0.0f ? m_pChildren[i]->GetBlendWeight() / total : 0.0f;
        ZQASSERTF(InUnit(w), ("Invalid ChildNodeWeight (%.03f)", static_cast<double>(w)));
        m_pChildren[i]->Flatten(w * CurrentWeight, pList);
    }
}

void tBlendFunc::Animate(float TimeStepMS)
{
    // A plain function node shows its older children in full and its newest not at all.
    for (long i = 0; i < m_NumChildren; ++i)
    {
        // An only child keeps the full weight; three children get 1, 1 and 0.
        float w = 1.0f;
        if (m_NumChildren > 1 && i == m_NumChildren - 1)
            w = 0.0f;
        ZQASSERTF(InUnit(w), ("Invalid m_BlendWeight (%.03f)", static_cast<double>(w)));
        m_pChildren[i]->SetBlendWeight(w);
    }
    AnimateChildren(TimeStepMS);
}

void tBlendFunc::SetDirection(float Direction)
{
    for (long i = 0; i < m_NumChildren; ++i)
        m_pChildren[i]->SetDirection(Direction);
}

void tBlendFunc::AnimateChildren(float TimeStepMS)
{
    for (long i = 0; i < m_NumChildren; ++i)
        m_pChildren[i]->Animate(TimeStepMS);
}

// The blend time and type are only passed to the callback here; tBlendFIFO stores them itself
// before calling this.
void tBlendFunc::AddChild(tBlendNode* pNode, float BlendTimeMS, unsigned long BlendType)
{
    if (pNode == nullptr)
        return;
    ZQASSERTF(FindChild(pNode) < 0,
              ("6^XJ;Blend node has been added twice - strange things will happen! (%s)", pNode->GetDescrip()));
    ZQASSERTF(m_NumChildren < MAX_CHILDREN, ("8^XJ;Too many child nodes for BlendNode"));
    ZQASSERTF(!pNode->IsAnimation() || static_cast<tBlendAnim*>(pNode)->GetAnim() != nullptr,
              ("8^XJ;BlendAnim has no ZQAnim (%s)", pNode->GetDescrip()));
    // The callback runs before the node is appended and sees the old children. It must not add or
    // remove any, since tBlendFIFO has already filled the blend slot at the current count.
    if (m_pAddCallbackFn != nullptr)
        m_pAddCallbackFn(m_pAddCallbackData, this, BlendTimeMS, BlendType);
    if (m_NumChildren < MAX_CHILDREN)
        m_pChildren[m_NumChildren++] = pNode;
}

// m_Blend runs parallel to m_pChildren, so both shift together. Index must be valid, as it is not
// checked. The node is only forgotten, not deleted.
void tBlendFunc::RemoveAt(long Index)
{
    for (long i = Index; i + 1 < m_NumChildren; ++i)
    {
        m_pChildren[i] = m_pChildren[i + 1];
        m_Blend[i] = m_Blend[i + 1];
    }
    --m_NumChildren;
}

void tBlendFunc::RemoveChild(const tBlendNode* pNode)
{
    const long i = FindChild(pNode);
    if (i >= 0)
        RemoveAt(i);
}

// Gives -1 for a node that is not a child, which RemoveChild takes as nothing to do.
long tBlendFunc::FindChild(const tBlendNode* pNode) const
{
    for (long i = 0; i < m_NumChildren; ++i)
        if (m_pChildren[i] == pNode)
            return i;
    return -1;
}

// ---- the queue ---------------------------------------------------------------------------------------------------

tBlendFIFO::tBlendFIFO(const char* pDescrip, tMode Mode) : tBlendFunc(pDescrip), m_Mode(Mode) {}

void tBlendFIFO::AddChild(tBlendNode* pNode, float BlendTimeMS, unsigned long BlendType)
{
    if (pNode == nullptr)
        return;
    if (m_NumChildren >= MAX_CHILDREN)
    {
        ZQASSERTF(false, ("Added too many nodes to FIFO, removing oldest"));
        // Dropping the oldest child guarantees a free slot for the new one, so the blend entry
        // below stays inside the array.
        RemoveAt(0);
    }
    // The base AddChild raises m_NumChildren, so the entry for the new node has to be filled
    // before that call.
    tBlend& b = m_Blend[m_NumChildren];
    b.m_Duration = BlendTimeMS;
    b.m_Type = static_cast<int32_t>(BlendType);
    b.m_Time = 0.0f;
    b.m_Value = 0.0f;
    // The node stays invisible until Animate works out its weight.
    pNode->SetBlendWeight(0.0f);
    // A queued node waits on its first frame until its blend begins. The first node in an empty
    // queue plays at once.
    if (m_Mode == tMode_Queue && m_NumChildren > 0)
        pNode->SetPause(true);
    tBlendFunc::AddChild(pNode, BlendTimeMS, BlendType);
}

// With a duration of 200 and steps of 20, the time runs 10, 30, 50 and the value 0.05, 0.15, 0.25.
// A zero duration completes at once. A time of 0 doubles as the sign that the blend has not
// started.
void tBlendFIFO::AdvanceBlend(tBlend& rBlend, float TimeStepMS)
{
    // A blend is taken to start in the middle of the step that first advances it.
    rBlend.m_Time += rBlend.m_Time == 0.0f ? TimeStepMS * 0.5f : TimeStepMS;
    rBlend.m_Value = rBlend.m_Duration != 0.0f ? rBlend.m_Time / rBlend.m_Duration : 1.0f;
}

// Without a flag both animations stand still while the blend runs. When several flags are set,
// continuous comes first, then pausing the new one, then pausing the old one.
void tBlendFIFO::SetPauses(tBlendNode* pOld, tBlendNode* pNew, long Type)
{
    bool pauseOld = true, pauseNew = true;
    if ((Type & tMLAnimControlBase::BLEND_CONTINUOUS) != 0)
        pauseOld = pauseNew = false;
    else if ((Type & tMLAnimControlBase::BLEND_PAUSE_NEW) != 0)
        pauseOld = false;
    else if ((Type & tMLAnimControlBase::BLEND_PAUSE_OLD) != 0)
        pauseNew = false;
    pOld->SetPause(pauseOld);
    pNew->SetPause(pauseNew);
}

// Advances the blends, drops children that have been fully replaced, sets weights and pauses for
// the rest, and only then animates the children. Pauses therefore take effect in the same step.
void tBlendFIFO::Animate(float TimeStepMS)
{
    // A paused queue still recomputes its weights but moves neither blends nor children.
    const float step = GetPause() ? 0.0f : TimeStepMS;
    // Time step for each child, index for index with m_pChildren. Entries left at zero make a
    // child hold its frame.
    float steps[MAX_CHILDREN] = {};
    steps[0] = step;

    if (m_Mode == tMode_Immediate)
    {
        for (long i = m_NumChildren - 1; i >= 1; --i)
        {
            steps[i] = step;
            AdvanceBlend(m_Blend[i], step);
        }
    }
    else if (m_Mode == tMode_Queue)
    {
        if (m_NumChildren >= 2)
        {
            ZQASSERTF(m_pChildren[0]->IsAnimation(), ("8^XJ;Queue mode only supports animations in the FIFO"));
            if (m_pChildren[0]->IsAnimation())
            {
                // Time the front animation will have left after this step, less the length of the
                // blend. With 500 ms remaining, a step of 20 and a blend of 200, R is 280 and the
                // next child keeps waiting; at zero or below the blend runs, so that it ends about
                // when the front animation does.
                const float R = static_cast<tBlendAnim*>(m_pChildren[0])->TimeRemainingMS() - step -
                                m_Blend[1].m_Duration;
                if (R <= 0.0f)
                {
                    const bool starting = m_Blend[1].m_Time == 0.0f;
                    steps[1] = step;
                    AdvanceBlend(m_Blend[1], step);
                    if (starting && step > 0.0f)
                        steps[1] = step + R;
                }
                else
                    m_Blend[0].m_Value = 1.0f;
            }
        }
        else
            m_Blend[0].m_Value = 1.0f;
    }
    else
        ZQASSERTF(false, ("8XJ;Invalid m_Mode (%d)", static_cast<int>(m_Mode)));

    // Finished blends: the older children go once the newer has blended in fully.
    for (long i = 1; i < m_NumChildren;)
    {
        // In queue mode a full blend is not enough: the older animation must also have played to
        // its end before it is dropped.
        bool olderComplete = m_Mode == tMode_Immediate;
        if (m_Mode == tMode_Queue && m_pChildren[i - 1]->IsAnimation())
            olderComplete = static_cast<tBlendAnim*>(m_pChildren[i - 1])->IsComplete();
        if (m_Blend[i].m_Value >= 1.0f)
        {
            m_Blend[i].m_Value = 1.0f;
            if (olderComplete)
            {
                // Child i moves to the front, so the steps shift by the same amount to stay with
                // their children. If child 2 is complete, children 0 and 1 go and steps[2] becomes
                // steps[0]. The scan then restarts behind the new front.
                for (long k = 0; k < i; ++k)
                    RemoveAt(0);
                for (long k = 0; k < MAX_CHILDREN; ++k)
                    steps[k] = k + i < MAX_CHILDREN ? steps[k + i] : 0.0f;
                i = 1;
                continue;
            }
        }
        ++i;
    }

    if (m_NumChildren == 1)
    {
        // The survivor must be shown in full and must run, whatever pause its blend had set.
        // Clearing the type stops old flags from acting on it when the next child arrives.
        m_Blend[0].m_Value = 1.0f;
        m_Blend[0].m_Type = 0;
        m_pChildren[0]->SetBlendWeight(1.0f);
        m_pChildren[0]->SetPause(false);
    }
    else if (m_NumChildren > 1)
    {
        if (m_Mode == tMode_Queue)
            m_pChildren[0]->SetPause(false);
        long last = m_NumChildren - 1;
        // A queue blends only its first two children; later ones keep the zero weight they were
        // added with.
        if (m_Mode == tMode_Queue)
            last = std::min(last, 1L);
        // Shares out the weight from newest to oldest, each taking its value of what is left.
        // Values 1, 0.5 and 0.25 from oldest to newest give 0.375, 0.375 and 0.25.
        float R = 1.0f;
        for (long i = last; i >= 0; --i)
        {
            float w = R * m_Blend[i].m_Value;
            ZQASSERTF(InUnit(w), ("Invalid Weight (%.03f)", static_cast<double>(w)));
            w = std::clamp(w, 0.0f, 1.0f);
            if ((m_Blend[i].m_Type & tMLAnimControlBase::BLEND_SMOOTH) != 0)
                w = tAnimUtil::EaseInOut(w);
            m_pChildren[i]->SetBlendWeight(w);
            // While a queued blend has not begun, its pair is left alone, so the front plays on
            // and the next one stays paused. A middle child is set twice, and the call for its own
            // blend with the older neighbour comes last and wins.
            if (i > 0 && !(w == 0.0f && m_Mode == tMode_Queue))
                SetPauses(m_pChildren[i - 1], m_pChildren[i], m_Blend[i].m_Type);
            R = std::max(R - w, 0.0f);
        }
    }

    for (long i = 0; i < m_NumChildren; ++i)
        m_pChildren[i]->Animate(steps[i]);
}

// ---- the leaf ----------------------------------------------------------------------------------------------------

tBlendAnim::tBlendAnim()
{
    Reset();
}

void tBlendAnim::Reset()
{
    m_Frame = 0.0f;
    m_LastFrame = 0.0f;
    m_AnimSpeed = 0.0f;
    m_AnimMode = tZQAnim::PLAY_LOOP;
    m_pAnim = nullptr;
    m_AnimPosition = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_AnimRotation = 0.0f;
    m_pAnimGroup = nullptr;
    m_NumAnimsInGroup = 0;
}

// Gives 0 without an animation, so NumFrames() - 1 is then -1 and not a usable frame.
long tBlendAnim::NumFrames() const
{
    return m_pAnim != nullptr ? m_pAnim->NumFrames() : 0;
}

// A speed of -1 means the animation's own frame rate. The unnamed argument is ignored, as the play
// mode follows from the animation's looping flag. Playback starts again at frame 0.
void tBlendAnim::SetAnim(tZQAnim* pAnim, float AnimSpeed, unsigned long, long NumAnimsInGroup, tZQAnimGroup* pGroup)
{
    if (AnimSpeed == -1.0f)
        AnimSpeed = pAnim != nullptr ? pAnim->Fps() : 0.0f;
    m_Frame = 0.0f;
    m_LastFrame = 0.0f;
    m_pAnim = pAnim;
    m_AnimSpeed = AnimSpeed;
    m_NumAnimsInGroup = static_cast<int32_t>(NumAnimsInGroup);
    m_pAnimGroup = pGroup;
    m_BlendWeight = 1.0f;
    m_AnimMode = pAnim != nullptr && (pAnim->Flags() & tZQAnim::FLAG_LOOPING) != 0 ? 4u : 2u;
    char d[32];
    std::snprintf(d, sizeof(d), "Anim %d", pAnim != nullptr ? static_cast<int>(pAnim->ID()) : -1);
    SetDescrip(d);
}

void tBlendAnim::SetFrame(float Frame)
{
    ZQASSERTF(m_pAnim != nullptr, ("8^XJ;No m_pAnim"));
    [[maybe_unused]] const float last = static_cast<float>(NumFrames() - 1);
    ZQASSERTF(m_Frame >= 0.0f && m_Frame <= last, ("6^XJ;Invalid m_Frame (%.03f)", static_cast<double>(m_Frame)));
    ZQASSERTF(Frame >= 0.0f && Frame <= last, ("6^XJ;Invalid Frame (%.03f)", static_cast<double>(Frame)));
    // The old frame is kept so that BuildDF can measure the movement between the two. Setting an
    // earlier frame is read there as a loop through the end.
    m_LastFrame = m_Frame;
    m_Frame = Frame;
}

// Speed is in frames per second: 31 frames at frame 15 and speed 30 leave 500 ms. A stopped
// animation never ends, so it gets the largest float and a queue keeps waiting behind it.
float tBlendAnim::TimeRemainingMS() const
{
    if (m_AnimSpeed > 0.0f)
        return (static_cast<float>(NumFrames() - 1) - m_Frame) / m_AnimSpeed * 1000.0f;
    return FLT_MAX;
}

void tBlendAnim::Flatten(float CurrentWeight, tAnimList* pList)
{
    ZQASSERTF(InUnit(CurrentWeight), ("Invalid CurrentWeight (%.03f)", static_cast<double>(CurrentWeight)));
    // This is now the leaf's absolute weight in the whole tree, which BuildDF reads back.
    m_BlendWeight = CurrentWeight;
    pList->Add(this);
}

// Brings the angle into -PI to PI by whole turns, so 1.5 PI is stored as -0.5 PI.
void tBlendAnim::SetDirection(float Direction)
{
    while (Direction > PI)
        Direction -= TWO_PI;
    while (Direction < -PI)
        Direction += TWO_PI;
    m_AnimRotation = Direction;
}

void tBlendAnim::Animate(float TimeStepMS)
{
    if (m_pAnim == nullptr || GetPause())
        return;
    ZQASSERTF(m_Frame >= 0.0f && m_Frame <= static_cast<float>(NumFrames() - 1),
              ("Invalid m_Frame (%.03f)", static_cast<double>(m_Frame)));
    // Frames per second times seconds: speed 30 and 20 ms give 0.6 frames. A zero time step
    // divides to infinity and so yields a step of 0.
    const float frameStep = m_AnimSpeed / (1000.0f / TimeStepMS);
    m_LastFrame = m_Frame;
    if (m_AnimMode == tZQAnim::PLAY_LOOP && m_NumAnimsInGroup > 1 && m_pAnimGroup != nullptr &&
        m_Frame + m_AnimSpeed >= static_cast<float>(NumFrames()) - 1.0f)
    {
        tZQAnim* pNext = m_pAnimGroup->GetAnim(ZQAlgebra_Rnd(static_cast<uint32_t>(m_NumAnimsInGroup)));
        // SetAnim puts both frame and last frame at 0, so the movement is never measured across
        // two different animations. The current speed is carried over.
        SetAnim(pNext, m_AnimSpeed, m_AnimMode, m_NumAnimsInGroup, m_pAnimGroup);
        if (m_pAnim == nullptr)
            return;
    }
    m_Frame = m_pAnim->NextFrame(m_Frame, frameStep, &m_AnimMode);
    // A step never jumps over an event frame: playback stops on it and goes on from it next step.
    const float events[2] = {m_pAnim->Event1Frame(), m_pAnim->Event2Frame()};
    // A step from 2 to 6 with events at 5 and 3 ends on 3, because the second test uses the frame
    // already pulled back. The strict comparison with m_LastFrame lets playback leave the event on
    // the next step. Negative events are ignored.
    for (float e : events)
        if (e >= 0.0f && m_LastFrame < e && e <= m_Frame)
        {
            m_Frame = e;
            m_AnimMode &= ~0x100u;
        }
}

void tBlendAnim::GetLocator(float Frame, zqvector& rLocator, bool Flip) const
{
    // Without an animation the locator is the origin, not whatever the caller's variable held.
    rLocator = m_pAnim != nullptr ? tAnimUtil::GetLocator(m_pAnim, Frame, Flip) : zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Places the animation so that its locator, turned to AnimDirection, falls on ActorLoc: 10 with a
// turned locator of 3 gives position 7. The result is the direction plus the locator's own
// heading. Without a locator it gives 0 and leaves position and rotation alone.
float tBlendAnim::AlignCLoc(const zqvector& ActorLoc, float AnimDirection, bool Flip)
{
    if (m_pAnim == nullptr || m_pAnim->GetCLocAnim() == nullptr)
        return 0.0f;
    zqvector L;
    GetLocator(m_Frame, L, Flip);
    tAnimUtil::RotateByRad(L, AnimDirection);
    m_AnimPosition = zqvector(ActorLoc.X - L.X, ActorLoc.Y - L.Y, ActorLoc.Z - L.Z, ActorLoc.pad);
    m_AnimRotation = AnimDirection;
    return AnimDirection + L.pad;
}

// ---- utilities ---------------------------------------------------------------------------------------------------

void tAnimUtil::RotateByRad(zqvector& V, float Radians)
{
    float sc[2];
    ZQTrig_PreciseSinCos(sc, Radians);
    const float s = sc[0], c = sc[1];
    // Both results are computed before either is stored, since y still needs the old V.X. Z and
    // pad are not touched, so a heading kept in pad survives.
    const float x = c * V.X - s * V.Y;
    const float y = s * V.X + c * V.Y;
    V.X = x;
    V.Y = y;
}

// Signed shortest way round. From 3.0 to -3.0 the plain difference is -6, which becomes about
// 0.283.
float tAnimUtil::RadianDiff(float From, float To)
{
    auto wrap = [](float a) {
        // Removes whole turns; the factor is 1 / TWO_PI. The results differ by less than 3 PI, so
        // one correction of a full turn is enough below.
        a = a - TWO_PI * std::trunc(a * 0.15915493667125702f);
        if (a > PI)
            a -= TWO_PI;
        return a;
    };
    float d = wrap(To) - wrap(From);
    if (d > PI)
        d -= TWO_PI;
    if (d < -PI)
        d += TWO_PI;
    return d;
}

// Turns the short way: from 3.0 to -3.0 with Blend 1 the sum is 3.283, which wraps back to -3.0.
float tAnimUtil::RadianInterp(float From, float To, float Blend)
{
    ZQASSERTF(InUnit(Blend), ("Invalid Blend (%.03f)", static_cast<double>(Blend)));
    float r = From + Blend * RadianDiff(From, To);
    if (r > PI)
        r -= TWO_PI;
    return r;
}

// Blend 0 keeps A and 1 gives B. The pad component of A is left as it is.
void tAnimUtil::VectorLerp(zqvector& A, const zqvector& B, float Blend)
{
    ZQASSERTF(InUnit(Blend), ("Invalid Blend (%.03f)", static_cast<double>(Blend)));
    A.X = (1.0f - Blend) * A.X + Blend * B.X;
    A.Y = (1.0f - Blend) * A.Y + Blend * B.Y;
    A.Z = (1.0f - Blend) * A.Z + Blend * B.Z;
}

float tAnimUtil::EaseInOut(float Value)
{
    ZQASSERTF(InUnit(Value), ("Invalid Value (%.03f)", static_cast<double>(Value)));
    return 3.0f * Value * Value - 2.0f * Value * Value * Value;
}

zqvector tAnimUtil::GetLocator(const tZQAnim* pAnim, float Frame, bool Flip)
{
    ZQASSERTF(Frame >= 0.0f && Frame <= static_cast<float>(pAnim->NumFrames() - 1),
              ("Invalid Frame (%.03f)", static_cast<double>(Frame)));
    return GetLocator(pAnim, pAnim->GetCLocAnim(), Frame, Flip);
}

// The animation's own locator takes precedence over pNode, which is used only when there is none.
// The position is in X, Y and Z and the heading, in radians, in pad.
zqvector tAnimUtil::GetLocator(const tZQAnim* pAnim, const msnodedata* pNode, float Frame, bool Flip)
{
    ZQASSERTF(Frame >= 0.0f && Frame <= static_cast<float>(pAnim->NumFrames() - 1),
              ("Invalid Frame (%.03f)", static_cast<double>(Frame)));
    const msnodedata* pCLoc = pAnim->GetCLocAnim();
    const bool isLocator = pCLoc != nullptr;
    if (isLocator)
        pNode = pCLoc;
    else
        ZQASSERTF(pAnim->NumNodes() == 1, ("0@XJ;Character animation is missing its locator box"));
    zqvector out(0.0f, 0.0f, 0.0f, 0.0f);
    // With neither a locator nor a node the result is the origin with heading 0.
    if (pNode == nullptr)
        return out;
    tZQRotTransScale prs;
    pNode->GetPRS(Frame, &prs);
    msmatrix M;
    ZQQuat_CreateMatrix(&prs.m_Rotation, &M);
    out.X = prs.m_Translation.X;
    out.Y = prs.m_Translation.Y;
    out.Z = prs.m_Translation.Z;
    // The heading is read from a different matrix axis depending on whether the node is a true
    // locator.
    out.pad = isLocator ? std::atan2(M.m44[1][0], M.m44[0][0]) : std::atan2(M.m44[1][1], M.m44[0][1]);
    // Flipping an animation already marked as mirrored cancels out, so Y and the heading change
    // sign only when exactly one of the two holds.
    if (Flip != ((pAnim->Flags() & tZQAnim::FLAG_MIRRORED) != 0))
    {
        out.Y = -out.Y;
        out.pad = -out.pad;
    }
    if (!isLocator)
        out.Z = 0.0f;
    return out;
}

// Strips one suffix, ignoring case: "_lod" or "_bone" followed by exactly one character, or
// "_pelvis" at the end. "arm_lod2" becomes "arm", while "arm_lod" stays. pDest needs room for the
// kept text and its terminator.
char* tAnimUtil::GetNameNoPostFixes(char* pDest, const char* pSrc)
{
    ZQASSERTF(pDest != nullptr, ("No destination string"));
    ZQASSERTF(pSrc != nullptr, ("No source string"));
    if (pDest == nullptr || pSrc == nullptr)
        return pDest;
    const size_t n = std::strlen(pSrc);
    size_t keep = n;
    if (n >= 5 && strncasecmp(pSrc + n - 5, "_lod", 4) == 0)
        keep = n - 5;
    else if (n >= 6 && strncasecmp(pSrc + n - 6, "_bone", 5) == 0)
        keep = n - 6;
    else if (n >= 7 && strcasecmp(pSrc + n - 7, "_pelvis") == 0)
        keep = n - 7;
    // memmove allows both pointers to name the same buffer, so a name can be shortened in place.
    std::memmove(pDest, pSrc, keep);
    pDest[keep] = '\0';
    return pDest;
}
