// Host implementation of the console-settings calls the engine makes: language, sound mode, country code and the
// video settings (aspect ratio, progressive output, the 60 Hz mode of PAL consoles).
//
// Settings come from, in increasing precedence: the defaults (English, stereo, country code 110, the United
// Kingdom), a settings file (environment variable ZQ_SC_SETTINGS, or the program option --settings FILE), the
// environment variables ZQ_SC_LANGUAGE, ZQ_SC_SOUNDMODE and ZQ_SC_COUNTRY, and SCHost_Set. The file holds lines
// "key = value" for the keys language, soundmode, country, aspect, progressive and eurgb60; '#' starts a comment.
// Values are numbers or names:
//   language  japanese 0, english 1, german 2, french 3, spanish 4, italian 5, dutch 6, schinese 7, tchinese 8,
//             korean 9
//   soundmode mono 0, stereo 1, surround 2
//   country   the console's country code (0 to 255), or "unknown" when the console cannot tell
//   aspect    4:3 or normal 0 (default), 16:9 or wide 1
//   progressive, eurgb60   off 0 (default), on 1
// A value that is neither is ignored with a message. Numbers are passed on as given, so a setting the engine
// does not know can be tested.
#pragma once

#include <cstdint>

constexpr uint8_t SC_LANG_JAPANESE = 0;
constexpr uint8_t SC_LANG_ENGLISH = 1;
constexpr uint8_t SC_LANG_GERMAN = 2;
constexpr uint8_t SC_LANG_FRENCH = 3;
constexpr uint8_t SC_LANG_SPANISH = 4;
constexpr uint8_t SC_LANG_ITALIAN = 5;
constexpr uint8_t SC_LANG_DUTCH = 6;
constexpr uint8_t SC_LANG_SIMP_CHINESE = 7;
constexpr uint8_t SC_LANG_TRAD_CHINESE = 8;
constexpr uint8_t SC_LANG_KOREAN = 9;

constexpr uint8_t SC_SOUND_MODE_MONO = 0;
constexpr uint8_t SC_SOUND_MODE_STEREO = 1;
constexpr uint8_t SC_SOUND_MODE_SURROUND = 2;

uint8_t SCGetLanguage();
uint8_t SCGetSoundMode();
// The country code of the console's address setting; false when the console cannot tell.
bool SCGetSimpleAddressRegionIdHi(uint8_t* code);

constexpr uint8_t SC_ASPECT_RATIO_4x3 = 0;
constexpr uint8_t SC_ASPECT_RATIO_16x9 = 1;
uint8_t SCGetAspectRatio();
// 1 when the player chose progressive output.
uint8_t SCGetProgressiveMode();
// 1 when a PAL console is set to its 60 Hz (EURGB60) mode.
uint8_t SCGetEuRgb60Mode();

// ---- Host only -------------------------------------------------------------------------------------------------
// Names the settings file (null: ZQ_SC_SETTINGS or none) and reads the settings again.
void SCHost_SetSettingsFile(const char* path);
// Overrides one setting (any key of the file) with a value in the file's form; false when the
// key or value is not understood. Overrides last until SCHost_Reset.
bool SCHost_Set(const char* key, const char* value);
// Drops the overrides and reads the settings again.
void SCHost_Reset();
