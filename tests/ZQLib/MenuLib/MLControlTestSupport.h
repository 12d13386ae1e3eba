// The control tests' fixture: the menu fixture's group, a data store of one variable of each kind a control reads,
// and three unregistered styles the test owns, whose defaults a test sets and whose references it reads.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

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
        tMLStyle::Initialise();
        // The scroll bar of these tests' layouts is 20 wide: the bar's style made at start-up takes its default
        // width from the screen's scale, which these tests do not set.
        if (tMLStyle* pBar = tMLStyle::Find("//menulib/main/S_ScrollVBody", false))
        {
            pBar->SetMinWidth(20);
            pBar->DecRef();
        }
        tMLBaseControl::UpdateScrollBarStyles();
        for (size_t i = 0; i < std::size(m_Styles); ++i)
        {
            m_Styles[i] = new tMLStyle(("Style" + std::to_string(i)).c_str(), "", false, 1, 60);
            m_Styles[i]->IncRef();
        }
    }
    void TearDown() override
    {
        tMenuLibTest::TearDown();
        for (tMLStyle*& p : m_Styles)
        {
            if (p != nullptr)
                p->Release();
            p = nullptr;
        }
    }

    // A layout's controls in the test's group go before what they refer to (styles, stores), and the styles before
    // their animations, whatever their references. Menu items hold their sub-menus, which are controls too: the
    // links go first.
    void ReleaseControls()
    {
        tZQAssetIteratorBase items(m_pGroup, true);
        for (tZQAsset* p = items.GetNext(); p != nullptr; p = items.GetNext())
            if (p->GetType()->GetID() == tMLBaseControl::TypeID() &&
                static_cast<tMLBaseControl*>(p)->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM)
                static_cast<tMLMenuItem*>(p)->SetSubMenu(nullptr);
        for (uint32_t type : {tMLBaseControl::TypeID(), ZQAsset_FourCC("MLST")})
            for (bool found = true; found;)
            {
                found = false;
                tZQAssetIteratorBase it(m_pGroup, true);
                for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
                    if (p->GetType()->GetID() == type)
                    {
                        std::erase(m_Owned, p);
                        while (p->GetReferenceCount() > 1)
                            p->DecRef();
                        p->Release();
                        found = true;
                        break;
                    }
            }
        // What the controls let go of at the next frame swaps (a 3D control's containers) goes before the group.
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
    }

    tZQVars::tVar* Var(const char* pName) { return m_pStore->FindVar(pName); }
    tZQVars::tVar::tValue* Values() { return m_pStore->GetValues(); }
    int32_t Int() { return m_pStore->GetInteger(VAR_INT); }
    void SetInt(int32_t v) { m_pStore->SetInteger(VAR_INT, v); }
    float Flt() { return Var("Flt")->GetFloat(Values()); }
    void SetFlt(float f) { Var("Flt")->SetFloat(Values(), f); }

    tMLDS* m_pStore = nullptr;
    // The references the controls hold on a style (the test's own one aside).
    static int32_t References(const tMLStyle* p) { return p->GetReferenceCount() - 1; }

    // Outlive the controls, which the base fixture releases at its tear-down.
    tMLStyle* m_Styles[3] = {};
};
