/*
 * Turns the bytes of a 16-bit PCM WAV file into 48000 Hz mono samples, and writes mono samples out
 * as such a file. ReadWavFile loads the file and passes the bytes to DecodeWav, which walks the
 * chunks, has ParseFormat check the format chunk, notes where the audio lies and calls Convert
 * after the walk. The format chunk has to come before the data chunk, because its frame size is
 * needed to measure the audio. Nothing is shared between calls. WriteWavFile uses none of the
 * decoding code.
 */
#include "Platform/Host/WavReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace HostAudio
{

namespace
{

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool Tag(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Both values arrive as unsigned long long, so every number in format has to be written %llu
// whatever the argument's own type. Text beyond 255 characters is cut off.
std::string Printf(const char* format, unsigned long long a = 0, unsigned long long b = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// The tail of the PCM sub-format identifier of an extensible format chunk (after its 16-bit format code).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Format
{
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
};

// Fills format only after the last check, so a refused chunk leaves it unchanged. The caller
// guarantees size readable bytes at p, and fields beyond the first 16 are read only once size
// covers them.
bool ParseFormat(const uint8_t* p, uint32_t size, Format& format, std::string& error)
{
    if (size < 16) {
        error = Printf("format chunk of %llu bytes is shorter than 16", size);
        return false;
    }
    const uint16_t tag = U16(p);
    const uint16_t channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    const uint32_t byteRate = U32(p + 8);
    const uint16_t blockAlign = U16(p + 12);
    const uint16_t bits = U16(p + 14);
    if (size > 16) {
        if (size < 18) {
            error = Printf("format chunk of %llu bytes has a broken extension size", size);
            return false;
        }
        const uint16_t extension = U16(p + 16);
        if (18ull + extension > size) {
            error = Printf("format extension of %llu bytes runs past its chunk of %llu bytes", extension, size);
            return false;
        }
    }
    if (tag == 0xFFFE) {
        // 18 bytes up to the extension plus its 22 make 40. The size test comes first, so offset
        // 16 is not read from a plain 16-byte chunk.
        if (size < 40 || U16(p + 16) < 22) {
            error = "extensible format chunk is too short";
            return false;
        }
        const uint16_t validBits = U16(p + 18);
        if (validBits != 16 || U16(p + 24) != 1 || std::memcmp(p + 26, kPcmGuidTail, sizeof(kPcmGuidTail)) != 0) {
            error = "extensible format is not 16-bit integer PCM";
            return false;
        }
    } else if (tag != 1) {
        error = Printf("format %llu is not integer PCM (1)", tag);
        return false;
    }
    if (bits != 16) {
        error = Printf("%llu bits per sample; only 16 is read", bits);
        return false;
    }
    if (channels < 1 || channels > 8) {
        error = Printf("%llu channels; 1 to 8 are read", channels);
        return false;
    }
    if (rate < 8000 || rate > 192000) {
        error = Printf("sample rate %llu Hz; 8000 to 192000 are read", rate);
        return false;
    }
    // From here on blockAlign is 2 to 16 and never zero, which the divisions by it in DecodeWav
    // rely on.
    if (blockAlign != channels * 2u) {
        error = Printf("block align %llu does not match %llu channels of 16 bits", blockAlign, channels);
        return false;
    }
    if (byteRate != rate * blockAlign) {
        error = Printf("byte rate %llu does not match the sample rate and block align (%llu)", byteRate,
                       uint64_t(rate) * blockAlign);
        return false;
    }
    format.channels = channels;
    format.rate = rate;
    format.blockAlign = blockAlign;
    return true;
}

// Mono by the mean of the channels, then 48000 Hz by linear interpolation between the source frames.
void Convert(const uint8_t* data, uint32_t frames, const Format& format, std::vector<int16_t>& out)
{
    std::vector<int16_t> mono(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        // Eight channels add up to 262144 at most in size, beyond 16 bits but well within 32. The
        // division drops the fraction: -3 and 0 give -1.
        int32_t sum = 0;
        for (uint16_t c = 0; c < format.channels; ++c)
            sum += static_cast<int16_t>(U16(data + size_t(f) * format.blockAlign + 2u * c));
        mono[f] = static_cast<int16_t>(sum / format.channels);
    }
    if (format.rate == kWavOutputRate) {
        out.swap(mono);
        return;
    }
    // Rounded down: 441 frames at 44100 Hz give 480 samples. The product needs 64 bits, since from
    // 89479 frames on it passes 32.
    const uint64_t count = uint64_t(frames) * kWavOutputRate / format.rate;
    out.resize(count);
    for (uint64_t j = 0; j < count; ++j) {
        // Sample j lies at source frame j * rate / 48000, kept as a whole part and a remainder so
        // that no error builds up. At 44100 Hz sample 1 has index 0 and fraction 44100, 0.91875 of
        // the way to frame 1. As j is below count, index stays below frames.
        const uint64_t position = j * format.rate;
        const uint64_t index = position / kWavOutputRate;
        const uint64_t fraction = position % kWavOutputRate;
        const int32_t a = mono[index];
        const int32_t b = index + 1 < frames ? mono[index + 1] : a;
        const int64_t scaled = int64_t(a) * kWavOutputRate + int64_t(b - a) * int64_t(fraction);
        // Rounded to the nearest, halves away from zero, in integers so every host gives the same samples.
        const int64_t half = kWavOutputRate / 2;
        // Integer division cuts toward zero, so a negative value is rounded as its positive twin:
        // -72000, that is -1.5, gives -(96000 / 48000) = -2.
        const int64_t value = scaled >= 0 ? (scaled + half) / kWavOutputRate : -((-scaled + half) / kWavOutputRate);
        out[j] = static_cast<int16_t>(value);
    }
}

} // namespace

// Checks each chunk's size against the bytes left before its body is used, and steps over chunks
// it does not know. out is filled only at the very end, so the early returns need no clean-up.
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& out, std::string& error)
{
    out = WavAudio{};
    if (data == nullptr || size < 12) {
        error = "too short for a RIFF header";
        return false;
    }
    if (!Tag(data, "RIFF") || !Tag(data + 8, "WAVE")) {
        error = "not a RIFF WAVE file";
        return false;
    }
    // Writers that stream (to a pipe, or while recording) cannot go back to fill in the sizes: they leave 0 or
    // 0xFFFFFFFF there, and the audio then runs to the end of the file.
    const uint32_t riffSize = U32(data + 4);
    const bool riffUnknown = riffSize == 0 || riffSize == 0xFFFFFFFFu;
    // The size field leaves out the 8 bytes up to its own end. The sum is done in 64 bits because
    // a size near the 32-bit limit would wrap.
    uint64_t riffEnd = riffUnknown ? size : 8ull + riffSize;
    if (riffEnd > size + 1ull) { // the last chunk's pad byte may be missing
        error = Printf("truncated: the RIFF header says %llu bytes but the file has %llu", riffEnd, size);
        return false;
    }
    if (riffEnd > size)
        riffEnd = size;
    // Bytes after the RIFF chunk are no part of it: they are not read.

    bool haveFormat = false;
    Format format;
    const uint8_t* samples = nullptr;
    uint32_t dataBytes = 0;
    uint64_t at = 12;
    while (at < riffEnd) {
        if (riffEnd - at < 8) {
            if (samples != nullptr)
                break; // stray bytes after the audio: the audio is all that is read
            error = Printf("%llu stray bytes at offset %llu where a chunk header should be", riffEnd - at, at);
            return false;
        }
        const uint8_t* header = data + at;
        uint64_t chunkSize = U32(header + 4);
        const uint64_t room = riffEnd - at - 8;
        const bool isData = Tag(header, "data");
        // A data chunk of unknown size (0 with nothing declared after it, or 0xFFFFFFFF) holds the rest of the file.
        const bool dataToEnd = isData && haveFormat && samples == nullptr &&
                               (chunkSize == 0xFFFFFFFFu || (chunkSize == 0 && (riffUnknown || room == 0)));
        if (dataToEnd) {
            // Measured to the end of the file, not of the RIFF chunk, and capped because dataBytes
            // holds 32 bits. With 4-byte frames, 1003 bytes left give 1000.
            const uint64_t rest = std::min<uint64_t>(size - at - 8, 0xFFFFFFFFu);
            chunkSize = rest - rest % format.blockAlign; // a frame cut short at the end is dropped
        } else if (chunkSize > room) {
            if (samples != nullptr)
                break; // a broken chunk after the audio: the audio is all that is read
            if (at + 8 + chunkSize > size)
                error = Printf("truncated: the chunk at offset %llu needs %llu bytes more than the file has", at,
                               at + 8 + chunkSize - size);
            else
                error = Printf("chunk at offset %llu runs %llu bytes past the end of the RIFF chunk", at,
                               chunkSize - room);
            return false;
        }
        const uint8_t* body = header + 8;
        if (Tag(header, "fmt ")) {
            if (haveFormat) {
                error = "more than one format chunk";
                return false;
            }
            if (!ParseFormat(body, static_cast<uint32_t>(chunkSize), format, error))
                return false;
            haveFormat = true;
        } else if (isData) {
            if (samples != nullptr) {
                error = "more than one data chunk";
                return false;
            }
            // Without a format chunk blockAlign is still 0, and the remainder below would divide
            // by zero.
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            if (chunkSize % format.blockAlign != 0) {
                error = Printf("data chunk of %llu bytes is not a whole number of %llu-byte frames", chunkSize,
                               format.blockAlign);
                return false;
            }
            // Points into the caller's buffer. The walk goes on after a data chunk of known size,
            // so a second format or data chunk found later still refuses the file.
            samples = body;
            dataBytes = static_cast<uint32_t>(chunkSize);
            if (dataToEnd)
                break;
        }
        // Chunks are padded to an even size; the last one may go without its pad byte.
        at += 8ull + chunkSize + (chunkSize & 1u);
        if (at > riffEnd + 1) {
            error = "last chunk runs past the end of the file";
            return false;
        }
    }
    if (!haveFormat) {
        error = "no format chunk";
        return false;
    }
    if (samples == nullptr) {
        error = "no data chunk";
        return false;
    }
    const uint32_t frames = dataBytes / format.blockAlign;
    // Checked before Convert allocates anything. The output length is rounded down as in Convert,
    // so exactly 30 minutes (86400000 samples) passes.
    if (uint64_t(frames) * kWavOutputRate / format.rate > uint64_t(kWavMaxSeconds) * kWavOutputRate) {
        error = Printf("longer than %llu minutes", kWavMaxSeconds / 60);
        return false;
    }
    Convert(samples, frames, format, out.samples);
    out.sourceRate = format.rate;
    out.sourceChannels = format.channels;
    out.sourceFrames = frames;
    return true;
}

bool ReadWavFile(const std::string& path, WavAudio& out, std::string& error)
{
    out = WavAudio{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "\"" + path + "\": cannot be opened";
        return false;
    }
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    uint8_t chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        if (got == 0)
            break;
        // Tested before the bytes are added, so the vector never grows past kWavMaxFileBytes; a
        // file of exactly that size passes.
        if (bytes.size() + got > kWavMaxFileBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // The loop stops on 0 bytes for the end of the file and for an error alike. This tells them
    // apart, and has to come before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "\"" + path + "\": read error";
        return false;
    }
    if (tooLarge) {
        error = "\"" + path + "\": larger than " + std::to_string(kWavMaxFileBytes >> 20) + " MiB";
        return false;
    }
    std::string reason;
    if (!DecodeWav(bytes.data(), bytes.size(), out, reason)) {
        error = "\"" + path + "\": " + reason;
        return false;
    }
    return true;
}

// A write that fails part-way returns false and leaves the unfinished file on disk.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    uint8_t header[44];
    auto put16 = [&](size_t at, uint32_t v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    std::memcpy(header, "RIFF", 4);
    // Counts the 36 header bytes after this field plus the audio: 100 samples are 200 bytes, so
    // 236 is stored for a file of 244.
    put32(4, 36 + dataBytes + (dataBytes & 1u));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(40, dataBytes);
    bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
    for (size_t i = 0; ok && i < samples.size(); ++i) {
        // Going through uint16_t makes the shift work on the two's complement bits: -2 is 0xFFFE
        // and is written FE FF.
        const uint8_t le[2] = {uint8_t(uint16_t(samples[i])), uint8_t(uint16_t(samples[i]) >> 8)};
        ok = std::fwrite(le, 1, 2, file) == 2;
    }
    // fclose stands first so the file is closed even after a failed write. Its own result counts
    // too, as buffered bytes may only be written then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace HostAudio
