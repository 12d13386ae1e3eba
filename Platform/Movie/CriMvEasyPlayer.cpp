// The player over FFmpeg: the file comes through the program's reader (a custom AVIOContext whose reads post a
// read and poll its status), the container is recognised by its content, video frames wait decoded in the frame
// pools until due, and the sound is converted to 16-bit planar PCM in a FIFO that the sound output drains.
#include "Platform/Movie/CriMv.h"

// Plays a movie by passing data between three sides of one CriMvPlayerImpl. The decoding side,
// under WorkMutex, opens the file, splits it into packets and puts pictures into Queue and samples
// into pFifo. The fetching side, under FetchMutex, takes due pictures from Queue and converts
// them, while the sound output drains pFifo through GetPcm. What they share is guarded by Mutex,
// and Status selects the step ExecuteDecode runs; DecodeHeader, Prepare and Stop change Status and
// leave the heavy work to a later call. SyncMasterTimer has to run before a fetch, because frame
// times are compared with the NowUs it stored.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// At the limit an ARGB picture takes 2048 x 2048 x 4 = 16777216 bytes, which fits the 32-bit sizes
// the fetch calls take.
constexpr uint32_t kMaxPictureSide = 2048;
// Sizes the plane arrays in TakeAudioFrames. A track with more channels gets no converter and no
// FIFO, so the movie plays silent.
constexpr uint32_t kMaxChannels = 6;
constexpr int kAvioBufferSize = 32768;
// Has to stay below kMaxQueuedFrames, or WantsMore could not read on for the sound once the pools
// are full.
constexpr uint32_t kMaxPools = 16;
// Frames decoded beyond the pools while the sound needs more of the file than the pictures do.
constexpr size_t kMaxQueuedFrames = 32;
// Packets read per ExecuteDecode at most, so that the caller gets its turn back.
constexpr int kPacketsPerStep = 64;
// Polls of a reader status before the player gives up on it (10 seconds).
constexpr int kReaderPolls = 50000;
// Steps of decoding (each up to kPacketsPerStep packets) a catch-up takes at most.
constexpr int kCatchUpSteps = 1000;

// One decoded picture waiting in Queue. Copying the struct copies the pointer alone, so whoever
// takes an entry off the queue must free pFrame or hand it on.
struct tFrame
{
    AVFrame* pFrame;
    int64_t TimeUs; // from the start of the file, growing across loops
    // Worked out from TimeUs and the frame rate, not counted, so it stays right after a seek or
    // when a picture is missing.
    uint32_t FrameId;
};

// Adding 3 and clearing the two low bits gives the next multiple of 4: 270 becomes 273, then 272,
// while 1080 stays 1080.
int64_t RoundedUp4(int64_t v)
{
    return (v + 3) & ~int64_t(3);
}

void Report(const std::string& file, const char* what)
{
    char text[512];
    std::snprintf(text, sizeof text, "movie '%s': %s", file.c_str(), what);
    criErr_Notify(text);
}

// Waits for a status of the reader to leave BUSY.
template <class F> CriMvFileReaderInterface::AsyncStatus Await(F status)
{
    for (int i = 0; i < kReaderPolls; ++i)
    {
        const CriMvFileReaderInterface::AsyncStatus s = status();
        if (s != CriMvFileReaderInterface::ASYNC_STATUS_BUSY)
            return s;
        // 50000 polls of 200 microseconds make the 10 seconds; it can take longer, as sleep_for
        // may oversleep.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A reader that stays BUSY is reported as an error, so callers have one failure to test for.
    return CriMvFileReaderInterface::ASYNC_STATUS_ERROR;
}
} // namespace

// Holds everything behind a player. Lock order: WorkMutex or FetchMutex first, then Mutex;
// TimerMutex is not nested with Mutex. Mutex is not recursive, so SetStatus, GetStatus and Fail
// must be called without holding it.
struct CriMvPlayerImpl
{
    CriHeap Heap = nullptr;
    CriMvFileReaderInterface* pReader = nullptr;
    CriMvSystemTimerInterface* pTimer = nullptr;
    CriMvSoundInterface* pSound = nullptr;
    // The program's timer keeps no lock of its own: the decoding thread starts, pauses and stops it while the
    // fetching thread reads it, so every call to it is made under this.
    std::mutex TimerMutex;

    // State shared between the threads; never held while calling the sound output, whose thread calls back in.
    std::mutex Mutex;
    CriMvEasyPlayer::MvStatus Status = CriMvEasyPlayer::MVEMP_STATUS_STOP;
    std::string File;
    // Off by default, so a movie is silent unless SetAudioTrack is called before the header is
    // decoded.
    int32_t AudioTrack = CriMvEasyPlayer::AUDIO_TRACK_OFF;
    uint32_t Pools = 3;
    bool bLoop = false;
    // Survives Stop, so the next playback starts at the same frame unless it is set again.
    int32_t SeekFrame = 0;
    bool bPaused = false;
    bool bPrepareRequested = false;
    bool bInfo = false;
    CriMvStreamingParameters Info{};
    // TakeDue and CatchUp look at the ends of the queue, which relies on TimeUs rising from front
    // to back.
    std::deque<tFrame> Queue;
    // Its existence is what marks the movie as having playable sound: Start, WantsMore and GetPcm
    // all test it.
    AVAudioFifo* pFifo = nullptr;
    bool bAudioEnded = false; // the file's sound is all in the FIFO
    // Set by Start once the output runs. Whoever clears it (Teardown) also has to destroy the
    // output.
    bool bSoundActive = false;
    // The master clock on the file's timeline, with the seek position already added, so it
    // compares directly with tFrame::TimeUs.
    int64_t NowUs = 0;

    // The decoding side: only the thread in ExecuteDecode (or a teardown that holds WorkMutex) touches these.
    std::mutex WorkMutex;
    // Keeps the open from being posted twice: later header steps just poll its status.
    bool bOpenPosted = false;
    bool bReaderOpen = false;
    // Where FFmpeg believes the file pointer is. The reader itself is moved there at each read.
    int64_t Position = 0;
    // Stays set until Teardown. It lets DecodeSome tell a read error from the normal end of the
    // file.
    bool bReadFailed = false;
    AVIOContext* pAvio = nullptr;
    AVFormatContext* pFormat = nullptr;
    AVCodecContext* pVideo = nullptr;
    AVCodecContext* pAudio = nullptr;
    SwrContext* pSwr = nullptr;
    AVPacket* pPacket = nullptr;
    AVFrame* pDecoded = nullptr;
    int VideoIndex = -1;
    int AudioIndex = -1;
    int InFormat = -1; // the sound as the converter takes it
    int InRate = 0;
    AVRational FrameRate{0, 1};
    // First timestamp of the video stream, in that stream's time base.
    int64_t StartPts = 0;
    // Length of the rounds already finished in a looped movie, added to each frame's local time.
    int64_t LoopOffsetUs = 0;
    // Time of the last decoded picture in this round; -1 means the round has given none yet.
    int64_t LastLocalUs = -1;
    // The default is one frame at 30 per second: 1000000 / 30, cut to whole microseconds.
    int64_t FrameDurationUs = 33333;
    // Playback start in microseconds. Frames before it are dropped, and SyncMasterTimer adds it to
    // the clock.
    int64_t SeekUs = 0;
    int64_t AudioSkip = 0; // samples before the seek position still to drop
    bool bEof = false;
    // Makes PrepareStep seek once, although it is called repeatedly while the pools fill.
    bool bPrepared = false;

    // The fetching side (one caller at a time).
    std::mutex FetchMutex;
    // One scaler for each output format, so that using both fetch calls in turn does not rebuild a
    // shared one every time.
    SwsContext* pArgbSws = nullptr;
    SwsContext* pYuvSws = nullptr;
    uint8_t* pArgb = nullptr;
    size_t ArgbSize = 0;

    // The scalers and the ARGB buffer are not covered here: FreeFetchSide has to run first, as
    // Destroy does.
    ~CriMvPlayerImpl() { CloseMedia(); }

    void SetStatus(CriMvEasyPlayer::MvStatus status)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Status = status;
    }
    CriMvEasyPlayer::MvStatus GetStatus()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Status;
    }
    // Leaves whatever is already open in place; Teardown frees it after a Stop. It reads File for
    // the message and takes Mutex through SetStatus.
    void Fail(const char* what)
    {
        Report(File, what);
        SetStatus(CriMvEasyPlayer::MVEMP_STATUS_ERROR);
    }

    // ---- Reading through the program's reader ----
    static int ReadPacket(void* opaque, uint8_t* buffer, int size)
    {
        // Makes a blocking read, as FFmpeg expects, out of the polled reader: position it, post
        // the read, wait, then report the bytes that came.
        auto* self = static_cast<CriMvPlayerImpl*>(opaque);
        CriMvFileReaderInterface* reader = self->pReader;
        // After one failure further reads fail at once, instead of each waiting for the reader
        // again.
        if (self->bReadFailed)
            return AVERROR(EIO);
        reader->Seek(self->Position, CriMvFileReaderInterface::SEEK_FROM_BEGIN);
        reader->Read(buffer, size);
        if (Await([reader] { return reader->GetReadStatus(); }) != CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE)
        {
            self->bReadFailed = true;
            return AVERROR(EIO);
        }
        const long long got = reader->GetReadSize();
        // A count outside 0 to the size asked for would push Position and FFmpeg's buffer out of
        // step, so it counts as a failed read.
        if (got < 0 || got > size)
        {
            self->bReadFailed = true;
            return AVERROR(EIO);
        }
        // FFmpeg takes the end of the file as AVERROR_EOF, not as a read of 0 bytes.
        if (got == 0)
            return AVERROR_EOF;
        // Advances by what really came, so after a short read the next one carries on at the right
        // byte.
        self->Position += got;
        return static_cast<int>(got);
    }
    // Only sets Position; the reader is not touched until the next ReadPacket. With Position at
    // 1000, SEEK_CUR by 24 gives 1024.
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<CriMvPlayerImpl*>(opaque);
        const int64_t size = self->pReader->GetFileSize();
        int64_t target;
        // FFmpeg may add the AVSEEK_FORCE flag to whence; it is masked out so that the cases still
        // match.
        switch (whence & ~AVSEEK_FORCE)
        {
        case AVSEEK_SIZE:
            // A question for the file size, which must not move Position.
            return size >= 0 ? size : AVERROR(ENOSYS);
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->Position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // A target equal to the size is allowed: the next read there reports the end of the file.
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        self->Position = target;
        return target;
    }

    // Runs from Teardown and again from the destructor. Each pointer is null after its release, so
    // the second run finds nothing to free.
    void CloseMedia()
    {
        if (pFormat)
            avformat_close_input(&pFormat);
        // A custom AVIOContext is not freed with the format context, which has to go first because
        // it reads through it. The buffer is taken from pAvio since FFmpeg may have replaced the
        // one allocated at opening.
        if (pAvio)
        {
            av_freep(&pAvio->buffer);
            avio_context_free(&pAvio);
        }
        avcodec_free_context(&pVideo);
        avcodec_free_context(&pAudio);
        swr_free(&pSwr);
        av_packet_free(&pPacket);
        av_frame_free(&pDecoded);
        // From here on the data is shared with the fetching and sound threads; the decoder objects
        // above belong to the decoding side.
        std::lock_guard<std::mutex> lock(Mutex);
        for (tFrame& f : Queue)
            av_frame_free(&f.pFrame);
        Queue.clear();
        if (pFifo)
        {
            av_audio_fifo_free(pFifo);
            pFifo = nullptr;
        }
        // Makes ExecuteDecode read the header again for the next movie.
        bInfo = false;
    }
    // Stop leaves the scalers and the buffer for the next movie to reuse. Destroy calls this after
    // Teardown, and it waits for a fetch in progress.
    void FreeFetchSide()
    {
        std::lock_guard<std::mutex> lock(FetchMutex);
        sws_freeContext(pArgbSws);
        sws_freeContext(pYuvSws);
        pArgbSws = pYuvSws = nullptr;
        av_freep(&pArgb);
        ArgbSize = 0;
    }

    // ---- Header ----
    bool OpenCodec(int index, AVCodecContext*& context)
    {
        const AVStream* stream = pFormat->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return false;
        // Stored through the reference in pVideo or pAudio, so CloseMedia frees it even when a
        // step below fails.
        context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0)
            return false;
        // One thread keeps the decoding on the thread that calls in.
        context->thread_count = 1;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }

    // Called again and again in DECHDR. The first call posts the open and later ones return while
    // it is BUSY; the call that finds the file open does all the probing in one go, waiting on the
    // reader. A failure sets ERROR, which ends these calls.
    void DecodeHeaderStep()
    {
        if (!bOpenPosted)
        {
            if (File.empty())
                return Fail("no file set");
            bOpenPosted = true;
            pReader->Open(File.data());
        }
        const CriMvFileReaderInterface::AsyncStatus open = pReader->GetOpenStatus();
        if (open == CriMvFileReaderInterface::ASYNC_STATUS_BUSY)
            return;
        if (open != CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE)
            return Fail("cannot be opened");
        bReaderOpen = true;
        // Also catches the -1 of a file that is not open; SeekPacket needs a real size for its
        // range test.
        if (pReader->GetFileSize() <= 0)
            return Fail("is empty");

        // Must come from av_malloc, because FFmpeg may free or replace the buffer with its own
        // allocator.
        auto* buffer = static_cast<uint8_t*>(av_malloc(kAvioBufferSize));
        pAvio =
            buffer ? avio_alloc_context(buffer, kAvioBufferSize, 0, this, ReadPacket, nullptr, SeekPacket) : nullptr;
        // Covers both failures: av_free accepts null when the buffer itself could not be had, and
        // frees the buffer when the context could not.
        if (!pAvio)
        {
            av_free(buffer);
            return Fail("out of memory");
        }
        pFormat = avformat_alloc_context();
        if (!pFormat)
            return Fail("out of memory");
        // The context needs its I/O before the open. No file name is passed there, so the format
        // is found from the content alone.
        pFormat->pb = pAvio;
        pFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Probing is held to 1 MiB and 2 seconds of media, so a file that is hard to recognise
        // does not get read from end to end.
        pFormat->probesize = 1 << 20;
        pFormat->max_analyze_duration = 2 * AV_TIME_BASE;
        if (avformat_open_input(&pFormat, nullptr, nullptr, nullptr) < 0)
        {
            pFormat = nullptr; // freed by the failed open
            return Fail("is not a movie file");
        }
        if (avformat_find_stream_info(pFormat, nullptr) < 0)
            return Fail("has no readable streams");

        VideoIndex = av_find_best_stream(pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (VideoIndex < 0 || !OpenCodec(VideoIndex, pVideo))
            return Fail("has no video track that can be decoded");
        const AVStream* video = pFormat->streams[VideoIndex];
        const int w = video->codecpar->width, h = video->codecpar->height;
        if (w <= 0 || h <= 0 || static_cast<uint32_t>(w) > kMaxPictureSide ||
            static_cast<uint32_t>(h) > kMaxPictureSide)
            return Fail("has a picture size outside 1 to 2048");
        // The average rate is preferred; r_frame_rate stands in when the container gives no
        // average.
        FrameRate = video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0 ? video->avg_frame_rate
                                                                                   : video->r_frame_rate;
        // The signs are tested before av_q2d so that it does not divide by 0. A rate outside 0.1
        // to 1000 frames per second is replaced by 30.
        if (FrameRate.num <= 0 || FrameRate.den <= 0 || av_q2d(FrameRate) > 1000.0 || av_q2d(FrameRate) < 0.1)
            FrameRate = AVRational{30, 1};
        // Rounded to the nearest: 30000/1001 frames per second gives 33367 microseconds.
        FrameDurationUs = av_rescale(1000000, FrameRate.den, FrameRate.num);
        // Subtracted in LocalUs, so that a file whose first timestamp is not 0 still starts at
        // time 0.
        StartPts = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;

        int64_t frames = video->nb_frames;
        if (frames <= 0)
        {
            int64_t durationUs = AV_NOPTS_VALUE;
            if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
                durationUs = av_rescale_q(video->duration, video->time_base, AVRational{1, 1000000});
            else if (pFormat->duration != AV_NOPTS_VALUE && pFormat->duration > 0)
                durationUs = pFormat->duration;
            // Estimates the count when the container gives none: 10 seconds at 30000/1001 is
            // 299.7, rounded to 300. Without any duration it stays 0.
            frames = durationUs > 0 ? av_rescale(durationUs, FrameRate.num, int64_t(FrameRate.den) * 1000000) : 0;
        }
        frames = std::clamp<int64_t>(frames, 0, 0x7FFFFFFF);

        // The sound: the chosen track, or the first, when it has 1 to 6 channels.
        int audioTracks = 0;
        for (unsigned i = 0; i < pFormat->nb_streams; ++i)
            audioTracks += pFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        int track = -1;
        if (AudioTrack >= 0)
        {
            int n = 0;
            // n counts audio streams alone, as n++ is reached for those only. With streams video,
            // audio, audio, AudioTrack 1 gives stream 2.
            for (unsigned i = 0; i < pFormat->nb_streams && track < 0; ++i)
                if (pFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && n++ == AudioTrack)
                    track = static_cast<int>(i);
            if (track < 0)
                track = av_find_best_stream(pFormat, AVMEDIA_TYPE_AUDIO, -1, VideoIndex, nullptr, 0);
        }
        CriMvAudioParameters audio{};
        if (track >= 0)
        {
            const AVCodecParameters* par = pFormat->streams[track]->codecpar;
            audio.sampling_rate = par->sample_rate > 0 ? static_cast<uint32_t>(par->sample_rate) : 0;
            audio.num_channels = par->ch_layout.nb_channels > 0 ? static_cast<uint32_t>(par->ch_layout.nb_channels) : 0;
            // An unusable rate or channel count means silence, not an error: the pictures still
            // play.
            if (audio.sampling_rate == 0 || audio.sampling_rate > 192000 || audio.num_channels == 0)
                track = -1;
            else if (OpenCodec(track, pAudio))
            {
                // Set only after the decoder opened, so packets are never sent to one that failed
                // to open.
                AudioIndex = track;
                // What the opened decoder says wins over the container's header.
                audio.num_channels =
                    pAudio->ch_layout.nb_channels > 0 ? static_cast<uint32_t>(pAudio->ch_layout.nb_channels) : 0;
                audio.sampling_rate = pAudio->sample_rate > 0 ? static_cast<uint32_t>(pAudio->sample_rate) : 0;
                // The limits are tested again on the decoder's own values. If they fail, pSwr
                // stays null, no FIFO is made and the decoded samples are dropped.
                if (audio.num_channels >= 1 && audio.num_channels <= kMaxChannels && audio.sampling_rate > 0 &&
                    audio.sampling_rate <= 192000)
                {
                    // Kept so that TakeAudioFrames can compare each frame with what the converter
                    // was set up for.
                    InFormat = pAudio->sample_fmt;
                    InRate = pAudio->sample_rate;
                    // Rate and channel layout are the same on both sides; only the sample format
                    // changes. So samples can be counted at sampling_rate after conversion, as the
                    // FIFO level and the audio skip do.
                    swr_alloc_set_opts2(&pSwr, &pAudio->ch_layout, AV_SAMPLE_FMT_S16P, pAudio->sample_rate,
                                        &pAudio->ch_layout, pAudio->sample_fmt, pAudio->sample_rate, 0, nullptr);
                    if (!pSwr || swr_init(pSwr) < 0)
                        return Fail("has a sound track that cannot be converted");
                }
            }
            else
                Report(File, "sound track cannot be decoded: playing silent");
        }
        pPacket = av_packet_alloc();
        pDecoded = av_frame_alloc();
        if (!pPacket || !pDecoded)
            return Fail("out of memory");

        // Taken after the last call to Fail, which locks Mutex itself. Info and Status change
        // under one lock, so no other thread sees one without the other.
        std::lock_guard<std::mutex> lock(Mutex);
        Info = {};
        Info.num_video = 1;
        Info.video_prm[0].disp_width = static_cast<uint32_t>(w);
        Info.video_prm[0].disp_height = static_cast<uint32_t>(h);
        Info.video_prm[0].max_width = static_cast<uint32_t>(RoundedUp4(w));
        Info.video_prm[0].max_height = static_cast<uint32_t>(RoundedUp4(h));
        Info.video_prm[0].total_frames = static_cast<uint32_t>(frames);
        // Frames per 1000 seconds keeps broken rates exact enough in an integer: 30000/1001
        // becomes 29970.
        Info.video_prm[0].framerate = static_cast<uint32_t>(av_rescale(1000, FrameRate.num, FrameRate.den));
        Info.num_audio = static_cast<uint32_t>(audioTracks);
        if (AudioIndex >= 0)
        {
            Info.audio_prm[0] = audio;
            // Starts with room for one second; av_audio_fifo_write enlarges it when more comes.
            if (pSwr)
                pFifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16P, static_cast<int>(audio.num_channels),
                                            static_cast<int>(audio.sampling_rate));
        }
        bInfo = true;
        // A Stop may have arrived while the header was being read; its status must not be
        // overwritten, or the stop would be lost.
        if (Status == CriMvEasyPlayer::MVEMP_STATUS_DECHDR)
            Status = bPrepareRequested ? CriMvEasyPlayer::MVEMP_STATUS_PREP : CriMvEasyPlayer::MVEMP_STATUS_WAIT_PREP;
    }

    // ---- Decoding ----
    int64_t LocalUs(const AVFrame* frame) const
    {
        // Gives the time within the current round. A frame without a timestamp follows the last
        // one by one frame duration, or starts at 0.
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return LastLocalUs < 0 ? 0 : LastLocalUs + FrameDurationUs;
        // With a time base of 1/90000 and StartPts 9000, a pts of 12000 gives 3000/90000 seconds,
        // 33333 microseconds.
        return av_rescale_q(pts - StartPts, pFormat->streams[VideoIndex]->time_base, AVRational{1, 1000000});
    }

    // Empties the decoder, since one packet can give no picture or several. The loop ends when the
    // decoder wants more input or is drained.
    void TakeVideoFrames()
    {
        while (avcodec_receive_frame(pVideo, pDecoded) >= 0)
        {
            // A picture stamped before StartPts is shown at 0 instead of at a negative time.
            const int64_t local = std::max<int64_t>(LocalUs(pDecoded), 0);
            // Recorded for dropped pictures too: the next missing timestamp and the length of a
            // loop round are worked out from it.
            LastLocalUs = local;
            const int64_t timeUs = local + LoopOffsetUs;
            // A seek lands on an earlier key frame, so the pictures up to the wanted one are
            // decoded and dropped. Half a frame of slack absorbs rounding: with SeekUs 3000000 at
            // 30 per second, 2999999 is kept while 2966667 is dropped.
            if (timeUs + FrameDurationUs / 2 < SeekUs)
            {
                av_frame_unref(pDecoded);
                continue;
            }
            // The clone takes its own reference to the picture data, so pDecoded can be reused for
            // the next one.
            AVFrame* keep = av_frame_clone(pDecoded);
            av_frame_unref(pDecoded);
            if (!keep)
                continue;
            // Rounding to the nearest matters: at 30 per second a time of 2999999 is frame
            // 89.99997 and must give 90, not 89.
            const auto id = static_cast<uint32_t>(
                av_rescale_rnd(timeUs, FrameRate.num, int64_t(FrameRate.den) * 1000000, AV_ROUND_NEAR_INF));
            // Held for the push alone, so decoding does not hold up the fetching or sound thread.
            std::lock_guard<std::mutex> lock(Mutex);
            Queue.push_back({keep, timeUs, id});
        }
    }

    void TakeAudioFrames()
    {
        while (avcodec_receive_frame(pAudio, pDecoded) >= 0)
        {
            // The converter was set up for the track's header; a frame that says otherwise (a damaged file can) is
            // left out rather than read with the wrong number of channels.
            const bool fits = pDecoded->ch_layout.nb_channels == static_cast<int>(Info.audio_prm[0].num_channels) &&
                              pDecoded->format == InFormat && pDecoded->sample_rate == InRate &&
                              pDecoded->nb_samples > 0 && pDecoded->extended_data;
            // A frame that cannot be converted is still taken from the decoder and released below,
            // so the decoder does not fill up.
            if (fits && pSwr && pFifo)
            {
                // An upper bound that includes samples the converter still holds; swr_convert
                // returns the true count.
                const int room = swr_get_out_samples(pSwr, pDecoded->nb_samples);
                uint8_t* planes[kMaxChannels] = {};
                if (room > 0 && av_samples_alloc(planes, nullptr, static_cast<int>(Info.audio_prm[0].num_channels),
                                                 room, AV_SAMPLE_FMT_S16P, 0) >= 0)
                {
                    int got = swr_convert(pSwr, planes, room, const_cast<const uint8_t**>(pDecoded->extended_data),
                                          pDecoded->nb_samples);
                    int offset = 0;
                    if (got > 0 && AudioSkip > 0)
                    {
                        // The skip may span several frames: with 1500 to drop and 1024 in this
                        // one, the whole frame goes and 476 are left for the next.
                        offset = static_cast<int>(std::min<int64_t>(AudioSkip, got));
                        AudioSkip -= offset;
                    }
                    if (got > offset)
                    {
                        // A second set of pointers, because planes[0] must keep the start of the
                        // block for the release below. Each sample takes 2 bytes.
                        uint8_t* from[kMaxChannels] = {};
                        for (uint32_t c = 0; c < Info.audio_prm[0].num_channels; ++c)
                            from[c] = planes[c] + offset * 2;
                        std::lock_guard<std::mutex> lock(Mutex);
                        av_audio_fifo_write(pFifo, reinterpret_cast<void**>(from), got - offset);
                    }
                    // av_samples_alloc puts all the planes in one block starting at planes[0], so
                    // this frees every channel.
                    av_freep(&planes[0]);
                }
            }
            av_frame_unref(pDecoded);
        }
    }

    // Decides whether another packet is read. Full pools are not enough while the FIFO holds under
    // half a second of sound: at 48000 Hz reading goes on below 24000 samples. kMaxQueuedFrames
    // bounds the pictures that pile up meanwhile.
    bool WantsMore()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (Queue.size() < Pools)
            return true;
        if (pFifo && !bAudioEnded && Queue.size() < kMaxQueuedFrames)
            return av_audio_fifo_size(pFifo) < static_cast<int>(Info.audio_prm[0].sampling_rate / 2);
        return false;
    }

    // Back to the start for the next round of a looped movie.
    bool Rewind()
    {
        // The second try asks for any position up to time 0, for formats that refuse the seek on
        // the video stream.
        if (av_seek_frame(pFormat, VideoIndex, StartPts, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(pFormat, -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // Needed because the decoders were drained at the end of the file and take no new packet
        // until they are flushed.
        avcodec_flush_buffers(pVideo);
        if (pAudio)
            avcodec_flush_buffers(pAudio);
        // The next round starts one frame after the last picture: 9966667 + 33333 puts it at
        // 10000000, so times keep rising in Queue.
        LoopOffsetUs += (LastLocalUs < 0 ? 0 : LastLocalUs) + FrameDurationUs;
        LastLocalUs = -1;
        bEof = false;
        return true;
    }

    // Needs WorkMutex held and Mutex free. It returns once WantsMore is satisfied, the packet
    // allowance is used up, the file has ended or an error has set ERROR.
    void DecodeSome()
    {
        for (int n = 0; n < kPacketsPerStep && !bEof && WantsMore(); ++n)
        {
            const int r = av_read_frame(pFormat, pPacket);
            if (r < 0)
            {
                // av_read_frame gives a negative result both at the end and on an error. A failure
                // of the reader is told apart by this flag; anything else counts as the end.
                if (bReadFailed)
                    return Fail("cannot be read");
                // The end: what the decoders still hold comes out.
                avcodec_send_packet(pVideo, nullptr);
                TakeVideoFrames();
                if (pAudio)
                {
                    avcodec_send_packet(pAudio, nullptr);
                    TakeAudioFrames();
                }
                bool loop;
                {
                    std::lock_guard<std::mutex> lock(Mutex);
                    loop = bLoop;
                }
                // A round without a single picture is not repeated, or a file that decodes to
                // nothing would be rewound for ever.
                if (loop && LastLocalUs >= 0)
                {
                    if (!Rewind())
                        return Fail("cannot be looped");
                    continue;
                }
                bEof = true;
                // bAudioEnded is read by GetPcm on the sound thread; from now on it fills up with
                // silence.
                std::lock_guard<std::mutex> lock(Mutex);
                bAudioEnded = true;
                return;
            }
            if (pPacket->stream_index == VideoIndex)
            {
                // A packet the decoder refuses is passed over, so one damaged packet does not end
                // the movie.
                if (avcodec_send_packet(pVideo, pPacket) >= 0)
                    TakeVideoFrames();
            }
            else if (pPacket->stream_index == AudioIndex && pAudio)
            {
                if (avcodec_send_packet(pAudio, pPacket) >= 0)
                    TakeAudioFrames();
            }
            // Done for packets of other streams too: av_read_frame hands over a reference each
            // time.
            av_packet_unref(pPacket);
        }
    }

    // Runs repeatedly in PREP: the first call seeks, and each call decodes until the pools are
    // full or the file ends.
    void PrepareStep()
    {
        if (!bPrepared)
        {
            bPrepared = true;
            int32_t seekFrame;
            {
                std::lock_guard<std::mutex> lock(Mutex);
                seekFrame = SeekFrame;
            }
            if (seekFrame > 0)
            {
                // Frame 90 at 30 per second gives 3000000 microseconds.
                SeekUs = av_rescale(seekFrame, int64_t(FrameRate.den) * 1000000, FrameRate.num);
                const int64_t target =
                    av_rescale_q(SeekUs, AVRational{1, 1000000}, pFormat->streams[VideoIndex]->time_base) + StartPts;
                // Lands on a key frame at or before the target. If the seek is refused, decoding
                // goes on from where it stands and TakeVideoFrames still drops the pictures before
                // SeekUs.
                if (av_seek_frame(pFormat, VideoIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
                {
                    avcodec_flush_buffers(pVideo);
                    if (pAudio)
                        avcodec_flush_buffers(pAudio);
                }
                // The sound starts where the picture does (the decoder's own start is taken as the file's).
                if (pFifo)
                    AudioSkip = av_rescale(SeekUs, Info.audio_prm[0].sampling_rate, 1000000);
            }
        }
        DecodeSome();
        std::lock_guard<std::mutex> lock(Mutex);
        // Status is tested again because a Stop or a failure may have changed it during
        // DecodeSome. bEof lets a movie with fewer frames than pools become READY.
        if (Status == CriMvEasyPlayer::MVEMP_STATUS_PREP && (Queue.size() >= Pools || bEof))
        {
            if (Queue.empty())
            {
                // Set directly instead of through Fail, which would lock the Mutex already held
                // here.
                Status = CriMvEasyPlayer::MVEMP_STATUS_ERROR;
                Report(File, "holds no picture");
            }
            else
                Status = CriMvEasyPlayer::MVEMP_STATUS_READY;
        }
    }

    // Stop's work: the sound output and the timer stop, the file is closed, then STOP.
    void Teardown()
    {
        // The flag is taken over under the lock, but the output is stopped without it, since its
        // thread may be waiting for Mutex in GetPcm.
        bool soundActive;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            soundActive = bSoundActive;
            bSoundActive = false;
        }
        // The output goes before CloseMedia, which frees the FIFO its callback reads from.
        if (soundActive && pSound)
        {
            pSound->Stop();
            pSound->DestroyOutput();
        }
        if (pTimer)
        {
            std::lock_guard<std::mutex> timer(TimerMutex);
            pTimer->Stop();
        }
        CloseMedia();
        if (bReaderOpen || bOpenPosted)
        {
            // A pending open is finished before the file is closed again.
            Await([this] { return pReader->GetOpenStatus(); });
            // Close is called only for a file that did open; after a failed or timed-out open
            // there is nothing to close.
            if (pReader->GetOpenStatus() == CriMvFileReaderInterface::ASYNC_STATUS_COMPLETE)
            {
                pReader->Close();
                Await([this] { return pReader->GetCloseStatus(); });
            }
        }
        bReaderOpen = bOpenPosted = false;
        bReadFailed = false;
        bPrepared = false;
        bEof = false;
        Position = 0;
        LoopOffsetUs = 0;
        LastLocalUs = -1;
        SeekUs = 0;
        AudioSkip = 0;
        VideoIndex = AudioIndex = -1;
        // STOP is set together with the cleared flags, so a thread that sees STOP finds a player
        // ready for the next movie. File, track, pools, loop flag and seek frame are kept.
        std::lock_guard<std::mutex> lock(Mutex);
        bAudioEnded = false;
        bPaused = false;
        bPrepareRequested = false;
        NowUs = 0;
        Status = CriMvEasyPlayer::MVEMP_STATUS_STOP;
    }

    void CheckSound()
    {
        bool active;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            active = bSoundActive;
        }
        if (active && pSound && pSound->GetStatus() == CriMvSoundInterface::MVEASY_SOUND_STATUS_ERROR)
        {
            std::lock_guard<std::mutex> lock(Mutex);
            // A stop under way must not be turned into ERROR, and an existing ERROR is not
            // reported a second time.
            if (Status != CriMvEasyPlayer::MVEMP_STATUS_STOP_PROCESSING &&
                Status != CriMvEasyPlayer::MVEMP_STATUS_STOP && Status != CriMvEasyPlayer::MVEMP_STATUS_ERROR)
            {
                Status = CriMvEasyPlayer::MVEMP_STATUS_ERROR;
                Report(File, "the sound output failed");
            }
        }
    }

    // The PCM source of the sound output.
    static unsigned long GetPcm(void* obj, unsigned long nch, short* buffers[], unsigned long nsmpl)
    {
        auto* self = static_cast<CriMvPlayerImpl*>(obj);
        std::lock_guard<std::mutex> lock(self->Mutex);
        // The FIFO reads one pointer for each of its own channels, so a different nch could run
        // past the end of buffers. The count must also fit FFmpeg's int.
        if (!self->pFifo || nch != self->Info.audio_prm[0].num_channels || nsmpl > 0x7FFFFFFF)
            return 0;
        // May deliver less than asked before the file's sound has ended; the true count is
        // returned then.
        int got = av_audio_fifo_read(self->pFifo, reinterpret_cast<void**>(buffers), static_cast<int>(nsmpl));
        if (got < 0)
            got = 0;
        // After the file's last sample the output gets silence, so its clock runs on to the last picture.
        if (self->bAudioEnded && static_cast<unsigned long>(got) < nsmpl)
        {
            // With 1024 asked for and 300 left, each channel gets 724 zero samples and the call
            // returns 1024.
            for (unsigned long c = 0; c < nch; ++c)
                std::memset(buffers[c] + got, 0, (nsmpl - static_cast<unsigned long>(got)) * sizeof(short));
            got = static_cast<int>(nsmpl);
        }
        return static_cast<unsigned long>(got);
    }

    // Takes the latest due frame off the queue (dropping older due ones); null when none is due.
    AVFrame* TakeDue(CriMvFrameInfo& info)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (Status != CriMvEasyPlayer::MVEMP_STATUS_PLAYING)
            return nullptr;
        // With NowUs at 100000 and frames at 33333, 66667, 100000 and 133333, the first two are
        // freed and the third is returned.
        while (Queue.size() > 1 && Queue[1].TimeUs <= NowUs)
        {
            av_frame_free(&Queue.front().pFrame);
            Queue.pop_front();
        }
        if (Queue.empty() || Queue.front().TimeUs > NowUs)
            return nullptr;
        // From here the picture belongs to the caller, which has to free it.
        tFrame f = Queue.front();
        Queue.pop_front();
        info.frame_id = f.FrameId;
        info.width = Info.video_prm[0].max_width;
        info.height = Info.video_prm[0].max_height;
        info.time = static_cast<unsigned long long>(f.TimeUs);
        info.tunit = 1000000;
        // An empty queue alone may just mean that decoding is behind; it is the end only once the
        // file has been read through.
        if (Queue.empty() && bEof && Status == CriMvEasyPlayer::MVEMP_STATUS_PLAYING)
            Status = CriMvEasyPlayer::MVEMP_STATUS_PLAYEND;
        return f.pFrame;
    }
};

// ---- The player's calls ------------------------------------------------------------------------------------------

CriMvEasyPlayer* CriMvEasyPlayer::Create(CriHeap heap, CriMvFileReaderInterface* reader,
                                         CriMvSystemTimerInterface* timer, CriMvSoundInterface* sound, CriError& err)
{
    // Stays CRIERR_NG on each early return. The sound output is not tested, as it may be null.
    err = CRIERR_NG;
    if (!reader || !timer)
        return nullptr;
    // The class's own operator new returns null when the heap is full, and no constructor runs
    // then.
    auto* player = new (heap, "CriMvEasyPlayer", 8) CriMvEasyPlayer;
    if (!player)
        return nullptr;
    player->heap = heap;
    // Comes from the ordinary C++ heap; only the player object lives on the program's heap.
    player->impl = new (std::nothrow) CriMvPlayerImpl;
    if (!player->impl)
    {
        delete player;
        return nullptr;
    }
    player->impl->Heap = heap;
    player->impl->pReader = reader;
    player->impl->pTimer = timer;
    player->impl->pSound = sound;
    err = CRIERR_OK;
    return player;
}

CriMvEasyPlayer::~CriMvEasyPlayer()
{
    delete impl;
}

// The player pointer is invalid afterwards. Taking WorkMutex waits for a decoding step in
// progress, and the block closes before the delete because the mutex is part of impl.
void CriMvEasyPlayer::Destroy(CriError& err)
{
    err = CRIERR_OK;
    {
        std::lock_guard<std::mutex> work(impl->WorkMutex);
        impl->Teardown();
    }
    impl->FreeFetchSide();
    delete this;
}

// Read when the header is decoded, so a change after that counts from the next opening of the
// file.
void CriMvEasyPlayer::SetAudioTrack(int32_t track, CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    impl->AudioTrack = track;
}

// A value out of range is reported and still applied at the nearest limit: 0 gives CRIERR_NG and
// one pool.
void CriMvEasyPlayer::SetNumberOfFramePools(uint32_t pools, CriError& err)
{
    err = pools >= 1 && pools <= kMaxPools ? CRIERR_OK : CRIERR_NG;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    impl->Pools = std::clamp<uint32_t>(pools, 1, kMaxPools);
}

// Looked at when the file's end is reached, so it can be switched during playback until then.
void CriMvEasyPlayer::SetLoopFlag(int32_t loop, CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    impl->bLoop = loop != 0;
}

void CriMvEasyPlayer::SetFile(const char* fname, CriError& err)
{
    std::lock_guard<std::mutex> lock(impl->Mutex);
    // Tested before File is changed, so a refused name leaves the earlier one in place.
    if (!fname || std::strlen(fname) > 255)
    {
        err = CRIERR_NG;
        impl->Status = MVEMP_STATUS_ERROR;
        criErr_Notify("movie file name missing or longer than 255 characters");
        return;
    }
    err = CRIERR_OK;
    impl->File = fname;
}

// Only marks the request; the next ExecuteDecode starts the work. In any status but STOP it does
// nothing and still reports CRIERR_OK.
void CriMvEasyPlayer::DecodeHeader(CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    if (impl->Status == MVEMP_STATUS_STOP)
        impl->Status = MVEMP_STATUS_DECHDR;
}

void CriMvEasyPlayer::Update(CriError& err)
{
    err = CRIERR_OK;
    impl->CheckSound();
    // A stop nobody's decoding thread carries out is carried out here.
    if (impl->GetStatus() == MVEMP_STATUS_STOP_PROCESSING)
    {
        // Only tries the lock, so the caller is not held up while another thread decodes; a later
        // call carries out the stop instead.
        std::unique_lock<std::mutex> work(impl->WorkMutex, std::try_to_lock);
        // Asked again under the lock, because the decoding thread may have finished the teardown
        // in between.
        if (work.owns_lock() && impl->GetStatus() == MVEMP_STATUS_STOP_PROCESSING)
            impl->Teardown();
    }
    if (impl->pTimer)
    {
        std::lock_guard<std::mutex> timer(impl->TimerMutex);
        impl->pTimer->Update();
    }
}

// Leaves prm untouched until the header is known.
bool CriMvEasyPlayer::GetMovieInfo(CriMvStreamingParameters& prm, CriError& err)
{
    std::lock_guard<std::mutex> lock(impl->Mutex);
    err = impl->bInfo ? CRIERR_OK : CRIERR_NG;
    if (impl->bInfo)
        prm = impl->Info;
    return impl->bInfo;
}

uint64_t CriMvEasyPlayer::CalcTimeFromFrameId(int32_t frameId, uint64_t tunit, CriError& err)
{
    std::lock_guard<std::mutex> lock(impl->Mutex);
    const uint32_t rate = impl->bInfo ? impl->Info.video_prm[0].framerate : 0;
    err = rate ? CRIERR_OK : CRIERR_NG;
    // The limit on tunit keeps tunit x 1000 well inside 64 bits. Frame 0 and below give 0, which
    // is not an error if the rate is known.
    if (!rate || frameId <= 0 || tunit == 0 || tunit > 1000000000ull)
        return 0;
    // The rate is per 1000 seconds, hence the factor: frame 30 at 29970 with tunit 1000000 gives
    // 1001001.
    return static_cast<uint64_t>(av_rescale(frameId, static_cast<int64_t>(tunit) * 1000, rate));
}

int32_t CriMvEasyPlayer::CalcFrameIdFromTime(uint64_t time, uint64_t tunit, CriError& err)
{
    std::lock_guard<std::mutex> lock(impl->Mutex);
    const uint32_t rate = impl->bInfo ? impl->Info.video_prm[0].framerate : 0;
    err = rate ? CRIERR_OK : CRIERR_NG;
    if (!rate || tunit == 0 || tunit > 1000000000ull || time > 0x7FFFFFFFFFFFull)
        return 0;
    // The inverse of CalcTimeFromFrameId, rounded to the nearest: 1001001 with tunit 1000000 at
    // 29970 comes to 29.99999997 and gives frame 30 again.
    const int64_t id = av_rescale(static_cast<int64_t>(time), rate, static_cast<int64_t>(tunit) * 1000);
    return static_cast<int32_t>(std::min<int64_t>(id, 0x7FFFFFFF));
}

void CriMvEasyPlayer::SetSeekPosition(int32_t frameId, CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    impl->SeekFrame = std::max<int32_t>(frameId, 0);
}

void CriMvEasyPlayer::Prepare(CriError& err)
{
    std::lock_guard<std::mutex> lock(impl->Mutex);
    err = CRIERR_OK;
    // Runs on into the tests below: the DECHDR set here leads to bPrepareRequested, so Prepare
    // alone takes a stopped player through the header as well.
    if (impl->Status == MVEMP_STATUS_STOP)
        impl->Status = MVEMP_STATUS_DECHDR;
    if (impl->Status == MVEMP_STATUS_WAIT_PREP)
        impl->Status = MVEMP_STATUS_PREP;
    else if (impl->Status == MVEMP_STATUS_DECHDR)
        impl->bPrepareRequested = true; // straight on once the header is known
    else
        err = CRIERR_NG;
}

CriMvEasyPlayer::MvStatus CriMvEasyPlayer::GetStatus(CriError& err)
{
    err = CRIERR_OK;
    return impl->GetStatus();
}

// Works in three steps: the status is checked under Mutex, the clocks are started without it
// because GetPcm needs it, and PLAYING is set at the end, which is when the fetch calls begin to
// give pictures.
void CriMvEasyPlayer::Start(CriError& err)
{
    err = CRIERR_OK;
    uint32_t channels = 0, rate = 0;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        if (impl->Status != MVEMP_STATUS_READY)
        {
            err = CRIERR_NG;
            return;
        }
        if (impl->pFifo)
        {
            channels = impl->Info.audio_prm[0].num_channels;
            rate = impl->Info.audio_prm[0].sampling_rate;
        }
    }
    bool sound = false;
    if (channels && impl->pSound && impl->pSound->CreateOutput(impl->Heap, channels, rate) == 1)
    {
        // GetPcm delivers 16-bit samples only. An output that wants floats is destroyed again and
        // the movie plays silent.
        if (impl->pSound->GetPcmFormat() == CriMvSoundInterface::MVEASY_PCM_SINT16)
        {
            // The callback has to be in place before the output starts asking for samples.
            impl->pSound->SetCallbackGetSint16PcmData(CriMvPlayerImpl::GetPcm, impl);
            impl->pSound->Start();
            sound = true;
        }
        else
            impl->pSound->DestroyOutput();
    }
    {
        // Started with sound too, because SyncMasterTimer falls back on it when the output reports
        // no time unit.
        std::lock_guard<std::mutex> timer(impl->TimerMutex);
        impl->pTimer->Start();
    }
    std::lock_guard<std::mutex> lock(impl->Mutex);
    impl->bSoundActive = sound;
    impl->Status = MVEMP_STATUS_PLAYING;
}

void CriMvEasyPlayer::Stop(CriError& err)
{
    err = CRIERR_OK;
    bool sound;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        if (impl->Status == MVEMP_STATUS_STOP)
            return;
        // Replaces any status but STOP, ERROR included. bSoundActive stays set, so Teardown still
        // destroys the output.
        impl->Status = MVEMP_STATUS_STOP_PROCESSING;
        sound = impl->bSoundActive;
    }
    // The sound stops at once; the rest is undone by the next ExecuteDecode or Update.
    if (sound && impl->pSound)
        impl->pSound->Stop();
}

void CriMvEasyPlayer::Pause(int32_t on, CriError& err)
{
    err = CRIERR_OK;
    bool sound;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        // A repeated request is dropped, so the timer and the output get one call for each real
        // change. Status stays PLAYING: pictures stop coming because the clock stands still.
        if (impl->bPaused == (on != 0))
            return;
        impl->bPaused = on != 0;
        sound = impl->bSoundActive;
    }
    {
        std::lock_guard<std::mutex> timer(impl->TimerMutex);
        impl->pTimer->Pause(on ? 1 : 0);
    }
    if (sound && impl->pSound)
        impl->pSound->Pause(on ? 1 : 0);
}

bool CriMvEasyPlayer::ExecuteDecode(CriError& err)
{
    err = CRIERR_OK;
    // Held for the whole step, so CatchUp and Destroy wait until it is over.
    std::lock_guard<std::mutex> work(impl->WorkMutex);
    impl->CheckSound();
    switch (impl->GetStatus())
    {
    case MVEMP_STATUS_DECHDR:
        if (!impl->bInfo)
            impl->DecodeHeaderStep();
        return true;
    case MVEMP_STATUS_PREP:
        impl->PrepareStep();
        return true;
    case MVEMP_STATUS_READY:
    case MVEMP_STATUS_PLAYING:
        // After the end of the file this returns at once, but the result stays true until the last
        // picture is taken and Status becomes PLAYEND.
        impl->DecodeSome();
        return true;
    case MVEMP_STATUS_STOP_PROCESSING:
        impl->Teardown();
        return false;
    case MVEMP_STATUS_WAIT_PREP:
        return true;
    case MVEMP_STATUS_ERROR:
        return true; // not played out: the caller learns of the error from the status and stops the player
    case MVEMP_STATUS_STOP:
    case MVEMP_STATUS_PLAYEND:
    default:
        return false;
    }
}

void CriMvEasyPlayer::SyncMasterTimer(CriError& err)
{
    err = CRIERR_OK;
    bool sound;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        sound = impl->bSoundActive;
    }
    unsigned long long count = 0, unit = 0;
    if (sound && impl->pSound)
        impl->pSound->GetTime(count, unit);
    // Taken both when there is no sound and when the output left unit at 0.
    if (unit == 0)
    {
        std::lock_guard<std::mutex> timer(impl->TimerMutex);
        impl->pTimer->GetTime(count, unit);
    }
    // Avoids a division by 0 when the timer gives no unit either.
    if (unit == 0)
        unit = 1;
    // 72000 samples at a unit of 48000 give 1500000 microseconds. The values are capped so that
    // the casts to signed types cannot turn negative.
    const auto us =
        static_cast<int64_t>(av_rescale(static_cast<int64_t>(std::min<unsigned long long>(count, INT64_MAX / 2)),
                                        1000000, static_cast<int64_t>(std::min<unsigned long long>(unit, INT32_MAX))));
    std::lock_guard<std::mutex> lock(impl->Mutex);
    // The clocks count from Start, the frames from the start of the file: 1500000 played after a
    // seek to 3000000 is 4500000.
    impl->NowUs = impl->SeekUs + us;
}

void CriMvEasyPlayer::CatchUp(CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> work(impl->WorkMutex);
    for (int step = 0; step < kCatchUpSteps; ++step)
    {
        {
            // The block releases Mutex before DecodeSome, which locks it itself.
            std::lock_guard<std::mutex> lock(impl->Mutex);
            if (impl->Status != MVEMP_STATUS_PLAYING || impl->bEof)
                return;
            // Frames a later due one replaces go now, as the fetch would drop them: the pools make room to decode on.
            while (impl->Queue.size() > 1 && impl->Queue[1].TimeUs <= impl->NowUs)
            {
                av_frame_free(&impl->Queue.front().pFrame);
                impl->Queue.pop_front();
            }
            // The newest picture lies after the clock, so everything due has been decoded already.
            if (!impl->Queue.empty() && impl->Queue.back().TimeUs > impl->NowUs)
                return;
        }
        impl->DecodeSome();
    }
}

bool CriMvEasyPlayer::IsNextFrameOnTime(CriError& err)
{
    err = CRIERR_OK;
    std::lock_guard<std::mutex> lock(impl->Mutex);
    // Leaves the queue alone and uses the stored clock, so the answer does not change with time
    // until the next SyncMasterTimer.
    return impl->Status == MVEMP_STATUS_PLAYING && !impl->Queue.empty() && impl->Queue.front().TimeUs <= impl->NowUs;
}

namespace
{
// Linear ARGB (A, R, G, B bytes) into 4x4 tiles of 16 A,R pairs then 16 G,B pairs.
void TileArgb(const uint8_t* linear, uint32_t width, uint32_t height, uint8_t* out)
{
    // Width and height must be multiples of 4, or the last tiles would read past the picture;
    // max_width and max_height see to that.
    for (uint32_t ty = 0; ty < height; ty += 4)
        for (uint32_t tx = 0; tx < width; tx += 4)
        {
            uint8_t* ar = out;
            uint8_t* gb = out + 32;
            for (uint32_t y = 0; y < 4; ++y)
            {
                // In a picture 8 wide, row 1 of the tile at tx 4 starts at (1 x 8 + 4) x 4 = byte
                // 48.
                const uint8_t* row = linear + (static_cast<size_t>(ty + y) * width + tx) * 4;
                for (uint32_t x = 0; x < 4; ++x, row += 4)
                {
                    *ar++ = row[0];
                    *ar++ = row[1];
                    *gb++ = row[2];
                    *gb++ = row[3];
                }
            }
            // 16 pixels of 4 bytes: 32 bytes of A,R pairs and 32 of G,B pairs.
            out += 64;
        }
}
} // namespace

bool CriMvEasyPlayer::GetFrameOnTimeAs32bitARGB(uint8_t* buffer, uint32_t pitch, uint32_t size, CriMvFrameInfo& info,
                                                CriError& err)
{
    err = CRIERR_NG;
    uint32_t w, h, dw, dh;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        if (!impl->bInfo)
            return false;
        w = impl->Info.video_prm[0].max_width;
        h = impl->Info.video_prm[0].max_height;
        dw = impl->Info.video_prm[0].disp_width;
        dh = impl->Info.video_prm[0].disp_height;
    }
    // Tested before TakeDue, so an unfit buffer does not cost a picture. For 1920 x 1080 the pitch
    // must be 7680 and the size at least 8294400.
    if (!buffer || pitch != w * 4 || static_cast<uint64_t>(size) < static_cast<uint64_t>(w) * h * 4)
        return false;
    std::lock_guard<std::mutex> fetch(impl->FetchMutex);
    AVFrame* frame = impl->TakeDue(info);
    if (!frame)
        return false;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    // The linear buffer is kept between calls and its border is painted on allocation; scaling
    // writes the disp_width x disp_height area alone.
    if (impl->ArgbSize != bytes)
    {
        av_freep(&impl->pArgb);
        impl->pArgb = static_cast<uint8_t*>(av_malloc(bytes));
        impl->ArgbSize = impl->pArgb ? bytes : 0;
        // Opaque black beyond the picture.
        for (size_t i = 0; i < impl->ArgbSize; i += 4)
            impl->pArgb[i] = 0xFF, impl->pArgb[i + 1] = impl->pArgb[i + 2] = impl->pArgb[i + 3] = 0;
    }
    // Reuses the scaler while size and format stay the same and builds a new one when they change,
    // as they may within a file.
    impl->pArgbSws = sws_getCachedContext(
        impl->pArgbSws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), static_cast<int>(dw),
        static_cast<int>(dh), AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool ok = false;
    if (impl->pArgb && impl->pArgbSws)
    {
        uint8_t* planes[4] = {impl->pArgb, nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(w * 4), 0, 0, 0};
        ok = sws_scale(impl->pArgbSws, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
        if (ok)
            TileArgb(impl->pArgb, w, h, buffer);
        // A picture without alpha is scaled into ARGB at full alpha, as the border around it is made.
        const AVPixFmtDescriptor* pDesc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        info.opaque = ok && pDesc != nullptr && (pDesc->flags & AV_PIX_FMT_FLAG_ALPHA) == 0;
    }
    // The picture is used up even when the conversion fails; the next call goes on with a later
    // one.
    av_frame_free(&frame);
    err = ok ? CRIERR_OK : CRIERR_NG;
    return ok;
}

bool CriMvEasyPlayer::GetFrameOnTimeAsYUVBuffers(CriMvYuvBuffers& buffers, CriMvFrameInfo& info, CriError& err)
{
    err = CRIERR_NG;
    uint32_t w, h, dw, dh;
    {
        std::lock_guard<std::mutex> lock(impl->Mutex);
        if (!impl->bInfo)
            return false;
        w = impl->Info.video_prm[0].max_width;
        h = impl->Info.video_prm[0].max_height;
        dw = impl->Info.video_prm[0].disp_width;
        dh = impl->Info.video_prm[0].disp_height;
    }
    // With both sides multiples of 4 the chroma planes come out whole: 1920 x 1080 needs 2073600
    // bytes for Y and 518400 each for U and V.
    const uint64_t ySize = static_cast<uint64_t>(w) * h, cSize = ySize / 4;
    if (!buffers.y_imagebuf || !buffers.u_imagebuf || !buffers.v_imagebuf || buffers.y_pitch != w ||
        buffers.u_pitch != w / 2 || buffers.v_pitch != w / 2 || buffers.y_bufsize < ySize ||
        buffers.u_bufsize < cSize || buffers.v_bufsize < cSize)
        return false;
    std::lock_guard<std::mutex> fetch(impl->FetchMutex);
    AVFrame* frame = impl->TakeDue(info);
    if (!frame)
        return false;
    // Black beyond the picture.
    if (dw != w || dh != h)
    {
        // In video-range YUV, black is 16 in Y with 128, no colour, in U and V; zeros would come
        // out green.
        std::memset(buffers.y_imagebuf, 16, ySize);
        std::memset(buffers.u_imagebuf, 128, cSize);
        std::memset(buffers.v_imagebuf, 128, cSize);
    }
    impl->pYuvSws = sws_getCachedContext(
        impl->pYuvSws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), static_cast<int>(dw),
        static_cast<int>(dh), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool ok = false;
    if (impl->pYuvSws)
    {
        // Scaled straight into the caller's planes: this layout needs no tiling, so there is no
        // buffer in between as for ARGB.
        uint8_t* planes[4] = {buffers.y_imagebuf, buffers.u_imagebuf, buffers.v_imagebuf, nullptr};
        const int strides[4] = {static_cast<int>(w), static_cast<int>(w / 2), static_cast<int>(w / 2), 0};
        ok = sws_scale(impl->pYuvSws, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
    }
    av_frame_free(&frame);
    err = ok ? CRIERR_OK : CRIERR_NG;
    return ok;
}
