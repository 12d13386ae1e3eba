// The credits screen "//menulib/main/credits": the game's credits as a table of one- and two-column rows that
// scrolls by itself from top to bottom and leaves when the bottom is reached or a button is let go.
//
// The rows come from "credits.txt", read once at start-up: UTF-16 little-endian after a byte-order unit, one entry
// a line (CR, LF, CR LF or a 0 unit end a line). "h1." to "h8." start a heading of that level (spaces after the
// prefix skipped); ":key:" takes the text of the key from the credits text table. Two plain lines in a row share a
// row (left and right column); a heading always stands alone, and so does a plain line next to one.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tMLStyle;
class tZQText;

class tScreenCredits
{
  public:
    class tScreenCreditsDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_TEXT = 1;
        static constexpr int32_t VAR_TEXT2 = 2;

        explicit tScreenCreditsDS(const char* pName);
        ~tScreenCreditsDS() override;
        void SetIndex(long SubIndex, tMLTableR* pRowCtrl) override;
        long GetNumIndices(long) override;
    };

    static constexpr const char* SCREEN_NAME = "//menulib/main/credits";
    static constexpr const char* SCROLL_NAME = "//menulib/main/credits/scrollme";
    static constexpr float SCROLL_SPEED = 0.075f;
    static constexpr float SCROLL_ACCELERATION = 0.01f;
    // Room for a message key; a longer key is cut.
    static constexpr long KEY_SIZE = 64;
    static constexpr long NUM_STYLES = 10;

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // Reads the credits file through the file layer; a file that cannot be read leaves no rows.
    static void Load(const char* pPath);
    // Builds the rows from the file's bytes (Size of them), keys looked up in pTable (null: a key shows itself).
    // Whatever was read before is dropped. Nothing is kept of pData.
    static void Parse(const uint8_t* pData, long Size, const tZQText* pTable);
    // Drops the rows and the text.
    static void Release();

    static long GetNumRows() { return m_NumLines; }
    // The texts of a row's entries (the second "" for a one-entry row) and the style of its first entry: 0 for
    // plain, 1 to 8 for a heading's level. Out of range: "" and 0.
    static const char* GetText(long Row);
    static const char* GetText2(long Row);
    static long GetStyle(long Row);
    static bool HasSecondEntry(long Row);

    static void StartStop(bool Start);
    static bool IsReadyToScroll() { return m_ReadyToScroll; }

    static void* OpenScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* CloseScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* LoseFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* GainFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* PostOpenScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* PostRender(tMLScreen* pScreen, long Param, void*, void*);
    static void* PostReadInput(tMLScreen* pScreen, long Param, void*, void*);

  private:
    static tScreenCreditsDS* m_pDS;
    // Offsets into m_pCreditsZQText of each row's entries: a style byte, the text in the font's encoding and a 0.
    // The second entry's offset is -1 for a one-entry row.
    static int32_t* m_ppLines;
    static int32_t* m_ppLines2;
    static long m_NumLines;
    static uint8_t* m_pCreditsZQText;
    static long m_TextSize;
    static tMLStyle* m_pStyles[NUM_STYLES];
    static tMLBaseControl* m_pScroll;
    static bool m_ReadyToScroll;
    static bool m_QuitButtonPressed;
    static bool m_HomeMenuPaused;
};
