/*
 * Takes dance takes from remote readings to moves on a time line. MainMenu picks the step.
 * FullDanceRecord runs the whole session in its own loops and passes remote readings to
 * RecordMotion. CreateMovesFromRawData works one frame per call, following the movie and copying a
 * loaded take into the examples of the placed moves, while CreatePresetMovesFromRawData cuts a
 * loaded take into equal pieces in one call. The menu and the movie cutter share the last pad
 * state, and platform calls can be replaced by hooks, which must be set before the tools run.
 */
#include "Code/Dance/DanceTools.h"

#include "Code/Dance/DanceEd.h"

#include "Code/Dance/Gesture.h"
#include "Code/Dance/KalmanFilter.h"
#include "Code/Dance/RawData.h"
#include "Code/Dance/TimeLine.h"
#include "Platform/DVD/DVD.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A null input, clock, text or file hook falls back to the platform call. The music, sound and
// save hooks have no fallback: where one is null its step is skipped, except that a missing
// pLoadMusic counts as a failed load.
tDanceToolHooks s_ToolHooks;
// At the 60 samples a second used by the cutters, this is room for 360 seconds, or six minutes.
constexpr unsigned long RECORDING_SAMPLES = 21600;
// This is also the sample rate used to turn sample counts into milliseconds in
// CreatePresetMovesFromRawData, so one move lasts one second. A new value would shift the start
// times and the last duration as well.
constexpr long SAMPLES_PER_MOVE = 60;

// A move the tools make: a set of the pool, with an ID no other set of the pool has, so the time line written with
// the pool names it apart from the others.
tGestureSet* NewMove(tGesturePool& Pool)
{
    tGestureSet* pSet = Pool.CreateGestureSet();
    // The new set is already in the pool, so the loop skips it and takes one more than the highest
    // ID of the others. With IDs 0, 1 and 4 the new move gets 5; in a pool with no other set it
    // gets 0.
    uint32_t next = 0;
    for (unsigned long s = 0; s < Pool.GetNumSets(); ++s)
        if (Pool.Get(s) != pSet && Pool.Get(s)->m_ID >= next)
            next = Pool.Get(s)->m_ID + 1;
    pSet->m_ID = next;
    return pSet;
}

#if ZQ_DEVTOOLS
// The tools' pad buttons (action bits).
constexpr unsigned long PAD_UP = 0x4;
constexpr unsigned long PAD_DOWN = 0x8;
constexpr unsigned long PAD_BUTTON1 = 0x10;
constexpr unsigned long PAD_BUTTON3 = 0x40;
constexpr unsigned long PAD_WINGLEFT = 0x1000;
constexpr unsigned long PAD_START = 0x10000;

// The index of an entry is its case number in MainMenu and the value accepted as SelectMenuOption,
// so a reordered or inserted entry needs the switch, LAST_ENTRY and DRAWN_ENTRIES changed with it.
const char* const kMenuEntries[] = {"Dance and Edit", "Record Full Dance", "Create Moves From Raw Data",
                                    "Auto Create Moves From Raw Data", "Save", "Load", "Reset", "--",
                                    "Write TGA Video"};
constexpr long LAST_ENTRY = 8;
// Entries drawn: the rest are chosen only directly.
constexpr long DRAWN_ENTRIES = 7;
long s_MenuCursor = 0;
// Pad state of the previous read, from which presses and releases are derived. MainMenu and
// CreateMovesFromRawData both update it, so a button still held when the menu hands over is not
// taken for a new press.
unsigned long s_PadWasHeld = 0;

// Returns false when there is no input system, user or reading, and then the platform path leaves
// rHeld as it was. Callers therefore use the value only after true, or clear it themselves.
bool PadHeld(unsigned long& rHeld)
{
    if (s_ToolHooks.pPadHeld != nullptr)
        return s_ToolHooks.pPadHeld(&rHeld);
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(0) : nullptr;
    const tZQInput::tReadData* pRead = pUser != nullptr ? pUser->ReadInput() : nullptr;
    if (pRead == nullptr)
        return false;
    rHeld = pRead->m_Pressed;
    return true;
}

constexpr unsigned long PAD_BUTTON2 = 0x20;
constexpr unsigned long PAD_BUTTON4 = 0x80;
// Covers the four face buttons: 0x10, 0x20, 0x40 and 0x80 together.
constexpr unsigned long PAD_FACE_BUTTONS = 0xF0;
// Below this many frames a second the recording's samples come late.
constexpr long RECORD_MIN_FPS = 58;
constexpr long COUNT_OUT_SECONDS = 10;

// Callers treat the result as milliseconds and use only differences between two calls, so the
// clock may start anywhere.
unsigned long Now()
{
    return s_ToolHooks.pNow != nullptr ? s_ToolHooks.pNow() : ZQSys_GetTime();
}

void ShowText(const char* pText, float X, float Y, float Scale)
{
    if (s_ToolHooks.pShowText != nullptr)
        s_ToolHooks.pShowText(pText, X, Y, Scale);
    else
        ZQFont_PlotI(nullptr, ZQFONT_CENTRE, 0xFFFFFFFF, pText, X, Y, nullptr, Scale, Scale);
}

void Present()
{
    if (s_ToolHooks.pPresent != nullptr)
        s_ToolHooks.pPresent();
    else
        ZQScreen_Ready();
}

// Remote 2 or 3's acceleration (input users 1 and 2), or false when it is not there.
bool RemoteAcc(long Remote, float* pAccG)
{
    if (s_ToolHooks.pRemoteAcc != nullptr)
        return s_ToolHooks.pRemoteAcc(Remote, pAccG);
    tZQInput* pInput = tZQInput::Get();
    // Remotes are counted from 1 and input users from 0, so remote 2 reads user 1. On a missing
    // reading this path leaves pAccG untouched, which lets the recording loop keep the last
    // values.
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(static_cast<uint32_t>(Remote - 1)) : nullptr;
    const tZQInput::tReadData* pRead = pUser != nullptr ? pUser->ReadInput() : nullptr;
    if (pRead == nullptr)
        return false;
    pAccG[0] = pRead->m_XAcceleration;
    pAccG[1] = pRead->m_YAcceleration;
    pAccG[2] = pRead->m_ZAcceleration;
    return true;
}

// Pad 1's face buttons (BUTTON1 .. BUTTON4), 0 without the pad.
unsigned long FaceButtons()
{
    unsigned long held = 0;
    return PadHeld(held) ? held & PAD_FACE_BUTTONS : 0;
}

// Shows the text until the face buttons held are exactly Buttons (0: until all are let go).
void WaitTillButtonPressed(unsigned long Buttons, const char* pText)
{
    // The match is exact: holding BUTTON1 and BUTTON2 together gives 0x30 and does not satisfy a
    // wait for 0x10. A missing pad reads as 0, so a wait for release ends at once without one.
    while (FaceButtons() != Buttons)
    {
        ShowText(pText, 320.0f, 280.0f, 3.0f);
        Present();
    }
}

// Shows the question once the face buttons are let go, until Yes or No is held; true for Yes.
bool Ask(const char* pText, unsigned long Yes, unsigned long No)
{
    // Waiting for release first keeps the press that answered the previous prompt from answering
    // this one too.
    WaitTillButtonPressed(0, pText);
    for (;;)
    {
        const unsigned long held = FaceButtons();
        // Yes is tested first, so it wins when both buttons are held.
        if ((held & Yes) != 0)
            return true;
        if ((held & No) != 0)
            return false;
        ShowText(pText, 320.0f, 280.0f, 3.0f);
        Present();
    }
}

std::string HostFilePath()
{
    // Without an output root the file lies in the current directory. Prompt and answer pass
    // through this same file.
    const char* pRoot = DVDHost_GetOutputRoot();
    return std::string(pRoot != nullptr ? pRoot : ".") + "/MoveName.txt";
}

bool WriteHostFile(const char* pText)
{
    if (s_ToolHooks.pWriteHostFile != nullptr)
        return s_ToolHooks.pWriteHostFile(pText);
    std::FILE* pFile = std::fopen(HostFilePath().c_str(), "wb");
    if (pFile == nullptr)
        return false;
    std::fputs(pText, pFile);
    std::fclose(pFile);
    return true;
}

bool ReadHostFile(char* pBuffer, size_t Size)
{
    if (s_ToolHooks.pReadHostFile != nullptr)
        return s_ToolHooks.pReadHostFile(pBuffer, Size);
    std::FILE* pFile = std::fopen(HostFilePath().c_str(), "rb");
    if (pFile == nullptr)
        return false;
    // One byte is kept back for the terminator, so Size must be at least 1. Longer content is cut
    // to Size - 1 characters.
    const size_t read = std::fread(pBuffer, 1, Size - 1, pFile);
    pBuffer[read] = 0;
    std::fclose(pFile);
    return true;
}

// The move cutter's frame clock is the movie's: the take and the movie both start at the clapper board's clap, so
// the take's sample for a movie time needs no capture offset, and the time shown needs no edit offset.
constexpr long CAPTURE_OFFSET_MS = 0;
constexpr long EDIT_OFFSET_MS = 0;

// Text over the movie: a dark shadow two pixels down and right keeps it readable on any picture.
void ShowShadowedText(const char* pText, float X, float Y, float Scale)
{
    if (s_ToolHooks.pShowText != nullptr)
    {
        s_ToolHooks.pShowText(pText, X, Y, Scale);
        return;
    }
    // The shadow has to be plotted before the white text, or it would cover it. A hook receives
    // the text once, without the shadow.
    ZQFont_PlotI(nullptr, ZQFONT_CENTRE, 0x000000FF, pText, X + 2.0f, Y + 2.0f, nullptr, Scale, Scale);
    ZQFont_PlotI(nullptr, ZQFONT_CENTRE, 0xFFFFFFFF, pText, X, Y, nullptr, Scale, Scale);
}

// The example of the placement's move that receives the placement's samples: the move's Turn-th example (made when
// the move has fewer), emptied. A placement that names no move gets a new one.
tGesture* ReceivingExample(tGesturePool& Pool, tTimeLine::tInstance& Placement, unsigned long Turn)
{
    if (Placement.m_pGestureSet == nullptr)
        Placement.m_pGestureSet = NewMove(Pool);
    tGestureSet& set = *Placement.m_pGestureSet;
    // Turn counts from 0, so a set with one example asked for turn 2 gets two more, and the last
    // of them is returned. The reset drops what an earlier cut left there, so cutting again does
    // not append to it.
    while (set.GetNumGestures() <= Turn)
        set.CreateGesture();
    tGesture* pExample = set.Get(Turn);
    pExample->Reset();
    return pExample;
}

// A name that stays a file name in the recordings' folder.
bool IsBareBaseName(const char* pName)
{
    // Callers build a path by adding .bin to the name. A name such as take1 passes, while an empty
    // one, ../take1 or a name with either kind of slash is refused.
    return pName[0] != 0 && std::strchr(pName, '/') == nullptr && std::strchr(pName, '\\') == nullptr &&
           std::strstr(pName, "..") == nullptr;
}
#endif
} // namespace

// The whole set is replaced, so a hook left null in Hooks returns to its default even if it was
// set before.
void DanceTools::SetHooks(const tDanceToolHooks& Hooks)
{
    s_ToolHooks = Hooks;
}

// Writes the prompt to the host file, then polls that file until its content is neither empty nor
// the prompt itself, which is how an answer is recognised. It blocks for as long as that takes.
// The result points to a static buffer that the next call overwrites, so use it before asking
// again. The release build returns null at once, and callers must handle that.
char* tGesturePool::WaitForNamer(const char* pPrompt)
{
#if ZQ_DEVTOOLS
    static char s_Answer[64];
    const char* pAsk = pPrompt != nullptr ? pPrompt : "";
    WriteHostFile(pAsk);
    for (;;)
    {
        if (s_ToolHooks.pShow != nullptr)
            s_ToolHooks.pShow(pAsk);
        else
            ZQDebug_Printf("Check PC Move Namer App: %s\n", pAsk);
        if (s_ToolHooks.pWait != nullptr)
            s_ToolHooks.pWait();
        else
            ZQSys_Sleep(200);
        // At most 63 characters are read back, so a prompt has to be shorter than 64 for the
        // comparison to recognise it as unanswered.
        char text[64] = {};
        if (!ReadHostFile(text, sizeof text) || text[0] == 0 || std::strcmp(text, pAsk) == 0)
            continue;
        // The host's editor may end the answer with a line break.
        size_t length = std::strlen(text);
        // An answer made only of white space shrinks to nothing here and is then refused by
        // IsBareBaseName.
        while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
            text[--length] = 0;
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (!IsBareBaseName(text))
        {
            ZQASSERTF(false, ("The move namer's answer '%s' is not a bare file name; asking again", text));
            // Putting the prompt back replaces the refused answer, which would otherwise be read
            // again on the next round.
            WriteHostFile(pAsk);
            continue;
        }
        std::snprintf(s_Answer, sizeof s_Answer, "%s", text);
        return s_Answer;
    }
#else
    (void)pPrompt;
    return nullptr;
#endif
}

long tDanceEd::GetMenuCursor()
{
#if ZQ_DEVTOOLS
    return s_MenuCursor;
#else
    return 0;
#endif
}

// Called once a frame: handles input, runs the chosen entry, draws the list and returns the mode
// to go to, or MAINMENU to stay. With -1 the pad drives the cursor; 0 to LAST_ENTRY chooses that
// entry at once and moves the cursor to it; other values only draw.
tDanceEd::tDanceEdMode tDanceEd::MainMenu(long SelectMenuOption)
{
#if ZQ_DEVTOOLS
    tDanceEdMode result = MAINMENU;
    bool bChoose = false;
    if (SelectMenuOption == -1)
    {
        unsigned long held = 0;
        if (PadHeld(held))
        {
            // Only changes count, so a held button moves the cursor once. With 0x10 held before
            // and 0x14 now, pressed is 0x4 and released is 0.
            const unsigned long pressed = held & ~s_PadWasHeld;
            const unsigned long released = s_PadWasHeld & ~held;
            s_PadWasHeld = held;
            if ((pressed & (PAD_UP | PAD_BUTTON3)) != 0)
                s_MenuCursor = s_MenuCursor > 0 ? s_MenuCursor - 1 : 0;
            else if ((pressed & (PAD_DOWN | PAD_BUTTON1)) != 0)
                s_MenuCursor = s_MenuCursor < LAST_ENTRY ? s_MenuCursor + 1 : LAST_ENTRY;
            else if ((pressed & PAD_WINGLEFT) != 0)
                bChoose = true;
            if ((released & PAD_START) != 0)
                result = EXIT;
        }
    }
    else if (SelectMenuOption >= 0 && SelectMenuOption <= LAST_ENTRY)
    {
        s_MenuCursor = SelectMenuOption;
        bChoose = true;
    }
    if (bChoose)
    {
        switch (s_MenuCursor)
        {
        case 0: // Dance and Edit
            // Editing needs both an open movie and loaded data; without them the choice leaves the
            // menu showing. The movie is rewound so that editing begins at its start.
            if (m_pStream != nullptr && IsLoaded())
            {
                m_pStream->Seek(0);
                result = EDITMODE;
            }
            break;
        case 1: // Record Full Dance
            // The movie is closed before the mode changes, so the recording session begins without
            // an open stream.
            CloseMovie();
            result = FULLDANCERECORD;
            break;
        case 2: // Create Moves From Raw Data
            if (m_pStream != nullptr && IsLoaded())
                result = CREATEMOVESFROMRAW;
            break;
        case 3: // Auto Create Moves From Raw Data
            CreatePresetMovesFromRawData(*m_pGesturePool[0], *m_pTimeLine[0]);
            break;
        case 4: // Save
            // Pool and time line are saved under the same path and belong together: the placements
            // refer to the sets of the pool.
            m_pGesturePool[0]->Save(m_Path);
            m_pTimeLine[0]->Save(m_Path);
            break;
        case 5: // Load
            if (!m_pGesturePool[0]->Load(m_Path))
                ZQASSERTF(false, ("Failed to read gesture pool %s", m_Path));
            else if (!m_pTimeLine[0]->Load(m_Path))
            {
                // A pool without its time line places nothing: both go.
                ZQASSERTF(false, ("Failed to read timeline %s", m_Path));
                m_pGesturePool[0]->Release();
            }
            break;
        case 6: // Reset
            m_pTimeLine[0]->Reset();
            m_pGesturePool[0]->Release();
            if (m_pStream != nullptr)
                m_pStream->Seek(0);
            result = OUTPUTVIDEOTGA;
            break;
        case 8: // Write TGA Video
            result = OUTPUTVIDEOTGA;
            break;
        default:
            break;
        }
    }
    for (long entry = 0; entry < DRAWN_ENTRIES; ++entry)
    {
        uint32_t colour = entry == s_MenuCursor ? 0xFFFF00FF : 0xFFFFFFFF;
        // The entries that cannot run now are dimmed.
        if ((entry == 1 && m_pStream != nullptr) || (entry == 2 && m_pStream == nullptr))
            colour &= 0x7F7F7F7F;
        ZQFont_PlotI(nullptr, 0, colour, kMenuEntries[entry], 100.0f, 100.0f + 24.0f * float(entry), nullptr, 1.0f,
                     1.0f);
    }
    return result;
#else
    (void)SelectMenuOption;
    return MAINMENU;
#endif
}

// Runs the whole session before returning, from the pad check to the count out, presenting its own
// frames. Each way out returns true, including a cancel or a failed music load, so the result says
// that the session is over and not that a take exists.
bool tDanceEd::FullDanceRecord(tZQFMV::tStream*, tZQBitmap*)
{
#if ZQ_DEVTOOLS
    // The song name is what follows the last slash of m_Path, or all of it without a slash. It
    // names the music file and the track.
    const char* pSlash = std::strrchr(m_Path, '/');
    const char* pSong = pSlash != nullptr ? pSlash + 1 : m_Path;
    char text[1024];

    unsigned long held = 0;
    while (!PadHeld(held))
    {
        ShowText("Pad 1 not connected, this is used to control the session", 320.0f, 280.0f, 3.0f);
        Present();
    }
    WaitTillButtonPressed(0, "Let go of all buttons on pad 1");
    std::snprintf(text, sizeof text,
                  "Using pad 1, press {//gui/buttons/shortcut1} to play '%s' or {//gui/buttons/shortcut2} to record "
                  "motion",
                  pSong);
    // BUTTON1, the yes of this question, means play only, so recording is the negated answer.
    const bool bRecord = !Ask(text, PAD_BUTTON1, PAD_BUTTON2);

    float acc[2][3] = {};
    if (bRecord)
    {
        // Both remotes must answer once before the session goes on. This also fills acc with real
        // readings, so a remote that drops out later has a last value to keep.
        while (!RemoteAcc(2, acc[0]))
        {
            ShowText("Wii controller 2 (right) not connected", 320.0f, 280.0f, 3.0f);
            Present();
        }
        while (!RemoteAcc(3, acc[1]))
        {
            ShowText("Wii controller 3 (left)not connected", 320.0f, 280.0f, 3.0f);
            Present();
        }
    }

    char music[PATH_LENGTH + 16];
    std::snprintf(music, sizeof music, "/Songs/Audio/%s", pSong);
    // 0 means loaded, 1 means the file failed to load, and other values report a missing track.
    // Without a loader the result is 1, so the session ends after the message is confirmed.
    const int loaded = s_ToolHooks.pLoadMusic != nullptr ? s_ToolHooks.pLoadMusic(music, pSong) : 1;
    if (loaded != 0)
    {
        if (loaded == 1)
            std::snprintf(text, sizeof text, "Failed to load music '%s", music);
        else
            std::snprintf(text, sizeof text,
                          "Music does not contain correctly named track in eid (sml) file, looking for '%s'", pSong);
        WaitTillButtonPressed(0, text);
        WaitTillButtonPressed(PAD_BUTTON1, text);
        return true;
    }

    tRawData* pRaw = s_pRaw[0];
    if (pRaw != nullptr)
        pRaw->Reset();
    if (bRecord)
        std::snprintf(text, sizeof text,
                      "Press {//gui/buttons/shortcut1} to confirm record motion for '%s' as '%s'.\n or "
                      "{//gui/buttons/shortcut4} to cancel.",
                      pSong, pSong);
    else
        std::snprintf(text, sizeof text,
                      "Press {//gui/buttons/shortcut1} to confirm play '%s' or {//gui/buttons/shortcut2} to cancel.",
                      pSong);
    // Cancel is BUTTON4 for a recording but BUTTON2 for playing, matching the two texts above. The
    // music is already loaded here, so a cancel has to stop it.
    if (!Ask(text, PAD_BUTTON1, bRecord ? PAD_BUTTON4 : PAD_BUTTON2))
    {
        if (s_ToolHooks.pStopMusic != nullptr)
            s_ToolHooks.pStopMusic();
        return true;
    }
    while (s_ToolHooks.pMusicReady != nullptr && !s_ToolHooks.pMusicReady())
    {
        ShowText("Waiting for music to become ready", 320.0f, 280.0f, 3.0f);
        Present();
    }
    if (bRecord)
    {
        // Each prompt waits for release and then for a press. Without the first wait, one long
        // press would run through all the prompts.
        WaitTillButtonPressed(0, "Check camera is recording and press {//gui/buttons/shortcut1}");
        WaitTillButtonPressed(PAD_BUTTON1, "Check camera is recording and press {//gui/buttons/shortcut1}");
        WaitTillButtonPressed(0, "Check green screen video is recording if needed and press {//gui/buttons/shortcut1}");
        WaitTillButtonPressed(PAD_BUTTON1,
                              "Check green screen video is recording if needed and press {//gui/buttons/shortcut1}");
    }
    WaitTillButtonPressed(0, "Press {//gui/buttons/shortcut1} on clapper board clap");
    WaitTillButtonPressed(PAD_BUTTON1, "Press {//gui/buttons/shortcut1} on clapper board clap");

    // The press on the clap is time zero. The recorder's start and the local start are set next to
    // each other, before the music starts, so that sample times count from the clap.
    if (pRaw != nullptr)
        pRaw->SetStartTimeToNow();
    const unsigned long start = Now();
    ZQDebug_Printf("Stop Sound\n");
    if (s_ToolHooks.pStartMusic != nullptr)
        s_ToolHooks.pStartMusic();
    ZQDebug_Printf("Start Sound %d\n", 0);
    ZQDebug_Printf("Claim Sound %s %d\n", pSong, 0);

    unsigned long last = start;
    while (s_ToolHooks.pMusicPlaying != nullptr && s_ToolHooks.pMusicPlaying())
    {
        const unsigned long now = Now();
        const unsigned long frame = now - last;
        // The test for 0 avoids a division by zero when two reads fall in the same millisecond. A
        // frame of 17 ms gives 58 and passes; one of 18 ms gives 55 and is reported.
        last = now;
        // A slow frame leaves a gap the recorder fills by blending: worth knowing when a take is judged.
        if (frame > 0 && static_cast<long>(1000 / frame) < RECORD_MIN_FPS)
            ZQDebug_Printf("Recording frame rate %lu below %ld\n", 1000 / frame, RECORD_MIN_FPS);
        ShowText(bRecord ? "Recording Motion" : "Just playing Music", 320.0f, 240.0f, 9.0f);
        // While m_PausedByZQInputUser holds anything but -1 no sample is passed on, yet the time
        // since the start keeps running.
        if (bRecord && m_PausedByZQInputUser == -1)
        {
            // A remote lost for a moment keeps its last reading.
            RemoteAcc(2, acc[0]);
            RemoteAcc(3, acc[1]);
            RecordMotion(0, acc[0], acc[1], now - start);
        }
        Present();
    }
    const unsigned long end = Now();
    ZQDebug_Printf("Song Length = %d\n", static_cast<int>(end - start));

    // Starting one above the count makes the first pass announce 10 at once. Each lower number is
    // then announced once, since left must fall below shown. At 10000 ms left is 0 and is still
    // shown; at 11000 ms it is -1 and the loop ends.
    long shown = COUNT_OUT_SECONDS + 1;
    for (;;)
    {
        const long elapsed = static_cast<long>(Now() - end);
        const long left = COUNT_OUT_SECONDS - elapsed / 1000;
        if (left < shown && left >= 0)
        {
            shown = left;
            char name[24];
            std::snprintf(name, sizeof name, "%ld", left);
            if (s_ToolHooks.pPlaySound != nullptr)
                s_ToolHooks.pPlaySound(name);
        }
        if (left < 0)
            break;
        std::snprintf(text, sizeof text, "%ld", shown);
        ShowText(text, 320.0f, 240.0f, 9.0f);
        Present();
    }
    ShowText("Cut", 320.0f, 240.0f, 9.0f);
    Present();
    ShowText("Stopping", 320.0f, 240.0f, 9.0f);
    Present();
    if (s_ToolHooks.pSaveProgress != nullptr)
        s_ToolHooks.pSaveProgress();
    return true;
#else
    return true;
#endif
}

#if ZQ_DEVTOOLS
// What the movie cutter keeps between frames. It lives from the first call of
// CreateMovesFromRawData until the cut ends or the take fails to load.
struct tDanceEd::tMoveCutter
{
    tRawData m_Take{RECORDING_SAMPLES};
    tKalmanFilter<zqvector> m_Filter[tGesture::NUM_HANDS];
    // The placement being cut and the example that receives its samples. They change together, as
    // a new placement needs its own example. Both point into the caller's time line and pool,
    // which must stay alive and keep these objects during the cut.
    tTimeLine::tInstance* m_pCurrent = nullptr;
    tGesture* m_pReceiving = nullptr;
    // The movie time of the last sample taken; none yet.
    long m_LastTime = -1;
    bool m_bPaused = false;
    // Where the movie goes on from after a stop: the end of the move it stopped at.
    long m_StopTime = 0;
};
#else
// The release build needs a complete type too, because ForgetMoveCutter deletes one in both
// builds.
struct tDanceEd::tMoveCutter
{
};
#endif

// Clearing the pointer is what makes the next call of CreateMovesFromRawData start afresh and ask
// for a dataset. Calling it with no cut running does nothing.
void tDanceEd::ForgetMoveCutter()
{
    delete m_pMoveCutter;
    m_pMoveCutter = nullptr;
}

// Call once a frame with the same pool, time line and movie until it returns true. The first call
// blocks on the namer and loads the take; true also comes back when there is no name or the load
// fails. False means the cut is still running.
bool tDanceEd::CreateMovesFromRawData(tGesturePool& Pool, tTimeLine& TimeLine, tZQFMV::tStream* pStream,
                                      tZQBitmap* pBitmap)
{
#if ZQ_DEVTOOLS
    if (m_pMoveCutter == nullptr)
    {
        const char* pName = tGesturePool::WaitForNamer("Enter Name Of Dataset To Load");
        if (pName == nullptr)
            return true;
        char path[96];
        std::snprintf(path, sizeof path, "%s.bin", pName);
        m_pMoveCutter = ZQNEW(tZODov::NORMAL) tMoveCutter();
        tMoveCutter& cut = *m_pMoveCutter;
        if (!cut.m_Take.Load(path))
        {
            ForgetMoveCutter();
            return true;
        }
        for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
        {
            // Each hand has its own filter, started from that hand's first sample, so the two
            // motions are not blended with each other.
            cut.m_Filter[hand].Reset();
            zqvector first = cut.m_Take.GetSample(hand, STREAM_ACCEL, 0.0f);
            cut.m_Filter[hand].Set(first);
        }
        // The cut walks the placements forwards from the first, so every placement's turn is cut.
        cut.m_pCurrent = TimeLine.GetFirstInstance();
        // An empty time line gets one placement at 0, so that there is a current placement to
        // receive samples from here on.
        if (cut.m_pCurrent == nullptr)
            cut.m_pCurrent = TimeLine.CreateInstance(0);
        cut.m_pReceiving = ReceivingExample(Pool, *cut.m_pCurrent, 0);
        // A missing movie counts as failed. Seeking is left to the three states listed, and the
        // movie then runs from the start of the first placement.
        const tZQFMV::tState state = pStream != nullptr ? pStream->GetState() : tZQFMV::FAIL;
        if (state == tZQFMV::READY || state == tZQFMV::PAUSED || state == tZQFMV::PLAYING)
        {
            pStream->Seek(cut.m_pCurrent->m_StartTime);
            pStream->Pause(false);
        }
    }
    tMoveCutter& cut = *m_pMoveCutter;
    // Without a movie the time stays 0, so one sample for each hand is taken and the cut ends only
    // when BUTTON4 is released.
    const long now = pStream != nullptr ? static_cast<long>(pStream->GetTime()) : 0;

    unsigned long held = 0;
    unsigned long released = 0;
    if (PadHeld(held))
    {
        released = s_PadWasHeld & ~held;
        s_PadWasHeld = held;
    }
    else
        held = 0;
    const bool bStopHeld = (held & (PAD_DOWN | PAD_BUTTON1)) != 0;
    if (!cut.m_bPaused)
    {
        // The movie stops where nothing is placed, or at the end of a move while a stop button is
        // held. The end of the current placement is stored because that is where playing resumes.
        if (TimeLine.IsEmpty(now) || (bStopHeld && TimeLine.IsEndOfMove(now)))
        {
            cut.m_bPaused = true;
            cut.m_StopTime = cut.m_pCurrent->GetEnd();
            if (pStream != nullptr)
                pStream->Pause(true);
        }
        else if (tTimeLine::tInstance* pNext = TimeLine.GetNext(cut.m_pCurrent);
                 pNext != nullptr && TimeLine.GetInstance(now) == pNext)
        {
            // The old example is closed before the switch, since m_pReceiving is about to point
            // elsewhere. The count of the set's occurrences at this time picks the example, so
            // repeated placements of one move fill different examples.
            cut.m_pReceiving->End();
            cut.m_pCurrent = pNext;
            const long turn = TimeLine.GetNumOccurances(now, pNext->m_pGestureSet);
            cut.m_pReceiving = ReceivingExample(Pool, *pNext, static_cast<unsigned long>(turn));
        }
    }
    else if (!bStopHeld && !TimeLine.IsEmpty(cut.m_StopTime))
    {
        // Let go: the movie goes on from the end of the move it stopped at.
        cut.m_bPaused = false;
        if (pStream != nullptr)
        {
            pStream->Seek(cut.m_StopTime);
            pStream->Pause(false);
        }
    }

    // A paused movie or a repeated frame keeps the same time and adds no duplicate sample. The
    // initial -1 lets a sample at time 0 through.
    if (now != cut.m_LastTime)
    {
        cut.m_LastTime = now;
        // Converts milliseconds to a sample index at 60 a second, rounding down: 16 ms gives 0, 17
        // ms gives 1 and 500 ms gives 30. Negative times are held at the first sample.
        long position = (now + CAPTURE_OFFSET_MS) * 60 / 1000;
        position = position > 0 ? position : 0;
        for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
        {
            zqvector sample = cut.m_Take.GetSample(hand, STREAM_ACCEL, static_cast<float>(position));
            zqvector smoothed = cut.m_Filter[hand].Filter(sample);
            cut.m_pReceiving->Record(hand, STREAM_ACCEL, smoothed);
        }
    }

    if (pStream != nullptr && pBitmap != nullptr)
    {
        tZQ2DBox box;
        GetMovieBox(box);
        pStream->GetNextFrame(pBitmap);
        pBitmap->PlotScaled(&box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFFFF, 1.0f);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%ld ms", now + EDIT_OFFSET_MS);
    ShowShadowedText(text, 320.0f, 440.0f, 2.0f);

    // The cut ends when BUTTON4 is let go or the movie has finished. Acting on the release means
    // the button is already up when control leaves this mode.
    if ((released & PAD_BUTTON4) == 0 && (pStream == nullptr || !pStream->Finished()))
        return false;
    // The example being cut is closed like the others, so every example of a move is on one scale.
    cut.m_pReceiving->End();
    // Sets with a single example are left as they are. The loop covers the whole pool, including
    // sets that this cut did not touch.
    for (unsigned long s = 0; s < Pool.GetNumSets(); ++s)
        if (Pool.Get(s)->GetNumGestures() > 1)
            Pool.Get(s)->Reduce(3);
    ForgetMoveCutter();
    return true;
#else
    (void)Pool;
    (void)TimeLine;
    (void)pStream;
    (void)pBitmap;
    return true;
#endif
}

// Turns a whole take into moves of 60 samples, each a new set with one example placed at its own
// second. New sets are added to those already in the pool, while the time line is replaced.
// Returns false without a name, as in the release build, or when the take does not load.
bool tDanceEd::CreatePresetMovesFromRawData(tGesturePool& Pool, tTimeLine& TimeLine)
{
    const char* pName = tGesturePool::WaitForNamer("Enter Name Of Dataset To Load");
    if (pName == nullptr)
        return false;
    tRawData raw(RECORDING_SAMPLES);
    char path[96];
    std::snprintf(path, sizeof path, "%s.bin", pName);
    if (!raw.Load(path))
        return false;
    // Cleared only after the take has loaded, so a missing name or a failed load leaves the
    // existing placements alone.
    TimeLine.Reset();
    tKalmanFilter<zqvector> filter;
    tGesture* pExample = nullptr;
    tTimeLine::tInstance* pInstance = nullptr;
    int exampleHand = 0;
    for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
    {
        for (unsigned long i = 0; i < raw.GetLength(); ++i)
        {
            // A new move begins at samples 0, 60, 120 and so on. At 120 the previous example is
            // closed, the set is named Move 2 and its placement starts at 120 * 1000 / 60 = 2000
            // ms. The count restarts for each hand, so names repeat and the ID tells the sets
            // apart.
            if (i % SAMPLES_PER_MOVE == 0)
            {
                if (pExample != nullptr)
                    pExample->End();
                tGestureSet* pSet = NewMove(Pool);
                char name[tGestureSet::NAME_LENGTH];
                std::snprintf(name, sizeof name, "Move %lu", i / SAMPLES_PER_MOVE);
                pSet->SetName(name);
                pExample = pSet->CreateGesture();
                exampleHand = hand;
                pInstance = TimeLine.CreateInstance(static_cast<long>(i * 1000 / SAMPLES_PER_MOVE));
                pInstance->m_pGestureSet = pSet;
            }
            zqvector sample = raw.GetSample(hand, STREAM_ACCEL, static_cast<float>(i));
            zqvector smoothed = filter.Filter(sample);
            pExample->Record(hand, STREAM_ACCEL, smoothed);
        }
    }
    // Closes the last example, which no further move start does. The pointer is null when the take
    // holds no samples, and then nothing was placed.
    if (pExample != nullptr)
    {
        pExample->End();
        // The last move may be shorter than 60 samples, so its duration comes from its stream: a
        // length of 30 gives 500 ms. The stream is that of the hand the example was recorded for,
        // remembered in exampleHand because the loop variable is gone.
        pInstance->m_Duration = pExample->GetStream(exampleHand, STREAM_ACCEL)->GetLength() * 1000 / SAMPLES_PER_MOVE;
    }
    return true;
}
