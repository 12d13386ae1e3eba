/*
 * Answers queries for system settings from one cached set, built on first use. LoadLocked builds
 * it in layers, each replacing the one before: defaults, the settings file, three environment
 * variables, then values set by the host program. Getters take a copy through Current, while the
 * SCHost_ functions change a source and rebuild the cache at once. One mutex covers the cache and
 * its sources.
 */
#include "Platform/SC/SC.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace
{
// The initial values are the defaults: each load starts from a fresh tSettings, and whatever no
// source sets keeps them.
struct tSettings
{
    int32_t language = SC_LANG_ENGLISH;
    int32_t soundMode = SC_SOUND_MODE_STEREO;
    int32_t country = 110; // -1: the console cannot tell
    int32_t aspect = SC_ASPECT_RATIO_4x3;
    int32_t progressive = 0;
    int32_t euRgb60 = 0;
};

// Must cover every index KeyIndex returns, 0 to 5, as s_Overridden is indexed by it.
constexpr int kKeyCount = 6;

struct tName
{
    const char* name;
    int32_t value;
};

// Names in these tables must be lower case: ParseValue lowers the text before comparing, so a
// capital here would never match.
const tName kLanguages[] = {{"japanese", 0}, {"english", 1}, {"german", 2},   {"french", 3},   {"spanish", 4},
                            {"italian", 5},  {"dutch", 6},   {"schinese", 7}, {"tchinese", 8}, {"korean", 9}};
const tName kSoundModes[] = {{"mono", 0}, {"stereo", 1}, {"surround", 2}};
// The name is the only way to get -1, because ParseValue accepts digits but no minus sign.
const tName kCountries[] = {{"unknown", -1}};
const tName kAspects[] = {{"4:3", 0}, {"normal", 0}, {"16:9", 1}, {"wide", 1}};
const tName kSwitches[] = {{"off", 0}, {"on", 1}};

std::mutex s_Mutex;
bool s_Loaded = false;
std::string s_File;
// True while the path came from SCHost_SetSettingsFile; the environment is then not asked for one.
bool s_FileSet = false;
tSettings s_Settings;
// An entry counts only where s_Overridden is true for its index.
tSettings s_Overrides;
bool s_Overridden[kKeyCount] = {};

std::string Trim(const std::string& text)
{
    // Text of nothing but white space gives an empty string. The casts matter because isspace is
    // undefined for negative char values.
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A number 0 to 255 or one of the names.
bool ParseValue(const std::string& text, const tName* names, size_t count, int32_t& value)
{
    const std::string lower = Lower(Trim(text));
    for (size_t i = 0; i < count; ++i)
        if (lower == names[i].name)
        {
            value = names[i].value;
            return true;
        }
    // At most three digits, so atoi cannot overflow: "007" gives 7, "1000" stops here and "300" at
    // the next test. On each failure `value` keeps what it held.
    if (lower.empty() || lower.size() > 3 || lower.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::atoi(lower.c_str());
    if (number > 255)
        return false;
    value = number;
    return true;
}

// 0 language, 1 sound mode, 2 country, 3 aspect, 4 progressive, 5 eurgb60; -1 for another key.
int KeyIndex(const std::string& key)
{
    const std::string lower = Lower(Trim(key));
    if (lower == "language")
        return 0;
    if (lower == "soundmode")
        return 1;
    if (lower == "country")
        return 2;
    if (lower == "aspect")
        return 3;
    if (lower == "progressive")
        return 4;
    if (lower == "eurgb60")
        return 5;
    return -1;
}

// Parses the text into the field for a KeyIndex result. An unknown key's -1 ends in the default
// case, so callers can pass it on unchecked, and a refused value leaves the field as it was.
bool Apply(tSettings& settings, int index, const std::string& text)
{
    switch (index)
    {
    case 0:
        return ParseValue(text, kLanguages, std::size(kLanguages), settings.language);
    case 1:
        return ParseValue(text, kSoundModes, std::size(kSoundModes), settings.soundMode);
    case 2:
        return ParseValue(text, kCountries, std::size(kCountries), settings.country);
    case 3:
        return ParseValue(text, kAspects, std::size(kAspects), settings.aspect);
    case 4:
        return ParseValue(text, kSwitches, std::size(kSwitches), settings.progressive);
    case 5:
        return ParseValue(text, kSwitches, std::size(kSwitches), settings.euRgb60);
    default:
        return false;
    }
}

void ReadFile(const std::string& path, tSettings& settings)
{
    std::ifstream in(path);
    if (!in)
    {
        std::fprintf(stderr, "SC: cannot read the settings file '%s'; using defaults\n", path.c_str());
        return;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        // Counts blank and comment lines too, so the number in a message matches the file.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (Trim(line).empty())
            continue;
        const size_t equals = line.find('=');
        // For "Language = German # note" the comment is already cut, the key gives index 0 and the
        // value 2. A line that fails is reported and skipped, and if a key appears twice the later
        // valid line wins.
        if (equals == std::string::npos || !Apply(settings, KeyIndex(line.substr(0, equals)), line.substr(equals + 1)))
            std::fprintf(stderr, "SC: %s(%d): setting not understood: %s\n", path.c_str(), number, line.c_str());
    }
}

// The caller holds s_Mutex. Everything is rebuilt from the defaults, so a value whose source has
// gone does not linger.
void LoadLocked()
{
    s_Settings = tSettings();
    if (!s_FileSet)
    {
        const char* env = std::getenv("ZQ_SC_SETTINGS");
        s_File = env ? env : "";
    }
    if (!s_File.empty())
        ReadFile(s_File, s_Settings);
    // The order must match KeyIndex 0 to 2, because the loop index is passed to Apply as the key.
    const char* const variables[] = {"ZQ_SC_LANGUAGE", "ZQ_SC_SOUNDMODE", "ZQ_SC_COUNTRY"};
    for (int i = 0; i < 3; ++i)
        if (const char* value = std::getenv(variables[i]))
            if (!Apply(s_Settings, i, value))
                std::fprintf(stderr, "SC: %s not understood: %s\n", variables[i], value);
    // Overrides are copied last so that they win over the file and the environment.
    if (s_Overridden[0])
        s_Settings.language = s_Overrides.language;
    if (s_Overridden[1])
        s_Settings.soundMode = s_Overrides.soundMode;
    if (s_Overridden[2])
        s_Settings.country = s_Overrides.country;
    if (s_Overridden[3])
        s_Settings.aspect = s_Overrides.aspect;
    if (s_Overridden[4])
        s_Settings.progressive = s_Overrides.progressive;
    if (s_Overridden[5])
        s_Settings.euRgb60 = s_Overrides.euRgb60;
    s_Loaded = true;
}

// Returns a copy made under the lock, so a getter can read it while another thread reloads.
tSettings Current()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_Loaded)
        LoadLocked();
    return s_Settings;
}
} // namespace

uint8_t SCGetLanguage()
{
    return static_cast<uint8_t>(Current().language);
}

uint8_t SCGetSoundMode()
{
    return static_cast<uint8_t>(Current().soundMode);
}

bool SCGetSimpleAddressRegionIdHi(uint8_t* code)
{
    const int32_t country = Current().country;
    // With an unknown country the caller's byte is not written.
    if (country < 0)
        return false;
    *code = static_cast<uint8_t>(country);
    return true;
}

uint8_t SCGetAspectRatio()
{
    return static_cast<uint8_t>(Current().aspect);
}

uint8_t SCGetProgressiveMode()
{
    return static_cast<uint8_t>(Current().progressive);
}

uint8_t SCGetEuRgb60Mode()
{
    return static_cast<uint8_t>(Current().euRgb60);
}

void SCHost_SetSettingsFile(const char* path)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // A null path hands the choice back to the environment variable; an empty one means no file at
    // all.
    s_FileSet = path != nullptr;
    s_File = path ? path : "";
    LoadLocked();
}

bool SCHost_Set(const char* key, const char* value)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    const int index = key && value ? KeyIndex(key) : -1;
    // A null key or value is treated as an unknown key. A refused value returns before the flag is
    // set, so an earlier override stays in force.
    if (index < 0 || !Apply(s_Overrides, index, value))
        return false;
    s_Overridden[index] = true;
    LoadLocked();
    return true;
}

void SCHost_Reset()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    for (bool& overridden : s_Overridden)
        overridden = false;
    // Only the overrides are dropped. A path set by the host stays, and the reload reads that file
    // and the environment again.
    s_Overrides = tSettings();
    LoadLocked();
}
