// The controller of one danced song: it reads the song's dance file (".sng": a header, then the gesture pool chunk
// "GSB " and the time line chunk "TLB " of the lead part; a backing part's moves come from "%sBacking.sng") and
// judges every active player's motion recorder against the move that is due, handing each rating to the HUD once.
// The four players' motion recorders (s_pRaw) exist apart from any controller: start-up creates them (InitRaw)
// and the save keeps the first one's recording.
//
// Chunks: a chunk is an optional word "SKIP", a four-character ID, a version word and, when the chunk began with
// "SKIP" or its ID is "Icon", a size word that counts itself and the payload. Words are big-endian. A chunk without
// a size cannot be passed over by a reader that does not know it. Song headers (".sgv") share the walker.
//
// Dance file header: optional "SKIP", "Sng ", a version (at most 10), from version 7 an unused word, three unused
// strings, from version 5 a fourth, from version 8 an offset in ms added to every move's start and an unused word,
// from version 10 the cardio points.
#pragma once

#include "Code/Dance/Gesture.h"
#include "Code/Dance/TimeLine.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQFMV/ZQFMV.h"

#include <cstdint>

class tRawData;
class tZQAssetFile;
class tZQBitmap;
struct tZQ2DBox;

class tDanceEd
{
  public:
    static constexpr unsigned long CHUNK_SKIP = 0x534B4950; // "SKIP"
    static constexpr unsigned long CHUNK_ICON = 0x49636F6E; // "Icon"
    static constexpr uint32_t SNG_MAGIC = 0x536E6720;       // "Sng "
    static constexpr long SNG_NEWEST_VERSION = 10;
    static constexpr long NUM_PLAYERS = 4;
    static constexpr long PATH_LENGTH = 256;
    // Eight minutes of samples per recorder.
    static constexpr unsigned long RAW_SAMPLES = 28800;

    enum tDanceEdMode
    {
        MAINMENU = 0,
        EDITMODE = 1,
        FULLDANCERECORD = 2,
        CREATEMOVESFROMRAW = 3,
        CREATEPRESETMOVESFROMRAW = 4,
        PLAYMODE = 5,
        OUTPUTVIDEOTGA = 6,
        EXIT = 7,
    };

    // What the controller asks of the rest of the game. Null members answer: the song has verses and no backing,
    // the sung range is 0 .. the largest time, every slot is active and sings the lead, and nothing is scored.
    struct tHooks
    {
        bool (*pSongHasVerses)() = nullptr;
        bool (*pSongHasBacking)() = nullptr;
        long (*pRehearseStart)() = nullptr;
        long (*pRehearseEnd)() = nullptr;
        bool (*pIsSlotActive)(long Slot) = nullptr;
        bool (*pIsBacking)(long Slot) = nullptr;
        void (*pResetFirstMove)() = nullptr;
        void (*pFirstMove)(long Slot, tTimeLine::tInstance* pInstance) = nullptr;
        void (*pScore)(long Slot, tGestureSet::tRating Rating, long PreBonusScore, tTimeLine::tInstance* pInstance,
                       long Time) = nullptr;
        // The HUD's clock, timer bar and count-down, each frame of play.
        void (*pUpdateTime)(long Now, long Zero) = nullptr;
        void (*pUpdateTimerBar)(long Zero) = nullptr;
        void (*pUpdateCountDown)(long Now, long Zero) = nullptr;
        // Party games split the strips by team when the song has backing. Null: not a party game.
        bool (*pIsParty)() = nullptr;
        // The group game's round (0 ..), or -1 outside a group game; with a round, the crowd is started at the
        // round's level (pStartCrowd).
        long (*pGroupRound)() = nullptr;
        void (*pStartCrowd)(long Level) = nullptr;
        // The movie. Null: the movie player, a "//FMV" movie bitmap, the player's hardware pause, 4:3.
        tZQFMV::tStream* (*pOpenStream)(const char* pPath, unsigned long SeekTime, float Volume) = nullptr;
        tZQBitmap* (*pCreateBitmap)(long Width, long Height) = nullptr;
        bool (*pHardwarePaused)() = nullptr;
        bool (*pWideScreen)() = nullptr;
        // Loads still queued (the controller is not ready before they end). Null: none.
        bool (*pLoadsPending)() = nullptr;
    };
    static void SetHooks(const tHooks& Hooks);

    tDanceEd();
    ~tDanceEd();
    tDanceEd(const tDanceEd&) = delete;
    tDanceEd& operator=(const tDanceEd&) = delete;

    // Takes the song at pPath ("/songs/NAME", at most PATH_LENGTH - 1 characters are kept) and loads it. A song
    // without verses cannot be danced: it is reported and the load fails (IsLoadFailed), so the caller goes back
    // to the song selection.
    void Load(const char* pPath, bool AutoLoadData, bool AutoPlay, bool);
    bool IsLoadFailed() const { return m_bLoadFailed; }
    // The moves of both parts; without backing, slot 1 shares the lead's pool and time line.
    bool LoadSng(const char* pPath, bool ContainsBacking);
    bool LoadSng(const char* pPath, int Side);
    // Opens "%s.sng" and reads its header; the open file stands after the header, or null (reported).
    static tZQAssetFile* LoadHeader(const char* pPath, long& Version, long& Offset, long& CardioPoints);

    // One frame of judging at the play clock EditModeTime: each active slot's time line judges the slot's recorder,
    // and each placement whose window has passed goes to the HUD once.
    void Judge(long EditModeTime);

    // Opens the song's movie at Offset ms (the one open before is closed).
    void StartMovie(long Offset);
    // Loading is done and the movie is ready: its frame bitmap exists (the movie stands paused). A movie that
    // fails falls back to the fallback song's movie; the fallback's own failure is fatal.
    bool IsLoaded();
    // One frame of the current mode; true in EXIT.
    bool Render();
    // The play frame: the movie in its box, judging at the play clock, the HUD's clock and the move strips.
    bool RenderEditMode(bool Edit);
    // The play clock the play frame judges and draws at, and the flag that stops judging.
    static void SetEditModeTime(long TimeMs) { s_EditModeTime = TimeMs; }
    static long GetEditModeTime() { return s_EditModeTime; }
    static void SetExitEditMode(bool bExit) { s_ExitEditMode = bExit; }
    void SetVideoAlpha(float Alpha) { m_VideoAlpha = Alpha; }
    tZQFMV::tStream* GetStream() const { return m_pStream; }
    tZQBitmap* GetBitmap() const { return m_pBitmap; }
    // The development tools' menu: one frame of it, or the entry SelectMenuOption chosen directly (-1: the pad).
    tDanceEdMode MainMenu(long SelectMenuOption);
    static long GetMenuCursor();
    bool WriteOutTGAVideo() { return true; }
    // Development tool: a performer's whole dance recorded into recorder 0 from Wii Remotes 2 and 3 while the
    // song's music plays (or the music alone), steered with pad 1, then saved. Blocks, presenting its own frames;
    // true when done. The release build has no recorder: true at once.
    bool FullDanceRecord(tZQFMV::tStream* pStream, tZQBitmap* pBitmap);

    // The fallback song's path, danced when a song cannot be.
    static constexpr const char* FALLBACK_PATH = "/songs/TwinkleStar";

    tTimeLine* GetTimeLine(long Player) const;
    tGesturePool* GetGesturePool(int Side) const { return m_pGesturePool[Side]; }
    const char* GetPath() const { return m_Path; }
    tDanceEdMode GetMode() const { return m_Mode; }
    void SetMode(tDanceEdMode Mode) { m_Mode = Mode; }
    long GetPausedByZQInputUser() const { return m_PausedByZQInputUser; }
    void SetPausedByZQInputUser(long User) { m_PausedByZQInputUser = User; }

    // Walks forward from the file's position to the chunk WantedID, passing over sized chunks. Returns that chunk's
    // version with the file at its payload (or, with bSkipWanted, past a sized wanted chunk), or -1: the file ended,
    // an unsized chunk of another ID stands in the way (the file then stands after its version word), or the chunks
    // are damaged (cut short, or a size that is below its own word or reaches past the file's end, which is
    // reported naming the file).
    static long SkipChunksUntil(tZQAssetFile& File, unsigned long WantedID, bool bSkipWanted);

    // One input sample of a player's remotes, accelerations in g (hand 1: the second remote, or null for none,
    // which records hand 0's motion for it), at TimeMs of the input's clock: taken as the recorders take a remote's
    // axes (x, -z, -y, in thousandths of g) and resampled into the player's recorder.
    static void RecordMotion(long Player, const float* pHand0G, const float* pHand1G, unsigned long TimeMs);
    // Development tool: loads the recording named through the move namer ("%s.bin", 21600 samples) and cuts it
    // into one-second moves "Move %d" per hand, each placed on the time line at its second. False when no name
    // came or the recording cannot be read.
    bool CreatePresetMovesFromRawData(tGesturePool& Pool, tTimeLine& TimeLine);
    // Development tool, one frame of it: the recording named through the move namer ("%s.bin", 21600 samples) is
    // cut at the time line's placements while the movie plays them, from the first placement on (an empty time
    // line gets one at 0). Each placement's samples go, smoothed, into the example of its move that matches the
    // placement's turn among that move's placements; holding DOWN or BUTTON1 stops the movie at the end of a move
    // until both are let go. Released BUTTON4, or the movie's end, reduces every move to its three most typical
    // examples; true then, and when no recording could be read. The release build has no cutter: true at once.
    bool CreateMovesFromRawData(tGesturePool& Pool, tTimeLine& TimeLine, tZQFMV::tStream* pStream, tZQBitmap* pBitmap);
    // Creates the four recorders once per run.
    static void InitRaw();
    // Releases them (the end of the run).
    static void ReleaseRaw();
    // The save's motion chunk: the first recorder's recording (null pData: only its size).
    static unsigned long SaveRawToMemory(unsigned char* pData);

    static long m_LastTime;
    static tRawData* s_pRaw[NUM_PLAYERS];

  private:
    struct tMoveCutter;

    void LoadDance();
    void CloseMovie();
    void PlotStrips(long Alpha);
    // The box the movie is drawn into: the screen in wide screen, else the 4:3 letterbox.
    void GetMovieBox(tZQ2DBox& rBox) const;
    void ForgetMoveCutter();

    static long s_EditModeTime;
    static bool s_ExitEditMode;

    long m_PausedByZQInputUser;
    char m_Path[PATH_LENGTH];
    tGesturePool* m_pGesturePool[3];
    tTimeLine* m_pTimeLine[3];
    bool m_AutoLoad;
    bool m_bLoadFailed;
    tDanceEdMode m_Mode;
    float m_StreamVolume;
    float m_VideoAlpha;
    tZQBitmap* m_pBitmap;
    tZQFMV::tStream* m_pStream;
    tZQAssetBlock m_IconBlock;
    tZQAssetBlock m_IconBlockBacking;
    // The move cutter's state while its mode runs, else null.
    tMoveCutter* m_pMoveCutter;
};
