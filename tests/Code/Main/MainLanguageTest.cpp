// The developer settings file "local.ini" and the language: which text tables a console's language and territory
// get, with local.ini's overrides, and the fallbacks. The data root holds the game's English and French tables,
// compiled from their sources as the build compiles them. The release build reads no local.ini.
#include "Code/Main/Main.h"
#include "Code/Main/MainWii.h"
#include "MenuLib/MLScreen.h"
#include "Platform/SC/SC.h"
#include "tests/support/GameTextTables.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQText/ZQFontEncode.h"
#include "ZQText/ZQText.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Codes of the console's country: one in Europe, one in the Americas.
constexpr const char* kUnitedKingdom = "110";
constexpr const char* kUnitedStates = "49";

class MainLanguageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // English for both territories, French for both; no German, Spanish or Italian tables.
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB", "enUS"}));
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "fr", {"fr", "frCA"}));
    }
    void TearDown() override
    {
        SCHost_Reset();
        MSSys_InitialiseLanguage();
        ZQSys_SetLocality(ZQSYS_DEFAULTLOCALITY);
    }

    // The console's settings, then local.ini (none when null), then the game's language set-up.
    void StartGame(const char* language, const char* country, const char* localIni)
    {
        ASSERT_TRUE(SCHost_Set("language", language));
        ASSERT_TRUE(SCHost_Set("country", country));
        MSSys_InitialiseLanguage();
        ZQSys_SetLocality(ZQSYS_DEFAULTLOCALITY);
        if (localIni != nullptr)
            m_Root.Write("local.ini", localIni);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
    }

    tTempDataRoot m_Root;
    tAssertCapture m_Asserts;
};

struct tLanguageCase
{
    const char* name;
    const char* language; // the console's
    const char* country;
    const char* localIni;
    const char* prefix; // the tables loaded
    tZQSysLocality locality;
    const char* sing; // the front-end text of "Sing"
};

TEST_F(MainLanguageTest, EachConsoleGetsTheTablesItsTerritoryOffers)
{
    const tLanguageCase cases[] = {
        {"English in Europe", "english", kUnitedKingdom, nullptr, "enGB", ZQSYS_GB, "Sing"},
        {"English in the Americas", "english", kUnitedStates, nullptr, "enUS", ZQSYS_US, "Sing"},
        {"French in Europe", "french", kUnitedKingdom, nullptr, "fr", ZQSYS_GB, "Chanter"},
        {"French in the Americas", "french", kUnitedStates, nullptr, "frCA", ZQSYS_CA, "Chanter"},
        // German is not offered in the Americas.
        {"German in the Americas", "german", kUnitedStates, nullptr, "enUS", ZQSYS_US, "Sing"},
        // Dutch is offered nowhere.
        {"Dutch in Europe", "dutch", kUnitedKingdom, nullptr, "enGB", ZQSYS_GB, "Sing"},
        // Without local.ini's section, or with an empty one, the console decides.
        {"another section", "french", kUnitedKingdom, "[Other]\nLanguage = 0\n", "fr", ZQSYS_GB, "Chanter"},
        {"an empty local.ini", "french", kUnitedKingdom, "", "fr", ZQSYS_GB, "Chanter"},
#if ZQ_DEVTOOLS
        // local.ini's language wins; the locality always comes from the territory.
        {"French from local.ini", "english", kUnitedKingdom, "[Local]\nLanguage = 2\n", "fr", ZQSYS_GB, "Chanter"},
        // French through local.ini on an English console of the Americas is French of the United States, which is
        // not offered: English of the Americas. local.ini's locality is recomputed too.
        {"French from local.ini in the Americas", "english", kUnitedStates, "[Local]\nLanguage = 2\nLocality = 2\n",
         "enUS", ZQSYS_US, "Sing"},
#else
        // The release build reads no local.ini.
        {"local.ini ignored", "english", kUnitedKingdom, "[Local]\nLanguage = 2\n", "enGB", ZQSYS_GB, "Sing"},
#endif
    };
    for (const tLanguageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartGame(c.language, c.country, c.localIni);
        tMain& main = tMain::Get();
        ASSERT_NE(main.GetLangPrefix(), nullptr);
        EXPECT_STREQ(main.GetLangPrefix(), c.prefix);
        EXPECT_EQ(main.GetLocality(), c.locality);
        EXPECT_EQ(ZQSys_GetLocality(), c.locality);
        ASSERT_NE(main.GetMainText(), nullptr);
        EXPECT_STREQ(main.GetMainText()->MessageLookUp("Sing"), c.sing);
        EXPECT_EQ(tMLScreen::GetMainText(), main.GetMainText()) << "the screens read the same table";
        EXPECT_EQ(tMLScreen::GetTRCText(), main.GetTRCText());
        EXPECT_NE(main.GetCreditsText(), nullptr);
        EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages().front();
    }
}

// German is offered in Europe, but the demo data has no German tables: the game says so and falls back to English
// rather than showing every text as its ID.
TEST_F(MainLanguageTest, ALanguageWithoutItsTablesFallsBackToEnglish)
{
    StartGame("german", kUnitedKingdom, nullptr);
#if ZQ_DEVTOOLS
    EXPECT_TRUE(m_Asserts.Saw("Text table 'text/frontend/de.dat' of the language 'de' is missing"));
#endif
    EXPECT_STREQ(tMain::Get().GetLangPrefix(), "enGB");
    EXPECT_EQ(tMain::Get().GetLanguage(), ZQSYS_ENGLISH);
    EXPECT_STREQ(tMain::Get().GetMainText()->MessageLookUp("Back"), "Back");
}

TEST_F(MainLanguageTest, SetLanguageRefusesALanguageTheTerritoryDoesNotOfferAndKeepsTheTables)
{
    StartGame("english", kUnitedStates, nullptr);
    tZQText* pBefore = tMain::Get().GetMainText();
    for (tZQSysLanguage language : {ZQSYS_ITALIAN, ZQSYS_GERMAN, ZQSYS_FRENCH})
    {
        EXPECT_FALSE(tMain::Get().SetLanguage(language)) << language;
        EXPECT_EQ(tMain::Get().GetMainText(), pBefore);
        EXPECT_STREQ(tMain::Get().GetLangPrefix(), "enUS");
        EXPECT_EQ(tMain::Get().GetLanguage(), ZQSYS_ENGLISH);
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
    // In Canada (a French console there) French is offered.
    StartGame("french", kUnitedStates, nullptr);
    EXPECT_STREQ(tMain::Get().GetLangPrefix(), "frCA");
}

// The intro content (the strap reminder, the intro list) comes in more languages than the text tables: a console
// gets its own language's where there is one, whatever text tables it ends up with.
TEST_F(MainLanguageTest, TheIntroLanguageIsTheConsolesWhereIntrosExist)
{
    const struct
    {
        const char* language;
        const char* country;
        const char* intro;
        const char* text;
    } cases[] = {
        {"dutch", kUnitedKingdom, "nl", "enGB"},    {"german", kUnitedStates, "de", "enUS"},
        {"english", kUnitedStates, "enUS", "enUS"}, {"french", kUnitedStates, "frCA", "frCA"},
        {"spanish", kUnitedStates, "esUS", "enUS"}, {"italian", kUnitedKingdom, "it", "enGB"},
        {"english", kUnitedKingdom, "enGB", "enGB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.language) + " " + c.country);
        StartGame(c.language, c.country, nullptr);
        EXPECT_FALSE(tMain::Get().GetFirstIntroScreen()) << "the demo data has no strap reminder";
        EXPECT_STREQ(tMain::GetLangLocalAbbrv(), c.intro);
        EXPECT_STREQ(tMain::Get().GetLangPrefix(), c.text);
    }
}

// The settings local.ini gives, and the defaults it leaves.
TEST_F(MainLanguageTest, LocalIniSetsTheDeveloperSettings)
{
    StartGame("english", kUnitedKingdom,
              "[Local]\nSkipLogos = 1\nSkipProfile = yes\nSkipMiiSelect = 0\nNumPlayers = 3\nDifficulty = 2\n");
    tMain& main = tMain::Get();
#if ZQ_DEVTOOLS
    EXPECT_TRUE(main.GetSkipLogos());
    EXPECT_TRUE(main.GetSkipProfile());
    EXPECT_FALSE(main.GetSkipMiiSelect());
    EXPECT_EQ(main.GetIniNumPlayers(), 3);
    EXPECT_EQ(main.GetIniDifficulty(), 2);
#else
    EXPECT_FALSE(main.GetSkipLogos());
    EXPECT_EQ(main.GetIniNumPlayers(), -1);
#endif
    // Without the file every setting is back at its default.
    std::remove((m_Root.Path() + "/local.ini").c_str());
    DVDHost_RescanDataRoot();
    main.LoadLocalIni();
    EXPECT_FALSE(main.GetSkipLogos());
    EXPECT_FALSE(main.GetSkipProfile());
    EXPECT_EQ(main.GetIniNumPlayers(), -1);
    EXPECT_EQ(main.GetIniDifficulty(), -1);
    EXPECT_EQ(main.GetLanguage(), ZQSYS_ENGLISH);
}

#if ZQ_DEVTOOLS
struct tRefusedCase
{
    const char* ini;
    const char* report;
};

// A warning level outside 0 to 3, or a language the engine does not know, is refused with a report and not
// applied: the assertions go on being reported, and the console's language stays.
TEST_F(MainLanguageTest, OutOfRangeValuesAreRefusedWithAReport)
{
    const tRefusedCase cases[] = {
        {"[Local]\nWarningLevel = 7\n", "Invalid warning level specified in local.ini. Must be a value from 0 to 3"},
        {"[Local]\nWarningLevel = -1\n", "Invalid warning level specified in local.ini. Must be a value from 0 to 3"},
        {"[Local]\nLanguage = 99\n", "Invalid language 99 specified in local.ini. Must be a value from 0 to 10"},
        {"[Local]\nLanguage = -2\n", "Invalid language -2 specified in local.ini. Must be a value from 0 to 10"},
    };
    for (const tRefusedCase& c : cases)
    {
        SCOPED_TRACE(c.ini);
        m_Asserts.Clear();
        StartGame("french", kUnitedKingdom, c.ini);
        EXPECT_TRUE(m_Asserts.Saw(c.report));
        EXPECT_STREQ(tMain::Get().GetLangPrefix(), "fr");
        m_Asserts.Clear();
        tMain::Get().RenableCursor();
        tMain::Get().RenableCursor();
        tMain::Get().DissableCursor();
        tMain::Get().DissableCursor();
        EXPECT_TRUE(m_Asserts.Saw("Cursor enabled too many times!")) << "still reported";
    }
}

TEST_F(MainLanguageTest, AWarningLevelInRangeIsApplied)
{
    StartGame("english", kUnitedKingdom, "[Local]\nWarningLevel = 0\n");
    tMain::Get().RenableCursor();
    tMain::Get().RenableCursor();
    tMain::Get().DissableCursor();
    tMain::Get().DissableCursor();
    EXPECT_TRUE(m_Asserts.Messages().empty()) << "warnings off";
}
#endif

// ---- the disc-error messages ----

std::string Decoded(const char* pEngineText)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pEngineText);
    while (uint32_t c = ZQFont_DecodeChar(&p))
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct tDiscCase
{
    tZQSysLanguage language;
    tZQSysTerritory territory;
    const char* insert;
    const char* cannotReadStart;
    const char* fatalStart;
};

TEST(DiscMessages, EachLanguageAndTerritoryGetsItsOwnTable)
{
    const tDiscCase cases[] = {
        {ZQSYS_ENGLISH, ZQSYS_AMERICA, "Please insert the Quendra disc.", "The disc could not be read.\nRefer",
         "An error has occurred.\n\nPress the Eject Button"},
        {ZQSYS_ENGLISH, ZQSYS_EUROPE, "Please insert the Quendra disc.", "The disc could not be read.\nRefer",
         "An error has occurred.\n\nPress the EJECT Button"},
        {ZQSYS_FRENCH, ZQSYS_AMERICA, "Veuillez insérer le disque Quendra.",
         "Impossible de lire le disque.\nVeuillez vous référer au mode d'emploi de la Wii", "Une erreur est survenue."},
        {ZQSYS_FRENCH, ZQSYS_EUROPE, "Veuillez insérer le disque Quendra.",
         "Impossible de lire le disque.\nVeuillez vous référer au mode d'emploi Wii", "Une erreur est survenue."},
        {ZQSYS_SPANISH, ZQSYS_AMERICA, "Por favor, inserta el disco Quendra.", "No se puede leer el disco.",
         "Ocurrió un Error."},
        {ZQSYS_SPANISH, ZQSYS_EUROPE, "Inserta el disco de Quendra.", "No se puede leer el disco.",
         "Se ha producido un error."},
        {ZQSYS_GERMAN, ZQSYS_AMERICA, "Bitte schiebe die Quendra-Disc ein.", "Diese Disc kann nicht gelesen werden.",
         "Ein Fehler ist aufgetreten.\n\nDrücke den Ausgabeknopf"},
        {ZQSYS_ITALIAN, ZQSYS_EUROPE, "Inserisci il disco di Quendra.", "Impossibile leggere il disco.",
         "Si è verificato un errore."},
        // Any other language reads English.
        {ZQSYS_DUTCH, ZQSYS_EUROPE, "Please insert the Quendra disc.", "The disc could not be read.",
         "An error has occurred.\n\nPress the EJECT Button"},
        {ZQSYS_JAPANESE, ZQSYS_JAPAN, "Please insert the Quendra disc.", "The disc could not be read.",
         "An error has occurred.\n\nPress the EJECT Button"},
    };
    for (const tDiscCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.language) + "/" + std::to_string(c.territory));
        const char** ppTable = tMainWii::GetDiskErrorMessages(c.language, c.territory);
        ASSERT_NE(ppTable, nullptr);
        EXPECT_EQ(Decoded(ppTable[0]), c.insert);
        EXPECT_EQ(Decoded(ppTable[1]), c.insert) << "a wrong disc asks for the disc too";
        EXPECT_EQ(Decoded(ppTable[2]).rfind(c.cannotReadStart, 0), 0u) << Decoded(ppTable[2]);
        EXPECT_EQ(Decoded(ppTable[3]).rfind(c.fatalStart, 0), 0u) << Decoded(ppTable[3]);
    }
}

// The screen's messages are the console language's from the platform start on.
TEST(DiscMessages, ThePlatformStartHandsTheConsolesTableToTheScreen)
{
    ASSERT_TRUE(SCHost_Set("language", "italian"));
    MSSys_InitialiseLanguage();
    tMainWii::Initialise();
    EXPECT_EQ(Decoded(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_NO_DISK)), "Inserisci il disco di Quendra.");
    EXPECT_EQ(Decoded(MSScreen_GetDriveStatusErrorMessage(DVD_STATE_RETRY)).rfind("Impossibile leggere", 0), 0u);
    SCHost_Reset();
    MSSys_InitialiseLanguage();
}
} // namespace
