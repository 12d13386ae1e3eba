// Builds gesture pool, time line and dance file bytes for the tests, field by field in the stored layouts
// (big-endian), so each test states exactly which bytes the readers meet.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct tTestSample
{
    float x, y, z;
};

// The count of a stream record: that of the samples given.
constexpr int32_t kSampleCount = INT32_MIN;

class tDanceBytes
{
  public:
    tDanceBytes& Word(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_Bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        return *this;
    }
    tDanceBytes& Id(const char (&code)[5])
    {
        m_Bytes.append(code, 4);
        return *this;
    }
    tDanceBytes& String(const std::string& text)
    {
        m_Bytes += text;
        m_Bytes.push_back('\0');
        return *this;
    }
    tDanceBytes& Raw(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }
    tDanceBytes& PlainChunk(const char (&id)[5], int32_t version, const std::string& payload)
    {
        return Id(id).Word(static_cast<uint32_t>(version)).Raw(payload);
    }
    tDanceBytes& SizedChunk(const char (&id)[5], int32_t version, const std::string& payload)
    {
        return Id("SKIP")
            .Id(id)
            .Word(static_cast<uint32_t>(version))
            .Word(static_cast<uint32_t>(payload.size() + 4))
            .Raw(payload);
    }
    const std::string& Bytes() const { return m_Bytes; }
    tDanceBytes& Float(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        Word(bits);
        return *this;
    }
    tDanceBytes& Byte(uint8_t value)
    {
        Raw(std::string(1, static_cast<char>(value)));
        return *this;
    }
    tDanceBytes& Half(uint16_t value)
    {
        Byte(static_cast<uint8_t>(value >> 8));
        return Byte(static_cast<uint8_t>(value));
    }
    // A 32-byte name field holding the given bytes (no terminator added when they fill it).
    tDanceBytes& Name(const std::string& name)
    {
        std::string field = name.substr(0, 32);
        field.resize(32, '\0');
        Raw(field);
        return *this;
    }
    // A stream record: count (may differ from the samples given), peak index, peak, average, then the samples
    // divided by the peak as the recorder stores them.
    tDanceBytes& Stream(const std::vector<tTestSample>& samples, float peak, int32_t count = kSampleCount)
    {
        Word(static_cast<uint32_t>(count == kSampleCount ? static_cast<int32_t>(samples.size()) : count));
        Word(0).Float(peak).Float(0).Float(0).Float(0).Float(0);
        for (const tTestSample& s : samples)
            Float(peak > 0 ? s.x / peak : s.x)
                .Float(peak > 0 ? s.y / peak : s.y)
                .Float(peak > 0 ? s.z / peak : s.z)
                .Float(0);
        return *this;
    }
    tDanceBytes& EmptyStream() { return Stream({}, 0.0f); }

  private:
    std::string m_Bytes;
};

// One move of a version-6 pool with its examples (hand 0 streams; hand 1 mirrors hand 0).
struct tTestMove
{
    std::string name;
    uint32_t id = 1;
    uint8_t ok = 30, perfect = 13;
    uint16_t score = 100;
    int32_t copiedFrom = -1;
    std::vector<std::vector<tTestSample>> examples;
};

inline float TestPeak(const std::vector<tTestSample>& samples)
{
    float peak = 0;
    for (const tTestSample& s : samples)
    {
        const float l = s.x * s.x + s.y * s.y + s.z * s.z;
        peak = l > peak ? l : peak;
    }
    return peak > 0 ? __builtin_sqrtf(peak) : 0.0f;
}

// The payload of a version-6 "GSB " chunk (set count first).
inline std::string GsbPayload(const std::vector<tTestMove>& moves)
{
    tDanceBytes b;
    b.Word(static_cast<uint32_t>(moves.size()));
    for (const tTestMove& m : moves)
    {
        b.Name(m.name).Byte(m.ok).Byte(m.perfect).Half(m.score).Word(m.id).Word(0);
        b.Word(static_cast<uint32_t>(m.copiedFrom)).Byte(0).Word(static_cast<uint32_t>(m.examples.size()));
        for (const auto& samples : m.examples)
        {
            b.String("take").Word(7);
            for (int hand = 0; hand < 2; ++hand)
                b.Stream(samples, TestPeak(samples)).EmptyStream().EmptyStream();
        }
        b.Id("Icon").Word(1).Word(4 + 3).Raw("png");
    }
    return b.Bytes();
}

struct tTestPlacement
{
    uint32_t id;
    int32_t startFrames;
    int32_t durationFrames;
    bool swap = false;
};

// The payload of a version-2 "TLB " chunk.
inline std::string TlbPayload(const std::vector<tTestPlacement>& placements)
{
    tDanceBytes b;
    b.Word(static_cast<uint32_t>(placements.size()));
    for (const tTestPlacement& p : placements)
        b.Word(p.id)
            .Word(static_cast<uint32_t>(p.startFrames))
            .Word(static_cast<uint32_t>(p.durationFrames))
            .String("note")
            .Byte(p.swap ? 1 : 0);
    return b.Bytes();
}

// A version-10 dance file: header with the offset, then both chunks unsized, as a ".gsb"/".tlb" pair would hold.
inline std::string SngFile(const std::vector<tTestMove>& moves, const std::vector<tTestPlacement>& placements,
                           int32_t offsetMs = 0)
{
    tDanceBytes b;
    b.Id("Sng ").Word(10).Word(0).String("a").String("b").String("c").String("d");
    b.Word(static_cast<uint32_t>(offsetMs)).Word(0).Word(1000);
    b.PlainChunk("GSB ", 6, GsbPayload(moves));
    b.PlainChunk("TLB ", 2, TlbPayload(placements));
    return b.Bytes();
}
