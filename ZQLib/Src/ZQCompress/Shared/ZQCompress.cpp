/*
 * Turns a stored or GT-packed block back into plain bytes and returns how many were written, or -1
 * on failure. A stored block is copied here; a packed one goes to the GT decoder, whose end
 * pointer becomes the count.
 */
#include "ZQCompress/ZQCompress.h"

#include "ZQDebug/ZQDebug.h"

#include <cstring>

int32_t ZQCompress_Decompress(const void* pSrc, void* pDest, int32_t SrcSize, tZQCompressMethod Method,
                              int32_t DestSize, tZQDecodingCallback pCallback)
{
    ZQASSERT(pSrc != nullptr, "ZQCompress_Decompress : source address is NULL!");
    ZQASSERT(pDest != nullptr, "ZQCompress_Decompress : destination address is NULL!");
    if (pSrc == nullptr || pDest == nullptr)
        return -1;

    switch (Method)
    {
    case Compress_None:
        // Cast to size_t, a negative size would become a huge copy length.
        if (SrcSize < 0)
            return -1;
        std::memmove(pDest, pSrc, static_cast<size_t>(SrcSize));
        return SrcSize;
    case Compress_GT:
    {
        unsigned char* dest = static_cast<unsigned char*>(pDest);
        tZQCompressionGT decoder;
        const unsigned char* end =
            decoder.Decompress(static_cast<const unsigned char*>(pSrc), SrcSize, dest, DestSize, pCallback);
        if (end == nullptr)
            return -1;
        return static_cast<int32_t>(end - dest);
    }
    }
    // Reached when the method word matches neither case.
    ZQASSERT(false, "ZQCompress_Decompress : unrecognised compression method");
    return -1;
}
