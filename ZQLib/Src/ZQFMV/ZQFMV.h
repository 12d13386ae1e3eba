// Movie playback: movies decoded one at a time by the movie kit and handed to the caller frame by frame, on time,
// as 32-bit ARGB (in the layout of an 8888 bitmap's image data) or as planar YUV 4:2:0.
//
// A movie opened while another plays waits as the one queued movie and begins once the playing one has been
// deleted. Each frame swap the module updates the player, deletes closed streams and refreshes the movies that are
// bitmaps (AddStream). A disc error or the open HOME menu pauses the playing movie and mutes it; afterwards it
// resumes and its volume fades back in over ten frames.
//
// Movie names: a name with '/' or '\' is used as it is, any other is looked up under "Movies/"; a name without '.'
// gets ".usm"; '\' becomes '/'. Names longer than 127 characters are refused (OpenStream gives null).
#pragma once

#include <atomic>
#include <cstdint>

class tZQBitmap;

class tZQFMV
{
  public:
    enum tPlayMode
    {
        NORMAL = 1,
        LOOPED = 2,
        USEZQCALLBACK = 128,
        NOCALLBACKMASK = 127,
    };
    enum tState
    {
        WAITING = 0,   // movie information not read yet
        BUFFERING = 1, // prepared; waiting for the player to be ready
        READY = 2,     // player started
        PLAYING = 3,
        PAUSED = 4,
        INTERRUPTED = 5, // a stop was requested; the player is stopping
        FINISHED = 6,
        FAIL = 7,
    };

    // The longest movie name OpenStream takes.
    static constexpr int32_t MAX_NAME = 127;

    class tStream
    {
      public:
        tStream();
        virtual ~tStream();
        virtual void* GetNextFrame() { return nullptr; }
        virtual void* GetNextFrame(tZQBitmap*) { return nullptr; }
        virtual void* GetNextYUVFrame(tZQBitmap*) { return nullptr; }
        virtual void CopyFrameToBitmap(void*, tZQBitmap*) {}
        virtual bool SetDecodeToBitmap(tZQBitmap*) { return false; }
        virtual bool Finished() { return true; }
        virtual void Close() {}
        virtual void Seek(long) {}
        virtual uint32_t GetTime() { return 0; }
        virtual void Pause(bool) {}
        virtual void Stop() {}
        virtual void SetVolume(float) {}
        // Whether the last frame GetNextFrame wrote into a bitmap left every texel of it at full alpha.
        virtual bool FrameOpaque() const { return false; }

        int32_t GetWidth() const { return m_Width; }
        int32_t GetHeight() const { return m_Height; }
        tState GetState() const { return static_cast<tState>(m_State.load()); }
        // Stops the stream and deletes it once it has finished (at once, or from a frame-swap callback).
        void AsyncDelete();
        static long FrameSwapCallback(void* data, void* userData);
        static int32_t GetStreamCount() { return s_StreamCount; }

        // Written by the decode thread, read by the main thread without a lock.
        std::atomic<int32_t> m_Width{0};
        std::atomic<int32_t> m_Height{0};
        std::atomic<int32_t> m_BPP{0};
        std::atomic<int32_t> m_Length{0}; // milliseconds; 0 until the movie information is read, or when unknown
        void* m_pFrame = nullptr;
        std::atomic<int32_t> m_State{WAITING}; // tState

      protected:
        // Ends a stream that has finished: the delete phase of a begun stream, or the destruction of a queued one.
        virtual void End() { delete this; }

      private:
        static int32_t s_StreamCount;
    };

    // Sets playback up (once, at start-up); true.
    static bool Initialise();
    // A stream that begins at once or waits as the queued movie (a movie already queued is closed and replaced);
    // null for a missing or too long name or when the stream cannot be claimed. SeekTime in milliseconds.
    static tStream* OpenStream(const char* pPath, tPlayMode PlayMode, bool bAudio, unsigned long SeekTime,
                               float Volume);
    static tStream* OpenStream(const char* pPath, tPlayMode PlayMode, bool bAudio, unsigned long SeekTime, float Volume,
                               bool);
    // The bitmap of that name, or a new looped silent movie that is that bitmap; null when neither can be made.
    static tZQBitmap* AddStream(const char* pPath);
    // Always WAITING: no operation changes the module state.
    static tState GetState();
    // Deprecated: reports "Deprecated functionality" and returns 1.
    static long Reset();
    // Bytes the movie kit holds from the heap now (its players, readers, sound rings and frames).
    static long GetHeapUsed();
};

// Called by the drive check (true while a disc error is reported) and by the HOME menu's open and close.
void CRI_DiskError(bool Error);
void CRI_HomeMenuOpenClose(bool Open);
// True while a disc error is reported or the HOME menu is open.
bool CRI_HardwarePaused();
