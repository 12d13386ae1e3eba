#include "ZQCompress/ZQCompress.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
enum class tStep
{
    Go,    // the token was decoded; go on
    Full,  // the output is full: decoding stops with what was written
    End,   // the end code
    Fault, // the stream reads past its end or a match reaches before the output
};

// One decoding pass. Every read is checked against the end of the source and every write and back-reference
// against the output, so a damaged stream is refused instead of running past either buffer.
struct tPass
{
    const unsigned char* pSrc;
    const unsigned char* pSrcEnd;
    unsigned char* pDestStart;
    unsigned char* pDest;
    unsigned char* pDestEnd;
    uint32_t InfoBits;
    uint16_t InfoCnt;
    // Set while the packed bytes lie inside the output area (decoding in place): a write that would land on a
    // byte not yet read first moves the unread bytes to a block of their own.
    bool bOverlap;
    unsigned char* pMoved;

    bool MoveSourceAside()
    {
        const size_t unread = static_cast<size_t>(pSrcEnd - pSrc);
        pMoved = new (std::nothrow) unsigned char[unread];
        if (pMoved == nullptr)
            return false;
        std::memcpy(pMoved, pSrc, unread);
        pSrc = pMoved;
        pSrcEnd = pMoved + unread;
        bOverlap = false;
        return true;
    }

    // Called before every write at pDest.
    bool MayWrite()
    {
        if (bOverlap && pDest >= pSrc && pDest < pSrcEnd)
            return MoveSourceAside();
        return true;
    }

    bool Byte(uint32_t* pOut)
    {
        if (pSrc == pSrcEnd)
            return false;
        *pOut = *pSrc++;
        return true;
    }

    bool Word16(uint32_t* pOut)
    {
        uint32_t lo, hi;
        if (!Byte(&lo) || !Byte(&hi))
            return false;
        *pOut = lo | (hi << 8);
        return true;
    }

    bool LoadFlags()
    {
        if (pSrcEnd - pSrc < 4)
            return false;
        InfoBits = static_cast<uint32_t>(pSrc[0]) | (static_cast<uint32_t>(pSrc[1]) << 8) |
                   (static_cast<uint32_t>(pSrc[2]) << 16) | (static_cast<uint32_t>(pSrc[3]) << 24);
        pSrc += 4;
        InfoCnt = 32;
        return true;
    }

    bool Flag() const { return (InfoBits & 1) != 0; }

    // Uses the lowest flag bit; the next flag word is read as soon as the last bit of this one is used.
    bool UseFlag()
    {
        InfoBits >>= 1;
        if (--InfoCnt == 0)
            return LoadFlags();
        return true;
    }

    // Copies byte by byte in increasing order, so a distance shorter than the length repeats the last bytes.
    // A match of no bytes reads nothing, wherever it points.
    tStep Copy(uint32_t distance, uint32_t length)
    {
        if (length == 0)
            return tStep::Go;
        if (pDest == pDestEnd)
            return tStep::Full;
        if (distance > static_cast<size_t>(pDest - pDestStart))
            return tStep::Fault;
        for (uint32_t i = 0; i < length; ++i)
        {
            if (pDest == pDestEnd)
                return tStep::Full;
            if (!MayWrite())
                return tStep::Fault;
            *pDest = *(pDest - distance);
            ++pDest;
        }
        return tStep::Go;
    }

    tStep Literal()
    {
        // A full output ends the pass before anything more is read.
        if (pDest == pDestEnd)
            return tStep::Full;
        uint32_t value;
        if (!Byte(&value) || !MayWrite())
            return tStep::Fault;
        *pDest++ = static_cast<unsigned char>(value);
        return UseFlag() ? tStep::Go : tStep::Fault;
    }

    tStep ShortMatch()
    {
        uint32_t b;
        if (!Byte(&b))
            return tStep::Fault;
        const uint32_t distance = 256 - b;
        tStep step = Copy(distance, 2);
        if (step != tStep::Go)
            return step;
        if (!UseFlag())
            return tStep::Fault;
        const bool x = Flag();
        if (x && (step = Copy(distance, 2)) != tStep::Go)
            return step;
        if (!UseFlag())
            return tStep::Fault;
        const bool y = Flag();
        if (y && (step = Copy(distance, 1)) != tStep::Go)
            return step;
        return UseFlag() ? tStep::Go : tStep::Fault;
    }

    tStep LongMatch()
    {
        uint32_t w;
        if (!Word16(&w))
            return tStep::Fault;
        uint32_t distance = 8192 - (w >> 3);
        uint32_t length;
        if ((w & 7) != 0)
        {
            length = (w & 7) + 2;
        }
        else
        {
            uint32_t c;
            if (!Byte(&c))
                return tStep::Fault;
            if (c & 0x80)
                distance += 8192;
            const uint32_t n = c & 127;
            if (n == 1)
                return tStep::End;
            if (n == 0)
            {
                if (!Word16(&length))
                    return tStep::Fault;
            }
            else
            {
                length = n + 2;
            }
        }
        const tStep step = Copy(distance, length);
        if (step != tStep::Go)
            return step;
        return UseFlag() ? tStep::Go : tStep::Fault;
    }

    tStep Token()
    {
        if (!Flag())
            return Literal();
        if (!UseFlag())
            return tStep::Fault;
        return Flag() ? LongMatch() : ShortMatch();
    }
};

// pbEnded (when given) tells whether the pass stopped at the end code rather than at a full output.
unsigned char* RunPass(tPass& pass, tZQDecodingCallback pDecodingCB, bool* pbEnded = nullptr)
{
    unsigned char* const pDestPtr = pass.pDestStart;
    if (!pass.LoadFlags())
        return nullptr;

    unsigned char* pLastEnd = pDestPtr;
    for (int32_t Loop = 0;; ++Loop)
    {
        if ((Loop & 255) == 0 && pDecodingCB != nullptr)
        {
            pDecodingCB(static_cast<int32_t>(pass.pDest - pLastEnd));
            pLastEnd = pass.pDest;
        }
        const tStep step = pass.Token();
        switch (step)
        {
        case tStep::Go:
            break;
        case tStep::Full:
        case tStep::End:
            if (pbEnded != nullptr)
                *pbEnded = step == tStep::End;
            return pass.pDest;
        case tStep::Fault:
            return nullptr;
        }
    }
}
} // namespace

namespace
{
unsigned char* Decode(const unsigned char* pGtPtr, int32_t SrcSize, unsigned char* pDestPtr, int32_t BufferSize,
                      tZQDecodingCallback pDecodingCB, bool* pbEnded)
{
    if (SrcSize < 0)
        return nullptr;

    // A negative size sets no end: the stream is decoded to its end code, the caller's buffer trusted to hold it.
    const bool bLimited = BufferSize >= 0;
    const uintptr_t srcStart = reinterpret_cast<uintptr_t>(pGtPtr);
    const uintptr_t destStart = reinterpret_cast<uintptr_t>(pDestPtr);
    const bool overlap = destStart < srcStart + static_cast<uint32_t>(SrcSize) &&
                         (!bLimited || srcStart < destStart + static_cast<uint32_t>(BufferSize));
    unsigned char* const pDestEnd = bLimited ? pDestPtr + BufferSize : nullptr;
    tPass pass{pGtPtr, pGtPtr + SrcSize, pDestPtr, pDestPtr, pDestEnd, 0, 0, overlap, nullptr};
    unsigned char* const result = RunPass(pass, pDecodingCB, pbEnded);
    delete[] pass.pMoved;
    return result;
}
} // namespace

unsigned char* tZQCompressionGT::Decompress(const unsigned char* pGtPtr, int32_t SrcSize, unsigned char* pDestPtr,
                                            int32_t BufferSize, tZQDecodingCallback pDecodingCB)
{
    return Decode(pGtPtr, SrcSize, pDestPtr, BufferSize, pDecodingCB, nullptr);
}

int32_t ZQCompress_DecompressGT(const void* pSrc, void* pDest, int32_t SrcSize, int32_t DestSize, bool& rbEnded)
{
    rbEnded = false;
    if (pSrc == nullptr || pDest == nullptr)
        return -1;
    unsigned char* const dest = static_cast<unsigned char*>(pDest);
    const unsigned char* const end =
        Decode(static_cast<const unsigned char*>(pSrc), SrcSize, dest, DestSize, nullptr, &rbEnded);
    return end != nullptr ? static_cast<int32_t>(end - dest) : -1;
}
