// A small GT compressor for the tests: greedy matching over hash chains, emitting every token form the decoder
// knows, with each new flag word placed where the decoder uses the last bit of the previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Encode searches the input for earlier repeats and passes each literal or match to one of the
// token writers, which share m_Out, m_FlagPos and m_BitPos. Token bytes are appended to m_Out,
// while control bits are set in a 32-bit flag word reserved earlier in the same vector. The order
// of Byte and PutBit calls inside a writer is therefore part of the format. End has to be the last
// token written, as it leaves its final bit uncounted.
class tGTEncoder
{
  public:
    static std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
    {
        tGTEncoder e;
        e.Encode(data);
        return e.m_Out;
    }

    // Token writers, public so tests can build streams token by token.
    tGTEncoder() : m_Out(4, 0), m_FlagPos(0), m_BitPos(0) {}

    void Literal(uint8_t c)
    {
        // The byte goes out before its bit: when that bit is the 32nd, the next flag word follows
        // the literal. Matches put their first bit ahead of their bytes instead.
        Byte(c);
        PutBit(false);
    }
    // Distance 1 to 256, length 2 to 5.
    void Short(uint32_t distance, uint32_t length)
    {
        PutBit(true);
        // The low byte of minus the distance: 1 gives 0xFF, 256 gives 0.
        Byte(static_cast<uint8_t>(256 - distance));
        PutBit(false);
        PutBit(((length - 2) >> 1) != 0);
        PutBit(((length - 2) & 1) != 0);
    }
    // Distance 1 to 16384, length 0 to 65535 (3 to 9 at a distance up to 8192 take the two-byte form).
    void Long(uint32_t distance, uint32_t length)
    {
        PutBit(true);
        if (distance <= 8192 && length >= 3 && length <= 9)
        {
            // The low three bits hold 1 to 7; zero there announces a count byte.
            Word(((8192 - distance) << 3) | (length - 2));
        }
        else
        {
            const bool far = distance > 8192;
            Word((8192 - (far ? distance - 8192 : distance)) << 3);
            uint8_t c = far ? 0x80 : 0x00;
            // Length 3 at a far distance takes the 16-bit field, because length - 2 would be 1 and
            // count byte 1 is the end code. Length 130 takes it because 128 needs more than seven
            // bits.
            if (length >= 4 && length <= 129)
            {
                Byte(static_cast<uint8_t>(c | (length - 2)));
            }
            else
            {
                Byte(c);
                Word(length);
            }
        }
        PutBit(true);
    }
    void End()
    {
        PutBit(true);
        Word(0);
        Byte(1);
        SetBit(true); // the second bit of the end code is never used
    }
    const std::vector<uint8_t>& Bytes() const { return m_Out; }

  private:
    std::vector<uint8_t> m_Out;
    size_t m_FlagPos;
    int m_BitPos;

    void SetBit(bool b)
    {
        if (b)
            m_Out[m_FlagPos + m_BitPos / 8] |= static_cast<uint8_t>(1u << (m_BitPos % 8));
    }
    void PutBit(bool b)
    {
        SetBit(b);
        if (++m_BitPos == 32)
        {
            m_FlagPos = m_Out.size();
            m_Out.insert(m_Out.end(), 4, 0);
            m_BitPos = 0;
        }
    }
    void Byte(uint8_t b) { m_Out.push_back(b); }
    void Word(uint32_t w)
    {
        Byte(static_cast<uint8_t>(w & 0xFF));
        Byte(static_cast<uint8_t>(w >> 8));
    }

    void Encode(const std::vector<uint8_t>& data)
    {
        const size_t n = data.size();
        std::vector<int64_t> head(65536, -1), prev(n, -1);
        auto key = [&](size_t i) { return (static_cast<uint32_t>(data[i]) << 8) | data[i + 1]; };
        auto insert = [&](size_t i)
        {
            if (i + 1 < n)
            {
                prev[i] = head[key(i)];
                head[key(i)] = static_cast<int64_t>(i);
            }
        };
        size_t pos = 0;
        while (pos < n)
        {
            size_t bestLen = 0, bestDist = 0;
            if (pos + 1 < n)
            {
                int steps = 0;
                for (int64_t cand = head[key(pos)]; cand >= 0 && steps < 256; cand = prev[cand], ++steps)
                {
                    const size_t dist = pos - static_cast<size_t>(cand);
                    // Chains run from newest to oldest, so later candidates are only farther away.
                    if (dist > 16384)
                        break;
                    size_t len = 0;
                    // The source may run into bytes not yet encoded, so a run of one value matches
                    // itself at distance 1.
                    while (pos + len < n && len < 65535 && data[cand + len] == data[pos + len])
                        ++len;
                    if (len > bestLen)
                    {
                        bestLen = len;
                        bestDist = dist;
                    }
                }
            }
            size_t take = 1;
            if (bestLen >= 2 && bestLen <= 5 && bestDist <= 256)
            {
                Short(static_cast<uint32_t>(bestDist), static_cast<uint32_t>(bestLen));
                take = bestLen;
            }
            else if (bestLen >= 3)
            {
                Long(static_cast<uint32_t>(bestDist), static_cast<uint32_t>(bestLen));
                take = bestLen;
            }
            else
            {
                Literal(data[pos]);
            }
            // Positions inside a match are inserted too, and only after the search, so a position
            // is never its own candidate.
            for (size_t i = 0; i < take; ++i)
                insert(pos + i);
            pos += take;
        }
        End();
    }
};
