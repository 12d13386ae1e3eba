// Shared by the style, skin and animation tests: the test clock, assertion capture, the types registered, a group of
// the test's own, run-time bitmaps made in it by name, and data stores with the variables a test lists.
#pragma once

#include "MLStylePoolCleanUp.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/GXTestTiler.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

extern uint32_t g_MenuTestTime;

class tStyleTest : public ::testing::Test
{
  protected:
    static constexpr const char* kGroup = "//MLStyleTest";

    void SetUp() override
    {
        g_MenuTestTime = 1000;
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        tZQAssetPool::RegisterAssetType(tMLSelectFn::GetAssetType());
        tMLStyle::Initialise();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetTexelSize(1.0f);
        tMenuLib::Get().SetAnimList(nullptr);
        m_pGroup = tZQAssetPool::CreateGroup(kGroup, true);
    }
    void TearDown() override
    {
        while (tMLAnimInstance* p = tMenuLib::Get().GetAnimList())
            delete p;
        tMLAnim2DVec::SetControlAccess({nullptr, nullptr});
        tMLBitmapTable::Clear();
        tMLStyle::SetNumFonts(0, 0);
        tMLStyle::MuteReleaseSound();
        tMLStyle::StopDragSound();
        tMLScreen::SetPlaySoundCallback(tMLScreen::DefaultPlaySound);
        tMLScreen::SetStopSoundCallback(tMLScreen::DefaultStopSound);
        // The test's own references go first (unregistered assets with them), then the pool's assets, holders
        // before what they hold: styles, skins, animations, then the rest.
        for (tZQAsset* p : m_Owned)
        {
            if (p->GetGroup() == nullptr)
                p->Release();
            else
                p->DecRef();
        }
        ReleaseStylesAndEverythingElse();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }

    // An RGBA8 bitmap in the test's group, every texel rawAt(x, y) (0xAARRGGBB), sampled nearest.
    template <typename RawAt> tWIIBitmap* Bitmap(const std::string& name, int w, int h, RawAt rawAt)
    {
        m_Texels.push_back(gxtest::Tile(GX_TF_RGBA8, w, h, rawAt));
        tWIIBitmap* p = tWIIBitmap::CreateBitmap((std::string(kGroup) + "/" + name).c_str(), w, h, GX_TF_RGBA8, false,
                                                 m_Texels.back().data(), nullptr);
        EXPECT_NE(p, nullptr) << name;
        if (p != nullptr)
            p->SetFilterMode(FILTER_NONE);
        return p;
    }
    tWIIBitmap* Solid(const std::string& name, int w, int h, uint32_t argb)
    {
        return Bitmap(name, w, h, [argb](uint32_t, uint32_t) { return argb; });
    }
    static std::string Path(const std::string& name) { return std::string(kGroup) + "/" + name; }

    // A registered data store in the test's group with the listed variables.
    tMLDS* Store(const char* pName, const tZQVars::tVarCreationItemVariableSize* pItems)
    {
        tMLDS* p = new tMLDS(Path(pName).c_str(), true);
        EXPECT_TRUE(p->CreateVarsFromList(pItems));
        m_Owned.push_back(p);
        return p;
    }
    // The test holds one reference on p (an unregistered asset is given one) until the case ends.
    template <class T> T* Own(T* p)
    {
        if (p != nullptr && p->GetGroup() == nullptr && p->GetReferenceCount() == 0)
            p->IncRef();
        if (p != nullptr)
            m_Owned.push_back(p);
        return p;
    }

    tAssertCapture m_Asserts;
    tZQAssetGroup* m_pGroup = nullptr;
    std::vector<tZQAsset*> m_Owned;
    std::list<std::vector<uint8_t>> m_Texels;
};

// A tag's attributes written as {"Name", "Value"} pairs.
class tAttrs
{
  public:
    tAttrs(std::initializer_list<tMLAttrPair> pairs)
        : m_Pairs(pairs), m_List(m_Pairs.data(), m_Pairs.size(), "t.xml", 7)
    {
    }
    const tMLAttrList& operator*() const { return m_List; }

  private:
    std::vector<tMLAttrPair> m_Pairs;
    tMLAttrList m_List;
};
