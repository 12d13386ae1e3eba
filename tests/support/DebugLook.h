// The development build's debug screens as the program draws them: the default font and the controller button
// pictures that the build writes into the data root, loaded as start-up loads them (the pictures into
// "//Corvane/DebugAsset"). A test program using it defines ZQ_PROJECT_DATA (the data root) and depends on the
// targets demo_font_data and assert_pictures; the screen must be started first (zq2dtest::StartScreen).
#pragma once

#include "Platform/DVD/DVD.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFont/ZQFont.h"

#include <gtest/gtest.h>

class tDebugLook
{
  public:
    // bPictures false leaves the pictures out, as in a data root without them.
    explicit tDebugLook(bool bPictures)
    {
        DVDHost_SetDataRoot(ZQ_PROJECT_DATA);
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
        m_pFont = ZQFont_LoadFont("corvane/def_font");
        EXPECT_NE(m_pFont, nullptr) << "the build writes data/Corvane/def_font";
        m_pSavedFont = gMSFont.pDefaultFont;
        m_SavedScale = gMSFont.m_DefaultFontScale;
        gMSFont.pDefaultFont = m_pFont;
        gMSFont.m_DefaultFontScale = 1.0f;
        if (bPictures)
        {
            tZQAssetPool::CreateGroup("//Corvane/DebugAsset", true);
            EXPECT_TRUE(tZQAssetPool::Load("Corvane/Assert", &m_Pictures, true))
                << "the build writes data/Corvane/Assert.ast";
        }
        tZQAssetPool::SetGroup(pRoot);
        // The textures are made on the graphics thread's next flush, as the frame cycle does it.
        tZQAsset::FlushFinaliseList();
    }
    ~tDebugLook()
    {
        gMSFont.pDefaultFont = m_pSavedFont;
        gMSFont.m_DefaultFontScale = m_SavedScale;
        if (m_pFont != nullptr)
            ZQFont_ReleaseFont(m_pFont);
        m_Pictures.Release();
        tZQAsset::FlushFinaliseList();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        DVDHost_SetDataRoot(nullptr);
    }
    tDebugLook(const tDebugLook&) = delete;
    tDebugLook& operator=(const tDebugLook&) = delete;

  private:
    msfont* m_pFont = nullptr;
    msfont* m_pSavedFont = nullptr;
    float m_SavedScale = 1.0f;
    tZQAssetBlock m_Pictures;
};
