// The host's stack walk and symbols: the return addresses come from the C library's backtrace, the names from
// the function symbols of the running program's own ELF file (its full symbol table, so static functions are
// named too, without exporting anything), moved by the address the program was loaded at.
#include "ZQDebug/Shared/ZQDebugInternal.h"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The load address of the program itself: the first object the dynamic linker lists.
int FirstObject(dl_phdr_info* info, size_t, void* data)
{
    *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
    return 1;
}

// A whole read of count bytes at offset, or false.
bool ReadAt(int fd, void* buffer, size_t count, off_t offset)
{
    char* p = static_cast<char*>(buffer);
    while (count > 0)
    {
        const ssize_t got = pread(fd, p, count, offset);
        if (got <= 0)
            return false;
        p += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// A section's bytes, checked against the file's size; null when they do not fit.
void* ReadSection(int fd, const ElfW(Shdr) & section, off_t fileSize)
{
    if (section.sh_offset > static_cast<ElfW(Off)>(fileSize) ||
        section.sh_size > static_cast<ElfW(Off)>(fileSize) - section.sh_offset || section.sh_size == 0)
        return nullptr;
    void* pData = std::malloc(section.sh_size);
    if (pData && !ReadAt(fd, pData, section.sh_size, static_cast<off_t>(section.sh_offset)))
    {
        std::free(pData);
        return nullptr;
    }
    return pData;
}

bool ReadSymbols(int fd, tSymbolInfo*& symbols, long& count, char*& names)
{
    struct stat info;
    ElfW(Ehdr) header;
    if (fstat(fd, &info) != 0 || !ReadAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr)) ||
        header.e_shnum == 0)
        return false;
    const off_t fileSize = info.st_size;
    const size_t sectionsSize = static_cast<size_t>(header.e_shnum) * sizeof(ElfW(Shdr));
    if (header.e_shoff > static_cast<ElfW(Off)>(fileSize) ||
        sectionsSize > static_cast<ElfW(Off)>(fileSize) - header.e_shoff)
        return false;
    ElfW(Shdr)* pSections = static_cast<ElfW(Shdr)*>(std::malloc(sectionsSize));
    if (!pSections || !ReadAt(fd, pSections, sectionsSize, static_cast<off_t>(header.e_shoff)))
    {
        std::free(pSections);
        return false;
    }

    // The full table when the program has one, else the dynamic one.
    const ElfW(Shdr)* pTable = nullptr;
    for (int pass = 0; pass < 2 && !pTable; ++pass)
        for (unsigned i = 0; i < header.e_shnum && !pTable; ++i)
            if (pSections[i].sh_type == (pass == 0 ? SHT_SYMTAB : SHT_DYNSYM) &&
                pSections[i].sh_link < header.e_shnum && pSections[i].sh_entsize == sizeof(ElfW(Sym)))
                pTable = &pSections[i];
    ElfW(Sym)* pSyms = pTable ? static_cast<ElfW(Sym)*>(ReadSection(fd, *pTable, fileSize)) : nullptr;
    char* pStrings = pSyms ? static_cast<char*>(ReadSection(fd, pSections[pTable->sh_link], fileSize)) : nullptr;
    const size_t numSyms = pSyms ? pTable->sh_size / sizeof(ElfW(Sym)) : 0;
    const size_t stringsSize = pStrings ? pSections[pTable->sh_link].sh_size : 0;
    std::free(pSections);

    ElfW(Addr) base = 0;
    dl_iterate_phdr(FirstObject, &base);

    // Functions with a size and a name that lies inside the string table.
    auto isFunction = [&](const ElfW(Sym) & s)
    {
        return ELF64_ST_TYPE(s.st_info) == STT_FUNC && s.st_size > 0 && s.st_shndx != SHN_UNDEF &&
               s.st_name < stringsSize && std::memchr(pStrings + s.st_name, '\0', stringsSize - s.st_name);
    };
    size_t numFunctions = 0, namesSize = 0;
    for (size_t i = 0; pStrings && i < numSyms; ++i)
        if (isFunction(pSyms[i]))
        {
            ++numFunctions;
            namesSize += std::strlen(pStrings + pSyms[i].st_name) + 1;
        }
    bool bRead = false;
    if (numFunctions > 0)
    {
        symbols = static_cast<tSymbolInfo*>(std::malloc(numFunctions * sizeof(tSymbolInfo)));
        names = static_cast<char*>(std::malloc(namesSize));
        bRead = symbols && names;
        if (!bRead)
            ZQDebug_FreeProgramSymbols(symbols, names);
    }
    if (bRead)
    {
        count = 0;
        char* pName = names;
        for (size_t i = 0; i < numSyms; ++i)
        {
            if (!isFunction(pSyms[i]))
                continue;
            const size_t length = std::strlen(pStrings + pSyms[i].st_name) + 1;
            std::memcpy(pName, pStrings + pSyms[i].st_name, length);
            symbols[count++] = {nullptr, pName, static_cast<unsigned long>(base + pSyms[i].st_value),
                                static_cast<unsigned long>(base + pSyms[i].st_value + pSyms[i].st_size)};
            pName += length;
        }
    }
    std::free(pSyms);
    std::free(pStrings);
    return bRead;
}
} // namespace

long ZQDebug_HostBacktrace(unsigned long* addresses, long max)
{
    void* frames[64];
    const int got = backtrace(frames, static_cast<int>(max < 64 ? max : 64));
    for (int i = 0; i < got; ++i)
        addresses[i] = reinterpret_cast<unsigned long>(frames[i]);
    return got;
}

bool ZQDebug_ReadProgramSymbols(tSymbolInfo*& symbols, long& count, char*& names)
{
    symbols = nullptr;
    names = nullptr;
    count = 0;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool bRead = ReadSymbols(fd, symbols, count, names);
    close(fd);
    return bRead;
}

void ZQDebug_FreeProgramSymbols(tSymbolInfo* symbols, char* names)
{
    std::free(symbols);
    std::free(names);
}
