// The CSV reader over any bytes: the first byte chooses the options, the rest is the text. Every line is read and
// every field handed out into buffers of several sizes, and as an integer.
#include "ZQStream/ZQCSVFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x3FFFFFFF)
        return 0;
    // The text in a block of exactly its size, so any read past it shows.
    std::vector<unsigned char> text(data + 1, data + size);
    static unsigned char s_Empty;
    tCSVFile csv(data[0] & 7);
    if (!csv.SetAndConvertData(text.empty() ? &s_Empty : text.data(), static_cast<long>(text.size())))
        return 0;
    char field[4096];
    while (csv.ReadLine())
    {
        for (long i = -1; i <= csv.GetNumFields(); ++i)
        {
            for (long bufSize : {1L, 2L, 4L, 64L, static_cast<long>(sizeof field)})
                if (csv.GetField(i, field, bufSize))
                    (void)std::strlen(field);
            int32_t value;
            csv.GetInt(i, &value);
        }
    }
    return 0;
}
