// The slider's parts and stretches, the hooks control's game functions, and the video control's paths, bindings,
// running list and picture placement.
#include "MLControlTestSupport.h"
#include "MenuLib/MLHooks.h"
#include "MenuLib/MLSlider.h"
#include "MenuLib/MLVideo.h"
#include "ZODov/ZODov.h"

#include <cstring>
#include <string>

namespace
{
// The slider and hooks tests share this fixture. Controls made through its helper go into m_Owned,
// so the tests never release them themselves; a control made by Copy is not put there and has to
// be released by hand.
class MLSliderTest : public tControlTest
{
  protected:
    // The slider has no style and starts with one part, so a test that needs more parts sets the
    // number itself.
    tMLSlider* Slider(const char* pName)
    {
        tMLSlider* p = new tMLSlider(pName, nullptr);
        m_Owned.push_back(p);
        return p;
    }
};

// The bar runs from 100 to 300 over the default range 0 to 100, so one unit of value is 2 long: 25
// ends at 100 + 50 = 150 and 60 at 100 + 120 = 220. Flipped, the values count back from 300,
// giving 250 and 180. Spans come in rising position, which is why part 1 is listed before part 0
// in the flipped case. In the third case part 2 starts at 180, where part 0 ended, and not at the
// 160 of the skipped part 1.
TEST_F(MLSliderTest, PartsCoverTheStretchFromThePreviousPartsValue)
{
    struct
    {
        bool flipped;
        std::vector<float> values;
        std::vector<tMLSlider::tSpan> spans;
    } const cases[] = {
        {false, {25.0f, 60.0f}, {{0, 100, 150}, {1, 150, 220}}},
        {true, {25.0f, 60.0f}, {{1, 180, 250}, {0, 250, 300}}},
        {false, {40.0f, 30.0f, 70.0f}, {{0, 100, 180}, {2, 180, 240}}}, // a part below the previous draws nothing
        {false, {50.0f, 150.0f}, {{0, 100, 200}, {1, 200, 300}}},       // past the maximum: up to the bar's end
    };
    // Raised while the slider is named, before the checks run, so failure messages count the cases
    // from 1.
    int n = 0;
    for (const auto& c : cases)
    {
        tMLSlider* p = Slider(("s" + std::to_string(n++)).c_str());
        ASSERT_TRUE(p->SetSliderNumParts(static_cast<long>(c.values.size())));
        p->SetSliderIsFlipped(c.flipped);
        for (size_t i = 0; i < c.values.size(); ++i)
            p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, std::to_string(c.values[i]).c_str(),
                                     static_cast<long>(i));
        // Four entries leave room for the largest case, which has three parts; the last argument
        // tells GetPartSpans how many it may write.
        tMLSlider::tSpan spans[4];
        const long count = p->GetPartSpans(100.0f, 300.0f, spans, 4);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // spans by the returned count.
        ASSERT_EQ(count, static_cast<long>(c.spans.size())) << n;
        for (long i = 0; i < count; ++i)
        {
            EXPECT_EQ(spans[i].m_Part, c.spans[i].m_Part) << n << " span " << i;
            EXPECT_FLOAT_EQ(spans[i].m_Start, c.spans[i].m_Start) << n << " span " << i;
            EXPECT_FLOAT_EQ(spans[i].m_End, c.spans[i].m_End) << n << " span " << i;
        }
    }
}

// A new part i of n gets the value (i + 1) / (n + 1) of the range: a single part sits at 50, and
// three new parts at 25, 50 and 75. Growing from one part to three adds only parts 1 and 2, so
// part 0 stays at 50 and happens to equal part 1.
TEST_F(MLSliderTest, NewPartsSpreadOverTheRangeAndLiteralsSetTheirValues)
{
    tMLSlider* p = Slider("slider");
    EXPECT_EQ(p->GetSliderNumParts(), 1);
    EXPECT_FLOAT_EQ(p->GetSliderPart(0)->m_Value, 50.0f);
    tMLSlider* pThree = Slider("three");
    ASSERT_TRUE(pThree->SetSliderNumParts(3));
    EXPECT_FLOAT_EQ(pThree->GetSliderPart(0)->m_Value, 50.0f) << "an existing part keeps its value";
    EXPECT_FLOAT_EQ(pThree->GetSliderPart(1)->m_Value, 50.0f);
    EXPECT_FLOAT_EQ(pThree->GetSliderPart(2)->m_Value, 75.0f);
    // Going through zero parts drops the old part 0, so all three parts are new and take the
    // evenly spread values.
    ASSERT_TRUE(pThree->SetSliderNumParts(0));
    ASSERT_TRUE(pThree->SetSliderNumParts(3));
    for (long i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(pThree->GetSliderPart(i)->m_Value, 25.0f * static_cast<float>(i + 1));

    // The text is written alpha first, while the stored colour has its alpha in the low byte: 80
    // FF 00 00 becomes FF 00 00 80.
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_COLOUR, "80FF0000", 0);
    EXPECT_EQ(p->GetSliderColour(0), 0xFF000080u) << "red at half alpha";
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_XREPEAT, "2.0", 0);
    EXPECT_FLOAT_EQ(p->GetSliderPart(0)->m_Repeat, 2.0f);
    EXPECT_NE(p->GetSliderPart(0)->m_pBitmap, nullptr) << "the placeholder skin";
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, "10", 5);
    EXPECT_TRUE(m_Asserts.Saw("Unhandled case")) << "a part outside the slider";
}

// A text naming a variable binds the part to it, and the variable's content reaches the part when
// SetTextFromData runs. The values are therefore set after the binding and before the refresh.
TEST_F(MLSliderTest, BoundPartsReadTheirVariablesAtTheRefresh)
{
    tMLSlider* p = Slider("bound");
    ASSERT_TRUE(p->SetSliderNumParts(2));
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, "Store/Flt", 0);
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, "Store/Arr", 1);
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_COLOUR, "Store/Arr", 1);
    // The select parameter picks the element for values but not for colours, so one array can
    // serve both here: element 2 holds the value 40 and element 0 the colour.
    p->SetSelectFnParam(2);
    SetFlt(12.5f);
    Var("Arr")->SetInteger(Values(), 40, 2);
    Var("Arr")->SetInteger(Values(), 0x11223344, 0);
    p->SetTextFromData(true);
    EXPECT_FLOAT_EQ(p->GetSliderPart(0)->m_Value, 12.5f);
    EXPECT_FLOAT_EQ(p->GetSliderPart(1)->m_Value, 40.0f) << "a value array at the select parameter";
    EXPECT_EQ(p->GetSliderColour(1), 0x11223344u) << "a colour array at the array index (none given: element 0)";
    p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, "Store/Str", 0);
    p->SetTextFromData(true);
    EXPECT_TRUE(m_Asserts.Saw("Invalid datatype used for SLIDER part"));
    EXPECT_FLOAT_EQ(p->GetSliderPart(0)->m_Value, 12.5f) << "left unchanged";
}

TEST_F(MLSliderTest, ACopyHasTheSameBarAndItsOwnReferences)
{
    tMLSlider* p = Slider("orig");
    ASSERT_TRUE(p->SetSliderNumParts(2));
    p->SetSliderMinMax(10.0f, 20.0f);
    p->SetSliderIsVertical(true);
    m_Styles[1]->IncRef();
    p->SetSliderBackStyle(m_Styles[1]);
    // The count is taken after the slider has been given its style, so the checks below measure
    // only the reference the copy adds and gives back.
    const int32_t before = References(m_Styles[1]);
    tMLBaseControl* pCopy = p->Copy("", "_copy", false, nullptr);
    ASSERT_EQ(pCopy->GetCtrlType(), tMLBaseControl::CTRLTYPE_SLIDER);
    tMLSlider* pSlider = static_cast<tMLSlider*>(pCopy);
    EXPECT_EQ(pSlider->GetSliderNumParts(), 2);
    EXPECT_TRUE(pSlider->GetSliderIsVertical());
    EXPECT_FLOAT_EQ(pSlider->GetSliderMax(), 20.0f);
    EXPECT_EQ(pSlider->GetSliderBackStyle(), m_Styles[1]);
    EXPECT_EQ(References(m_Styles[1]), before + 1);
    pCopy->Release();
    EXPECT_EQ(References(m_Styles[1]), before);

    long size = 0;
    void* pData = p->GetSliderUndoData(size);
    ASSERT_NE(pData, nullptr);
    int32_t parts = 0;
    std::memcpy(pData, &parts, sizeof parts); // the part count leads the snapshot
    EXPECT_FALSE(p->SliderUndo(pData));
    EXPECT_TRUE(m_Asserts.Saw("Undo data is corrupt"));
    EXPECT_EQ(p->GetSliderNumParts(), 2);
    // The snapshot still belongs to the caller after SliderUndo has refused it, so it is released
    // here.
    tZODov::Release(pData);
    EXPECT_FALSE(p->SliderUndo(nullptr));
}

// ---- hooks ----

long g_MinWidth = 0;
// Starts at -1, a width the test does not pass, so the first check for 0 cannot succeed unless the
// function was really called.
long g_LastWidthAsked = -1;
int g_Renders = 0;
bool g_RenderResult = true;
// Stands in for both the width and the height function. The recorded width shows which hook called
// it: HookMinWidth passes 0, HookMinHeight the width it was given.
long MinWidthFn(tMLBaseControl*, long Width)
{
    g_LastWidthAsked = Width;
    return g_MinWidth;
}
bool RenderFn(tMLBaseControl*, unsigned long, float)
{
    ++g_Renders;
    return g_RenderResult;
}

// Only the low 16 bits of a function's long result are kept, read as signed: 70000 - 65536 = 4464,
// 65536 becomes 0, and -5 stays -5.
TEST_F(MLSliderTest, HooksCallTheGamesFunctionsAndTruncateSizesTo16Bits)
{
    tMenuLib::Get().Initialise(nullptr, false);
    tZQAssetPool::SetGroup(m_pGroup);
    tMLHooks* p = new tMLHooks("hooks", nullptr);
    m_Owned.push_back(p);
    short size = 0;
    EXPECT_FALSE(p->HookMinWidth(&size)) << "without a function the base rule applies";
    EXPECT_TRUE(p->HookRender(0xFFFFFFFF, 0.0f));

    tMLMinSizeFn* pWidth = tMLMinSizeFn::Find("//MLTest/MinW", true);
    ASSERT_NE(pWidth, nullptr);
    pWidth->SetFn(MinWidthFn);
    tMLRenderFn* pRender = tMLRenderFn::Find("//MLTest/Render", true);
    ASSERT_NE(pRender, nullptr);
    pRender->SetFn(RenderFn);
    p->SetMinWidthFn(pWidth);
    p->SetMinHeightFn(pWidth);
    p->SetRenderFn(pRender);
    struct
    {
        long result;
        short expected;
    } const sizes[] = {{70000, 4464}, {120, 120}, {-5, -5}, {65536, 0}};
    for (const auto& s : sizes)
    {
        g_MinWidth = s.result;
        ASSERT_TRUE(p->HookMinWidth(&size));
        EXPECT_EQ(size, s.expected) << s.result;
        EXPECT_EQ(p->GetMinWidth(), s.expected) << "the layout's minimum width";
        EXPECT_EQ(g_LastWidthAsked, 0);
        // A negative width shows the sign survives widening from short to long; without sign
        // extension the function would receive 65533.
        ASSERT_TRUE(p->HookMinHeight(-3, &size));
        EXPECT_EQ(size, s.expected);
        EXPECT_EQ(g_LastWidthAsked, -3) << "the width sign-extended";
    }
    for (bool result : {true, false})
    {
        g_RenderResult = result;
        // Reset for each result, so the count of 1 proves the function ran once whether it
        // returned true or false.
        g_Renders = 0;
        EXPECT_EQ(p->HookRender(0xFFFFFFFF, 0.5f), result) << "the base rendering follows only a true";
        EXPECT_EQ(g_Renders, 1);
    }
    tMLBaseControl* pCopy = p->Copy("", "_copy", false, nullptr);
    g_Renders = 0;
    static_cast<tMLHooks*>(pCopy)->HookRender(0, 0.0f);
    EXPECT_EQ(g_Renders, 1) << "a copy calls the same functions";
    for (int d = 0; d < tMLHooks::MOVE_NumDirections; ++d)
        EXPECT_EQ(static_cast<tMLHooks*>(pCopy)->PreMove(static_cast<tMLHooks::tDirection>(d)), nullptr);
    pCopy->Release();

    // A function object with nothing set in it differs from having no object at all: HookMinWidth
    // still returns true, so its 0 replaces the base rule's width.
    tMLMinSizeFn* pUnbound = tMLMinSizeFn::Find("//MLTest/Unbound", true);
    p->SetMinWidthFn(pUnbound);
    ASSERT_TRUE(p->HookMinWidth(&size));
    EXPECT_EQ(size, 0) << "an unbound function gives 0";
    // Gives back the references from the three Find calls, once the hooks control has made its
    // last call through them.
    pWidth->DecRef();
    pRender->DecRef();
    pUnbound->DecRef();
}

// ---- video ----

class MLVideoTest : public tControlTest
{
  protected:
    tMLVideo* Video(const char* pName)
    {
        tMLVideo* p = new tMLVideo(pName, nullptr);
        m_Owned.push_back(p);
        return p;
    }
};

// Each case gives the part of the picture to show, in texels, and where it lands in the 400 x 300
// box. Cropping 640 x 360 to 4:3 keeps 360 * 4 / 3 = 480 columns, so (640 - 480) / 2 = 80 are cut
// from each side. Unscaled, an 800 x 200 picture loses 200 columns on each side and is centred
// down the box from 50 + (300 - 200) / 2 = 100.
TEST_F(MLVideoTest, AspectModesPlaceThePictureInTheBox)
{
    tMLVideo* p = Video("video");
    tZQ2DBox box;
    box.Set(100.0f, 50.0f, 500.0f, 350.0f); // 400 x 300
    struct
    {
        tMLVideo::tAspect aspect;
        float spriteW, spriteH;
        // A stream is placed as 16:9 whatever its sprite measures, so the 320 x 240 sprite in the
        // first case is not treated as 4:3. For a still picture the sprite's own size gives the
        // shape.
        bool stream;
        float texel;
        float left, top, right, bottom; // texels
        float dx0, dy0, dx1, dy1;       // destination
    } const cases[] = {
        // a 16:9 movie letterboxed: 400 wide, 225 high, 37.5 below the top
        {tMLVideo::ASPECT_LETTERBOX, 320, 240, true, 1, 0, 0, 320, 240, 100, 87.5f, 500, 312.5f},
        // a tall picture letterboxed: full height, centred across
        {tMLVideo::ASPECT_LETTERBOX, 150, 300, false, 1, 0, 0, 150, 300, 225, 50, 375, 350},
        // cropped: the middle 4:3 of a 16:9 frame covers the box
        {tMLVideo::ASPECT_CROP, 640, 360, false, 1, 80, 0, 560, 360, 100, 50, 500, 350},
        {tMLVideo::ASPECT_SQUASH, 64, 64, false, 1, 0, 0, 64, 64, 100, 50, 500, 350},
        // unscaled: a small picture centred, a large one's middle shown
        {tMLVideo::ASPECT_DONTSCALE, 100, 100, false, 1, 0, 0, 100, 100, 250, 150, 350, 250},
        {tMLVideo::ASPECT_DONTSCALE, 800, 200, false, 1, 200, 0, 600, 200, 100, 100, 500, 300},
    };
    for (const auto& c : cases)
    {
        p->SetVideoAspect(c.aspect);
        tMLVideo::tPlacement out{};
        ASSERT_TRUE(p->Place(box, c.spriteW, c.spriteH, c.stream, c.texel, &out)) << int(c.aspect);
        EXPECT_FLOAT_EQ(out.m_Left, c.left) << int(c.aspect);
        EXPECT_FLOAT_EQ(out.m_Top, c.top) << int(c.aspect);
        EXPECT_FLOAT_EQ(out.m_Right, c.right) << int(c.aspect);
        EXPECT_FLOAT_EQ(out.m_Bottom, c.bottom) << int(c.aspect);
        EXPECT_NEAR(out.m_Dest.TopLeft.X, c.dx0, 1e-3) << int(c.aspect);
        EXPECT_NEAR(out.m_Dest.TopLeft.Y, c.dy0, 1e-3) << int(c.aspect);
        EXPECT_NEAR(out.m_Dest.BotRight.X, c.dx1, 1e-3) << int(c.aspect);
        EXPECT_NEAR(out.m_Dest.BotRight.Y, c.dy1, 1e-3) << int(c.aspect);
    }
    p->SetVideoAspect(static_cast<tMLVideo::tAspect>(9));
    tMLVideo::tPlacement out{};
    EXPECT_FALSE(p->Place(box, 64, 64, false, 1, &out)) << "an unknown mode draws nothing";

    // An override of 4:3 on a 16:9 stream letterboxes to the whole 4:3 box.
    p->SetVideoAspect(tMLVideo::ASPECT_LETTERBOX);
    // The override replaces the stream's 16:9: 400 / 1.3333333 is about 300, the full height of
    // the box. The rounded ratio is one reason for comparing with a tolerance.
    p->SetVideoVariable(tMLVideo::VAR_OVERRIDE_ASPECT, "1.3333333");
    ASSERT_TRUE(p->Place(box, 320, 240, true, 1, &out));
    EXPECT_NEAR(out.m_Dest.TopLeft.Y, 50.0f, 1e-3);
    EXPECT_NEAR(out.m_Dest.BotRight.Y, 350.0f, 1e-3);
}

TEST_F(MLVideoTest, LiteralsSetTheColourSubSetAndPaths)
{
    tMLVideo* p = Video("video");
    EXPECT_EQ(p->GetVideoAspect(), tMLVideo::ASPECT_LETTERBOX);
    EXPECT_EQ(p->GetVideoColour(), 0xFFFFFFFFu);
    p->SetVideoVariable(tMLVideo::VAR_COLOUR, "80FF0000");
    EXPECT_EQ(p->GetVideoColour(), 0xFF000080u);
    // The numbers are left, top, right and bottom, so the first and third are the two X values
    // checked.
    p->SetVideoVariable(tMLVideo::VAR_SUBSET, "0.25,0.5,0.75,1");
    EXPECT_FLOAT_EQ(p->GetSubSet().TopLeft.X, 0.25f);
    EXPECT_FLOAT_EQ(p->GetSubSet().BotRight.X, 0.75f);
    // The state is something the control reports, so it accepts a variable to write to but not a
    // literal.
    p->SetVideoVariable(tMLVideo::VAR_STATE, "3");
    EXPECT_TRUE(m_Asserts.Saw("Unhandled case"));

    // Paths are copied whole or refused whole: a cut path could name another file.
    p->SetVideoVariable(tMLVideo::VAR_VIDEO, "Movies/intro.usm");
    EXPECT_STREQ(p->GetVideoPath(), "Movies/intro.usm");
    // A path of MAX_PATH characters leaves no room for the terminating zero, so it is the shortest
    // one refused; one character less is the longest accepted.
    const std::string longPath(tMLVideo::MAX_PATH, 'x');
    p->SetVideoPath(longPath.c_str());
    EXPECT_STREQ(p->GetVideoPath(), "Movies/intro.usm");
    EXPECT_TRUE(m_Asserts.Saw("refused"));
    const std::string fits(tMLVideo::MAX_PATH - 1, 'y');
    p->SetAlphaPath(fits.c_str());
    EXPECT_EQ(std::string(p->GetAlphaPath()), fits);
    // A refused path must leave the earlier one in place, here the longest that fits.
    p->SetAlphaPath(longPath.c_str());
    EXPECT_EQ(std::string(p->GetAlphaPath()), fits);
}

// A path to a still picture must not open a stream when resources are claimed, nor add the control
// to the count of running videos.
TEST_F(MLVideoTest, PicturePathsOpenNoStreamAndTheStateVariableIsWrittenOnBinding)
{
    for (const char* pPath : {"Art/covers/song1", "gallery/photo"})
    {
        tMLVideo* p = Video(pPath[0] == 'A' ? "v1" : "v2");
        p->SetVideoPath(pPath);
        p->ClaimResources();
        EXPECT_EQ(p->GetStream(), nullptr) << pPath;
    }
    EXPECT_EQ(tMLVideo::GetNumRunningVideos(), 0);

    tMLVideo* p = Video("state");
    // Any value but 0 would do: it makes sure that the 0 read below was written by the binding and
    // was not there before.
    SetInt(99);
    p->SetVideoVariable(tMLVideo::VAR_STATE, "Store/Int");
    EXPECT_EQ(Int(), 0) << "binding the state writes the current state";
}
} // namespace
