/*
 * Loads skeletons and raw clips from an asset file and answers pose, visibility, camera and
 * velocity queries on them. Skeletons load first, because a raw clip points into the caller's
 * skeleton array and its node records follow that skeleton's node order. Counts, names and key
 * offsets are checked during loading, and the queries rely on those checks when they index by node
 * or frame. tZQAnim puts its own flags over a raw clip and reads it mostly through NodeData;
 * NextFrame works out the frame that the other queries are then asked for.
 */
#include "ZQAnim/ZQAnim.h"

#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

float g_ZQAnimFPS = 30.0f;

void ZQAnim_Initialise()
{
    ZQQuat_Initialise();
    tZQAnimTree::Initialise();
    tZQAnimList::Initialise();
    // The three calls above run on each call, but the working frame is initialised only the first
    // time.
    static bool s_bFrame = false;
    if (!s_bFrame)
    {
        s_bFrame = true;
        tZQDisplayFrame::m_WorkingFrame.Initialise(150, -1, 4);
    }
}

namespace
{
// Bytes left up to the read limit, or up to the end of the file when the limit is negative. The
// loaders compare counts with this before they allocate.
long AnimRemaining(tZQAssetFile& File)
{
    const long limit = File.GetReadLimit() >= 0 ? File.GetReadLimit() : File.GetSize();
    return limit - File.GetCurrentPtr();
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 00 00 01 2C gives 300.
uint32_t AnimBe32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Used only in assertion messages, hence maybe_unused for builds where those expand to nothing.
[[maybe_unused]] const char* FileName(const char* p)
{
    return p != nullptr ? p : "?";
}
} // namespace

// ---- Skeleton --------------------------------------------------------------------------------------------------

tZQAnimSkel::tZQAnimSkel() : m_NumNodes(0), m_Flags(0), m_NumRoots(0), m_pNodes(nullptr), m_pRoots(nullptr) {}

tZQAnimSkel::~tZQAnimSkel()
{
    Reset();
}

// Clears the pointers after freeing them, so it can run again from Load or the destructor.
void tZQAnimSkel::Reset()
{
    delete[] m_pNodes;
    delete[] m_pRoots;
    m_pNodes = nullptr;
    m_pRoots = nullptr;
    m_NumNodes = 0;
    m_NumRoots = 0;
}

long tZQAnimSkel::DoGetSize() const
{
    return static_cast<long>(sizeof(*this) + m_NumNodes * sizeof(msnode) + m_NumRoots * sizeof(uint16_t));
}

// A root's nodes run up to the next root, or to the end for the last one: roots at 0 and 5 of 12
// nodes give 5 and 7. This holds because Load refuses a parent outside the current hierarchy. The
// index r is not checked.
long tZQAnimSkel::RootSize(long r) const
{
    const long end = r + 1 < static_cast<long>(m_NumRoots) ? m_pRoots[r + 1] : m_NumNodes;
    return end - m_pRoots[r];
}

// Everything is built in local arrays and handed over at the very end, so a failed load leaves the
// skeleton empty, not half filled.
bool tZQAnimSkel::Load(tZQAssetFile& File, long, const char* pFileName)
{
    Reset();
    uint16_t numNodes = 0;
    uint16_t flags = 0;
    // A node takes 80 bytes in the file: a name of 32 and twelve values of 4, two of which are
    // read and dropped.
    if (!File.Get16(&numNodes) || !File.Get16(&flags) || AnimRemaining(File) < 80L * numNodes)
    {
        ZQASSERTF(false, ("Animation skeleton is cut short (%s)", FileName(pFileName)));
        return false;
    }
    std::unique_ptr<msnode[]> nodes(new msnode[numNodes]());
    long roots = 0;
    long rootStart = -1;
    for (long i = 0; i < numNodes; ++i)
    {
        msnode& n = nodes[static_cast<size_t>(i)];
        uint32_t skip;
        if (!File.Get8s(reinterpret_cast<uint8_t*>(n.m_Name), 32) || !File.Get32(&n.m_Index) ||
            !File.Get32(&n.m_ParentIndex) || !File.Get32(&n.m_FlipNode) || !File.Get32(&n.m_Flags) ||
            !File.Get32(&n.m_scaleX) || !File.Get32(&n.m_scaleY) || !File.Get32(&n.m_scaleZ) || !File.Get32(&skip) ||
            !File.Get32(&n.m_tranX) || !File.Get32(&n.m_tranY) || !File.Get32(&n.m_tranZ) || !File.Get32(&skip))
            return false;
        // The name is later used as a C string, for example by FindRootNode, so its terminator
        // must lie within the 32 bytes.
        if (std::memchr(n.m_Name, 0, sizeof(n.m_Name)) == nullptr)
        {
            ZQASSERTF(false, ("Animation skeleton node %d has a name of 32 characters or more (%s)",
                              static_cast<int>(i), FileName(pFileName)));
            return false;
        }
        // A child reads its parent's finished matrix, within its own root hierarchy.
        if (n.m_ParentIndex == -1)
        {
            ++roots;
            // Marks the hierarchy being read. With roots at 0 and 5, node 7 may name 5 or 6 as its
            // parent but not 3. It starts at -1, so the first node has to be a root.
            rootStart = i;
        }
        else if (n.m_ParentIndex < rootStart || n.m_ParentIndex >= i || rootStart < 0)
        {
            ZQASSERTF(false, ("Animation skeleton node '%s' has parent %d, not an earlier node of its hierarchy (%s)",
                              n.m_Name, n.m_ParentIndex, FileName(pFileName)));
            return false;
        }
        n.m_UserData = 0;
    }
    // A flip partner may be any node of the skeleton, earlier, later or the node itself, but must
    // be a valid index.
    for (long i = 0; i < numNodes; ++i)
        if (nodes[static_cast<size_t>(i)].m_FlipNode < 0 || nodes[static_cast<size_t>(i)].m_FlipNode >= numNodes)
        {
            ZQASSERTF(false, ("Animation skeleton node '%s' flips to node %d of %d (%s)",
                              nodes[static_cast<size_t>(i)].m_Name, nodes[static_cast<size_t>(i)].m_FlipNode,
                              static_cast<int>(numNodes), FileName(pFileName)));
            return false;
        }
    std::unique_ptr<uint16_t[]> rootTable(new uint16_t[static_cast<size_t>(roots) + 1]);
    long r = 0;
    // Collected in node order, so the table ascends, as RootSize needs.
    for (long i = 0; i < numNodes; ++i)
        if (nodes[static_cast<size_t>(i)].m_ParentIndex == -1)
            rootTable[static_cast<size_t>(r++)] = static_cast<uint16_t>(i);
    // The six low flag bits from the file are replaced: 1 | 16 is 17, which is 1 in the low three
    // bits and 2 in the next three.
    m_NumNodes = numNodes;
    // Up code 1, forward code 2.
    m_Flags = static_cast<uint16_t>((flags & ~0x3Fu) | 1u | 16u);
    m_NumRoots = static_cast<uint32_t>(roots);
    m_pNodes = nodes.release();
    m_pRoots = rootTable.release();
    return true;
}

// ---- Velocity and events ---------------------------------------------------------------------------------------

void tZQAnimVelocity::Interpolate(const tZQAnimVelocity* a, const tZQAnimVelocity* b, float t, tZQAnimVelocity* pOut)
{
    // Working on copies lets pOut be the same object as a or b.
    const tZQAnimVelocity va = *a;
    const tZQAnimVelocity vb = *b;
    pOut->m_T.Set(va.m_T.X + (vb.m_T.X - va.m_T.X) * t, va.m_T.Y + (vb.m_T.Y - va.m_T.Y) * t,
                  va.m_T.Z + (vb.m_T.Z - va.m_T.Z) * t, va.m_T.pad);
    // X, Y and Z of m_Q are treated as a unit direction and W as a separate number, not as one
    // quaternion. Rounding can push the dot product just past 1, where acos would give NaN, hence
    // the clamp.
    float d = va.m_Q.X * vb.m_Q.X + va.m_Q.Y * vb.m_Q.Y + va.m_Q.Z * vb.m_Q.Z;
    d = std::clamp(d, -1.0f, 1.0f);
    const float angle = std::acos(d);
    // The cross product is the axis that turns the first direction towards the second. For the X
    // and Y axes at t = 0.5 the angle is 90 degrees, the axis is Z, and the first direction turns
    // by 45.
    zqvector axis(va.m_Q.Y * vb.m_Q.Z - va.m_Q.Z * vb.m_Q.Y, va.m_Q.Z * vb.m_Q.X - va.m_Q.X * vb.m_Q.Z,
                  va.m_Q.X * vb.m_Q.Y - va.m_Q.Y * vb.m_Q.X, 0.0f);
    zqquat q;
    ZQQuat_Set(&q, &axis, angle * t);
    const zqvector v(va.m_Q.X, va.m_Q.Y, va.m_Q.Z, 0.0f);
    zqvector r;
    ZQQuat_Multiply(&q, &v, &r);
    pOut->m_Q.X = r.X;
    pOut->m_Q.Y = r.Y;
    pOut->m_Q.Z = r.Z;
    pOut->m_Q.W = va.m_Q.W + t * (vb.m_Q.W - va.m_Q.W);
}

// The events are stored only once all of them have been read; the name goes straight into the
// member.
bool tZQAnimEventTrack::Load(tZQAssetFile& File, long, const char* pFileName)
{
    int32_t version = 0;
    int32_t count = 0;
    if (!File.Get32(&version) || !File.Get8s(reinterpret_cast<uint8_t*>(m_Name), 32) || !File.Get32(&count))
        return false;
    if (std::memchr(m_Name, 0, sizeof(m_Name)) == nullptr)
    {
        // Emptied so that the message below and later name comparisons do not run past the array.
        m_Name[0] = 0;
        ZQASSERTF(false, ("Animation event track name of 32 characters or more (%s)", FileName(pFileName)));
        return false;
    }
    // Two values and a 64-byte name make 72 bytes; version 2 adds a duration and a value, making
    // 80.
    const long eventSize = version >= 2 ? 80 : 72;
    // Dividing the remaining bytes avoids an overflow in count * eventSize. With 200 bytes left,
    // version 2 allows two events, so a count of 3 is refused.
    if (count < 0 || AnimRemaining(File) / eventSize < count)
    {
        ZQASSERTF(false, ("Animation event track '%s' holds %d events past its data (%s)", m_Name,
                          static_cast<int>(count), FileName(pFileName)));
        return false;
    }
    if (count == 0)
        return true;
    std::unique_ptr<tEvent[]> events(new tEvent[static_cast<size_t>(count)]);
    for (int32_t i = 0; i < count; ++i)
    {
        tEvent& e = events[static_cast<size_t>(i)];
        if (!File.Get32(&e.m_fFrame) || !File.Get32(&e.m_fOffset))
            return false;
        if (version >= 2 && (!File.Get32(&e.m_fDuration) || !File.Get32(&e.m_fValue)))
            return false;
        if (!File.Get8s(reinterpret_cast<uint8_t*>(e.m_Name), 64))
            return false;
        if (std::memchr(e.m_Name, 0, sizeof(e.m_Name)) == nullptr)
        {
            ZQASSERTF(false, ("Animation event name of 64 characters or more in track '%s' (%s)", m_Name,
                              FileName(pFileName)));
            return false;
        }
    }
    m_nEvents = count;
    m_pEvents = events.release();
    return true;
}

// The interval excludes LastFrame and includes CurrentFrame, so steps from 4 to 5 and from 5 to 6
// report an event at 5 once. Only the first match in stored order is returned. When CurrentFrame
// is not above LastFrame, as after a loop wraps, nothing matches.
long tZQAnimEventTrack::GetEventIndex(float LastFrame, float CurrentFrame) const
{
    for (long i = 0; i < m_nEvents; ++i)
        if (LastFrame < m_pEvents[i].m_fFrame && m_pEvents[i].m_fFrame <= CurrentFrame)
            return i;
    return -1;
}

// ---- Raw clip --------------------------------------------------------------------------------------------------

tZQAnimRaw::tZQAnimRaw()
    : m_ID(0), m_pSkeleton(nullptr), m_nFrames(0), m_fFps(0.0f), m_pNodeData(nullptr), m_pVelocity(nullptr),
      m_nEventTracks(0), m_pEventTracks(nullptr), m_pBlock(nullptr), m_BlockSize(0), m_VelocitySize(0)
{
}

// The skeleton is not deleted, as it belongs to the array given to Load.
tZQAnimRaw::~tZQAnimRaw()
{
    delete[] m_pNodeData;
    delete[] m_pBlock;
    delete[] m_pVelocity;
    delete[] m_pEventTracks;
}

long tZQAnimRaw::DoGetSize() const
{
    return static_cast<long>(sizeof(*this)) + m_BlockSize + m_VelocitySize;
}

namespace
{
// Bytes a vector or quaternion channel needs from its base for every frame; -1 when its header or look-up table
// points outside the block.
int64_t KeyChannelEnd(const uint8_t* pBlock, int64_t size, int64_t base, uint32_t active, bool bQuat,
                      uint32_t frames)
{
    // The channel starts with a 4-byte header whose last two bytes are flags: bit 0 selects packed
    // keys, bit 1 selects keys reached through a look-up table. The caller must have ruled out a
    // negative base.
    if (((active >> msnodedata::FLAG_HEADERS) & 1u) != 0)
    {
        if (base + 4 > size)
            return -1;
        const uint16_t flags = static_cast<uint16_t>((pBlock[base + 2] << 8) | pBlock[base + 3]);
        const int64_t keySize = bQuat ? ((flags & 1) ? 6 : 16) : ((flags & 1) ? 8 : 12);
        // Without a table there is one key per frame: 10 packed rotations end at base + 4 + 60.
        if ((flags & 2) == 0)
            return base + 4 + keySize * frames;
        // The table holds one byte per frame from base + 8 and must lie inside the block before it
        // is scanned below.
        if (base + 8 + static_cast<int64_t>(frames) > size)
            return -1;
        // The stored distance is signed and counts from the start of the table, so the keys may
        // lie before it.
        const int64_t keys = base + 8 + static_cast<int32_t>(AnimBe32(pBlock + base + 4));
        if (keys < 0)
            return -1;
        // Frames can share keys, so the highest index decides how many there are: 100 frames with
        // a highest index of 9 need 10 keys.
        int64_t maxIndex = 0;
        for (uint32_t f = 0; f < frames; ++f)
            maxIndex = std::max<int64_t>(maxIndex, pBlock[base + 8 + f]);
        return keys + keySize * (maxIndex + 1);
    }
    // Without a header the node's own flags say whether the keys are packed, and each frame has
    // its own key.
    const bool packed = ((active >> (bQuat ? msnodedata::FLAG_PACKED_ROTATION : msnodedata::FLAG_PACKED_TRANSLATION)) &
                         1u) != 0;
    const int64_t keySize = bQuat ? (packed ? 6 : 16) : (packed ? 8 : 12);
    return base + keySize * frames;
}

// Gives the end of the furthest read over three groups. The data starts with three entry counts
// and three sizes, then a list of constant numbers for each group, then the float blocks. Here,
// too, the caller rules out a negative start.
int64_t MaterialChannelEnd(const uint8_t* pBlock, int64_t size, int64_t data, uint32_t frames)
{
    if (data + 6 > size)
        return -1;
    const uint8_t* p = pBlock + data;
    int64_t block = data + 6 + p[3] + p[4] + p[5];
    int64_t end = block;
    for (int g = 0; g < 3; ++g)
    {
        const int64_t count = p[g];
        const int64_t sizeValue = p[3 + g];
        const int64_t floats = sizeValue & 7;
        // Each entry reads its own constant number from the group's list.
        if (count > sizeValue)
            return -1;
        // The furthest end is kept because an entry can reach beyond the start of the next group.
        // Two entries of size 4 over 10 frames end 64 + 160 = 224 bytes in, while the next group
        // starts after 160.
        if (count > 0 && floats > 0)
            end = std::max(end, block + (count - 1) * sizeValue * 16 + 4 * floats * frames);
        block += sizeValue * 4 * frames;
    }
    return end;
}
} // namespace

// Decodes one record per skeleton node and works out how far each channel reads over all frames,
// refusing the clip if one leaves the block. The records keep pointers into m_pBlock, so the block
// must live as long as they do.
bool tZQAnimRaw::CheckNodeData(const char* pFileName)
{
    const long numNodes = m_pSkeleton->NumNodes();
    const int64_t size = m_BlockSize;
    if (static_cast<int64_t>(numNodes) * msnodedata::FILE_SIZE > size)
    {
        ZQASSERTF(false, ("Animation %d: node data of %d bytes for %d nodes (%s)", static_cast<int>(m_ID),
                          static_cast<int>(size), static_cast<int>(numNodes), FileName(pFileName)));
        return false;
    }
    std::unique_ptr<msnodedata[]> nodes(new msnodedata[static_cast<size_t>(numNodes) + 1]());
    for (long i = 0; i < numNodes; ++i)
    {
        const uint8_t* pRecord = m_pBlock + i * msnodedata::FILE_SIZE;
        msnodedata& n = nodes[static_cast<size_t>(i)];
        n.m_ActiveData = AnimBe32(pRecord);
        const int64_t table = AnimBe32(pRecord + 4);
        const int64_t keys = AnimBe32(pRecord + 8);
        n.m_NumFrames = m_nFrames;
        // A node without channels keeps these starting values, so its pointers are never null.
        n.m_pDataOffset = m_pBlock;
        n.m_pData = m_pBlock;
        // The low 28 bits stand for one channel each, and each channel present has a 2-byte entry
        // in the offset table; the table is therefore 2 * channels bytes long.
        const int channels = std::popcount(n.m_ActiveData & 0x0FFFFFFFu);
        if (channels == 0)
            continue;
        // Both offsets are unsigned 32-bit values widened to 64 bits, so the sum cannot wrap and
        // neither can be negative.
        if (table + 2 * channels > size || keys > size)
        {
            ZQASSERTF(false, ("Animation %d node %d: key offsets outside the node data (%s)", static_cast<int>(m_ID),
                              static_cast<int>(i), FileName(pFileName)));
            return false;
        }
        n.m_pDataOffset = m_pBlock + table;
        n.m_pData = m_pBlock + keys;
        for (long ch = 0; ch < 28; ++ch)
        {
            if (!n.GetFlag(ch))
                continue;
            const uint8_t* pEntry = n.m_pDataOffset + 2 * n.GetNodeChannelLUT(ch);
            // The entry is a signed count of 4-byte units from the node's keys: 0xFFFE is -2 and
            // lies 8 bytes before them. The result can therefore be negative, which the cases test
            // before reading.
            const int64_t base = keys + 4 * static_cast<int64_t>(static_cast<int16_t>((pEntry[0] << 8) | pEntry[1]));
            // Skips the channel header for the simpler channels; KeyChannelEnd gets base instead,
            // because it reads the header itself.
            const int64_t data = base + (n.GetFlag(msnodedata::FLAG_HEADERS) ? 4 : 0);
            int64_t end = base;
            switch (ch)
            {
            case msnodedata::CHANNEL_TRANSLATION:
            case msnodedata::CHANNEL_SCALE:
                end = base < 0 ? -1 : KeyChannelEnd(m_pBlock, size, base, n.m_ActiveData, false, m_nFrames);
                break;
            case msnodedata::CHANNEL_ROTATION:
            case msnodedata::CHANNEL_SCALEORIENT:
                end = base < 0 ? -1 : KeyChannelEnd(m_pBlock, size, base, n.m_ActiveData, true, m_nFrames);
                break;
            case msnodedata::CHANNEL_VISIBILITY:
                end = data + m_nFrames;
                break;
            case msnodedata::CHANNEL_CAMERA:
                end = data + 8 * static_cast<int64_t>(m_nFrames);
                break;
            case msnodedata::CHANNEL_MORPH:
                // The first byte is the number of values per frame, so it must be inside the block
                // before it is used.
                end = data + 1 > size || data < 0 ? -1 : data + 1 + static_cast<int64_t>(m_pBlock[data]) * m_nFrames;
                break;
            case msnodedata::CHANNEL_MATERIAL:
                end = data < 0 ? -1 : MaterialChannelEnd(m_pBlock, size, data, m_nFrames);
                break;
            default:
                break; // channels nothing reads
            }
            if (base < 0 || end < 0 || end > size)
            {
                ZQASSERTF(false, ("Animation %d node %d: channel %d reaches outside the node data (%s)",
                                  static_cast<int>(m_ID), static_cast<int>(i), static_cast<int>(ch),
                                  FileName(pFileName)));
                return false;
            }
        }
    }
    // The records are attached only after every node has passed.
    m_pNodeData = nodes.release();
    return true;
}

// Expects a newly constructed clip, as the buffers assigned here do not replace freed ones. After
// a failure, what was already attached stays with the clip until its destructor runs.
bool tZQAnimRaw::Load(tZQAssetFile& File, long Version, tZQAnimSkel* pSkeletons, long NumSkeletons,
                      const char* pFileName)
{
    int32_t skeleton = -1;
    int32_t size = 0;
    if (!File.Get32(&m_ID) || !File.Get32(&skeleton) || !File.Get32(&m_nFrames) || !File.Get32(&m_fFps) ||
        !File.Get32(&size))
        return false;
    if (skeleton >= NumSkeletons)
    {
        ZQASSERTF(false, ("Animation %d names skeleton %d of %d (%s)", static_cast<int>(m_ID),
                          static_cast<int>(skeleton), static_cast<int>(NumSkeletons), FileName(pFileName)));
        return false;
    }
    // A negative number means a clip without a skeleton; its node data is then not decoded and
    // m_pNodeData stays null.
    m_pSkeleton = skeleton >= 0 ? &pSkeletons[skeleton] : nullptr;
    // Every playback position and frame number counts from frame 0 to the last: a clip needs one.
    if (m_nFrames == 0)
    {
        ZQASSERTF(false, ("Animation %d has no frames (%s)", static_cast<int>(m_ID), FileName(pFileName)));
        return false;
    }
    // The bytes are kept as they are in the file, since the node records point into them. A clip
    // whose skeleton has nodes but whose size is 0 is refused by CheckNodeData.
    if (size > 0)
    {
        if (size > AnimRemaining(File))
            return false;
        m_pBlock = new uint8_t[static_cast<size_t>(size)];
        m_BlockSize = size;
        if (!File.Get8s(m_pBlock, size))
            return false;
    }
    if (m_pSkeleton != nullptr && m_pSkeleton->NumNodes() > 0 && !CheckNodeData(pFileName))
        return false;
    if (Version >= 2)
    {
        int32_t velocity = 0;
        if (!File.Get32(&velocity))
            return false;
        if (velocity > 0)
        {
            // An entry is eight floats, 32 bytes, and GetVelocity indexes by frame, so there must
            // be at least one per frame: 30 frames need 960 bytes. Extra entries are accepted.
            if (velocity % 32 != 0 || static_cast<uint32_t>(velocity / 32) < m_nFrames || velocity > AnimRemaining(File))
            {
                ZQASSERTF(false, ("Animation %d: velocity block of %d bytes for %u frames (%s)",
                                  static_cast<int>(m_ID), static_cast<int>(velocity), m_nFrames,
                                  FileName(pFileName)));
                return false;
            }
            const size_t n = static_cast<size_t>(velocity / 32);
            m_pVelocity = new tZQAnimVelocity[n];
            m_VelocitySize = velocity;
            for (size_t i = 0; i < n; ++i)
            {
                float f[8];
                if (!File.Get32s(f, 8))
                    return false;
                m_pVelocity[i].m_T.Set(f[0], f[1], f[2], f[3]);
                m_pVelocity[i].m_Q = {f[4], f[5], f[6], f[7]};
            }
        }
    }
    if (Version >= 4)
    {
        int32_t tracks = 0;
        if (!File.Get32(&tracks))
            return false;
        if (tracks > 0)
        {
            // A track takes at least its version, name and count.
            if (AnimRemaining(File) / 40 < tracks)
                return false;
            m_pEventTracks = new tZQAnimEventTrack[static_cast<size_t>(tracks)];
            m_nEventTracks = tracks;
            for (int32_t i = 0; i < tracks; ++i)
                if (!m_pEventTracks[i].Load(File, Version, pFileName))
                    return false;
        }
    }
    return true;
}

// Ignores case and returns the first match. A null name skips the search and ends like an unknown
// one, with an assertion and null.
const tZQAnimEventTrack* tZQAnimRaw::GetEventTrack(const char* pName) const
{
    for (long i = 0; pName != nullptr && i < m_nEventTracks; ++i)
        if (strcasecmp(m_pEventTracks[i].m_Name, pName) == 0)
            return &m_pEventTracks[i];
    ZQASSERT(false, "6^WQ; Event Track doesn't exist");
    return nullptr;
}

const tZQAnimEventTrack* tZQAnimRaw::GetEventTrack(long i) const
{
    if (i < 0 || i >= m_nEventTracks)
    {
        ZQASSERT(false, "6^WQ; Invalid Event Track Index");
        return nullptr;
    }
    return &m_pEventTracks[i];
}

// ---- Animation -------------------------------------------------------------------------------------------------

bool tZQAnim::Load(tZQAssetFile& File, long)
{
    return File.Get32(&m_ID) && File.Get32(&m_Flags) && File.Get32(&m_fEvent1Frame) && File.Get32(&m_fEvent2Frame) &&
           File.Get32(&m_RawIndex);
}

// The single gate to the key records: a node out of range or a clip without decoded keys gives
// null, for which the queries below have their own answers.
const msnodedata* tZQAnim::NodeData(long node) const
{
    if (node < 0 || node >= NumNodes() || m_pRawAnim->m_pNodeData == nullptr)
        return nullptr;
    return &m_pRawAnim->m_pNodeData[node];
}

// Takes a root number, not a node number, and converts it through the skeleton's root table.
const msnodedata* tZQAnim::RootNode(long r) const
{
    if (r < 0 || r >= NumRoots())
        return nullptr;
    return NodeData(Skeleton()->RootOffset(r));
}

// The result is a root number for RootNode, or -1 when there is no skeleton, name or match.
long tZQAnim::FindRootNode(const char* pName) const
{
    const tZQAnimSkel* pSkel = Skeleton();
    if (pSkel == nullptr || pName == nullptr)
        return -1;
    for (long r = 0; r < pSkel->NumRoots(); ++r)
        if (strcasecmp(pSkel->RootNode(r)->Name(), pName) == 0)
            return r;
    return -1;
}

const msnodedata* tZQAnim::GetCLocAnim() const
{
    const long r = FindRootNode("c_loc");
    return r >= 0 ? RootNode(r) : nullptr;
}

const tZQAnimEventTrack* tZQAnim::GetEventTrack(long i) const
{
    return m_pRawAnim != nullptr ? m_pRawAnim->GetEventTrack(i) : nullptr;
}

// Splits a position into two neighbouring frames and the fraction between them, held to the clip.
// With 10 frames, 3.25 gives 3, 4 and 0.25, while 12 gives 9, 9 and 0. The negated test also turns
// NaN into 0.
float tZQAnim::GetFrameNos(float frame, long& frameA, long& frameB) const
{
    const long last = std::max(NumFrames() - 1, 0L);
    if (!(frame > 0.0f))
        frame = 0.0f;
    else if (frame > static_cast<float>(last))
        frame = static_cast<float>(last);
    frameA = std::min(static_cast<long>(frame), last);
    frameB = std::min(frameA + 1, last);
    return frameB != frameA ? frame - static_cast<float>(frameA) : 0.0f;
}

void tZQAnim::GetNodeRotationTranslationScale(long node, long frame, tZQRotTransScale* pOut) const
{
    if (frame < 0 || frame >= NumFrames())
    {
        ZQASSERT(false, "frameno is out of range");
        frame = frame < 0 ? 0 : NumFrames() - 1;
    }
    const tZQAnimSkel* pSkel = Skeleton();
    const msnodedata* pData = NodeData(node);
    if (pSkel == nullptr || pData == nullptr)
        return;
    // The skeleton's own translation and scale go in first; written after GetPRS they would
    // replace the animated values.
    pOut->m_Translation = pSkel->Node(node)->Tran();
    pOut->m_Scale = pSkel->Node(node)->Scale();
    pData->GetPRS(frame, pOut);
    // Clips without the flag store their rotations in the opposite sense. The conjugate, which
    // negates X, Y and Z, turns them round.
    if ((m_Flags & FLAG_ENGINE_ROTATIONS) == 0)
    {
        ZQQuat_Conjugate(&pOut->m_Rotation, &pOut->m_Rotation);
        ZQQuat_Conjugate(&pOut->m_ScaleOrient, &pOut->m_ScaleOrient);
    }
}

long tZQAnim::GetNodeVisibility(long node, float frame) const
{
    const msnodedata* pData = NodeData(node);
    // A node without key data counts as 255, the highest value a visibility byte can hold.
    return pData != nullptr ? pData->GetVisibility(frame) : 255;
}

const uint8_t* tZQAnim::MorphTargetData(long node) const
{
    const msnodedata* pData = NodeData(node);
    return pData != nullptr ? pData->ChannelData(msnodedata::CHANNEL_MORPH, true) : nullptr;
}

const uint8_t* tZQAnim::MaterialData(long node) const
{
    const msnodedata* pData = NodeData(node);
    return pData != nullptr ? pData->ChannelData(msnodedata::CHANNEL_MATERIAL, true) : nullptr;
}

// Blends the entries of the two frames around the position; rOut is untouched when the result is
// false. Indexing by frame relies on Load having required an entry for each one.
bool tZQAnim::GetVelocity(tZQAnimVelocity& rOut, float frame) const
{
    if (m_pRawAnim == nullptr || m_pRawAnim->m_pVelocity == nullptr)
        return false;
    long a, b;
    const float t = GetFrameNos(frame, a, b);
    tZQAnimVelocity::Interpolate(&m_pRawAnim->m_pVelocity[a], &m_pRawAnim->m_pVelocity[b], t, &rOut);
    return true;
}

// A camera is a root node with the given name: its translation is the position, and its camera
// channel holds the field of view and roll.
bool tZQAnim::GetCamera(const char* pName, zqvector* pPos, float& fov, float& roll, float frame,
                        zqvector* pTarget) const
{
    if (pName == nullptr)
    {
        ZQASSERT(false, "No pName");
        return false;
    }
    const long r = FindRootNode(pName);
    if (r < 0 || RootNode(r) == nullptr)
        return false;
    const float last = static_cast<float>(std::max(NumFrames() - 1, 0L));
    // Written as a negation so that NaN also ends up on the last frame.
    if (!(frame <= last))
        frame = last;
    const msnodedata* pRoot = RootNode(r);
    pRoot->GetTranslation(frame, pPos);
    if (!pRoot->GetCameraData(frame, fov, roll))
    {
        // A root without camera keys still counts as a camera and gets a fixed field of view and
        // no roll.
        fov = 0.6981317f;
        roll = 0.0f;
    }
    if (pTarget != nullptr)
    {
        // The point looked at is a second root: "Cam1" has "Cam1.Target". The name has already
        // matched a root of at most 31 characters, so 64 bytes are enough. Without such a root
        // pTarget keeps its old value.
        char target[64];
        std::snprintf(target, sizeof(target), "%s.Target", pName);
        const long t = FindRootNode(target);
        if (t >= 0 && RootNode(t) != nullptr)
            RootNode(t)->GetTranslation(frame, pTarget);
    }
    return true;
}

// Returns the position after one step and updates the play flags. PLAY_FINISHED is compared as the
// whole value, not as a bit, and a finished clip no longer advances.
float tZQAnim::NextFrame(float frame, float step, uint32_t* pPlayFlags) const
{
    float next;
    if (*pPlayFlags != PLAY_FINISHED)
    {
        // A hold lasts for one call: the frame is returned without the step and the flag is then
        // cleared.
        next = (*pPlayFlags & PLAY_HOLD) != 0 ? frame : frame + step;
        *pPlayFlags &= ~static_cast<uint32_t>(PLAY_HOLD);
    }
    else
        next = frame;
    const float last = static_cast<float>(NumFrames() - 1);
    if (!std::isfinite(next))
        next = 0.0f;
    if ((*pPlayFlags & PLAY_LOOP) != 0 && *pPlayFlags != PLAY_FINISHED)
    {
        // A clip marked as looping carries the overshoot into the next round, while another one
        // played in a loop jumps to frame 0 or to the last frame and drops it.
        if ((m_Flags & FLAG_LOOPING) != 0)
        {
            // The period is the last frame: frame 0 and the last frame show the same pose. A clip of one frame
            // has no period and stays at 0.
            if (!(last > 0.0f))
                return 0.0f;
            if (next > last)
            {
                // With a last frame of 10, position 23 becomes 3. Position 20 gives remainder 0
                // and becomes 10, so a forward step ends on the last frame, not on the first.
                const float m = std::fmod(next, last);
                next = m == 0.0f ? last : m;
            }
            if (next < 0.0f)
            {
                // The remainder keeps the sign of the position: -3 becomes 7 with a last frame of
                // 10, and -10 becomes 0.
                const float m = std::fmod(next, last);
                next = m == 0.0f ? 0.0f : m + last;
            }
        }
        else if (next > last)
            next = 0.0f;
        else if (next < 0.0f)
            next = last;
        return next;
    }
    // Without looping, reaching the last frame ends playback, and PLAY_FINISHED replaces all other
    // flags. Running backwards stops at 0 but does not finish.
    if (next >= last)
    {
        next = last;
        *pPlayFlags = PLAY_FINISHED;
    }
    else if (next < 0.0f)
        next = 0.0f;
    return next;
}
