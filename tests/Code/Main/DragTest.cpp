// Dragging a group of slider thumbs with the pointer, on the menu tests' input manager and fixture: a parent 300 x
// 100 with two thumbs of radio group 3 (select parameters 0 and 2), a control of the group with an odd parameter and
// one of another group, neither of which moves.
#include "Code/Main/Drag.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <vector>

namespace
{
std::vector<tAction> g_Calls;

void RecordCall(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    g_Calls.push_back(Action);
}

class DragTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        g_Calls.clear();
        tZQAssetPool::SetGroup(m_pGroup);
        m_pParent = MakeControl("Track");
        m_pParent->SetLaidOut(0, 0, 300, 100);
        m_pA = Thumb("ThumbA", 10, 10, 3, 0);
        m_pB = Thumb("ThumbB", 50, 10, 3, 2);
        m_pOdd = Thumb("Marker", 90, 10, 3, 1);
        m_pOther = Thumb("Other", 130, 10, 4, 0);
        auto* pFn = tMLBaseControl::CreateFunction("//MLTest/FDrag", RecordCall);
        m_Owned.push_back(pFn);
        m_pA->SetSelectFn(pFn);
        tMenuLib::Get().SetCurrentUser(0, 0);
        Pointer(15.0f, 15.0f, true);
    }
    void TearDown() override
    {
        // A drag left running would hold the next case's first thumb.
        tMenuLib::Get().SetButtons(0, 0);
        Pointer(0.0f, 0.0f, true);
        tDrag::Poll();
        tMenuLibTest::TearDown();
    }

    tMLBaseControl* Thumb(const char* pName, short x, short y, int8_t group, int32_t param)
    {
        tMLBaseControl* p = MakeControl(pName, m_pParent);
        p->SetLaidOut(x, y, 20, 20);
        p->SetRadioGroup(group);
        p->SetSelectFnParam(param);
        return p;
    }
    void Pointer(float x, float y, bool hardware)
    {
        tZQInput::tReadData* pSample = m_pInput->User(0).ReadInput();
        pSample->m_XCursor = x;
        pSample->m_YCursor = y;
        pSample->SetIsHardwarePointer(hardware);
    }
    void Hold(bool select) { tMenuLib::Get().SetButtons(0, select ? tMenuLib::ACTION_SELECT : 0); }

    tMLBaseControl *m_pParent = nullptr, *m_pA = nullptr, *m_pB = nullptr, *m_pOdd = nullptr, *m_pOther = nullptr;
};

struct tDragCase
{
    const char* name;
    float pointerX, pointerY;
    short ax, ay; // where thumb A ends; B keeps its 40 to the right
};

TEST_F(DragTest, TheGroupFollowsThePointerInsideItsParent)
{
    const tDragCase cases[] = {
        {"inside", 115.0f, 25.0f, 110, 20},
        {"past the right edge: B flush with it", 1000.0f, 25.0f, 240, 20},
        {"past the left edge: A flush with it", -1000.0f, 25.0f, 0, 20},
        {"past the bottom", 115.0f, 500.0f, 110, 80},
        {"past the top", 115.0f, -50.0f, 110, 0},
    };
    ASSERT_TRUE(tDrag::StartDrag(m_pA, 0));
    EXPECT_TRUE(tMenuLib::Get().GetIgnoreMouseMovement());
    for (const tDragCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Calls.clear();
        Hold(true);
        Pointer(c.pointerX, c.pointerY, true);
        tDrag::Poll();
        EXPECT_EQ(m_pA->GetRelativeX(), c.ax);
        EXPECT_EQ(m_pA->GetRelativeY(), c.ay);
        EXPECT_EQ(m_pB->GetRelativeX(), c.ax + 40);
        EXPECT_EQ(m_pB->GetRelativeY(), c.ay);
        EXPECT_EQ(g_Calls, std::vector<tAction>{ACTION_DRAG});
    }
    EXPECT_EQ(m_pOdd->GetRelativeX(), 90) << "an odd parameter stays";
    EXPECT_EQ(m_pOther->GetRelativeX(), 130) << "another group stays";
}

TEST_F(DragTest, LettingGoEndsTheDragWithOneDragEnd)
{
    ASSERT_TRUE(tDrag::StartDrag(m_pA, 0));
    EXPECT_FALSE(tDrag::StartDrag(m_pB, 0)) << "one drag at a time";
    // A sample that is not the pointer hardware's moves nothing and keeps the drag.
    Hold(true);
    Pointer(200.0f, 50.0f, false);
    tDrag::Poll();
    EXPECT_EQ(m_pA->GetRelativeX(), 10);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(tDrag::GetDraggedThumb(), m_pA);

    Hold(false);
    Pointer(200.0f, 50.0f, true);
    tDrag::Poll();
    EXPECT_EQ(g_Calls, std::vector<tAction>{ACTION_DRAGEND});
    EXPECT_EQ(tDrag::GetDraggedThumb(), nullptr);
    EXPECT_FALSE(tMenuLib::Get().GetIgnoreMouseMovement());
    tDrag::Poll();
    EXPECT_EQ(g_Calls.size(), 1u) << "nothing more once ended";
    EXPECT_FALSE(tDrag::DragInProgress());
    EXPECT_TRUE(tDrag::StartDrag(m_pB, 0)) << "a new drag may start";
}

TEST_F(DragTest, RatiosPlaceAndReadTheGroupAlongItsTravel)
{
    tZQ2DBox box;
    tDrag::CalculateThumbBounds(box, m_pB);
    EXPECT_EQ(box.TopLeft.X, -40.0f);
    EXPECT_EQ(box.BotRight.X, 20.0f);
    EXPECT_EQ(box.BotRight.Y, 20.0f);
    // The group is 60 wide in a parent 300 wide: 240 of travel.
    tDrag::SetTo(0.5f, 1.0f, m_pA);
    EXPECT_EQ(m_pA->GetRelativeX(), 120);
    EXPECT_EQ(m_pB->GetRelativeX(), 160);
    EXPECT_EQ(m_pA->GetRelativeY(), 80);
    EXPECT_FLOAT_EQ(tDrag::GetRatioX(m_pA), 0.5f);
    EXPECT_FLOAT_EQ(tDrag::GetRatioX(m_pB), 0.5f);
    tDrag::SetTo(1.0f, 0.0f, m_pB);
    EXPECT_EQ(m_pB->GetRelativeX(), 280);
    EXPECT_FLOAT_EQ(tDrag::GetRatioX(m_pA), 1.0f);
}

// A group larger than the eight offsets a drag keeps: the eight first thumbs move, the others stay.
TEST_F(DragTest, ThumbsBeyondTheEighthStayWhereTheyAre)
{
    std::vector<tMLBaseControl*> thumbs;
    for (int i = 0; i < 10; ++i)
        thumbs.push_back(Thumb(("Many" + std::to_string(i)).c_str(), static_cast<short>(i * 4), 50, 7, 0));
    ASSERT_TRUE(tDrag::StartDrag(thumbs[0], 0));
    Hold(true);
    Pointer(25.0f, 15.0f, true);
    tDrag::Poll();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(thumbs[i]->GetRelativeX(), i < tDrag::MAX_THUMBS ? 10 + i * 4 : i * 4) << i;
}
} // namespace
