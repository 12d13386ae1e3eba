// Named functions: type IDs and names per signature, finding by name, binding and calling.
#include "MenuLibTestSupport.h"
#include "tests/support/FreshProcessChecks.h"

#include <cstring>

namespace
{
// Checks the menu library's named function assets, in which each signature is an asset type of its
// own. A test finds or creates an asset by name, binds a callback, a script name or another
// asset's binding to it, then calls or compares it and looks at what came back. The callbacks
// leave their arguments in two statics or answer through their result. The fixture starts the
// library before it selects the test's asset group, and the tests drop the references they take
// with DecRef.
class MLFuncTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tMenuLib::Get(); // registers the signatures' types
        tZQAssetPool::SetGroup(m_pGroup);
    }
};

struct tSignature
{
    const char* pRole;
    uint32_t ID;
    // Written out as a literal, so that a change in how the IDs are made shows up as a failure.
    uint32_t Expected;
    const char* pName; // null: only looked up, never named
};

TEST_F(MLFuncTest, SignaturesHaveTheirTypeIDsAndNames)
{
    const tSignature table[] = {
        {"select", tMLSelectFn::TypeID(), 0x5A03BCC0u,
         "MLFuncGeneric void (tMLBaseControl*,tMLBaseControl*,tAction,sint32,void)"},
        {"screen event", tMLScreenEventFn::TypeID(), 0x5A0AA3AAu, "MLFuncGeneric ptr (ptr,sint32,ptr,ptr,void)"},
        {"render", tMLRenderFn::TypeID(), 0x5A0082C1u, "MLFuncGeneric bool (tMLBaseControl*,uint32,zqfrac,void,void)"},
        {"minimum size", tMLMinSizeFn::TypeID(), 0x5A0003C3u,
         "MLFuncGeneric sint32 (tMLBaseControl*,sint32,void,void,void)"},
        {"transition", tMLTransitionFn::TypeID(), 0x5A000AC0u, nullptr},
        {"transition delay", tMLTransitionDelayFn::TypeID(), 0x5A0023C0u, nullptr},
    };
    for (const tSignature& s : table)
        EXPECT_EQ(s.ID, s.Expected) << s.pRole;
    // The names are compared by row index, so the first four rows of the table must keep their
    // order.
    EXPECT_STREQ(tMLSelectFn::TypeName(), table[0].pName);
    EXPECT_STREQ(tMLScreenEventFn::TypeName(), table[1].pName);
    EXPECT_STREQ(tMLRenderFn::TypeName(), table[2].pName);
    EXPECT_STREQ(tMLMinSizeFn::TypeName(), table[3].pName);
    // A pointer's kind does not change the ID.
    EXPECT_EQ((tMLFuncFourParams<void*, void*, long, void*, void*>::TypeID()), tMLScreenEventFn::TypeID());
    EXPECT_STREQ(tMLScreenEventFn::GetAssetType().GetName(), tMLScreenEventFn::TypeName());
}

// The transition signatures are registered by the styles' start-up, once a process and for its life: the case runs
// in a fresh child process, where only the menu library's own registrations have been made.
TEST_F(MLFuncTest, RegisteredSignaturesAreCreatedByNameOthersNever)
{
    // The threadsafe style starts the test binary anew for the child; the fast style would just
    // fork, and the child would inherit registrations made by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    []
                    {
                        tMLSelectFn* pSelect = tMLSelectFn::Find("Lib/FGoTo", true);
                        ASSERT_NE(pSelect, nullptr);
                        // With false nothing is created, so a match here can only be the asset
                        // made by the line before.
                        tMLSelectFn* pSame = tMLSelectFn::Find("lib/fGOTO", false);
                        EXPECT_EQ(pSame, pSelect) << "names compare without case";
                        EXPECT_EQ(tMLScreenEventFn::Find("Lib/FGoTo", false), nullptr) << "another signature is another asset";
                        // Even when asked to create, Find returns null for a signature whose type
                        // is not registered in this process.
                        EXPECT_EQ(tMLTransitionFn::Find("Fade", true), nullptr);
                        EXPECT_EQ(tMLTransitionDelayFn::Find("Delay", true), nullptr);
                        tMLRenderFn* pRender = tMLRenderFn::Find("Render", true);
                        tMLMinSizeFn* pSize = tMLMinSizeFn::Find("Size", true);
                        EXPECT_NE(pRender, nullptr);
                        EXPECT_NE(pSize, nullptr);
                        // pSelect and pSame are one asset, released twice because each Find took a
                        // reference.
                        for (tZQAsset* p : std::initializer_list<tZQAsset*>{pSelect, pSame, pRender, pSize})
                            p->DecRef();
                    }),
                ::testing::ExitedWithCode(0), "");
}

long s_LastParam;
void* s_LastData;
void PlainSelect(tMLBaseControl*, tMLBaseControl*, tAction, long param)
{
    s_LastParam = param;
    // Cleared so that data left by an earlier DataSelect call cannot pass for data given to this
    // one.
    s_LastData = nullptr;
}
void DataSelect(tMLBaseControl*, tMLBaseControl*, tAction, long param, void* data)
{
    s_LastParam = param;
    s_LastData = data;
}
bool DataRender(tMLBaseControl*, unsigned long flags, float, void* data)
{
    // True only if both the flags and the user data arrived, so the result alone tells the test
    // that the arguments were passed on.
    return flags == 7 && data != nullptr;
}

TEST_F(MLFuncTest, CreateBindsLateAndWarnsOnRebinding)
{
    // A layout made the placeholder; binding it is quiet, binding it again warns and rebinds.
    tMLSelectFn* pPlaceholder = tMLSelectFn::Find("OnPick", true);
    ASSERT_NE(pPlaceholder, nullptr);
    EXPECT_FALSE(pPlaceholder->HasFunction());
    EXPECT_EQ(tMLSelectFn::Create("OnPick", DataSelect), pPlaceholder);
    EXPECT_FALSE(m_Asserts.Saw("Warning creating tMLFunc"));
    // The name differs only in case, so this reaches the same asset, which by now has a callback.
    EXPECT_EQ(tMLSelectFn::Create("ONPICK", DataSelect), pPlaceholder);
    EXPECT_TRUE(m_Asserts.Saw("Warning creating tMLFunc when one already exists with a function pointer assigned!"));
    pPlaceholder->DecRef();
}

TEST_F(MLFuncTest, CallUsesTheBindingItHas)
{
    tMLSelectFn* pFn = tMLSelectFn::Find("Pick", true);
    int data = 0;
    // Set before a callback is bound: binding leaves the data alone, and DataSelect receives this
    // pointer further down.
    pFn->SetData(&data);

    pFn->SetFn(PlainSelect);
    pFn->Call(nullptr, nullptr, ACTION_MAINACTION, 3);
    EXPECT_EQ(s_LastParam, 3);
    EXPECT_EQ(s_LastData, nullptr) << "a plain callback gets no user data";

    pFn->SetFn(DataSelect);
    pFn->Call(nullptr, nullptr, ACTION_MAINACTION, 4);
    EXPECT_EQ(s_LastParam, 4);
    EXPECT_EQ(s_LastData, &data);

    tMLRenderFn* pRender = tMLRenderFn::Find("Draw", true);
    pRender->SetFn(DataRender);
    pRender->SetData(&data);
    EXPECT_TRUE(pRender->Call(nullptr, 7, 0.5f));

    // Only a script name: calls return the zero value without a report.
    m_Asserts.Clear();
    // The script name takes the callback's place. DataRender would still return true for flags 7
    // and this data, so the false below shows that it is no longer called.
    pRender->SetFn("luaDraw");
    EXPECT_TRUE(pRender->HasFunction());
    EXPECT_FALSE(pRender->Call(nullptr, 7, 0.5f));
    EXPECT_TRUE(m_Asserts.Messages().empty());

    // Nothing bound: the caller's fault is reported with the asset's name, and the zero value comes back.
    tMLScreenEventFn* pEvent = tMLScreenEventFn::Find("Nothing", true);
    EXPECT_EQ(pEvent->Call(nullptr, 1, nullptr, nullptr), nullptr);
    // The report gives the asset's name in lower case, although it was asked for as "Nothing".
    EXPECT_TRUE(m_Asserts.Saw("Calling MLFunc with no function setup to call (nothing)"));
    for (tZQAsset* p : std::initializer_list<tZQAsset*>{pFn, pRender, pEvent})
        p->DecRef();
}

TEST_F(MLFuncTest, CopyingABindingAndComparing)
{
    tMLSelectFn* pA = tMLSelectFn::Find("A", true);
    tMLSelectFn* pB = tMLSelectFn::Find("B", true);
    int data = 0;
    pA->SetFn(DataSelect);
    pA->SetData(&data);
    // Binding from another asset copies the user data along with the callback, so pB has &data
    // without a SetData of its own.
    pB->SetFn(pA);
    EXPECT_TRUE(pB->IsSameFunctionAs(pA));
    EXPECT_EQ(pB->GetData(), &data);
    pB->SetData(nullptr);
    EXPECT_TRUE(pB->IsSameFunctionAs(pA)) << "the user data is not compared";
    // From here both have script names, which are compared by their text: "one" and "two" differ,
    // "one" and "one" match.
    pA->SetFn("one");
    pB->SetFn("two");
    EXPECT_FALSE(pB->IsSameFunctionAs(pA));
    pB->SetFn("one");
    EXPECT_TRUE(pB->IsSameFunctionAs(pA));
    pB->SetFn(PlainSelect);
    EXPECT_EQ(pB->GetLuaFunctionName(), nullptr) << "a callback replaces the script name";
    pA->DecRef();
    pB->DecRef();
}
} // namespace
