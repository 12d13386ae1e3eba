// The development build's screenshot service over the host link, with a tool on another thread playing the host
// computer's side through the link's folder: the picture sizes, the display buffer and the embedded buffer fetched
// chunk by chunk, requests the service does not answer, a tool that stops answering, and a tool that goes away and
// comes back. Needs the headless graphics device (EGL, Mesa): without it the tests fail.
#include "ZQScreen/WII/MSScreenShot.h"

#include "Platform/DVD/DVD.h"
#include "Platform/GX/GX.h"
#include "Platform/HIO2/HIO2.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ3D/TEV.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
std::unique_ptr<tGXHostDevice> s_ShotDevice;

// The host computer's side of the link: mails through the folder's mailbox files, the shared memory as a file.
class tTool
{
  public:
    explicit tTool(fs::path folder) : m_Folder(std::move(folder)) {}

    void Send(uint32_t mail) const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08x\n", static_cast<unsigned>(mail));
        std::ofstream(m_Folder / "mail.in.part") << text;
        fs::rename(m_Folder / "mail.in.part", m_Folder / "mail.in");
    }
    // The program's mail, taken away once read; none within the time.
    std::optional<uint32_t> Reply(int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            std::ifstream in(m_Folder / "mail.out");
            std::string text;
            if (in && std::getline(in, text))
            {
                in.close();
                fs::remove(m_Folder / "mail.out");
                return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    std::optional<uint32_t> Ask(uint32_t mail, int timeoutMs = 5000) const
    {
        Send(mail);
        return Reply(timeoutMs);
    }
    // Echoes until the program, which empties the mailbox when it connects, answers one.
    bool Connect() const
    {
        for (uint32_t tag = 0; tag < 200; ++tag)
            if (Ask(0x00010000u | tag, 50) == (0x00010000u | tag))
                return true;
        return false;
    }
    std::vector<uint8_t> Shared(size_t bytes) const
    {
        std::ifstream in(m_Folder / "shared", std::ios::binary);
        std::vector<uint8_t> data(bytes);
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(bytes));
        data.resize(static_cast<size_t>(in.gcount()));
        return data;
    }
    const fs::path& Folder() const { return m_Folder; }

  private:
    fs::path m_Folder;
};

class ScreenshotService : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_ShotDevice)
        {
            std::string error;
            s_ShotDevice = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_ShotDevice) << "the headless graphics device is needed: " << error;
        }
        std::string pattern = (fs::temp_directory_path() / "zqshot-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        DVDHost_SetOutputRoot(m_Root.c_str());
        fs::create_directory(m_Root / "hio2");
        GXHost_SetDevice(s_ShotDevice.get());
        SCHost_Reset();
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        ZQScreen_Initialise(false);
        ZQScreen_Clear(0x336699FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR);
    }
    void TearDown() override
    {
        MSScreenHost_SetScreenshotClock(nullptr);
        MSScreenHost_ResetScreenshotService();
        HIO2Host_Reset();
        MSScreenHost_Shutdown();
        SCHost_Reset();
        VIHost_SetPaced(true);
        GXHost_SetDevice(nullptr);
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    // A quad of one colour (0xRRGGBBAA), written as it is.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t rgba)
    {
        MSScreen_Set2D(false, true);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(0);
        GXSetNumIndStages(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        GXSetColorUpdate(GX_TRUE);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(x0, y0);
        GXColor1u32(rgba);
        GXPosition2f32(x1, y0);
        GXColor1u32(rgba);
        GXPosition2f32(x1, y1);
        GXColor1u32(rgba);
        GXPosition2f32(x0, y1);
        GXColor1u32(rgba);
        GXEnd();
        tTEV::SetDirty();
        tWIILightManager::SetDirty();
    }

    // Frames of a red left half and a blue right half, until the tool's side is done (a minute at most: frames the
    // same as the last one cost little, so a count of frames would not say how long the tool had).
    template <class T> T RunFramesUntil(std::future<T>& rTool)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp)
        {
            if (rTool.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return rTool.get();
            Quad(0, 0, 320, 480, 0xFF0000FF);
            Quad(320, 0, 640, 480, 0x0000FFFF);
            ZQScreen_Ready();
        }
        ADD_FAILURE() << "the tool's side did not finish";
        rTool.wait();
        return rTool.get();
    }

    tTool Tool() const { return tTool(m_Root / "hio2"); }

    fs::path m_Root;
};

TEST_F(ScreenshotService, TheToolFetchesTheSizesAndBothPicturesChunkByChunk)
{
    struct tFetched
    {
        bool bConnected = false;
        std::vector<uint8_t> Sizes, Xfb, Efb;
        std::vector<uint32_t> BadReplies;
    };
    const tTool tool = Tool();
    auto side = std::async(std::launch::async,
                           [&tool]
                           {
                               tFetched f;
                               if (!(f.bConnected = tool.Connect()))
                                   return f;
                               auto ask = [&](uint32_t mail)
                               {
                                   if (tool.Ask(mail) != mail)
                                       f.BadReplies.push_back(mail);
                               };
                               ask(0x00040000);
                               f.Sizes = tool.Shared(8);
                               for (uint32_t n = 0; n < 75; ++n)
                               {
                                   ask(0x00020000 | n);
                                   const std::vector<uint8_t> chunk = tool.Shared(8192);
                                   f.Xfb.insert(f.Xfb.end(), chunk.begin(), chunk.end());
                               }
                               for (uint32_t n = 0; n < 113; ++n)
                               {
                                   ask(0x00030000 | n);
                                   const std::vector<uint8_t> chunk = tool.Shared(n == 112 ? 4096 : 8192);
                                   f.Efb.insert(f.Efb.end(), chunk.begin(), chunk.end());
                               }
                               return f;
                           });
    const tFetched f = RunFramesUntil(side);
    ASSERT_TRUE(f.bConnected);
    EXPECT_TRUE(f.BadReplies.empty()) << "every mail is echoed";
    EXPECT_EQ(f.Sizes, (std::vector<uint8_t>{0x02, 0x80, 0x01, 0xE0, 0x02, 0x80, 0x01, 0xE0}));

    // The display buffer: 640 x 480 YUV 4:2:2 (Y0 U Y1 V), the red half high in V, the blue half high in U.
    ASSERT_EQ(f.Xfb.size(), 614400u);
    auto uv = [&](int x, int y) -> std::pair<int, int>
    {
        const size_t at = (static_cast<size_t>(y) * 640 + (x & ~1)) * 2;
        return {f.Xfb[at + 1], f.Xfb[at + 3]};
    };
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{300, 470}})
    {
        EXPECT_LT(uv(x, y).first, 128) << x << "," << y << ": red";
        EXPECT_GT(uv(x, y).second, 200) << x << "," << y << ": red";
    }
    for (const auto& [x, y] : {std::pair{340, 10}, std::pair{630, 479}})
    {
        EXPECT_GT(uv(x, y).first, 200) << x << "," << y << ": blue";
        EXPECT_LT(uv(x, y).second, 128) << x << "," << y << ": blue";
    }

    // The embedded buffer after the frame's copy, which cleared it to the clear colour: RGB bytes, the chunks
    // starting and ending inside pixels.
    ASSERT_EQ(f.Efb.size(), 921600u);
    size_t wrong = 0;
    for (size_t b = 0; b < f.Efb.size(); ++b)
        wrong += f.Efb[b] != (b % 3 == 0 ? 0x33 : b % 3 == 1 ? 0x66 : 0x99);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ScreenshotService, ChunksPastThePictureAndUnknownCommandsGetNoAnswer)
{
    const tTool tool = Tool();
    auto side = std::async(std::launch::async,
                           [&tool]
                           {
                               std::vector<std::optional<uint32_t>> replies;
                               if (!tool.Connect())
                                   return replies;
                               for (uint32_t mail : {0x0002004Bu, 0x00030071u, 0x00050000u, 0x00000000u, 0x00010007u})
                                   replies.push_back(tool.Ask(mail, mail == 0x00010007u ? 5000 : 200));
                               return replies;
                           });
    const std::vector<std::optional<uint32_t>> replies = RunFramesUntil(side);
    ASSERT_EQ(replies.size(), 5u) << "the tool connected";
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(replies[i].has_value()) << i;
    EXPECT_EQ(replies[4], 0x00010007u) << "the service still answers";
}

// Once the tool has connected, the service's clock runs on by 100 ms each time it is read: a tool that stops after
// the first chunk of a picture holds the frame for 3 seconds of it only.
TEST_F(ScreenshotService, AToolThatStopsAnsweringEndsTheTransferAfterThreeSeconds)
{
    static std::atomic<bool> s_Advancing{false};
    static std::atomic<uint32_t> s_Reads{0};
    s_Advancing = false;
    s_Reads = 0;
    MSScreenHost_SetScreenshotClock([] { return s_Advancing ? 1000u + 100u * ++s_Reads : 1000u; });
    const tTool tool = Tool();
    auto side = std::async(std::launch::async,
                           [&tool]
                           {
                               if (!tool.Connect())
                                   return false;
                               s_Advancing = true;
                               return tool.Ask(0x00020000) == 0x00020000u;
                           });
    ASSERT_TRUE(RunFramesUntil(side));
    // Read when the transfer starts and when the chunk is answered, then 30 times while waiting for the next.
    EXPECT_GE(s_Reads.load(), 32u);
    EXPECT_LE(s_Reads.load(), 33u);
    auto again = std::async(std::launch::async, [&tool] { return tool.Ask(0x00010001); });
    EXPECT_EQ(RunFramesUntil(again), 0x00010001u);
}

TEST_F(ScreenshotService, TheLinkIsFoundAgainWhenTheToolComesBack)
{
    const tTool tool = Tool();
    auto first = std::async(std::launch::async, [&tool] { return tool.Connect(); });
    ASSERT_TRUE(RunFramesUntil(first));
    fs::remove_all(tool.Folder());
    for (int i = 0; i < 3; ++i)
        ZQScreen_Ready();
    EXPECT_FALSE(fs::exists(tool.Folder())) << "the program makes no link of its own";
    fs::create_directory(tool.Folder());
    auto second = std::async(std::launch::async, [&tool] { return tool.Connect(); });
    EXPECT_TRUE(RunFramesUntil(second));
}
} // namespace
