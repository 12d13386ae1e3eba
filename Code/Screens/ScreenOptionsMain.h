// The options screen "Main/Options_Main": the game's option switches and the audio lag knob. It owns the option flag
// word, which it keeps in a save chunk of its own (40, "Options": one big-endian word), and writes the lag into the
// first player profile, where the singing layer reads it. The screen's controls work on copies in its data store;
// the flags change only when the screen closes, and the close asks for a forced save when anything that is saved
// changed.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenOptionsMain
{
  public:
    static constexpr int32_t VAR_PICTOGRAMSSTRING = MLDS_ID("PicS");
    static constexpr int32_t VAR_LYRICS = MLDS_ID("Lyri");
    static constexpr int32_t VAR_PICTOGRAMS = MLDS_ID("Pict");
    static constexpr int32_t VAR_VIBRATE = MLDS_ID("Vibr");
    static constexpr int32_t VAR_ALLOWCHEATS = MLDS_ID("Allo");
    static constexpr int32_t VAR_LAGVALUE = MLDS_ID("LagV");

    enum : uint32_t
    {
        OPTION_LYRICS = 1u << 0,
        OPTION_PICTOGRAMS = 1u << 1,
        OPTION_VIBRATE = 1u << 2,
        OPTION_ALLOWCHEATS = 1u << 3,
        OPTION_SCROLLING = 1u << 4,
    };
    // Before any save is loaded.
    static constexpr uint32_t INITIAL_FLAGS = 0xFFFFFFFFu;
    // The word of a new save: every bit set but lyrics, vibrate, cheats and scrolling.
    static constexpr uint32_t DEFAULT_FLAGS =
        INITIAL_FLAGS & ~(OPTION_LYRICS | OPTION_VIBRATE | OPTION_ALLOWCHEATS | OPTION_SCROLLING);
    static constexpr long MAX_LAG = 500;
    // A lag moved by dragging this much or more (ms) is saved; a move with the direction buttons always is.
    static constexpr float LAG_SAVE_THRESHOLD = 4.0f;

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Options_Main";
    static constexpr const char* LAG_KNOB_NAME = "//menulib/main/options_main/lagknob";
    static constexpr const char* DS_NAME = "//Menulib/Main/OptionsMain/OptionsMainDS";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // The save chunk, registered by the start-up before the save image is laid out.
    static void RegisterSaveChunk();
    static void ResetData(void* pUser);
    static void SaveData(void* pData, unsigned long Size, void* pUser);
    static bool LoadData(const void* pData, unsigned long Size, void* pUser);

    static bool GetLyrics() { return (m_OptionFlags & OPTION_LYRICS) != 0; }
    static bool GetPictoGrams() { return (m_OptionFlags & OPTION_PICTOGRAMS) != 0; }
    static bool GetVibrate() { return (m_OptionFlags & OPTION_VIBRATE) != 0; }
    static bool GetAllowCheats() { return (m_OptionFlags & OPTION_ALLOWCHEATS) != 0; }
    static void SetLyrics(bool On) { SetFlag(OPTION_LYRICS, On); }
    static void SetPictoGrams(bool On) { SetFlag(OPTION_PICTOGRAMS, On); }
    static void SetVibrate(bool On) { SetFlag(OPTION_VIBRATE, On); }
    static void SetAllowCheats(bool On) { SetFlag(OPTION_ALLOWCHEATS, On); }
    static void SetScrolling(bool On) { SetFlag(OPTION_SCROLLING, On); }
    // The scrolling singing display is not offered: always false, whatever the word says.
    static bool GetScrollingOn() { return false; }
    static uint32_t GetOptionFlags() { return m_OptionFlags; }

    // "PictogramsString": "option_on" or "option_off" after "Pictograms".
    static void UpdateText();

    // The knob's select function: with the user's held buttons, select starts a drag, left and right move it.
    static void LagSlider(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // Flips "Pictograms".
    static void ToggleFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);

    static void* OptionsMainOpen(tMLScreen* pScreen, long Param, void*, void*);
    static void* OptionsMainClose(tMLScreen* pScreen, long Param, void*, void*);
    static void* OptionsMainPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* OptionsMainGainFocus(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tMLDS* GetDataStore() { return m_pOptionsMainDS; }
    static tMLBaseControl* GetLagControl() { return m_pLagCtrl; }

  private:
    static void SetFlag(uint32_t Bit, bool On) { m_OptionFlags = On ? (m_OptionFlags | Bit) : (m_OptionFlags & ~Bit); }

    static uint32_t m_OptionFlags;
    static tMLScreen* m_pScreen;
    static tMLBaseControl* m_pLagCtrl;
    static tMLDS* m_pOptionsMainDS;
    static uint32_t m_OptionsAtOpen;
    static float m_LagValueAtOpen;
    static bool m_bLagMoved;
    // Where the knob was when the lag was last taken from it (or it was placed at the lag).
    static short m_LagKnobX;
};
