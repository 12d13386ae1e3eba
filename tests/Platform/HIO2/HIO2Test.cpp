// The host link over its folder under the output root: the folder is the device, mails both ways, the shared memory
// and its bounds, mails that are not mails, links placed in the folder, and the tool taking the folder away.
#include "Platform/HIO2/HIO2.h"

#include "Platform/DVD/DVD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The callbacks passed by Open capture nothing, so they count in these variables at namespace
// scope. SetUp clears both before each test.
int s_Received = 0;
int s_Disconnected = 0;

// Gives each test its own temporary output root and an initialised link. The hio2 folder is left
// out on purpose: its presence is what the tests vary, so each creates it when needed.
class HIO2 : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "zqhio2-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        DVDHost_SetOutputRoot(m_Root.c_str());
        ASSERT_TRUE(HIO2Init());
        s_Received = s_Disconnected = 0;
    }
    // The link is reset and the output root cleared before the directory goes. The error_code
    // overload does not throw, so a failed clean-up cannot fail the test.
    void TearDown() override
    {
        HIO2Host_Reset();
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    HIO2Handle Open()
    {
        return HIO2Open(
            HIO2_DEVICE_FOLDER, [](HIO2Handle) { ++s_Received; }, [](HIO2Handle) { ++s_Disconnected; });
    }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller polls. Binary mode keeps line ends as given.
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_Root / "hio2" / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(m_Root / "hio2" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_Root;
};

int s_Devices = 0;
bool CountDevice(HIO2DeviceType type)
{
    // Adds 1 for the folder device and 0 for other types. The count runs on across enumerations,
    // and SetUp does not clear it.
    s_Devices += type == HIO2_DEVICE_FOLDER;
    return true;
}
} // namespace

TEST_F(HIO2, TheFolderIsTheDeviceAndTheProgramNeverMakesIt)
{
    s_Devices = 0;
    ASSERT_TRUE(HIO2EnumDevices(CountDevice));
    EXPECT_EQ(s_Devices, 0);
    EXPECT_EQ(Open(), HIO2_INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs::exists(m_Root / "hio2"));

    // A link in the folder's place leads nowhere.
    fs::create_directory(m_Root / "elsewhere");
    fs::create_directory_symlink(m_Root / "elsewhere", m_Root / "hio2");
    ASSERT_TRUE(HIO2EnumDevices(CountDevice));
    EXPECT_EQ(s_Devices, 0);
    // Removes the link itself, not the directory it points to, which frees the name for a real
    // folder.
    fs::remove(m_Root / "hio2");

    fs::create_directory(m_Root / "hio2");
    ASSERT_TRUE(HIO2EnumDevices(CountDevice));
    EXPECT_EQ(s_Devices, 1);
    // This handle stays open so that the next Open has something to be refused for.
    const HIO2Handle handle = Open();
    EXPECT_NE(handle, HIO2_INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(), HIO2_INVALID_HANDLE_VALUE) << "one handle at a time";
    EXPECT_TRUE(HIO2Close(handle));
}

TEST_F(HIO2, MailsAreEightHexadecimalDigitsAndAreTakenAwayWhenRead)
{
    fs::create_directory(m_Root / "hio2");
    const HIO2Handle handle = Open();
    ASSERT_NE(handle, HIO2_INVALID_HANDLE_VALUE);
    const struct
    {
        const char* What;
        std::string Text;
        bool bMail;
        uint32_t Mail;
    } cases[] = {
        {"digits and a line end", "00020005\n", true, 0x00020005},
        {"capitals, no line end", "0003FFFF", true, 0x0003FFFF},
        {"a Windows line end", "deadbeef\r\n", true, 0xDEADBEEF},
        {"not hexadecimal", "0002000G", false, 0},
        {"too short", "2000", false, 0},
        {"more after the digits", "000200051", false, 0},
        {"empty", "", false, 0},
        {"longer than a mail file", std::string(40, '1'), false, 0},
    };
    for (const auto& c : cases)
    {
        s_Received = 0;
        // Polls with no file present, which also shows that the mail of the previous case is not
        // announced again.
        HIO2Host_Poll();
        EXPECT_EQ(s_Received, 0) << c.What << ": nothing waiting";
        WriteFile("mail.in", c.Text);
        HIO2Host_Poll();
        // The second poll finds the same unread file and must not announce it again. Polling does
        // not judge the content: malformed mails are announced too, and refused when read.
        HIO2Host_Poll();
        EXPECT_EQ(s_Received, 1) << c.What << ": announced once";
        uint32_t mail = 0;
        EXPECT_EQ(HIO2ReadMailbox(handle, &mail), c.bMail) << c.What;
        if (c.bMail)
        {
            EXPECT_EQ(mail, c.Mail) << c.What;
        }
        EXPECT_FALSE(fs::exists(m_Root / "hio2" / "mail.in")) << c.What << ": taken away";
    }
    uint32_t mail = 0;
    EXPECT_FALSE(HIO2ReadMailbox(handle, &mail)) << "nothing left";

    // The outgoing form is fixed: eight digits, zero-padded, in capitals, then a line feed.
    EXPECT_TRUE(HIO2WriteMailbox(handle, 0x0001ABCD));
    EXPECT_EQ(ReadFile("mail.out"), "0001ABCD\n");
    EXPECT_FALSE(fs::exists(m_Root / "hio2" / "mail.out.part"));
}

TEST_F(HIO2, TheSharedMemoryTakesWritesWithinItsSize)
{
    fs::create_directory(m_Root / "hio2");
    const HIO2Handle handle = Open();
    ASSERT_NE(handle, HIO2_INVALID_HANDLE_VALUE);
    const std::vector<char> block(16, 'x');
    EXPECT_TRUE(HIO2Write(handle, 0, "abcdefgh", 8));
    // Overlaps the second half of the first write; the four bytes before it must be kept.
    EXPECT_TRUE(HIO2Write(handle, 4, "WXYZ", 4));
    EXPECT_EQ(ReadFile("shared"), "abcdWXYZ");
    // Ends exactly at the limit and is accepted; the next write starts one byte later and is
    // refused.
    EXPECT_TRUE(HIO2Write(handle, HIO2_SHARED_MEMORY_SIZE - 16, block.data(), 16));
    EXPECT_FALSE(HIO2Write(handle, HIO2_SHARED_MEMORY_SIZE - 15, block.data(), 16));
    // In 32 bits, 0xFFFFFFF0 + 16 wraps to 0, so a bounds check on the plain sum would let this
    // through.
    EXPECT_FALSE(HIO2Write(handle, 0xFFFFFFF0u, block.data(), 16)) << "no wrap past the end";
    EXPECT_EQ(fs::file_size(m_Root / "hio2" / "shared"), HIO2_SHARED_MEMORY_SIZE);
    EXPECT_EQ(s_Disconnected, 0) << "a write refused for its range leaves the link open";
}

TEST_F(HIO2, LinksPlacedInTheFolderAreNotFollowed)
{
    fs::create_directory(m_Root / "hio2");
    // The content is a well-formed mail, so following the link would make the read succeed and the
    // test fail.
    std::ofstream(m_Root / "secret") << "00020005";
    fs::create_symlink(m_Root / "secret", m_Root / "hio2" / "mail.in");
    // The target does not exist yet, so a write through the link would show as a new file.
    fs::create_symlink(m_Root / "target", m_Root / "hio2" / "shared");
    const HIO2Handle handle = Open();
    ASSERT_NE(handle, HIO2_INVALID_HANDLE_VALUE);
    uint32_t mail = 0;
    EXPECT_FALSE(HIO2ReadMailbox(handle, &mail));
    EXPECT_FALSE(HIO2Write(handle, 0, "data", 4));
    EXPECT_FALSE(fs::exists(m_Root / "target")) << "nothing written through the link";
    EXPECT_EQ(s_Disconnected, 1) << "a write the folder cannot take closes the link";
}

TEST_F(HIO2, TakingTheFolderAwayDisconnects)
{
    fs::create_directory(m_Root / "hio2");
    const HIO2Handle handle = Open();
    ASSERT_NE(handle, HIO2_INVALID_HANDLE_VALUE);
    // With the folder still there a poll must not disconnect; this sets the baseline for the
    // removal.
    HIO2Host_Poll();
    EXPECT_EQ(s_Disconnected, 0);
    fs::remove_all(m_Root / "hio2");
    HIO2Host_Poll();
    EXPECT_EQ(s_Disconnected, 1);
    // Writing to the closed handle fails without a second disconnect callback, so the count stays
    // at 1.
    EXPECT_FALSE(HIO2WriteMailbox(handle, 1)) << "the handle is closed";
    EXPECT_EQ(s_Disconnected, 1);
    fs::create_directory(m_Root / "hio2");
    // Opening again needs no new HIO2Init, just the folder.
    EXPECT_NE(Open(), HIO2_INVALID_HANDLE_VALUE) << "the tool came back";
}
