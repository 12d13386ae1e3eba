// The control tests' fixture: the menu fixture's group, a data store of one variable of each kind a control reads,
// and a stand-in style whose defaults and reference count a test sets and reads.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/Shared/MenuLibPending.h"
#include "MenuLibTestSupport.h"

#include <map>

// A style as the control sees it: its defaults and the references the controls hold on it.
struct tFakeStyle
{
    MenuLibPending::tStyleDefaults Defaults{-1, -1, -1, OPTIONALBREAK, false, tMenuLib::DEFCURSOR_NONE, false};
    int References = 0;
    int32_t TransitionSpeed = 255;
    bool ShortCut = false;
    int32_t ShortCutDistance = 0;

    tMLStyle* Key() { return reinterpret_cast<tMLStyle*>(this); }
    static tFakeStyle* Of(const tMLStyle* p) { return reinterpret_cast<tFakeStyle*>(const_cast<tMLStyle*>(p)); }
};

class tControlTest : public tMenuLibTest
{
  protected:
    enum : int32_t
    {
        VAR_INT = 0x496E7420,
        VAR_FLT = 0x466C7420,
        VAR_STR = 0x53747220,
        VAR_ARR = 0x41727220,
        VAR_SARR = 0x53417272,
        VAR_MAT = 0x4D617420,
        VAR_VIS = 0x56697320,
    };

    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
        m_pStore = new tMLDS("Store", true);
        m_Owned.push_back(m_pStore);
        static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
            {tZQVars::tVar::TYPE_INTEGER, "Int", VAR_INT, 0, 0},
            {tZQVars::tVar::TYPE_FLOAT, "Flt", VAR_FLT, 0, 0},
            {tZQVars::tVar::TYPE_STRING, "Str", VAR_STR, 0, 0},
            {tZQVars::tVar::TYPE_INTEGERARRAY, "Arr", VAR_ARR, 0, 3},
            {tZQVars::tVar::TYPE_CONSTPSTRINGARRAY, "SArr", VAR_SARR, 0, 2},
            {tZQVars::tVar::TYPE_MATRIX44, "Mat", VAR_MAT, 0, 0},
            {tZQVars::tVar::TYPE_INTEGER, "Vis", VAR_VIS, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        ASSERT_TRUE(m_pStore->CreateVarsFromList(s_Vars));
        s_Access = {[](tMLStyle* p) { ++tFakeStyle::Of(p)->References; },
                    [](tMLStyle* p) { --tFakeStyle::Of(p)->References; },
                    [](const tMLStyle* p, MenuLibPending::tStyleDefaults* d) { *d = tFakeStyle::Of(p)->Defaults; },
                    [](const tMLStyle*) { return false; },
                    [](const tMLStyle* p) { return tFakeStyle::Of(p)->TransitionSpeed; },
                    [](const tMLStyle* p, long menusOpen, bool* pDisable)
                    {
                        const tFakeStyle* s = tFakeStyle::Of(p);
                        if (s->ShortCut)
                            *pDisable = s->ShortCutDistance < menusOpen;
                        return s->ShortCut;
                    }};
        MenuLibPending::g_pStyleAccess = &s_Access;
    }
    void TearDown() override
    {
        tMenuLibTest::TearDown();
        MenuLibPending::g_pStyleAccess = nullptr;
    }

    tZQVars::tVar* Var(const char* pName) { return m_pStore->FindVar(pName); }
    tZQVars::tVar::tValue* Values() { return m_pStore->GetValues(); }
    int32_t Int() { return m_pStore->GetInteger(VAR_INT); }
    void SetInt(int32_t v) { m_pStore->SetInteger(VAR_INT, v); }
    float Flt() { return Var("Flt")->GetFloat(Values()); }
    void SetFlt(float f) { Var("Flt")->SetFloat(Values(), f); }

    tMLDS* m_pStore = nullptr;
    // Outlive the controls, which the base fixture releases at its tear-down.
    tFakeStyle m_Styles[3];
    static inline MenuLibPending::tStyleAccess s_Access{};
};
