/*
 * Loads small settings files through SCHost_SetSettingsFile and checks what the SCGet functions
 * then return. The tests fix an order of precedence: a value given to SCHost_Set wins over a
 * ZQ_SC_ environment variable, which wins over the file, which wins over the built-in default.
 * SCHost_Reset takes away what SCHost_Set gave, and the values of the layers below show again.
 * These settings outlive a single test, so the fixture clears the environment, the file and the
 * overrides around each one.
 */
#include "Platform/SC/SC.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace
{
class SettingsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time from writing to each other's
        // file.
        m_Path = (std::filesystem::temp_directory_path() / ("zqsc-" + std::to_string(getpid()) + ".txt")).string();
        unsetenv("ZQ_SC_SETTINGS");
        unsetenv("ZQ_SC_LANGUAGE");
        unsetenv("ZQ_SC_SOUNDMODE");
        unsetenv("ZQ_SC_COUNTRY");
    }
    void TearDown() override
    {
        unsetenv("ZQ_SC_LANGUAGE");
        unsetenv("ZQ_SC_COUNTRY");
        // The next test must start from the defaults: VideoSettingsReadByNameOrNumber reads them
        // first, with no reset of its own.
        SCHost_SetSettingsFile(nullptr);
        SCHost_Reset();
        std::filesystem::remove(m_Path);
    }
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // a load follows.
    void WriteSettings(const std::string& text) { std::ofstream(m_Path) << text; }
    std::string m_Path;
};

TEST_F(SettingsTest, DefaultsAreAnEnglishStereoConsoleInTheUnitedKingdom)
{
    SCHost_Reset();
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
    uint8_t code = 0;
    ASSERT_TRUE(SCGetSimpleAddressRegionIdHi(&code));
    EXPECT_EQ(code, 110);
}

TEST_F(SettingsTest, TheFileGivesNamesOrNumbersAndSkipsWhatItCannotRead)
{
    WriteSettings("# console settings\n"
                  "language = German\n"
                  "soundmode=surround   # the living room\n"
                  "country = 136\n"
                  "volume = 11\n"
                  "language = klingon\n"
                  "no equals sign\n");
    SCHost_SetSettingsFile(m_Path.c_str());
    EXPECT_EQ(SCGetLanguage(), SC_LANG_GERMAN);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_SURROUND);
    uint8_t code = 0;
    ASSERT_TRUE(SCGetSimpleAddressRegionIdHi(&code));
    EXPECT_EQ(code, 136);

    // A load starts over from the defaults: 256 is refused as a sound mode, and stereo comes back
    // rather than the first file's surround.
    WriteSettings("language = 42\ncountry = unknown\nsoundmode = 256\n");
    SCHost_SetSettingsFile(m_Path.c_str());
    EXPECT_EQ(SCGetLanguage(), 42); // passed on as given, for the engine to judge
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
    EXPECT_FALSE(SCGetSimpleAddressRegionIdHi(&code));
}

TEST_F(SettingsTest, TheEnvironmentOverridesTheFileAndTestsOverrideBoth)
{
    WriteSettings("language = french\ncountry = 49\n");
    setenv("ZQ_SC_LANGUAGE", "italian", 1);
    SCHost_SetSettingsFile(m_Path.c_str());
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ITALIAN);
    uint8_t code = 0;
    ASSERT_TRUE(SCGetSimpleAddressRegionIdHi(&code));
    EXPECT_EQ(code, 49);

    EXPECT_TRUE(SCHost_Set("language", "dutch"));
    // A refused name or key returns false and leaves the earlier value, so Dutch still stands
    // below.
    EXPECT_FALSE(SCHost_Set("language", "martian"));
    EXPECT_FALSE(SCHost_Set("colour", "1"));
    EXPECT_EQ(SCGetLanguage(), SC_LANG_DUTCH);
    SCHost_Reset();
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ITALIAN);
}

TEST_F(SettingsTest, AMissingFileLeavesTheDefaults)
{
    SCHost_SetSettingsFile("/nonexistent/settings.txt");
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ENGLISH);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
}
} // namespace

namespace
{
TEST_F(SettingsTest, VideoSettingsReadByNameOrNumber)
{
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetProgressiveMode(), 0);
    EXPECT_EQ(SCGetEuRgb60Mode(), 0);
    WriteSettings("aspect = 16:9\nprogressive = on\neurgb60 = 1\n");
    SCHost_SetSettingsFile(m_Path.c_str());
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetProgressiveMode(), 1);
    EXPECT_EQ(SCGetEuRgb60Mode(), 1);
    EXPECT_TRUE(SCHost_Set("aspect", "normal"));
    EXPECT_FALSE(SCHost_Set("progressive", "maybe"));
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(SCGetProgressiveMode(), 1);
    SCHost_Reset();
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
}
} // namespace
