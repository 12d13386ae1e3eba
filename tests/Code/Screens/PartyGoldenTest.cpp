// The party modes' panels of the HUD as drawn over a song's lines: the game's screen set with the demo font and the
// English tables on the headless device, the modes chosen as the player setup hands them over, lines rated through
// the HUD's scoring and the sing controller's frames through the party rules. The golden frames are PNGs of
// tests/fixtures/screens that have been looked at.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/PartyRules.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLStyle.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/GXGolden.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
using R = tGestureSet::tRating;

class PartyGolden : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        static bool s_bFonts = false;
        if (!s_bFonts)
        {
            ZQFont_Initialise(2048);
            s_bFonts = true;
        }
        s_bWithFont = true;
        tMLStyle::Initialise();
        tFrontEndTest::SetUp();
        tZQAsset::FlushFinaliseList();
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        tScreenHUD::Services().OpenResults = [] {};
    }
    void TearDown() override
    {
        tSingServices::Reset();
        tScreenHUD::InitialisePreLoad(); // the singing layer's hooks back in place
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }
    // The HUD opened on a song of the modes for the slots of the mask, as the player setup and the loading page
    // leave it.
    void OpenHUD(tMain::tRootGameMode Root, tMain::tSubGameMode Sub, unsigned Slots)
    {
        tMain::Get().SetRootGameMode(Root);
        tMain::Get().SetSubGameMode(Sub);
        tSingServices& s = tSingServices::Get();
        s.RootGameMode = Root;
        s.SubGameMode = Sub;
        for (long Slot = 0; Slot < 4; ++Slot)
            s.Active[Slot] = (Slots >> Slot) & 1;
        // The rows' single rating flags are not written in last man standing: none is left from an earlier song.
        for (int32_t Id : {HUDVar::Perf[0], HUDVar::Good[0], HUDVar::Ok[0], HUDVar::Miss[0]})
            tScreenHUD::GetDataStore()->SetInteger(Id, 0);
        tScreenHUD::Open();
        Frame();
        ASSERT_EQ(Current(), "hud_classic");
        tScreenHUD::GetDataStore()->SetString(HUDVar::LLCu, "");
    }
    // A sung line every second for the slots' ratings, with the controller's frames in between.
    void SingLines(int Lines, const std::array<R, 4>& Ratings)
    {
        for (int Line = 0; Line < Lines; ++Line)
        {
            for (int f = 0; f < 60; ++f)
            {
                Frame();
                m_Time += 17;
                tSingServices::Get().pPartyFrame(static_cast<unsigned long>(m_Time), m_Time - 17, true);
            }
            for (long Slot = 0; Slot < 4; ++Slot)
                if (tSingServices::Get().IsActive(Slot))
                    tScreenHUD::Score(Slot, Ratings[Slot], Ratings[Slot] * 100, m_Time, 0);
        }
    }
    std::vector<uint8_t> Draw()
    {
        for (int i = 0; i < 4; ++i)
        {
            Frame();
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            tMenuLib::Get().DoRender(false, 0, false);
        }
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    std::array<short, 4> m_Saved{};
    long m_Time = 10000;
};

constexpr R M = tGestureSet::RATING_MISS, O = tGestureSet::RATING_OK, G = tGestureSet::RATING_GOOD,
            P = tGestureSet::RATING_PERFECT;

// Red team's pair sings perfect lines against blue's lone OK singer: the knot is pulled left of the middle. The
// crowd tugs the rope at random from the program's generator, which the party rules also draw from when they are
// first made: the case starts the generator from a seed of its own once the HUD is open, whose first draw leaves the
// crowd's first tug at its usual side, towards red.
TEST_F(PartyGolden, TugOfWar)
{
    OpenHUD(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, 0b0111);
    ZQAlgebra_SetRand(1);
    SingLines(6, {P, P, O, M});
    EXPECT_LT(HUDParty_Rules().GetTOWPosition(), -300.0f);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::TWon), 0) << "the knot is still within the range";
    tMLBaseControl* pKnot = Control("//MenuLib/Main/HUD_classic/tow_moveme");
    ASSERT_NE(pKnot, nullptr);
    EXPECT_LT(pKnot->GetRelativeX(), 504) << "the knot is left of where the layout put it";
    gxgolden::Compare("screens/hud_party_tug_of_war", Draw(), 640, 480);
}

// The rope pulled past the red end decides the game: a quarter of a second later both pullers' pictures are the third
// frame of their fall, handed to the layout through the menus' bitmap table.
TEST_F(PartyGolden, TugOfWarDecided)
{
    OpenHUD(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, 0b0111);
    // Lines as SingLines sings them, stopped at the frame that decides the game.
    for (int f = 1; f < 60 * 30 && tScreenHUD::GetDataStore()->GetInteger(HUDVar::TWon) == 0; ++f)
    {
        Frame();
        m_Time += 17;
        tSingServices::Get().pPartyFrame(static_cast<unsigned long>(m_Time), m_Time - 17, true);
        if (f % 60 == 0)
            for (long Slot = 0; Slot < 3; ++Slot)
                tScreenHUD::Score(Slot, std::array<R, 3>{P, P, O}[Slot], 100, m_Time, 0);
    }
    ASSERT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::TWon), 1);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::AWin), 1);
    const uint32_t Decided = g_MenuTestTime;
    while (g_MenuTestTime - Decided < 250)
    {
        Frame();
        m_Time += 17;
        tSingServices::Get().pPartyFrame(static_cast<unsigned long>(m_Time), m_Time - 17, true);
    }
    for (const auto& [Id, pName] :
         {std::pair{HUDVar::LIcA, "tow_fall_red_03"}, std::pair{HUDVar::LIcB, "tow_fall_blue_03"}})
    {
        const tZQBitmap* pIcon = tMLBitmapTable::Get(tScreenHUD::GetDataStore()->GetInteger(Id));
        ASSERT_NE(pIcon, nullptr) << pName;
        EXPECT_STRCASEEQ(pIcon->GetName(), pName);
    }
    gxgolden::Compare("screens/hud_party_tug_of_war_decided", Draw(), 640, 480);
}

// A group round's judges after missed lines: the meter low, one cross earned.
TEST_F(PartyGolden, TheJudges)
{
    OpenHUD(tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_JUDGED, 0b0001);
    tScreenHUD::GetDataStore()->SetString(HUDVar::LLCu, "a line being sung");
    for (int i = 0; i < 20 && tScreenHUD::GetDataStore()->GetInteger(HUDVar::NCro) == 0; ++i)
        SingLines(1, {M, M, M, M});
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::NCro), 1);
    EXPECT_LT(HUDParty_JudgeFraction(), 0.1f);
    gxgolden::Compare("screens/hud_party_judges", Draw(), 640, 480);
}

// Pass the bomb between slot 1 (red) and slot 3 (blue), the bomb with red, whose singer is named.
TEST_F(PartyGolden, PassTheBomb)
{
    OpenHUD(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_PASSTHEBOMB, 0b0101);
    if (HUDParty_Rules().GetBombTeam() != 0)
        HUDParty_Rules().PassTheBomb(false); // with red, whoever drew it
    ASSERT_EQ(HUDParty_Rules().GetBombTeam(), 0);
    gxgolden::Compare("screens/hud_party_pass_the_bomb", Draw(), 640, 480);
}

// The pause menu over a bomb that is burning: the time the menu is up is not the fuse's. A pause of 35 s, longer than
// any fuse, leaves the fuse where it was when the song is back on screen.
TEST_F(PartyGolden, APauseOfThirtyFiveSecondsLeavesTheFuseWhereItWas)
{
    OpenHUD(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_PASSTHEBOMB, 0b0101);
    // A song under way, its line shown: the fuse burns in the HUD's frames (the drawing pass's handler, run here
    // without the drawing).
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Sing.SetPlaying(true);
    tScreenHUD::SetSing(&Sing);
    auto SongFrame = [this]
    {
        Frame();
        tScreenHUD::GetDataStore()->SetString(HUDVar::LLCu, "Hot cross buns!");
        if (Current() == "hud_classic")
            tScreenHUD::ScreenHUDUpdate(tScreenHUD::GetScreen(), 0, nullptr, nullptr);
    };
    SongFrame();
    const unsigned long Start = HUDParty_Rules().GetBombTimeRemaining();
    for (int f = 0; f < 60; ++f)
        SongFrame();
    const unsigned long Before = HUDParty_Rules().GetBombTimeRemaining();
    ASSERT_NEAR(double(Start - Before), 60.0 * 17.0, 17.0) << "the fuse burns with the song";

    tScreenRehearse::Open(true);
    SongFrame();
    ASSERT_EQ(Current(), "rehearse");
    g_MenuTestTime += 35000;
    SongFrame();
    tMLHistory::Prev(true, 1, false);
    SongFrame();
    ASSERT_EQ(Current(), "hud_classic");
    SongFrame();
    EXPECT_FALSE(HUDParty_Rules().IsExploding());
    EXPECT_LE(Before - HUDParty_Rules().GetBombTimeRemaining(), 2u * 17u) << "two frames of the song, no more";
    tScreenHUD::SetSing(nullptr);
}

// Every picture the rules name (the fuse's seven frames, the blast's fourteen, the pullers' win icons and five fall
// frames) is among the HUD's pictures once its layout is loaded, under the names the rules write.
TEST_F(PartyGolden, EveryPictureTheRulesNameIsAmongTheHUDsPictures)
{
    std::vector<std::string> names;
    char name[64];
    for (int f = 1; f <= tPartyRules::BOMB_FRAMES; ++f)
    {
        std::snprintf(name, sizeof name, "\\\\gui\\hud\\bomb_%02d", f);
        names.emplace_back(name);
    }
    for (int f = 1; f <= tPartyRules::EXPLOSION_FRAMES; ++f)
    {
        std::snprintf(name, sizeof name, "\\\\gui\\hud\\bomb_exp_%02d", f);
        names.emplace_back(name);
    }
    for (const char* pTeam : {"red", "blue"})
    {
        names.push_back(std::string("//gui/hud/tow_win_icon_") + pTeam);
        for (int f = 1; f <= 5; ++f)
        {
            std::snprintf(name, sizeof name, "//gui/hud/tow_fall_%s_%02d", pTeam, f);
            names.emplace_back(name);
        }
    }
    for (const std::string& n : names)
    {
        tZQBitmap* pBitmap = tZQBitmap::Find(n.c_str());
        EXPECT_NE(pBitmap, nullptr) << n;
        if (pBitmap != nullptr)
            pBitmap->DecRef();
    }
}

// Last man standing: slot 3 has missed three lines, slot 1 none.
TEST_F(PartyGolden, LastManStanding)
{
    OpenHUD(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_LASTMANSTANDING, 0b0101);
    SingLines(3, {G, G, M, G});
    EXPECT_EQ(HUDParty_Rules().GetLives(2), 7);
    gxgolden::Compare("screens/hud_party_last_man_standing", Draw(), 640, 480);
}
} // namespace
