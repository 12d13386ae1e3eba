// The console's vertex data: the converted record (fixed point by range, colours as RGBA8, the stride), the delta
// groups and their addressing, editing, references, and the data that is refused.
#include "ModelTestSupport.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/WIIQuant.h"

#include <cstdio>
#include <cstring>

namespace WIIDataTests
{
std::string F(float f)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " f32:%.9g", static_cast<double>(f));
    return buf;
}

std::string U(uint32_t v)
{
    return " u32:" + std::to_string(v);
}

std::string I(int32_t v)
{
    return " i32:" + std::to_string(v);
}

// A model "D" of one LOD without meshes and one vertex-data chunk (ID 1) with these streams, records (already
// written as ast values) and what follows them (the delta groups).
std::string DataModel(int32_t Flags, const std::vector<int>& Streams, int32_t Stride, int32_t Points,
                      const std::string& Records, const std::string& Tail = " i32:0")
{
    std::string s = "set\nasset MDL D version=1\nchunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:0 i32:0 i32:0\n"
                    "chunk DATA id=1 version=1\ndata" +
                    I(Flags) + I(0) + I(Stride) + I(Points);
    for (int t : Streams)
        s += " i8:" + std::to_string(t);
    if (Streams.size() < 16)
        s += " i8:-128";
    for (size_t i = Streams.size() + 1; i < 16; ++i)
        s += " i8:0";
    return s + Records + Tail + "\n";
}

int16_t S16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

class WIIDataTest : public ModelTest
{
  protected:
    tWIIModel::tData* Data()
    {
        tZQModel* p = Model("D");
        return p != nullptr ? static_cast<tWIIModel::tData*>(p->FindChunk(1, tZQModel::tData::TypeID(), false))
                            : nullptr;
    }
};

using tD = tWIIModel::tData;

// Positions and texture coordinates take the most fraction bits their largest value allows.
TEST_F(WIIDataTest, PositionsAreQuantisedByTheirRange)
{
    const struct
    {
        float Largest;
        long Format, Precision;
        int32_t StoredX; // the fixed-point x of the first point (for a 16-bit stream)
    } cases[] = {
        {2.0f, tD::FORMAT_S16, 14, 32767}, // 2 x 2^14 saturates
        {1.5f, tD::FORMAT_S16, 14, 24576},    {0.0f, tD::FORMAT_S16, 14, 0},        {100.0f, tD::FORMAT_S16, 8, 25600},
        {-100.0f, tD::FORMAT_S16, 8, -25600}, {16383.0f, tD::FORMAT_S16, 1, 32766}, {16383.2f, tD::FORMAT_F32, 0, 0},
        {2.5f, tD::FORMAT_S16, 13, 20480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Largest);
        ASSERT_TRUE(
            LoadAst(DataModel(0, {tD::DATA_POSXYZ}, 12, 2, F(c.Largest) + F(0.25f) + F(-0.5f) + F(0) + F(0) + F(0))));
        tD* pData = Data();
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->GetStreamFormat(0), c.Format);
        EXPECT_EQ(pData->GetStreamPrecision(0), c.Precision);
        const uint8_t* p = pData->GetVertex(0, 0);
        ASSERT_NE(p, nullptr);
        if (c.Format == tD::FORMAT_S16)
        {
            EXPECT_EQ(pData->GetStride(0), 8); // 6 raised to a multiple of 4
            EXPECT_EQ(S16(p), c.StoredX);
            EXPECT_EQ(S16(p + 2), static_cast<int16_t>(0.25f * static_cast<float>(1 << c.Precision)));
            EXPECT_EQ(S16(p + 4), static_cast<int16_t>(-0.5f * static_cast<float>(1 << c.Precision)));
        }
        else
        {
            EXPECT_EQ(pData->GetStride(0), 12);
            EXPECT_EQ(F32(p), c.Largest);
            EXPECT_EQ(F32(p + 8), -0.5f);
        }
        EXPECT_EQ(pData->GetOldStride(), 12);
        TearDown();
        SetUp();
    }
}

// Positions, normals, a colour and texture coordinates: 6 + 6 + 4 + 4 bytes, or as floats when editable.
TEST_F(WIIDataTest, RecordLayouts)
{
    const struct
    {
        const char* pWhat;
        int32_t Flags;
        std::vector<int> Streams;
        int32_t FileStride;
        long Stride;
        std::vector<long> Offsets;
    } cases[] = {
        {"fixed point", 0, {tD::DATA_POSXYZ, tD::DATA_NORMXYZ, tD::DATA_RGBA, tD::DATA_UV}, 36, 20, {0, 6, 12, 16}},
        {"editable", 1, {tD::DATA_POSXYZ, tD::DATA_NORMXYZ, tD::DATA_RGBA, tD::DATA_UV}, 36, 36, {0, 12, 24, 28}},
        {"a colour after a position starts on a word", 0, {tD::DATA_POSXYZ, tD::DATA_RGBA}, 16, 12, {0, 8}},
        {"a tangent frame", 0, {tD::DATA_POSXYZ, tD::DATA_NORMXYZ, tD::DATA_TANXYZFLIP}, 40, 32, {0, 6, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        std::string records;
        for (int i = 0; i < 2 * c.FileStride / 4; ++i)
            records += F(0.5f);
        ASSERT_TRUE(LoadAst(DataModel(c.Flags, c.Streams, c.FileStride, 2, records)));
        tD* pData = Data();
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->GetStride(0), c.Stride);
        for (size_t s = 0; s < c.Offsets.size(); ++s)
            EXPECT_EQ(pData->GetStreamData(static_cast<long>(s)) - pData->GetBuffer(), c.Offsets[s]) << s;
        EXPECT_EQ(pData->GetDataSize(), 2 * c.Stride);
        EXPECT_FALSE(pData->IsMorphable());
        EXPECT_EQ(pData->GetMaxTarget(), 0);
        EXPECT_EQ(pData->GetNumMorphPoints(), 0);
        TearDown();
        SetUp();
    }
}

// A tangent frame: the normal, the tangent and their cross product times the flip, with 14 fraction bits.
TEST_F(WIIDataTest, TangentFrame)
{
    ASSERT_TRUE(LoadAst(
        DataModel(0, {tD::DATA_NORMXYZ, tD::DATA_TANXYZFLIP}, 28, 1, F(0) + F(0) + F(1) + F(1) + F(0) + F(0) + F(-1))));
    tD* pData = Data();
    ASSERT_NE(pData, nullptr);
    const uint8_t* p = pData->GetStreamData(1);
    ASSERT_NE(p, nullptr);
    const int16_t expected[9] = {0, 0, 16384, 16384, 0, 0, 0, 16384, 0}; // N, T, (T x N) x -1
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(S16(p + 2 * i), expected[i]) << i;
}

// Delta groups: target masks, the delta records after the base vertices, and their addressing.
TEST_F(WIIDataTest, DeltaGroups)
{
    // Positions and a colour; 2 base points; group 0: blocks for targets 3 and 5 (numbers 0, 3, 5) over 2 delta
    // points; group 1: target 1 over 1 point.
    const std::string base = F(1) + F(2) + F(3) + U(0x44332211u) + F(-1) + F(-2) + F(-3) + U(0x88776655u);
    std::string groups = I(2);
    groups += I(3) + I(0) + I(3) + I(5) + I(2);
    // block 0 (base values), block 1, block 2; each two delta records
    groups += F(10) + F(0) + F(0) + U(0x04030201u) + F(11) + F(0) + F(0) + U(0x04030201u);
    groups += F(1) + F(0) + F(0) + U(0x04030201u) + F(0) + F(0) + F(0) + U(0x04030201u);
    groups += F(0) + F(0) + F(0) + U(0x040302FFu) + F(0) + F(0) + F(0) + U(0x04030201u);
    groups += I(2) + I(0) + I(1) + I(1);
    groups += F(20) + F(0) + F(0) + U(0xDDCCBBAAu);
    groups += F(0) + F(1) + F(0) + U(0xDDCCBBAAu);
    ASSERT_TRUE(LoadAst(DataModel(tD::FLAG_DELTAMORPHED, {tD::DATA_POSXYZ, tD::DATA_RGBA}, 16, 2, base, groups)));
    tD* pData = Data();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->IsMorphable());
    ASSERT_EQ(pData->GetNumDeltaGroups(), 2);
    const tD::tDeltaGroup* pG0 = pData->GetDeltaGroup(0);
    EXPECT_EQ(pG0->m_TargetMask, (1u << 2) | (1u << 4));
    EXPECT_EQ(pG0->m_NumTargets, 3);
    EXPECT_EQ(pG0->m_TargetStride, 2 * 32);
    EXPECT_TRUE(pG0->m_bMorphing[0]);
    EXPECT_TRUE(pG0->m_bMorphing[1]) << "a target colour differs from the base colour";
    EXPECT_FALSE(pData->GetDeltaGroup(1)->m_bMorphing[1]) << "equal colours do not morph";
    EXPECT_EQ(pData->GetMaxTarget(), 5);
    EXPECT_EQ(pData->GetNumMorphPoints(), 3);
    EXPECT_EQ(pData->GetMorphTotals()->m_DeltaStride, 32);
    EXPECT_EQ(pData->GetMorphTotals()->m_NumTargets, 5);
    // Largest value 20 gives 10 fraction bits over base and delta points alike; 5 records in all.
    EXPECT_EQ(pData->GetStreamPrecision(0), 10);
    EXPECT_EQ(pData->GetDataSize(), 5 * 12);

    // Colours lie as red, green, blue, alpha in base and delta records.
    const uint8_t* pC = pData->GetStreamData(1);
    EXPECT_EQ(std::vector<uint8_t>(pC, pC + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    const uint8_t* pDeltaC = pC + 2 * 12;
    EXPECT_EQ(std::vector<uint8_t>(pDeltaC, pDeltaC + 4), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04}));
    // The delta records hold the base values until morphed.
    EXPECT_EQ(S16(pData->GetStreamData(0) + 2 * 12), 10 << 10);
    EXPECT_EQ(S16(pData->GetStreamData(0) + 4 * 12), 20 << 10);

    // Index m_NumPoints + the deltas of group 0 is the first delta point of group 1: its base slot.
    const float* pSlot = reinterpret_cast<const float*>(pData->GetData(0, 0, 2 + 2));
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(pSlot[0], 20.0f);
    EXPECT_EQ(pData->GetData(1, 0, 2 + 1), reinterpret_cast<const uint8_t*>(pG0->m_pData) + 32 + 16);
    EXPECT_EQ(pData->GetData(0, 0, 2 + 3), nullptr) << "past the last group";

    // The model lists the chunk and counts its targets.
    const tWIIModel::tMorph* pMorph = static_cast<tWIIModel*>(Model("D"))->GetMorphState();
    ASSERT_NE(pMorph, nullptr);
    EXPECT_EQ(pMorph->m_NumDataChunks, 1);
    EXPECT_EQ(pMorph->m_pDataChunks[0], pData);
    EXPECT_EQ(pMorph->m_NumTargets, 5);
}

// Edits of a fixed-point stream are stored in its own form, inside the record.
TEST_F(WIIDataTest, SetVertexWritesTheStreamsOwnForm)
{
    ASSERT_TRUE(LoadAst(DataModel(0, {tD::DATA_POSXYZ, tD::DATA_UV}, 20, 2,
                                  F(1) + F(1) + F(1) + F(0.5f) + F(0.5f) + F(1) + F(1) + F(1) + F(0.5f) + F(0.5f))));
    tD* pData = Data();
    ASSERT_NE(pData, nullptr);
    ASSERT_EQ(pData->GetStride(0), 12);
    const float uv[2] = {0.25f, -0.75f};
    pData->SetVertex(1, 1, uv); // the last record's last stream
    const long p = pData->GetStreamPrecision(1);
    GQRSetup7(static_cast<uint32_t>(p), GQR_TYPE_S16, static_cast<uint32_t>(p), GQR_TYPE_S16);
    const uint8_t* pUV = pData->GetVertex(1, 1);
    EXPECT_EQ(PSQLoad(pUV, 7), 0.25f);
    EXPECT_EQ(PSQLoad(pUV + 2, 7), -0.75f);
    EXPECT_EQ(PSQLoad(pData->GetVertex(0, 1), 7), 0.5f) << "the other point is untouched";
}

// References with MODIFY_VERTS or their own morph copy the converted buffer; others share it.
TEST_F(WIIDataTest, ReferencesCopyOrShareTheBuffer)
{
    ASSERT_TRUE(LoadAst(DataModel(tD::FLAG_EDITABLE, {tD::DATA_POSXYZ}, 12, 1, F(1) + F(2) + F(3))));
    tZQModel* pSource = Model("D");
    ASSERT_NE(pSource, nullptr);
    tD* pData = Data();
    for (unsigned long flags : {0x00ul, 0x02ul})
    {
        SCOPED_TRACE(flags);
        tZQAsset* pRef = tZQAssetPool::Reference(flags ? "copy" : "shared", tZQModel::TypeID(), *pSource, flags);
        ASSERT_NE(pRef, nullptr);
        auto* pRefData = static_cast<tD*>(pRef->FindChunk(1, tZQModel::tData::TypeID(), false));
        if (flags == 0)
            EXPECT_EQ(pRefData, nullptr) << "shared: the source's chunk serves";
        else
        {
            ASSERT_NE(pRefData, nullptr);
            EXPECT_NE(pRefData->GetBuffer(), pData->GetBuffer());
            EXPECT_EQ(std::memcmp(pRefData->GetBuffer(), pData->GetBuffer(), 12), 0);
            EXPECT_EQ(F32(pRefData->GetVertex(0, 0) + 8), 3.0f);
            const float edit[3] = {7, 8, 9};
            pRefData->SetVertex(0, 0, edit);
            EXPECT_EQ(F32(pData->GetVertex(0, 0)), 1.0f) << "the source keeps its vertices";
            EXPECT_EQ(F32(pRefData->GetVertex(0, 0)), 7.0f);
        }
        pRef->Release();
    }
}

// Data the conversion cannot hold refuses the asset, with the reason, and leaves nothing loaded.
TEST_F(WIIDataTest, DataThatCannotBeConvertedIsRefused)
{
    const std::string one = F(0) + F(0) + F(0);
    const std::string block = F(0) + F(0) + F(0);
    const struct
    {
        const char* pWhat;
        std::string Model;
        const char* pReason;
    } cases[] = {
        {"six streams", DataModel(0, {1, 4, 4, 4, 4, 4}, 52, 0, ""), "more than five streams"},
        {"a tangent without a normal", DataModel(0, {1, 6}, 28, 0, ""), "a tangent stream without a normal"},
        {"a record smaller than its streams", DataModel(0, {1, 2}, 16, 1, F(0) + F(0) + F(0) + F(0)),
         "does not hold the streams"},
        {"a record of part words", DataModel(0, {1}, 14, 1, one + " u16:0"), "does not hold the streams"},
        {"no group count", DataModel(0, {1}, 12, 1, one, ""), "delta group count is missing"},
        {"33 targets", DataModel(4, {1}, 12, 1, one, I(1) + I(33) + " zero:200"), "more than 32 targets"},
        {"no base block", DataModel(4, {1}, 12, 1, one, I(1) + I(0) + I(0) + I(0)), "without its base block"},
        {"targets out of order",
         DataModel(4, {1}, 12, 1, one, I(1) + I(3) + I(0) + I(5) + I(2) + I(0) + block + block + block),
         "out of order"},
        {"target 33", DataModel(4, {1}, 12, 1, one, I(1) + I(2) + I(0) + I(33) + I(1) + block + block),
         "outside 1 to 32"},
        {"delta records past the chunk", DataModel(4, {1}, 12, 1, one, I(1) + I(2) + I(0) + I(1) + I(1000) + block),
         "past the end of the chunk"},
        {"a bump matrix in morph data", DataModel(4, {5}, 36, 0, "", I(1) + I(1) + I(0) + I(0)),
         "a bump matrix in morph data"},
        {"an empty stream in morph data", DataModel(4, {1, 0}, 12, 0, "", I(1) + I(1) + I(0) + I(0)),
         "an empty stream in morph data"},
        {"more groups than the chunk holds", DataModel(4, {1}, 12, 0, "", I(1000)), "more delta groups"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pWhat);
        m_Reports.Clear();
        LoadAst(c.Model);
        EXPECT_EQ(Model("D"), nullptr);
        EXPECT_EQ(m_Reports.Count(c.pReason), 1) << ::testing::PrintToString(m_Reports.All());
        TearDown();
        SetUp();
    }
}

} // namespace WIIDataTests
