/*
 * Plays movies with the CRI player: a decoding thread moves each stream through its states while
 * the caller fetches the pictures that are due, into a bitmap or a buffer of the stream. Callers
 * steer a running stream by leaving a single request, which the thread looks at once per pass
 * under a lock shared by all streams. A stream may be torn down only when it is FINISHED or FAIL,
 * and the tear-down also begins the queued movie. Auto streams are looping, silent movies kept in
 * a linked list, each drawn into its own bitmap.
 */
#include "ZQFMV/WII/WIIFMVStream.h"

#include "Platform/GX/GXEnum.h"
#include "Platform/OS/OSCache.h"
#include "Platform/VI/VI.h"
#include "ZODov/ZODov.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvFileReaderWii.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSoundWii.h"
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSystemTimer.h"
#include "ZQFMV/WII/ZQFMVInternal.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>
#include <cstring>

using namespace ZQFMVState;

// Must exist before a decoding thread runs or a request is made: both lock it without a test.
tZQMutex* tWIIFMVStream::s_pRequestMutex = nullptr;

namespace
{
constexpr uint32_t kDecodeStack = 65536;
constexpr long kDecodePassMs = 5;

bool HasFrame(tWIIFMVStream& s)
{
    // The decoding thread writes the two sizes one after the other once it has read the movie's
    // information, so both are tested.
    return s.m_Width > 0 && s.m_Height > 0;
}

// Waits (in real time, at most 10 s) while the decoding thread reads the movie's information and starts it: on the
// frame clock the first picture then comes at the same frame in every run.
void WaitWhileStarting(const tWIIFMVStream& s)
{
    // READY, FAIL or any other state ends the wait at once. Running out of tries is not reported:
    // the caller just goes on.
    for (int i = 0; i < 10000 && (s.m_State == tZQFMV::WAITING || s.m_State == tZQFMV::BUFFERING); ++i)
        tZQThread::Sleep(1);
}

// Where frames wait for the work they need (headless runs), a movie whose last picture has just been taken is waited
// for (some seconds at most) until its decoding thread has ended: the caller sees it finished at the frame after its last
// picture, not at a frame that hangs on the thread's pace.
void WaitAfterLastPicture(tWIIFMVStream& s)
{
    if (!VIHost_GetWaitForWorkers() ||
        s.m_pEasyPlayer->GetStatus(CriMv::ErrorContainer) != CriMvEasyPlayer::MVEMP_STATUS_PLAYEND)
        return;
    // FAIL has to end the wait too, because a thread that met an error keeps looping and does not
    // reach FINISHED by itself.
    for (int i = 0; i < 10000 && s.m_State != tZQFMV::FINISHED && s.m_State != tZQFMV::FAIL; ++i)
    {
        MSDebug_MainThreadAssertionFn(nullptr, nullptr);
        tZQThread::Sleep(1);
    }
}
} // namespace

tWIIFMVStream::tWIIFMVStream(tZQFMV::tPlayMode PlayMode, bool bAudio, unsigned long SeekTime, float Volume)
    : m_PlayMode(PlayMode), m_bAudio(bAudio), m_SeekTime(static_cast<uint32_t>(SeekTime)),
      m_Time(static_cast<uint32_t>(SeekTime)), m_Volume(Volume)
{
}

tWIIFMVStream::~tWIIFMVStream() = default;

void tWIIFMVStream::Begin(const char* pName, tZQFMV::tPlayMode PlayMode, bool bAudio, unsigned long SeekTime)
{
    ++s_Playing;
    m_bBegun = true;
    // This stream may be the queued one, begun by the delete phase of the movie before it. From
    // here on Stop and Close must treat it as running, not as queued.
    s_pPlayNext = nullptr;
    std::snprintf(m_OrigName, sizeof m_OrigName, "%s", pName);
    ZQFMV_MakeFileName(pName, m_Name, sizeof m_Name);

    m_pReader = CriSmpMvFileReaderWii::Create(s_pCRIHeap);
    m_pTimer = CriSmpMvSystemTimer::Create(s_pCRIHeap);
    m_pSound = CriSmpMvSoundWii::Create(s_pCRIHeap);
    // Reader and timer are required; a missing sound output does not keep the player from being
    // made.
    if (m_pReader && m_pTimer)
        m_pEasyPlayer = CriMvEasyPlayer::Create(s_pCRIHeap, m_pReader, m_pTimer, m_pSound, CriMv::ErrorContainer);

    std::snprintf(m_ThreadName, sizeof m_ThreadName, "Decoding %.200s", m_Name);
    if (m_pEasyPlayer)
    {
        m_pEasyPlayer->SetAudioTrack(bAudio ? 100 : CriMvEasyPlayer::AUDIO_TRACK_OFF, CriMv::ErrorContainer);
        m_pEasyPlayer->SetNumberOfFramePools(3, CriMv::ErrorContainer);
        m_pEasyPlayer->SetLoopFlag(PlayMode == tZQFMV::LOOPED ? 1 : 0, CriMv::ErrorContainer);
        // Set before the thread exists, because the thread turns m_SeekTime into a frame number as
        // soon as the movie's information is in.
        m_SeekTime = m_Time = static_cast<uint32_t>(SeekTime);
        m_pEasyPlayer->SetFile(m_Name, CriMv::ErrorContainer);
        m_pEasyPlayer->DecodeHeader(CriMv::ErrorContainer);
        m_pThread = tZQThread::Create(DecodeThreadFn, this, kDecodeStack, m_ThreadName);
        if (m_pThread)
            m_pThread->SetPriority(tZQThread::PRIORITY_LOW);
    }
    // Without its player or thread the stream cannot play: it fails, and its Close deletes it.
    if (!m_pThread)
    {
        ZQDebug_Printf("Movie '%s' cannot be started\n", m_Name);
        m_State = tZQFMV::FAIL;
    }
    ZQASSERTL(s_pCurrentStream == nullptr, ASSERT_CONDITION, "s_pCurrentStream == 0");
    // Also set for a stream that failed above; its delete phase clears it again.
    s_pCurrentStream = this;
}

// Each pass decodes outside the lock, so a caller's request need not wait for a slow decode. Then,
// under the lock, it updates the player, advances the stream's own state and looks at the request.
// The loop ends when decoding is over during PLAYING, when a stop is complete, or on an error with
// a delete pending.
void tWIIFMVStream::DecodeThreadFn(void* pData)
{
    auto* self = static_cast<tWIIFMVStream*>(pData);
    CriMvEasyPlayer* player = self->m_pEasyPlayer;
    // The decoding thread keeps its own error: the shared one is written by the main thread's update meanwhile.
    CriError err = CRIERR_OK;
    bool bContinue = true;
    while (bContinue)
    {
        bContinue = player->ExecuteDecode(err);
        // Only during PLAYING does the decoder's "nothing more to do" end the movie. While
        // starting, paused or stopping, the thread must live on to take requests.
        if (self->m_State != tZQFMV::PLAYING)
            bContinue = true;

        s_pRequestMutex->Lock();
        player->Update(err);
        switch (self->m_State)
        {
        case tZQFMV::WAITING:
        {
            CriMvStreamingParameters info{};
            // Fails until enough of the header is decoded, so it is tried again in each pass.
            if (player->GetMovieInfo(info, err))
            {
                self->m_Width = static_cast<int32_t>(info.video_prm[0].max_width);
                self->m_Height = static_cast<int32_t>(info.video_prm[0].max_height);
                self->m_BPP = 4;
                // Frame count to milliseconds: 900 frames at 30 per second give 30000. The result
                // is capped at the largest signed 32-bit value because m_Length is signed.
                const uint64_t length = player->CalcTimeFromFrameId(
                    static_cast<int32_t>(info.video_prm[0].total_frames), 1000, err);
                self->m_Length = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
                // Milliseconds to a frame number: 2000 ms at 30 frames per second is frame 60. It
                // is set before Prepare so that buffering begins at that frame.
                player->SetSeekPosition(player->CalcFrameIdFromTime(self->m_SeekTime, 1000, err),
                                        err);
                player->Prepare(err);
                self->m_State = tZQFMV::BUFFERING;
            }
            // Tested last, so an empty file fails the stream even if the lines above have just set
            // BUFFERING.
            if (self->m_pReader->GetFileSize() == 0)
                self->m_State = tZQFMV::FAIL;
            break;
        }
        case tZQFMV::BUFFERING:
            if (player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_READY)
            {
                player->Start(err);
                // READY means that the player is started but nobody has fetched yet; the first
                // fetch asks for PLAYING.
                self->m_State = tZQFMV::READY;
            }
            break;
        case tZQFMV::INTERRUPTED:
            if (player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_STOP)
            {
                // The continue skips the common unlock below, so the lock is given back here. It
                // also skips the error check and the sleep, and the loop ends with FINISHED.
                s_pRequestMutex->Unlock();
                bContinue = false;
                continue;
            }
            break;
        default:
            break;
        }
        // WAITING in m_RequestedState stands for "no request". A request that does not fit the
        // state stays pending: PLAYING or PAUSED asked for during BUFFERING is taken in the pass
        // that reaches READY.
        switch (self->m_RequestedState)
        {
        case tZQFMV::INTERRUPTED:
            // Taken in any state. The thread then stays in INTERRUPTED until the player reports
            // that it has stopped; play and pause requests find no matching state there and change
            // nothing.
            player->Stop(err);
            self->m_State = tZQFMV::INTERRUPTED;
            self->m_RequestedState = tZQFMV::WAITING;
            break;
        case tZQFMV::PLAYING:
            if (self->m_State == tZQFMV::PAUSED)
            {
                player->Pause(0, err);
                self->m_State = tZQFMV::PLAYING;
                self->m_RequestedState = tZQFMV::WAITING;
            }
            else if (self->m_State == tZQFMV::READY)
            {
                self->m_State = tZQFMV::PLAYING;
                self->m_RequestedState = tZQFMV::WAITING;
            }
            break;
        case tZQFMV::PAUSED:
            if (self->m_State == tZQFMV::PLAYING || self->m_State == tZQFMV::READY)
            {
                player->Pause(1, err);
                self->m_State = tZQFMV::PAUSED;
                self->m_RequestedState = tZQFMV::WAITING;
            }
            break;
        default:
            break;
        }
        s_pRequestMutex->Unlock();

        if (self->m_State != tZQFMV::INTERRUPTED &&
            player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_ERROR)
        {
            // Copied before FAIL is set: with a delete pending, FAIL lets the other thread begin
            // the delete phase, which frees this object, so self must not be touched afterwards.
            // Without one the loop goes on and can still take a stop.
            const bool bDelete = self->m_bDelete.load();
            self->m_State = tZQFMV::FAIL;
            if (bDelete)
                return;
        }
        tZQThread::Sleep(kDecodePassMs);
    }
    // The thread's last use of self, as the stream may be deleted once FINISHED is seen.
    self->m_State = tZQFMV::FINISHED;
}

// There is one slot, not a queue: a pause followed by a play within the same pass leaves only the
// play.
void tWIIFMVStream::SetRequestedState(tZQFMV::tState State)
{
    s_pRequestMutex->Lock();
    // A stop not yet taken is final: a later fetch (which asks a READY stream to play) or pause must not undo it,
    // or the stream would never finish and never be deleted.
    if (m_RequestedState != tZQFMV::INTERRUPTED)
        m_RequestedState = State;
    s_pRequestMutex->Unlock();
}

// Picks where a picture is written. A bitmap that does not fit falls back to the stream's own
// buffer only if an earlier call without a bitmap has made it; otherwise the result is null and
// the picture is not fetched.
void* tWIIFMVStream::FrameTarget(tZQBitmap* pBitmap)
{
    const int32_t bytes = m_Width * m_Height * 4;
    if (pBitmap)
    {
        auto* bitmap = static_cast<tWIIBitmap*>(pBitmap);
        void* image = bitmap->GetImageData();
        // The frame is written as it is: only image data of the movie's own size and format takes it.
        if (image && bitmap->GetWidth() == m_Width && bitmap->GetHeight() == m_Height &&
            bitmap->GetImageFormat() == GX_TF_RGBA8)
            return image;
        ZQASSERTL(false, ASSERT_DEFAULT, "No image data");
        if (m_pRGBBuffer)
            return m_pRGBBuffer;
        ZQASSERTL(false, ASSERT_FATAL, "pBuffer");
        return nullptr;
    }
    // Claimed at the first fetch without a bitmap, reused for later pictures and freed in the
    // delete phase. A 640x448 movie takes 640 * 448 * 4 = 1146880 bytes.
    if (!m_pRGBBuffer && bytes > 0)
        m_pRGBBuffer = static_cast<uint32_t*>(criHeap_AllocFix(s_pCRIHeap, bytes, "RGBBuffer", 32));
    return m_pRGBBuffer;
}

void tWIIFMVStream::UpdateTime()
{
    if (m_FrameInfo.tunit == 0)
        return;
    // Time 90090 with tunit 30000 is 3003 ms; in a movie of 2000 ms that wraps to 1003. A time
    // equal to the length gives 0.
    const uint64_t ms = m_FrameInfo.time * 1000 / m_FrameInfo.tunit;
    // A movie of unknown length has no wrap-around.
    const int32_t length = m_Length;
    m_Time = static_cast<uint32_t>(length > 0 ? ms % static_cast<uint64_t>(length) : ms);
}

// Returns null whenever no new picture is due, which is the normal case between pictures, so
// callers keep showing the last one. Calling it is also what sets a READY stream playing.
void* tWIIFMVStream::GetNextFrame(tZQBitmap* pBitmap)
{
    const bool bFrameClock = m_pEasyPlayer && ZQFMV_FollowsFrames();
    if (bFrameClock)
        WaitWhileStarting(*this);
    if (m_State == tZQFMV::READY)
        SetRequestedState(tZQFMV::PLAYING);
    if (m_pEasyPlayer)
        m_pEasyPlayer->SyncMasterTimer(CriMv::ErrorContainer);
    if (bFrameClock)
        m_pEasyPlayer->CatchUp(CriMv::ErrorContainer);
    if (m_VolumeErrorScale < 1.0f && !CRI_HardwarePaused())
    {
        // Brings a lowered sound back in steps of 0.1 per call, whether or not a picture is due:
        // from 0.5 it takes about five calls. m_Volume itself stays unscaled.
        m_VolumeErrorScale = m_VolumeErrorScale + 0.1f < 1.0f ? m_VolumeErrorScale + 0.1f : 1.0f;
        SetVolume(m_Volume);
    }
    if (!m_pEasyPlayer || !m_pEasyPlayer->IsNextFrameOnTime(CriMv::ErrorContainer) || !HasFrame(*this))
        return nullptr;
    void* pBuffer = FrameTarget(pBitmap);
    if (!pBuffer)
        return nullptr;
    const uint32_t pitch = static_cast<uint32_t>(m_Width) * 4;
    const uint32_t size = pitch * static_cast<uint32_t>(m_Height);
    if (!m_pEasyPlayer->GetFrameOnTimeAs32bitARGB(static_cast<uint8_t*>(pBuffer), pitch, size, m_FrameInfo,
                                                  CriMv::ErrorContainer))
        return nullptr;
    // The graphics chip reads the bitmap from memory, so the picture must leave the CPU cache.
    // Without a bitmap the flush is left to CopyFrameToBitmap.
    if (pBitmap)
        DCFlushRangeNoSync(pBuffer, size);
    // Only a frame that went into the bitmap itself (not the stand-in buffer) says anything of the bitmap.
    m_bFrameOpaque = pBitmap != nullptr && pBuffer != m_pRGBBuffer && m_FrameInfo.opaque;
    UpdateTime();
    WaitAfterLastPicture(*this);
    return pBuffer;
}

void* tWIIFMVStream::GetNextYUVFrame(tZQBitmap* pBitmap)
{
    const bool bFrameClock = m_pEasyPlayer && ZQFMV_FollowsFrames();
    if (bFrameClock)
        WaitWhileStarting(*this);
    if (m_State == tZQFMV::READY)
        SetRequestedState(tZQFMV::PLAYING);
    if (m_pEasyPlayer)
        m_pEasyPlayer->SyncMasterTimer(CriMv::ErrorContainer);
    if (bFrameClock)
        m_pEasyPlayer->CatchUp(CriMv::ErrorContainer);
    if (!m_pEasyPlayer || !m_pEasyPlayer->IsNextFrameOnTime(CriMv::ErrorContainer) || !HasFrame(*this))
        return nullptr;
    auto* pBuffer = static_cast<uint8_t*>(FrameTarget(pBitmap));
    if (!pBuffer)
        return nullptr;
    // The three planes lie one after the other, U and V at half width and half height. For
    // 640x448, Y takes 286720 bytes, U starts at 286720 and V at 358400 with 71680 bytes each. The
    // 430080 bytes in all fit the target, which is sized for four bytes per pixel.
    const uint32_t w = static_cast<uint32_t>(m_Width), h = static_cast<uint32_t>(m_Height);
    CriMvYuvBuffers yuv{};
    yuv.y_imagebuf = pBuffer;
    yuv.y_bufsize = w * h;
    yuv.y_pitch = w;
    yuv.u_imagebuf = pBuffer + w * h;
    yuv.u_bufsize = w * h / 4;
    yuv.u_pitch = w / 2;
    yuv.v_imagebuf = yuv.u_imagebuf + w * h / 4;
    yuv.v_bufsize = w * h / 4;
    yuv.v_pitch = w / 2;
    if (!m_pEasyPlayer->GetFrameOnTimeAsYUVBuffers(yuv, m_FrameInfo, CriMv::ErrorContainer))
        return nullptr;
    DCFlushRangeNoSync(yuv.y_imagebuf, yuv.y_bufsize);
    DCFlushRangeNoSync(yuv.u_imagebuf, yuv.u_bufsize);
    DCFlushRangeNoSync(yuv.v_imagebuf, yuv.v_bufsize);
    UpdateTime();
    WaitAfterLastPicture(*this);
    return pBuffer;
}

// A null frame is accepted quietly, so the result of GetNextFrame can be passed straight in and
// the bitmap keeps its old picture when none was due.
void tWIIFMVStream::CopyFrameToBitmap(void* pFrame, tZQBitmap* pBitmap)
{
    if (!pFrame || !pBitmap)
        return;
    auto* bitmap = static_cast<tWIIBitmap*>(pBitmap);
    void* image = bitmap->GetImageData();
    // The copy length comes from the movie's size, so a bitmap of another size or format would be
    // overrun or garbled.
    if (!image || bitmap->GetWidth() != m_Width || bitmap->GetHeight() != m_Height ||
        bitmap->GetImageFormat() != GX_TF_RGBA8)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "No image data");
        return;
    }
    const int32_t bytes = m_Width * m_Height * 4;
    tZODov::Copy(image, pFrame, bytes);
    DCFlushRangeNoSync(image, static_cast<uint32_t>(bytes));
}

// Only leaves a request; GetState shows the change after the decoding thread has taken it.
void tWIIFMVStream::Pause(bool bPause)
{
    SetRequestedState(bPause ? tZQFMV::PAUSED : tZQFMV::PLAYING);
}

void tWIIFMVStream::Stop()
{
    // A stream without a decode thread (queued, or one whose thread could not be made) has nobody to take a
    // request: it is finished at once.
    if (s_pPlayNext == this || !HasBegun() || !m_pThread)
    {
        m_State = tZQFMV::FINISHED;
        return;
    }
    // FINISHED follows some passes later, and the object stays until Close or End.
    SetRequestedState(tZQFMV::INTERRUPTED);
}

void tWIIFMVStream::SetVolume(float Volume)
{
    m_Volume = Volume;
    // The unscaled level is kept above so that the scale can be applied afresh each time: 0.8 at a
    // scale of 0.5 plays at 0.4.
    if (m_pSound)
        m_pSound->SetVolume(Volume * m_VolumeErrorScale);
}

// Gives the stream up: it is deleted here or later, so the caller must not use it afterwards. A
// second call while the delete is pending does nothing.
void tWIIFMVStream::Close()
{
    if (m_bDelete.load())
        return;
    if (s_pPlayNext == this)
    {
        s_pPlayNext = nullptr;
        delete this;
        return;
    }
    // A stream that never began (a queued one that a newer movie replaced) has nothing to wind down.
    if (!HasBegun())
    {
        delete this;
        return;
    }
    // Silences the voices at once, since the stop itself takes effect only in a later pass of the
    // decoding thread.
    SetVolume(0.0f);
    if (m_State == tZQFMV::FINISHED)
    {
        NonBlockingDeletePhase();
        return;
    }
    SetRequestedState(tZQFMV::INTERRUPTED);
    // Stays set if the wait below does not see the stream end, which leaves the delete phase to
    // the frame-swap callback.
    m_bDelete = true;
    // Waited for until the frame-swap callback would begin the delete phase, which then runs here.
    if (ZQFMV_WaitWhileStopping([](tZQFMV::tStream& rStream)
                                { return rStream.GetState() == tZQFMV::FINISHED || rStream.GetState() == tZQFMV::FAIL; },
                                *this))
        NonBlockingDeletePhase();
}

// Deletes without asking for a stop or waiting, so a stream that has begun must already be
// FINISHED or FAIL.
void tWIIFMVStream::End()
{
    if (s_pPlayNext == this)
        s_pPlayNext = nullptr;
    if (HasBegun())
        NonBlockingDeletePhase();
    else
        delete this;
}

void tWIIFMVStream::NonBlockingDeletePhase()
{
    ZQASSERTL(m_State == tZQFMV::FINISHED || m_State == tZQFMV::FAIL, ASSERT_CONDITION,
              "m_State == tZQFMV::FINISHED || m_State == tZQFMV::FAIL");
    // The order matters: the thread uses the player, and the player was given the reader, timer
    // and sound, so each goes before what it depends on.
    if (m_pThread)
        m_pThread->Release();
    m_pThread = nullptr;
    if (m_pEasyPlayer)
        m_pEasyPlayer->Destroy(CriMv::ErrorContainer);
    m_pEasyPlayer = nullptr;
    if (m_pReader)
        m_pReader->Destroy();
    m_pReader = nullptr;
    if (m_pTimer)
        m_pTimer->Destroy();
    m_pTimer = nullptr;
    if (m_pSound)
        m_pSound->Destroy();
    m_pSound = nullptr;
    if (m_pRGBBuffer)
        criHeap_Free(s_pCRIHeap, m_pRGBBuffer);
    m_pRGBBuffer = nullptr;
    if (s_pCurrentStream == this)
        s_pCurrentStream = nullptr;
    --s_Playing;
    // Begun only after this movie's memory is back on the heap and s_pCurrentStream is cleared,
    // which Begin asserts. Begin also empties s_pPlayNext, and nothing of this stream is needed
    // after it.
    if (s_pPlayNext)
        s_pPlayNext->Begin(s_pNextName, static_cast<tZQFMV::tPlayMode>(s_NextPlayMode), s_bNextAudio, s_NextSeekTime);
    delete this;
}

// ---- Auto streams ------------------------------------------------------------------------------------------------

tAutoStream* tAutoStream::m_pAutoStream = nullptr;

// Takes over the caller's reference to the bitmap: none is added here, yet the destructor releases
// one. The new stream becomes the head of the list.
tAutoStream::tAutoStream(const char* pName, tZQBitmap* pBitmap)
    : tWIIFMVStream(tZQFMV::LOOPED, false, 0, 1.0f), m_pBitmap(pBitmap)
{
    std::snprintf(m_BitmapName, sizeof m_BitmapName, "%s", pName);
    m_pNext = m_pAutoStream;
    if (m_pNext)
        m_pNext->m_pPrev = this;
    m_pAutoStream = this;
}

tAutoStream::~tAutoStream()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else if (m_pAutoStream == this)
        m_pAutoStream = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    if (m_pBitmap)
        m_pBitmap->Release();
}

void tAutoStream::Refresh()
{
    if (!m_pBitmap || !HasFrame(*this))
        return;
    auto* bitmap = static_cast<tWIIBitmap*>(m_pBitmap);
    // The bitmap is made before the movie's size is known: it takes the size once the information is read.
    if (bitmap->GetWidth() != m_Width || bitmap->GetHeight() != m_Height)
    {
        tWIIBitmap* sized =
            tWIIBitmap::CreateBitmap(m_BitmapName, m_Width, m_Height, GX_TF_RGBA8, false, nullptr, nullptr);
        // The sizes still differ after a failure, so the next Refresh tries again.
        if (!sized)
            return;
        sized->SetFilterMode(FILTER_BILINEAR);
        sized->Release(); // the same bitmap: the stream keeps its first reference
        if (sized != bitmap)
            return;
    }
    // Fetched without a bitmap, so the picture goes through the stream's own buffer and
    // m_bFrameOpaque stays false.
    CopyFrameToBitmap(GetNextFrame(), m_pBitmap);
}
