// What the dance controller draws on the headless device: the demo song danced from its input script by the
// remote of slot 0 (slots 1 and 2 held still), with the movie in its box, the move strips with their icons and
// glows in the players' colours; what keeps the strips away; where an upcoming icon rises; and a matcher graph.
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/Graph.h"
#include "Code/Dance/RawData.h"

#include "Platform/Host/Pad/ScriptPad.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "SpriteWriter.h"
#include "ZQAsset/ZQAsset.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A movie that stands ready and shows whatever picture its bitmap holds.
class tStillMovie : public tZQFMV::tStream
{
  public:
    tStillMovie()
    {
        m_State = tZQFMV::READY;
        m_Width = 32;
        m_Height = 16;
    }
    bool Finished() override { return false; }
    uint32_t GetTime() override { return m_Time; }
    uint32_t m_Time = 0;
    void Pause(bool b) override { m_State = b ? tZQFMV::PAUSED : tZQFMV::PLAYING; }
    void Close() override { m_bClosed = true; }
    bool m_bClosed = false;
};

std::vector<std::unique_ptr<tStillMovie>> s_Movies;
zq2dtest::tBitmaps* s_pBitmaps = nullptr;
bool s_bPictograms = true;
bool s_bTester = false;
bool s_Active[4] = {true, true, true, false};
// The top of the current icon's box in the test's layout.
float s_BoxTop = 330.0f;

// A 32 x 32 icon: a disc of the move's colour with a white arrow pointing right, so a mirrored icon shows.
std::string Icon(const std::string& name, char colour)
{
    std::string text = "sprite " + name + "\n";
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const int dx = x - 16, dy = y - 16;
            const bool arrow = x >= 8 && x < 26 && std::abs(dy) <= (26 - x) / 2 && std::abs(dy) < 8;
            text += arrow ? 'w' : (dx * dx + dy * dy < 225 ? colour : '.');
        }
        text += '\n';
    }
    return text + "end\n";
}

class DanceDraw : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        s_pBitmaps = &m_Bitmaps;
        s_bPictograms = true;
        s_bTester = false;
        s_BoxTop = 330.0f;
        tDanceEd::tHooks hooks;
        hooks.pIsSlotActive = [](long slot) { return slot < 4 && s_Active[slot]; };
        hooks.pOpenStream = [](const char*, unsigned long, float) -> tZQFMV::tStream*
        {
            s_Movies.push_back(std::make_unique<tStillMovie>());
            return s_Movies.back().get();
        };
        hooks.pCreateBitmap = [](long w, long h) -> tZQBitmap*
        {
            // Sky over a green field with a sun: the movie's picture.
            tZQBitmap* p = s_pBitmaps->Make("movie", static_cast<int>(w), static_cast<int>(h),
                                            [](uint32_t x, uint32_t y)
                                            {
                                                const int dx = int(x) - 24, dy = int(y) - 4;
                                                if (dx * dx + dy * dy < 9)
                                                    return 0xFFF0D040u;
                                                return y < 10 ? 0xFF3060A0u + (y << 2) : 0xFF308030u;
                                            });
            p->IncRef(); // the controller lets its reference go
            return p;
        };
        hooks.pHardwarePaused = [] { return false; };
        tDanceEd::SetHooks(hooks);

        tMoveStripHooks strip;
        strip.pPictograms = [] { return s_bPictograms; };
        strip.pIsSlotActive = [](long slot) { return slot < 4 && s_Active[slot]; };
        strip.pSlotColour = [](long slot) -> uint32_t
        {
            const uint32_t colours[4] = {0xE03030FF, 0x3070F0FF, 0x30C040FF, 0xF0C020FF};
            return colours[slot & 3];
        };
        strip.pControlBox = [](const char* pName, tZQ2DBox* pBox)
        {
            const std::string name(pName);
            const bool right = name.find("right") != std::string::npos;
            const float x = right ? 552.0f : 24.0f;
            if (name.find("icon_current_") != std::string::npos)
                pBox->Set(x, s_BoxTop, x + 64.0f, s_BoxTop + 64.0f);
            else if (name.find("icon_glow_") != std::string::npos)
                pBox->Set(x - 20.0f, s_BoxTop - 20.0f, x + 84.0f, s_BoxTop + 84.0f);
            else
                return false;
            return true;
        };
        strip.pIsTestProfile = [](long) { return s_bTester; };
        tTimeLine::SetStripHooks(strip);
        m_Strip = strip;
        tDanceEd::InitRaw();

        // The song's icons and the HUD's glow, as the sprite tool writes them.
        std::string icons = "colour w FFFFFFFF\ncolour a E0A020FF\ncolour b 20A0E0FF\ncolour c B040E0FF\n"
                            "colour d 40C060FF\n";
        icons += Icon("current_twinkle", 'a') + Icon("current_reach", 'b') + Icon("current_diamond", 'c') +
                 Icon("current_sparkle", 'd');
        WriteSprites("songs/TwinkleStar.ast", icons);
        std::string glow = "colour g FFFFFF80\ncolour G FFFFFFFF\nsprite hud/icon_glow\n";
        for (int y = 0; y < 16; ++y)
        {
            for (int x = 0; x < 16; ++x)
                glow += (x - 8) * (x - 8) + (y - 8) * (y - 8) < 20
                            ? 'G'
                            : ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 60 ? 'g' : '.');
            glow += '\n';
        }
        WriteSprites("GUI/glow.ast", glow + "end\n");
        tZQAssetPool::CreateGroup("//gui", true);
        ASSERT_TRUE(tZQAssetPool::Load("GUI/glow", &m_Glow, true));
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());

        const std::string sng = ReadFile(ZQ_DEMO_DANCE_FILE);
        ASSERT_FALSE(sng.empty()) << ZQ_DEMO_DANCE_FILE;
        m_Root.Write("songs/TwinkleStar.sng", sng);
    }
    void TearDown() override
    {
        WPADHost_SetDevice(nullptr);
        tDanceEd::SetHooks(tDanceEd::tHooks());
        tTimeLine::SetStripHooks(tMoveStripHooks());
        tDanceEd::ReleaseRaw();
        tDanceEd::SetEditModeTime(0);
        m_Glow.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::DeleteGroup("//gui", false);
        s_Movies.clear();
        zq2dtest::StopScreen();
    }
    void WriteSprites(const std::string& path, const std::string& text)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(spritewriter::Compile(text, bytes, error)) << error;
        m_Root.Write(path, std::string(bytes.begin(), bytes.end()));
    }
    static void Clear()
    {
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    }
    // Dances the script on remote 0 at 60 frames a second up to UntilMs, one play frame each (the last one drawn).
    void DanceUntil(tDanceEd& dance, const std::string& script, long UntilMs)
    {
        std::string error;
        ASSERT_TRUE(m_Pad.Load(script.data(), script.size(), &error)) << error;
        WPADHost_SetDevice(&m_Pad);
        for (tRawData* p : tDanceEd::s_pRaw)
        {
            p->SetStartTimeToNow();
            p->Reset();
        }
        const float still[3] = {0.0f, -1.0f, 0.0f};
        for (long frame = 0; frame * 1000 / 60 <= UntilMs; ++frame)
        {
            KPADStatus samples[KPAD_MAX_SAMPLES] = {};
            const long timeMs = frame * 1000 / 60;
            if (KPADRead(0, samples, 1) > 0)
            {
                const float acc[3] = {samples[0].acc.x, samples[0].acc.y, samples[0].acc.z};
                tDanceEd::RecordMotion(0, acc, nullptr, static_cast<unsigned long>(timeMs));
            }
            tDanceEd::RecordMotion(1, still, nullptr, static_cast<unsigned long>(timeMs));
            tDanceEd::RecordMotion(2, still, nullptr, static_cast<unsigned long>(timeMs));
            Clear();
            tDanceEd::SetEditModeTime(timeMs);
            dance.RenderEditMode(false);
        }
    }
    // Loads the demo song and waits for its movie.
    void Load(tDanceEd& dance)
    {
        dance.Load("songs/TwinkleStar", true, true, false);
        ASSERT_TRUE(dance.IsLoaded());
    }

    tTempDataRoot m_Root;
    tMoveStripHooks m_Strip;
    tScriptPad m_Pad;
    zq2dtest::tBitmaps m_Bitmaps;
    tZQAssetBlock m_Glow;
    tAssertCapture m_Asserts;
};
} // namespace

// Early in the second move ("reach", 6.3 s): the movie fills its letterbox, each strip holds the current icon
// (mirrored) under its glow (left: slots 0 and 1, red and blue halves; right: slot 2 alone, green) with the next
// move ("diamond") rising above it.
TEST_F(DanceDraw, TheDemoDanceMidSong)
{
    tDanceEd dance;
    Load(dance);
    DanceUntil(dance, ReadFile(ZQ_DEMO_DANCE_SCRIPT), 6300);
    gxgolden::Compare("dance/demo_mid_song", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    EXPECT_FALSE(m_Asserts.Saw("Can't find control"));
}

TEST_F(DanceDraw, WhatKeepsTheMovieAndStripsAway)
{
    const struct
    {
        const char* what;
        float alpha;
        bool pictograms;
        bool movie, strip;
    } cases[] = {
        {"drawn", 1.0f, true, true, true},
        {"above 1 draws at full strength", 3.0f, true, true, true},
        {"pictograms off: no strip, not even its glow", 1.0f, false, true, false},
        {"video alpha 0: neither", 0.0f, true, false, false},
        {"video alpha below 0: neither", -0.5f, true, false, false},
    };
    tDanceEd dance;
    Load(dance);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_bPictograms = c.pictograms;
        dance.SetVideoAlpha(c.alpha);
        Clear();
        const uint32_t background = zq2dtest::Pixel(320, 30);
        tDanceEd::SetEditModeTime(6400);
        dance.RenderEditMode(false);
        // The movie's field and the middle of the left glow (the icon's arrow sits there).
        EXPECT_EQ(zq2dtest::Pixel(320, 400) != background, c.movie);
        EXPECT_EQ(zq2dtest::Pixel(56, 310) != zq2dtest::Pixel(320, 400) ||
                      zq2dtest::Pixel(40, 362) != zq2dtest::Pixel(320, 400),
                  c.strip);
    }
}

// An upcoming icon rises 0.2 px a ms above the current box: at 1000 ms ahead its top is 200 px up.
TEST_F(DanceDraw, AnUpcomingIconRisesTwoHundredPixelsASecondAhead)
{
    tDanceEd dance;
    Load(dance);
    const long first = dance.GetTimeLine(0)->GetFirstInstance()->m_StartTime;
    const long offset = dance.GetTimeLine(0)->GetFirstInstance()->m_pGestureSet->GetIconOffset();
    dance.SetVideoAlpha(0.0f);
    Clear();
    const uint32_t background = zq2dtest::Pixel(56, 150);
    dance.GetTimeLine(0)->PlotGameTimeLine(first + offset - 1000, 0, false, 0, 1, 255);
    // The icon's disc centre: the current box's centre (56, 362) moved up 200 px.
    EXPECT_NE(zq2dtest::Pixel(56 - 12, 162), background);
    EXPECT_EQ(zq2dtest::Pixel(56 - 12, 162 + 40), background) << "nothing in the current box yet";
}

// A move whose icon is missing shows the knee-up fallbacks: the "next" picture while it rises, the "current" one in
// the box; with neither, nothing is drawn in its place but its name.
TEST_F(DanceDraw, AMoveWithoutItsIconUsesTheKneeUpFallback)
{
    WriteSprites("songs/Fallback.ast",
                 "colour r FF0000FF\ncolour y FFFF00FF\nsprite next_vestri_knee_up\n" + std::string(4, 'r') + "\n" +
                     std::string(4, 'r') + "\n" + std::string(4, 'r') + "\n" + std::string(4, 'r') +
                     "\nend\nsprite current_vestri_knee_up\n" + std::string(4, 'y') + "\n" + std::string(4, 'y') +
                     "\n" + std::string(4, 'y') + "\n" + std::string(4, 'y') + "\nend\n");
    tZQAssetBlock fallbacks;
    tZQAssetPool::CreateGroup("//gui/dance_icons", true);
    ASSERT_TRUE(tZQAssetPool::Load("songs/Fallback", &fallbacks, true));
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tGesturePool pool;
    tGestureSet* pSet = pool.CreateGestureSet();
    pSet->SetName("unknown_move");
    tTimeLine line;
    line.SetGesturePool(&pool);
    tTimeLine::tInstance* pMove = line.CreateInstance(2000);
    pMove->m_pGestureSet = pSet;
    pMove->m_Duration = 1000;

    Clear();
    line.PlotGameTimeLine(1000, 0, false, 0, 1, 255); // rising: 200 px above the box
    const uint32_t rising = zq2dtest::Pixel(56, 162);
    Clear();
    line.PlotGameTimeLine(2100, 0, false, 0, 1, 255); // current
    const uint32_t current = zq2dtest::Pixel(56, 362);
    // Red at half strength over the background (0xRRGGBB), and yellow.
    EXPECT_GT((rising >> 16) & 0xFF, 0x60u) << std::hex << rising;
    EXPECT_LT((rising >> 8) & 0xFF, 0x40u) << std::hex << rising;
    EXPECT_GT((current >> 16) & 0xFF, 0xC0u) << std::hex << current;
    EXPECT_GT((current >> 8) & 0xFF, 0xC0u) << std::hex << current;
    fallbacks.Release();
}

namespace
{
struct tShownText
{
    std::string text;
    float x, y, scale;
    uint32_t colour;
    bool operator==(const tShownText& o) const
    {
        return text == o.text && std::fabs(x - o.x) < 0.01f && std::fabs(y - o.y) < 0.01f && scale == o.scale &&
               colour == o.colour;
    }
};
std::vector<tShownText> s_StripTexts;

std::ostream& operator<<(std::ostream& out, const tShownText& t)
{
    return out << '"' << t.text << "\" at (" << t.x << ", " << t.y << ") x" << t.scale << " 0x" << std::hex << t.colour
               << std::dec;
}
} // namespace

// The tester's figures under the current box: each earlier move's smallest, average and largest error 0.325 px a
// ms below the box's top for the time since its icon, down to 500 px (so with the box near the top they are on
// screen), and each of the strip's active players' rating and error 16 px to either side and 15 px lower. Only a
// test profile on an active slot shows them; a strip's figures are its own two slots'.
TEST_F(DanceDraw, TheTestersFiguresStandBelowTheCurrentMove)
{
    s_BoxTop = 16.0f;
    m_Strip.pShowText = [](const char* pText, float x, float y, float scale, uint32_t colour) {
        s_StripTexts.push_back({pText, x, y, scale, colour});
    };
    tTimeLine::SetStripHooks(m_Strip);
    tGesturePool pool;
    tGestureSet* pSet = pool.CreateGestureSet();
    pSet->SetName("step");
    pSet->UpdateDebugInfo(0.05f);
    pSet->UpdateDebugInfo(0.25f);
    pSet->UpdateDebugInfo(0.42f); // 5, 24 on average, 42
    tTimeLine line;
    line.SetGesturePool(&pool);
    // Back-to-back moves of 400 ms from 0; at 1700 ms the move of 1600 is being danced.
    for (long start = 0; start <= 1600; start += 400)
    {
        tTimeLine::tInstance* p = line.CreateInstance(start);
        p->m_pGestureSet = pSet;
        p->m_Duration = 400;
        p->m_Slots[0].m_Rating = tGestureSet::RATING_PERFECT;
        p->m_Slots[0].m_MatchError = 0.12f;
        p->m_Slots[1].m_Rating = tGestureSet::RATING_MISS;
        p->m_Slots[1].m_MatchError = 0.5f;
        p->m_Slots[2].m_Rating = tGestureSet::RATING_GOOD;
        p->m_Slots[2].m_MatchError = 0.2f;
    }
    const auto figures = [&](bool right, long alpha)
    {
        s_StripTexts.clear();
        line.PlotGameTimeLine(1700, 0, right, right ? 2 : 0, right ? 3 : 1, alpha);
        std::vector<tShownText> out;
        for (const tShownText& t : s_StripTexts)
            if (t.text != "step") // the current move's name, for its missing icon
                out.push_back(t);
        return out;
    };
    const uint32_t white = 0xFFFFFFFF;
    // The left box's corner is (24, 16): the moves of 1200, 800 and 400 ms stand 162.5, 292.5 and 422.5 px lower;
    // the move of 0 ms would stand 552.5 px lower, past the 500 px the figures reach.
    const std::vector<tShownText> left = {
        {"5 24 42", 24, 178.5f, 3, white}, {"4 12", 8, 193.5f, 1, white}, {"0 50", 40, 193.5f, 1, white},
        {"5 24 42", 24, 308.5f, 3, white}, {"4 12", 8, 323.5f, 1, white}, {"0 50", 40, 323.5f, 1, white},
        {"5 24 42", 24, 438.5f, 3, white}, {"4 12", 8, 453.5f, 1, white}, {"0 50", 40, 453.5f, 1, white},
    };
    s_bTester = true;
    EXPECT_EQ(figures(false, 255), left);
    // The right strip: slot 2 only (slot 3 is not playing), at the right box's corner (552, 16).
    const std::vector<tShownText> right = {
        {"5 24 42", 552, 178.5f, 3, white}, {"2 20", 536, 193.5f, 1, white},    {"5 24 42", 552, 308.5f, 3, white},
        {"2 20", 536, 323.5f, 1, white},    {"5 24 42", 552, 438.5f, 3, white}, {"2 20", 536, 453.5f, 1, white},
    };
    EXPECT_EQ(figures(true, 255), right);
    // The strip's alpha reaches the figures.
    for (const tShownText& t : figures(false, 128))
        EXPECT_EQ(t.colour, 0xFFFFFF80u) << t;
    s_bTester = false;
    EXPECT_TRUE(figures(false, 255).empty()) << "no test profile: no figures";
    s_StripTexts.clear();
}

// In play the movie is the clock: the controller's frame runs the paused movie, judges at its time, and holds it
// while a player has paused the dance.
TEST_F(DanceDraw, PlayRunsTheMovieAsTheClock)
{
    tDanceEd dance;
    Load(dance);
    ASSERT_EQ(dance.GetMode(), tDanceEd::PLAYMODE);
    auto* pMovie = static_cast<tStillMovie*>(dance.GetStream());
    EXPECT_EQ(pMovie->GetState(), tZQFMV::PAUSED) << "ready: the movie waits";
    pMovie->m_Time = 4321;
    EXPECT_FALSE(dance.Render());
    EXPECT_EQ(pMovie->GetState(), tZQFMV::PLAYING);
    EXPECT_FALSE(dance.Render());
    EXPECT_EQ(tDanceEd::GetEditModeTime(), 4321);
    dance.SetPausedByZQInputUser(0);
    pMovie->m_Time = 5000;
    dance.Render();
    EXPECT_EQ(pMovie->GetState(), tZQFMV::PAUSED);
    EXPECT_EQ(tDanceEd::GetEditModeTime(), 4321) << "the clock holds while paused";
}

// A graph of three series: their lines over the dark panel, the origin, the range's labels and the name.
TEST_F(DanceDraw, AGraphOfThreeSeries)
{
    tGraph graph(120, 3, "Best Score");
    for (int k = 0; k < 150; ++k)
    {
        graph.AddValue(0, 1.5f * std::sin(float(k) * 0.1f));
        graph.AddValue(1, 0.02f * float(k % 60) - 0.4f);
        graph.AddValue(2, k % 30 < 15 ? -1.2f : 0.3f);
    }
    Clear();
    graph.PlotGraph(120, 140, 520, 340, 0);
    gxgolden::Compare("dance/graph", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
