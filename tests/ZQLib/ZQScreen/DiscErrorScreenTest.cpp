// The disc-error screen: the text chosen for each drive status, the stand-in for a missing text, and the screen
// drawn on the headless device with a font the font tool builds from the demo TrueType font.
#include "tests/ZQLib/ZQFont/FontTestSupport.h"

#include "Platform/DVD/DVD.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstring>

using namespace fonttest;

namespace
{
const char* s_Messages[4] = {
    "Please insert the Quendra disc.",
    "This is not the right disc.",
    "The disc could not be read. Please refer to the operations manual for help.",
    "An error has occurred. Press the Eject Button, remove the disc and turn the power off.",
};

class DiscErrorScreen : public FontTest
{
  protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // Every test starts from a screen set up afresh, as the program has it, and from clean state caches.
        ZQScreen_Initialise(false);
        tWIILightManager::Get().Reset();
        tTEV::SetDirty();
        ZQ2D_Initialise();
        MSScreen_SetDiskErrorMessages(s_Messages);
        m_Reports.Clear(); // the layout's start-up reports that the test data has no default font file
    }
    void TearDown() override
    {
        MSScreen_SetDiskErrorMessages(nullptr);
        ZQ2D_Set3D(nullptr);
        if (m_pDefault != nullptr)
        {
            gMSFont.pDefaultFont = m_pSavedDefault;
            gMSFont.m_DefaultFontScale = m_SavedScale;
        }
        FontTest::TearDown();
    }

    // The screen draws with the default font: a font from the demo TrueType font at the default scale.
    void UseDemoFontAsDefault()
    {
        static fontwriter::tFontFile s_File;
        static std::vector<fontwriter::tPage> s_Pages;
        static bool s_bBuilt = false;
        if (!s_bBuilt)
        {
            std::string error;
            ASSERT_TRUE(fontwriter::BuildFromTrueType(ZQ_DEMO_TTF, 18, 4, s_File, s_Pages, error)) << error;
            s_bBuilt = true;
        }
        m_Files.push_back(std::make_unique<tFontFiles>("Fonts/DiscError", fontwriter::FontFileBytes(s_File), s_Pages));
        m_pDefault = ZQFont_LoadFont("Fonts/DiscError");
        ASSERT_NE(m_pDefault, nullptr);
        tZQAsset::FlushFinaliseList();
        m_Fonts.push_back(m_pDefault);
        m_pSavedDefault = gMSFont.pDefaultFont;
        m_SavedScale = gMSFont.m_DefaultFontScale;
        gMSFont.pDefaultFont = m_pDefault;
        gMSFont.m_DefaultFontScale = 1.0f;
    }

    msfont* m_pDefault = nullptr;
    msfont* m_pSavedDefault = nullptr;
    float m_SavedScale = 1.0f;
};
} // namespace

TEST_F(DiscErrorScreen, EachDriveStatusShowsItsMessage)
{
    const struct
    {
        long status;
        int entry;
        bool bReported; // a status without a message of its own
    } cases[] = {
        {DVD_STATE_FATAL_ERROR, 3, false},
        {DVD_STATE_NO_DISK, 0, false},
        {DVD_STATE_WRONG_DISK, 1, false},
        {DVD_STATE_RETRY, 2, false},
        {DVD_STATE_COVER_OPEN, 0, true},
        {DVD_STATE_END, 0, true},
        {42, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        m_Reports.Clear();
        EXPECT_EQ(MSScreen_GetDriveStatusErrorMessage(c.status), s_Messages[c.entry]);
        EXPECT_EQ(m_Reports.Saw("Invalid iDriveStatus (" + std::to_string(c.status) + ")"), c.bReported);
        EXPECT_EQ(m_Reports.Messages().size(), c.bReported ? 1u : 0u);
    }
}

TEST_F(DiscErrorScreen, AMissingTextOrTableShowsTheStandIn)
{
    const char* gaps[4] = {s_Messages[0], nullptr, s_Messages[2], nullptr};
    MSScreen_SetDiskErrorMessages(gaps);
    EXPECT_STREQ(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_WRONG_DISK), "TEXT ERROR - PREPARE TO FAIL LOTCHECK");
    EXPECT_STREQ(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_FATAL_ERROR), "TEXT ERROR - PREPARE TO FAIL LOTCHECK");
    EXPECT_EQ(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_RETRY), s_Messages[2]);
    EXPECT_TRUE(m_Reports.Messages().empty());

    // Without a table the screen is reported and still drawn, with the stand-in in place of every text.
    MSScreen_SetDiskErrorMessages(nullptr);
    EXPECT_STREQ(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_NO_DISK), "TEXT ERROR - PREPARE TO FAIL LOTCHECK");
    MSScreen_DisplayDriveStatusErrorMessage(DVD_STATE_NO_DISK);
    EXPECT_TRUE(m_Reports.Saw("You MUST call MSScreen_SetDiskErrorMessages prior to displaying disk errors"));
}

TEST_F(DiscErrorScreen, TheScreenIsBlackWithTheMessageCentred)
{
    UseDemoFontAsDefault();
    // Whatever the frame held is cleared away.
    tZQ2DCoordCol red[4];
    red[0].Set(100, 100, 0xFF0000FF);
    red[1].Set(540, 100, 0xFF0000FF);
    red[2].Set(100, 380, 0xFF0000FF);
    red[3].Set(540, 380, 0xFF0000FF);
    ZQ2D_PlotStrip(red, 4, ZQ2D_PLOTSOLID);
    // 2D placed in the 3D scene by the game is set aside for the message and given back afterwards.
    msmatrix world = *ZQMatrix_GetUnity();
    world.m44[0][3] = 50.0f;
    ZQ2D_Set3D(&world);

    MSScreen_DisplayDriveStatusErrorMessage(DVD_STATE_RETRY);

    const msmatrix* after = ZQ2D_Get3D();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::memcmp(after, &world, sizeof world), 0);
    EXPECT_TRUE(m_Reports.Messages().empty());
    ZQ2D_Set3D(nullptr);
    gxgolden::Compare("zqscreen/disc_error_retry", gxgolden::Capture(0, 0, 640, 480), 640, 480);
}
