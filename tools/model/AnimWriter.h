// Writes animation list ('ALST') and animation tree ('ATRE') assets: skeletons of named nodes, raw clips with their
// per-node channel keys (plain or packed, with or without channel headers and look-up tables), velocity and event
// tracks, the animations that play the clips, and trees of named groups. The description is a structure; the
// result is the ast tool's description of the file, or the file itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct tAnimNodeDesc
{
    std::string Name;
    int32_t Parent = -1;
    int32_t Flip = -1; // -1: the node itself
    std::array<float, 3> Scale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> Tran{0.0f, 0.0f, 0.0f};
};

struct tAnimSkelDesc
{
    std::vector<tAnimNodeDesc> Nodes;
    uint16_t Flags = 0;
};

// One channel's bytes as stored from its base (its header first in the header format).
struct tAnimChannelDesc
{
    int Channel = 0;
    std::vector<uint8_t> Bytes;
};

struct tAnimNodeKeysDesc
{
    uint32_t Format = 0; // bits 28 to 30; the channel bits come from the channels
    std::vector<tAnimChannelDesc> Channels;
};

struct tAnimEventDesc
{
    float Frame = 0.0f;
    float Offset = 0.0f;
    float Duration = 0.0f;
    float Value = 0.0f;
    std::string Name;
};

struct tAnimTrackDesc
{
    int32_t Version = 2;
    std::string Name;
    std::vector<tAnimEventDesc> Events;
};

struct tAnimClipDesc
{
    int32_t ID = 0;
    int32_t Skeleton = -1;
    uint32_t Frames = 1;
    float Fps = 30.0f;
    std::vector<tAnimNodeKeysDesc> Nodes; // one per skeleton node
    std::vector<uint8_t> RawBlock;        // used as the node data when not empty
    std::vector<std::array<float, 8>> Velocity;
    int32_t VelocitySize = -1; // -1: 32 bytes per velocity record
    std::vector<tAnimTrackDesc> Tracks;
};

struct tAnimDesc
{
    int32_t ID = 0;
    uint32_t Flags = 0;
    float Event1 = 0.0f;
    float Event2 = 0.0f;
    int32_t Clip = 0;
};

struct tAnimListDesc
{
    std::vector<tAnimSkelDesc> Skeletons;
    std::vector<tAnimClipDesc> Clips;
    std::vector<tAnimDesc> Anims;
    int32_t DataVersion = 4;
};

struct tAnimTreeNodeDesc
{
    std::string Name;
    int32_t Parent = -1;
    int32_t EnumID = 0;
    uint32_t Start = 0;
    uint32_t Count = 0;
    int32_t GroupIDs = 0;
};

struct tAnimTreeDesc
{
    std::vector<tAnimTreeNodeDesc> Nodes;
    std::vector<int16_t> AnimIDs;
    int32_t TableOffset = -1; // -1: right after the nodes
    int32_t NumAnimIDs = -1;  // -1: the table's size
};

// Key bytes, big-endian.
std::vector<uint8_t> AnimVectorKeys(const std::vector<std::array<float, 3>>& Keys);
std::vector<uint8_t> AnimQuatKeys(const std::vector<std::array<float, 4>>& Keys);
std::vector<uint8_t> AnimPackedTranslationKeys(const std::vector<std::array<float, 3>>& Keys);
// X, Y, Z, W; the largest component is left out (and made positive).
std::vector<uint8_t> AnimPackedRotationKeys(const std::vector<std::array<float, 4>>& Keys);
// A header-format channel: version 0, flags (1 packed, 2 look-up table), the table and the keys.
std::vector<uint8_t> AnimChannelWithHeader(bool bPacked, const std::vector<uint8_t>& Lut,
                                           const std::vector<uint8_t>& Keys);
// Floats, big-endian.
std::vector<uint8_t> AnimFloats(const std::vector<float>& Values);

// The node-data block: one 12-byte record per node, then each node's offset table and key area.
std::vector<uint8_t> AnimNodeDataBlock(const std::vector<tAnimNodeKeysDesc>& Nodes);
std::vector<uint8_t> AnimTreeBlock(const tAnimTreeDesc& Tree);

// bLittle writes the file byte-swapped.
std::string AnimListToAst(const std::string& Name, const tAnimListDesc& List, bool bLittle = false);
std::string AnimTreeToAst(const std::string& Name, const tAnimTreeDesc& Tree, bool bLittle = false);
bool AnimCompile(const std::string& Ast, std::vector<uint8_t>& rOut, std::string& rError);
