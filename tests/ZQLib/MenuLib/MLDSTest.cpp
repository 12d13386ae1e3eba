// Data stores: the global store's variables and table behaviour, and stores derived by screens.
#include "MenuLib/MLDS.h"

#include "MenuLibTestSupport.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstring>

namespace
{
using tVar = tZQVars::tVar;

// Each test gets a fresh global store named "Global" and checks its variable table, starting
// values, row behaviour and array bounds, mostly by writing through a setter and reading back by
// variable index. The base fixture must be set up first, since it provides the group that the
// store is made in, and the store is released before the base is torn down. Plain stores are made
// beside it where the base behaviour or a name clash is tested.
class MLDSTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetEx::Initialise();
        tZQAssetPool::SetGroup(m_pGroup);
        m_pStore = new tMLGlobalDS("Global", true);
    }
    void TearDown() override
    {
        m_pStore->Release();
        tMenuLibTest::TearDown();
    }
    tMLGlobalDS* m_pStore = nullptr;
};

// Packs four characters with the first in the highest byte, so "NEXT" becomes 0x4E455854. The
// casts through unsigned char stop a negative char from spreading its sign into the higher bytes.
// At least four readable bytes are needed.
int32_t FourCC(const char* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(p[0])) << 24 |
                                static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 16 |
                                static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 8 |
                                static_cast<uint32_t>(static_cast<unsigned char>(p[3])));
}

struct tExpectedVar
{
    const char* pName;
    const char* pID;
    tVar::tType Type;
};

TEST_F(MLDSTest, GlobalStoreHoldsItsVariablesInOrder)
{
    const tExpectedVar table[] = {
        {"NextEnabled", "NEXT", tVar::TYPE_INTEGER},
        {"PrevEnabled", "PREV", tVar::TYPE_INTEGER},
        {"ToolTip", "TTip", tVar::TYPE_CONSTPSTRING},
        {"DispTitle", "DTit", tVar::TYPE_INTEGER},
        {"Title", "Titl", tVar::TYPE_CONSTPSTRING},
        {"Message", "Mess", tVar::TYPE_CONSTPSTRING},
        {"DispProgressBar", "DPBa", tVar::TYPE_INTEGER},
        {"Progress", "Prog", tVar::TYPE_INTEGER},
        {"ShortCuts", "SCut", tVar::TYPE_INTEGER},
        {"CapsLock", "CLoc", tVar::TYPE_INTEGER},
        {"AllowAccents", "Acce", tVar::TYPE_INTEGER},
        {"Platform", "Plat", tVar::TYPE_INTEGER},
        {"PlatformIsPSP", nullptr, tVar::TYPE_INTEGER},
        {"TestArray", "TArr", tVar::TYPE_INTEGERARRAY},
        {"TestStringArray", "TSAr", tVar::TYPE_CONSTPSTRINGARRAY},
        {"Highlighted", "High", tVar::TYPE_INTEGER},
        {"RowTest", "RowT", tVar::TYPE_INTEGER},
        {"Matrix", "Matr", tVar::TYPE_MATRIX44},
        {"BuildDate", "BldD", tVar::TYPE_CONSTPSTRING},
        {"WideScreen", "WScr", tVar::TYPE_INTEGER},
        {"TestFloat", "TFlo", tVar::TYPE_FLOAT},
        {"PlatformIsPC", "PlPC", tVar::TYPE_INTEGER},
        {"ToolTipParent", "TTPa", tVar::TYPE_CONSTPSTRING},
    };
    // Stops the test on a mismatch, because the loop below uses the same 23 to index both the
    // store and the table. A new variable needs its row at the matching position, as the order is
    // checked too.
    ASSERT_EQ(m_pStore->GetNumVars(), 23);
    for (int32_t i = 0; i < 23; ++i)
    {
        const tVar* pVar = m_pStore->GetVar(i);
        ASSERT_NE(pVar, nullptr) << i;
        EXPECT_STREQ(pVar->GetName(), table[i].pName) << i;
        const int32_t id = table[i].pID != nullptr ? FourCC(table[i].pID) : 0x50535000; // "PSP" and a zero byte
        EXPECT_EQ(pVar->GetID(), id) << table[i].pName;
        EXPECT_EQ(pVar->GetVarType(), table[i].Type) << table[i].pName;
        EXPECT_EQ(m_pStore->FindVar(table[i].pName), pVar);
    }
    // The local space is counted in units of four bytes, hence the factor; all the values together
    // must fit into the store's fixed value area.
    EXPECT_LE(m_pStore->m_LocalVarSpace * 4, tMLGlobalDS::VALUE_BYTES);
}

TEST_F(MLDSTest, GlobalStoreStartsWithItsValues)
{
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_PLATFORM), 16);
    EXPECT_EQ(m_pStore->GetPlatform(), 16);
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_NEXT), 0);
    EXPECT_EQ(m_pStore->GetToolTip(), nullptr);
    EXPECT_STREQ(m_pStore->GetString(tMLGlobalDS::VAR_TOOLTIPPARENT), "");
    const int32_t numbers[] = {0, 1, 6};
    const char* const days[] = {"Mo", "Tu", "Su"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_TESTARRAY, i), numbers[i]);
        EXPECT_STREQ(m_pStore->GetString(tMLGlobalDS::VAR_TESTSTRINGARRAY, i), days[i]);
    }
    msmatrix m;
    m_pStore->GetMSMatrix(&m, tMLGlobalDS::VAR_MATRIX);
    // Starts from the unit matrix so that every element is defined before the bytewise comparison;
    // memcmp would also notice a difference in elements that the translation does not touch.
    msmatrix expected = *ZQMatrix_GetUnity();
    ZQMatrix_CreateIT(&expected, 10.0f, 20.0f, 0.0f);
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0) << "a translation by (10, 20, 0)";
    const char* pDate = m_pStore->GetString(tMLGlobalDS::VAR_BUILDDATE);
    ASSERT_NE(pDate, nullptr);
    // "Mmm dd yyyy hh:mm:ss", the compiler's date and time.
    ASSERT_EQ(std::strlen(pDate), 20u) << pDate;
    // The date takes characters 0 to 10, so the separating space is at 11 and the colons of the
    // time are at 14 and 17; 11 + 1 + 8 gives the length of 20.
    EXPECT_EQ(pDate[11], ' ');
    EXPECT_EQ(pDate[14], ':');
    EXPECT_EQ(pDate[17], ':');
}

TEST_F(MLDSTest, NextPrevDriveTheShortcutDisplay)
{
    struct
    {
        bool Next, Prev, Visible;
        int32_t ShortCuts;
    } table[] = {
        {false, false, false, 0},
        {true, false, false, 1},
        {false, true, false, 1},
        {false, false, true, 1},
    };
    for (const auto& c : table)
    {
        // Set before SetNextPrev, which works out the shortcut value from its two arguments and
        // this setting; any one of the three is enough to give 1. The setting is static and
        // outlives the store, so it is put back to true after the loop.
        tMenuLib::SetUserShortCutsVisible(c.Visible);
        m_pStore->SetNextPrev(c.Next, c.Prev);
        EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_NEXT), c.Next ? 1 : 0);
        EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_PREV), c.Prev ? 1 : 0);
        EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_SHORTCUTS), c.ShortCuts) << c.Next << c.Prev << c.Visible;
    }
    tMenuLib::SetUserShortCutsVisible(true);
}

TEST_F(MLDSTest, TableBehaviourOfTheGlobalStore)
{
    EXPECT_EQ(m_pStore->GetNumIndices(5), 5);
    m_pStore->SetIndex(3, nullptr);
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_ROWTEST), 15);
    // The mode must be set before SetIndex, which writes the row's value. The results fit row
    // times mode: 2 * 4 = 8 here, and 3 * 5 = 15 before the change.
    m_pStore->SetMode(4);
    m_pStore->SetIndex(2, nullptr);
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_ROWTEST), 8);

    // A store that keeps the base behaviour shows no rows; emptying zeroes every value.
    tMLDS* pPlain = new tMLDS("Plain", true);
    EXPECT_EQ(pPlain->GetNumIndices(9), 0);
    pPlain->Release();
    // Comes last because it wipes the starting values: the platform drops from 16 to 0 and the
    // strings become null, array elements included.
    m_pStore->SetEmpty();
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_PLATFORM), 0);
    EXPECT_EQ(m_pStore->GetString(tMLGlobalDS::VAR_TESTSTRINGARRAY, 1), nullptr);
}

TEST_F(MLDSTest, ArrayIndicesOutsideTheArrayAreRefused)
{
    // An index comes from layout data: beyond the three elements, reads give nothing and writes change nothing.
    for (uint32_t index : {3u, 4u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        // Cleared for each index, so every one has to raise its own report. 3 is the first index
        // past the end, and 0xFFFFFFFF would be -1 if taken as signed and slip past a check of the
        // upper bound alone.
        m_Asserts.Clear();
        EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_TESTARRAY, index), 0) << index;
        EXPECT_EQ(m_pStore->GetString(tMLGlobalDS::VAR_TESTSTRINGARRAY, index), nullptr) << index;
        m_pStore->SetInteger(tMLGlobalDS::VAR_TESTARRAY, 99, index);
        m_pStore->SetString(tMLGlobalDS::VAR_TESTSTRINGARRAY, "We", index);
        EXPECT_TRUE(m_Asserts.Saw("Array index out of bounds")) << index;
    }
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_TESTARRAY, 2), 6);
    EXPECT_STREQ(m_pStore->GetString(tMLGlobalDS::VAR_TESTSTRINGARRAY, 2), "Su");
    // Neighbouring variables are untouched.
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_HIGHLIGHTED), 0);
    // In the table PlatformIsPSP stands just before TestArray, and Highlighted just after
    // TestStringArray, so a stray write on either side of the arrays would show up in these two.
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_PLATFORMISPSP), 0);
}

TEST_F(MLDSTest, ASecondStoreOfANameIsReported)
{
    // The fixture's store already has this name. The clash is reported, but the object exists all
    // the same and has to be released.
    tMLDS* pStore = new tMLDS("Global", true);
    EXPECT_TRUE(m_Asserts.Saw("tMLDS::RegisterAsset name already exists"));
    pStore->Release();
}

TEST_F(MLDSTest, ToolTipTexts)
{
    m_pStore->SetToolTip("Pick a song");
    EXPECT_STREQ(m_pStore->GetToolTip(), "Pick a song");
    m_pStore->SetToolTipParentText("Songs");
    EXPECT_STREQ(m_pStore->GetString(tMLGlobalDS::VAR_TOOLTIPPARENT), "Songs");
    m_pStore->SetCapsLock(1);
    EXPECT_EQ(m_pStore->GetInteger(tMLGlobalDS::VAR_CAPSLOCK), 1);
}
} // namespace
