/*
 * Samples an animation into a pose, mixes poses and turns them into matrices. Initialise sets
 * aside buffers for a largest number of nodes, sub-animations and materials, and has to run before
 * a pose is built. Build then fills them from one moment of an animation and records how much of
 * them is in use. Blend, Add and Subtract work node by node on frames already built.
 * BuildMatrixStack comes last: it takes one sub-animation, a run of nodes that begins at a root,
 * and multiplies the transforms down from the world position, parents before children.
 */
#include "ZQAnim/ZQDisplayFrame.h"

#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <cstring>

// Starts without buffers like every other frame, so it too needs Initialise before a build.
tZQDisplayFrame tZQDisplayFrame::m_WorkingFrame;

namespace
{
float FrameBeFloat(const uint8_t* p)
{
    const uint32_t u = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                       (static_cast<uint32_t>(p[2]) << 8) | p[3];
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow. The bytes 3F 80 00 00 give 1.0.
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

// The null buffers let the Release at the start of the first Initialise run without harm, as
// deleting null does nothing.
tZQDisplayFrame::tZQDisplayFrame()
    : m_WorldPosition(*ZQMatrix_GetUnity()), m_Position(0.0f, 0.0f, 0.0f, 0.0f), m_RotationQuat{0.0f, 0.0f, 0.0f, 1.0f},
      m_pOriginPosition(nullptr), m_LocatorVelocity{}, m_pMorph(nullptr), m_pMaterial(nullptr), m_pSkeleton(nullptr),
      m_pPRS(nullptr), m_pVisibility(nullptr), m_pParents(nullptr), m_pBuildMask(nullptr), m_bFlip(0),
      m_NodesUsed(0), m_nSubAnims(0), m_MaxNodes(0), m_MaxSubAnims(0), m_MaxMaterials(0), m_MaterialsUsed(0),
      m_pSubAnimStart(nullptr)
{
    m_LocatorVelocity.m_Q = {0.0f, 0.0f, 0.0f, 1.0f};
}

tZQDisplayFrame::~tZQDisplayFrame()
{
    Release();
}

// May be called again to change the sizes; the old buffers and the pose in them are lost.
void tZQDisplayFrame::Initialise(unsigned long MaxNodes, long MaxSubAnims, long MaxMaterials)
{
    Release();
    // The limits are stored in 16 bits, so they are cut before the allocation and the stored value
    // matches the real size: 70000 nodes become 65535.
    MaxNodes = std::min(MaxNodes, 0xFFFFul);
    // A negative value asks for as many sub-animations as there are nodes, the most there can be
    // if each has a node of its own.
    if (MaxSubAnims < 0)
        MaxSubAnims = static_cast<long>(MaxNodes);
    MaxSubAnims = std::min(MaxSubAnims, 0x7FFFL);
    MaxMaterials = std::clamp(MaxMaterials, 0L, 0xFFFFL);
    // The spare element in each buffer gives a maximum of zero a real array too.
    m_pPRS = new tZQRotTransScale[MaxNodes + 1];
    m_pParents = new short[MaxNodes + 1]();
    m_pSubAnimStart = new uint16_t[static_cast<size_t>(MaxSubAnims) + 1]();
    m_pMorph = new tZQMorphDisplay[MaxNodes + 1];
    m_pMaterial = new tZQMaterialDisplay[static_cast<size_t>(MaxMaterials) + 1];
    m_pVisibility = new unsigned char[MaxNodes + 1];
    // 255 is the top of the visibility range, so a node that a masked build has not yet touched
    // counts as fully visible.
    std::memset(m_pVisibility, 255, MaxNodes + 1);
    m_MaxNodes = static_cast<uint16_t>(MaxNodes);
    m_MaxSubAnims = static_cast<uint16_t>(MaxSubAnims);
    m_MaxMaterials = static_cast<uint16_t>(MaxMaterials);
    m_pSkeleton = nullptr;
    m_NodesUsed = 0;
    m_nSubAnims = 0;
    m_MaterialsUsed = 0;
}

// Frees just the buffers that Initialise allocates; the origin matrix, the build mask and the
// skeleton are not the frame's to delete. Nulling the pointers makes a second call harmless.
void tZQDisplayFrame::Release()
{
    delete[] m_pPRS;
    delete[] m_pParents;
    delete[] m_pSubAnimStart;
    delete[] m_pMorph;
    delete[] m_pMaterial;
    delete[] m_pVisibility;
    m_pPRS = nullptr;
    m_pParents = nullptr;
    m_pSubAnimStart = nullptr;
    m_pMorph = nullptr;
    m_pMaterial = nullptr;
    m_pVisibility = nullptr;
    m_MaxNodes = m_MaxSubAnims = m_MaxMaterials = 0;
    m_NodesUsed = 0;
    m_nSubAnims = 0;
    m_MaterialsUsed = 0;
}

// Nodes switched off in pActiveNodes keep the transform and visibility they had, while parents,
// names and morph weights are written for them as well. The pose is sampled first and mirrored
// afterwards, since the mirroring changes the stored transforms in place.
void tZQDisplayFrame::Build(const tZQAnim* pAnim, float fFrame, const unsigned char* pActiveNodes)
{
    const tZQAnimSkel* pSkel = pAnim->Skeleton();
    // The two flags cancel out: a mirrored animation played on a flipped frame comes out
    // unmirrored.
    const bool mirrored = ((pAnim->Flags() & tZQAnim::FLAG_MIRRORED) != 0) != GetFlipFlag();
    long frameA, frameB;
    const float fraction = pAnim->GetFrameNos(fFrame, frameA, frameB);

    long numNodes = pAnim->NumNodes();
    if (numNodes > m_MaxNodes)
    {
        ZQASSERT(false, "Not enough space in destination DisplayFrame for build of animation.");
        // The build goes on with the nodes that fit, and the loops below use this reduced count.
        numNodes = m_MaxNodes;
    }
    long numRoots = pAnim->NumRoots();
    if (numRoots > m_MaxSubAnims)
    {
        ZQASSERT(false, "Not enough space in destination DisplayFrame for number of sub animations.");
        numRoots = m_MaxSubAnims;
    }
    for (long r = 0; r < numRoots; ++r)
        m_pSubAnimStart[r] = static_cast<uint16_t>(pSkel->RootOffset(r));
    m_nSubAnims = static_cast<uint32_t>(numRoots);

    // At a fraction of zero frame A is the whole answer, so the second sample is saved.
    const bool interpolate = (pAnim->Flags() & tZQAnim::FLAG_NO_INTERPOLATION) == 0 && fraction != 0.0f;
    const bool interpolateMorphs = (pAnim->Flags() & tZQAnim::FLAG_NO_MORPH_INTERPOLATION) == 0 && fraction != 0.0f;

    for (long i = 0; i < numNodes; ++i)
    {
        const msnode* pNode = pSkel->Node(i);
        // A mirrored pose takes its movement from the node's counterpart, but the parent and name
        // set below stay those of node i, so the hierarchy does not change.
        const long source = mirrored ? pNode->Flip() : i;
        if (pActiveNodes == nullptr || pActiveNodes[i] != 0)
        {
            if (!interpolate)
                pAnim->GetNodeRotationTranslationScale(source, frameA, &m_pPRS[i]);
            else
            {
                // Both samples start from the stored transform, so they hold defined values before
                // the calls fill them.
                tZQRotTransScale a = m_pPRS[i];
                tZQRotTransScale b = m_pPRS[i];
                pAnim->GetNodeRotationTranslationScale(source, frameA, &a);
                pAnim->GetNodeRotationTranslationScale(source, frameB, &b);
                m_pPRS[i].Interpolate(&a, &b, fraction);
            }
            // Visibility is asked for at fFrame itself and not mixed from the two frames.
            m_pVisibility[i] = static_cast<unsigned char>(pAnim->GetNodeVisibility(source, fFrame));
        }
        m_pParents[i] = static_cast<short>(pNode->ParentIndex());
        m_pPRS[i].SetName(pNode->Name());
    }
    m_NodesUsed = static_cast<uint32_t>(numNodes);

    // The result also chooses the way of mirroring: with a velocity each sub-animation's first
    // node is treated as a root, without one just node 0 is.
    if (pAnim->GetVelocity(m_LocatorVelocity, fFrame))
    {
        if (mirrored)
        {
            m_LocatorVelocity.m_T.Y = -m_LocatorVelocity.m_T.Y;
            m_LocatorVelocity.m_Q.W = -m_LocatorVelocity.m_Q.W;
            zqvector axis(1.0f, 1.0f, 1.0f, 0.0f);
            zqquat q;
            ZQQuat_Set(&q, &axis, -2.0943952f);
            zqquat qc;
            // The conjugate undoes the turn q. The root's rotation is multiplied by qc, has two
            // signs changed and is then multiplied by q; quaternion products depend on their
            // order, so these steps cannot be swapped.
            ZQQuat_Conjugate(&q, &qc);
            for (long r = 0; r < numRoots; ++r)
            {
                const long start = pSkel->RootOffset(r);
                // A build cut to m_MaxNodes can end inside a root's run of nodes, so the end is
                // limited to the nodes really sampled.
                const long end = std::min(start + pSkel->RootSize(r), numNodes);
                for (long i = start; i < end; ++i)
                {
                    tZQRotTransScale& t = m_pPRS[i];
                    if (i == start)
                    {
                        zqquat a;
                        ZQQuat_Multiply(&qc, &t.m_Rotation, &a);
                        a.Z = -a.Z;
                        a.W = -a.W;
                        ZQQuat_Multiply(&q, &a, &t.m_Rotation);
                        t.m_Translation.Y = -t.m_Translation.Y;
                    }
                    else
                    {
                        // A quaternion and its negative are the same rotation, so changing Z and W
                        // has the same effect as changing X and Y, which the branch without
                        // velocity does.
                        t.m_Rotation.Z = -t.m_Rotation.Z;
                        t.m_Rotation.W = -t.m_Rotation.W;
                        t.m_Translation.Z = -t.m_Translation.Z;
                    }
                }
            }
        }
    }
    else
    {
        // Without this the velocity of the previous build would remain.
        m_LocatorVelocity.m_T.Set(0.0f, 0.0f, 0.0f, 0.0f);
        m_LocatorVelocity.m_Q = {0.0f, 0.0f, 0.0f, 1.0f};
        if (mirrored)
            for (long i = 0; i < numNodes; ++i)
            {
                tZQRotTransScale& t = m_pPRS[i];
                if (i == 0)
                {
                    // The copy keeps the old values while the components are written back in
                    // reverse order and negated: (0, 0, 0, 1) becomes (-1, 0, 0, 0).
                    const zqquat r = t.m_Rotation;
                    t.m_Rotation = {-r.W, -r.Z, -r.Y, -r.X};
                    t.m_Translation.Y = -t.m_Translation.Y;
                }
                else
                {
                    t.m_Rotation.X = -t.m_Rotation.X;
                    t.m_Rotation.Y = -t.m_Rotation.Y;
                    t.m_Translation.Z = -t.m_Translation.Z;
                }
            }
    }

    for (long i = 0; i < numNodes; ++i)
    {
        tZQMorphDisplay& m = m_pMorph[i];
        // The first byte is the number of targets n, followed by n weight bytes for each frame.
        // With 3 targets, the weights of frame 2 begin at byte 1 + 2 * 3 = 7.
        const uint8_t* pData = pAnim->MorphTargetData(i);
        if (pData == nullptr || pData[0] == 0)
        {
            m.m_NumTargets = 0;
            continue;
        }
        const long n = pData[0];
        if (n > tZQMorphDisplay::MAX_TARGETS)
            ZQASSERTF(false, ("6@;Too many morph targets (%d) (Anim ID: %d)", static_cast<int>(n),
                              static_cast<int>(pAnim->ID())));
        // The stored count is limited, but n stays the step from frame to frame in the data;
        // stepping by the limited count would read another frame's weights.
        m.m_NumTargets = static_cast<uint16_t>(std::min(n, tZQMorphDisplay::MAX_TARGETS));
        // With interpolation off both weights come from frame A, so their difference is zero and
        // the fraction has no effect.
        const long b = interpolateMorphs ? frameB : frameA;
        for (long t = 0; t < m.m_NumTargets; ++t)
        {
            // Maps a byte to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
            const float wa = static_cast<float>(pData[1 + frameA * n + t]) / 255.0f;
            const float wb = static_cast<float>(pData[1 + b * n + t]) / 255.0f;
            m.m_pWeights[t] = wa + fraction * (wb - wa);
        }
    }
    BuildMaterials(pAnim, numNodes, frameA, frameB, fraction);
}

// Fills the material slots in node order. Nodes without material data take no slot, so a slot's
// number is not its node's index.
void tZQDisplayFrame::BuildMaterials(const tZQAnim* pAnim, long numNodes, long frameA, long frameB, float fraction)
{
    m_MaterialsUsed = 0;
    const long frames = pAnim->NumFrames();
    for (long i = 0; i < numNodes; ++i)
    {
        const uint8_t* p = pAnim->MaterialData(i);
        if (p == nullptr)
            continue;
        if (m_MaterialsUsed >= m_MaxMaterials)
        {
            ZQASSERTF(false, ("8^XJ;Too many material animations (%d)", static_cast<int>(m_MaterialsUsed)));
            // The slots filled so far stay valid; the materials of the remaining nodes are left
            // out.
            return;
        }
        tZQMaterialDisplay& d = m_pMaterial[m_MaterialsUsed++];
        d.m_NumEntries = 0;
        const uint8_t* pList = p + 6;
        const uint8_t* pBlock = p + 6 + p[3] + p[4] + p[5];
        for (int g = 0; g < 3; ++g)
        {
            // The first three bytes count the entries of the three groups and the next three hold
            // their size values. The group number decides the kind: 0 sets DefaultBlend, 1 sets
            // VertexConstant and 2 sets neither.
            const long sizeValue = p[3 + g];
            const long floats = sizeValue & 7;
            for (long e = 0; e < p[g]; ++e)
            {
                if (d.m_NumEntries >= tZQMaterialDisplay::MAX_ENTRIES)
                {
                    ZQASSERT(false, "8^XJ;Too many constants in one animated material");
                    break;
                }
                tZQMaterialDisplay::tConstant& c = d.m_Entries[d.m_NumEntries++];
                c.DefaultBlend = g == 0 ? 1u : 0u;
                c.VertexConstant = g == 1 ? 1u : 0u;
                c.Size = static_cast<uint32_t>(floats);
                c.ConstantNumber = pList[e] & 15u;
                const uint8_t* pEntry = pBlock + e * sizeValue * 16;
                // A constant holds four floats, whatever size the data claims.
                for (long k = 0; k < floats && k < 4; ++k)
                {
                    // Within an entry the frames follow one another, each with the same number of
                    // floats. With 3 floats, component 1 of frame 2 is float 7 and begins at byte
                    // 28.
                    const float a = FrameBeFloat(pEntry + 4 * (frameA * floats + k));
                    const float b = FrameBeFloat(pEntry + 4 * (frameB * floats + k));
                    c.fConstant[k] = a + (b - a) * fraction;
                }
            }
            pList += sizeValue;
            pBlock += sizeValue * 4 * frames;
        }
    }
}

namespace
{
// Adding stops at 1 and subtracting at 0: 0.8 plus 0.5 at a strength of 0.6 would be 1.1 and gives
// 1.0. The other modes move from a towards b in a straight line.
float AddMorph(float a, float b, float v, tZQDisplayFrame::tBlendMode mode)
{
    switch (mode)
    {
    case tZQDisplayFrame::BLEND_ADD:
        return std::min(a + b * v, 1.0f);
    case tZQDisplayFrame::BLEND_SUBTRACT:
        return std::max(a - b * v, 0.0f);
    default:
        return a + v * (b - a);
    }
}
// The same three rules on the range 0 to 255. The cast drops the fraction: going from 100 to 201
// at 0.25 makes 125.25 and gives 125.
long AddVisibility(long a, long b, float v, tZQDisplayFrame::tBlendMode mode)
{
    switch (mode)
    {
    case tZQDisplayFrame::BLEND_ADD:
        return std::min(static_cast<long>(static_cast<float>(a) + static_cast<float>(b) * v), 255L);
    case tZQDisplayFrame::BLEND_SUBTRACT:
        return std::max(static_cast<long>(static_cast<float>(a) - static_cast<float>(b) * v), 0L);
    default:
        return std::clamp(static_cast<long>(static_cast<float>(a) + v * static_cast<float>(b - a)), 0L, 255L);
    }
}
} // namespace

// Mixes the nodes that both frames have; further nodes of the longer one are copied if they fit.
// The node weights scale the effect on the transforms alone, while morph weights and visibility
// follow fValue. BLEND_SET leaves the transforms of the shared nodes as they are.
void tZQDisplayFrame::Blend(tZQDisplayFrame* pDisp0, tZQDisplayFrame* pDisp1, float fValue, tBlendMode mode,
                            const float* pNodeWeights, const float*)
{
    const long n0 = pDisp0->GetNumNodesUsed();
    const long n1 = pDisp1->GetNumNodesUsed();
    long n = std::min(n0, n1);
    // The longer frame has to fit, not just the shared part, because its extra nodes are copied
    // further down.
    if (std::max(n0, n1) > m_MaxNodes)
    {
        ZQASSERT(false, "Not enough space in destination DisplayFrame for blend");
        n = std::min<long>(n, m_MaxNodes);
    }
    if (mode != BLEND_SET)
        for (long i = 0; i < n; ++i)
        {
            const float w = pNodeWeights != nullptr ? fValue * pNodeWeights[i] : fValue;
            if (mode == BLEND_NORMAL)
                m_pPRS[i].Interpolate(&pDisp0->m_pPRS[i], &pDisp1->m_pPRS[i], w);
            else if (mode == BLEND_ADD)
                m_pPRS[i].Add(&pDisp0->m_pPRS[i], &pDisp1->m_pPRS[i], w);
            else
                m_pPRS[i].Subtract(&pDisp0->m_pPRS[i], &pDisp1->m_pPRS[i], w);
        }

    // Names the frame whose extra nodes are to be copied. It stays null if the counts are equal,
    // if the longer frame does not fit, or if that frame is this one and so has its nodes in
    // place.
    tZQDisplayFrame* pLonger = nullptr;
    if (n1 > n0 && n1 <= m_MaxNodes && pDisp1 != this)
        pLonger = pDisp1;
    else if (n0 > n1 && n0 <= m_MaxNodes && pDisp0 != this)
        pLonger = pDisp0;

    for (long i = 0; i < n; ++i)
    {
        tZQMorphDisplay& out = m_pMorph[i];
        const tZQMorphDisplay& a = pDisp0->m_pMorph[i];
        const tZQMorphDisplay& b = pDisp1->m_pMorph[i];
        const long targets = std::max(a.m_NumTargets, b.m_NumTargets);
        for (long t = 0; t < targets; ++t)
        {
            // A target that one frame lacks counts as 0 there, so it fades in or out: from nothing
            // to 0.8 at an fValue of 0.25 gives 0.2.
            const float wa = t < a.m_NumTargets ? a.m_pWeights[t] : 0.0f;
            const float wb = t < b.m_NumTargets ? b.m_pWeights[t] : 0.0f;
            out.m_pWeights[t] = AddMorph(wa, wb, fValue, mode);
        }
        const long va = i < pDisp0->m_MaxNodes ? pDisp0->m_pVisibility[i] : 255;
        const long vb = i < pDisp1->m_MaxNodes ? pDisp1->m_pVisibility[i] : 255;
        m_pVisibility[i] = static_cast<unsigned char>(AddVisibility(va, vb, fValue, mode));
    }

    if (pLonger != nullptr)
    {
        const long count = pLonger->GetNumNodesUsed();
        for (long i = n; i < count && i < m_MaxNodes; ++i)
        {
            // With no partner to mix with, these nodes are taken over at full strength, whatever
            // fValue says.
            m_pPRS[i] = pLonger->m_pPRS[i];
            m_pMorph[i] = pLonger->m_pMorph[i];
            m_pVisibility[i] = pLonger->m_pVisibility[i];
        }
        m_NodesUsed = static_cast<uint32_t>(count);
        for (long s = 0; s < pLonger->GetNumSubAnims() && s < m_MaxSubAnims; ++s)
            m_pSubAnimStart[s] = pLonger->m_pSubAnimStart[s];
        if (m_pParents != nullptr && pLonger->m_pParents != nullptr)
            for (long i = 0; i < count; ++i)
                m_pParents[i] = pLonger->m_pParents[i];
    }
}

// Puts pOther on top of this pose at full strength. Nodes beyond pOther's count are left as they
// are.
void tZQDisplayFrame::Add(const tZQDisplayFrame* pOther)
{
    const long other = pOther->GetNumNodesUsed();
    if (other > m_MaxNodes)
        ZQASSERT(false, "Not enough space in destination DisplayFrame for blend!.");
    const long n = std::min<long>(m_MaxNodes, other);
    for (long i = 0; i < n; ++i)
    {
        m_pPRS[i].Add(&pOther->m_pPRS[i]);
        tZQMorphDisplay& a = m_pMorph[i];
        const tZQMorphDisplay& b = pOther->m_pMorph[i];
        for (long t = 0; t < std::max(a.m_NumTargets, b.m_NumTargets); ++t)
            a.m_pWeights[t] = std::min((t < a.m_NumTargets ? a.m_pWeights[t] : 0.0f) +
                                           (t < b.m_NumTargets ? b.m_pWeights[t] : 0.0f),
                                       1.0f);
        // The bytes are added as ints, so 200 + 100 makes 300 and is cut to 255; a sum kept in a
        // byte would wrap round to 44.
        m_pVisibility[i] = static_cast<unsigned char>(std::min(m_pVisibility[i] + pOther->m_pVisibility[i], 255));
    }
}

// The counterpart of Add, with 0 as the floor for morph weights and visibility in place of the
// upper limits.
void tZQDisplayFrame::Subtract(const tZQDisplayFrame* pOther)
{
    const long other = pOther->GetNumNodesUsed();
    if (other > m_MaxNodes)
        ZQASSERT(false, "Not enough space in destination DisplayFrame for blend!.");
    const long n = std::min<long>(m_MaxNodes, other);
    for (long i = 0; i < n; ++i)
    {
        m_pPRS[i].Subtract(&pOther->m_pPRS[i]);
        tZQMorphDisplay& a = m_pMorph[i];
        const tZQMorphDisplay& b = pOther->m_pMorph[i];
        for (long t = 0; t < std::max(a.m_NumTargets, b.m_NumTargets); ++t)
            a.m_pWeights[t] = std::max((t < a.m_NumTargets ? a.m_pWeights[t] : 0.0f) -
                                           (t < b.m_NumTargets ? b.m_pWeights[t] : 0.0f),
                                       0.0f);
        // The int difference can drop below zero: 50 - 80 gives -30 and is raised to 0, where a
        // byte would wrap to 226.
        m_pVisibility[i] = static_cast<unsigned char>(std::max(m_pVisibility[i] - pOther->m_pVisibility[i], 0));
    }
}

void tZQDisplayFrame::SetPosition(const msmatrix* pMatrix)
{
    m_WorldPosition = *pMatrix;
}

void tZQDisplayFrame::SetPosition(const zqvector* pPos, const zqquat* pRot)
{
    ZQQuat_CreateMatrix(pRot, &m_WorldPosition);
    // The position goes into the fourth column and the bottom row becomes 0, 0, 0, 1. This follows
    // the rotation, so that making the matrix cannot overwrite it.
    m_WorldPosition.m44[0][3] = pPos->X;
    m_WorldPosition.m44[1][3] = pPos->Y;
    m_WorldPosition.m44[2][3] = pPos->Z;
    m_WorldPosition.m44[3][0] = m_WorldPosition.m44[3][1] = m_WorldPosition.m44[3][2] = 0.0f;
    m_WorldPosition.m44[3][3] = 1.0f;
}

void tZQDisplayFrame::SetPosition(const zqvector* pPos, const zqvector* pAngles)
{
    msmatrix r;
    // The angles become integers and the cast drops the fraction: 1.0 gives 651, so differences
    // below about 0.0015 can be lost.
    ZQMatrix_CreateIR(&r, static_cast<int32_t>(pAngles->X * 651.8986f), static_cast<int32_t>(pAngles->Y * 651.8986f),
                      static_cast<int32_t>(pAngles->Z * 651.8986f));
    zqquat q;
    ZQQuat_CreateQuat(&r, &q);
    // Going through a quaternion leaves the other overload as the one place that lays out the
    // matrix.
    SetPosition(pPos, &q);
}

// Both failures answer 0, so a caller goes on with node 0. A frame without buffers has a maximum
// of zero and fails the first test, before the null array could be read.
long tZQDisplayFrame::GetSubAnimStart(long i) const
{
    if (i < 0 || i >= m_MaxSubAnims)
    {
        ZQASSERTF(false, ("Invalid Index (%d)", static_cast<int>(i)));
        return 0;
    }
    if (m_pSubAnimStart[i] >= m_MaxNodes)
    {
        ZQASSERT(false, "m_SubAnimStart is not set up - has the display frame been built?");
        return 0;
    }
    return m_pSubAnimStart[i];
}

// The sizes are not stored: a sub-animation runs to the start of the next, and the last one to the
// end of the used nodes. Starts of 0, 20 and 35 with 50 nodes give 20, 15 and 15. An index outside
// the range answers with all used nodes.
long tZQDisplayFrame::GetNumSubAnimNodes(long i) const
{
    const long used = GetNumNodesUsed();
    if (used == 0)
        return 0;
    const long subAnims = GetNumSubAnims();
    if (i >= 0 && i + 1 < subAnims)
        return m_pSubAnimStart[i + 1] - m_pSubAnimStart[i];
    if (i >= 0 && i + 1 == subAnims)
        return used - m_pSubAnimStart[i];
    return used;
}

void tZQDisplayFrame::BuildMatrixStack(msmatrix* pStack, unsigned long SubAnim, const float* pScales,
                                       const long* pRemap)
{
    const long start = GetSubAnimStart(static_cast<long>(SubAnim));
    // A limited build may leave a sub-animation short of its nodes.
    const long count = std::min(GetNumSubAnimNodes(static_cast<long>(SubAnim)), GetNumNodesUsed() - start);
    if (count <= 0)
        return;
    // Slots count from the sub-animation's root, not from the start of the frame, and a remap can
    // send each slot to another place in the stack.
    auto out = [&](long i) -> msmatrix& { return pStack[pRemap != nullptr ? pRemap[i] : i]; };
    msmatrix local;
    m_pPRS[start].BuildMatrix(&local);
    msmatrix& root = out(0);
    ZQMatrix_Multiply(&root, &m_WorldPosition, &local);
    if (m_pOriginPosition != nullptr)
    {
        // The product is written back to root, so the factor is a copy; otherwise the
        // multiplication could read elements it had just overwritten.
        const msmatrix placed = root;
        ZQMatrix_Multiply(&root, m_pOriginPosition, &placed);
    }
    // Keeps the matrix affine whatever the bottom rows of the factors held, before the children
    // multiply by it.
    root.m44[3][0] = root.m44[3][1] = root.m44[3][2] = 0.0f;
    root.m44[3][3] = 1.0f;
    for (long i = 1; i < count; ++i)
    {
        msmatrix& m = out(i);
        // The mask counts from the sub-animation's root as well. A node switched off takes the
        // root's matrix, so nodes below it that are switched on hang from the root's place.
        if (m_pBuildMask == nullptr || m_pBuildMask[i])
        {
            // Parents are stored as positions in the whole frame: with a start of 20, node 25
            // under node 22 gives i = 5 and p = 2. A parent outside the sub-animation, or not
            // ahead of its child, has no finished matrix to use yet, so the root stands in.
            long p = m_pParents[start + i] - start;
            if (p < 0 || p >= i)
                p = 0;
            m_pPRS[start + i].BuildMatrix(&local);
            ZQMatrix_Multiply(&m, &out(p), &local);
            m.m44[3][0] = m.m44[3][1] = m.m44[3][2] = 0.0f;
            m.m44[3][3] = 1.0f;
        }
        else
            m = out(0);
    }
    // The scales wait until the whole chain is built, so a node's scale does not pass on to its
    // children. The value goes to the first axis alone, and pScales is indexed over the whole
    // frame.
    if (pScales != nullptr)
        for (long i = 0; i < count; ++i)
            if (m_pBuildMask == nullptr || m_pBuildMask[i])
            {
                msmatrix s;
                ZQMatrix_CreateIS(&s, pScales[start + i], 1.0f, 1.0f);
                const msmatrix m = pStack[i];
                ZQMatrix_Multiply(&pStack[i], &m, &s);
            }
}

// The caller supplies a stack for each sub-animation in use and, if ppRemaps is given, an entry
// for each of them there too; the scales are shared by all.
void tZQDisplayFrame::BuildMatrixStack(msmatrix** ppStacks, const float* pScales, long** ppRemaps)
{
    for (long s = 0; s < GetNumSubAnims(); ++s)
        BuildMatrixStack(ppStacks[s], static_cast<unsigned long>(s), pScales,
                         ppRemaps != nullptr ? ppRemaps[s] : nullptr);
}
