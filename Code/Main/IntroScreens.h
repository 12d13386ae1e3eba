// The intro screens shown while start-up loads in the background: full-screen pictures and movies listed in
// "Startup/<language>.txt", each faded in and out, skippable with the buttons its line names once it has been fully
// visible for a second, movies played while the background loading waits, and groups of entries repeated.
//
// The list: a first line with the number of entries N, then N lines "path,display ms,skip buttons[,fade-in colour
// (hex RRGGBBAA),fade-out colour,repeat]"; a display time of 0 makes the entry a movie; skip buttons 255 stand for
// every button but the one on action bit 8. A list that breaks these rules is refused with a report naming the file
// and the line, and no intro screens are shown.
#pragma once

#include <cstdint>

class tZQBitmap;
class tLMFile;

class tStartUp
{
  public:
    static constexpr long PATH_SIZE = 128;
    // Skip buttons 255 in a list.
    static constexpr unsigned long ALL_BUTTONS_BUT_8 = ~(1ul << 8) & 0xFFFFFFFFul;
    // A picture may be skipped once it has been fully visible this long.
    static constexpr unsigned long SKIP_AFTER_MS = 1000;
    static constexpr unsigned long FADE_MS = 500;

    struct tScreen
    {
        char m_pName[PATH_SIZE];
        unsigned long m_Buttons;
        unsigned long m_Length;
        unsigned long m_Start;
        unsigned long m_End;
        tLMFile* m_pLMFile;
        long m_Repeat;
    };

    explicit tStartUp(const char* pListPath);
    ~tStartUp();
    tStartUp(const tStartUp&) = delete;
    tStartUp& operator=(const tStartUp&) = delete;

    // Takes the picture already on screen (may be null) as entry 0 and queues the other pictures' loads.
    void BeginLoadingImages(tZQBitmap* pInitialScreen, unsigned long StartTime);
    void SetFullyVisibleTime(unsigned long Ms) { m_FullyVisibleTime = Ms; }
    void SetPercentLoaded(long Percent) { m_PercentLoadedSet = Percent; }
    void SetPreviousTime(unsigned long Ms) { m_PreviousTime = Ms; }
    // The layout loader's progress function: only the graphics thread steps the sequence.
    static bool Poll(long Percent, void* pStartUp);
    // One step; true once the sequence has finished.
    bool DoPoll(long Percent);
    // The action bits held by input users 0 to 3.
    static unsigned long CheckPads();

    tZQBitmap* GetImage(long Entry) const;
    bool IsNextScreenImagePending() const;
    void ReleaseImage(long Entry);
    void ReleaseImages();
    bool FadeScreen(tZQBitmap* pPicture, unsigned long Colour, unsigned long LengthMs, bool In);
    void DoFMV(const char* pPath);

    long GetNumScreens() const { return m_NumScreens; }
    long GetCurScreen() const { return m_CurScreen; }
    const tScreen* GetScreen(long Entry) const
    {
        return Entry >= 0 && Entry < m_NumScreens ? &m_pScreens[Entry] : nullptr;
    }
    // Why the list was refused; empty when it was taken (or could not be read).
    const char* GetError() const { return m_Error; }

  private:
    bool Parse(const char* pText, long Size, const char* pListPath);
    bool IsStrapReminder(long Entry) const;
    static void ReleaseFile(tLMFile*& rpFile);
    void DrawPicture(tZQBitmap* pPicture, unsigned long OverlayColour);

    unsigned long m_PreviousTime;
    long m_CurScreen;
    long m_NumScreens;
    bool m_SkipScreen;
    bool m_ButtonPressed;
    unsigned long m_FullyVisibleTime;
    tZQBitmap* m_pInitialScreen;
    tScreen* m_pScreens;
    long m_PercentLoadedSet;
    bool m_bImageDisplayed;
    char m_Error[256];
};
