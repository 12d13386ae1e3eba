// The jukebox "//MenuLib/Main/hud_video": a song's music video played full-screen without singing. The song selection
// in its jukebox mode hands the song over, the loading page waits until the movie is ready, and the screen fades the
// movie in over 255 ms (its volume following), shows the quit hint after 4 s, and fades out under the full-screen
// blur (its volume following) when the movie ends or a button is pressed; the pause menu over it pauses the movie.
// The pointers are hidden while it plays. In a 4:3 display the movie is letter-boxed to 16:9.
#pragma once

#include "Code/Sing/SingEd.h"
#include "MenuLib/MLDS.h"
#include "ZQFMV/ZQFMV.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tSong;
class tZQBitmap;
struct tZQ2DBox;
enum tAction : int32_t;

class tScreenJukebox
{
  public:
    class tScreenJukeboxHUD : public tMLDS
    {
      public:
        static constexpr int32_t VAR_HIDEQUIT = MLDS_ID("Hide");
        explicit tScreenJukeboxHUD(const char* pName);
        ~tScreenJukeboxHUD() override;
        long GetNumIndices(long) override { return 4; }
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/hud_video";
    static constexpr unsigned long QUIT_HINT_MS = 4000;
    // The full-screen blur's step a frame as the movie fades out.
    static constexpr float FADE_SPEED = 0.1f;
    static constexpr long NUM_LAST_PLAYED = 5;

    // The clock, the movie kit, the movie's bitmap and what the first menu user presses: the engine's by default,
    // a test's in their place (null: the engine's).
    static void SetHooks(const tSingEd::tHooks* pHooks);

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    static void SelectSongCallback(tSong* pSong);
    // The release build's loading page opens the chosen song's movie (again, closing one that is open) as it starts
    // its work.
    static void Load();
    // Whether the movie has its bitmap: a movie ready to play gets it, paused for the screen to start; a movie that
    // cannot be played goes back from the loading page.
    static bool IsVideoLoaded();
    static void Open();
    static bool IsSongAvailable(long SongID);
    static bool IsRepeating() { return m_Repeat; }
    static void FadeOut();
    static void UpdateVideo();
    // The movie's box in the virtual screen: the display, or the 16:9 letterbox of a 4:3 display.
    static void GetBox(tZQ2DBox* pBox);
    // The fade-in's alpha at a movie time: 0 up to the start, then 1 a millisecond up to 255.
    static long GetAlpha(unsigned long MovieTime);

    static tZQFMV::tStream* GetStream() { return m_pStream; }
    static tZQBitmap* GetBitmap() { return m_pBitmap; }
    static const char* GetPath() { return m_Path; }
    static bool IsPlaying() { return m_bPlaying; }
    static bool IsExiting() { return m_bExit; }
    static tScreenJukeboxHUD* GetDataStore() { return m_pScreenJukebox; }
    // Back to the state before any song (the stream closed, the bitmap released).
    static void Reset();

    static void SelectRowFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*);
    static void* ScreenUpdate(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenPreFrame(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenHUDPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenHUDLeave(tMLScreen* pScreen, long Param, void*, void*);

  private:
    static void CloseMovie();

    static tScreenJukeboxHUD* m_pScreenJukebox;
    static tMLScreen* m_pScreen;
    static tZQFMV::tStream* m_pStream;
    static tZQBitmap* m_pBitmap;
    static char m_Path[256];
    static unsigned long m_nSkip;
    static unsigned long m_nTimeEnd;
    static bool m_bPlaying;
    static bool m_bExit;
    static bool m_Repeat;
    static signed char m_nLastPlayed[NUM_LAST_PLAYED];
    static long m_NumLastPlayed;
};
