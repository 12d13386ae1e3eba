// Animation records: the playable animation (tZQAnim), the raw clip several animations may share (tZQAnimRaw), the
// animation skeleton (tZQAnimSkel) with its nodes, the per-frame locator velocity and the named event tracks; their
// loaders (called by the animation list asset), sampling at whole and fractional frames, and the advance of a
// playback position.
//
// A clip's key data is the file's block of bytes, big-endian, read in place. Each node's record (msnodedata) points
// into it; every channel a node claims is checked against the block and the clip's frame count when the clip loads,
// and the decoders limit every frame they read to the clip's frames, so no read leaves the block.
#pragma once

#include "ZQAnim/ZQRotTransScale.h"
#include "ZQQuat/ZQQuat.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQAssetFile;

// The animation system's frame rate; the game's frame-time units set it.
extern float g_ZQAnimFPS;

// Registers the animation tree and list types and sets up the shared working display frame. Once, before assets
// load.
void ZQAnim_Initialise();

// ---- Packed keys -----------------------------------------------------------------------------------------------

// Translation in 8 bytes (big-endian words in the key data).
void MSPNTRAN_UnPack(const uint8_t* pKey, zqvector* pT);
// Rotation in 6 bytes (three big-endian words).
void MSPNROT_UnPack2(const uint8_t* pKey, zqquat* pQuat);

// One node's key data: which channels are present and where they are. The file's record holds two byte offsets
// from the block start; the loader turns them into addresses within the block.
class msnodedata
{
  public:
    enum
    {
        CHANNEL_TRANSLATION = 0,
        CHANNEL_ROTATION = 1,
        CHANNEL_MORPH = 3,
        CHANNEL_VISIBILITY = 4,
        CHANNEL_SCALE = 8,
        CHANNEL_MATERIAL = 9,
        CHANNEL_SCALEORIENT = 10,
        CHANNEL_CAMERA = 14,
        FLAG_HEADERS = 28,
        FLAG_PACKED_ROTATION = 29,
        FLAG_PACKED_TRANSLATION = 30,
    };
    // The file's record size.
    static constexpr long FILE_SIZE = 12;

    bool GetFlag(long bit) const { return bit >= 0 && bit < 32 && ((m_ActiveData >> bit) & 1u) != 0; }
    // Position of the channel in the offset table.
    long GetNodeChannelLUT(long ch) const;
    // Null when absent; with the channel headers and bSkipHeader, the data after the version and flags.
    const uint8_t* ChannelData(long ch, bool bSkipHeader) const;

    bool GetVector(long frameno, long ChannelId, zqvector* pOut) const;
    bool GetQuat(long frameno, long ChannelId, zqquat* pOut) const;
    bool GetTranslation(long frameno, zqvector* pOut) const { return GetVector(frameno, CHANNEL_TRANSLATION, pOut); }
    bool GetRotation(long frameno, zqquat* pOut) const { return GetQuat(frameno, CHANNEL_ROTATION, pOut); }
    bool GetScaleOrientation(long frameno, zqquat* pOut) const { return GetQuat(frameno, CHANNEL_SCALEORIENT, pOut); }
    void GetScale(long frameno, zqvector* pOut) const;
    bool GetCameraData(long frameno, float& fov, float& roll) const;
    tZQRotTransScale* GetPRS(long frameno, tZQRotTransScale* pOut) const;

    tZQRotTransScale* GetPRS(float fFrame, tZQRotTransScale* pOut) const;
    bool GetTranslation(float fFrame, zqvector* pOut) const;
    bool GetCameraData(float fFrame, float& fov, float& roll) const;
    long GetVisibility(float fFrame) const;

    uint32_t m_ActiveData;
    const uint8_t* m_pDataOffset; // big-endian s16 word offsets, one per present channel
    const uint8_t* m_pData;       // the key area
    // Not in the file: the clip's frame count, to which every frame read is limited.
    uint32_t m_NumFrames;

  private:
    long Clamp(long frameno) const;
    // The first key of a vector or quaternion channel for frame f: its address, whether packed.
    const uint8_t* FindKey(long frameno, long ch, bool bQuat, bool& rPacked) const;
};

// ---- Skeleton --------------------------------------------------------------------------------------------------

struct msnode
{
    char m_Name[32];
    int32_t m_Index;
    int32_t m_ParentIndex; // -1 for a root
    int32_t m_FlipNode;    // the node whose data this one takes when mirrored
    int32_t m_Flags;
    float m_scaleX, m_scaleY, m_scaleZ;
    float m_tranX, m_tranY, m_tranZ;
    uint32_t m_UserData;

    const char* Name() const { return m_Name; }
    long ParentIndex() const { return m_ParentIndex; }
    long Flip() const { return m_FlipNode; }
    zqvector Scale() const { return zqvector(m_scaleX, m_scaleY, m_scaleZ, 0.0f); }
    zqvector Tran() const { return zqvector(m_tranX, m_tranY, m_tranZ, 0.0f); }
    void SetUserData(uint32_t v) { m_UserData = v; }
};

class tZQAnimSkel
{
  public:
    tZQAnimSkel();
    ~tZQAnimSkel();
    tZQAnimSkel(const tZQAnimSkel&) = delete;
    tZQAnimSkel& operator=(const tZQAnimSkel&) = delete;

    // False, with a report naming pFileName and nothing kept, for a short read, a name that fills its 32 bytes, a
    // parent that is not -1 or an earlier node of the same root hierarchy, or a flip node outside the skeleton.
    bool Load(tZQAssetFile& File, long Version, const char* pFileName);
    void Reset();
    long DoGetSize() const;

    long NumNodes() const { return m_NumNodes; }
    long NumRoots() const { return static_cast<long>(m_NumRoots); }
    long RootOffset(long r) const { return m_pRoots[r]; }
    long RootSize(long r) const;
    const msnode* RootNode(long r) const { return &m_pNodes[m_pRoots[r]]; }
    const msnode* Node(long i) const { return &m_pNodes[i]; }
    msnode* Node(long i) { return &m_pNodes[i]; }
    uint16_t GetFlags() const { return m_Flags; }

    uint16_t m_NumNodes;
    uint16_t m_Flags;
    uint32_t m_NumRoots;
    msnode* m_pNodes;
    uint16_t* m_pRoots;
};

// ---- Velocity and events ---------------------------------------------------------------------------------------

class tZQAnimVelocity
{
  public:
    zqvector m_T;
    zqquat m_Q; // X, Y, Z a direction, W a scalar

    static void Interpolate(const tZQAnimVelocity* a, const tZQAnimVelocity* b, float t, tZQAnimVelocity* pOut);
};

class tZQAnimEventTrack
{
  public:
    class tEvent
    {
      public:
        float m_fFrame = 0.0f;
        float m_fOffset = 0.0f;
        float m_fValue = 0.0f;
        float m_fDuration = 0.0f;
        char m_Name[64] = {};

        const char* GetName() const { return m_Name; }
        float GetFrame() const { return m_fFrame; }
        float GetValue() const { return m_fValue; }
        float GetDuration() const { return m_fDuration; }
    };

    tZQAnimEventTrack() = default;
    ~tZQAnimEventTrack() { delete[] m_pEvents; }
    tZQAnimEventTrack(const tZQAnimEventTrack&) = delete;
    tZQAnimEventTrack& operator=(const tZQAnimEventTrack&) = delete;

    // False for a short read or a name that fills its field.
    bool Load(tZQAssetFile& File, long Version, const char* pFileName);

    const char* GetName() const { return m_Name; }
    long GetNumEvents() const { return m_nEvents; }
    tEvent* GetEvent(long i) const { return &m_pEvents[i]; }
    // The first event with LastFrame < frame <= CurrentFrame, or -1: events fire once per crossing.
    long GetEventIndex(float LastFrame, float CurrentFrame) const;

    char m_Name[32] = {};
    int32_t m_nEvents = 0;
    tEvent* m_pEvents = nullptr;
};

// ---- Raw clip and animation ------------------------------------------------------------------------------------

class tZQAnimRaw
{
  public:
    tZQAnimRaw();
    ~tZQAnimRaw();
    tZQAnimRaw(const tZQAnimRaw&) = delete;
    tZQAnimRaw& operator=(const tZQAnimRaw&) = delete;

    // False, with a report naming pFileName, for a short read, a skeleton index past the list's skeletons, no
    // frames, node data that does not hold every node's record and every channel's keys for every frame, a velocity
    // block that is not one 32-byte record per frame, or a damaged event track.
    bool Load(tZQAssetFile& File, long Version, tZQAnimSkel* pSkeletons, long NumSkeletons, const char* pFileName);
    long DoGetSize() const;

    const tZQAnimEventTrack* GetEventTrack(const char* pName) const;
    const tZQAnimEventTrack* GetEventTrack(long i) const;

    int32_t m_ID;
    tZQAnimSkel* m_pSkeleton;
    uint32_t m_nFrames;
    float m_fFps;
    msnodedata* m_pNodeData; // one per skeleton node
    tZQAnimVelocity* m_pVelocity;
    int32_t m_nEventTracks;
    tZQAnimEventTrack* m_pEventTracks;

    uint8_t* m_pBlock; // the node-data bytes as read
    int32_t m_BlockSize;
    int32_t m_VelocitySize;

  private:
    bool CheckNodeData(const char* pFileName);
};

class tZQAnim
{
  public:
    enum
    {
        FLAG_MIRRORED = 0x1,
        FLAG_LOOPING = 0x8,
        FLAG_ENGINE_ROTATIONS = 0x40000,
        FLAG_NO_INTERPOLATION = 0x80000,
        FLAG_NO_MORPH_INTERPOLATION = 0x100000,
    };
    enum
    {
        PLAY_HOLD = 1,
        PLAY_LOOP = 4,
        PLAY_FINISHED = 256,
    };
    static constexpr uint32_t s_uZODovFlags = 0x80000420;
    static uint32_t GetZODovFlags() { return s_uZODovFlags; }

    tZQAnim() = default;

    // Reads the record; the clip index is left in m_RawIndex for the list to resolve.
    bool Load(tZQAssetFile& File, long Version);

    long ID() const { return m_ID; }
    uint32_t Flags() const { return m_Flags; }
    float Event1Frame() const { return m_fEvent1Frame; }
    float Event2Frame() const { return m_fEvent2Frame; }
    long NumFrames() const { return m_pRawAnim != nullptr ? static_cast<long>(m_pRawAnim->m_nFrames) : 0; }
    float Fps() const { return m_pRawAnim != nullptr ? m_pRawAnim->m_fFps : 0.0f; }
    tZQAnimSkel* Skeleton() const { return m_pRawAnim != nullptr ? m_pRawAnim->m_pSkeleton : nullptr; }
    void SetRawAnim(tZQAnimRaw* p) { m_pRawAnim = p; }
    tZQAnimRaw* GetRawAnim() const { return m_pRawAnim; }

    long NumNodes() const { return Skeleton() != nullptr ? Skeleton()->NumNodes() : 0; }
    long NumRoots() const { return Skeleton() != nullptr ? Skeleton()->NumRoots() : 0; }
    const msnodedata* NodeData(long node) const;
    const msnodedata* RootNode(long r) const;
    long FindRootNode(const char* pName) const;
    const msnodedata* GetCLocAnim() const;
    const tZQAnimEventTrack* GetEventTrack(long i) const;
    long GetNumEventTracks() const { return m_pRawAnim != nullptr ? m_pRawAnim->m_nEventTracks : 0; }

    // Blend fraction between frameA (frame truncated, at most the last frame) and frameB (frameA + 1, likewise).
    float GetFrameNos(float frame, long& frameA, long& frameB) const;
    void GetNodeRotationTranslationScale(long node, long frame, tZQRotTransScale* pOut) const;
    long GetNodeVisibility(long node, float frame) const;
    const uint8_t* MorphTargetData(long node) const;
    const uint8_t* MaterialData(long node) const;
    bool GetVelocity(tZQAnimVelocity& rOut, float frame) const;
    bool GetCamera(const char* pName, zqvector* pPos, float& fov, float& roll, float frame,
                   zqvector* pTarget) const;
    // The next playback position; pPlayFlags is the caller's play-state word.
    float NextFrame(float frame, float step, uint32_t* pPlayFlags) const;

    int32_t m_ID = 0;
    uint32_t m_Flags = 0;
    float m_fEvent1Frame = 0.0f;
    float m_fEvent2Frame = 0.0f;
    tZQAnimRaw* m_pRawAnim = nullptr;
    int32_t m_RawIndex = -1; // as read, until the list resolves it
};
