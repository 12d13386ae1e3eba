// The bitmap record through the asset reader: versions, loading settings, slices, guidelines and the screen grid,
// refused records, references, bitmap-only files and the name tables.
#include "BitmapTestSupport.h"

#include "ZODov/ZODov.h"

#include <fstream>
#include <iterator>

// The two records differ in nothing but their version, so the same stored type has to load two
// ways: version 2 turns it into a normal bitmap with the dynamic flag set, version 3 keeps the
// type and leaves the flag 0.
TEST_F(BitmapTest, VersionTwoDynamicTypeBecomesNormalAndDynamicVersionThreeKeepsIt)
{
    tRecord v2;
    v2.Version = 2;
    v2.Type = BITMAP_DYNAMICNOTUSED;
    v2.Channels = 2; // not in a version 2 record
    tRecord v3 = v2;
    v3.Version = 3;
    ASSERT_TRUE(Load(v2.Text("Two") + v3.Text("Three")));
    tWIIBitmap* pTwo = Get("Two");
    tWIIBitmap* pThree = Get("Three");
    ASSERT_NE(pTwo, nullptr);
    ASSERT_NE(pThree, nullptr);
    EXPECT_EQ(pTwo->GetBitmapType(), BITMAP_NORMAL);
    EXPECT_EQ(pTwo->IsDynamic(), 1);
    EXPECT_EQ(pThree->GetBitmapType(), BITMAP_DYNAMICNOTUSED);
    EXPECT_EQ(pThree->IsDynamic(), 0);
    // Version 3's fixed part has no channel count: the field keeps its value, and the record is one byte shorter
    // (the reader would report a record that read past its data).
    EXPECT_EQ(pThree->GetNumChannels(), 4);
    EXPECT_EQ(m_Reports.Count("loaded too many bytes"), 0);
}

// Almost every field gets a value of its own, so two fields read in the wrong order show up as a
// wrong number. The negative origin also checks that the sign is kept.
TEST_F(BitmapTest, VersionFourReadsTheFieldsInOrder)
{
    tRecord r;
    r.Width = 64;
    r.Height = 32;
    r.SpriteWidth = 60;
    r.SpriteHeight = 30;
    r.OriginX = -5;
    r.OriginY = 7;
    r.Filter = FILTER_TRILINEAR;
    r.Depth = 32;
    r.Alpha = 8;
    r.ClampX = 0;
    r.ClampY = 2;
    r.Type = BITMAP_SPRITE;
    r.MipMode = 2;
    // Comes back through GetMipMapWidth. 160 is above 127, so a reader that took it for a signed
    // byte would give -96.
    r.Bias = 160;
    r.Channels = 3;
    r.PSP = 9;
    ASSERT_TRUE(Load(r.Text("Fields"), "little"));
    tWIIBitmap* p = Get("Fields");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 64);
    EXPECT_EQ(p->GetHeight(), 32);
    EXPECT_EQ(p->GetSpriteWidth(), 60);
    EXPECT_EQ(p->GetSpriteHeight(), 30);
    EXPECT_EQ(p->GetOriginX(), -5);
    EXPECT_EQ(p->GetOriginY(), 7);
    EXPECT_EQ(p->GetFilterMode(), FILTER_TRILINEAR);
    EXPECT_EQ(p->GetColourDepth(), 32);
    EXPECT_EQ(p->GetAlpha(), 8);
    EXPECT_EQ(p->GetClampX(), 0);
    // The record holds 2 and the getter gives 1: a clamp value that is not zero reads back as 1,
    // while ClampX's 0 stays 0.
    EXPECT_EQ(p->GetClampY(), 1);
    EXPECT_EQ(p->GetBitmapType(), BITMAP_SPRITE);
    EXPECT_EQ(p->GetMipMapMode(), 2);
    EXPECT_EQ(p->GetMipMapWidth(), 160);
    EXPECT_EQ(p->GetNumChannels(), 3);
    EXPECT_EQ(p->GetPSPFormat(), 9);
    // The texture format is not a field set here; it follows from the record, with depth 32 and
    // alpha 8 giving RGBA8.
    EXPECT_EQ(p->GetImageFormat(), GX_TF_RGBA8);
}

// The settings belong to the class, not to a bitmap, and they last from one load to the next. The
// order of the two loads therefore matters: the second half checks what the first one left behind.
TEST_F(BitmapTest, LoadingSettingsFillTheSharedTable)
{
    tRecord five;
    five.Settings = 5;
    // The five settings are padded to eight bytes. The padding is 99 so that a reader taking it
    // for settings would put 99 in entries 5 to 7, where the last real value, 14, is expected.
    five.Tail = "data u8:10 u8:11 u8:12 u8:13 u8:14 u8:99 u8:99 u8:99"; // five bytes and their padding
    ASSERT_TRUE(Load(five.Text("Five")));
    ASSERT_NE(Get("Five"), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tZQBitmap::GetLoadingMemorySetting(i), 10 + i) << i;
    // Entries past the stored count repeat the last value read, so 5 to 15 all hold entry 4's 14.
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(tZQBitmap::GetLoadingMemorySetting(i), 14) << i;

    tRecord thirteen;
    thirteen.Settings = 13; // reads nothing, clears entries 13 to 15
    ASSERT_TRUE(Load(thirteen.Text("Thirteen")));
    ASSERT_NE(Get("Thirteen"), nullptr);
    // Entry 12 still has the 14 from the first record, so the clearing starts exactly at the
    // count, 13, and the rest of the table is not touched.
    EXPECT_EQ(tZQBitmap::GetLoadingMemorySetting(12), 14);
    for (int i = 13; i < 16; ++i)
        EXPECT_EQ(tZQBitmap::GetLoadingMemorySetting(i), 0) << i;
}

TEST_F(BitmapTest, SlicesAreCreatedEmptyAndGuidelinesFollowThem)
{
    tRecord whole;
    whole.Extra = tZQBitmap::EXTRA_SLICES | tZQBitmap::EXTRA_GUIDELINES;
    // Both counts come first, 2 slices and 3 guidelines, then the slice names, then each guideline
    // as a position and an orientation. Guideline 1 is therefore 12 with orientation 1, and
    // guideline 2 is -2 with orientation 0.
    whole.Tail = "data i32:2 i32:3 rstr:Left rstr:Right i16:4 i16:0 i16:12 i16:1 i16:-2 i16:0";
    ASSERT_TRUE(Load(whole.Text("Whole")));
    tWIIBitmap* p = Get("Whole");
    ASSERT_NE(p, nullptr);
    const tZQBitmap::tExtraInfo* pInfo = p->GetExtraInfo();
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(pInfo->m_NumSlices, 2);
    EXPECT_EQ(pInfo->m_NumGuidelines, 3);
    tZQBitmap* pLeft = pInfo->GetSlice(0);
    ASSERT_NE(pLeft, nullptr);
    // The record says Left, but the name is kept in lower case.
    EXPECT_STREQ(pLeft->GetName(), "left");
    EXPECT_FALSE(pLeft->IsValid()); // created empty, waiting for its own record
    // The single reference is the one the parent holds; GetSlice adds none. A pointer got from it
    // is good only as long as the parent keeps the slice.
    EXPECT_EQ(pLeft->GetReferenceCount(), 1);
    EXPECT_EQ(Get("Right"), pInfo->GetSlice(1));
    int16_t pos = 0, orient = 0;
    ASSERT_TRUE(pInfo->GetGuideline(1, &pos, &orient));
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(orient, 1);
    ASSERT_TRUE(pInfo->GetGuideline(2, &pos, &orient));
    EXPECT_EQ(pos, -2);
    // Guidelines count from 0, so with three of them index 3 is the first one refused.
    EXPECT_FALSE(pInfo->GetGuideline(3, &pos, &orient));

    // The slices go with the bitmap that holds them.
    m_Block.Release();
    EXPECT_EQ(Get("Left"), nullptr);
    EXPECT_EQ(Get("Right"), nullptr);
}

// A bitmap that names itself as a slice would hold itself: never freed, and its release would release it again from
// its own destructor. The slice is refused and the bitmap goes with its file.
TEST_F(BitmapTest, ABitmapCannotBeItsOwnSlice)
{
    tRecord self;
    self.Extra = tZQBitmap::EXTRA_SLICES;
    // The bitmap is called Self and the slice SELF, so the check for its own name has to ignore
    // case. Other comes first to show that one refused name does not cost the bitmap its other
    // slices.
    self.Tail = "data i32:2 rstr:Other rstr:SELF";
    ASSERT_TRUE(Load(self.Text("Self")));
    tWIIBitmap* p = Get("Self");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetExtraInfo(), nullptr);
    // The refused slice leaves a null in its place and the list does not close up, so code that
    // walks the slices must expect null entries.
    EXPECT_EQ(p->GetExtraInfo()->GetSlice(1), nullptr);
    EXPECT_EQ(m_Reports.Count("names itself as a slice"), 1);
    // Only the block's reference is left. One more, kept by the refused slice, would let the
    // bitmap outlive the release of the block below.
    EXPECT_EQ(p->GetReferenceCount(), 1);
    m_Block.Release();
    EXPECT_EQ(Get("Self"), nullptr);
    EXPECT_EQ(Get("Other"), nullptr);
}

TEST_F(BitmapTest, ScreenGridIsReadOnlyWithSlices)
{
    tRecord grid;
    grid.Extra = tZQBitmap::EXTRA_SLICES | tZQBitmap::EXTRA_SCREEN_GRID;
    // No slices, then 3 columns and 2 rows, then the 3 x 2 = 6 cells. The last cell, index 5,
    // holds 6, which shows that the whole grid was read.
    grid.Tail = "data i32:0 i32:3 i32:2 u16:1 u16:2 u16:3 u16:4 u16:5 u16:6";
    tRecord sizeOnly;
    sizeOnly.Extra = tZQBitmap::EXTRA_SLICES | tZQBitmap::EXTRA_GRID_SIZE;
    // This flag brings the columns and rows but no cells, so the size is known while GetScreenData
    // stays null.
    sizeOnly.Tail = "data i32:0 i32:5 i32:4";
    tRecord noSlices; // 0x04 alone reads no columns, rows or grid
    noSlices.Extra = tZQBitmap::EXTRA_SCREEN_GRID;
    ASSERT_TRUE(Load(grid.Text("Grid") + sizeOnly.Text("SizeOnly") + noSlices.Text("NoSlices")));
    tWIIBitmap* pGrid = Get("Grid");
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetColumns(), 3);
    EXPECT_EQ(pGrid->GetRows(), 2);
    ASSERT_NE(pGrid->GetScreenData(), nullptr);
    EXPECT_EQ(pGrid->GetScreenData()[5], 6);
    tWIIBitmap* pSize = Get("SizeOnly");
    ASSERT_NE(pSize, nullptr);
    EXPECT_EQ(pSize->GetColumns(), 5);
    EXPECT_EQ(pSize->GetScreenData(), nullptr);
    tWIIBitmap* pNo = Get("NoSlices");
    ASSERT_NE(pNo, nullptr);
    EXPECT_EQ(pNo->GetColumns(), 0);
    ASSERT_NE(pNo->GetExtraInfo(), nullptr); // flags ask for extra information, which lists nothing
    EXPECT_EQ(pNo->GetExtraInfo()->m_NumSlices, 0);
    EXPECT_EQ(pNo->GetExtraInfo()->m_NumGuidelines, 0);
    // NoSlices has no data after its fixed part, and SizeOnly has none after its rows, so reading
    // a size or cells that the flags do not promise would run past the record and be reported.
    EXPECT_EQ(m_Reports.Count("loaded too many bytes"), 0);
}

// Records the reader must refuse whole: the bitmap is not left behind and the next record still loads.
struct tBadRecord
{
    // Printed when a check fails, since the generated test names carry only an index.
    const char* pCase;
    tRecord Record;
    const char* pReport;
};

class BadRecordTest : public BitmapTest, public ::testing::WithParamInterface<tBadRecord>
{
};

// Good follows Bad in the same file, so finding it proves that the reader got past the refused
// record. The result of Load is not checked; what counts is which bitmaps exist afterwards and
// what was reported.
TEST_P(BadRecordTest, IsRefusedAndLeavesNothing)
{
    tRecord good;
    // The reader goes on with the file's next record.
    Load(GetParam().Record.Text("Bad") + good.Text("Good"));
    EXPECT_EQ(Get("Bad"), nullptr);
    EXPECT_NE(Get("Good"), nullptr);
    EXPECT_GE(m_Reports.Count(GetParam().pReport), 1) << GetParam().pCase;
}

// Starts from the default record, so a case differs from a good one only in what its function
// sets. The parameter is a plain function pointer: a lambda passed here cannot capture anything.
tRecord With(void (*fn)(tRecord&))
{
    tRecord r;
    fn(r);
    return r;
}

// Versions 1 and 5 and width 1025 sit just outside what is accepted. Tests are named by position,
// because GoogleTest names cannot hold the spaces of the case texts; a case added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, BadRecordTest,
    ::testing::Values(
        tBadRecord{"version 1", With([](tRecord& r) { r.Version = 1; }), "Incompatible bitmap version (1)"},
        tBadRecord{"version 5", With([](tRecord& r) { r.Version = 5; }), "Incompatible bitmap version (5)"},
        tBadRecord{"width 1025", With([](tRecord& r) { r.Width = 1025; }), "outside 0 to 1024"},
        tBadRecord{"negative height", With([](tRecord& r) { r.Height = -8; }), "outside 0 to 1024"},
        tBadRecord{"negative slices",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 1;
                           r.Tail = "data i32:-1";
                       }),
                   "do not fit the record"},
        tBadRecord{"more slices than the record holds",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 1;
                           // The count claims a million names and the record holds one, so it must
                           // be checked against the data that is left rather than believed.
                           r.Tail = "data i32:1000000 rstr:A";
                       }),
                   "do not fit the record"},
        tBadRecord{"negative guidelines",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 2;
                           r.Tail = "data i32:-3";
                       }),
                   "do not fit the record"},
        tBadRecord{"guidelines past the record",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 2;
                           // Four guidelines of two 16-bit values need 16 bytes, and only 4 are
                           // there.
                           r.Tail = "data i32:4 i16:1 i16:0";
                       }),
                   "do not fit the record"},
        tBadRecord{"grid whose claim overflows",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 5;
                           // 0x10000 x 0x10001 is 4295032832 cells, of which a 32-bit product
                           // would keep only 65536. The size has to be worked out in a wider type
                           // before it is compared with the record.
                           r.Tail = "data i32:0 i32:0x10000 i32:0x10001";
                       }),
                   "do not fit the record"},
        tBadRecord{"negative grid",
                   With(
                       [](tRecord& r)
                       {
                           r.Extra = 9;
                           // No cells follow here, so the negative column count has to be refused
                           // for itself and not because a grid runs out of data.
                           r.Tail = "data i32:0 i32:-1 i32:2";
                       }),
                   "do not fit the record"}),
    [](const ::testing::TestParamInfo<tBadRecord>& info) { return "Case" + std::to_string(info.index); });

TEST_F(BitmapTest, ReferenceSharesTheImageWithoutOwningIt)
{
    tRecord src;
    src.Width = 4;
    src.Height = 4;
    src.ClampX = 0;
    // 32 bytes for 4 x 4 texels, 2 bytes each.
    const std::string image = Chunk("IMAG", "Rev", "hex:" + Hex(std::vector<uint8_t>(32, 0x5A)));
    ASSERT_TRUE(Load(src.Text("Source") + image + "ref BMAP Copy from=Source flags=0\n"));
    tWIIBitmap* pSource = Get("Source");
    tWIIBitmap* pCopy = Get("Copy");
    ASSERT_NE(pSource, nullptr);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetWidth(), 4);
    EXPECT_EQ(pCopy->GetClampX(), 0);
    EXPECT_EQ(pCopy->GetImageData(), pSource->GetImageData());
    // Exactly one of the two owns the image. If both did, it would be freed twice; if neither did,
    // it would leak.
    EXPECT_TRUE(pSource->OwnsImage());
    EXPECT_FALSE(pCopy->OwnsImage());
    EXPECT_EQ(pCopy->GetTexObj().data, pSource->GetImageData());
    // Releasing both frees the image once (the sanitizers catch a second release or a stray read).
}

// The same file loaded again into the same block reloads the source in place, here with a bigger image: the
// reference follows it to the new image and its size, and never reads the block the reload released.
TEST_F(BitmapTest, AReferenceFollowsItsSourceThroughAReload)
{
    const auto file = [](int side, uint8_t texel)
    {
        tRecord source;
        source.Depth = 32;
        source.Width = source.Height = side;
        // Depth 32 takes 4 bytes a texel, so side 4 gives 64 bytes and side 8 gives 256, the sizes
        // the image checks expect.
        const std::vector<uint8_t> image(static_cast<size_t>(side * side * 4), texel);
        return source.Text("Source") + Chunk("IMAG", "Rev", "hex:" + Hex(image)) + "ref BMAP Copy from=Source flags=0\n";
    };
    ASSERT_TRUE(Load(file(4, 0x11)));
    tWIIBitmap* pSource = Get("Source");
    tWIIBitmap* pCopy = Get("Copy");
    ASSERT_NE(pSource, nullptr);
    ASSERT_NE(pCopy, nullptr);
    ASSERT_EQ(Image(pCopy), std::vector<uint8_t>(64, 0x11));

    // Without this, make_unique would build the new file image while the old one still stood,
    // since an assignment destroys the old object last. Resetting first means the two never exist
    // together.
    m_pFile.reset();
    m_pFile = std::make_unique<tAssetFileImage>("Bmp.ast", "set order=big\n" + file(8, 0x22));
    tZQAssetPool::SetGroup("//Bmp");
    ASSERT_TRUE(tZQAssetPool::Load("Bmp", &m_Block, true));
    tZQAsset::FlushFinaliseList();
    EXPECT_EQ(Get("Source"), pSource) << "reloaded in place";
    ASSERT_EQ(Get("Copy"), pCopy);
    EXPECT_EQ(pCopy->GetWidth(), 8);
    EXPECT_EQ(pCopy->GetHeight(), 8);
    EXPECT_EQ(pCopy->GetImageData(), pSource->GetImageData());
    EXPECT_FALSE(pCopy->OwnsImage());
    EXPECT_EQ(Image(pCopy), std::vector<uint8_t>(256, 0x22)) << "the referrer's texels are the new image's";
    EXPECT_EQ(pCopy->GetTexObj().data, pSource->GetImageData());
    EXPECT_EQ(pCopy->GetTexObj().width, 8);

    // While the source is reset and not yet loaded again, the reference has no image and binds the default.
    pSource->StartReset();
    EXPECT_EQ(pCopy->GetImageData(), nullptr);
}

TEST_F(BitmapTest, LoadMapsGivesABlockOfBitmapsInAGroupNamedAfterTheFile)
{
    tRecord a, b;
    tAssetFileImage maps("!Fonts/Page.ast", "set order=big\n" + a.Text("P0") + b.Text("P1"));
    tAssetFileImage mixed("Mixed.ast", "set order=big\n" + a.Text("P0") + "asset TAST Other\ndata u32:1\n");
    tZQAssetPool::SetGroup("//Bmp");

    // The leading ! is part of the file's name but not of the group's: the bitmaps of !Fonts/Page
    // end up in //Fonts/Page.
    tZQAssetBlock* pBlock = ZQBitmap_LoadMaps("!Fonts/Page");
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(pBlock->GetNumIndicesInBlock(), 2);
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), m_pGroup); // the caller's group again
    tZQBitmap* pPage = tZQBitmap::Find("//Fonts/Page/P1");
    ASSERT_NE(pPage, nullptr);
    // Find added a reference. It is given back before the maps are released, so that the page does
    // not outlive its block.
    pPage->DecRef();
    ZQBitmap_ReleaseMaps(pBlock);
    EXPECT_EQ(tZQAssetPool::GetGroup("//Fonts/Page"), nullptr);
    DropAssetGroup("//Fonts");

    tZQAssetBlock* pMixed = ZQBitmap_LoadMaps("Mixed");
    ASSERT_NE(pMixed, nullptr);
    // Other asset types are reported but do not make the load fail: the block is still returned,
    // and the caller has to release it.
    EXPECT_EQ(m_Reports.Count("Bitmap asset block 'Mixed' contains other asset types."), 1);
    ZQBitmap_ReleaseMaps(pMixed);

    EXPECT_EQ(ZQBitmap_LoadMaps("Missing"), nullptr);
    EXPECT_EQ(m_Reports.Count("Failed to load asset block Missing"), 1);
    DropAssetGroup("//Missing");
}

TEST(BitmapNames, TablesAndSizes)
{
    EXPECT_STREQ(tZQBitmap::GetCompressionName(tZQBitmap::COMPRESSION_ETC1_HIGH), "ETC1(high)");
    EXPECT_STREQ(tZQBitmap::GetCompressionName(tZQBitmap::COMPRESSION_NUMTYPES), "Unknown Compression");
    EXPECT_STREQ(tZQBitmap::GetCompressionName(tZQBitmap::COMPRESSION_S3TC), "S3TC");
    EXPECT_STREQ(tZQBitmap::GetPlatformTypeName(ZQAsset_FourCC("Rev\0")), "Wii");
    EXPECT_STREQ(tZQBitmap::GetPlatformTypeName(ZQAsset_FourCC("XB36")), "Xbox 360");
    // Differs from the Wii's code in the last byte alone, so all four bytes must be compared.
    EXPECT_STREQ(tZQBitmap::GetPlatformTypeName(ZQAsset_FourCC("Rev1")), "Unknown");
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(12), "Anisotropic3");
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(20), "Unused");
    EXPECT_STREQ(tZQBitmap::GetFilterModeName(5), "invalid");
    EXPECT_STREQ(tZQBitmap::GetTypeName(BITMAP_CUBE_RENDERBUFFER), "Cube Map Render Buffer");
    EXPECT_STREQ(tZQBitmap::GetFormatName(tZQBitmap::BTYPE_AL8), "BTYPE_AL8");
    EXPECT_EQ(tZQBitmap::TypeID(), ZQAssetTypeID::Bitmap);
}

TEST_F(BitmapTest, BaseDataSizeIsWidthTimesHeightTimesDepth)
{
    tRecord r;
    r.Width = 100;
    r.Height = 30;
    r.Depth = 4;
    ASSERT_TRUE(Load(r.Text("Odd")));
    tWIIBitmap* p = Get("Odd");
    ASSERT_NE(p, nullptr);
    // 100 x 30 texels at 4 bits are 12000 bits, or 1500 bytes. The qualified call reaches the base
    // class's figure, which depends on the record alone and not on there being an image.
    EXPECT_EQ(p->tZQBitmap::GetDataSize(), 1500);
    EXPECT_EQ(p->GetDataSize(), 0); // the console's figure: no image
}

TEST_F(BitmapTest, DefaultTextureFileGivesTheDefaultBitmap)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file the build wrote is what its description compiles to.
    std::ifstream desc(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.txt");
    std::string text((std::istreambuf_iterator<char>(desc)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Compile(text), bytes);

    tAssetFileImage file("Corvane/Def_txtr.ast", bytes);
    tZQAssetPool::CreateGroup("//Corvane", true);
    tZQAssetBlock block;
    ASSERT_TRUE(tZQAssetPool::Load("Corvane/Def_txtr", &block, true));
    // Find's reference is held until the DecRef below, which is why the count is expected to be 2
    // after the bind.
    tZQBitmap* pDefault = tZQBitmap::Find(tWIIBitmap::DEFAULT_BITMAP);
    ASSERT_NE(pDefault, nullptr);
    tWIIBitmap* pWii = static_cast<tWIIBitmap*>(pDefault);
    EXPECT_TRUE(pWii->IsValid());
    const std::vector<uint8_t> rgba = Decode(pWii);
    for (size_t i = 0; i < rgba.size(); ++i)
        ASSERT_EQ(rgba[i], 0xFF) << i;

    // A bitmap without image binds the default one in its place; with no default, nothing is bound.
    tRecord empty;
    ASSERT_TRUE(Load(empty.Text("Empty")));
    tWIIBitmap* pEmpty = Get("Empty");
    ASSERT_NE(pEmpty, nullptr);
    ASSERT_EQ(pEmpty->GetImageData(), nullptr);
    GXTexObj none{};
    // Empties the texture map first, so that whatever is found there afterwards was put there by
    // UseTexture.
    GXLoadTexObj(&none, GX_TEXMAP3);
    pEmpty->UseTexture(GX_TEXMAP3, GX_TLUT3);
    EXPECT_EQ(GXHost_GetState().texMap[3].data, pWii->GetImageData());
    EXPECT_EQ(pDefault->GetReferenceCount(), 2); // the block's and this test's: the bind gave its find back
    // Has to come before the block's release: with this reference still held, the default bitmap
    // would live on and the second bind would find it again.
    pDefault->DecRef();
    block.Release();
    tZQAsset::FlushFinaliseList();
    // The map still points at the default's image, so it is emptied again; otherwise the null
    // check could not tell a bind of nothing from a leftover.
    GXLoadTexObj(&none, GX_TEXMAP3);
    pEmpty->UseTexture(GX_TEXMAP3, GX_TLUT3);
    EXPECT_EQ(GXHost_GetState().texMap[3].data, nullptr);
}

TEST_F(BitmapTest, ReferencesFollowANewImageAndASharedImageIsNotCompressed)
{
    tRecord src;
    src.Depth = 32;
    src.Width = src.Height = 8;
    ASSERT_TRUE(Load(src.Text("Source") + Chunk("IMAG", "Rev", "zero:256") + "ref BMAP Copy from=Source flags=0\n"));
    tWIIBitmap* pSource = Get("Source");
    tWIIBitmap* pCopy = Get("Copy");
    ASSERT_NE(pSource, nullptr);
    ASSERT_NE(pCopy, nullptr);
    const void* pShared = pSource->GetImageData();

    // Refused from either side of the share, source or copy, with image and format left as they
    // were. The report count adds up over both calls, hence 1 and then 2.
    pSource->Compress();
    EXPECT_EQ(m_Reports.Count("shares its image and is not compressed"), 1);
    EXPECT_EQ(pSource->GetImageData(), pShared);
    EXPECT_EQ(pSource->GetImageFormat(), GX_TF_RGBA8);
    pCopy->Compress();
    EXPECT_EQ(m_Reports.Count("shares its image and is not compressed"), 2);
    EXPECT_EQ(pCopy->GetImageData(), pShared);

    // A new image for the source: the copy reads the new one, never the released block.
    void* pNew = ZQCLAIM(256, tZODov::NORMAL | tZODov::ZERO);
    ASSERT_NE(pNew, nullptr);
    // The source takes the new block over, so it is not released here, and the copy follows
    // without becoming an owner. The 256 bytes match the 8 x 8 texels at 4 bytes that the bitmap's
    // size and format still describe.
    pSource->SetImageData(pNew);
    EXPECT_EQ(pCopy->GetImageData(), pNew);
    EXPECT_EQ(pCopy->GetTexObj().data, pNew);
    EXPECT_FALSE(pCopy->OwnsImage());
}
