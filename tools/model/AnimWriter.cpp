/*
 * Turns descriptions of animation lists and trees into binary payloads, and writes those as hex
 * inside the ast tool's text. The key helpers make the bytes of single channels, which a caller
 * may wrap with AnimChannelWithHeader and then hands over inside a clip's nodes. AnimListToAst
 * lays those channels out through AnimNodeDataBlock, unless the clip brings a raw block, and
 * writes skeletons, clips and animations as three chunks in that order. AnimTreeToAst does the
 * same for a tree with one chunk. AnimCompile passes such a text on to the ast compiler.
 */
#include "AnimWriter.h"

#include "AstWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// A growing byte buffer whose byte order is fixed when it is made: U16(0x1234) appends 12 34, or
// 34 12 when little. m_Data is public because the block writers reserve space and fill in offsets
// once they are known.
class tBytes
{
  public:
    explicit tBytes(bool bLittle = false) : m_bLittle(bLittle) {}
    // Keeps the low 8 bits only, which lets U16 and U32 pass shifted values without masking. A
    // parent of -1 written through U16 therefore comes out as 0xFFFF.
    void U8(uint32_t v) { m_Data.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        if (m_bLittle)
            U8(v), U8(v >> 8);
        else
            U8(v >> 8), U8(v);
    }
    void U32(uint32_t v)
    {
        if (m_bLittle)
            U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24);
        else
            U8(v >> 24), U8(v >> 16), U8(v >> 8), U8(v);
    }
    void F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
    // Writes exactly n bytes: a shorter name is filled up with zeros and a longer one is cut, so a
    // name of n bytes or more has no terminating zero.
    void Name(const std::string& s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void Bytes(const std::vector<uint8_t>& b) { m_Data.insert(m_Data.end(), b.begin(), b.end()); }
    // Aligns the length of the whole buffer, so it lines up with a 4-byte boundary of the block
    // only if the block starts the buffer.
    void Pad4()
    {
        while (m_Data.size() % 4 != 0)
            U8(0);
    }
    std::vector<uint8_t> m_Data;

  private:
    bool m_bLittle;
};

std::string Hex(const std::vector<uint8_t>& b)
{
    std::string s;
    s.reserve(b.size() * 2);
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (uint8_t c : b)
    {
        std::snprintf(two, sizeof(two), "%02x", c);
        s += two;
    }
    return s;
}

void Chunk(std::string& rAst, const char* pType, int32_t Version, const std::vector<uint8_t>& Payload)
{
    rAst += std::string("chunk ") + pType + " id=0 version=" + std::to_string(Version) + "\n";
    // An empty payload leaves a chunk line with no data line after it.
    if (!Payload.empty())
        rAst += "data hex:" + Hex(Payload) + "\n";
}
} // namespace

std::vector<uint8_t> AnimFloats(const std::vector<float>& Values)
{
    tBytes b;
    for (float f : Values)
        b.F32(f);
    return b.m_Data;
}

std::vector<uint8_t> AnimVectorKeys(const std::vector<std::array<float, 3>>& Keys)
{
    tBytes b;
    for (const auto& k : Keys)
        b.F32(k[0]), b.F32(k[1]), b.F32(k[2]);
    return b.m_Data;
}

std::vector<uint8_t> AnimQuatKeys(const std::vector<std::array<float, 4>>& Keys)
{
    tBytes b;
    for (const auto& k : Keys)
        b.F32(k[0]), b.F32(k[1]), b.F32(k[2]), b.F32(k[3]);
    return b.m_Data;
}

std::vector<uint8_t> AnimPackedTranslationKeys(const std::vector<std::array<float, 3>>& Keys)
{
    tBytes b;
    for (const auto& k : Keys)
    {
        uint32_t raw[3];
        // Each component is stored in 21 bits in steps of 1/1024, with zero at 524287; values past
        // either end are clamped. For example 1.0 becomes 525311, or 0x803FF.
        for (int a = 0; a < 3; ++a)
            raw[a] = static_cast<uint32_t>(
                std::clamp(std::lround(static_cast<double>(k[a]) * 1024.0 + 524287.0), 0L, 2097151L));
        // The first word collects the top 5 bits of X, Y and Z, and the low 16 bits follow in a
        // word each, 8 bytes a key. For 0x803FF the top part is 8 and the low word 0x03FF.
        b.U16(((raw[0] >> 16) << 10) | ((raw[1] >> 16) << 5) | (raw[2] >> 16));
        b.U16(raw[0] & 0xFFFF), b.U16(raw[1] & 0xFFFF), b.U16(raw[2] & 0xFFFF);
    }
    return b.m_Data;
}

std::vector<uint8_t> AnimPackedRotationKeys(const std::vector<std::array<float, 4>>& Keys)
{
    // In a unit quaternion no component but the largest can exceed 1/sqrt(2) in size, so the other
    // three are spread over that range alone, from 0 to 32767.
    const double range = 1.0 / std::sqrt(2.0);
    const double spread = 32767.0 / (2.0 * range);
    tBytes b;
    for (auto q : Keys)
    {
        int largest = 0;
        // The strict comparison keeps the earlier component on a tie.
        for (int c = 1; c < 4; ++c)
            if (std::fabs(q[c]) > std::fabs(q[largest]))
                largest = c;
        // q and -q are the same rotation, so flipping the signs loses nothing, and the left-out
        // component can be rebuilt as a positive root without a stored sign.
        if (q[largest] < 0.0f)
            for (float& c : q)
                c = -c;
        uint32_t words[3];
        int w = 0;
        for (int c = 0; c < 4; ++c)
            if (c != largest)
                words[w++] = static_cast<uint32_t>(
                    std::clamp(std::lround((static_cast<double>(q[c]) + range) * spread), 0L, 32767L));
        // Bit 15 of the words names the left-out component: 0 for X; 1,0 for Y; 1,1,0 for Z; 1,1,1 for W.
        for (int i = 0; i < 3; ++i)
            if (i < largest)
                words[i] |= 0x8000u;
        b.U16(words[0]), b.U16(words[1]), b.U16(words[2]);
    }
    return b.m_Data;
}

std::vector<uint8_t> AnimChannelWithHeader(bool bPacked, const std::vector<uint8_t>& Lut,
                                           const std::vector<uint8_t>& Keys)
{
    tBytes b;
    b.U16(0);
    b.U16((bPacked ? 1u : 0u) | (Lut.empty() ? 0u : 2u));
    if (!Lut.empty())
    {
        // The stored length includes the padding: a table of 5 bytes is written as 8. The 8 bytes
        // before the table keep it aligned, so Pad4 adds exactly the difference.
        const uint32_t lutLength = static_cast<uint32_t>((Lut.size() + 3) & ~size_t{3});
        b.U32(lutLength);
        b.Bytes(Lut);
        b.Pad4();
    }
    b.Bytes(Keys);
    return b.m_Data;
}

std::vector<uint8_t> AnimNodeDataBlock(const std::vector<tAnimNodeKeysDesc>& Nodes)
{
    tBytes b;
    // Reserves the node records at the front; each is filled in at the end of its node's turn,
    // when its offsets are known.
    b.m_Data.resize(12 * Nodes.size());
    for (size_t n = 0; n < Nodes.size(); ++n)
    {
        std::vector<tAnimChannelDesc> channels = Nodes[n].Channels;
        std::sort(channels.begin(), channels.end(),
                  [](const tAnimChannelDesc& a, const tAnimChannelDesc& c) { return a.Channel < c.Channel; });
        // The mask joins the format bits with one bit per channel: format 0x60000000 with channels
        // 0 and 1 gives 0x60000003. Channels are sorted first so that the offset table follows the
        // order of the bits.
        uint32_t active = Nodes[n].Format;
        for (const auto& c : channels)
            active |= 1u << c.Channel;
        b.Pad4();
        const uint32_t table = static_cast<uint32_t>(b.m_Data.size());
        for (size_t i = 0; i < channels.size(); ++i)
            b.U16(0);
        b.Pad4();
        const uint32_t keys = static_cast<uint32_t>(b.m_Data.size());
        for (size_t i = 0; i < channels.size(); ++i)
        {
            b.Pad4();
            // Channel offsets count 4-byte words from the node's key area, hence the padding
            // before each channel. After a first channel of 30 bytes the second starts at byte 32
            // and gets offset 8.
            const uint32_t words = static_cast<uint32_t>((b.m_Data.size() - keys) / 4);
            b.m_Data[table + 2 * i] = static_cast<uint8_t>(words >> 8);
            b.m_Data[table + 2 * i + 1] = static_cast<uint8_t>(words);
            b.Bytes(channels[i].Bytes);
        }
        tBytes record;
        record.U32(active), record.U32(table), record.U32(keys);
        std::copy(record.m_Data.begin(), record.m_Data.end(), b.m_Data.begin() + static_cast<long>(12 * n));
    }
    b.Pad4();
    return b.m_Data;
}

std::vector<uint8_t> AnimTreeBlock(const tAnimTreeDesc& Tree)
{
    tBytes b;
    b.Name("exported.fab", 244);
    // The header is 256 bytes (a 244-byte name and three words) and a node is 44 (a 32-byte name
    // and six 16-bit values), which gives the default place of the table.
    const uint32_t table =
        Tree.TableOffset >= 0 ? static_cast<uint32_t>(Tree.TableOffset) : static_cast<uint32_t>(256 + 44 * Tree.Nodes.size());
    b.U32(static_cast<uint32_t>(Tree.Nodes.size()));
    b.U32(Tree.NumAnimIDs >= 0 ? static_cast<uint32_t>(Tree.NumAnimIDs) : static_cast<uint32_t>(Tree.AnimIDs.size()));
    b.U32(table);
    for (size_t i = 0; i < Tree.Nodes.size(); ++i)
    {
        const tAnimTreeNodeDesc& n = Tree.Nodes[i];
        b.Name(n.Name, 32);
        b.U16(static_cast<uint32_t>(i));
        b.U16(static_cast<uint32_t>(n.Parent));
        b.U16(static_cast<uint32_t>(n.EnumID));
        b.U16(n.Count);
        b.U16(n.Start);
        b.U16(static_cast<uint32_t>(n.GroupIDs));
    }
    // Fills the gap with zeros when the given table offset lies beyond the nodes.
    if (b.m_Data.size() < table)
        b.m_Data.resize(table);
    for (int16_t id : Tree.AnimIDs)
        b.U16(static_cast<uint16_t>(id));
    b.Pad4();
    return b.m_Data;
}

std::string AnimListToAst(const std::string& Name, const tAnimListDesc& List, bool bLittle)
{
    std::string ast = std::string("set order=") + (bLittle ? "little" : "big") + "\nasset ALST \"" + Name + "\"\n";
    tBytes skel(bLittle);
    skel.U32(static_cast<uint32_t>(List.Skeletons.size()));
    for (const tAnimSkelDesc& s : List.Skeletons)
    {
        skel.U16(static_cast<uint32_t>(s.Nodes.size()));
        skel.U16(s.Flags);
        for (size_t i = 0; i < s.Nodes.size(); ++i)
        {
            const tAnimNodeDesc& n = s.Nodes[i];
            skel.Name(n.Name, 32);
            skel.U32(static_cast<uint32_t>(i));
            skel.U32(static_cast<uint32_t>(n.Parent));
            skel.U32(static_cast<uint32_t>(n.Flip >= 0 ? n.Flip : static_cast<int32_t>(i)));
            skel.U32(0);
            // A zero word after each vector of three floats makes it 16 bytes, and the whole node
            // 80.
            skel.F32(n.Scale[0]), skel.F32(n.Scale[1]), skel.F32(n.Scale[2]), skel.U32(0);
            skel.F32(n.Tran[0]), skel.F32(n.Tran[1]), skel.F32(n.Tran[2]), skel.U32(0);
        }
    }
    Chunk(ast, "SKEL", 1, skel.m_Data);

    tBytes data(bLittle);
    data.U32(static_cast<uint32_t>(List.Clips.size()));
    for (const tAnimClipDesc& c : List.Clips)
    {
        data.U32(static_cast<uint32_t>(c.ID));
        data.U32(static_cast<uint32_t>(c.Skeleton));
        data.U32(c.Frames);
        data.F32(c.Fps);
        const std::vector<uint8_t> block = !c.RawBlock.empty() ? c.RawBlock : AnimNodeDataBlock(c.Nodes);
        data.U32(static_cast<uint32_t>(block.size()));
        data.Bytes(block);
        // Velocity exists from data version 2 and event tracks from version 4. Writing either for
        // an older version would shift the data that follows.
        if (List.DataVersion >= 2)
        {
            // A given VelocitySize changes only the size written here; the records that follow are
            // still those of Velocity.
            data.U32(c.VelocitySize >= 0 ? static_cast<uint32_t>(c.VelocitySize)
                                         : static_cast<uint32_t>(32 * c.Velocity.size()));
            for (const auto& v : c.Velocity)
                for (float f : v)
                    data.F32(f);
        }
        if (List.DataVersion >= 4)
        {
            data.U32(static_cast<uint32_t>(c.Tracks.size()));
            for (const tAnimTrackDesc& t : c.Tracks)
            {
                data.U32(static_cast<uint32_t>(t.Version));
                data.Name(t.Name, 32);
                data.U32(static_cast<uint32_t>(t.Events.size()));
                for (const tAnimEventDesc& e : t.Events)
                {
                    data.F32(e.Frame), data.F32(e.Offset);
                    // Duration and value belong to tracks of version 2 and up, so an event takes
                    // 80 bytes there and 72 before.
                    if (t.Version >= 2)
                        data.F32(e.Duration), data.F32(e.Value);
                    data.Name(e.Name, 64);
                }
            }
        }
    }
    Chunk(ast, "DATA", List.DataVersion, data.m_Data);

    tBytes anims(bLittle);
    anims.U32(static_cast<uint32_t>(List.Anims.size()));
    for (const tAnimDesc& a : List.Anims)
    {
        anims.U32(static_cast<uint32_t>(a.ID));
        anims.U32(a.Flags);
        anims.F32(a.Event1), anims.F32(a.Event2);
        anims.U32(static_cast<uint32_t>(a.Clip));
    }
    Chunk(ast, "LIST", 1, anims.m_Data);
    return ast;
}

std::string AnimTreeToAst(const std::string& Name, const tAnimTreeDesc& Tree, bool bLittle)
{
    std::string ast = std::string("set order=") + (bLittle ? "little" : "big") + "\nasset ATRE \"" + Name + "\"\n";
    Chunk(ast, "TREE", 1, AnimTreeBlock(Tree));
    return ast;
}

bool AnimCompile(const std::string& Ast, std::vector<uint8_t>& rOut, std::string& rError)
{
    return AstCompile(Ast, rOut, rError);
}
