/*
 * Compiles the text description of an asset file into its bytes in two stages. AstCompile() first
 * reads all the lines into a list of sets, records and chunks; a line belongs to whatever was last
 * opened above it, so the order of lines carries the structure. Emit() then writes the sets one
 * after another, as the counts and sizes in front depend on the content behind them. Data items
 * are encoded by DataItem() while reading, so a set's word order has to be settled before its
 * first data line. A line that fails leaves the output empty.
 */
#include "AstWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Appends to rWords without clearing it, and on open quotes the words found before them stay
// there. Quotes may start in the middle of a word: from="a b" becomes the single word from=a b. A
// '#' inside a word is kept, as in a#b.
bool AstSplitLine(const std::string& Line, std::vector<std::string>& rWords, std::string& rError)
{
    size_t i = 0;
    while (i < Line.size())
    {
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r'))
            ++i;
        if (i >= Line.size() || Line[i] == '#')
            break;
        std::string word;
        while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t' && Line[i] != '\r')
        {
            if (Line[i] == '"')
            {
                ++i;
                while (i < Line.size() && Line[i] != '"')
                {
                    // The backslash is dropped and the next character taken as it is, so an
                    // escaped quote does not close the text.
                    if (Line[i] == '\\' && i + 1 < Line.size())
                        ++i;
                    word += Line[i++];
                }
                if (i >= Line.size())
                {
                    rError = "unterminated quotes";
                    return false;
                }
                ++i;
            }
            else
                word += Line[i++];
        }
        rWords.push_back(word);
    }
    return true;
}

bool AstNumber(const std::string& Text, int64_t& rValue)
{
    if (Text.empty())
        return false;
    char* pEnd = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base, so 0x10 is 16. errno must be cleared above, because
    // strtoll sets it on overflow and does not reset it. rValue is written on success alone.
    const long long v = std::strtoll(Text.c_str(), &pEnd, 0);
    if (*pEnd != 0 || errno != 0)
        return false;
    rValue = v;
    return true;
}

namespace
{
struct tChunkDesc
{
    uint32_t Type = 0;
    int64_t ID = 0;
    int64_t Version = 0;
    // Kept apart from the value so that an override of 0 differs from no override; the same goes
    // for bDataSize, bChunkBytes and bCount.
    bool bSize = false;
    int64_t Size = 0;
    std::vector<uint8_t> Data;
};

enum tKind
{
    KIND_ASSET,
    KIND_APPEND,
    KIND_REFERENCE,
};

struct tRecordDesc
{
    tKind Kind = KIND_ASSET;
    uint32_t Type = 0;
    std::string Name;
    std::string Source;
    int64_t Flags = 0;
    int64_t Version = 0;
    int64_t Platform = 0;
    bool bDataSize = false;
    int64_t DataSize = 0;
    bool bChunkBytes = false;
    int64_t ChunkBytes = 0;
    std::vector<uint8_t> Data;
    std::vector<tChunkDesc> Chunks;
};

struct tSetDesc
{
    bool bLittle = false;
    // A reader turns byte reversal on at a "SAQZ" set and never off again within the file, so the words of a
    // "ZQAS" set after a little-endian one are written reversed too, as it will read them.
    bool bReversedWords = false;
    int64_t Word = 0;
    bool bCount = false;
    int64_t Count = 0;
    std::vector<tRecordDesc> Records;
};

// Appends integers to a vector owned by the caller. It keeps no position of its own, so Emit() can
// mix its calls with direct inserts into the same vector.
class tOut
{
  public:
    tOut(std::vector<uint8_t>& rBytes, bool bLittle) : m_rBytes(rBytes), m_bLittle(bLittle) {}
    void Word(uint32_t v) { Put(v, 4); }
    void Put(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
        {
            // With two bytes, 0x0102 goes out as 01 02, or as 02 01 when little. Bits above the
            // requested width are dropped.
            const int shift = m_bLittle ? 8 * i : 8 * (bytes - 1 - i);
            m_rBytes.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
        }
    }

  private:
    std::vector<uint8_t>& m_rBytes;
    bool m_bLittle;
};

void PadRounded(std::vector<uint8_t>& rBytes, size_t Length)
{
    // Starts at Length + 1 for the terminator the caller has already written. A text of 3
    // characters gets no padding (4 bytes); one of 4 gets three zeros (8 bytes).
    for (size_t n = Length + 1; n % 4 != 0; ++n)
        rBytes.push_back(0);
}

bool FourCC(const std::string& Text, uint32_t& rValue)
{
    if (Text.empty() || Text.size() > 4)
        return false;
    rValue = 0;
    // The first character lands in the high byte whatever the set's order, which is applied on
    // writing. "AB" gives 0x41420000.
    for (size_t i = 0; i < 4; ++i)
        rValue = (rValue << 8) | (i < Text.size() ? static_cast<uint8_t>(Text[i]) : 0u);
    return true;
}

// "key=value" options after the positional words.
bool Options(const std::vector<std::string>& rWords, size_t First,
             bool (*pApply)(void* pTarget, const std::string& Key, const std::string& Value), void* pTarget,
             std::string& rError)
{
    for (size_t i = First; i < rWords.size(); ++i)
    {
        const size_t eq = rWords[i].find('=');
        if (eq == std::string::npos || !pApply(pTarget, rWords[i].substr(0, eq), rWords[i].substr(eq + 1)))
        {
            rError = "bad option '" + rWords[i] + "'";
            return false;
        }
    }
    return true;
}

bool ApplySet(void* pTarget, const std::string& Key, const std::string& Value)
{
    // Options() passes an untyped pointer, so ApplySet must be paired with a tSetDesc, ApplyRecord
    // with a tRecordDesc and ApplyChunk with a tChunkDesc.
    tSetDesc& rSet = *static_cast<tSetDesc*>(pTarget);
    if (Key == "order")
    {
        if (Value != "big" && Value != "little")
            return false;
        rSet.bLittle = Value == "little";
        return true;
    }
    if (Key == "word")
        return AstNumber(Value, rSet.Word);
    if (Key == "count")
        return rSet.bCount = AstNumber(Value, rSet.Count);
    return false;
}

bool ApplyRecord(void* pTarget, const std::string& Key, const std::string& Value)
{
    tRecordDesc& r = *static_cast<tRecordDesc*>(pTarget);
    if (Key == "version")
        return AstNumber(Value, r.Version);
    if (Key == "platform")
        return AstNumber(Value, r.Platform);
    if (Key == "datasize")
        return r.bDataSize = AstNumber(Value, r.DataSize);
    if (Key == "chunkbytes")
        return r.bChunkBytes = AstNumber(Value, r.ChunkBytes);
    // For other kinds, from and flags fall through to the failure at the end, so Kind has to be
    // set before the options are applied.
    if (Key == "from" && r.Kind == KIND_REFERENCE)
    {
        r.Source = Value;
        return true;
    }
    if (Key == "flags" && r.Kind == KIND_REFERENCE)
        return AstNumber(Value, r.Flags);
    return false;
}

bool ApplyChunk(void* pTarget, const std::string& Key, const std::string& Value)
{
    tChunkDesc& c = *static_cast<tChunkDesc*>(pTarget);
    if (Key == "id")
        return AstNumber(Value, c.ID);
    if (Key == "version")
        return AstNumber(Value, c.Version);
    if (Key == "size")
        return c.bSize = AstNumber(Value, c.Size);
    return false;
}

bool DataItem(const std::string& Item, bool bLittle, std::vector<uint8_t>& rData, std::string& rError)
{
    const size_t colon = Item.find(':');
    if (colon == std::string::npos)
    {
        rError = "bad data item '" + Item + "'";
        return false;
    }
    const std::string kind = Item.substr(0, colon);
    const std::string value = Item.substr(colon + 1);
    tOut out(rData, bLittle);
    int64_t n = 0;
    if (kind == "u8" || kind == "i8" || kind == "u16" || kind == "i16" || kind == "u32" || kind == "i32")
    {
        if (!AstNumber(value, n))
        {
            rError = "bad number '" + value + "'";
            return false;
        }
        // The second character of the kind tells the width: '8' is one byte, '1' (of 16) two,
        // otherwise four. Signed and unsigned share the path, as the low bytes of a negative
        // number are its two's complement: i16:-2 is FFFE.
        const int bytes = kind[1] == '8' ? 1 : kind[1] == '1' ? 2 : 4;
        out.Put(static_cast<uint64_t>(n), bytes);
        return true;
    }
    if (kind == "f32")
    {
        char* pEnd = nullptr;
        const float f = std::strtof(value.c_str(), &pEnd);
        if (value.empty() || *pEnd != 0)
        {
            rError = "bad float '" + value + "'";
            return false;
        }
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        out.Word(bits);
        return true;
    }
    if (kind == "id")
    {
        uint32_t code;
        if (!FourCC(value, code))
        {
            rError = "bad code '" + value + "'";
            return false;
        }
        out.Word(code);
        return true;
    }
    if (kind == "str" || kind == "rstr")
    {
        rData.insert(rData.end(), value.begin(), value.end());
        rData.push_back(0);
        // The rounding covers the item itself and does not look at how many bytes precede it.
        // rstr:abcd takes 8 bytes, str:abcd takes 5.
        if (kind == "rstr")
            PadRounded(rData, value.size());
        return true;
    }
    if (kind == "hex")
    {
        if (value.size() % 2 != 0)
        {
            rError = "odd hex digits in '" + value + "'";
            return false;
        }
        for (size_t i = 0; i < value.size(); i += 2)
        {
            char* pEnd = nullptr;
            const std::string pair = value.substr(i, 2);
            const long b = std::strtol(pair.c_str(), &pEnd, 16);
            if (*pEnd != 0)
            {
                rError = "bad hex '" + pair + "'";
                return false;
            }
            rData.push_back(static_cast<uint8_t>(b));
        }
        return true;
    }
    if (kind == "zero")
    {
        // Accepts 0 up to 16777216. A negative count has to be stopped before the cast to size_t,
        // which would make it huge.
        if (!AstNumber(value, n) || n < 0 || n > (1 << 24))
        {
            rError = "bad count '" + value + "'";
            return false;
        }
        rData.insert(rData.end(), static_cast<size_t>(n), 0);
        return true;
    }
    rError = "unknown data item '" + kind + "'";
    return false;
}

void Emit(const tSetDesc& rSet, std::vector<uint8_t>& rOut)
{
    // The magic goes in as single bytes, past tOut, since it depends on bLittle and the words
    // after it on bReversedWords.
    rOut.insert(rOut.end(),
                {static_cast<uint8_t>(rSet.bLittle ? 'S' : 'Z'), static_cast<uint8_t>(rSet.bLittle ? 'A' : 'Q'),
                 static_cast<uint8_t>(rSet.bLittle ? 'Q' : 'A'), static_cast<uint8_t>(rSet.bLittle ? 'Z' : 'S')});
    tOut out(rOut, rSet.bReversedWords);
    out.Word(static_cast<uint32_t>(('S' << 24) | ('E' << 16) | ('T' << 8) | 'F'));
    out.Word(static_cast<uint32_t>(rSet.Word));
    out.Word(static_cast<uint32_t>(rSet.bCount ? rSet.Count : static_cast<int64_t>(rSet.Records.size())));
    for (const tRecordDesc& r : rSet.Records)
    {
        // Built aside first because the record's header states the size of all its chunks before
        // their bytes come.
        std::vector<uint8_t> chunks;
        tOut chunkOut(chunks, rSet.bReversedWords);
        for (const tChunkDesc& c : r.Chunks)
        {
            chunkOut.Word(c.Type);
            chunkOut.Word(static_cast<uint32_t>(c.Version));
            chunkOut.Word(static_cast<uint32_t>(c.ID));
            chunkOut.Word(static_cast<uint32_t>(c.bSize ? c.Size : static_cast<int64_t>(c.Data.size())));
            chunks.insert(chunks.end(), c.Data.begin(), c.Data.end());
        }
        // Platform 1 and version 2 make 0x00010002. The masks keep a negative version from
        // spilling into the platform half.
        const uint32_t versionWord = static_cast<uint32_t>(((r.Platform & 0xFFFF) << 16) | (r.Version & 0xFFFF));
        const uint32_t dataSize = static_cast<uint32_t>(r.bDataSize ? r.DataSize : static_cast<int64_t>(r.Data.size()));
        const uint32_t chunkBytes =
            static_cast<uint32_t>(r.bChunkBytes ? r.ChunkBytes : static_cast<int64_t>(chunks.size()));
        // An append record is this tag followed by an ordinary header with its type. A reference
        // has its tag in the type's place, and its type follows after the name.
        if (r.Kind == KIND_APPEND)
            out.Word(static_cast<uint32_t>(('A' << 24) | ('P' << 16) | ('P' << 8) | '@'));
        if (r.Kind == KIND_REFERENCE)
            out.Word(static_cast<uint32_t>(('R' << 24) | ('E' << 16) | ('F' << 8) | '@'));
        else
            out.Word(r.Type);
        out.Word(versionWord);
        out.Word(dataSize);
        out.Word(chunkBytes);
        rOut.insert(rOut.end(), r.Name.begin(), r.Name.end());
        rOut.push_back(0);
        PadRounded(rOut, r.Name.size());
        if (r.Kind == KIND_REFERENCE)
        {
            out.Word(r.Type);
            rOut.insert(rOut.end(), r.Source.begin(), r.Source.end());
            rOut.push_back(0);
            PadRounded(rOut, r.Source.size());
            out.Word(static_cast<uint32_t>(r.Flags));
        }
        rOut.insert(rOut.end(), r.Data.begin(), r.Data.end());
        rOut.insert(rOut.end(), chunks.begin(), chunks.end());
    }
}
} // namespace

bool AstCompile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError)
{
    rOut.clear();
    std::vector<tSetDesc> sets;
    std::istringstream in(Text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& message)
    {
        rError = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNumber;
        std::vector<std::string> words;
        std::string error;
        if (!AstSplitLine(line, words, error))
            return fail(error);
        if (words.empty())
            continue;
        const std::string& verb = words[0];
        if (verb == "set")
        {
            sets.emplace_back();
            if (!Options(words, 1, ApplySet, &sets.back(), error))
                return fail(error);
            // Worked out after the options, which may change bLittle, and from the set before, so
            // that reversal once on carries over to the sets that follow. For order=little, then
            // big, then big, all three are reversed.
            sets.back().bReversedWords = sets.back().bLittle || (sets.size() > 1 && sets[sets.size() - 2].bReversedWords);
        }
        else if (verb == "asset" || verb == "append" || verb == "ref")
        {
            if (sets.empty())
                return fail("a record before the first set");
            if (words.size() < 3)
                return fail("a record needs a type and a name");
            tRecordDesc record;
            record.Kind = verb == "asset" ? KIND_ASSET : verb == "append" ? KIND_APPEND : KIND_REFERENCE;
            if (!FourCC(words[1], record.Type))
                return fail("bad type '" + words[1] + "'");
            record.Name = words[2];
            if (!Options(words, 3, ApplyRecord, &record, error))
                return fail(error);
            if (record.Kind == KIND_REFERENCE && record.Source.empty())
                return fail("a reference needs from=SOURCE");
            sets.back().Records.push_back(record);
        }
        else if (verb == "chunk")
        {
            // Just the latest set is looked at, so after a new set line a chunk needs a new record
            // and cannot extend the previous set's.
            if (sets.empty() || sets.back().Records.empty())
                return fail("a chunk outside a record");
            if (words.size() < 2)
                return fail("a chunk needs a type");
            tChunkDesc chunk;
            if (!FourCC(words[1], chunk.Type))
                return fail("bad chunk type '" + words[1] + "'");
            if (!Options(words, 2, ApplyChunk, &chunk, error))
                return fail(error);
            sets.back().Records.back().Chunks.push_back(chunk);
        }
        else if (verb == "data")
        {
            if (sets.empty() || sets.back().Records.empty())
                return fail("data outside a record");
            tRecordDesc& r = sets.back().Records.back();
            // Bytes go to the record until its first chunk is opened, then to the latest chunk.
            // The references are taken anew on each data line, since adding a set, record or chunk
            // may move the vectors' contents.
            std::vector<uint8_t>& rData = r.Chunks.empty() ? r.Data : r.Chunks.back().Data;
            for (size_t i = 1; i < words.size(); ++i)
                if (!DataItem(words[i], sets.back().bReversedWords, rData, error))
                    return fail(error);
        }
        else
            return fail("unknown statement '" + verb + "'");
    }
    for (const tSetDesc& set : sets)
        Emit(set, rOut);
    return true;
}
