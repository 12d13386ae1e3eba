// Builds song header files (".sgv") byte by byte for the tests: big-endian words, NUL-terminated strings, chunks
// with or without "SKIP" and a size, and whole headers with their verse and book records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class tSgvBuilder
{
  public:
    tSgvBuilder& Word(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_Bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        return *this;
    }
    tSgvBuilder& Id(const char (&code)[5]) { return Word(Code(code)); }
    tSgvBuilder& String(const std::string& text)
    {
        m_Bytes += text;
        m_Bytes.push_back('\0');
        return *this;
    }
    tSgvBuilder& Raw(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }

    // The header of the given version: optional "SKIP", "Sgv ", the version and the words and strings it carries.
    tSgvBuilder& Header(int32_t version, bool skipWord = false)
    {
        if (skipWord)
            Id("SKIP");
        Id("Sgv ").Word(static_cast<uint32_t>(version));
        if (version >= 7)
            Word(0x7777).String("en").String("gb");
        if (version > 7)
            Word(0x8888).Word(0x8889);
        return *this;
    }
    // A chunk that carries its size ("SKIP", ID, version, size counting itself, payload).
    tSgvBuilder& SizedChunk(const char (&id)[5], int32_t version, const std::string& payload)
    {
        return Id("SKIP").Id(id).Word(static_cast<uint32_t>(version)).Word(static_cast<uint32_t>(payload.size() + 4))
            .Raw(payload);
    }
    // A chunk without a size: only a reader that knows it can pass it.
    tSgvBuilder& PlainChunk(const char (&id)[5], int32_t version, const std::string& payload)
    {
        return Id(id).Word(static_cast<uint32_t>(version)).Raw(payload);
    }

    struct tVerse
    {
        std::string name;
        uint32_t startFrames;
        uint32_t lengthFrames;
    };
    struct tBook
    {
        int32_t frames;
        int32_t type; // 1 short end, 2 mix start, 3 mix end
    };
    static std::string VersPayload(const std::vector<tVerse>& verses)
    {
        tSgvBuilder b;
        b.Word(static_cast<uint32_t>(verses.size()));
        for (const tVerse& v : verses)
            b.Word(0xDEAD).String(v.name).Word(v.startFrames).Word(v.lengthFrames).Word(1).Word(2);
        return b.Bytes();
    }
    static std::string BookPayload(const std::vector<tBook>& entries)
    {
        tSgvBuilder b;
        b.Word(static_cast<uint32_t>(entries.size()));
        for (const tBook& e : entries)
            b.String("tag").Word(static_cast<uint32_t>(e.frames)).Word(static_cast<uint32_t>(e.type)).Word(0);
        return b.Bytes();
    }
    // A whole version-10 file with its two chunks.
    static std::string File(const std::vector<tVerse>& verses, const std::vector<tBook>& entries)
    {
        return tSgvBuilder()
            .Header(10)
            .SizedChunk("Vers", 1, VersPayload(verses))
            .SizedChunk("Book", 1, BookPayload(entries))
            .Bytes();
    }
    // Four mix pairs, which a file needs to load without a report.
    static std::vector<tBook> FourMixPairs()
    {
        return {{60, 2}, {600, 3}, {700, 2}, {1200, 3}, {1300, 2}, {1800, 3}, {1900, 2}, {2400, 3}};
    }

    static uint32_t Code(const char (&code)[5])
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
    }
    const std::string& Bytes() const { return m_Bytes; }

  private:
    std::string m_Bytes;
};
