// The credits file "credits.txt" over any bytes, keys looked up in the English credits table of the demo data: every
// row read back must be a terminated text inside the credits' buffer (the sanitizers watch the reads).
#include "Code/Screens/ScreenCredits.h"

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQText/ZQText.h"

#include <cstdint>
#include <cstring>

namespace
{
const tZQText* Table()
{
    static tZQText* s_pTable = nullptr;
    static bool s_bReady = false;
    if (!s_bReady)
    {
        s_bReady = true;
        DVDHost_SetDataRoot(KARAOKE_DATA);
        ZQFile_Initialise();
        ZQDebug_SetWarningLevel(ZQWARNING_OFF);
        if (ZQFile_GetSize("text/credits/enGB.dat") > 0)
            s_pTable = new tZQText("text/credits/enGB.dat");
    }
    return s_pTable;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tZQText* pTable = Table();
    // Half the inputs without a table: keys then show themselves.
    tScreenCredits::Parse(data, static_cast<long>(size), size % 2 == 0 ? pTable : nullptr);
    size_t sum = 0;
    for (long i = 0; i < tScreenCredits::GetNumRows(); ++i)
        sum += std::strlen(tScreenCredits::GetText(i)) + std::strlen(tScreenCredits::GetText2(i)) +
               static_cast<size_t>(tScreenCredits::GetStyle(i));
    tScreenCredits::Release();
    return sum == 0x7FFFFFFF ? 1 : 0; // keeps the reads
}
