// Shared by the font tests: small fonts written with the font tool's writer and opened by name through the file
// chain, a sprite bitmap, the screen and 2D state the layout reads, and a catcher of the engine's reports.
#pragma once

#include "AstWriter.h"
#include "FontWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFont/ZQFont.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GXGolden.h"
#include "tests/support/NamedMemoryFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fonttest
{
// Widths of the test font's glyphs by character; every other ASCII character is 6 wide. With the kerning table
// every advance is the width plus 1, except "AV", which is kerned to 3.
inline float Width(int c)
{
    static const std::map<int, float> widths = {{' ', 4},  {'i', 2}, {'l', 2}, {'.', 2}, {'-', 4},
                                                {'W', 10}, {'m', 8}, {'#', 7}, {'{', 3}};
    const auto found = widths.find(c);
    return found != widths.end() ? found->second : 6.0f;
}

constexpr uint16_t kNoBreakSpace = 0xA0; // glyph 96 (code 128, kerned as a space), 4 wide
constexpr uint16_t kEAcute = 0xE9;       // glyph 97, 5 wide
constexpr uint16_t kEuro = 0x20AC;       // glyph 98, 7 wide
constexpr uint16_t kMissing = 0x4E2D;    // not in the font
constexpr int kHeight = 10;
constexpr int kBaseLine = 8;

// A font of 99 glyphs: ASCII 32 to 127 as glyphs 0 to 95, then a no-break space, e acute and the euro sign.
inline fontwriter::tFontFile MakeFont(int Version, bool bKerning)
{
    fontwriter::tFontFile f;
    f.Version = static_cast<uint8_t>(Version);
    f.Height = kHeight;
    f.BaseLine = kBaseLine;
    f.ShiftChars = 7;
    f.GlyphSpacing = 1;
    f.GlyphRenderBorder = Version >= 5 ? 2 : 0;
    f.NoOfTextures = 1;
    for (int c = 32; c < 128; ++c)
    {
        const float w = c == 127 ? 0.0f : Width(c);
        const float h = c == 127 ? 0.0f : kHeight;
        f.Glyphs.push_back(
            {static_cast<float>(4 + (c - 32) % 16 * 14), static_cast<float>(4 + (c - 32) / 16 * 14), w, h, 0.0f, 0.0f});
        f.Map(static_cast<uint16_t>(c), static_cast<int16_t>(c - 32));
        f.CharLookUp[c] = static_cast<uint8_t>(c - 32);
    }
    f.Glyphs.push_back({4, 100, 4, kHeight, 0, 0});
    f.Map(kNoBreakSpace, 96);
    f.Glyphs.push_back({18, 100, 5, kHeight, 0, 0});
    f.Map(kEAcute, 97);
    f.Glyphs.push_back({32, 100, 7, kHeight, 0, 0});
    f.Map(kEuro, 98);
    if (bKerning)
    {
        const size_t rows = f.Glyphs.size();
        f.Kerning.assign(rows * 128, 0);
        for (size_t a = 0; a < rows; ++a)
            for (size_t b = 0; b < rows; ++b)
                f.Kerning[a * 128 + b] = static_cast<uint8_t>(f.Glyphs[a][2] + 1.0f);
        f.Kerning[static_cast<size_t>('A' - 32) * 128 + ('V' - 32)] = 3;
    }
    return f;
}

// A page of 256 x 256 texels whose every glyph cell is a solid block (distance field: inside).
inline std::vector<fontwriter::tPage> SolidPages(const fontwriter::tFontFile& f)
{
    fontwriter::tPage page(static_cast<size_t>(fontwriter::kPageSize) * fontwriter::kPageSize, 0);
    for (const auto& g : f.Glyphs)
    {
        // Glyphs that a test made unreadable have no cell.
        bool bCell = true;
        for (float v : g)
            bCell = bCell && v >= 0.0f && v <= 512.0f;
        if (!bCell)
            continue;
        for (int y = 0; y < static_cast<int>(g[3]); ++y)
            for (int x = 0; x < static_cast<int>(g[2]); ++x)
            {
                const int px = static_cast<int>(g[0]) + x, py = static_cast<int>(g[1]) + y;
                if (px < fontwriter::kPageSize && py < fontwriter::kPageSize)
                    page[static_cast<size_t>(py) * fontwriter::kPageSize + px] = 255;
            }
    }
    return {page};
}

// A font and its pages held in memory under a name, for as long as it lives.
class tFontFiles
{
  public:
    tFontFiles(const std::string& Name, const std::vector<uint8_t>& Fnt, const std::vector<fontwriter::tPage>& Pages)
        : m_Name(Name), m_Fnt(Fnt)
    {
        std::string error;
        EXPECT_TRUE(AstCompile(fontwriter::PagesDescription(Pages), m_Ast, error)) << error;
        tNamedMemoryFiles::Register((m_Name + ".fnt").c_str(), m_Fnt.data(), static_cast<long>(m_Fnt.size()));
        tNamedMemoryFiles::Register((m_Name + ".ast").c_str(), m_Ast.data(), static_cast<long>(m_Ast.size()));
    }
    ~tFontFiles()
    {
        tNamedMemoryFiles::Forget((m_Name + ".fnt").c_str());
        tNamedMemoryFiles::Forget((m_Name + ".ast").c_str());
    }
    tFontFiles(const tFontFiles&) = delete;
    tFontFiles& operator=(const tFontFiles&) = delete;

  private:
    std::string m_Name;
    std::vector<uint8_t> m_Fnt;
    std::vector<uint8_t> m_Ast;
};

// Screen and 2D state of a 640 x 480 frame, the layout buffers, and the pool's groups cleaned up afterwards.
class FontTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(gxgolden::Begin());
        // The video set up once, as start-up does: a 640 x 480 frame and the 2D projection.
        static bool s_bScreen = false;
        if (!s_bScreen)
        {
            s_bScreen = true;
            VIHost_SetPaced(false);
            VIHost_SetTvFormat(VI_EURGB60, 0);
            MSScreenHost_SetWideScreen(false, true);
            ZQScreen_Initialise(false);
        }
        // The graphics layer starts over: what the state caches think the hardware holds is forgotten, as at the
        // start of every frame.
        MSScreen_SetDirty();
        tTEV::SetDirty();
        tWIILightManager::SetDirty();
        tWIIBitmap::Initialise();
        ZQ2D_Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        ZQFont_SetUnmappedCharReplacement(0, nullptr);
        ZQFont_Initialise(2048);
    }
    void TearDown() override
    {
        for (msfont* p : m_Fonts)
            ZQFont_ReleaseFont(p);
        if (m_pSprite != nullptr)
            m_pSprite->Release();
        tZQAsset::FlushFinaliseList();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        ZQFont_SetUnmappedCharReplacement(0, nullptr);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }

    // Loads a font written from f (and solid pages) under a new name; the test keeps it until it ends.
    msfont* Load(const fontwriter::tFontFile& f, const char* pName = nullptr)
    {
        const std::string name = pName != nullptr ? pName : "Fonts/F" + std::to_string(m_Files.size());
        m_Files.push_back(std::make_unique<tFontFiles>(name, fontwriter::FontFileBytes(f), SolidPages(f)));
        msfont* p = ZQFont_LoadFont(name.c_str());
        if (p != nullptr)
            m_Fonts.push_back(p);
        // The pages' textures are made on the graphics thread's next flush, as the frame cycle does it.
        tZQAsset::FlushFinaliseList();
        return p;
    }
    // Loads raw font bytes (one solid page).
    msfont* LoadBytes(const std::vector<uint8_t>& bytes)
    {
        const std::string name = "Fonts/Raw" + std::to_string(m_Files.size());
        m_Files.push_back(std::make_unique<tFontFiles>(name, bytes, SolidPages(MakeFont(5, false))));
        msfont* p = ZQFont_LoadFont(name.c_str());
        if (p != nullptr)
            m_Fonts.push_back(p);
        return p;
    }

    // A sprite "Star" of 16 x 20 in the root group.
    void MakeSprite(int W = 16, int H = 20)
    {
        m_SpriteTexels.assign(static_cast<size_t>(W) * H * 4, 0xFF);
        m_pSprite = tWIIBitmap::CreateBitmap("//Star", W, H, GX_TF_RGBA8, false, m_SpriteTexels.data(), nullptr);
        ASSERT_NE(m_pSprite, nullptr);
    }

    tAssertCapture m_Reports;
    std::vector<std::unique_ptr<tFontFiles>> m_Files;
    std::vector<msfont*> m_Fonts;
    tZQBitmap* m_pSprite = nullptr;
    std::vector<uint8_t> m_SpriteTexels;
};
} // namespace fonttest
