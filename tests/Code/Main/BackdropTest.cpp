// The menus' backdrop left out behind the closed curtain, in the whole game on the demo data (in-process, from its
// own start-up, in a child): on the title, with the camera at rest and the cloth rippling, the backdrop is hidden,
// and a frame that draws it anyway gives the same picture as the frames around it that leave it out; once a series
// gathers the curtain open, the backdrop is drawn again.
#include "Code/Main/Background.h"
#include "MenuLib/MLScreen.h"
#include "Platform/GX/GX.h"
#include "ZQWorld/ZQWorldNode.h"
#include "tests/support/GameInProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Frames counted from the first; the intros are over by frame 242 and the title stands still after them.
constexpr int kFirst = 300;
constexpr int kGather = kFirst + 3; // the frame that asks for the series whose shape gathers the curtain
constexpr int kLast = kFirst + 90;

int g_Frame = 0;
std::string g_OutRoot;
std::vector<uint32_t> g_Pictures[3];
bool g_Hidden[3] = {};
bool g_bGathered = false;

tZQWorldNode_List* Backdrop()
{
    auto* pNode = static_cast<tZQWorldNode_List*>(
        tZQAssetPool::Find("//Backgrounds/background_node", tZQWorldNode_List::TypeID(), false));
    if (pNode != nullptr)
        pNode->DecRef();
    return pNode;
}

// The embedded frame buffer as the menus left it.
std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> picture(640 * 480);
    for (uint16_t y = 0; y < 480; ++y)
        for (uint16_t x = 0; x < 640; ++x)
            GXPeekARGB(x, y, &picture[static_cast<size_t>(y) * 640 + x]);
    return picture;
}

[[noreturn]] void End(bool ok, const char* pWhy)
{
    if (!ok)
        std::fprintf(stderr, "%s\n", pWhy);
    std::error_code ignored;
    std::filesystem::remove_all(g_OutRoot, ignored);
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

// Step 7 (the menus' update) follows the background manager's poll; step 10 follows the menus' drawing.
void Observe(const tMainStep& step)
{
    if (std::string(step.pPhase) != "frame")
        return;
    if (step.Number == 1)
        ++g_Frame;
    tZQWorldNode_List* pBackdrop = Backdrop();
    const int i = g_Frame - kFirst;
    if (step.Number == 7 && i >= 0 && i < 3)
    {
        if (pBackdrop == nullptr)
            End(false, "the backdrop does not hang in the home background");
        g_Hidden[i] = pBackdrop->GetHidden();
        // The middle frame draws it, whatever the poll decided.
        if (i == 1)
            pBackdrop->SetHidden(false);
    }
    if (step.Number == 10 && i >= 0 && i < 3)
        g_Pictures[i] = Picture();
    if (step.Number == 7 && g_Frame == kGather)
    {
        if (!g_Hidden[0] || !g_Hidden[2])
            End(false, "the backdrop is drawn behind the closed curtain");
        if (g_Pictures[0] != g_Pictures[2])
            End(false, "the title did not stand still: the pictures cannot be compared");
        if (g_Pictures[1] != g_Pictures[0])
            End(false, "the frame that drew the backdrop differs from those that left it out");
        tBackgroundManager::GetBackgroundManager()->SetBackgroundForSeries(8);
    }
    if (step.Number == 7 && g_Frame > kGather && tBackgroundManager::GetMorphWeights()[1] > 0.0f)
    {
        g_bGathered = true;
        if (pBackdrop == nullptr || pBackdrop->GetHidden())
            End(false, "the backdrop is left out while the curtain is gathered open");
    }
    if (g_Frame == kLast)
        End(g_bGathered, "the curtain never gathered");
}

[[noreturn]] void RunTheGame()
{
    std::string out = (std::filesystem::temp_directory_path() / "karaoke-backdrop-XXXXXX").string();
    if (mkdtemp(out.data()) == nullptr)
        std::_Exit(3);
    g_OutRoot = out;
    // The game returns only at its end, before the last frame looked at.
    RunGameInProcess({"karaoke", "--data", KARAOKE_DATA, "--out", out, "--fast"}, Observe, 2);
}
} // namespace

TEST(MenuBackdrop, LeftOutBehindTheClosedCurtainWithTheSamePictureAndDrawnOnceItGathers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunTheGame(), ::testing::ExitedWithCode(0), "");
}
