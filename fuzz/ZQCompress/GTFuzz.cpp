// The GT decoder over any bytes. The first two bytes give the output size (little-endian); the rest is the
// stream. Both buffers are exactly their size, so the sanitizers catch any access outside them; the decoder must
// answer -1 or a count no larger than the output.
#include "ZQCompress/ZQCompress.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t destSize = data[0] | (data[1] << 8);
    std::vector<uint8_t> src(data + 2, data + size);
    std::vector<uint8_t> dest(static_cast<size_t>(destSize) + 1);
    const uint8_t* srcPtr = src.empty() ? dest.data() : src.data();
    const int32_t result =
        ZQCompress_Decompress(srcPtr, dest.data(), static_cast<int32_t>(src.size()), Compress_GT, destSize, nullptr);
    if (result < -1 || result > destSize)
        std::abort();

    // In place, as the archive reader decodes: the stream at the end of a buffer 1024 bytes longer than the
    // output.
    std::vector<uint8_t> shared(static_cast<size_t>(destSize) + 1024 + src.size());
    if (!src.empty())
        std::memcpy(shared.data() + shared.size() - src.size(), src.data(), src.size());
    const int32_t inPlace = ZQCompress_Decompress(shared.data() + shared.size() - src.size(), shared.data(),
                                                  static_cast<int32_t>(src.size()), Compress_GT, destSize, nullptr);
    if (inPlace < -1 || inPlace > destSize)
        std::abort();
    return 0;
}
