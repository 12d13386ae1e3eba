// Keyframed animations (key look-up, interpolation, loop points, the layout readers) and running 2D animations
// (eased steps, bounds, the list, copying, removal with their control).
#include "MLStyleTestSupport.h"

#include <cmath>
#include <map>

namespace
{
using tAnimTest = tStyleTest;

tMLAnimTransition Box100()
{
    tMLAnimTransition t;
    t.Init();
    for (int b = 0; b < 4; ++b)
    {
        t.m_Coords[4 * b + 0] = 10.0f;
        t.m_Coords[4 * b + 1] = 20.0f;
        t.m_Coords[4 * b + 2] = 110.0f; // 100 wide
        t.m_Coords[4 * b + 3] = 70.0f;  // 50 high
    }
    return t;
}

TEST_F(tAnimTest, AdvanceReentersAtTheLoopPoint)
{
    struct Case
    {
        long time, step, loop, expected;
    };
    const Case cases[] = {
        {250, 10, 100, 105}, {250, 10, 255, 255}, {200, 55, 100, 255}, {200, 55, 0, 255},
        {10, 5, 255, 15},    {255, 1, 255, 255},  {0, 300, 10, 55}, // far past the end: the loop point plus the
                                                                    // overshoot
    };
    tMLAnim anim("Advance", false);
    for (const Case& c : cases)
    {
        anim.SetLoop(static_cast<uint8_t>(c.loop));
        EXPECT_EQ(anim.Advance(c.time, c.step), c.expected) << c.time << "+" << c.step << " loop " << c.loop;
    }
}

TEST_F(tAnimTest, WithoutKeysOnlyTheClipFlagsChange)
{
    tMLAnim anim("NoKeys", false);
    anim.SetPart(tMLAnim::ANIMPART_ClipBox, true);
    tMLAnimTransition t = Box100();
    const tMLAnimTransition before = t;
    anim.DoAnim(t, 100, 0);
    EXPECT_EQ(std::memcmp(t.m_Coords, before.m_Coords, sizeof t.m_Coords), 0);
    EXPECT_EQ(t.m_Modulate, 0xFFFFFFFFu);
    EXPECT_TRUE(t.m_ClipControl);
    EXPECT_FALSE(t.m_ClipChildren);
    // A flag already set is never cleared.
    tMLAnim plain("Plain", false);
    plain.DoAnim(t, 0, 0);
    EXPECT_TRUE(t.m_ClipControl);
}

// One key at 128 moving the box half its width right: blends in from 0, holds at the key, blends back by 255.
TEST_F(tAnimTest, ASingleKeyBlendsInAndBackOut)
{
    tMLAnim anim("Slide", false);
    tMLAnimKey* pKey = new tMLAnimKey;
    pKey->m_Time = 128;
    pKey->m_Transition.m_Coords[0] = 0.5f;
    anim.InsertKeyAtEnd(pKey);
    struct Case
    {
        long time;
        float left;
    };
    const Case cases[] = {{0, 10.0f}, {64, 35.0f}, {128, 60.0f}, {255, 10.0f}};
    for (const Case& c : cases)
    {
        tMLAnimTransition t = Box100();
        anim.DoAnim(t, c.time, 0);
        EXPECT_FLOAT_EQ(t.m_Coords[0], c.left) << c.time;
        EXPECT_FLOAT_EQ(t.m_Coords[2] - t.m_Coords[0], 100.0f) << c.time; // the width is kept
        EXPECT_FLOAT_EQ(t.m_Coords[4], 10.0f) << "the clip box is not a part of this animation";
    }
    tMLAnimTransition half = Box100();
    anim.DoAnim(half, 191, 0);
    EXPECT_NEAR(half.m_Coords[0], 35.0f, 0.3f);
}

TEST_F(tAnimTest, PixelBitsChooseBetweenPixelsAndBoxSizes)
{
    struct Case
    {
        uint16_t pixels;
        int coord;
        float value;
        float expectLeft, expectWidth;
    };
    const Case cases[] = {
        {0x1, 0, 10.0f, 20.0f, 100.0f}, // 10 pixels right
        {0x0, 0, 0.1f, 20.0f, 100.0f},  // a tenth of the width right
        {0x4, 2, 40.0f, 10.0f, 40.0f},  // 40 pixels wide
        {0x0, 2, 0.5f, 10.0f, 50.0f},   // half as wide
    };
    for (const Case& c : cases)
    {
        tMLAnim anim("Px", false);
        tMLAnimKey* pKey = new tMLAnimKey;
        pKey->m_Time = 50;
        pKey->m_Pixels = c.pixels;
        pKey->m_Transition.m_Coords[c.coord] = c.value;
        anim.InsertKeyAtEnd(pKey);
        tMLAnimTransition t = Box100();
        anim.DoAnim(t, 50, 0);
        EXPECT_FLOAT_EQ(t.m_Coords[0], c.expectLeft) << c.pixels << " " << c.value;
        EXPECT_FLOAT_EQ(t.m_Coords[2] - t.m_Coords[0], c.expectWidth) << c.pixels << " " << c.value;
    }
}

TEST_F(tAnimTest, ColoursBlendPerByteTruncated)
{
    tMLAnim anim("Fade", false);
    tMLAnimKey* pKey = new tMLAnimKey;
    pKey->m_Time = 200;
    pKey->m_Transition.m_Modulate = 0x00000000;
    pKey->m_Transition.m_ChildModulate = 0x80FF40FF;
    anim.InsertKeyAtEnd(pKey);
    tMLAnimTransition t = Box100();
    anim.DoAnim(t, 100, 0);
    EXPECT_EQ(t.m_Modulate, 0x7F7F7F7Fu);
    EXPECT_EQ(t.m_ChildModulate, 0xBFFF9FFFu);
    // The key's colour multiplies the control's own.
    tMLAnimTransition tinted = Box100();
    tinted.m_ChildModulate = 0x808080FF;
    anim.DoAnim(tinted, 200, 0);
    EXPECT_EQ(tinted.m_ChildModulate, 0x408020FFu);
}

// Keys are taken in file order: a key at 100 given before one at 50 is the only key below 100, and from 100 on the
// key at 50 is the previous one, blending back to the control's own values at 255.
TEST_F(tAnimTest, UnsortedKeysFollowTheFileOrder)
{
    tMLAnim anim("Unsorted", false);
    for (int time : {100, 50})
    {
        tMLAnimKey* pKey = new tMLAnimKey;
        pKey->m_Time = static_cast<uint8_t>(time);
        pKey->m_Pixels = 0x1;
        pKey->m_Transition.m_Coords[0] = static_cast<float>(time); // moves right by its own time
        anim.InsertKeyAtEnd(pKey);
    }
    tMLAnimTransition t = Box100();
    anim.DoAnim(t, 50, 0);
    EXPECT_FLOAT_EQ(t.m_Coords[0], 10.0f + 50.0f); // half way from 0 to the key at 100
    t = Box100();
    anim.DoAnim(t, 100, 0);
    // The key at 50 is the previous key from 100 on: 50 of its 205 steps back towards the control's own place.
    EXPECT_FLOAT_EQ(t.m_Coords[0], 60.0f - 50.0f * 50.0f / 205.0f);
    t = Box100();
    anim.DoAnim(t, 255, 0);
    EXPECT_FLOAT_EQ(t.m_Coords[0], 10.0f);
}

TEST_F(tAnimTest, InsertKeyLinksFirstOrAfter)
{
    tMLAnim anim("Order", false);
    tMLAnimKey* a = new tMLAnimKey;
    tMLAnimKey* b = new tMLAnimKey;
    tMLAnimKey* c = new tMLAnimKey;
    anim.InsertKey(nullptr, a);
    anim.InsertKey(nullptr, b); // b a
    anim.InsertKey(b, c);       // b c a
    EXPECT_EQ(anim.GetKeys(), b);
    EXPECT_EQ(b->GetNext(), c);
    EXPECT_EQ(c->GetNext(), a);
    EXPECT_EQ(a->GetNext(), nullptr);
}

TEST_F(tAnimTest, LayoutTagsBuildAnimations)
{
    tMLAnim* pAnim = tMLAnim::ParseXML(
        *tAttrs{{"Id", "Pop"}, {"ClipBox", "TRUE"}, {"Children", "yes"}, {"AllwaysPlay", "true"}, {"Loop", "300"}});
    ASSERT_NE(pAnim, nullptr);
    Own(pAnim);
    EXPECT_EQ(pAnim->GetParts(), 0x3u); // box and clip box; "yes" is not true
    EXPECT_TRUE(pAnim->GetAllwaysPlay());
    EXPECT_EQ(pAnim->GetLoop(), 300 % 256);
    pAnim->ParseKeyXML(*tAttrs{{"Time", "10"},
                               {"Pixels", "1"},
                               {"BoxX", "5"},
                               {"ChildClipBoxH", "2.5"},
                               {"Modulate", "128"},
                               {"ChildModulate", "1,2"}});
    pAnim->ParseKeyXML(*tAttrs{{"Time", "20"}});
    pAnim->EndParse(*tAttrs{});
    EXPECT_TRUE(m_Asserts.Messages().empty());
    const tMLAnimKey* k = pAnim->GetKeys();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->m_Time, 10);
    EXPECT_EQ(k->m_Pixels, 1);
    EXPECT_FLOAT_EQ(k->m_Transition.m_Coords[0], 5.0f);
    EXPECT_FLOAT_EQ(k->m_Transition.m_Coords[15], 2.5f);
    EXPECT_FLOAT_EQ(k->m_Transition.m_Coords[2], 1.0f); // sizes default to one box size
    EXPECT_EQ(k->m_Transition.m_Modulate, 0x80808080u);
    EXPECT_EQ(k->m_Transition.m_ChildModulate, 0x0102FFFFu);
    ASSERT_NE(k->GetNext(), nullptr);
    EXPECT_EQ(k->GetNext()->m_Time, 20);

    tMLAnim* pFound = tMLAnim::Find("Pop", false);
    EXPECT_EQ(pFound, pAnim);
    if (pFound != nullptr)
        pFound->DecRef();
}

// A second animation of a name, an animation without keys and unknown attributes are reported; loading goes on.
TEST_F(tAnimTest, LayoutFaultsAreReportedNotFatal)
{
    tMLAnim* pFirst = tMLAnim::ParseXML(*tAttrs{{"Id", "Twice"}});
    ASSERT_NE(pFirst, nullptr);
    Own(pFirst);
    pFirst->ParseKeyXML(*tAttrs{{"Time", "5"}});
    EXPECT_EQ(tMLAnim::ParseXML(*tAttrs{{"Id", "Twice"}}), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Anim name 'Twice' already exists"));
    EXPECT_EQ(pFirst->GetKeys()->GetNext(), nullptr); // the first one keeps its keys

    tMLAnim* pEmpty = tMLAnim::ParseXML(*tAttrs{{"Id", "Empty"}, {"Colour", "1"}});
    ASSERT_NE(pEmpty, nullptr);
    Own(pEmpty);
    pEmpty->EndParse(*tAttrs{});
    EXPECT_TRUE(m_Asserts.Saw("has no AnimKey"));
    EXPECT_TRUE(m_Asserts.Saw("Unknown attribute 'Colour' in <Anim>"));
    EXPECT_EQ(tMLAnim::ParseXML(*tAttrs{{"Loop", "1"}}), nullptr);
    // A name longer than the pool's names is cut to them, with a report, and registered under what is left.
    const std::string longName(tZQAssetName::MAX_CHARS + 1, 'L');
    ASSERT_NE(Own(tMLAnim::ParseXML(*tAttrs{{"Id", longName.c_str()}})), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("it is cut to '" + std::string(tZQAssetName::MAX_CHARS, 'l') + "'"));
    // A name whose group path leads nowhere is never registered: the animation is reported and freed, not leaked.
    EXPECT_EQ(tMLAnim::ParseXML(*tAttrs{{"Id", "//../Lost"}}), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("can not be registered"));
    for (tAssertLevel level : m_Asserts.Levels())
        EXPECT_LT(level, ASSERT_LIFE);
}

// ---- eased movement --------------------------------------------------------------------------------------------

// From 0 to 100 at 0.002 px/ms^2 the movement takes 2 sqrt(100 / 0.002) = 447 ms whatever the step, arrives
// exactly and stops.
TEST_F(tAnimTest, EaseToArrivesExactlyAtRest)
{
    for (float step : {1.0f, 16.6667f, 33.3333f, 100.0f})
    {
        float current = 0.0f, velocity = 0.0f, time = 0.0f, last = 0.0f;
        bool monotonic = true;
        while ((current != 100.0f || velocity != 0.0f) && time < 2000.0f)
        {
            tMLAnim2DVec::EaseTo(step, 0.002f, 100.0f, current, velocity);
            monotonic = monotonic && current >= last;
            last = current;
            time += step;
        }
        EXPECT_EQ(current, 100.0f) << step;
        EXPECT_EQ(velocity, 0.0f) << step;
        EXPECT_TRUE(monotonic) << step;
        EXPECT_GE(time, 447.0f - step) << step;
        EXPECT_LE(time, 447.3f + step) << step;
    }
    // Nothing to do: at rest on the target, or no acceleration.
    float c = 5.0f, v = 0.0f;
    tMLAnim2DVec::EaseTo(10.0f, 0.002f, 5.0f, c, v);
    tMLAnim2DVec::EaseTo(10.0f, 0.0f, 50.0f, c, v);
    EXPECT_EQ(c, 5.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(tAnimTest, EaseToReversesSmoothly)
{
    float current = 0.0f, velocity = 0.5f;
    bool sawZeroCrossing = false;
    float lastVelocity = velocity;
    for (int i = 0; i < 400 && (current != -50.0f || velocity != 0.0f); ++i)
    {
        tMLAnim2DVec::EaseTo(10.0f, 0.002f, -50.0f, current, velocity);
        EXPECT_LE(std::fabs(velocity - lastVelocity), 0.002f * 10.0f + 1e-4f) << "no jump in speed at step " << i;
        sawZeroCrossing = sawZeroCrossing || (lastVelocity > 0.0f && velocity <= 0.0f);
        lastVelocity = velocity;
    }
    EXPECT_TRUE(sawZeroCrossing);
    EXPECT_EQ(current, -50.0f);
    EXPECT_EQ(velocity, 0.0f);
}

// ---- running animations ----------------------------------------------------------------------------------------

// The control values of the tests' controls: keyed by the control pointer, which is never followed.
std::map<const tMLBaseControl*, std::pair<int16_t, int16_t>> g_Values;
std::vector<std::pair<float, float>> g_Written;

void GetValues(int, tMLBaseControl* pCtrl, float* pX, float* pY)
{
    *pX = g_Values[pCtrl].first;
    *pY = g_Values[pCtrl].second;
}
void SetValues(int, tMLBaseControl* pCtrl, int16_t x, int16_t y)
{
    g_Values[pCtrl] = {x, y};
    g_Written.emplace_back(x, y);
}

tMLBaseControl* FakeControl(uintptr_t n)
{
    return reinterpret_cast<tMLBaseControl*>(n * 64);
}

class tVecTest : public tAnimTest
{
  protected:
    void SetUp() override
    {
        tAnimTest::SetUp();
        g_Values.clear();
        g_Written.clear();
        tMLAnim2DVec::SetControlAccess({GetValues, SetValues});
    }
    static int ListLength()
    {
        int n = 0;
        for (tMLAnimInstance* p = tMenuLib::Get().GetAnimList(); p != nullptr; p = p->GetNext())
            ++n;
        return n;
    }
};

TEST_F(tVecTest, FindMakesOneInstancePerControlAndModeThatEndsAtRest)
{
    tMLBaseControl* pCtrl = FakeControl(1);
    g_Values[pCtrl] = {10, 20};
    tMLAnim2DVec* pVec = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pCtrl, true);
    ASSERT_NE(pVec, nullptr);
    EXPECT_EQ(pVec->GetCurrentX(), 10.0f);
    EXPECT_EQ(pVec->GetCurrentY(), 20.0f);
    EXPECT_EQ(tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pCtrl, true), pVec);
    EXPECT_EQ(tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pCtrl, false), nullptr);
    tMLAnim2DVec* pOther = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pCtrl, true);
    EXPECT_EQ(tMenuLib::Get().GetAnimList(), pOther);
    EXPECT_EQ(ListLength(), 2);

    pVec->SetTarget(110.0f, -30.0f, 0.002f);
    for (int i = 0; i < 100 && tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pCtrl, false) != nullptr; ++i)
        tMenuLib::Get().GetAnimList()->Advance(16.0f);
    // pOther had nothing to do and ended at its first step; pVec arrived and ended too.
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(tMenuLib::Get().GetAnimList(), nullptr);
    EXPECT_EQ(g_Values[pCtrl], std::make_pair(int16_t(110), int16_t(-30)));
}

TEST_F(tVecTest, BoundsAndMaximumSpeedHoldTheValues)
{
    tMLBaseControl* pCtrl = FakeControl(2);
    tMLAnim2DVec* pVec = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pCtrl, true);
    pVec->SetTarget(500.0f, -500.0f, 0.01f);
    pVec->SetBounds(0.0f, -40.0f, 60.0f, 0.0f);
    pVec->SetMaxSpeed(0.5f);
    for (int i = 0; i < 40 && tMenuLib::Get().GetAnimList() != nullptr; ++i)
    {
        tMenuLib::Get().GetAnimList()->Advance(16.0f);
        if (tMenuLib::Get().GetAnimList() != nullptr)
            EXPECT_LE(pVec->GetVelocityX(), 0.5f);
    }
    ASSERT_FALSE(g_Written.empty());
    for (const auto& [x, y] : g_Written)
    {
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 60.0f);
        EXPECT_GE(y, -40.0f);
        EXPECT_LE(y, 0.0f);
    }
    if (tMenuLib::Get().GetAnimList() != nullptr)
        delete tMenuLib::Get().GetAnimList();
}

// A control that goes away takes its running animations with it: no later step writes to it.
TEST_F(tVecTest, RemovingAControlStopsItsAnimations)
{
    tMLBaseControl* pGone = FakeControl(3);
    tMLBaseControl* pStays = FakeControl(4);
    tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pGone, true)->SetTarget(100.0f, 0.0f, 0.002f);
    tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pStays, true)->SetTarget(100.0f, 0.0f, 0.002f);
    tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SIZE, pGone, true)->SetTarget(100.0f, 0.0f, 0.002f);
    EXPECT_EQ(ListLength(), 3);
    tMLAnim2DVec::RemoveControl(pGone);
    EXPECT_EQ(ListLength(), 1);
    g_Values.clear();
    tMenuLib::Get().GetAnimList()->Advance(16.0f);
    EXPECT_EQ(g_Values.count(pGone), 0u);
    EXPECT_EQ(g_Values.count(pStays), 1u);
    tMLAnim2DVec::RemoveControl(nullptr);
    EXPECT_EQ(ListLength(), 1);
}

TEST_F(tVecTest, CopyListKeepsTheOrderAndResetsLimits)
{
    tMLBaseControl* pFrom = FakeControl(5);
    tMLBaseControl* pTo = FakeControl(6);
    g_Values[pFrom] = {3, 4};
    tMLAnim2DVec* pA = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pFrom, true);
    tMLAnim2DVec* pB = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SIZE, pFrom, true); // the head: B then A
    pA->SetTarget(50.0f, 60.0f, 0.004f);
    pA->SetBounds(0, 0, 1, 1);
    pA->SetMaxSpeed(0.0001f);
    tMLAnimInstance* pCopy = tMenuLib::Get().GetAnimList()->CopyList(pTo);
    ASSERT_NE(pCopy, nullptr);
    tMLAnim2DVec* pCopyB = static_cast<tMLAnim2DVec*>(pCopy);
    ASSERT_NE(pCopy->GetNext(), nullptr);
    tMLAnim2DVec* pCopyA = static_cast<tMLAnim2DVec*>(pCopy->GetNext());
    EXPECT_EQ(pCopyA->GetNext(), nullptr);
    EXPECT_EQ(pCopyB->GetMode(), pB->GetMode());
    EXPECT_EQ(pCopyA->GetMode(), pA->GetMode());
    EXPECT_EQ(pCopyA->GetControl(), pTo);
    EXPECT_EQ(pCopyA->GetCurrentX(), 3.0f);
    // Copies run without the original's bounds (0 to 1) and speed limit: one step accelerates freely.
    pCopyA->DoAdvance(10.0f);
    EXPECT_FLOAT_EQ(pCopyA->GetVelocityX(), 0.04f);
    EXPECT_FLOAT_EQ(pCopyA->GetCurrentX(), 3.2f);
    // The copy list is its own: the manager's list is unchanged.
    EXPECT_EQ(ListLength(), 2);
    delete pCopyA;
    delete pCopyB;
}
} // namespace
