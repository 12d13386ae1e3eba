/*
 * Writes 16-bit samples to a file behind a 44-byte header. Open lays down a header with no data;
 * each Write then puts its samples after the frames counted so far and patches the two size
 * fields. Positions come from m_Frames and not from the file's own pointer, so patching the header
 * does not disturb the place where the next samples go.
 */
#include "Platform/Host/Audio/WavWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace HostAudio
{

namespace
{
constexpr uint32_t kHeaderBytes = 44;
// The data of a RIFF file must stay below 4 GiB; a longer run stops writing there.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void Put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
}
} // namespace

tWavWriter::~tWavWriter()
{
    Close();
}

bool tWavWriter::Open(const std::string& path, uint32_t rate, uint16_t channels, std::string* error)
{
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    m_Fd = fd;
    m_Channels = channels;
    m_Frames = 0;
    m_Path = path;
    uint8_t header[kHeaderBytes];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so an empty file says 36.
    Put32(header + 4, kHeaderBytes - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1); // PCM
    Put16(header + 22, channels);
    Put32(header + 24, rate);
    // Bytes per second: 32000 Hz in stereo gives 128000.
    Put32(header + 28, rate * channels * 2u);
    Put16(header + 32, static_cast<uint16_t>(channels * 2u));
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, 0);
    if (!WriteAll(header, sizeof header, 0))
    {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        // Comes after the message is built, since closing may change errno.
        Close();
        return false;
    }
    return true;
}

void tWavWriter::Write(const int16_t* samples, uint32_t frames)
{
    if (m_Fd < 0 || frames == 0)
        return;
    const uint64_t frameBytes = 2ull * m_Channels;
    const uint64_t dataBytes = m_Frames * frameBytes;
    // A block that would pass the limit is dropped whole, which keeps both sizes below within 32
    // bits.
    if (dataBytes + frames * frameBytes > kMaxDataBytes)
        return;
    // The file's bytes are little-endian whatever the host's order.
    uint8_t buffer[4096];
    const uint64_t count = static_cast<uint64_t>(frames) * m_Channels;
    uint64_t done = 0;
    while (done < count)
    {
        // At most 2048 samples a pass, as many as the buffer holds.
        const uint64_t chunk = count - done < sizeof buffer / 2 ? count - done : sizeof buffer / 2;
        for (uint64_t i = 0; i < chunk; ++i)
            Put16(buffer + 2 * i, static_cast<uint16_t>(samples[done + i]));
        if (!WriteAll(buffer, static_cast<size_t>(chunk * 2), kHeaderBytes + dataBytes + done * 2))
        {
            std::fprintf(stderr, "audio file %s: write failed (%s); no more sound is written to it\n", m_Path.c_str(),
                         std::strerror(errno));
            // m_Frames has not moved yet, so the header still describes the file as it was before
            // this block.
            Close();
            return;
        }
        done += chunk;
    }
    m_Frames += frames;
    // Sizes after the data, so the header never counts bytes that are not there.
    const uint32_t newData = static_cast<uint32_t>(m_Frames * frameBytes);
    uint8_t riff[4], data[4];
    Put32(riff, newData + kHeaderBytes - 8);
    Put32(data, newData);
    WriteAll(riff, 4, 4);
    WriteAll(data, 4, 40);
}

void tWavWriter::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    // m_Frames keeps its value, so the count can still be read after closing; the next successful
    // Open clears it.
    m_Fd = -1;
}

bool tWavWriter::WriteAll(const void* data, size_t bytes, uint64_t offset)
{
    const uint8_t* from = static_cast<const uint8_t*>(data);
    while (bytes > 0)
    {
        // pwrite may take fewer bytes than it was given, so the loop goes on from where it
        // stopped. A call interrupted by a signal is tried again, while a result of zero counts as
        // failure, or the loop might never end.
        const ssize_t written = ::pwrite(m_Fd, from, bytes, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        from += written;
        bytes -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

} // namespace HostAudio
