// The movie kit over any bytes: the file is recognised by its content, its header decoded, and a few frames and
// some sound decoded and fetched, through a reader over the input in memory and a timer the target moves on.
// Whatever the bytes, the player ends in ERROR or plays, and stops and frees everything.
#include "Platform/Movie/CriMv.h"
#include "tests/support/MovieMemoryIO.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace MovieMemoryIO;

// A sound output that takes the kit's PCM as fast as it comes.
class tSink : public CriMvSoundInterface
{
  public:
    long CreateOutput(CriHeap, unsigned long channels, unsigned long) override
    {
        m_Channels = channels;
        // A non-zero result accepts the output. The upper limit of six matches the six buffers
        // that Pull lays out, so m_Fn is not asked for a channel without a buffer.
        return channels >= 1 && channels <= 6;
    }
    void DestroyOutput() override {}
    PcmFormat GetPcmFormat() override { return MVEASY_PCM_SINT16; }
    void SetCallbackGetFloat32PcmData(Float32PcmFunc, void*) override {}
    void SetCallbackGetSint16PcmData(Sint16PcmFunc fn, void* obj) override
    {
        m_Fn = fn;
        m_Obj = obj;
    }
    void Start() override {}
    // Dropping the callback turns each later Pull into a no-op until a new one is set.
    void Stop() override { m_Fn = nullptr; }
    Status GetStatus() override { return MVEASY_SOUND_STATUS_EXEC; }
    void Pause(long) override {}
    void GetTime(unsigned long long& count, unsigned long long& unit) override
    {
        // The clock advances only by what Pull was given: after two full pulls of 512 it reads
        // 1024 over 48000, about 21 ms.
        count = m_Played;
        unit = 48000;
    }
    void Pull()
    {
        if (!m_Fn)
            return;
        // One block holds six separate channel buffers of 512 samples, channel 2 starting at
        // sample 1024. All six pointers are valid even when m_Channels is smaller.
        std::vector<short> data(6 * 512);
        short* buffers[6];
        for (int c = 0; c < 6; ++c)
            buffers[c] = data.data() + c * 512;
        m_Played += m_Fn(m_Obj, m_Channels, buffers, 512);
    }

    Sint16PcmFunc m_Fn = nullptr;
    void* m_Obj = nullptr;
    unsigned long m_Channels = 0;
    unsigned long long m_Played = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Initialised = []
    {
        CriMv::Initialize();
        return true;
    }();
    (void)s_Initialised;
    // The player is handed pointers to these three locals, so it must be destroyed before they go
    // out of scope.
    tMemoryReader reader(data, size);
    tManualTimer timer;
    tSink sound;
    CriError err;
    CriMvEasyPlayer* player = CriMvEasyPlayer::Create(&s_Heap, &reader, &timer, &sound, err);
    if (!player)
        return 0;
    player->SetAudioTrack(100, err);
    player->SetFile("Movies/fuzz.usm", err);
    player->DecodeHeader(err);
    // The count bounds the run: an input that never leaves DECHDR gets four calls and then moves
    // on.
    for (int i = 0; i < 4 && player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_DECHDR; ++i)
        player->ExecuteDecode(err);
    CriMvStreamingParameters info{};
    if (player->GetMovieInfo(info, err))
    {
        player->SetSeekPosition(player->CalcFrameIdFromTime(100, 1000, err), err);
        player->Prepare(err);
        for (int i = 0; i < 8 && player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_PREP; ++i)
            player->ExecuteDecode(err);
        if (player->GetStatus(err) == CriMvEasyPlayer::MVEMP_STATUS_READY)
        {
            player->Start(err);
            // The output buffers are sized from the header's own dimensions: 64 by 32 gives 8192
            // bytes of ARGB and 3072 + 16 bytes of YUV.
            const uint32_t w = info.video_prm[0].max_width, h = info.video_prm[0].max_height;
            std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
            std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2 + 16);
            for (int i = 0; i < 6; ++i)
            {
                player->ExecuteDecode(err);
                sound.Pull();
                // The count moves on before the sync, so each pass asks for its frame at a later
                // time.
                timer.m_Count += 40000;
                player->SyncMasterTimer(err);
                CriMvFrameInfo frame{};
                // Passes 1, 3 and 5 fetch ARGB, passes 0, 2 and 4 YUV, so both conversions run on
                // one input.
                if (i % 2)
                    player->GetFrameOnTimeAs32bitARGB(argb.data(), w * 4, static_cast<uint32_t>(argb.size()), frame,
                                                      err);
                else
                {
                    CriMvYuvBuffers b{};
                    b.y_imagebuf = yuv.data();
                    b.y_bufsize = w * h;
                    b.y_pitch = w;
                    // The planes lie back to back: for 64 by 32, Y takes bytes 0 to 2047, U starts
                    // at 2048 and V at 2560, ending at 3072.
                    b.u_imagebuf = yuv.data() + w * h;
                    b.u_bufsize = w * h / 4;
                    b.u_pitch = w / 2;
                    b.v_imagebuf = b.u_imagebuf + w * h / 4;
                    b.v_bufsize = w * h / 4;
                    b.v_pitch = w / 2;
                    player->GetFrameOnTimeAsYUVBuffers(b, frame, err);
                }
            }
        }
    }
    // Every path with a player comes through here, including those whose header or preparation
    // failed.
    player->Stop(err);
    for (int i = 0; i < 4 && player->GetStatus(err) != CriMvEasyPlayer::MVEMP_STATUS_STOP; ++i)
        player->ExecuteDecode(err);
    player->Destroy(err);
    return 0;
}
