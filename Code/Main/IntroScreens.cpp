#include "Code/Main/IntroScreens.h"

#include "Code/Main/Main.h"
#include "Code/Main/SetUpBox.h"
#include "Code/Main/SolmarGame.h"
#include "LoadingManager/LoadingManager.h"
#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZODov/ZODov.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQFile/ZQFile.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace
{
constexpr const char kStrap[] = "startup/strap_reminder";
constexpr size_t kStrapLength = sizeof kStrap - 1; // 22
// A movie that has told nothing of itself by then is passed over.
constexpr unsigned long kMovieOpenTimeOutMs = 5000;
// A movie whose decoding has not stopped by then is left to go at a later frame swap.
constexpr unsigned long kMovieStopTimeOutMs = 5000;

tZQFMV::tStream* s_pStream = nullptr;

bool IsLineByte(unsigned char c)
{
    return c >= 32 && c < 128;
}

// The lines of the list: leading blanks and bytes outside plain text are skipped, and any of them ends a line.
std::vector<std::string> SplitLines(const char* pText, long Size)
{
    std::vector<std::string> lines;
    long at = 0;
    while (at < Size)
    {
        while (at < Size && (static_cast<unsigned char>(pText[at]) <= 32 || static_cast<unsigned char>(pText[at]) >= 128))
            ++at;
        const long start = at;
        while (at < Size && IsLineByte(static_cast<unsigned char>(pText[at])))
            ++at;
        if (at > start)
            lines.emplace_back(pText + start, static_cast<size_t>(at - start));
    }
    return lines;
}

void DiscErrorCallback(bool Error)
{
    if (s_pStream != nullptr)
        s_pStream->Pause(Error);
}

// The movie is deleted here and now, not at a later frame swap: start-up reads its files as soon as the sequence has
// ended, and no file may be read while a movie stream is left. Its decoding thread takes a few passes to stop, which
// are waited for without showing a frame, so that the sequence's frames do not depend on the thread's pace.
void EndMovie()
{
    tZQFMV::tStream* pStream = s_pStream;
    s_pStream = nullptr;
    if (pStream == nullptr)
        return;
    pStream->Stop();
    for (unsigned long waited = 0; !pStream->Finished() && waited < kMovieStopTimeOutMs; ++waited)
    {
        // A report the decoding thread hands over is answered here, not at a frame swap that waits for this.
        MSDebug_MainThreadAssertionFn(nullptr, nullptr);
        tZQThread::Sleep(1);
    }
    pStream->AsyncDelete();
}
} // namespace

void WII_Disc_Error_Callback(bool Error)
{
    DiscErrorCallback(Error);
}

tStartUp::tStartUp(const char* pListPath)
    : m_PreviousTime(0), m_CurScreen(-1), m_NumScreens(0), m_SkipScreen(false), m_ButtonPressed(false),
      m_FullyVisibleTime(0), m_pInitialScreen(nullptr), m_pScreens(nullptr), m_PercentLoadedSet(0),
      m_bImageDisplayed(false), m_Error{}
{
    void* pBuffer = nullptr;
    const long size = ZQFile_ReadAll(pListPath, long(tZODov::NORMAL), &pBuffer, 0);
    if (size <= 0 || pBuffer == nullptr)
    {
        if (pBuffer != nullptr)
            tZODov::Release(pBuffer);
        return;
    }
    if (!Parse(static_cast<const char*>(pBuffer), size, pListPath))
    {
        OSReport("intro screens: %s refused: %s; no intro screens are shown\n", pListPath, m_Error);
        delete[] m_pScreens;
        m_pScreens = nullptr;
        m_NumScreens = 0;
    }
    tZODov::Release(pBuffer);
}

tStartUp::~tStartUp()
{
    ReleaseImages();
    delete[] m_pScreens;
}

bool tStartUp::Parse(const char* pText, long Size, const char* pListPath)
{
    (void)pListPath;
    const std::vector<std::string> lines = SplitLines(pText, Size);
    // The count is read with a range check: a number too large for it is as unreadable as no number at all.
    char* pEnd = nullptr;
    errno = 0;
    const long parsed = lines.empty() ? -1 : std::strtol(lines[0].c_str(), &pEnd, 10);
    const int count = parsed >= 0 && parsed <= INT_MAX && errno == 0 && pEnd != lines[0].c_str() ? int(parsed) : -1;
    if (count < 0)
    {
        std::snprintf(m_Error, sizeof m_Error,
                      "line 1: File format of intro screen list is incorrect, failed to load number of screens.");
        return false;
    }
    if (static_cast<size_t>(count) != lines.size() - 1)
    {
        std::snprintf(m_Error, sizeof m_Error, "%s (%d on line 1, %d listed)",
                      static_cast<size_t>(count) < lines.size() - 1
                          ? "More screens in screen list than specified on first line"
                          : "Number of screens specified does not match number of screens specified on 1st line",
                      count, static_cast<int>(lines.size() - 1));
        return false;
    }
    m_pScreens = new tScreen[static_cast<size_t>(count)];
    for (int n = 0; n < count; ++n)
    {
        const std::string& line = lines[static_cast<size_t>(n) + 1];
        tScreen& screen = m_pScreens[n];
        screen = tScreen{};
        const size_t comma = line.find(',');
        if (comma != std::string::npos && comma >= static_cast<size_t>(PATH_SIZE))
        {
            std::snprintf(m_Error, sizeof m_Error, "line %d: Path of file too long.", n + 2);
            return false;
        }
        int length = 0, buttons = 0, repeat = 0;
        unsigned int start = 0xFFFFFFFFu, end = 0xFFFFFFFFu;
        const int fields = comma == std::string::npos ? 0
                                                       : std::sscanf(line.c_str() + comma + 1, "%d,%d,%x,%x,%d", &length,
                                                                     &buttons, &start, &end, &repeat);
        if (fields < 2 || length < 0)
        {
            std::snprintf(m_Error, sizeof m_Error,
                          "line %d: Format of intro screen list is incorrect, expected: pathname, number of ms to "
                          "remain visible, buttons to skip.",
                          n + 2);
            return false;
        }
        std::memcpy(screen.m_pName, line.data(), comma);
        screen.m_pName[comma] = 0;
        screen.m_Length = static_cast<unsigned long>(length);
        screen.m_Buttons = buttons == 255 ? ALL_BUTTONS_BUT_8 : static_cast<unsigned long>(static_cast<uint32_t>(buttons));
        screen.m_Start = fields >= 3 ? start : 0xFFFFFFFFu;
        screen.m_End = fields >= 4 ? end : 0xFFFFFFFFu;
        screen.m_Repeat = fields >= 5 ? repeat : 0;
        // The strap reminder is shown in the intro language.
        if (strncasecmp(screen.m_pName, kStrap, kStrapLength) == 0)
            if (char* pUnderscore = std::strchr(screen.m_pName + kStrapLength, '_'))
            {
                const char* pLanguage = tMain::GetLangLocalAbbrv() != nullptr ? tMain::GetLangLocalAbbrv() : "enGB";
                const size_t kept = static_cast<size_t>(pUnderscore + 1 - screen.m_pName);
                std::snprintf(pUnderscore + 1, PATH_SIZE - kept, "%s", pLanguage);
            }
    }
    m_NumScreens = count;
    return true;
}

bool tStartUp::IsStrapReminder(long Entry) const
{
    return Entry >= 0 && Entry < m_NumScreens && strncasecmp(m_pScreens[Entry].m_pName, kStrap, kStrapLength) == 0;
}

void tStartUp::BeginLoadingImages(tZQBitmap* pInitialScreen, unsigned long StartTime)
{
    m_pInitialScreen = pInitialScreen;
    m_FullyVisibleTime = ZQSys_TimeDiff(static_cast<uint32_t>(StartTime), ZQSys_GetTime());
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("//startup_images", false);
    tZQAssetPool::SetGroup(pPrevious);
    tLoadingManager* pLoader = tLoadingManager::Get();
    for (long n = 0; n < m_NumScreens && pLoader != nullptr; ++n)
    {
        tScreen& screen = m_pScreens[n];
        if (screen.m_Length == 0 || (n == 0 && pInitialScreen != nullptr))
            continue;
        ZQASSERT(screen.m_pLMFile == nullptr, "Already asked for this file to be loaded?");
        if (screen.m_pLMFile == nullptr)
            screen.m_pLMFile = pLoader->LoadFile(screen.m_pName, pGroup, nullptr, nullptr, nullptr);
    }
}

bool tStartUp::Poll(long Percent, void* pStartUp)
{
    tStartUp* pSelf = static_cast<tStartUp*>(pStartUp);
    if (pSelf == nullptr)
        return false;
    if (!tZQThread::IsGraphicsThread())
    {
        pSelf->m_PercentLoadedSet = Percent;
        return false;
    }
    return pSelf->DoPoll(Percent);
}

// The controllers are polled at every frame swap (ZQInputI_Poll is on that list), and every step of the sequence
// swaps a frame, so the samples read here are this frame's.
unsigned long tStartUp::CheckPads()
{
    unsigned long held = 0;
    tZQInput* pInput = tZQInput::Get();
    for (uint32_t user = 0; pInput != nullptr && user < 4; ++user)
        if (tZQInput::tUser* pUser = pInput->GetUser(user))
            if (const tZQInput::tReadData* pSample = pUser->ReadInput())
                held |= pSample->m_Pressed;
    return held;
}

tZQBitmap* tStartUp::GetImage(long Entry) const
{
    if (Entry < 0 || Entry >= m_NumScreens)
        return nullptr;
    tLMFile* pFile = m_pScreens[Entry].m_pLMFile;
    if (pFile == nullptr)
        return Entry == 0 ? m_pInitialScreen : nullptr;
    if (pFile->IsPending())
        return nullptr;
    tZQAssetBlock* pBlock = pFile->GetAssetBlock();
    tZQAsset* pFirst = pBlock != nullptr && pBlock->GetNumIndicesInBlock() > 0 ? pBlock->GetAsset(0) : nullptr;
    if (pFirst == nullptr)
    {
        ZQDebug_Printf("Failed to load '%s'\n", m_pScreens[Entry].m_pName);
        return nullptr;
    }
    if (pFirst->GetTypeID() != tZQBitmap::TypeID())
    {
        ZQDebug_Printf("First asset is not a bitmap.\n");
        return nullptr;
    }
    return static_cast<tZQBitmap*>(pFirst);
}

bool tStartUp::IsNextScreenImagePending() const
{
    const long next = m_CurScreen + 1;
    return next >= 0 && next < m_NumScreens && m_pScreens[next].m_pLMFile != nullptr &&
           m_pScreens[next].m_pLMFile->IsPending();
}

void tStartUp::ReleaseImage(long Entry)
{
    if (Entry < 0 || Entry >= m_NumScreens)
        return;
    tScreen& screen = m_pScreens[Entry];
    if (screen.m_pLMFile != nullptr)
        ReleaseFile(screen.m_pLMFile);
    else if (Entry == 0)
        m_pInitialScreen = nullptr; // start-up keeps the strap reminder's file
}

void tStartUp::ReleaseImages()
{
    for (long n = 0; n < m_NumScreens; ++n)
        if (m_pScreens[n].m_pLMFile != nullptr)
            ReleaseFile(m_pScreens[n].m_pLMFile);
    m_pInitialScreen = nullptr;
}

// A picture goes as it is let go of, not by flushing the loading manager's cache: the intros run while start-up
// loads, and the cache then holds files that their screens have not taken yet (the HUD's note bars and singers'
// markers), which a flush would throw away. One still loading stays cached for the menus' next flush.
void tStartUp::ReleaseFile(tLMFile*& rpFile)
{
    if (!rpFile->IsPending())
        rpFile->SetDoNotCache();
    rpFile->DecRef();
    rpFile = nullptr;
}

void tStartUp::DrawPicture(tZQBitmap* pPicture, unsigned long OverlayColour)
{
    tZQ2DBox box;
    SetUpBox(box, pPicture, static_cast<float>(pPicture->GetWidth()), static_cast<float>(pPicture->GetHeight()));
    pPicture->PlotScaled(&box, tZQBitmap::PLOTSOLID, 0xFFFFFFFFu, 1.0f);
    if ((OverlayColour & 0xFF) == 0)
        return;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    tZQ2DCoordCol quad[4];
    const uint32_t colour = static_cast<uint32_t>(OverlayColour);
    // In strip order.
    quad[0].Set(screen.TopLeft.X, screen.TopLeft.Y, colour);
    quad[1].Set(screen.BotRight.X, screen.TopLeft.Y, colour);
    quad[2].Set(screen.TopLeft.X, screen.BotRight.Y, colour);
    quad[3].Set(screen.BotRight.X, screen.BotRight.Y, colour);
    ZQ2D_PlotQuad(quad, ZQ2D_PLOTMODULATEALPHA);
}

bool tStartUp::FadeScreen(tZQBitmap* pPicture, unsigned long Colour, unsigned long LengthMs, bool In)
{
    const uint32_t begin = ZQSys_GetTime();
    unsigned long held = 0;
    int framesAtFull = 0;
    while (framesAtFull < 3)
    {
        unsigned long level = 255;
        if (LengthMs > 0)
        {
            level = static_cast<unsigned long>(ZQSys_TimeDiff(begin, ZQSys_GetTime())) * 255 / LengthMs;
            if (level > 255)
                level = 255;
        }
        const unsigned long alpha = In ? 255 - level : level;
        DrawPicture(pPicture, (Colour & 0xFFFFFF00ul) | alpha);
        held |= CheckPads();
        if (level >= 255)
            ++framesAtFull;
        if (framesAtFull < 3)
            ZQScreen_Ready();
    }
    m_FullyVisibleTime = 0;
    return held != 0;
}

void tStartUp::DoFMV(const char* pPath)
{
    MSSys_SetDiskErrorCallback(WII_Disc_Error_Callback);
    s_pStream = tZQFMV::OpenStream(pPath, tZQFMV::NORMAL, true, 0, 1.0f);
    // Where the program's clock is its frames (headless runs, --fast, tests) the opening is waited for without
    // showing any, or how many frames it took would depend on the decoding thread's pace.
    if (VIHost_GetFrameClock())
        for (unsigned long waited = 0;
             s_pStream != nullptr && s_pStream->GetState() == tZQFMV::WAITING && waited < kMovieOpenTimeOutMs; ++waited)
            tZQThread::Sleep(1);
    const uint32_t opened = ZQSys_GetTime();
    while (s_pStream != nullptr && s_pStream->GetState() == tZQFMV::WAITING &&
           ZQSys_TimeDiff(opened, ZQSys_GetTime()) < kMovieOpenTimeOutMs)
        ZQScreen_Ready();
    if (s_pStream == nullptr || s_pStream->GetState() == tZQFMV::WAITING || s_pStream->GetState() == tZQFMV::FAIL ||
        s_pStream->GetWidth() == 0 || s_pStream->GetHeight() == 0)
    {
        OSReport("intro screens: the movie '%s' could not be played; it is passed over\n", pPath);
        MSSys_SetDiskErrorCallback(nullptr);
        EndMovie();
        return;
    }
    tZQBitmap* pMovie = tZQBitmap::CreateBitmap("mov1", static_cast<unsigned long>(s_pStream->GetWidth()),
                                                static_cast<unsigned long>(s_pStream->GetHeight()), BITMAP_MOVIE,
                                                tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 4);
    tZQ2DBox box;
    SetUpBox(box, pMovie, 16.0f, 9.0f);
    m_SkipScreen = false;
    const unsigned long buttons = m_CurScreen >= 0 && m_CurScreen < m_NumScreens ? m_pScreens[m_CurScreen].m_Buttons : 0;
    bool held = false;
    bool haveFrame = false;
    while (!s_pStream->Finished() && !m_SkipScreen && s_pStream->GetState() != tZQFMV::FAIL && pMovie != nullptr)
    {
        if (void* pFrame = s_pStream->GetNextFrame())
        {
            s_pStream->CopyFrameToBitmap(pFrame, pMovie);
            haveFrame = true;
        }
        if (haveFrame)
            pMovie->PlotScaled(&box, tZQBitmap::PLOTSOLID, 0xFFFFFFFFu, 1.0f);
        ZQScreen_Ready();
        if ((CheckPads() & buttons) != 0)
            held = true;
        else if (held)
            m_SkipScreen = true;
    }
    m_SkipScreen = false;
    MSSys_SetDiskErrorCallback(nullptr);
    EndMovie();
    if (pMovie != nullptr)
        pMovie->DecRef();
    ZQScreen_Ready();
}

bool tStartUp::DoPoll(long Percent)
{
    if (Percent >= 0)
        m_PercentLoadedSet = Percent;
    if (m_NumScreens == 0 || m_CurScreen >= m_NumScreens)
    {
        if (tLoadingManager::Get() != nullptr)
            tLoadingManager::Get()->SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
        ReleaseImages();
        return true;
    }
    for (;;)
    {
        const uint32_t now = ZQSys_GetTime();
        unsigned long elapsed = m_PreviousTime == 0 ? 0 : ZQSys_TimeDiff(static_cast<uint32_t>(m_PreviousTime), now);
        if (elapsed > 100)
            elapsed = 100;
        m_PreviousTime = now;
        m_FullyVisibleTime += elapsed;

        const tScreen* pCurrent = GetScreen(m_CurScreen);
        const bool showing = pCurrent != nullptr && pCurrent->m_Length > 0 && m_FullyVisibleTime <= pCurrent->m_Length &&
                             !m_SkipScreen;
        if (showing || IsNextScreenImagePending() || !tSolmarGame::Get()->IsStartupCheckComplete())
        {
            if (tZQBitmap* pPicture = GetImage(m_CurScreen))
            {
                const unsigned long pads = CheckPads();
                if ((pads & pCurrent->m_Buttons) != 0)
                    m_ButtonPressed = true;
                else if (m_ButtonPressed)
                {
                    m_ButtonPressed = false;
                    if (m_FullyVisibleTime > SKIP_AFTER_MS)
                        m_SkipScreen = true;
                }
                DrawPicture(pPicture, 0);
            }
            else
                ZQScreen_Clear(0, 15, 0);
            ZQScreen_Ready();
            return false;
        }

        // On to the next entry.
        const long previous = m_CurScreen;
        long next = 0;
        m_ButtonPressed = false;
        if (previous >= 0)
        {
            tScreen* pScreens = m_pScreens;
            if (m_SkipScreen)
            {
                next = previous + 1;
                if (pScreens[previous].m_Repeat != 0)
                    for (next = previous; next < m_NumScreens && pScreens[next].m_Repeat != 0; ++next)
                    {
                    }
                m_SkipScreen = false;
            }
            else
            {
                const long repeat = pScreens[previous].m_Repeat;
                const long nextRepeat = previous + 1 < m_NumScreens ? pScreens[previous + 1].m_Repeat : 0;
                if (repeat > 0 && nextRepeat > 0)
                    next = previous + 1;
                else if (repeat > 0)
                {
                    // The group has been shown once more: back to its first entry.
                    --pScreens[previous].m_Repeat;
                    next = previous;
                    while (next > 0 && pScreens[next - 1].m_Repeat > 0)
                        --pScreens[--next].m_Repeat;
                }
                else
                    next = previous + 1;
            }
        }
        m_CurScreen = next;
        if (next < m_NumScreens)
            ZQDebug_Printf("intro screens: entry %ld '%s'\n", next, m_pScreens[next].m_pName);
        const bool movie = next < m_NumScreens && m_pScreens[next].m_Length == 0;
        if (tLoadingManager::Get() != nullptr)
            tLoadingManager::Get()->SuspendLoading(movie, tLoadingManager::SUSPEND_ANY);
        if (previous >= 0)
            if (tZQBitmap* pPicture = GetImage(previous))
            {
                if (!IsStrapReminder(next))
                    FadeScreen(pPicture, m_pScreens[previous].m_End, FADE_MS, false);
                if (m_pScreens[previous].m_Repeat <= 0 && next > previous)
                    ReleaseImage(previous);
            }
        if (next >= m_NumScreens)
        {
            ReleaseImages();
            return true;
        }
        if (movie)
        {
            DoFMV(m_pScreens[next].m_pName);
            m_ButtonPressed = false;
            continue;
        }
        tScreen& screen = m_pScreens[next];
        if (tZQBitmap* pPicture = GetImage(next))
        {
            // The strap reminder start-up faded in is already up, and has been counting since.
            if (m_bImageDisplayed || screen.m_pLMFile != nullptr)
            {
                FadeScreen(pPicture, screen.m_Start, IsStrapReminder(next) ? 0 : FADE_MS, true);
                m_FullyVisibleTime = 0;
            }
            m_bImageDisplayed = true;
        }
        else
        {
            screen.m_Length = 0;
            m_FullyVisibleTime = 0;
        }
        return false;
    }
}
