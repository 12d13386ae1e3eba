// A control's text, layout and drawing on the headless device: the frame clock, a control showing its display
// data type, flow and manual layout, text measuring and links, the drawing pass with its clip culling, horizontal
// scrolling, fades and missing styles, and golden frames of representative screens (PNGs of
// tests/fixtures/menulib that have been looked at).
#include "MLDrawTestSupport.h"
#include "MLTestStyleFont.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHooks.h"
#include "ZQFont/ZQFont.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The link the navigation would have highlighted.
struct tMLBaseControlTestAccess
{
    static void HighlightLink(tMLBaseControl* p, int Link) { p->m_HighlightedLink = static_cast<int8_t>(Link); }
};

namespace
{
namespace S = MLStates;
using tCtrl = tMLBaseControl;

class tControlDraw : public tControlDrawingTest
{
  protected:
    void SetUp() override
    {
        tControlDrawingTest::SetUp();
        m_pFontFiles = LoadTestStyleFont("Fonts/MLCtrl");
        ASSERT_NE(m_pFontFiles, nullptr);
        tZQAssetPool::SetGroup(m_pGroup);
        m_pStyle = NewStyle("Plain");
    }
    void TearDown() override
    {
        tZQAssetPool::SetGroup(m_pGroup);
        // Children go before their parents.
        tMenuLib::Get().Reset();
        tMLScreen::ResetClassState();
        for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it)
            (*it)->Release();
        m_Controls.clear();
        tMLBaseControl::ReleaseScrollBars();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
        m_pFontFiles.reset();
    }

    tCtrl* Make(const char* pName, tCtrl* pParent, tMLStyle* pStyle, short W = -1, short H = -1)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tCtrl* p = new tCtrl(pName, pStyle, tCtrl::CTRLTYPE_BASE, true);
        m_Controls.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        p->SetWidth(W);
        p->SetHeight(H);
        p->SetVisible(true);
        p->SetTransition(255);
        return p;
    }
    tCtrl* Make(const char* pName, tCtrl* pParent, short W = -1, short H = -1)
    {
        return Make(pName, pParent, m_pStyle, W, H);
    }
    static void SetText(tCtrl* p, const char* pText, long Room = 0)
    {
        const long size = static_cast<long>(std::strlen(pText)) + 1;
        p->EnsureDataLargeEnough(size > Room ? size : Room, -1, false, true);
        std::strcpy(p->GetText(), pText);
    }
    tMLStyle* NewStyle(const char* pName)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLStyle* p = Own(new tMLStyle(pName, "", false, 1, 60));
        // No default size: a control is as large as its content or its request.
        p->SetMinWidth(0);
        p->SetMinHeight(0);
        return p;
    }

    std::unique_ptr<fonttest::tFontFiles> m_pFontFiles;
    // Released at the end, the last made first (children before their parents).
    std::vector<tZQAsset*> m_Controls;
    tMLStyle* m_pStyle = nullptr;
    tAssertCapture m_Reports;
};

// ---- the frame clock ---------------------------------------------------------------------------------------------

TEST_F(tControlDraw, FrameClockCountsWholeStepsAndCapsAStall)
{
    struct
    {
        long Ms;
        uint8_t Steps;
        uint32_t Remainder;
    } frames[] = {
        {10, 0, 10},   // 10 ms: no whole step, carried
        {10, 1, 3},    // 20 ms: one step (16.67 ms), 3 carried
        {1000, 50, 0}, // 1003 ms would be 60 steps: capped at 50, the rest dropped
        {5000, 50, 0}, // a stall: the same
        {17, 1, 0},    // 17 ms: one step, the 0.33 ms truncated
        {50, 3, 0},    // 50 ms: three steps exactly
    };
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.Ms);
        tCtrl::StartFrame(f.Ms);
        EXPECT_EQ(tCtrl::GetAnimStep(), f.Steps);
        EXPECT_EQ(tCtrl::GetTimeRemainder(), f.Remainder);
    }
}

// ---- a control showing its display data type ------------------------------------------------------------------

TEST_F(tControlDraw, ControlShowsItsDataTypesText)
{
    static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
        {tZQVars::tVar::TYPE_INTEGER, "Int", 1, 0, 0},
        {tZQVars::tVar::TYPE_FLOAT, "Flt", 2, 0, 0},
        {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tMLDS* pStore = Store("Values", s_Vars);
    struct
    {
        const char* Type;
        const char* Var;
        int32_t IntValue;
        float FloatValue;
        const char* Text;
    } cases[] = {
        {"integer", "Int", 42, 0, "42"},      {"ratio", "Int", -1234, 0, "-12.34"}, {"ratio", "Int", -5, 0, "-0.05"},
        {"decimal2", "Flt", 0, 2.5f, "2.50"}, {"percent", "Int", 55, 0, "55%"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Text);
        pStore->SetInteger(1, c.IntValue);
        pStore->FindVar("Flt")->SetFloat(pStore->GetValues(), c.FloatValue);
        tCtrl* p = Make(("Shows" + std::to_string(n++)).c_str(), nullptr);
        pStore->IncRef();
        p->SetVariable(pStore->FindVar(c.Var), pStore);
        p->SetDataType(tMLDataType::Find(c.Type));
        p->SetTextFromData(true);
        ASSERT_NE(p->GetText(), nullptr);
        EXPECT_STREQ(p->GetText(), c.Text);
        // The laid-out control is as wide as its text in the test font (6 wide glyphs advance 7, "-" 5, "%" 7).
        p->CalcPositions();
        float word = 0;
        const float w = ZQFont_GetWidth(m_pStyle->GetZQFontStyle(0, 0, 0xFFFFFFFF, 0.0f), c.Text, &word);
        EXPECT_EQ(p->GetWidth(), static_cast<short>(std::ceil(w)));
    }
    // A type that keeps only private memory shows no text and asks for no height.
    pStore->SetInteger(1, 64);
    tCtrl* pSizer = Make("Sizer", nullptr);
    pStore->IncRef();
    pSizer->SetVariable(pStore->FindVar("Int"), pStore);
    pSizer->SetDataType(tMLDataType::Find("SetWidth"));
    pSizer->SetTextFromData(true);
    EXPECT_LT(pSizer->GetTextBufferSize(), 0);
    EXPECT_EQ(pSizer->GetMinHeight(0), 0);
    EXPECT_EQ(pSizer->GetInitialWidth(), 64);

    // A changed value shows at the next refresh.
    pStore->SetInteger(1, 7);
    tCtrl* pFirst = static_cast<tCtrl*>(m_Controls[0]);
    pFirst->SetTextFromData(true);
    EXPECT_STREQ(pFirst->GetText(), "7");
}

// ---- layout ------------------------------------------------------------------------------------------------------

struct tChild
{
    short W;
    tMLBreak Break;
    short H = 20;
    bool Visible = true;
};
struct tPlace
{
    short X, Y, W;
};

// A flowing parent of inner width 250 (or as given) and children of fixed widths: where each lands.
TEST_F(tControlDraw, FlowLayoutBreaksCutsBackAndJustifies)
{
    tMLStyle* pRight = NewStyle("Right");
    pRight->GetJustification().SetRight();
    tMLStyle* pCentre = NewStyle("Centre");
    pCentre->GetJustification().SetCentred();
    m_pStyle->SetLineSpacing(2, 6);
    struct
    {
        const char* What;
        short Inner;
        tMLStyle* ChildStyle;
        std::vector<tChild> Children;
        std::vector<tPlace> Places;
        short Height;
    } cases[] = {
        {"two fit, the third wraps",
         250,
         nullptr,
         {{100, NOBREAK}, {100, NOBREAK}, {100, NOBREAK}},
         {{0, 0, 100}, {100, 0, 100}, {0, 22, 100}},
         42},
        {"an optional break cuts the line back to before it",
         250,
         nullptr,
         {{100, NOBREAK}, {100, OPTIONALBREAK}, {100, NOBREAK}},
         {{0, 0, 100}, {0, 22, 100}, {100, 22, 100}},
         42},
        {"a forced break starts a line however much room is left",
         500,
         nullptr,
         {{100, NOBREAK}, {100, FORCEBREAK}, {100, NOBREAK}},
         {{0, 0, 100}, {0, 22, 100}, {100, 22, 100}},
         42},
        {"a paragraph break uses the paragraph spacing",
         500,
         nullptr,
         {{100, NOBREAK}, {100, PARAGRAPHBREAK}},
         {{0, 0, 100}, {0, 26, 100}},
         46},
        {"an invisible control takes no room",
         250,
         nullptr,
         {{100, NOBREAK}, {100, NOBREAK, 20, false}, {100, NOBREAK}},
         {{0, 0, 100}, {0, 0, 0}, {100, 0, 100}},
         20},
        {"a right-justified line moves by the free width",
         250,
         pRight,
         {{100, NOBREAK}, {100, NOBREAK}},
         {{50, 0, 100}, {150, 0, 100}},
         20},
        {"a centred line moves by half of it, rounded down",
         251,
         pCentre,
         {{100, NOBREAK}, {100, NOBREAK}},
         {{25, 0, 100}, {125, 0, 100}},
         20},
        {"the line is as tall as its tallest control, others on its top",
         250,
         nullptr,
         {{100, NOBREAK, 10}, {100, NOBREAK, 30}},
         {{0, 0, 100}, {100, 0, 100}},
         30},
        {"percentages share the free width",
         300,
         nullptr,
         {{-50, NOBREAK}, {-50, NOBREAK}, {100, NOBREAK}},
         {{0, 0, 100}, {100, 0, 100}, {200, 0, 100}},
         20},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const std::string name = "Flow" + std::to_string(n++);
        tCtrl* pParent = Make(name.c_str(), nullptr, c.Inner);
        pParent->SetAutoPositionChildren(true);
        std::vector<tCtrl*> kids;
        for (size_t i = 0; i < c.Children.size(); ++i)
        {
            const tChild& k = c.Children[i];
            tCtrl* p = Make((name + "_" + std::to_string(i)).c_str(), pParent,
                            c.ChildStyle != nullptr ? c.ChildStyle : m_pStyle, k.W, k.H);
            p->SetBreak(k.Break);
            p->SetVisible(k.Visible);
            kids.push_back(p);
        }
        // Laid out in place at the given width, as a screen lays out a control it has sized.
        pParent->SetCurrentWidth(c.Inner);
        pParent->SetCurrentHeight(0); // the lines overflow it: the content height is theirs
        pParent->CalcChildPositions();
        EXPECT_EQ(pParent->GetWidth(), c.Inner);
        EXPECT_EQ(pParent->GetTotalHeight(), c.Height);
        for (size_t i = 0; i < kids.size(); ++i)
        {
            SCOPED_TRACE(i);
            if (!c.Children[i].Visible)
            {
                EXPECT_EQ(kids[i]->GetWidth(), 0);
                continue;
            }
            EXPECT_EQ(kids[i]->GetRelativeX(), c.Places[i].X);
            EXPECT_EQ(kids[i]->GetRelativeY(), c.Places[i].Y);
            EXPECT_EQ(kids[i]->GetWidth(), c.Places[i].W);
        }
    }
}

// A percentage control whose share is below its minimum width keeps it, and the others share what is left.
TEST_F(tControlDraw, PercentageWidthsKeepTheirMinimum)
{
    tMLStyle* pWide = NewStyle("Wide150");
    pWide->SetMinWidth(150);
    tMLStyle* pWider = NewStyle("Wide60");
    pWider->SetMinWidth(60);
    struct
    {
        const char* What;
        tMLStyle* Second;
        short First, Second_, Third;
    } cases[] = {
        {"minimum 150 kept, the other gets the 50 left", pWide, 50, 150, 100},
        {"plain shares", m_pStyle, 100, 100, 100},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        const std::string name = "Pc" + std::to_string(n++);
        tCtrl* pParent = Make(name.c_str(), nullptr, 300);
        pParent->SetAutoPositionChildren(true);
        tCtrl* a = Make((name + "a").c_str(), pParent, -50, 20);
        tCtrl* b = Make((name + "b").c_str(), pParent, c.Second, -50, 20);
        tCtrl* d = Make((name + "d").c_str(), pParent, 100, 20);
        pParent->CalcPositions();
        EXPECT_EQ(a->GetWidth(), c.First);
        EXPECT_EQ(b->GetWidth(), c.Second_);
        EXPECT_EQ(d->GetWidth(), c.Third);
        EXPECT_EQ(a->GetRelativeY(), 0);
        EXPECT_EQ(d->GetRelativeY(), 0);
    }
}

// Lines taller than the requested height switch automatic scrolling on in a second pass (the scroll bar then takes
// its width from the content); the content height is the lines' with their spacing.
TEST_F(tControlDraw, AutoScrollSecondPass)
{
    m_pStyle->SetLineSpacing(4, 4);
    tCtrl* pParent = Make("Scroller", nullptr, 200, 50);
    pParent->SetAutoPositionChildren(true);
    pParent->SetScrollV(true, false);
    pParent->SetScrollMaxRequiredHeight(50);
    std::vector<tCtrl*> kids;
    for (int i = 0; i < 4; ++i)
    {
        kids.push_back(Make(("Line" + std::to_string(i)).c_str(), pParent, 150, 20));
        kids.back()->SetBreak(FORCEBREAK);
    }
    pParent->CalcPositions();
    EXPECT_TRUE(pParent->GetScrollV());
    EXPECT_EQ(pParent->GetHeight(), 50);
    EXPECT_EQ(pParent->GetTotalHeight(), 4 * 20 + 3 * 4);
    // The second pass made room for the bar (30 wide: the default style made for it at start-up) beside the lines.
    EXPECT_EQ(pParent->GetWidth(), 230);
    EXPECT_EQ(kids[3]->GetRelativeY(), 72);
    // Content that fits again switches scrolling off, back at the top.
    pParent->SetVScrollOffset(10);
    kids[2]->SetVisible(false);
    kids[3]->SetVisible(false);
    pParent->SetHeight(100);
    pParent->CalcPositions();
    EXPECT_FALSE(pParent->GetScrollV());
    EXPECT_EQ(pParent->GetVScrollOffset(), 0);
}

// Manual layout: percentages of the room right of (below) the child; -100 on the laid-out control keeps its size.
TEST_F(tControlDraw, ManualLayoutPercentagesAndKeptSize)
{
    tCtrl* pParent = Make("Manual", nullptr, 200, 100);
    pParent->SetAutoPositionChildren(false);
    tCtrl* a = Make("ManualA", pParent, -50, -50);
    a->SetPosition(100, 20);
    pParent->CalcPositions();
    EXPECT_EQ(a->GetWidth(), 50);  // half of 200 - 100
    EXPECT_EQ(a->GetHeight(), 40); // half of 100 - 20

    tCtrl* pKeep = Make("Keep", nullptr, -100, -100);
    SetText(pKeep, "aaaaaaaaaaaaaaaaaaaa");
    pKeep->SetCurrentWidth(33);
    pKeep->SetCurrentHeight(44);
    pKeep->CalcPositions();
    EXPECT_EQ(pKeep->GetWidth(), 33);
    EXPECT_EQ(pKeep->GetHeight(), 44);
}

// ---- text --------------------------------------------------------------------------------------------------------

TEST_F(tControlDraw, MinimumWidths)
{
    tMLStyle* pMulti = NewStyle("Multi");
    pMulti->SetMultiLine(true);
    pMulti->SetPadding(3);
    tMLStyle* pSingle = NewStyle("Single");
    pSingle->SetPadding(3);
    // "aaa aaaaa": widest word 5 x 7 - 1 = 34, the line 3 x 7 + 5 + 34 = 60 (the last advance not counted).
    float word = 0;
    const float line = ZQFont_GetWidth(pSingle->GetZQFontStyle(0, 0, 0xFFFFFFFF, 0.0f), "aaa aaaaa", &word);
    struct
    {
        const char* What;
        tMLStyle* Style;
        short Initial;
        bool MinIsWidth;
        tCtrl::tScrollH ScrollH;
        long Expected;
    } cases[] = {
        {"multi-line: the longest word and the padding", pMulti, -1, false, tCtrl::SCROLLH_OFF,
         static_cast<long>(std::ceil(word)) + 6},
        {"single line: the widest line and the padding", pSingle, -1, false, tCtrl::SCROLLH_OFF,
         static_cast<long>(std::ceil(line)) + 6},
        {"a larger requested width widens it", pSingle, 200, false, tCtrl::SCROLLH_OFF, 206},
        {"not with horizontal scrolling", pSingle, 200, false, tCtrl::SCROLLH_AUTO,
         static_cast<long>(std::ceil(line)) + 6},
        {"minimum width is width, none requested", pSingle, -1, true, tCtrl::SCROLLH_OFF, 0},
        {"minimum width is width", pSingle, 80, true, tCtrl::SCROLLH_OFF, 80},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        tCtrl* p = Make(("MinW" + std::to_string(n++)).c_str(), nullptr, c.Style, c.Initial);
        SetText(p, "aaa aaaaa");
        p->SetMinWidthIsWidth(c.MinIsWidth);
        p->SetScrollH(c.ScrollH);
        EXPECT_EQ(p->GetMinWidth(), c.Expected);
    }
    EXPECT_GT(line, word);
}

// Links: counted (negated) by measuring, laid out by rendering; a highlighted link's target picks a function or a
// screen with its hexadecimal parameter; a badly formed or over-long target is refused or cut, never overrun.
TEST_F(tControlDraw, LinksSelectFunctionsAndScreens)
{
    static std::vector<std::pair<long, tAction>> s_Calls;
    s_Calls.clear();
    tMLSelectFn* pFn = tMLSelectFn::Find(Path("FPick").c_str(), true);
    ASSERT_NE(pFn, nullptr);
    m_Controls.push_back(pFn);
    pFn->SetFn([](tMLBaseControl*, tMLBaseControl*, tAction a, long v) { s_Calls.push_back({v, a}); });
    tMLScreen* pScreen = new tMLScreen(Path("Target").c_str(), false, true);
    m_Controls.push_back(pScreen);

    tCtrl* p = Make("Linked", nullptr, 300);
    const std::string text = "go {FGoTo" + Path("Target") + " 1F/}there{} or {" + Path("FPick") + " 10/}pick{}";
    SetText(p, text.c_str());
    p->GetMinWidth();
    EXPECT_EQ(p->GetNumLinks(), -2);
    p->CalcPositions();
    p->SetState(MLSTATE_OVER);
    tCtrl::StartFrame(17);
    p->Draw(nullptr, 255, 0xFFFFFFFF);
    EXPECT_EQ(p->GetNumLinks(), 2);

    // No link highlighted: the control's own (none).
    EXPECT_FALSE(p->CallSelectFn(-1, nullptr, ACTION_MAINACTION));

    tMLBaseControlTestAccess::HighlightLink(p, 0);
    EXPECT_FALSE(p->CallSelectFn(-1, nullptr, ACTION_SECONDACTION)); // a screen only on the main action
    EXPECT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 0);
    EXPECT_TRUE(p->CallSelectFn(-1, nullptr, ACTION_MAINACTION));
    ASSERT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 1);
    EXPECT_EQ(tMenuLib::Get().GetGoTo(0).m_pGoToScreen, pScreen);
    EXPECT_EQ(tCtrl::GetHyperLinkParam(), 0x1F);

    tMLBaseControlTestAccess::HighlightLink(p, 1);
    tCtrl* pFrom = Make("From", nullptr);
    EXPECT_TRUE(p->CallSelectFn(7, pFrom, ACTION_MAINACTION));
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].first, 7);
    EXPECT_EQ(s_Calls[0].second, ACTION_MAINACTION);
    EXPECT_EQ(tCtrl::GetHyperLinkParam(), 0x10);
    EXPECT_EQ(p->GetSelectFn(nullptr), pFn);

    // The text changed in place after the links were laid out: a target left without its closing brace is
    // reported and runs nothing, and one of 300 characters is cut at the name buffer (no such function runs).
    tCtrl* pStale = Make("Stale", nullptr, 300);
    SetText(pStale, ("{" + Path("FPick") + "/}x{}").c_str(), 400);
    pStale->CalcPositions();
    pStale->SetState(MLSTATE_OVER);
    pStale->Draw(nullptr, 255, 0xFFFFFFFF);
    ASSERT_EQ(pStale->GetNumLinks(), 1);
    tMLBaseControlTestAccess::HighlightLink(pStale, 0);
    std::strcpy(pStale->GetText(), ("{" + Path("FPick") + " 10/ no brace").c_str());
    EXPECT_FALSE(pStale->CallSelectFn(-1, nullptr, ACTION_MAINACTION));
    EXPECT_TRUE(m_Reports.Saw("Badly formed link has no closing brace"));
    std::strcpy(pStale->GetText(), ("{" + Path("FPick") + std::string(300, ' ') + "}").c_str());
    EXPECT_FALSE(pStale->CallSelectFn(-1, nullptr, ACTION_MAINACTION));
    EXPECT_TRUE(m_Reports.Saw("longer than 255 characters"));
    std::strcpy(pStale->GetText(), ("{" + std::string(300, 'F') + "}").c_str());
    EXPECT_FALSE(pStale->CallSelectFn(-1, nullptr, ACTION_MAINACTION));
    EXPECT_EQ(s_Calls.size(), 1u);
}

// ---- drawing -----------------------------------------------------------------------------------------------------

class tControlDrawFrame : public tControlDraw
{
  protected:
    tMLStyle* Coloured(const char* pName, uint32_t Rgba)
    {
        tMLStyle* p = NewStyle(pName);
        p->SetColour(Rgba, 8, -1);
        return p;
    }
    // One frame of the given length, drawn from the root.
    uint8_t Frame(tCtrl* pRoot, long Ms, tCtrl* pHighlighted = nullptr)
    {
        tCtrl::StartFrame(Ms);
        const uint8_t v = pRoot->Draw(pHighlighted, 255, 0xFFFFFFFF);
        tCtrl::EndFrame();
        return v;
    }
};

// A child wholly outside its parent's content clip box is not drawn; while a fade runs its fade still advances,
// and its value counts like a drawn child's.
TEST_F(tControlDrawFrame, ChildrenOutsideTheClipBoxAreCulled)
{
    tMLStyle* pGrey = Coloured("Grey", 0x606060FF);
    tMLStyle* pRed = Coloured("Red", 0xE02020FF);
    pRed->SetTransitionSpeed(10);
    tCtrl* pRoot = Make("Root", nullptr, pGrey, 100, 40);
    pRoot->SetMinWidthIsWidth(true); // clips its children
    tCtrl* pIn = Make("In", pRoot, pRed, 20, 20);
    tCtrl* pOut = Make("Out", pRoot, pRed, 20, 20);
    pRoot->CalcPositions();
    pIn->SetPosition(10, 10);
    pOut->SetPosition(150, 10);
    pRoot->SetTransition(255);
    pIn->SetTransition(255);
    pOut->SetTransition(255);
    EXPECT_EQ(Frame(pRoot, 17), 255);
    EXPECT_EQ(zq2dtest::Pixel(15, 15), 0xE02020u); // drawn
    EXPECT_EQ(zq2dtest::Pixel(50, 15), 0x606060u);
    EXPECT_EQ(zq2dtest::Pixel(155, 15), 0x202028u); // culled: the cleared frame

    // A fade: both children start at 0 and advance by the frame's steps, drawn or not.
    pIn->SetTransition(0);
    pOut->SetTransition(0);
    pRoot->InitFade(1);
    pRoot->SetTransition(255);
    const uint8_t v = Frame(pRoot, 50); // 3 steps of 10
    EXPECT_EQ(pIn->GetTransition(), 30);
    EXPECT_EQ(pOut->GetTransition(), 30);
    EXPECT_NE(tCtrl::GetFadeStartTime(), 0u); // still fading
    (void)v;
}

// The show fade runs across frames until no control is below 255; a transition-hidden control fades out when hidden
// and reports each end through its select function.
TEST_F(tControlDrawFrame, FadesRunAcrossFramesUntilNothingFades)
{
    static std::vector<long> s_Completions;
    s_Completions.clear();
    tMLSelectFn* pFn = tMLSelectFn::Find(Path("FDone").c_str(), true);
    m_Controls.push_back(pFn);
    pFn->SetFn(
        [](tMLBaseControl*, tMLBaseControl*, tAction a, long v)
        {
            if (a == ACTION_ANIMCOMPLETE)
                s_Completions.push_back(v);
        });
    tMLStyle* pFading = Coloured("Fading", 0x2080E0FF);
    pFading->SetTransitionSpeed(100);
    tCtrl* pRoot = Make("FRoot", nullptr, Coloured("FGrey", 0x404040FF), 100, 40);
    tCtrl* p = Make("Fader", pRoot, pFading, 40, 20);
    p->SetSelectFn(pFn);
    pRoot->CalcPositions();
    p->SetTransition(0);
    Frame(pRoot, 0); // starts the fade
    EXPECT_NE(tCtrl::GetFadeStartTime(), 0u);
    Frame(pRoot, 17);
    EXPECT_EQ(p->GetTransition(), 100);
    Frame(pRoot, 34);
    EXPECT_EQ(p->GetTransition(), 255);
    EXPECT_EQ(s_Completions, std::vector<long>({-2}));
    Frame(pRoot, 17); // nobody below 255: the fade ends
    EXPECT_EQ(tCtrl::GetFadeStartTime(), 0u);

    // Hidden: a transition-hidden control fades out, then stops showing.
    p->SetTransitionHidden(true);
    p->SetVisible(false);
    EXPECT_TRUE(p->GetVisible());
    Frame(pRoot, 17);
    EXPECT_EQ(p->GetTransition(), 155);
    Frame(pRoot, 1000);
    EXPECT_EQ(p->GetTransition(), 0);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_EQ(s_Completions, std::vector<long>({-2, -1}));
}

// A fade of each kind clips the drawing to part of the control's rectangle and shifts the origin with it.
TEST_F(tControlDrawFrame, FadeKindsClipAndShift)
{
    tCtrl* p = Make("Box", nullptr, 200, 100);
    p->CalcPositions();
    p->SetPosition(100, 100);
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_SetClipZone(&screen);
    ZQ2D_SetOrigin(0, 0);
    // The rectangle with 1 added right and bottom: 100..301 x 100..201 (w 201, h 101); fraction 0.5.
    struct
    {
        long Kind;
        float X0, Y0, X1, Y1, OX, OY;
    } cases[] = {
        {0, 150, 125, 251, 176, 0, 0},      {1, 100, 151, 301, 201, 0, 50.5f},   {2, 100, 100, 301, 151, 0, -50.5f},
        {3, 201, 100, 301, 201, 100.5f, 0}, {4, 100, 100, 201, 201, -100.5f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Kind);
        p->StartFade(0.5f, c.Kind);
        const tZQ2DBox clip = *ZQ2D_GetClipZone();
        EXPECT_FLOAT_EQ(clip.TopLeft.X, c.X0);
        EXPECT_FLOAT_EQ(clip.TopLeft.Y, c.Y0);
        EXPECT_FLOAT_EQ(clip.BotRight.X, c.X1);
        EXPECT_FLOAT_EQ(clip.BotRight.Y, c.Y1);
        EXPECT_FLOAT_EQ(ZQ2D_GetOrigin()->X, c.OX);
        EXPECT_FLOAT_EQ(ZQ2D_GetOrigin()->Y, c.OY);
        p->EndFade();
        EXPECT_FLOAT_EQ(ZQ2D_GetClipZone()->BotRight.X, screen.BotRight.X);
        EXPECT_FLOAT_EQ(ZQ2D_GetOrigin()->X, 0.0f);
    }
}

// SCROLLH_CLIP: a label wider than its box scrolls only while it (or, checking its parent, a sibling) is
// highlighted; otherwise it is drawn with the ellipsis format.
TEST_F(tControlDrawFrame, ClippedLabelsScrollOnlyWhenHighlighted)
{
    m_pStyle->SetScrollSpeed(2);
    tCtrl* pRoot = Make("HRoot", nullptr, 300, 100);
    tCtrl* pLabel = Make("Label", pRoot, 40, -1);
    tCtrl* pSibling = Make("Sibling", pRoot, 40, 20);
    pSibling->SetPosition(0, 40);
    SetText(pLabel, "a long label that does not fit");
    pLabel->SetScrollH(tCtrl::SCROLLH_CLIP);
    pRoot->CalcPositions();
    ASSERT_EQ(pLabel->GetWidth(), 40);
    ASSERT_GT(pLabel->GetTotalWidth(), 40);
    struct
    {
        const char* What;
        tMLState Label, Sibling;
        bool CheckParent;
        short Offset;
    } cases[] = {
        {"not highlighted", MLSTATE_NORMAL, MLSTATE_NORMAL, false, 0},
        {"highlighted: 3 steps of 2", MLSTATE_OVER, MLSTATE_NORMAL, false, 6},
        {"a highlighted sibling without the parent check", MLSTATE_NORMAL, MLSTATE_OVER, false, 0},
        {"a highlighted sibling with it", MLSTATE_NORMAL, MLSTATE_OVER, true, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        pLabel->SetHScrollOffset(0);
        pLabel->SetState(c.Label);
        pSibling->SetState(c.Sibling);
        pLabel->SetScrollCheckParent(c.CheckParent);
        tCtrl::StartFrame(50);
        pLabel->Draw(nullptr, 255, 0xFFFFFFFF);
        EXPECT_EQ(pLabel->GetHorizOffsetOwn(), c.Offset);
        // The format the label's text was drawn with is still in force after its own draw.
        EXPECT_EQ(tCtrl::GetTextFormat(), c.Offset == 0 ? 0x8000u : 0u);
    }
}

// A control without a style is reported and drawn without one; its children are drawn all the same.
TEST_F(tControlDrawFrame, MissingStyleIsReportedNotFatal)
{
    tCtrl* pRoot = Make("Bare", nullptr, nullptr, 100, 40);
    tCtrl* pChild = Make("Styled", pRoot, Coloured("Green", 0x20C020FF), 20, 20);
    pRoot->CalcPositions();
    pChild->SetPosition(5, 5);
    Frame(pRoot, 17);
    EXPECT_TRUE(m_Reports.Saw("Control bare has no style"));
    EXPECT_EQ(zq2dtest::Pixel(10, 10), 0x20C020u);
}

// Golden: a padded grey panel flowing coloured boxes into two lines, one centred line of text, a percentage box,
// and a panel whose content is taller than itself with its vertical scroll bar (blue body, white thumb a third of
// the bar down).
TEST_F(tControlDrawFrame, GoldenFlowPanelAndScrollBar)
{
    tZQAssetPool::SetGroup(m_pGroup);
    tCtrl::InitialiseScrollBars();
    tMLStyle* pBody = tMLStyle::Find("//menulib/main/S_ScrollVBody", false);
    tMLStyle* pThumb = tMLStyle::Find("//menulib/main/S_ScrollVThumb", false);
    ASSERT_NE(pBody, nullptr);
    ASSERT_NE(pThumb, nullptr);
    pBody->SetMinWidth(10);
    pBody->SetColour(0x2040A0FF, 8, -1);
    pBody->SetPadding(1);
    pThumb->SetColour(0xF0F0F0FF, 8, -1);
    tCtrl::UpdateScrollBarStyles();
    pBody->DecRef();
    pThumb->DecRef();

    tMLStyle* pPanel = Coloured("Panel", 0x505058FF);
    pPanel->SetPadding(4);
    pPanel->SetLineSpacing(4, 4);
    tMLStyle* pText = Coloured("TextBox", 0x303030FF);
    pText->SetFontColour(0xFFFF80FF, 8, -1);
    pText->GetJustification().SetCentred();
    pText->SetTextFormatting(0x2 | 0x10);
    tCtrl* pRoot = Make("GRoot", nullptr, pPanel, 200, -1);
    pRoot->SetAutoPositionChildren(true);
    const uint32_t colours[] = {0xE04040FF, 0x40E040FF, 0x4040E0FF, 0xE0E040FF};
    for (int i = 0; i < 4; ++i)
        Make(("GBox" + std::to_string(i)).c_str(), pRoot, Coloured(("GC" + std::to_string(i)).c_str(), colours[i]), 60,
             20 + 4 * i);
    tCtrl* pLabel = Make("GText", pRoot, pText, -1, 14);
    SetText(pLabel, "aaa aa");
    pLabel->SetBreak(FORCEBREAK);
    tCtrl* pPercent = Make("GPercent", pRoot, Coloured("GP", 0xC060C0FF), -100, 10);
    pPercent->SetBreak(FORCEBREAK);

    tMLStyle* pList = Coloured("List", 0x383838FF);
    tCtrl* pScroll = Make("GScroll", nullptr, pList, 80, 60);
    pScroll->SetAutoPositionChildren(true);
    pScroll->SetScrollV(true, false);
    pScroll->SetScrollMaxRequiredHeight(60);
    for (int i = 0; i < 6; ++i)
    {
        tCtrl* p = Make(("GRow" + std::to_string(i)).c_str(), pScroll,
                        Coloured(("GR" + std::to_string(i)).c_str(), i % 2 ? 0x8080F0FF : 0xF08080FF), -100, 18);
        p->SetBreak(FORCEBREAK);
    }
    pRoot->CalcPositions();
    pScroll->CalcPositions();
    pScroll->SetPosition(220, 0);
    ASSERT_TRUE(pScroll->GetScrollV());
    pScroll->SetVScrollOffset(36);
    Frame(pRoot, 17);
    Frame(pScroll, 0);
    gxgolden::Compare("menulib/controls_flow_scroll", zq2dtest::Capture(0, 0, 320, 120), 320, 120);
}

// The built-in render function "//MenuLib/TestRender" outlines a box of its control's size where the control draws its
// content: inside a parent scrolled down by 30, the outline is 30 higher than the control's place in the parent.
TEST_F(tControlDrawFrame, TestRenderOutlinesWhereTheControlIsDrawn)
{
    tZQAssetPool::RegisterAssetType(tMLRenderFn::GetAssetType());
    MLBuiltIn_CreateFunctions();
    tMLRenderFn* pFn = tMLRenderFn::Find("//MenuLib/TestRender", false);
    ASSERT_NE(pFn, nullptr);
    ASSERT_TRUE(pFn->HasFunction());
    tCtrl* pList = Make("TRList", nullptr, Coloured("TRList", 0x303030FF), 200, 100);
    tZQAssetPool::SetGroup(m_pGroup);
    tMLHooks* pHooks = new tMLHooks("TRHooks", Coloured("TRHooks", 0x2060A0FF));
    m_Controls.push_back(pHooks);
    pHooks->AddControlInside(pList);
    pHooks->SetWidth(80);
    pHooks->SetHeight(20);
    pHooks->SetVisible(true);
    pHooks->SetTransition(255);
    pHooks->SetRenderFn(pFn);
    pList->CalcPositions();
    pHooks->SetPosition(20, 60);
    pList->SetVScrollOffset(30);
    Frame(pList, 17);
    pFn->DecRef();
    EXPECT_EQ(zq2dtest::Pixel(60, 30), 0xFFFF00u) << "the top edge, where the scrolled control is";
    EXPECT_EQ(zq2dtest::Pixel(20, 40), 0xFFFF00u) << "the left edge";
    EXPECT_EQ(zq2dtest::Pixel(60, 40), 0x2060A0u) << "the control inside its outline";
    EXPECT_EQ(zq2dtest::Pixel(60, 60), 0x303030u) << "nothing at the place the scrolling moved it from";
}

// Golden: a fade of each kind at 0.5 (left to right kinds 0 to 4) of a green box with a red square in its top-left
// corner: the middle half both ways; the lower half showing the box's top half (sliding in from the top); the upper
// half showing its bottom half; the right half showing its left half; the left half showing its right half. Then
// the same box at 1.0, whole.
TEST_F(tControlDrawFrame, GoldenFadeKinds)
{
    tMLStyle* pGreen = Coloured("FadeGreen", 0x30B030FF);
    tMLStyle* pRed = Coloured("FadeRed", 0xD03030FF);
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    for (int kind = 0; kind <= 5; ++kind)
    {
        tCtrl* p = Make(("Fade" + std::to_string(kind)).c_str(), nullptr, pGreen, 60, 40);
        p->SetAutoPositionChildren(false);
        tCtrl* pCorner = Make(("FadeCorner" + std::to_string(kind)).c_str(), p, pRed, 20, 20);
        p->CalcPositions();
        p->SetPosition(8 + 72 * kind, 8);
        pCorner->SetPosition(0, 0);
        ZQ2D_SetClipZone(&screen);
        ZQ2D_SetOrigin(0, 0);
        tCtrl::StartFrame(17);
        p->Fade(nullptr, kind == 5 ? 1.0f : 0.5f, kind == 5 ? 0 : kind);
        tCtrl::EndFrame();
    }
    gxgolden::Compare("menulib/controls_fades", zq2dtest::Capture(0, 0, 440, 56), 440, 56);
}

// A checked animation at speed 255 reaches its end at once and reports -4 once per rise and -3 once per fall; with a
// loop point below 255 it goes back to the loop point each time and reports -4 again each frame.
TEST_F(tControlDrawFrame, CheckedAnimationReportsEachEnd)
{
    static std::vector<long> s_Completions;
    tMLSelectFn* pFn = tMLSelectFn::Find(Path("FChecked").c_str(), true);
    m_Controls.push_back(pFn);
    pFn->SetFn(
        [](tMLBaseControl*, tMLBaseControl*, tAction a, long v)
        {
            if (a == ACTION_ANIMCOMPLETE)
                s_Completions.push_back(v);
        });
    for (int loop : {255, 128})
    {
        SCOPED_TRACE(loop);
        s_Completions.clear();
        tMLAnim* pAnim = Own(new tMLAnim(("CheckAnim" + std::to_string(loop)).c_str(), false));
        pAnim->SetLoop(static_cast<uint8_t>(loop));
        tMLStyle* pStyle = Coloured(("Checky" + std::to_string(loop)).c_str(), 0x808080FF);
        pStyle->SetCheckedAnim(pAnim);
        pStyle->SetCheckedAnimSpeed(255);
        pStyle->SetCheckedAnimSpeedOff(255);
        tCtrl* p = Make(("Check" + std::to_string(loop)).c_str(), nullptr, pStyle, 40, 20);
        p->SetSelectFn(pFn);
        p->CalcPositions();
        p->SetCheckedWithoutDS(true);
        Frame(p, 17);
        EXPECT_EQ(p->GetCheckedTransition(), loop);
        Frame(p, 17);
        EXPECT_EQ(s_Completions, loop == 255 ? std::vector<long>({-4}) : std::vector<long>({-4, -4}));
        s_Completions.clear();
        p->SetCheckedWithoutDS(false);
        Frame(p, 17);
        Frame(p, 17);
        EXPECT_EQ(p->GetCheckedTransition(), 0);
        EXPECT_EQ(s_Completions, std::vector<long>({-3}));
    }
}

// A highlighted link without the hyperlink style in the layouts: the text is still drawn (the link not recoloured).
TEST_F(tControlDrawFrame, HighlightedLinkTextIsDrawnWithoutTheHyperlinkStyle)
{
    tMLStyle* pStyle = Coloured("LinkText", 0x202060FF);
    pStyle->SetFontColour(0xFFFFFFFF, 8, -1);
    pStyle->SetTextFormatting(0x10); // top
    tCtrl* p = Make("LinkLabel", nullptr, pStyle, 100, 20);
    SetText(p, "{FNothing/}aaaa{}");
    p->CalcPositions();
    ASSERT_EQ(tMLStyle::Find(tCtrl::HYPERLINK_STYLE, false), nullptr);
    for (bool highlighted : {false, true})
    {
        SCOPED_TRACE(highlighted);
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMLBaseControlTestAccess::HighlightLink(p, highlighted ? 0 : -1);
        p->SetState(MLSTATE_OVER);
        Frame(p, 17);
        EXPECT_EQ(p->GetNumLinks(), 1);
        EXPECT_EQ(zq2dtest::Pixel(3, 4), 0xFFFFFFu); // inside the first glyph
    }
}
} // namespace
