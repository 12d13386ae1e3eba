// The console's movie stream: one player of the movie kit with its reader, timer and sound output, and a decode
// thread "Decoding <name>" that runs the stream's state machine.
//
// Threads: every operation runs on the main thread; the decode thread writes m_State and takes requests
// (m_RequestedState) under the one request lock of all streams, which also guards every Update of a player.
#pragma once

#include "Platform/Movie/CriMv.h"
#include "ZQFMV/ZQFMV.h"

#include <atomic>
#include <cstdint>

class CriSmpMvFileReaderWii;
class CriSmpMvSystemTimer;
class CriSmpMvSoundWii;
class tZQThread;
class tZQMutex;

class tWIIFMVStream : public tZQFMV::tStream
{
  public:
    tWIIFMVStream(tZQFMV::tPlayMode PlayMode, bool bAudio, unsigned long SeekTime, float Volume);
    ~tWIIFMVStream() override;

    void* GetNextFrame() override { return GetNextFrame(nullptr); }
    void* GetNextFrame(tZQBitmap* pBitmap) override;
    void* GetNextYUVFrame(tZQBitmap* pBitmap) override;
    void CopyFrameToBitmap(void* pFrame, tZQBitmap* pBitmap) override;
    bool Finished() override { return m_State == tZQFMV::FINISHED; }
    void Close() override;
    uint32_t GetTime() override { return m_Time; }
    void Pause(bool bPause) override;
    void Stop() override;
    void SetVolume(float Volume) override;
    bool FrameOpaque() const override { return m_bFrameOpaque; }

    // Starts playing (name, play mode, audio and start time as given to OpenStream).
    void Begin(const char* pName, tZQFMV::tPlayMode PlayMode, bool bAudio, unsigned long SeekTime);
    // The delete phase: the thread has ended; everything goes, the queued movie begins, the stream is destroyed.
    void NonBlockingDeletePhase();
    void SetRequestedState(tZQFMV::tState State);
    bool HasBegun() const { return m_bBegun; }

    // Module state (see ZQFMV.cpp).
    static tZQMutex* s_pRequestMutex;

    tZQFMV::tPlayMode m_PlayMode;
    bool m_bAudio;
    bool m_bFinished = false;
    std::atomic<bool> m_bDelete{false};
    char m_Name[256] = {};
    char m_OrigName[tZQFMV::MAX_NAME + 1] = {};
    bool m_ErrorPausedTrack = false;
    bool m_bBegun = false; // Begin has run: the stream counts as playing until its delete phase
    char m_ThreadName[256] = {};
    CriSmpMvFileReaderWii* m_pReader = nullptr;
    CriSmpMvSystemTimer* m_pTimer = nullptr;
    CriSmpMvSoundWii* m_pSound = nullptr;
    CriMvEasyPlayer* m_pEasyPlayer = nullptr;
    tZQThread* m_pThread = nullptr;
    uint32_t* m_pRGBBuffer = nullptr;
    CriMvFrameInfo m_FrameInfo{};
    tZQFMV::tState m_RequestedState = tZQFMV::WAITING;
    uint32_t m_SeekTime;
    uint32_t m_Time;
    float m_VolumeErrorScale = 1.0f;
    bool m_bFrameOpaque = false;
    float m_Volume;

  protected:
    void End() override;
    // Where a frame goes: the bitmap's image data when it holds a whole frame, else the stream's own buffer.
    void* FrameTarget(tZQBitmap* pBitmap);
    void UpdateTime();

  private:
    static void DecodeThreadFn(void* pData);
};

// A looped silent movie that refreshes a bitmap of its name at every frame swap.
class tAutoStream : public tWIIFMVStream
{
  public:
    tAutoStream(const char* pName, tZQBitmap* pBitmap);
    ~tAutoStream() override;
    // Copies the next frame into the bitmap, sizing the bitmap from the movie information first.
    void Refresh();
    tZQBitmap* GetBitmap() const { return m_pBitmap; }

    tAutoStream* m_pNext = nullptr;
    tAutoStream* m_pPrev = nullptr;
    static tAutoStream* m_pAutoStream;

  private:
    tZQBitmap* m_pBitmap;
    char m_BitmapName[tZQFMV::MAX_NAME + 1] = {};
};
