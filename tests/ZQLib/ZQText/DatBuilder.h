// Builds ".dat" string tables for tests: strings of one or more phrases and an optional textual-ID table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Serialises strings and ids into one byte string: a 20-byte header, a 4-byte index entry per
// string, the string data, then the optional ID table and its texts. Build appends the data in
// file order and goes back to fill in offsets with Put16 and Put32, which write little-endian over
// bytes that must already exist. It also records in stringAt and idTableAt where things landed, so
// those are meaningful only after Build has run.
struct tDatBuilder
{
    int fileVersion = 1;
    std::vector<std::vector<std::string>> strings;      // phrases of each string
    std::vector<std::pair<std::string, uint16_t>> ids; // ID text and string index, in ascending order
    uint32_t contentsVersion = 0x01020304;

    static void Put16(std::string& out, size_t at, uint16_t value)
    {
        out[at] = static_cast<char>(value & 0xFF);
        out[at + 1] = static_cast<char>(value >> 8);
    }
    static void Put32(std::string& out, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // Where things were put, for tests that break them.
    size_t indexAt = 20, idTableAt = 0;
    std::vector<size_t> stringAt;

    std::string Build()
    {
        std::string out(20 + 4 * strings.size(), '\0');
        const size_t indexEnd = out.size();
        stringAt.clear();
        for (size_t s = 0; s < strings.size(); ++s)
        {
            const std::vector<std::string>& phrases = strings[s];
            if (phrases.size() > 1 && (out.size() & 1))
                out += '\0';
            const size_t start = out.size();
            stringAt.push_back(start);
            // Only phrases after the first get a 16-bit offset, counted from the string's start,
            // so every string needs at least one phrase. For "first", "second", "third" the table
            // takes 4 bytes and holds 10 and 17.
            out.append(2 * (phrases.size() - 1), '\0');
            for (size_t p = 0; p < phrases.size(); ++p)
            {
                if (p > 0)
                    Put16(out, start + 2 * (p - 1), static_cast<uint16_t>(out.size() - start));
                out += phrases[p];
                out += '\0';
            }
            // The top 8 bits hold the phrase count, the low 24 bits the offset from the end of the
            // index.
            Put32(out, 20 + 4 * s, (static_cast<uint32_t>(phrases.size()) << 24) | uint32_t(start - indexEnd));
        }
        uint32_t idOffset = 0;
        if (!ids.empty())
        {
            if (out.size() & 1)
                out += '\0';
            idTableAt = out.size();
            // Counted from the end of the header; a file without IDs keeps 0 here.
            idOffset = static_cast<uint32_t>(idTableAt - 20);
            const size_t entrySize = fileVersion == 1 ? 6 : 4;
            out.append(entrySize * ids.size(), '\0');
            const size_t textBase = out.size();
            for (size_t e = 0; e < ids.size(); ++e)
            {
                const uint32_t textOffset = static_cast<uint32_t>(out.size() - textBase);
                const size_t entry = idTableAt + entrySize * e;
                Put16(out, entry, static_cast<uint16_t>(textOffset & 0xFFFF));
                if (fileVersion == 1)
                {
                    Put16(out, entry + 2, static_cast<uint16_t>(textOffset >> 16));
                    Put16(out, entry + 4, ids[e].second);
                }
                else
                    Put16(out, entry + 2, ids[e].second);
                out += ids[e].first;
                out += '\0';
            }
        }
        out[0] = static_cast<char>(fileVersion);
        out[1] = 0;
        Put16(out, 2, static_cast<uint16_t>(ids.size()));
        Put32(out, 4, contentsVersion);
        Put32(out, 8, static_cast<uint32_t>(strings.size()));
        Put32(out, 12, idOffset);
        Put32(out, 16, static_cast<uint32_t>(out.size() - 20));
        return out;
    }
};
