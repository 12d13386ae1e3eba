/*
 * Builds an indexed table of strings from a nested source array and serves them by string number
 * and phrase number. Init counts the strings, then converts each phrase in a stack buffer and
 * keeps an exact-size copy. ConvertString works in two passes: Encode rewrites the # tags into
 * their numeric form, then line break escapes become line feeds. MessageLookup only reads the
 * finished table, and the destructor releases the copies.
 */
#include "ZQText/ZQText_StringTable.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Size of the work buffers with the terminator, so a converted phrase is cut at 4095 bytes.
constexpr long kWorkSize = 4096;

struct tBtrType
{
    int32_t value;
    const char* name;
};

// The values are written out because they do not follow the row numbers to the end: 43 has no
// entry, so Region sits in row 43 but has the value 44.
const tBtrType gBtrTypes[] = {
    {0, "Default"},           {1, "String"},           {2, "Number"},          {3, "Person"},
    {4, "Player"},            {5, "Official"},         {6, "Staff"},           {7, "Position"},
    {8, "Club"},              {9, "Job"},              {10, "CompetitionName"}, {11, "Currency"},
    {12, "Nationality"},      {13, "Country"},         {14, "Date"},           {15, "Season"},
    {16, "Result"},           {17, "NewsAndMedia"},    {18, "User"},           {19, "PlayerDescription"},
    {20, "Award"},            {21, "Generic"},         {22, "FrontEnd"},       {23, "FrontEndXML"},
    {24, "Language"},         {25, "Venue"},           {26, "City"},           {27, "JobTitle"},
    {28, "Commentary"},       {29, "TempString"},      {30, "Rank"},           {31, "Fixture"},
    {32, "Odds"},             {33, "Round"},           {34, "Media"},          {35, "NewsText"},
    {36, "MediaText"},        {37, "Personality"},     {38, "Group"},          {39, "Competition"},
    {40, "Stage"},            {41, "Manager"},         {42, "Squad"},          {44, "Region"},
    {45, "Tactics"},          {46, "PlayingStyle"},    {47, "DisciplineRegion"}, {48, "Injury"},
    {49, "DateRange"},        {50, "PrecipitationType"}, {51, "TemperatureType"}, {52, "WindType"},
    {53, "Temperature"},      {54, "PersonName"},      {55, "Empty"},          {56, "NumEntries"},
};

// The type value of a tag's name (compared ignoring case over the whole of both names), -1 when unknown.
int32_t FindType(const char* name, size_t length)
{
    for (const tBtrType& type : gBtrTypes)
        if (std::strlen(type.name) == length && strncasecmp(type.name, name, length) == 0)
            return type.value;
    return -1;
}

// Appends to a bounded output; the output always stays NUL-terminated.
class tOut
{
  public:
    tOut(char* dest, long size) : m_pDest(dest), m_Size(size), m_Used(0)
    {
        if (m_Size > 0)
            m_pDest[0] = '\0';
    }
    void Put(char c)
    {
        // One byte is kept back for the terminator: with a size of 4, three characters are stored
        // and further ones are dropped without a report.
        if (m_Used + 1 < m_Size)
        {
            m_pDest[m_Used++] = c;
            m_pDest[m_Used] = '\0';
        }
    }
    void Put(const char* text)
    {
        while (*text)
            Put(*text++);
    }

  private:
    char* m_pDest;
    long m_Size;
    long m_Used;
};
} // namespace

tZQText_DevStrings::tZQText_DevStrings(const char* const* pSrcText) : m_pStrings(nullptr), m_NumStrings(-1)
{
    Init(pSrcText);
}

tZQText_DevStrings::~tZQText_DevStrings()
{
    for (int32_t i = 0; i < m_NumStrings && m_pStrings; ++i)
        for (int32_t p = 0; p < m_pStrings[i].m_NumPhrases; ++p)
            tZODov::Release(m_pStrings[i].m_pPhrases[p]);
    delete[] m_pStrings;
}

void tZQText_DevStrings::Init(const char* const* pSrcText)
{
    // A filled table is never rebuilt, since overwriting m_pStrings would lose the phrases it
    // owns.
    if (m_pStrings)
    {
        ZQASSERT(false, "tZQText_DevStrings::ConvertStrings already called");
        return;
    }
    int32_t count = 0;
    // Each string is a run of phrase pointers closed by a null, and a further null closes the
    // list: {a, b, 0, c, 0, 0} holds two strings, the first with two phrases. A null pSrcText
    // counts as an empty list.
    for (const char* const* p = pSrcText; p && *p; ++p)
    {
        while (*p)
            ++p;
        ++count;
    }
    m_NumStrings = count;
    if (count == 0)
        return;

    m_pStrings = new tStringPhrases[count];
    char work[kWorkSize];
    const char* const* p = pSrcText;
    for (int32_t i = 0; i < count; ++i, ++p)
    {
        tStringPhrases& string = m_pStrings[i];
        string.m_NumPhrases = 0;
        for (; *p; ++p)
        {
            if (string.m_NumPhrases == MAX_PHRASES)
            {
                ZQASSERT(false, "Too many phrases (more than MAX_PHRASES)");
                // Stops on the last phrase of this string; the loop's own ++p then lands on the
                // closing null, so the next string still starts in the right place.
                while (p[1])
                    ++p;
                continue;
            }
            ConvertString(work, *p, kWorkSize);
            const size_t size = std::strlen(work) + 1;
            char* copy = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL));
            std::memcpy(copy, work, size);
            string.m_pPhrases[string.m_NumPhrases++] = copy;
        }
    }
}

const char* tZQText_DevStrings::MessageLookup(int32_t ID, int32_t PhraseIndex) const
{
    if (ID < 0 || ID >= m_NumStrings)
    {
        ZQASSERT(false, "tZQText_DevStrings::GetString - Invalid string index");
        return nullptr;
    }
    if (PhraseIndex < 0 || PhraseIndex >= m_pStrings[ID].m_NumPhrases)
    {
        ZQASSERT(false, "tZQText_DevStrings::GetString - Invalid phrase index");
        return nullptr;
    }
    return m_pStrings[ID].m_pPhrases[PhraseIndex];
}

void tZQText_DevStrings::Encode(char* pDest, const char* pSrc, long destSize)
{
    long hashes = 0;
    for (const char* s = pSrc; *s; ++s)
        hashes += *s == '#';
    // An odd count is reported but the conversion goes on: a tag start with no closing # is copied
    // as plain text.
    ZQASSERTF(hashes % 2 == 0, ("Odd number of hashes found in phrase: \"%s\"", pSrc));

    tOut out(pDest, destSize);
    const char* s = pSrc;
    while (*s)
    {
        const char* close = nullptr;
        // A tag is #, one digit, one character of any kind, then a name up to the next #. The test
        // of s[2] keeps s + 3 from passing the terminator.
        if (s[0] == '#' && std::isdigit(static_cast<unsigned char>(s[1])) && s[2] != '\0')
            close = std::strchr(s + 3, '#');
        if (!close)
        {
            out.Put(*s++);
            continue;
        }
        const char* name = s + 3;
        while (*name == ' ')
            ++name;
        const char* nameEnd = name;
        // The name stops at the first character that is not a letter or digit; the rest up to the
        // closing # is ignored.
        while (nameEnd < close && std::isalnum(static_cast<unsigned char>(*nameEnd)))
            ++nameEnd;
        const int32_t type = FindType(name, static_cast<size_t>(nameEnd - name));
        if (type >= 0)
        {
            char tag[48];
            // For example, #2:Club# has the digit 2 and the type 8, and becomes #2T8F0#.
            std::snprintf(tag, sizeof tag, "#%dT%dF%d#", s[1] - '0', static_cast<int>(type), 0);
            out.Put(tag);
        }
        // Also reached for an unknown name, so such a tag leaves nothing in the output.
        s = close + 1;
    }
}

void tZQText_DevStrings::ConvertString(char* pDest, const char* pSrc, long destSize)
{
    char encoded[kWorkSize];
    Encode(encoded, pSrc, kWorkSize);
    tOut out(pDest, destSize);
    for (const char* s = encoded; *s;)
    {
        // A backslash followed by a real line feed character, not by the letter n.
        if (s[0] == '\\' && s[1] == '\n')
        {
            out.Put('\n');
            s += 2;
        }
        else if (s[0] == '/' && s[1] == '/' && (s[2] == 'n' || s[2] == 'N'))
        {
            // Handled apart from /n, because otherwise the first slash would be copied ahead of
            // the line feed.
            out.Put('\n');
            s += 3;
        }
        else if (s[0] == '/' && (s[1] == 'n' || s[1] == 'N'))
        {
            out.Put('\n');
            s += 2;
        }
        else
            out.Put(*s++);
    }
}
