// Run-time material creation: the image written in memory, byte for byte as the tools write an asset file, read
// back as the loader opens it; and the builds that must fail whole (an image that would overflow its buffer, more
// effects than announced or than a material holds, a second build while one is in progress) without touching the
// material or the build in progress.
#include "MaterialTestSupport.h"

#include "ZODov/ZODov.h"

#include <cstring>
#include <map>

namespace
{
// Sees every memory path the loader opens and keeps a copy of its bytes, then lets the memory file system answer.
// At the head of the chain once made.
class tMemoryPathSpy : public tFileSystem
{
  public:
    // The spy is made on the first call and kept for the rest of the run, so every later test
    // shares it and the images it holds.
    static tMemoryPathSpy& Get()
    {
        tNamedMemoryFiles::Forget(""); // made first, so that the spy stands before it
        static tMemoryPathSpy* s_pSpy = new tMemoryPathSpy();
        return *s_pSpy;
    }
    // By memory path: the loader may open one path more than once.
    std::map<std::string, std::vector<uint8_t>> m_Images;

    uint32_t GetType() const override { return ZQFile_FourCC("tSpy"); }
    tFileHandle* CreateFileHandle() override { return new tHandle(this); }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

  private:
    // Only OpenRead does any work. The handle refuses each open after looking at it, so it never
    // holds an open file and the remaining overrides just answer zero or false.
    class tHandle : public tFileHandle
    {
      public:
        explicit tHandle(tMemoryPathSpy* pOwner) : tFileHandle(pOwner), m_pOwner(pOwner) {}
        void CloseFile() override {}
        bool OpenRead(const char* pFilename, unsigned long) override
        {
            // The read below goes through the same chain and meets this handle again with the same
            // path. The flag makes that inner open refuse at once, so the real file system answers
            // it; without it the spy would call itself without end.
            if (m_pOwner->m_bReading || pFilename[0] != '*')
                return false;
            m_pOwner->m_bReading = true;
            // Stays null when the read yields nothing, and then no entry is made for the path.
            void* pBytes = nullptr;
            const long size = ZQFile_ReadAll(pFilename, tZODov::NORMAL, &pBytes, 0);
            m_pOwner->m_bReading = false;
            if (pBytes != nullptr)
            {
                const uint8_t* p = static_cast<const uint8_t*>(pBytes);
                // Assigning replaces an earlier copy, so a path opened twice still counts as one
                // image in the size checks of the tests.
                m_pOwner->m_Images[pFilename].assign(p, p + size);
                tZODov::Release(pBytes);
            }
            // Refusing even after a successful copy hands the open on, so the loader gets its
            // bytes from where it would without the spy.
            return false;
        }
        long Length() const override { return 0; }
        long Position() const override { return 0; }
        bool SeekForward(long) override { return false; }
        bool IsOpen() const override { return false; }
        long Read(void*, long) override { return 0; }

      private:
        tMemoryPathSpy* m_pOwner;
    };

    // The initialiser of m_bReading runs before this body although it is declared below, so the
    // flag is already false when the handles are made.
    tMemoryPathSpy() { CreateFileHandles(); }
    bool m_bReading = false;
};

// The expected image, written out field by field in the console's byte order.
struct tImage
{
    std::vector<uint8_t> Bytes;
    // The highest byte goes first: 0x11223344 is appended as 11 22 33 44, whatever the byte order
    // of the machine running the test. Returning the image lets the calls be chained in file
    // order.
    tImage& Word(uint32_t w)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            Bytes.push_back(static_cast<uint8_t>(w >> shift));
        return *this;
    }
    // The array reference takes only literals of four characters and their closing zero, so a tag
    // of the wrong length does not compile.
    tImage& Tag(const char (&code)[5]) { return Word(ZQFile_FourCC(code)); }
    tImage& Float(float f)
    {
        uint32_t w;
        // Copies the bit pattern instead of converting the value: 0.5f becomes 0x3F000000, written
        // as 3F 00 00 00.
        std::memcpy(&w, &f, 4);
        return Word(w);
    }
    tImage& Bytes4(std::initializer_list<uint8_t> b)
    {
        // Appends as many bytes as it is given, twelve for the effect names, and adds no padding.
        // The caller writes the zeros that fill the last word.
        Bytes.insert(Bytes.end(), b);
        return *this;
    }
};

class MaterialCreateTest : public MaterialTest
{
  protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        // The spy outlives each test, so images of an earlier one must go. The call also puts the
        // spy in place before the test makes its first material.
        tMemoryPathSpy::Get().m_Images.clear();
    }
    // Gives a material with no build begun, so the test itself makes the ClaimData, AddEffect and
    // Process calls in the order it wants to try.
    static tWIIMaterial* Fresh(const char* pName)
    {
        return static_cast<tWIIMaterial*>(tZQMaterial::Create((std::string("//Mat/") + pName).c_str()));
    }
};

TEST_F(MaterialCreateTest, TheImageIsTheToolsLayoutByteForByte)
{
    tWIIMaterial* pMaterial = Fresh("a");
    ASSERT_NE(pMaterial, nullptr);
    const char* maps[] = {A};
    // DATA_END closes the list. The two UV entries are told apart by the IDs the build gives them,
    // 0 and 1.
    const long streams[] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_UV,
                            tZQMaterial::DATA_END};
    // Pairs of a type and a value in 256ths: 128 is written as 128 / 256 = 0.5f. BLEND_NONE closes
    // the list.
    const long blends[] = {tMaterialBlend::BLEND_ADDITIVE, 128, tMaterialBlend::BLEND_NONE, 0,
                           tMaterialBlend::BLEND_BLENDED,  64}; // after the end: not read
    pMaterial->ClaimData(2);
    pMaterial->AddEffect("TEXTURED", 1, maps, streams, blends);
    const long colourStreams[] = {tZQMaterial::DATA_RGBA, tZQMaterial::DATA_RGBA, tZQMaterial::DATA_NORMXYZ,
                                  tZQMaterial::DATA_END};
    pMaterial->AddEffect("UNTEXTURED", 0, nullptr, colourStreams, nullptr);
    // These values are set after the effects were added, yet they stand before them in the image,
    // so the order of setters and AddEffect must not matter as long as both come before Process.
    pMaterial->SetAmbient(0x11223344);
    pMaterial->SetDiffuse(0xAABBCCDD);
    pMaterial->SetSpecular(0);
    pMaterial->SetShininess(0.25f);
    pMaterial->SetSpecularPower(2.0f);
    pMaterial->SetCullMode(tZQMaterial::CULL_CCW);
    pMaterial->Process();
    // Exactly one image is needed because the comparison below takes the first entry of the map.
    ASSERT_EQ(tMemoryPathSpy::Get().m_Images.size(), 1u);

    tImage expected;
    expected.Tag("ZQAS").Tag("SETF").Word(1).Word(1).Tag("MTRL").Word(4).Word(28);
    // The size of the effects is not known yet, so a zero is written and overwritten at the end.
    // An offset is kept and not a pointer, since the vector may move its bytes as it grows.
    const size_t chunkBytesAt = expected.Bytes.size();
    expected.Word(0).Bytes4({'a', 0, 0, 0});
    // Colours byte-reversed, the terms, the cull mode and the effect count.
    expected.Word(0x44332211).Word(0xDDCCBBAA).Word(0).Float(0.25f).Float(2.0f).Word(2).Word(2);
    // The patched size counts from here, so it covers the effect blocks with their 16-byte headers
    // but not the material's own record.
    const size_t recordEnd = expected.Bytes.size();
    // Effect 1: "TEXTURED" takes 12 bytes (at least one zero), one map "//Mat/A" 8 bytes.
    expected.Tag("EFCT").Word(1).Word(1).Word(12 + 4 + 8 + 64 + 128 + 32);
    expected.Bytes4({'T', 'E', 'X', 'T', 'U', 'R', 'E', 'D', 0, 0, 0, 0}).Word(1);
    expected.Bytes4({'/', '/', 'M', 'a', 't', '/', 'A', 0});
    expected.Word(tMaterialBlend::BLEND_ADDITIVE).Float(0.5f);
    // The pair after BLEND_NONE was dropped, so all seven remaining slots are zero, with no trace
    // of the blended 64.
    for (int i = 1; i < 8; ++i)
        expected.Word(0).Float(0.0f);
    // Stream IDs count per type.
    expected.Word(tZQMaterial::DATA_POSXYZ).Word(0).Word(tZQMaterial::DATA_UV).Word(0);
    expected.Word(tZQMaterial::DATA_UV).Word(1).Word(static_cast<uint32_t>(tZQMaterial::DATA_END)).Word(0);
    for (int i = 4; i < 16; ++i)
        expected.Word(0).Word(0);
    for (int i = 0; i < 8; ++i)
        expected.Word(0);
    // Effect 2: "UNTEXTURED" is ten characters and two zeros; no maps, no blends.
    expected.Tag("EFCT").Word(1).Word(2).Word(12 + 4 + 64 + 128 + 32);
    expected.Bytes4({'U', 'N', 'T', 'E', 'X', 'T', 'U', 'R', 'E', 'D', 0, 0}).Word(0);
    for (int i = 0; i < 8; ++i)
        expected.Word(0).Float(0.0f);
    // The second RGBA stream gets ID 1, while the normals start again at 0 because they are
    // another type.
    expected.Word(tZQMaterial::DATA_RGBA).Word(0).Word(tZQMaterial::DATA_RGBA).Word(1);
    expected.Word(tZQMaterial::DATA_NORMXYZ).Word(0).Word(static_cast<uint32_t>(tZQMaterial::DATA_END)).Word(0);
    for (int i = 4; i < 16; ++i)
        expected.Word(0).Word(0);
    for (int i = 0; i < 8; ++i)
        expected.Word(0);
    const uint32_t chunkBytes = static_cast<uint32_t>(expected.Bytes.size() - recordEnd);
    // Effect 1 takes 16 + 248 bytes and effect 2 takes 16 + 240, together 520 or 0x208, so the
    // four bytes become 00 00 02 08.
    for (int i = 0; i < 4; ++i)
        expected.Bytes[chunkBytesAt + static_cast<size_t>(i)] = static_cast<uint8_t>(chunkBytes >> (24 - 8 * i));

    const std::vector<uint8_t>& written = tMemoryPathSpy::Get().m_Images.begin()->second;
    EXPECT_EQ(written.size(), expected.Bytes.size());
    // Runs to the shorter of the two lengths, so a wrong size still shows where the contents part.
    // Only the first difference is told, since one shifted byte would make nearly all later ones
    // differ.
    for (size_t i = 0; i < written.size() && i < expected.Bytes.size(); ++i)
        if (written[i] != expected.Bytes[i])
        {
            ADD_FAILURE() << "first difference at byte " << i << ": " << int(written[i]) << " against "
                          << int(expected.Bytes[i]);
            break;
        }

    // The image loaded into the same material, its passes built.
    EXPECT_EQ(pMaterial->GetNumEffects(), 2);
    EXPECT_EQ(pMaterial->GetEffect(0)->GetBitmap(0), Bitmap(A));
    EXPECT_EQ(pMaterial->GetEffect(0)->GetBlend(0)->m_BlendValue, 0.5f);
    EXPECT_EQ(pMaterial->GetAmbient(), 0x11223344u);
    EXPECT_EQ(pMaterial->GetCullMode(), tZQMaterial::CULL_CCW);
    ASSERT_EQ(pMaterial->GetNumPasses(), 1);
    // Both effects went into the one pass, each giving it a stage.
    EXPECT_EQ(pMaterial->GetPass(0)->GetNumStages(), 2);
    EXPECT_EQ(pMaterial->GetPass(0)->GetTexture(0), Bitmap(A));
    EXPECT_EQ(pMaterial->GetFlags() & tZQMaterial::FLAG_NOT_RUNTIME, 0);
}

TEST_F(MaterialCreateTest, BuildsThatCannotBeWholeLoadNothing)
{
    // Long enough that this one name overruns the buffer claimed for a single effect.
    const std::string longName(400, 'x');
    const char* maps[] = {A};
    struct Row
    {
        const char* Name;
        std::function<void(tWIIMaterial&)> Build;
        std::vector<const char*> Reports;
    } rows[] = {
        {"overflow",
         [&](tWIIMaterial& m)
         {
             m.ClaimData(1);
             m.AddEffect(longName.c_str(), 1, maps, nullptr, nullptr);
             m.Process();
         },
         {"Buffer overrun when creating material"}},
        {"toomany",
         [&](tWIIMaterial& m)
         {
             m.ClaimData(1);
             m.AddEffect("TEXTURED", 1, maps, nullptr, nullptr);
             // The first effect fitted, but this one goes past the claimed count and spoils the
             // whole build: Process must not load the one good effect either.
             m.AddEffect("TEXTURED", 1, maps, nullptr, nullptr);
             m.Process();
         },
         {"Maximum number of effects (1) exceeded"}},
        {"morethan16",
         [&](tWIIMaterial& m)
         {
             // A refused claim opens no build, which is why the calls after it report the missing
             // ClaimData.
             m.ClaimData(17);
             m.AddEffect("TEXTURED", 1, maps, nullptr, nullptr);
             m.Process();
         },
         {"Maximum number of effects is 16", "Must call tZQMaterial::ClaimData first"}},
        {"nobuild", [&](tWIIMaterial& m) { m.Process(); }, {"Must call tZQMaterial::ClaimData first"}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        tMemoryPathSpy::Get().m_Images.clear();
        tWIIMaterial* pMaterial = Fresh(r.Name);
        ASSERT_NE(pMaterial, nullptr);
        r.Build(*pMaterial);
        // At least once, not exactly once, because several calls of a row may give the same
        // report, as AddEffect and Process do after a refused claim.
        for (const char* pReport : r.Reports)
            EXPECT_GE(m_Reports.Count(pReport), 1) << pReport;
        EXPECT_TRUE(tMemoryPathSpy::Get().m_Images.empty()) << "nothing was loaded";
        EXPECT_EQ(pMaterial->GetNumEffects(), 0);
        EXPECT_EQ(pMaterial->GetNumPasses(), 0);
        EXPECT_NE(pMaterial->GetFlags() & tZQMaterial::FLAG_NOT_RUNTIME, 0);

        // The build state is clean for the next material.
        m_Reports.Clear();
        tWIIMaterial* pNext = Make((std::string(r.Name) + "_next").c_str(), {{"TEXTURED", {A}}});
        ASSERT_NE(pNext, nullptr);
        EXPECT_EQ(pNext->GetNumPasses(), 1);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    }
}

TEST_F(MaterialCreateTest, ASecondBuildIsRefusedAndTheFirstGoesOn)
{
    tWIIMaterial* pFirst = Fresh("first");
    tWIIMaterial* pSecond = Fresh("second");
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    const char* first[] = {A};
    const char* second[] = {B};
    pFirst->ClaimData(1);
    pSecond->ClaimData(1);
    EXPECT_EQ(m_Reports.Count("Can only create one material at a time"), 1);
    pSecond->AddEffect("TEXTURED", 1, second, nullptr, nullptr);
    pSecond->Process();
    // One report from AddEffect and one from Process, as the refused claim left the second
    // material without a build.
    EXPECT_EQ(m_Reports.Count("Must call tZQMaterial::ClaimData first"), 2);
    EXPECT_EQ(pSecond->GetNumPasses(), 0);
    EXPECT_TRUE(tMemoryPathSpy::Get().m_Images.empty());

    pFirst->AddEffect("TEXTURED", 1, first, nullptr, nullptr);
    pFirst->Process();
    ASSERT_EQ(pFirst->GetNumEffects(), 1);
    // Map A and not B shows that the refused AddEffect wrote nothing into the build of the first
    // material.
    EXPECT_EQ(pFirst->GetEffect(0)->GetBitmap(0), Bitmap(A));
    EXPECT_EQ(pFirst->GetNumPasses(), 1);
    ASSERT_EQ(tMemoryPathSpy::Get().m_Images.size(), 1u);
}
} // namespace
