/*
 * Packs a byte range into an LZ token stream and can test whether such a stream survives being
 * unpacked inside the buffer that holds it. WadLZ_Compress walks the input from front to back,
 * picks matches found by tMatcher and hands each choice to tWriter, which interleaves data bytes
 * with flag words. A position has to be inserted into the matcher before later ones can refer back
 * to it. tInPlace reads the tokens in exactly the order tWriter puts them, so a change of format
 * has to be made in MatchBits, Match and Run together.
 */
#include "WadLZ.h"

#include <algorithm>

namespace
{
constexpr size_t MAX_DISTANCE = 16384;
constexpr size_t NEAR_DISTANCE = 8192; // the two-byte form and the count byte without its far bit
constexpr size_t SHORT_DISTANCE = 256;
constexpr size_t MAX_LENGTH = 65535;
constexpr int MAX_CHAIN = 96;

// Bits each token costs, its flag bits included.
constexpr size_t LITERAL_BITS = 9;

// The branches test the same ranges in the same order as tWriter::Match, so the estimate equals
// what gets written. Flags plus data give 4 + 8 = 12, 2 + 16 = 18, 2 + 24 = 26 and 2 + 40 = 42.
size_t MatchBits(size_t distance, size_t length)
{
    if (distance <= SHORT_DISTANCE && length >= 2 && length <= 5)
        return 12;
    if (distance <= NEAR_DISTANCE && length >= 3 && length <= 9)
        return 18;
    if (length >= 4 && length <= 129)
        return 26;
    return 42;
}

// The stream: 32-bit little-endian flag words between the data bytes, bits used from bit 0 up. The decoder reads
// the next flag word as soon as it has used the last bit of the current one, so a new word is placed at the
// output position where the 32nd bit is put.
class tWriter
{
  public:
    tWriter() : m_Out(4, 0) {}

    void Literal(uint8_t c)
    {
        // The byte goes out before its flag: if that flag is the 32nd bit, the next flag word is
        // appended at once, and the reader expects it after this byte.
        Byte(c);
        Bit(false);
    }

    void Match(size_t distance, size_t length)
    {
        // Here the flag comes first, because the reader uses it, and perhaps loads a new flag
        // word, before it fetches the token's bytes.
        Bit(true);
        if (distance <= SHORT_DISTANCE && length >= 2 && length <= 5)
        {
            // Distances 1 to 256 become 255 down to 0. The two length bits add 2 and 1 to a base
            // of 2, so length 5 sets both.
            Byte(static_cast<uint8_t>(256 - distance));
            Bit(false);
            Bit(((length - 2) >> 1) != 0);
            Bit(((length - 2) & 1) != 0);
            return;
        }
        if (distance <= NEAR_DISTANCE && length >= 3 && length <= 9)
        {
            // The low three bits run from 1 to 7 here, since 0 marks the longer form. Distance 300
            // with length 6 gives 7892 << 3 | 4 = 63140, which reads back as 8192 - 7892 = 300 and
            // 4 + 2 = 6.
            Word(static_cast<uint32_t>(((NEAR_DISTANCE - distance) << 3) | (length - 2)));
        }
        else
        {
            const bool far = distance > NEAR_DISTANCE;
            // A far distance is stored less 8192, so 10000 becomes 1808 plus the far bit, and 13
            // bits suffice up to 16384.
            Word(static_cast<uint32_t>((NEAR_DISTANCE - (far ? distance - NEAR_DISTANCE : distance)) << 3));
            const uint8_t farBit = far ? 0x80 : 0x00;
            // Lengths 4 to 129 give counts 2 to 127. Count 0 announces a 16-bit length and count 1
            // ends the stream, so length 3 at a far distance must take the other branch.
            if (length >= 4 && length <= 129)
            {
                Byte(static_cast<uint8_t>(farBit | (length - 2)));
            }
            else
            {
                Byte(farBit);
                Word(static_cast<uint32_t>(length));
            }
        }
        Bit(true);
    }

    // The end code: a long match whose count byte is 1. Its second flag bit is read but never used, so no flag
    // word follows it.
    std::vector<uint8_t> Finish()
    {
        Bit(true);
        Word(0);
        Byte(1);
        SetBit(true);
        // The buffer is moved out, so the writer is spent after this call.
        return std::move(m_Out);
    }

  private:
    std::vector<uint8_t> m_Out;
    // An index rather than a pointer, because m_Out reallocates as it grows.
    size_t m_FlagPos = 0;
    int m_BitPos = 0;

    void SetBit(bool b)
    {
        if (b)
            m_Out[m_FlagPos + static_cast<size_t>(m_BitPos / 8)] |= static_cast<uint8_t>(1u << (m_BitPos % 8));
    }
    void Bit(bool b)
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
};

struct tMatch
{
    size_t distance = 0;
    size_t length = 0;
    long saving = 0; // bits saved against literals
};

// Links earlier positions that start with the same two bytes. m_Head holds the newest position of
// each of the 65536 pairs and m_Prev the one before it, with -1 as the end, so a walk meets
// candidates from near to far.
class tMatcher
{
  public:
    tMatcher(const uint8_t* pData, size_t size) : m_pData(pData), m_Size(size), m_Head(65536, -1), m_Prev(size, -1) {}

    // The match at pos with the largest saving (the longer, then the nearer, on a tie).
    tMatch Best(size_t pos) const
    {
        tMatch best;
        // The last byte has no pair to look up and yields an empty match; empty input ends here
        // too.
        if (pos + 1 >= m_Size)
            return best;
        const size_t limit = std::min(MAX_LENGTH, m_Size - pos);
        int steps = 0;
        for (long cand = m_Head[Key(pos)]; cand >= 0 && steps < MAX_CHAIN; cand = m_Prev[cand], ++steps)
        {
            const size_t distance = pos - static_cast<size_t>(cand);
            // The rest of the chain is older still, so no later candidate can be in reach.
            if (distance > MAX_DISTANCE)
                break;
            const uint8_t* a = m_pData + cand;
            const uint8_t* b = m_pData + pos;
            // A candidate that differs at this index cannot be longer than the best one. The limit
            // is tested first so that b is not read past the data.
            if (best.length >= 2 && (best.length >= limit || a[best.length] != b[best.length]))
                continue;
            size_t length = 0;
            // The two ranges may overlap: in a run of one repeated byte, distance 1 can carry a
            // long match, which the reader's bytewise copy rebuilds.
            while (length < limit && a[length] == b[length])
                ++length;
            const long saving =
                static_cast<long>(LITERAL_BITS * length) - static_cast<long>(MatchBits(distance, length));
            // The best saving starts at 0, so a match dearer than its literals is not kept: two
            // bytes at distance 300 save 18 - 42 = -24.
            if (saving > best.saving || (saving == best.saving && length > best.length))
                best = {distance, length, saving};
            if (length == limit)
                break;
        }
        return best;
    }

    // Each position may go in only once, and in rising order; a second insertion would turn its
    // chain into a loop.
    void Insert(size_t pos)
    {
        if (pos + 1 < m_Size)
        {
            m_Prev[pos] = m_Head[Key(pos)];
            m_Head[Key(pos)] = static_cast<long>(pos);
        }
    }

  private:
    const uint8_t* m_pData;
    size_t m_Size;
    std::vector<long> m_Head;
    std::vector<long> m_Prev;

    uint32_t Key(size_t pos) const { return (static_cast<uint32_t>(m_pData[pos]) << 8) | m_pData[pos + 1]; }
};
} // namespace

std::vector<uint8_t> WadLZ_Compress(const uint8_t* pData, size_t Size)
{
    tWriter out;
    tMatcher matcher(pData, Size);
    size_t pos = 0;
    tMatch next = matcher.Best(0);
    while (pos < Size)
    {
        tMatch here = next;
        if (here.saving > 0)
        {
            // One byte of look-ahead: a literal now and a better match after it can win.
            matcher.Insert(pos);
            next = matcher.Best(pos + 1);
            // With a present saving of 9 bits, the next match has to save at least 19 to win.
            if (next.saving > here.saving + static_cast<long>(LITERAL_BITS))
            {
                // The match in next already belongs to the new position, so the loop goes on
                // without searching again.
                out.Literal(pData[pos]);
                ++pos;
                continue;
            }
            out.Match(here.distance, here.length);
            // Starts at 1 because the match's first position was inserted before the look-ahead.
            for (size_t i = 1; i < here.length; ++i)
                matcher.Insert(pos + i);
            pos += here.length;
        }
        else
        {
            out.Literal(pData[pos]);
            matcher.Insert(pos);
            ++pos;
        }
        if (pos < Size)
            next = matcher.Best(pos);
    }
    return out.Finish();
}

namespace
{
// A reader that unpacks in place, step by step as the stream's decoder reads it: every packed byte is read from the
// buffer when it is needed, so output written over bytes not yet read changes what follows.
class tInPlace
{
  public:
    tInPlace(std::vector<uint8_t>& buffer, size_t in, size_t outLimit) : m_Buffer(buffer), m_In(in), m_Limit(outLimit)
    {
    }

    // Returns true only at the end code. Spoiled input cannot keep the loop going, as each token
    // reads at least one byte and m_In never moves back.
    bool Run()
    {
        if (!Load())
            return false;
        for (;;)
        {
            if ((m_Bits & 1) == 0)
            {
                uint32_t value;
                if (!Byte(value) || !Put(static_cast<uint8_t>(value)) || !Use())
                    return false;
                continue;
            }
            if (!Use())
                return false;
            if ((m_Bits & 1) == 0)
            {
                uint32_t b;
                if (!Byte(b))
                    return false;
                const size_t distance = 256 - b;
                if (!Copy(distance, 2) || !Use())
                    return false;
                if ((m_Bits & 1) != 0 && !Copy(distance, 2))
                    return false;
                if (!Use())
                    return false;
                if ((m_Bits & 1) != 0 && !Copy(distance, 1))
                    return false;
                if (!Use())
                    return false;
                continue;
            }
            uint32_t lo, hi;
            if (!Byte(lo) || !Byte(hi))
                return false;
            const uint32_t w = lo | (hi << 8);
            size_t distance = NEAR_DISTANCE - (w >> 3);
            size_t length;
            if ((w & 7) != 0)
                length = (w & 7) + 2;
            else
            {
                uint32_t c;
                if (!Byte(c))
                    return false;
                if ((c & 0x80) != 0)
                    distance += NEAR_DISTANCE;
                const uint32_t n = c & 127;
                if (n == 1)
                    return true;
                if (n == 0)
                {
                    if (!Byte(lo) || !Byte(hi))
                        return false;
                    length = lo | (hi << 8);
                }
                else
                    length = n + 2;
            }
            if (!Copy(distance, length) || !Use())
                return false;
        }
    }

    size_t Written() const { return m_Out; }

  private:
    std::vector<uint8_t>& m_Buffer;
    size_t m_In;
    size_t m_Out = 0;
    size_t m_Limit;
    uint32_t m_Bits = 0;
    int m_Count = 0;

    bool Byte(uint32_t& value)
    {
        if (m_In >= m_Buffer.size())
            return false;
        value = m_Buffer[m_In++];
        return true;
    }
    bool Load()
    {
        if (m_Buffer.size() - m_In < 4)
            return false;
        m_Bits = static_cast<uint32_t>(m_Buffer[m_In]) | (static_cast<uint32_t>(m_Buffer[m_In + 1]) << 8) |
                 (static_cast<uint32_t>(m_Buffer[m_In + 2]) << 16) | (static_cast<uint32_t>(m_Buffer[m_In + 3]) << 24);
        m_In += 4;
        m_Count = 32;
        return true;
    }
    bool Use()
    {
        // The next flag word is loaded as soon as the last bit is used, not when the next flag is
        // wanted; this fixes where the word lies among the data bytes.
        m_Bits >>= 1;
        return --m_Count != 0 || Load();
    }
    bool Put(uint8_t value)
    {
        if (m_Out >= m_Limit)
            return false;
        m_Buffer[m_Out++] = value;
        return true;
    }
    bool Copy(size_t distance, size_t length)
    {
        if (distance > m_Out)
            return false;
        // Goes byte by byte so that a distance shorter than the length repeats bytes this same
        // copy has just written.
        for (size_t i = 0; i < length; ++i)
            if (!Put(m_Buffer[m_Out - distance]))
                return false;
        return true;
    }
};
} // namespace

bool WadLZ_UnpacksInPlace(const std::vector<uint8_t>& Packed, const uint8_t* pData, size_t Size, size_t Spare)
{
    std::vector<uint8_t> buffer(Size + Spare);
    if (Packed.size() > buffer.size())
        return false;
    const size_t in = buffer.size() - Packed.size();
    std::copy(Packed.begin(), Packed.end(), buffer.begin() + static_cast<std::ptrdiff_t>(in));
    tInPlace reader(buffer, in, Size);
    // Spoiled bytes may still decode to a proper end code, so the length and the contents are
    // compared as well.
    return reader.Run() && reader.Written() == Size && std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(Size), pData);
}
