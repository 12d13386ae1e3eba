// Our movie kit: the calls the engine's movie playback makes of a movie kit, implemented over FFmpeg's libraries.
//
// A player (CriMvEasyPlayer) reads its file through a reader the program supplies (CriMvFileReaderInterface: every
// call returns at once and the player polls the status), times its pictures by a system timer the program supplies
// (CriMvSystemTimerInterface) or, while the movie's sound plays, by the samples the program's sound output
// (CriMvSoundInterface) reports played, and hands that output its 16-bit PCM on request.
//
// Movie files are any container and codecs FFmpeg reads, recognised by their content whatever their name says.
//
// Player status: STOP -> (DecodeHeader) DECHDR -> WAIT_PREP (movie information known) -> (Prepare) PREP -> READY
// (the frame pools are full) -> (Start) PLAYING -> PLAYEND (the last frame has been taken; a looped movie never
// gets there). Stop from any status goes through STOP_PROCESSING back to STOP once the file is closed. A file that
// cannot be opened, read or decoded, and a sound output that reports an error, give ERROR, which only Stop leaves.
//
// Threads: DecodeHeader, Prepare, Start, Stop, Pause, Update and the Set calls may come from any thread; the work
// (opening, probing, decoding) happens in ExecuteDecode, which one thread calls over and over; SyncMasterTimer,
// IsNextFrameOnTime and the frame fetches may run on another thread at the same time. The sound output's PCM
// callback runs on the sound output's thread.
//
// Pictures come as 32-bit ARGB in the layout of the graphics processor's RGBA8 textures (4x4 tiles, each 16 A,R
// pairs then 16 G,B pairs), so they can be a texture's image data as they are, or as planar YUV 4:2:0. The movie
// information reports the picture size rounded up to whole tiles; the picture is padded with black.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Kit-wide ----------------------------------------------------------------------------------------------------

enum CriError : int32_t
{
    CRIERR_OK = 0,
    CRIERR_NG = -1,
};

// A heap of the program's: four functions the kit claims and releases through.
struct _criheap_struct;
using CriHeap = _criheap_struct*;

struct CriHeapFunctions
{
    void* (*AllocFix)(CriHeap heap, long size, const char* name, long align);
    void* (*AllocTemp)(CriHeap heap, long size, const char* name, long align);
    void* (*AllocDynamic)(CriHeap heap, long size, const char* name, long align);
    long (*Free)(CriHeap heap, void* ptr);
};

struct _criheap_struct
{
    const CriHeapFunctions* functions;
};

// Called with the kit's error text (printf-style, the text itself being the format's only use here).
using CriErrCbFunc = void (*)(const char* errid, ...);
void criErr_SetCallback(CriErrCbFunc callback);
// Reports an error through the callback (nothing without one).
void criErr_Notify(const char* text);

void criHeap_Initialize();
void* criHeap_AllocFix(CriHeap heap, long size, const char* name, long align);
void* criHeap_AllocTemp(CriHeap heap, long size, const char* name, long align);
long criHeap_Free(CriHeap heap, void* ptr);

namespace CriMv
{
// The error record every call fills in.
extern CriError ErrorContainer;
void Initialize(CriError& err = ErrorContainer);
} // namespace CriMv

// Objects of the kit and of its adapters live on a kit heap: new claims a zero-filled block there, delete gives it
// back to the heap it came from.
class CriAllocator
{
  public:
    // Null when the heap has no room (nothing is constructed then).
    static void* operator new(std::size_t size, CriHeap heap, const char* name, long align) noexcept;
    static void operator delete(void* ptr);
    // Only used if a constructor throws.
    static void operator delete(void* ptr, CriHeap heap, const char* name, long align);
};

// ---- What the program supplies ------------------------------------------------------------------------------------

class CriMvFileReaderInterface
{
  public:
    enum AsyncStatus : int32_t
    {
        ASYNC_STATUS_STOP = 0,
        ASYNC_STATUS_BUSY = 1,
        ASYNC_STATUS_COMPLETE = 2,
        ASYNC_STATUS_ERROR = 3,
    };
    enum SeekOrigin : int32_t
    {
        SEEK_FROM_BEGIN = 0,
        SEEK_FROM_CURRENT = 1,
        SEEK_FROM_END = 2,
    };

    virtual void Open(char* fname) = 0;
    virtual void Close() = 0;
    virtual void Read(unsigned char* buffer, long long size) = 0;
    virtual AsyncStatus GetOpenStatus() = 0;
    virtual AsyncStatus GetCloseStatus() = 0;
    virtual AsyncStatus GetReadStatus() = 0;
    virtual long long GetReadSize() = 0;
    // Where the next read starts; nothing happens until then.
    virtual long long Seek(long long offset, SeekOrigin origin) = 0;
    // -1 until a file is open.
    virtual long long GetFileSize() = 0;
    virtual ~CriMvFileReaderInterface() = default;
};

// The player calls its timer from more than one thread, but never two calls at once: the timer needs no lock.
class CriMvSystemTimerInterface
{
  public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause(long flag) = 0;
    // count / unit seconds of running time since Start.
    virtual void GetTime(unsigned long long& count, unsigned long long& unit) = 0;
    virtual ~CriMvSystemTimerInterface() = default;
    virtual void Update() = 0;
};

class CriMvSoundInterface
{
  public:
    enum Status : int32_t
    {
        MVEASY_SOUND_STATUS_STOP = 0,
        MVEASY_SOUND_STATUS_EXEC = 1,
        MVEASY_SOUND_STATUS_ERROR = 2,
    };
    enum PcmFormat : int32_t
    {
        MVEASY_PCM_FLOAT32 = 0,
        MVEASY_PCM_SINT16 = 1,
    };
    // Fills up to nsmpl samples of each of nch channels; returns how many it delivered.
    using Sint16PcmFunc = unsigned long (*)(void* obj, unsigned long nch, short* buffers[], unsigned long nsmpl);
    using Float32PcmFunc = unsigned long (*)(void* obj, unsigned long nch, float* buffers[], unsigned long nsmpl);

    // 1 when an output for that many channels at that rate exists now, else 0.
    virtual long CreateOutput(CriHeap heap, unsigned long channels, unsigned long samplerate) = 0;
    virtual void DestroyOutput() = 0;
    virtual PcmFormat GetPcmFormat() = 0;
    virtual void SetCallbackGetFloat32PcmData(Float32PcmFunc func, void* obj) = 0;
    virtual void SetCallbackGetSint16PcmData(Sint16PcmFunc func, void* obj) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual Status GetStatus() = 0;
    virtual void Pause(long flag) = 0;
    // count / unit seconds of sound played since Start.
    virtual void GetTime(unsigned long long& count, unsigned long long& unit) = 0;
    virtual ~CriMvSoundInterface() = default;
};

// ---- Movie information and frames ---------------------------------------------------------------------------------

struct CriMvVideoParameters
{
    uint32_t max_width; // whole 4x4 tiles
    uint32_t max_height;
    uint32_t disp_width; // the picture itself
    uint32_t disp_height;
    uint32_t total_frames; // 0 when the file does not tell
    uint32_t framerate;    // frames per 1000 seconds
};

struct CriMvAudioParameters
{
    uint32_t sampling_rate;
    uint32_t num_channels;
    uint32_t total_samples;
};

struct CriMvStreamingParameters
{
    uint32_t num_video; // 0 or 1
    CriMvVideoParameters video_prm[1];
    uint32_t num_audio;                // audio tracks in the file
    CriMvAudioParameters audio_prm[1]; // the track that plays (or the first)
};

struct CriMvFrameInfo
{
    uint32_t frame_id; // counted from the first frame of the file, across loops
    uint32_t width;
    uint32_t height;
    unsigned long long time; // time / tunit seconds from the start of the file, growing across loops
    unsigned long long tunit;
    bool opaque; // a picture fetched as ARGB: every pixel's alpha is full (the movie has no alpha of its own)
};

struct CriMvYuvBuffers
{
    unsigned char* y_imagebuf;
    uint32_t y_bufsize;
    uint32_t y_pitch;
    unsigned char* u_imagebuf;
    uint32_t u_bufsize;
    uint32_t u_pitch;
    unsigned char* v_imagebuf;
    uint32_t v_bufsize;
    uint32_t v_pitch;
    unsigned char* a_imagebuf; // always null: no alpha plane
    uint32_t a_bufsize;
    uint32_t a_pitch;
};

// ---- The player ---------------------------------------------------------------------------------------------------

struct CriMvPlayerImpl;

class CriMvEasyPlayer : public CriAllocator
{
  public:
    enum MvStatus : int32_t
    {
        MVEMP_STATUS_STOP = 0,
        MVEMP_STATUS_DECHDR = 1,
        MVEMP_STATUS_WAIT_PREP = 2,
        MVEMP_STATUS_PREP = 3,
        MVEMP_STATUS_READY = 4,
        MVEMP_STATUS_PLAYING = 5,
        MVEMP_STATUS_PLAYEND = 6,
        MVEMP_STATUS_ERROR = 7,
        MVEMP_STATUS_STOP_PROCESSING = 8,
    };
    // SetAudioTrack: no sound; any number the file has no track for means its first audio track.
    static constexpr int32_t AUDIO_TRACK_OFF = -1;

    // Null when it cannot be claimed on the heap. The reader, timer and sound output stay the caller's (the sound
    // output may be null: the movie plays silent).
    static CriMvEasyPlayer* Create(CriHeap heap, CriMvFileReaderInterface* reader, CriMvSystemTimerInterface* timer,
                                   CriMvSoundInterface* sound, CriError& err);
    // Stops everything at once (closing the file without waiting for the reader) and frees the player.
    void Destroy(CriError& err);

    void SetAudioTrack(int32_t track, CriError& err);
    // Decoded frames kept ahead (1 to 16).
    void SetNumberOfFramePools(uint32_t pools, CriError& err);
    void SetLoopFlag(int32_t loop, CriError& err);
    // The name is copied (at most 255 characters; a longer one gives ERROR).
    void SetFile(const char* fname, CriError& err);
    void DecodeHeader(CriError& err);
    void Update(CriError& err);
    bool GetMovieInfo(CriMvStreamingParameters& prm, CriError& err);
    // Conversions at the movie's frame rate.
    uint64_t CalcTimeFromFrameId(int32_t frameId, uint64_t tunit, CriError& err);
    int32_t CalcFrameIdFromTime(uint64_t time, uint64_t tunit, CriError& err);
    // The frame playback starts at (applied by Prepare).
    void SetSeekPosition(int32_t frameId, CriError& err);
    void Prepare(CriError& err);
    MvStatus GetStatus(CriError& err);
    void Start(CriError& err);
    void Stop(CriError& err);
    void Pause(int32_t on, CriError& err);
    // One step of the work: opening, probing, decoding ahead. False once decoding is over (PLAYEND, or STOP);
    // a looped movie's decoding is never over, and ERROR is not an end: only Stop leaves it.
    bool ExecuteDecode(CriError& err);
    // Reads the master clock (the sound's while it plays, else the system timer; also when the sound output reports
    // a time unit of 0, having no clock of its own) for the calls below.
    void SyncMasterTimer(CriError& err);
    // Decodes on the caller's thread, the decoding thread waiting meanwhile, until every frame due at the master
    // clock's last reading is decoded (a later one is waiting) or the movie has no more: for a host whose clock runs
    // a frame at a time, so that the frame shown never depends on how far the decoding thread has got.
    void CatchUp(CriError& err);
    // True when a decoded frame is due at the clock read by SyncMasterTimer.
    bool IsNextFrameOnTime(CriError& err);
    // The latest frame due (older due frames are dropped) as tiled ARGB: pitch width x 4, size at least
    // max_width x max_height x 4. False when none is due or the buffer is too small.
    bool GetFrameOnTimeAs32bitARGB(uint8_t* buffer, uint32_t pitch, uint32_t size, CriMvFrameInfo& info, CriError& err);
    // The same as planar YUV 4:2:0 in the three buffers (Y max_width x max_height, U and V a quarter each).
    bool GetFrameOnTimeAsYUVBuffers(CriMvYuvBuffers& buffers, CriMvFrameInfo& info, CriError& err);

  private:
    CriMvEasyPlayer() = default;
    ~CriMvEasyPlayer();
    CriMvPlayerImpl* impl = nullptr;
    CriHeap heap = nullptr;
};
