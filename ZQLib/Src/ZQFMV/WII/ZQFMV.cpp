// Movie playback's module: start-up, opening and queueing, the frame-swap callback, the pause on disc errors and
// the HOME menu, and the kit heap over the engine's MEM1 heap.
#include "ZQFMV/ZQFMV.h"

#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"
#include "ZODov/ZODov.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSoundWii.h"
#include "ZQFMV/WII/WIIFMVStream.h"
#include "ZQFMV/WII/ZQFMVInternal.h"
#include "ZQThread/ZQThread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ZQFMVState
{
int32_t s_Playing = 0;
tWIIFMVStream* s_pPlayNext = nullptr;
bool s_bShutDown = false;
char s_pNextName[tZQFMV::MAX_NAME + 1] = {};
int32_t s_NextPlayMode = 0;
bool s_bNextAudio = false;
uint32_t s_NextSeekTime = 0;
bool s_DiskError = false;
bool s_HomeMenuOpen = false;
tWIIFMVStream* s_pCurrentStream = nullptr;
tZQFMV::tState s_State = tZQFMV::WAITING;
CriHeap s_pCRIHeap = nullptr;
} // namespace ZQFMVState

using namespace ZQFMVState;

int32_t tZQFMV::tStream::s_StreamCount = 0;

namespace
{
// Frame swaps seen, from the main thread's callback; read by the decoding and sound threads too.
std::atomic<uint32_t> s_FrameSwaps{0};
constexpr int64_t kFrameClockRate = 60;

// ---- The kit heap ----
// Its blocks come from the main heap; their sizes are counted for the development build's memory line.
std::atomic<int64_t> s_KitHeapUsed{0};

void* KitClaim(long size, uint32_t flags, long align, const char* name)
{
    if (size <= 0 || size > 0x7FFFFFFF)
        return nullptr;
    void* block = tZODov::Claim(static_cast<int32_t>(size), flags | ZQFMV_CalcZODovAlign(align), 0, name);
    if (block)
        s_KitHeapUsed += tZODov::GetSize(block);
    return block;
}

void* CRIHeap_AllocFix(CriHeap, long size, const char* name, long align)
{
    return KitClaim(size, 0x80000020u, align, name);
}

void* CRIHeap_AllocTemp(CriHeap, long size, const char* name, long align)
{
    return KitClaim(size, 0x80200020u, align, name);
}

long CRIHeap_Free(CriHeap, void* ptr)
{
    if (ptr)
        s_KitHeapUsed -= tZODov::GetSize(ptr);
    tZODov::Release(ptr);
    return 0;
}

const CriHeapFunctions s_CRIHeapFunctions = {CRIHeap_AllocFix, CRIHeap_AllocTemp, CRIHeap_AllocFix, CRIHeap_Free};
_criheap_struct s_CRICustomHeapObj = {&s_CRIHeapFunctions};

CriHeap CRICustomHeap_Create()
{
    return &s_CRICustomHeapObj;
}

void CriErrorCallback(const char* errid, ...)
{
    OSReport("CRI_Error: %s\n", errid ? errid : "");
}

void CRI_Update_ErrorState()
{
    tWIIFMVStream* stream = s_pCurrentStream;
    if (!stream || stream->m_bDelete.load())
        return;
    if (s_DiskError || s_HomeMenuOpen)
    {
        if (stream->m_State == tZQFMV::PLAYING)
        {
            stream->Pause(true);
            stream->m_ErrorPausedTrack = true;
        }
        stream->m_VolumeErrorScale = 0.0f;
    }
    else if (stream->m_ErrorPausedTrack)
    {
        stream->Pause(false);
        stream->m_ErrorPausedTrack = false;
    }
    stream->SetVolume(stream->m_Volume);
}

long ZQFMV_Callback(void*, void*)
{
    s_FrameSwaps.fetch_add(1, std::memory_order_relaxed);
    CRI_Update_ErrorState();
    for (tAutoStream* stream = tAutoStream::m_pAutoStream; stream; stream = stream->m_pNext)
        stream->Refresh();
    if (tWIIFMVStream* stream = s_pCurrentStream)
    {
        if (stream->m_bDelete.load())
        {
            if (stream->m_State == tZQFMV::FINISHED || stream->m_State == tZQFMV::FAIL)
                stream->NonBlockingDeletePhase();
        }
        else if (stream->m_pEasyPlayer)
        {
            tWIIFMVStream::s_pRequestMutex->Lock();
            stream->m_pEasyPlayer->Update(CriMv::ErrorContainer);
            tWIIFMVStream::s_pRequestMutex->Unlock();
        }
    }
    return 0;
}

// At shut-down, before the heap is locked: a closed stream still winding down is waited for (a frame at a time, a few
// seconds at most), then the movies' sound thread ends, so that no movie's sound is fetched and no memory claimed for
// it once the heap is locked. Engine callbacks are added before the game's, so this one is asked last.
constexpr int32_t kMaxShutdownFrames = 180;
int32_t s_ShutdownFrames = 0;

long ZQFMV_ShutdownCallback(void* pData, void*)
{
    if (pData != nullptr)
        return 0;
    const tWIIFMVStream* stream = s_pCurrentStream;
    // A stream still open is waited for too: its owner's shut-down closes it on a later frame, and its decoding
    // thread claims memory until the stream has gone.
    if (stream != nullptr && s_ShutdownFrames < kMaxShutdownFrames)
    {
        ++s_ShutdownFrames;
        return 1;
    }
    CriSmpMvSoundWii::Finalize();
    s_bShutDown = true;
    return 0;
}

// Queues the stream, or begins it when nothing plays.
void BeginOrQueue(tWIIFMVStream* stream, const char* pPath, tZQFMV::tPlayMode PlayMode, bool bAudio,
                  unsigned long SeekTime)
{
    if (s_Playing > 0)
    {
        if (s_pPlayNext)
        {
            // The older queued movie never plays: it is finished, and its owner's Close or AsyncDelete frees it.
            ZQASSERTL(false, ASSERT_FATAL, "Already queuing a movie");
            s_pPlayNext->m_State = tZQFMV::FINISHED;
        }
        s_pPlayNext = stream;
        std::snprintf(s_pNextName, sizeof s_pNextName, "%s", pPath);
        s_NextPlayMode = PlayMode;
        s_bNextAudio = bAudio;
        s_NextSeekTime = static_cast<uint32_t>(SeekTime);
    }
    else
        stream->Begin(pPath, PlayMode, bAudio, SeekTime);
}

bool NameFits(const char* pPath)
{
    if (!pPath || !*pPath)
        return false;
    if (std::strlen(pPath) > static_cast<size_t>(tZQFMV::MAX_NAME))
    {
        ZQDebug_Printf("Movie name longer than %d characters refused: %.40s...\n", tZQFMV::MAX_NAME, pPath);
        return false;
    }
    return true;
}
} // namespace

bool ZQFMV_FollowsFrames()
{
    return VIHost_GetFrameClock();
}

bool ZQFMV_WaitWhileStopping(bool (*pStopped)(tZQFMV::tStream&), tZQFMV::tStream& rStream)
{
    if (!VIHost_GetWaitForWorkers())
        return false;
    for (int i = 0; i < 10000 && !pStopped(rStream); ++i)
    {
        // A report the decoding thread hands over is answered here, not at a frame swap that waits for this.
        MSDebug_MainThreadAssertionFn(nullptr, nullptr);
        tZQThread::Sleep(1);
    }
    return pStopped(rStream);
}

int64_t ZQFMV_FrameClockMicroseconds()
{
    return static_cast<int64_t>(s_FrameSwaps.load(std::memory_order_relaxed)) * 1000000 / kFrameClockRate;
}

uint32_t ZQFMV_CalcZODovAlign(long Align)
{
    uint32_t code = 0x200;
    for (long a = Align / 8; a > 0; a /= 2)
        code += 0x100;
    return code > tZODov::ALIGNMASK ? static_cast<uint32_t>(tZODov::ALIGNMASK) : code;
}

bool ZQFMV_MakeFileName(const char* pName, char* pOut, size_t OutSize)
{
    if (!pName || !pOut || OutSize == 0)
        return false;
    const bool bPath = std::strchr(pName, '/') || std::strchr(pName, '\\');
    int n = bPath ? std::snprintf(pOut, OutSize, "%s", pName) : std::snprintf(pOut, OutSize, "Movies/%s", pName);
    if (n < 0 || static_cast<size_t>(n) >= OutSize)
    {
        pOut[0] = 0;
        return false;
    }
    if (!std::strchr(pOut, '.'))
    {
        if (static_cast<size_t>(n) + 4 >= OutSize)
        {
            pOut[0] = 0;
            return false;
        }
        std::strcat(pOut, ".usm");
    }
    for (char* p = pOut; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

tZQFMV::tStream::tStream()
{
    ++s_StreamCount;
}

tZQFMV::tStream::~tStream()
{
    --s_StreamCount;
}

void tZQFMV::tStream::AsyncDelete()
{
    Stop();
    ZQFMV_WaitWhileStopping([](tStream& rStream) { return rStream.Finished(); }, *this);
    if (Finished())
        End();
    else
        g_ZQCB_FrameSwap.AddFn(FrameSwapCallback, this);
}

long tZQFMV::tStream::FrameSwapCallback(void*, void* userData)
{
    auto* stream = static_cast<tStream*>(userData);
    if (stream->Finished())
    {
        g_ZQCB_FrameSwap.RemoveFn(FrameSwapCallback, userData);
        stream->End();
    }
    return 0;
}

long tZQFMV::GetHeapUsed()
{
    return static_cast<long>(s_KitHeapUsed.load());
}

bool tZQFMV::Initialise()
{
    g_ZQCB_FrameSwap.AddFn(ZQFMV_Callback, nullptr);
    g_ZQCB_Shutdown.RemoveFn(ZQFMV_ShutdownCallback, nullptr);
    g_ZQCB_Shutdown.AddFn(ZQFMV_ShutdownCallback, nullptr);
    s_State = WAITING;
    s_bShutDown = false;
    if (!tWIIFMVStream::s_pRequestMutex)
        tWIIFMVStream::s_pRequestMutex = ZQNEW(tZODov::NORMAL) tZQMutex;
    criErr_SetCallback(CriErrorCallback);
    criHeap_Initialize();
    s_pCRIHeap = CRICustomHeap_Create();
    CriMv::Initialize(CriMv::ErrorContainer);
    CriSmpMvSoundWii::Initialize();
    return true;
}

tZQFMV::tStream* tZQFMV::OpenStream(const char* pPath, tPlayMode PlayMode, bool bAudio, unsigned long SeekTime,
                                    float Volume)
{
    if (!NameFits(pPath) || !tWIIFMVStream::s_pRequestMutex || s_bShutDown)
        return nullptr;
    tWIIFMVStream* stream = ZQNEW(tZODov::NORMAL | 0x400) tWIIFMVStream(PlayMode, bAudio, SeekTime, Volume);
    if (!stream)
        return nullptr;
    BeginOrQueue(stream, pPath, PlayMode, bAudio, SeekTime);
    return stream;
}

tZQFMV::tStream* tZQFMV::OpenStream(const char* pPath, tPlayMode PlayMode, bool bAudio, unsigned long SeekTime,
                                    float Volume, bool)
{
    return OpenStream(pPath, PlayMode, bAudio, SeekTime, Volume);
}

tZQBitmap* tZQFMV::AddStream(const char* pPath)
{
    if (tZQBitmap* found = tZQBitmap::Find(pPath))
        return found;
    if (!NameFits(pPath) || !tWIIFMVStream::s_pRequestMutex || s_bShutDown)
        return nullptr;
    // The movie's size comes with its information: until then the bitmap is one black tile.
    tZQBitmap* bitmap =
        tZQBitmap::CreateBitmap(pPath, 4, 4, BITMAP_MOVIE, tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 4);
    if (!bitmap)
        return nullptr;
    bitmap->SetFilterMode(FILTER_BILINEAR);
    auto* stream = ZQNEW(tZODov::NORMAL | 0x400) tAutoStream(pPath, bitmap);
    if (!stream)
    {
        bitmap->Release();
        return nullptr;
    }
    BeginOrQueue(stream, pPath, LOOPED, false, 0);
    return bitmap;
}

tZQFMV::tState tZQFMV::GetState()
{
    return s_State;
}

long tZQFMV::Reset()
{
    ZQASSERTL(false, ASSERT_DEFAULT, "Deprecated functionality");
    return 1;
}

void CRI_DiskError(bool Error)
{
    s_DiskError = Error;
    CRI_Update_ErrorState();
}

void CRI_HomeMenuOpenClose(bool Open)
{
    s_HomeMenuOpen = Open;
    CRI_Update_ErrorState();
}

bool CRI_HardwarePaused()
{
    return s_DiskError || s_HomeMenuOpen;
}
