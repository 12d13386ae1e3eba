// The song catalogue over any bytes: the input is the catalogue file "Songs/List.csv" in a data root that also holds
// one good song header ("Songs/A.sgv") and the front-end words of the random entry, so rows can name a song that
// loads, one that does not, or the random entry. Every song kept is read back through its accessors.
#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQText/ZQText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/songsfuzz-XXXXXX";
tZQText* s_pText = nullptr;

void Put32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A version-10 header with one verse and four mix pairs.
std::string GoodHeader()
{
    std::string vers, book, file = "Sgv ";
    Put32(vers, 1);
    Put32(vers, 0);
    vers += std::string("Verse", 6);
    for (uint32_t w : {0u, 600u, 0u, 0u})
        Put32(vers, w);
    Put32(book, 8);
    for (uint32_t i = 0; i < 8; ++i)
    {
        book.push_back('\0');
        Put32(book, 100 * i);
        Put32(book, 2 + i % 2);
        Put32(book, 0);
    }
    Put32(file, 10);
    Put32(file, 0);
    file += std::string("en\0\0", 4);
    Put32(file, 0);
    Put32(file, 0);
    for (const std::string* chunk : {&vers, &book})
    {
        file += "SKIP";
        file += chunk == &vers ? "Vers" : "Book";
        Put32(file, 1);
        Put32(file, static_cast<uint32_t>(chunk->size() + 4));
        file += *chunk;
    }
    return file;
}

void WriteFile(const std::string& name, const void* data, size_t size)
{
    std::FILE* file = std::fopen((std::string(s_Root) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    mkdir((std::string(s_Root) + "/Songs").c_str(), 0700);
    const std::string header = GoodHeader();
    WriteFile("Songs/A.sgv", header.data(), header.size());
    static const char kWords[] = "Shuffle:Any song\0Various:Many";
    WriteFile("Frontend.txt", kWords, sizeof kWords);
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    // Reports of refused rows are expected: they are counted, not shown, and the run goes on.
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    s_pText = new tZQText("Frontend.txt");
    std::atexit(
        []
        {
            for (const char* name : {"Songs/A.sgv", "Songs/List.csv", "Frontend.txt"})
                std::remove((std::string(s_Root) + "/" + name).c_str());
            rmdir((std::string(s_Root) + "/Songs").c_str());
            rmdir(s_Root);
        });
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepare();
    if (!s_Ready)
        return 0;
    WriteFile("Songs/List.csv", data, size);
    DVDHost_RescanDataRoot();
    tSongs songs("Songs", s_pText);
    size_t sum = 0;
    for (long i = 0; i < songs.GetNumSongs(); ++i)
    {
        const tSong* song = songs.GetSong(i);
        sum += std::strlen(song->GetTitle()) + std::strlen(song->GetArtist()) + std::strlen(song->GetIDName()) +
               std::strlen(song->GetCover());
        sum += static_cast<size_t>(song->GetID() + song->GetLength() + song->GetGroupNumber() + song->GetSkipAmount() +
                                   song->GetTivrelSkip() + song->GetType() + song->HasBacking());
        if (const tVerses* verses = song->GetVerses())
            for (long v = 0; v < verses->GetNumVerses(); ++v)
                sum += std::strlen(verses->GetVerse(v).m_VerseName);
    }
    sum += static_cast<size_t>(songs.GetGroupProgressID() + songs.GetGroupHiScoreSongID());
    return sum == 0x7FFFFFFF ? 1 : 0; // keeps the reads
}
