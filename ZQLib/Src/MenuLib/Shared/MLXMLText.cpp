/*
 * Reads menu layouts as a stack of text sources and turns them into tags. Load pushes a file,
 * Parse cuts the next tag or text run out of the top source in place, ReadAttributes copies the
 * values into a shared buffer, and ParseBodyAt offers a tag to ParseTextTag first and then to
 * ParseOtherTag. Includes and templates go onto the same stack, so their text is read before the
 * rest of the source that named them. Defines, templates, cached includes and the text budget are
 * static, shared by nested readers. Attribute values last until the next ReadAttributes, so they
 * must be used or copied before a body is parsed.
 */
#include "MenuLib/MLXMLText.h"

#include "MenuLib/MLScreen.h"
#include "MenuLib/Shared/MLReport.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Control characters count as white space, and so does the terminator, which is why loops over
// terminated text test for it before calling this.
bool IsSpace(char c)
{
    return static_cast<signed char>(c) <= 32;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool SameName(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Copies at most Size - 1 characters and terminates; true when the whole text fitted.
bool CopyName(char* pDest, long Size, const char* pSource)
{
    // With a Size of 32, a text of 31 characters fits; one of 32 is cut to 31 and gives false.
    const size_t length = std::strlen(pSource);
    const size_t n = length < static_cast<size_t>(Size - 1) ? length : static_cast<size_t>(Size - 1);
    std::memcpy(pDest, pSource, n);
    pDest[n] = '\0';
    return length == n;
}

// May return null, which callers test for. The block is given back with tZODov::Release.
char* ClaimText(long Size)
{
    return static_cast<char*>(ZQCLAIM(static_cast<int32_t>(Size), tZODov::NORMAL));
}

struct tEntity
{
    const char* pName;
    long Length;
    char Value;
};
// The names leave out the ampersand, because Parse compares from the character after it, and
// include the semicolon, which Length counts as well.
constexpr tEntity s_Entities[] = {
    {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''},
};
} // namespace

// ---- statics ---------------------------------------------------------------------------------------------------

tMLXML::tTextFile* tMLXML::m_pCachedIncludes = nullptr;
// Templates in a list, newest first. This list owns them; the source stack only borrows them while
// their text is read.
tMLXML::tTextFile* tMLXML::m_pTemplates = nullptr;
// The screen of the load in progress. Load saves the previous value and restores it, so nested
// loads unwind properly.
tMLScreen* tMLXML::m_pScreen = nullptr;
// The screens now being loaded, outermost first, so that IsScreenLoading can detect one that would
// load itself.
tMLScreen* tMLXML::m_pLoadingScreens[tMLXML::MAXSOURCEDEPTH] = {};
long tMLXML::m_NumLoadingScreens = 0;
long tMLXML::m_RepeatBudget = tMLXML::MAXREPEATCONTROLSPERLOAD;
bool (*tMLXML::m_pPollLoadFn)(long, void*) = nullptr;
void* tMLXML::m_pLoadFnData = nullptr;
long tMLXML::m_MinLoadPercent = 0;
long tMLXML::m_MaxLoadPercent = 100;
long tMLXML::m_PercentLoaded = 0;
// One growing buffer holds the attribute values of the current tag: its start, its end and the
// next free byte. It is rewound for each tag, not freed.
char* tMLXML::m_pTextBuffer = nullptr;
char* tMLXML::m_pTextBufferEnd = nullptr;
char* tMLXML::m_pCurrentTextBufferPos = nullptr;
// The number of readers alive. The first one claims the parameter buffer and the last one releases
// it.
long tMLXML::m_Level = 0;
// Text charged so far to the current load. One above the maximum means that the limit has been hit
// and reported.
long tMLXML::m_ExpandedBytes = 0;
long tMLXML::m_MaxExpandedBytes = tMLXML::MAXEXPANDEDBYTES;
// True while a load is running, which tells a Load called from inside it that it is not the
// outermost.
bool tMLXML::m_OutermostLoad = false;

// A buffer for parameter values, shared by all templates: the next free byte, the start and the
// end. ClearValues rewinds it.
char* tMLXML::tTextFile::m_pBuffer = nullptr;
char* tMLXML::tTextFile::m_pBufferStart = nullptr;
char* tMLXML::tTextFile::m_pBufferEnd = nullptr;

// Live defines, newest first, so a later define hides an earlier one with the same id.
tMLXML::tDefine* tMLXML::tDefine::m_pList = nullptr;
// The level stamped on new defines. SetLevel raises it for a body and deletes the deeper defines
// when the body ends.
long tMLXML::tDefine::m_GlobalLevel = 0;

// ---- tTextFile -------------------------------------------------------------------------------------------------

tMLXML::tTextFile::tTextFile(tMLXML* pMLXML, const char* pPath, tTextFile* pPrev, bool Cache)
    : m_Version(1), m_Template(false), m_Path{}, m_ParameterNum(0), m_NumParameters(0), m_pData(nullptr), m_DataSize(0),
      m_pCache(nullptr), m_CacheSize(0), m_pCacheContainedWithin(nullptr), m_pFile(nullptr), m_pEnd(nullptr),
      m_pLine(nullptr), m_LoadedAssets(false), m_HeldOpen(false), m_pParameters(nullptr), m_LineNumber(1),
      m_pPreviousFile(nullptr), m_pNextTemplate(nullptr), m_pMLXML(pMLXML), m_NonParameterCharacterCount(0)
{
    if (m_pPollLoadFn)
        m_pPollLoadFn(m_PercentLoaded, m_pLoadFnData);
    const bool pathFits = CopyName(m_Path, PATHSIZE, pPath);
    // A path that was cut short is not opened at all; it takes the same route as a missing file.
    const long size = pathFits ? ZQFile_GetSize(pPath) : -1;
    // The text and, for a cached source, its pristine copy must fit one claim.
    if (size < 1 || size > (INT32_MAX - 12) / 2)
    {
        MLREPORTF(false, ("6@QJ;Could not load screen '%s'", m_Path));
    }
    else
    {
        // Parse writes terminators into the text and squeezes it in place, so a source that may be
        // read again needs an untouched copy. It shares the block, and the extra bytes cover two
        // terminators and the alignment.
        const long blockSize = Cache ? size * 2 + 12 : size + 8;
        char* block = ClaimText(blockSize);
        long bytesRead = 0;
        if (block)
        {
            const unsigned long file = ZQFile_Open(pPath);
            if (file)
            {
                bytesRead = ZQFile_ReadBytes(file, block, size);
                ZQFile_Close(file);
            }
            // Layouts are 8-bit text. UTF-16 (with its byte-order mark, or a NUL byte in the first character)
            // would read as one long run of stray bytes: it is refused, and said to be what it is.
            const bool utf16 = bytesRead >= 2 && ((static_cast<unsigned char>(block[0]) == 0xFF &&
                                                    static_cast<unsigned char>(block[1]) == 0xFE) ||
                                                   (static_cast<unsigned char>(block[0]) == 0xFE &&
                                                    static_cast<unsigned char>(block[1]) == 0xFF) ||
                                                   block[0] == '\0' || block[1] == '\0');
            // A file that could not be opened also ends here with zero bytes read. On failure
            // m_pData stays null, which is what Load and BeginInclude test.
            if (bytesRead < 1)
            {
                tZODov::Release(block);
                MLREPORTF(false, ("6@QJ;Could not load screen '%s'", m_Path));
            }
            else if (utf16)
            {
                tZODov::Release(block);
                MLREPORTF(false, ("7@QJ;'%s' is UTF-16 text: layouts are read as 8-bit text (UTF-8 or Latin-1); not "
                                  "loaded",
                                  m_Path));
            }
            else
            {
                block[bytesRead] = '\0';
                m_pData = block;
                m_DataSize = bytesRead + 1;
                m_pFile = m_pLine = block;
                // m_pEnd points at the terminator, while m_DataSize counts it, so the two differ
                // by one.
                m_pEnd = block + bytesRead;
                if (Cache)
                {
                    // The copy starts at the next multiple of four behind the terminator. For 10
                    // bytes read that is offset 12, and the copy ends at 23, within the 32 bytes
                    // claimed.
                    const long pristine = (bytesRead + 1 + 3) & ~3L;
                    m_pCache = block + pristine;
                    m_CacheSize = bytesRead + 1;
                    std::memcpy(m_pCache, block, static_cast<size_t>(bytesRead + 1));
                }
            }
        }
    }
    m_pPreviousFile = pPrev;
}

// Makes a template that has no text yet; SetContent brings it later. m_Path holds the template's
// name, and the parameter slots are claimed once, so their number is fixed from here on.
tMLXML::tTextFile::tTextFile(tMLXML* pMLXML, const char* pName, tTextFile* pNextTemplate, long NumParameters)
    : m_Version(1), m_Template(true), m_Path{}, m_ParameterNum(0), m_NumParameters(0), m_pData(nullptr), m_DataSize(0),
      m_pCache(nullptr), m_CacheSize(0), m_pCacheContainedWithin(nullptr), m_pFile(nullptr), m_pEnd(nullptr),
      m_pLine(nullptr), m_LoadedAssets(false), m_HeldOpen(false), m_pParameters(nullptr), m_LineNumber(1),
      m_pPreviousFile(nullptr), m_pNextTemplate(pNextTemplate), m_pMLXML(pMLXML), m_NonParameterCharacterCount(0)
{
    CopyName(m_Path, PATHSIZE, pName);
    if (NumParameters > MAXTEMPLATEPARAMETERS)
    {
        MLREPORTF(false, ("6@QJ;Template '%s' asks for %ld parameters; at most %ld are kept", m_Path, NumParameters,
                          MAXTEMPLATEPARAMETERS));
        NumParameters = MAXTEMPLATEPARAMETERS;
    }
    if (NumParameters > 0)
    {
        m_pParameters = static_cast<tParameter*>(
            ZQCLAIM(static_cast<int32_t>(sizeof(tParameter) * NumParameters), tZODov::NORMAL | tZODov::ZERO));
        // The slot count stays zero if the claim fails, so AddParameter refuses instead of writing
        // through null.
        if (m_pParameters)
            m_NumParameters = NumParameters;
    }
}

tMLXML::tTextFile::~tTextFile()
{
    // Templates defined in this source keep a pointer to it, so they are deleted before it goes.
    ReleaseTemplatesThatUse(this);
    // A template's recorded body and its expansion are separate blocks, so each is released.
    if (m_Template)
    {
        tZODov::Release(m_pCache);
        tZODov::Release(m_pData);
    }
    else
    {
        // A file's pristine copy lies in the same block as its text.
        tZODov::Release(m_pData);
    }
    tZODov::Release(m_pParameters);
}

// Replaces the shared parameter buffer, which drops the values stored in it. A size of zero just
// frees it.
void tMLXML::tTextFile::ClaimBuffer(long BufferSize)
{
    tZODov::Release(m_pBufferStart);
    m_pBufferStart = m_pBuffer = m_pBufferEnd = nullptr;
    if (BufferSize > 0)
    {
        m_pBufferStart = ClaimText(BufferSize);
        if (m_pBufferStart)
        {
            m_pBuffer = m_pBufferStart;
            m_pBufferEnd = m_pBufferStart + BufferSize;
        }
    }
}

void tMLXML::tTextFile::AddParameter(const char* pName, tTextFile* pLoadingFrom)
{
    // A name already known is kept once. This comparison heeds case, while SetParameter ignores
    // it.
    for (long i = 0; i < m_ParameterNum; ++i)
        if (std::strcmp(m_pParameters[i].m_Name, pName) == 0)
            return;
    if (m_ParameterNum >= m_NumParameters)
    {
        if (pLoadingFrom)
            MLREPORTF(false, ("6@QJ;Too many parameters added to '%s' template defined at line %ld of '%s'", m_Path,
                              pLoadingFrom->m_LineNumber, pLoadingFrom->m_Path));
        else
            MLREPORTF(false, ("6@QJ;Too many parameters added to '%s' template", m_Path));
        return;
    }
    tParameter& p = m_pParameters[m_ParameterNum++];
    CopyName(p.m_Name, NAMESIZE, pName);
    p.m_pValue = nullptr;
    p.m_TimesUsed = 0;
}

// Stores a template's body and scans it for parameters, adding a slot for each new name between
// bars. A later redefinition replaces the text and resets the use counts.
void tMLXML::tTextFile::SetContent(const char* pContent, tTextFile* pCacheContainedWithin)
{
    tZODov::Release(m_pCache);
    m_pCache = nullptr;
    const size_t length = std::strlen(pContent);
    if (length >= static_cast<size_t>(MAXEXPANDEDBYTES))
    {
        MLREPORTF(false, ("6@QJ;Template '%s' is too long", m_Path));
        return;
    }
    m_CacheSize = static_cast<long>(length) + 1;
    m_pCache = ClaimText(m_CacheSize);
    if (!m_pCache)
        return;
    std::memcpy(m_pCache, pContent, length + 1);
    m_pCacheContainedWithin = pCacheContainedWithin;
    for (long i = 0; i < m_ParameterNum; ++i)
        m_pParameters[i].m_TimesUsed = 0;
    m_NonParameterCharacterCount = 0;

    const char* p = m_pCache;
    while (*p)
    {
        if (*p != '|')
        {
            ++m_NonParameterCharacterCount;
            ++p;
            continue;
        }
        const char* name = p + 1;
        const char* close = std::strchr(name, '|');
        // A bar without a partner ends the scan. ExpandedSize and Expand stop at the same place.
        if (!close)
            break;
        const long nameLength = static_cast<long>(close - name);
        p = close + 1;
        // The name of a live define is not a parameter. It stays in the text with its bars, and
        // ReadOneAttribute replaces it later.
        if (tDefine::Find(name, nameLength))
        {
            m_NonParameterCharacterCount += nameLength + 2;
            continue;
        }
        if (nameLength >= NAMESIZE)
        {
            MLREPORTF(false, ("6@QJ;Parameter names must be less than 32 characters at line %ld of %s",
                              pCacheContainedWithin ? pCacheContainedWithin->m_LineNumber : 0L,
                              pCacheContainedWithin ? pCacheContainedWithin->m_Path : m_Path));
            continue;
        }
        // Two bars with fewer than two characters between them stand for one literal bar, so they
        // count as a single character.
        if (nameLength < 2)
        {
            ++m_NonParameterCharacterCount;
            continue;
        }
        char nameText[NAMESIZE];
        std::memcpy(nameText, name, static_cast<size_t>(nameLength));
        nameText[nameLength] = '\0';
        bool found = false;
        for (long i = 0; i < m_ParameterNum; ++i)
            if (std::strcmp(m_pParameters[i].m_Name, nameText) == 0)
            {
                ++m_pParameters[i].m_TimesUsed;
                found = true;
                break;
            }
        if (!found)
        {
            const long before = m_ParameterNum;
            AddParameter(nameText, pCacheContainedWithin);
            // AddParameter may refuse when the slots are full. Comparing the counts keeps this
            // from writing past the last slot.
            if (m_ParameterNum > before)
                m_pParameters[before].m_TimesUsed = 1;
        }
    }
}

// Copies the value into the shared buffer and points the parameter at it. The result tells whether
// the parameter exists, not whether the value fitted, so a full buffer still gives true and is
// reported here.
bool tMLXML::tTextFile::SetParameter(const char* pName, const char* pValue)
{
    for (long i = 0; i < m_ParameterNum; ++i)
    {
        tParameter& p = m_pParameters[i];
        if (!SameName(p.m_Name, pName))
            continue;
        // Cleared first, so a value that finds no room expands to nothing instead of leaving the
        // earlier one in place.
        p.m_pValue = nullptr;
        const size_t length = std::strlen(pValue);
        if (!m_pBuffer || static_cast<size_t>(m_pBufferEnd - m_pBuffer) < length + 1)
        {
            MLREPORTF(false, ("6@QJ;No room left for the value of parameter '%s' of template '%s'", p.m_Name, m_Path));
            return true;
        }
        std::memcpy(m_pBuffer, pValue, length + 1);
        p.m_pValue = m_pBuffer;
        // Values are packed one behind the other with their terminators: "Ok" takes three bytes.
        m_pBuffer += length + 1;
        return true;
    }
    return false;
}

void tMLXML::tTextFile::ClearValues()
{
    for (long i = 0; i < m_ParameterNum; ++i)
        m_pParameters[i].m_pValue = nullptr;
    // This rewinds the buffer for all templates, so values last only until the next template use
    // begins.
    m_pBuffer = m_pBufferStart;
}

// The expansion is measured with the defines and values of now: a define made or ended since the template was
// defined changes what a name yields, so the counts kept at definition cannot size the block.
long tMLXML::tTextFile::ExpandedSize() const
{
    // Starts at one for the terminator. The branches must match those of Expand, which writes
    // without any bounds check. The body "a|xx|b" with xx set to "123" gives 1 + 1 + 3 + 1 = 6.
    long size = 1;
    const char* p = m_pCache;
    while (*p)
    {
        if (*p != '|')
        {
            ++size;
            ++p;
            continue;
        }
        const char* name = p + 1;
        const char* close = std::strchr(name, '|');
        if (!close)
            break;
        const long nameLength = static_cast<long>(close - name);
        p = close + 1;
        if (tDefine::Find(name, nameLength))
            size += nameLength + 2;
        else if (nameLength < 2)
            size += 1;
        else
            for (long i = 0; i < m_ParameterNum; ++i)
                if (static_cast<long>(std::strlen(m_pParameters[i].m_Name)) == nameLength &&
                    std::memcmp(m_pParameters[i].m_Name, name, static_cast<size_t>(nameLength)) == 0)
                {
                    if (m_pParameters[i].m_pValue)
                        size += static_cast<long>(std::strlen(m_pParameters[i].m_pValue));
                    break;
                }
        // Beyond the limit the exact size no longer matters, since ChargeText refuses it. Stopping
        // here also keeps the sum from growing without bound.
        if (size > m_MaxExpandedBytes)
            return size;
    }
    return size;
}

// Writes the body with its parameters filled in. pDest must hold the bytes that ExpandedSize
// counted with the same defines and values.
void tMLXML::tTextFile::Expand(char* pDest) const
{
    const char* p = m_pCache;
    while (*p)
    {
        if (*p != '|')
        {
            *pDest++ = *p++;
            continue;
        }
        const char* name = p + 1;
        const char* close = std::strchr(name, '|');
        if (!close)
            break;
        const long nameLength = static_cast<long>(close - name);
        p = close + 1;
        if (tDefine::Find(name, nameLength))
        {
            // Copied from the opening bar to the closing one, so the define is still there for
            // ReadOneAttribute to resolve.
            std::memcpy(pDest, name - 1, static_cast<size_t>(nameLength + 2));
            pDest += nameLength + 2;
            continue;
        }
        if (nameLength < 2)
        {
            *pDest++ = '|';
            continue;
        }
        [[maybe_unused]] bool found = false;
        for (long i = 0; i < m_ParameterNum; ++i)
            if (static_cast<long>(std::strlen(m_pParameters[i].m_Name)) == nameLength &&
                std::memcmp(m_pParameters[i].m_Name, name, static_cast<size_t>(nameLength)) == 0)
            {
                found = true;
                // A parameter that was given no value adds nothing to the text.
                if (const char* value = m_pParameters[i].m_pValue)
                {
                    const size_t length = std::strlen(value);
                    std::memcpy(pDest, value, length);
                    pDest += length;
                }
                break;
            }
        // A long name was reported when the template was defined.
        ZQASSERTF(found || nameLength >= NAMESIZE, ("6QJ;Bug! QJ"));
    }
    *pDest = '\0';
}

// Rewinds a source for another reading: a template is expanded anew, and a file's text is restored
// from its pristine copy. A false result means that nothing was made ready, and the caller must
// not push the source.
bool tMLXML::tTextFile::UseAgain(tMLXML* pReader, tTextFile* pPrev)
{
    if (!m_pCache)
        return false;
    m_pMLXML = pReader;
    long size = m_CacheSize;
    if (m_Template)
    {
        size = ExpandedSize();
        // The text is charged before any block is claimed, so templates that multiply each other
        // are stopped before they cost memory.
        if (!m_pMLXML->ChargeText(size))
            return false;
        // An earlier expansion's block is used again when it is large enough. m_DataSize falls to
        // zero if the claim fails, so a later use tries again.
        if (size > m_DataSize)
        {
            tZODov::Release(m_pData);
            m_pData = ClaimText(size);
            m_DataSize = m_pData ? size : 0;
            if (!m_pData)
                return false;
        }
        Expand(m_pData);
        size = static_cast<long>(std::strlen(m_pData)) + 1;
    }
    else
    {
        if (!m_pMLXML->ChargeText(size))
            return false;
        std::memcpy(m_pData, m_pCache, static_cast<size_t>(size));
    }
    m_LineNumber = 1;
    m_pFile = m_pLine = m_pData;
    m_pEnd = m_pData + size - 1;
    // The last reading may have ended with a '<' still held back, which would otherwise appear
    // before the first character.
    m_HeldOpen = false;
    m_pPreviousFile = pPrev;
    return true;
}

// ---- tDefine ---------------------------------------------------------------------------------------------------

tMLXML::tDefine::tDefine(const char* pID, const char* pValue)
    : m_pID(nullptr), m_pValue(nullptr), m_Level(m_GlobalLevel), m_pNext(m_pList)
{
    const size_t idLength = std::strlen(pID);
    const size_t valueLength = std::strlen(pValue);
    // Id and value share one block, which m_pID starts, so a single release frees both. If the
    // claim fails both stay null, and Find passes over this entry.
    char* block = ClaimText(static_cast<long>(idLength + valueLength + 2));
    if (block)
    {
        m_pID = block;
        std::memcpy(m_pID, pID, idLength + 1);
        m_pValue = block + idLength + 1;
        std::memcpy(m_pValue, pValue, valueLength + 1);
    }
    m_pList = this;
}

tMLXML::tDefine::~tDefine()
{
    // The define unlinks itself, which lets SetLevel and ReleaseAll delete entries directly.
    for (tDefine** pp = &m_pList; *pp; pp = &(*pp)->m_pNext)
        if (*pp == this)
        {
            *pp = m_pNext;
            break;
        }
    tZODov::Release(m_pID);
}

char* tMLXML::tDefine::Find(const char* pID)
{
    return Find(pID, static_cast<long>(std::strlen(pID)));
}

char* tMLXML::tDefine::Find(const char* pID, long Length)
{
    // The name need not be terminated; callers pass a piece of a longer text. The check behind the
    // last character stops "title" from matching a define called "titlebar". Case counts.
    for (tDefine* d = m_pList; d; d = d->m_pNext)
        if (d->m_pID && std::strncmp(d->m_pID, pID, static_cast<size_t>(Length)) == 0 && d->m_pID[Length] == '\0')
            return d->m_pValue;
    return nullptr;
}

// Sets the current level and ends the defines made deeper than it. A define made at level 3 is
// deleted by SetLevel(2) and survives SetLevel(3).
void tMLXML::tDefine::SetLevel(long Level)
{
    m_GlobalLevel = Level;
    tDefine* d = m_pList;
    while (d)
    {
        tDefine* next = d->m_pNext;
        if (d->m_Level > Level)
            delete d;
        d = next;
    }
}

void tMLXML::tDefine::ReleaseAll()
{
    // The destructor moves m_pList on, which is what ends this loop.
    while (m_pList)
        delete m_pList;
    m_GlobalLevel = 0;
}

// ---- tMLXML ----------------------------------------------------------------------------------------------------

tMLXML::tMLXML()
    : m_pTextFile(nullptr), m_pParsingTemplate(nullptr), m_pUsingTemplate(nullptr), m_IgnoreTags(false),
      m_NumAttributes(0), m_IgnoreAssets(false), m_AutoClose(false), m_pAttributes{}, m_nHashCodes{}, m_pValues{},
      m_Nesting(0), m_pBodyParent(nullptr)
{
    if (m_Level++ == 0)
        tTextFile::ClaimBuffer(PARAMETERBUFFERSIZE);
}

tMLXML::~tMLXML()
{
    // Sources left on the stack belong to this reader; cached includes stay for the outermost load's end.
    while (m_pTextFile)
    {
        tTextFile* f = m_pTextFile;
        m_pTextFile = f->m_pPreviousFile;
        // A template belongs to the template list, so it merely leaves the stack.
        if (f->m_Template)
            continue;
        if (f->m_pCache)
        {
            f->m_pPreviousFile = m_pCachedIncludes;
            m_pCachedIncludes = f;
        }
        else
            delete f;
    }
    if (--m_Level == 0)
        tTextFile::ClaimBuffer(0);
}

void tMLXML::SetLoadPollFn(bool (*pFn)(long, void*), void* pData)
{
    m_pPollLoadFn = pFn;
    m_pLoadFnData = pData;
}

void tMLXML::SetLoadPercentWindow(long Min, long Max)
{
    m_MinLoadPercent = Min;
    m_MaxLoadPercent = Max;
    m_PercentLoaded = Min;
}

bool tMLXML::ChargeText(long Bytes)
{
    // Subtracting on the right avoids an overflow that adding Bytes on the left could cause. With
    // a maximum of 100 and 60 used, a request for 50 is refused, because 60 is more than 50.
    if (m_ExpandedBytes > m_MaxExpandedBytes - Bytes)
    {
        // Reported once per load: every later source is refused the same way.
        MLREPORTF(m_ExpandedBytes > m_MaxExpandedBytes,
                  ("6@QJ;Too much text from templates and includes in one load at line %ld of %s; the rest "
                   "is ignored",
                   GetLineNumber(), GetPath()));
        // One above the maximum makes later requests fail too, and the condition of the report is
        // then true, so it stays quiet.
        m_ExpandedBytes = m_MaxExpandedBytes + 1;
        return false;
    }
    m_ExpandedBytes += Bytes;
    return true;
}

// Reads a layout file and acts on its menulib tags. The result says whether the file could be
// read, not whether its tags made sense. A load started from inside another keeps using the outer
// load's budgets.
bool tMLXML::Load(const char* pPath, bool IgnoreAssets, tMLBaseControl* pParent, tMLScreen* pScreen)
{
    ZQDebug_StartScope("Load XML", "QJ");
    tMLScreen* const previousScreen = m_pScreen;
    const bool outermost = !m_OutermostLoad;
    if (outermost)
    {
        m_OutermostLoad = true;
        m_ExpandedBytes = 0;
        m_RepeatBudget = MAXREPEATCONTROLSPERLOAD;
    }
    m_pScreen = pScreen;
    const bool tracked = pScreen != nullptr && m_NumLoadingScreens < MAXSOURCEDEPTH;
    // The stack of loading screens has a fixed size. A screen beyond it is still loaded but not
    // entered, and tracked makes sure that only an entered one is removed.
    if (tracked)
        m_pLoadingScreens[m_NumLoadingScreens++] = pScreen;
    m_AutoClose = false;
    m_IgnoreAssets = IgnoreAssets;
    tTextFile* file = ZQNEW(tZODov::NORMAL) tTextFile(this, pPath, nullptr, false);
    bool read = file && file->m_pData;
    // A screen's layout read inside another load counts against that load's text, as an include does: screens that
    // load each other under names that never repeat would otherwise multiply with every level.
    if (read && !outermost && !ChargeText(file->m_DataSize))
    {
        delete file;
        file = nullptr;
        read = false;
    }
    m_pTextFile = file;
    // The inner loop reads tags from the top source until it is exhausted; the code behind it then
    // takes that source off the stack and goes on with the one below.
    while (m_pTextFile)
    {
        while (!m_pTextFile->IsExhausted())
        {
            char* contents = nullptr;
            char* tag = Parse(&contents, nullptr);
            // Outside a menulib tag other tags have no effect and are passed over one at a time.
            if (tag && tag != CloseTag() && SameName(tag, "menulib"))
            {
                ReadAttributes(&contents);
                ParseMenuLibTag(contents, pParent);
            }
            else if (!tag && AtEnd())
                break;
        }
        tTextFile* done = m_pTextFile;
        m_pTextFile = done->m_pPreviousFile;
        // Sources leave the stack by ownership: templates stay in their list, sources with a
        // pristine copy go to the include cache, and the rest are deleted.
        if (done->m_Template)
            continue;
        if (done->m_pCache)
        {
            done->m_pPreviousFile = m_pCachedIncludes;
            m_pCachedIncludes = done;
        }
        else
            delete done;
    }
    if (tracked)
        --m_NumLoadingScreens;
    m_pScreen = previousScreen;
    if (outermost)
        m_OutermostLoad = false;
    ZQDebug_EndScope();
    return read;
}

// True for the same screen object, or for one of the same name in any case, since a second object
// may be made for the same layout.
bool tMLXML::IsScreenLoading(const tMLScreen* pScreen, const char* pName)
{
    for (long i = 0; i < m_NumLoadingScreens; ++i)
        if (m_pLoadingScreens[i] == pScreen || (pName != nullptr && SameName(m_pLoadingScreens[i]->GetName(), pName)))
            return true;
    return false;
}

void tMLXML::ReleaseCache()
{
    while (m_pCachedIncludes)
    {
        tTextFile* f = m_pCachedIncludes;
        // The list moves on before the delete, which also removes the templates that were defined
        // in this source.
        m_pCachedIncludes = f->m_pPreviousFile;
        delete f;
    }
}

const char* tMLXML::GetPath() const
{
    return m_pTextFile ? m_pTextFile->m_Path : "";
}

long tMLXML::GetLineNumber() const
{
    return m_pTextFile ? m_pTextFile->m_LineNumber : 0;
}

// The end is reached when no source on the stack has text left and no closing tag is owed. A
// self-closing tag at the very end still has its close to deliver.
bool tMLXML::AtEnd() const
{
    for (tTextFile* f = m_pTextFile; f; f = f->m_pPreviousFile)
        if (!f->IsExhausted())
            return false;
    return !m_AutoClose;
}

// Returns the next tag's name, with its attribute text in ppContents, or CloseTag() for a closing
// tag. Null means a text run, in ppContents, or the end, which callers tell apart with AtEnd. A
// self-closing tag gives its name now and CloseTag() on the next call. pOpenTag serves the reports
// about mismatched tags and does not change the result.
char* tMLXML::Parse(char** ppContents, const char* pOpenTag)
{
    *ppContents = nullptr;
    if (m_AutoClose)
    {
        m_AutoClose = false;
        return CloseTag();
    }
    for (;;)
    {
        // Skip white space; an exhausted source gives way to the one below it.
        tTextFile* f = m_pTextFile;
        if (!f)
            return nullptr;
        // Lines are counted by carriage returns. While a '<' is held back, the byte here is the
        // terminator that replaced it; that would pass for white space, so nothing is skipped.
        while (!f->m_HeldOpen && f->m_pFile < f->m_pEnd && IsSpace(*f->m_pFile))
            f->m_LineNumber += *f->m_pFile++ == 13;
        if (f->IsExhausted())
        {
            if (!f->m_pPreviousFile)
                return nullptr;
            // m_pPreviousFile links both the stack and the include cache, so the stack must move
            // on before the field is used again.
            m_pTextFile = f->m_pPreviousFile;
            if (!f->m_Template)
            {
                f->m_pPreviousFile = m_pCachedIncludes;
                m_pCachedIncludes = f;
            }
            else
                f->m_pPreviousFile = nullptr;
            continue;
        }

        char* const start = f->m_pFile;
        // The text is squeezed in place: r reads and w writes. Output is never longer than input,
        // so w cannot overtake r.
        char* w = start;
        char* r = f->m_pFile;
        char* const end = f->m_pEnd;
        char quotes[MAXQUOTELEVELS];
        long depth = 0;
        long match = 0;
        bool endedAtClose = false;
        bool comment = false;
        f->m_pLine = start;
        while (r < end)
        {
            char c = *r;
            if (f->m_HeldOpen)
            {
                c = '<';
                f->m_HeldOpen = false;
            }
            // A '<' behind other text starts the next item and stays unread. This holds inside
            // quotes as well, so a value must write it as an entity.
            if (c == '<' && w > start)
                break;
            ++r;
            if (IsSpace(c))
            {
                f->m_LineNumber += c == 13;
                // A run of white space becomes one blank, so the search for the end of the tag
                // name has a single character to look for.
                while (r < end && IsSpace(*r))
                    f->m_LineNumber += *r++ == 13;
                *w++ = ' ';
                continue;
            }
            // Inside quotes a '>' is ordinary text.
            if (c == '>' && depth == 0)
            {
                endedAtClose = true;
                break;
            }
            // Counts how much of the comment opening has matched so far. A '<' gets this far only
            // as the first character, so a comment is recognised only at the start of an item.
            if (c == "<!--"[match])
            {
                if (++match == 4)
                {
                    comment = true;
                    break;
                }
            }
            else
                match = 0;
            if (IsQuote(c))
            {
                // The open quotes form a stack: the quote that opened the innermost level closes
                // it, and the other kind opens a new one. In "say 'hi'" the depth runs 1, 2, 1, 0.
                if (depth > 0 && quotes[depth - 1] == c)
                    --depth;
                else if (depth < MAXQUOTELEVELS)
                    quotes[depth++] = c;
                else
                    MLREPORTF(false, ("6@QJ;Maximum level of quote recursion reached at line %ld of %s",
                                      f->m_LineNumber, f->m_Path));
                *w++ = c;
                continue;
            }
            // The decoded character goes straight to the output and skips the tests above, so an
            // encoded '<' or '>' does not end the item and an encoded quote does not change the
            // depth here.
            if (c == '&')
            {
                bool decoded = false;
                for (const tEntity& e : s_Entities)
                    if (end - r >= e.Length && strncasecmp(r, e.pName, static_cast<size_t>(e.Length)) == 0)
                    {
                        *w++ = e.Value;
                        r += e.Length;
                        decoded = true;
                        break;
                    }
                if (!decoded)
                    *w++ = c;
                continue;
            }
            *w++ = c;
        }

        if (comment)
        {
            // The two dashes that open the comment count towards its end.
            long dashes = 2;
            [[maybe_unused]] bool closed = false;
            while (r < end)
            {
                const char c = *r++;
                // Two or more dashes directly before the '>' are needed; the count falls back to
                // zero at any other character.
                if (c == '>' && dashes >= 2)
                {
                    closed = true;
                    break;
                }
                dashes = c == '-' ? dashes + 1 : 0;
                f->m_LineNumber += c == 13;
            }
            MLREPORTF(closed, ("7@QJ;Comment not closed with --> before the end of %s", f->m_Path));
            f->m_pFile = r;
            continue;
        }

        f->m_pFile = r;
        // If a byte was squeezed out or a '>' was read, a byte already consumed is free to take
        // the terminator.
        if (w < r)
            *w = '\0';
        else if (r < end)
        {
            // The text run filled everything read: its terminator takes the place of the '<' that follows.
            *w = '\0';
            f->m_HeldOpen = true;
        }
        else
            *w = '\0'; // the terminator after the text's last byte

        MLREPORTF(depth == 0,
                  ("7@QJ;Unmattched quotes. < found before closing quote. Line %ld of %s", f->m_LineNumber, f->m_Path));
        // Without a '>' this was text, or a tag cut off by the next '<'. Either way it goes back
        // as text with a null tag.
        if (!endedAtClose)
        {
            *ppContents = w > start ? start : nullptr;
            return nullptr;
        }
        char* name = start;
        if (*start == '<')
            ++name;
        else
            MLREPORTF(false, ("7@QJ;Closing > found without opening < at line %ld of %s", f->m_LineNumber, f->m_Path));
        if (*start == '<' && start[1] == '/')
        {
            name = start + 2;
            // A mismatched name is reported but still closes the innermost tag. The name "all"
            // fits any tag; recorded template bodies use it for their closing tags.
            if (!pOpenTag)
                MLREPORTF(false, ("7@QJ;Found closing tag '%s' when tag not open at line %ld of %s", name,
                                  f->m_LineNumber, f->m_Path));
            else if (!SameName(name, pOpenTag) && !SameName(name, "all") && !SameName(pOpenTag, "all"))
                MLREPORTF(false, ("6@QJ;Expected closing of %s and found %s instead at line %ld of %s", pOpenTag, name,
                                  f->m_LineNumber, f->m_Path));
            return CloseTag();
        }
        if (w > name && w[-1] == '/')
        {
            *--w = '\0';
            // The slash is cut from the text, and the flag makes the next call return the closing
            // tag, so a caller need not tell the two forms apart.
            m_AutoClose = true;
        }
        char* space = std::strchr(name, ' ');
        if (space)
        {
            *space = '\0';
            // In a tag such as "<A >" nothing follows the blank, so the contents stay null.
            if (space[1])
                *ppContents = space + 1;
        }
        return name;
    }
}

// ---- attributes ------------------------------------------------------------------------------------------------

void tMLXML::ResetTextBuffer()
{
    m_pCurrentTextBufferPos = m_pTextBuffer;
}

void tMLXML::ExpandTextBuffer(long Size)
{
    const long used = static_cast<long>(m_pCurrentTextBufferPos - m_pTextBuffer);
    const long oldSize = static_cast<long>(m_pTextBufferEnd - m_pTextBuffer);
    long offsets[MAXATTRIBUTES];
    // The block may move when it grows, so the values are turned into offsets first and back into
    // pointers afterwards. A negative offset marks an empty slot.
    for (long i = 0; i < MAXATTRIBUTES; ++i)
        offsets[i] = m_pValues[i] && m_pTextBuffer ? static_cast<long>(m_pValues[i] - m_pTextBuffer) : -1;
    char* block = static_cast<char*>(ZQREALLOC(m_pTextBuffer, static_cast<int32_t>(oldSize + Size), tZODov::NORMAL));
    // If growing fails, the old block and its pointers are still in use and must stay as they are.
    if (!block)
        return;
    m_pTextBuffer = block;
    m_pTextBufferEnd = block + oldSize + Size;
    m_pCurrentTextBufferPos = block + used;
    for (long i = 0; i < MAXATTRIBUTES; ++i)
        if (offsets[i] >= 0)
            m_pValues[i] = block + offsets[i];
}

void tMLXML::AppendValue(char c)
{
    if (m_pCurrentTextBufferPos >= m_pTextBufferEnd)
    {
        ExpandTextBuffer(1024);
        // Without room the character is dropped; the value then comes out shorter.
        if (m_pCurrentTextBufferPos >= m_pTextBufferEnd)
            return;
    }
    *m_pCurrentTextBufferPos++ = c;
}

void tMLXML::AppendValue(const char* p, long Length)
{
    for (long i = 0; i < Length; ++i)
        AppendValue(p[i]);
}

// One attribute from p into slot m_NumAttributes; false when the text holds no further attribute.
bool tMLXML::ReadOneAttribute(char*& p)
{
    while (*p && IsSpace(*p))
        ++p;
    if (!*p)
        return false;
    // The name stays where it is, in the source's text, and is terminated there; only the value is
    // copied to the buffer.
    char* name = p;
    while (*p && !IsSpace(*p) && *p != '=')
        ++p;
    char* nameEnd = p;
    while (*p && *p != '=')
        ++p;
    if (!*p)
    {
        *nameEnd = '\0';
        MLREPORTF(false,
                  ("7@QJ;Attribute '%s' has no value on line %ld of %s; ignored", name, GetLineNumber(), GetPath()));
        return false;
    }
    ++p; // the '='
    *nameEnd = '\0';
    while (*p && IsSpace(*p))
        ++p;
    // An unquoted value is passed over up to the next blank. The slot is emptied and the result is
    // true, so ReadAttributes goes on with the attribute behind it.
    if (!IsQuote(*p))
    {
        MLREPORTF(false, ("7@QJ;Value of attribute '%s' is not quoted on line %ld of %s; ignored", name,
                          GetLineNumber(), GetPath()));
        while (*p && !IsSpace(*p))
            ++p;
        m_pValues[m_NumAttributes] = nullptr;
        m_nHashCodes[m_NumAttributes] = 0;
        return true;
    }

    char quotes[MAXQUOTELEVELS];
    long depth = 0;
    quotes[depth++] = *p++;
    char* value = m_pCurrentTextBufferPos;
    // Kept as an offset, because this value is not yet in m_pValues and ExpandTextBuffer would not
    // move its pointer along.
    const long valueOffset = m_pTextBuffer ? static_cast<long>(value - m_pTextBuffer) : 0;
    bool closed = false;
    [[maybe_unused]] bool dropped = false;
    while (*p)
    {
        const char c = *p;
        if (IsQuote(c))
        {
            // A doubled quote stands for one literal quote and leaves the nesting alone: "say
            // ""hi""" gives say "hi".
            if (p[1] == c)
            {
                AppendValue(c);
                p += 2;
                continue;
            }
            ++p;
            // Inner quotes are part of the value and are copied; the quote that ends the outermost
            // level leaves the loop before it is stored.
            if (quotes[depth - 1] == c)
            {
                if (--depth == 0)
                {
                    closed = true;
                    break;
                }
            }
            else if (depth < MAXQUOTELEVELS)
                quotes[depth++] = c;
            else
                MLREPORTF(false, ("6@QJ;Maximum number of nested quotes reached on line %ld of %s", GetLineNumber(),
                                  GetPath()));
            AppendValue(c);
            continue;
        }
        if (c == '|')
        {
            // A doubled bar gives one bar.
            if (p[1] == '|')
            {
                AppendValue('|');
                p += 2;
                continue;
            }
            char* close = std::strchr(p + 1, '|');
            // Moving p to the end of the text also makes the next call find no further attribute.
            if (!close)
            {
                // The rest of the value is dropped.
                p += std::strlen(p);
                dropped = true;
                break;
            }
            const long nameLength = static_cast<long>(close - p - 1);
            // A define's value is inserted as it stands and not searched for more names. An
            // unknown name is kept together with its bars.
            if (const char* define = tDefine::Find(p + 1, nameLength))
                AppendValue(define, static_cast<long>(std::strlen(define)));
            else
                AppendValue(p, nameLength + 2);
            p = close + 1;
            continue;
        }
        AppendValue(c);
        ++p;
    }
    MLREPORTF(closed || dropped, ("7@QJ;Value of attribute '%s' has no closing quote on line %ld of %s", name,
                                  GetLineNumber(), GetPath()));
    AppendValue('\0');
    // The buffer may have moved while the value was copied.
    value = m_pTextBuffer ? m_pTextBuffer + valueOffset : nullptr;
    if (closed && *p)
        *p++ = '\0';
    m_pAttributes[m_NumAttributes] = name;
    m_pValues[m_NumAttributes] = value;
    m_nHashCodes[m_NumAttributes] = HashCode(name);
    return true;
}

// Reads a tag's attributes into the slots. The slots are cleared before the contents are looked
// at, so a tag without attributes cannot find those of the tag before it.
void tMLXML::ReadAttributes(char** ppContents)
{
    ResetTextBuffer();
    for (long i = 0; i < MAXATTRIBUTES; ++i)
    {
        m_pValues[i] = nullptr;
        m_pAttributes[i] = nullptr;
        m_nHashCodes[i] = 0;
    }
    m_NumAttributes = 0;
    if (!ppContents || !*ppContents)
        return;
    char* p = *ppContents;
    while (ReadOneAttribute(p))
    {
        // An empty value (or none) counts as absent: the next attribute takes the same slot.
        if (!m_pValues[m_NumAttributes] || !m_pValues[m_NumAttributes][0])
        {
            m_pValues[m_NumAttributes] = nullptr;
            m_nHashCodes[m_NumAttributes] = 0;
            continue;
        }
        // The loop stops at the limit, and the report fires only if something other than white
        // space is left.
        if (++m_NumAttributes == MAXCOUNTEDATTRIBUTES)
        {
            while (*p && IsSpace(*p))
                ++p;
            MLREPORTF(!*p, ("1@QJ;More than %ld attributes in one tag on line %ld of %s; the rest are ignored",
                            MAXCOUNTEDATTRIBUTES, GetLineNumber(), GetPath()));
            break;
        }
    }
}

char* tMLXML::FindAttribute(long nHash)
{
    for (long i = 0; i < m_NumAttributes; ++i)
        if (m_nHashCodes[i] == nHash && nHash != 0)
        {
            // Clearing the hash marks the attribute as used, so CheckAttributesUsed stays quiet
            // about it. It also means that a second search for the same name gives null, or a
            // later duplicate.
            m_nHashCodes[i] = 0;
            return m_pValues[i];
        }
    return nullptr;
}

// Must run after the tag has asked for its attributes: a hash that is still set belongs to one
// that nobody looked up.
void tMLXML::CheckAttributesUsed(const char* pTag)
{
    for (long i = 0; i < m_NumAttributes; ++i)
        MLREPORTF(m_nHashCodes[i] == 0,
                  ("1@QJ;'%s' attribute not understood in tag '%s' (so ignored) on line %ld of %s", m_pAttributes[i],
                   pTag, GetLineNumber(), GetPath()));
}

// The multiplier changes with each character, so the order of letters matters, and so does their
// case: "A" gives 65 and "a" gives 97. The top bit is cleared, which keeps the result from being
// negative.
long tMLXML::HashCode(const char* pName)
{
    uint32_t h = 0;
    uint32_t a = 63689;
    for (const char* p = pName; *p; ++p)
    {
        h = h * a + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        a *= 378551u;
    }
    return static_cast<long>(h & 0x7FFFFFFFu);
}

float tMLXML::ToFloat(const char* pText)
{
    float f = 0.0f;
    // A leading number is enough: "12px" gives 12. Null or text without a number gives 0.
    if (!pText || std::sscanf(pText, "%f", &f) != 1)
        return 0.0f;
    return f;
}

// Reads a decimal number and holds it within 32 bits: "3000000000" gives 2147483647. Null or text
// without digits at its start gives 0.
long tMLXML::ToSInt32(const char* pText)
{
    if (!pText)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(pText, &end, 10);
    if (end == pText)
        return 0;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(v);
}

// Encodes a text so that it can stand inside a quoted attribute value. The result lies in a static
// buffer, so the next call overwrites it.
char* tMLXML::XMLSafeEncodeString(const char* pText)
{
    static char s_Buffer[ENCODEBUFFERSIZE];
    char* w = s_Buffer;
    char* const end = s_Buffer + ENCODEBUFFERSIZE - 1;
    for (const char* p = pText; p && *p; ++p)
    {
        const char* piece;
        char single[2] = {*p, '\0'};
        switch (*p)
        {
        case '"':
            // Doubled because it is decoded twice: Parse turns the entities into two quotes, and
            // ReadOneAttribute takes two quotes as one literal quote. A single one would end the
            // value.
            piece = "&quot;&quot;";
            break;
        case '\'':
            piece = "&apos;&apos;";
            break;
        case '&':
            piece = "&amp;";
            break;
        case '<':
            piece = "&lt;";
            break;
        case '>':
            piece = "&gt;";
            break;
        default:
            piece = single;
            break;
        }
        const size_t length = std::strlen(piece);
        // A piece is added whole or not at all, so a text that is cut never ends in half an
        // entity. The end pointer already leaves room for the terminator.
        if (static_cast<size_t>(end - w) < length)
        {
            MLREPORTF(false, ("6@QJ;Text too long to encode for a layout; cut to %ld characters",
                              static_cast<long>(w - s_Buffer)));
            break;
        }
        std::memcpy(w, piece, length);
        w += length;
    }
    *w = '\0';
    return s_Buffer;
}

// ---- text sources ----------------------------------------------------------------------------------------------

long tMLXML::SourceDepth() const
{
    long depth = 0;
    for (tTextFile* f = m_pTextFile; f; f = f->m_pPreviousFile)
        ++depth;
    return depth;
}

// A file is recognised by its path in any case, a template by its address. With a null pTemplate
// only paths are compared.
bool tMLXML::SourceOnStack(const char* pPath, const tTextFile* pTemplate) const
{
    for (tTextFile* f = m_pTextFile; f; f = f->m_pPreviousFile)
        if (f == pTemplate || (pPath && !f->m_Template && SameName(f->m_Path, pPath)))
            return true;
    return false;
}

// The source must already point to the present top of the stack, which its constructor or UseAgain
// has arranged; otherwise the sources below would be lost.
void tMLXML::PushSource(tTextFile* pSource)
{
    m_pTextFile = pSource;
}

void tMLXML::BeginInclude(const char* pPath)
{
    // A reader used outside a load starts its own text budget with its first source.
    if (!m_pTextFile && !m_OutermostLoad)
        m_ExpandedBytes = 0;
    // A file that is already open may not be included again, since it would include itself without
    // end. The depth limit stops long chains of different files.
    if (SourceOnStack(pPath, nullptr) || SourceDepth() >= MAXSOURCEDEPTH)
    {
        MLREPORTF(false, ("7@QJ;'%s' is already being read (included from itself) at line %ld of %s; not included",
                          pPath, GetLineNumber(), GetPath()));
        return;
    }
    for (tTextFile** pp = &m_pCachedIncludes; *pp; pp = &(*pp)->m_pPreviousFile)
    {
        tTextFile* f = *pp;
        if (!SameName(f->m_Path, pPath))
            continue;
        *pp = f->m_pPreviousFile;
        // The source was taken out of the cache first, because the same link field now joins it to
        // the stack. A refused one, such as a missing file without a pristine copy, goes back to
        // the cache.
        if (f->UseAgain(this, m_pTextFile))
            PushSource(f);
        else
        {
            f->m_pPreviousFile = m_pCachedIncludes;
            m_pCachedIncludes = f;
        }
        return;
    }
    tTextFile* f = ZQNEW(tZODov::NORMAL) tTextFile(this, pPath, m_pTextFile, true);
    if (!f)
        return;
    if (!f->m_pData || !ChargeText(f->m_DataSize))
    {
        // Kept in the cache all the same, so a missing file is asked for once per load.
        f->m_pFile = f->m_pEnd;
        f->m_pPreviousFile = m_pCachedIncludes;
        m_pCachedIncludes = f;
        return;
    }
    PushSource(f);
}

// Searches from the newest, so a template defined again under the same name hides the earlier one.
tMLXML::tTextFile* tMLXML::FindTemplate(const char* pName)
{
    for (tTextFile* t = m_pTemplates; t; t = t->m_pNextTemplate)
        if (SameName(t->m_Path, pName))
            return t;
    return nullptr;
}

void tMLXML::ReleaseTemplatesThatUse(tTextFile* pFile)
{
    tTextFile** pp = &m_pTemplates;
    while (*pp)
    {
        tTextFile* t = *pp;
        if (t->m_pCacheContainedWithin == pFile && t != pFile)
        {
            *pp = t->m_pNextTemplate;
            delete t;
            // The delete may have unlinked further templates: start again.
            pp = &m_pTemplates;
        }
        else
            pp = &t->m_pNextTemplate;
    }
}

// Enters an empty template in the list and ties it to the source being read, whose destructor will
// delete it. m_pParsingTemplate stays set until the body has been stored.
tMLXML::tTextFile* tMLXML::BeginTemplate(const char* pName, long NumParameters)
{
    tTextFile* t = ZQNEW(tZODov::NORMAL) tTextFile(this, pName, m_pTemplates, NumParameters);
    if (!t)
        return nullptr;
    t->m_pCacheContainedWithin = m_pTextFile;
    m_pTemplates = t;
    m_pParsingTemplate = t;
    return t;
}

// Records a template's body by parsing it and writing its tags out again, without acting on them.
// Comments and plain text are lost on the way. An element closes with "</all>", so "<A/>" is
// recorded as "<A > </all>".
void tMLXML::RecordTemplateBody(const char* pOpenTag)
{
    char open[NAMESIZE];
    CopyName(open, NAMESIZE, pOpenTag ? pOpenTag : "all");
    char names[MAXCOUNTEDATTRIBUTES][NAMESIZE];
    long depth = 0;
    char* recording = nullptr;
    long length = 0;
    long capacity = 0;
    bool overflow = false;
    auto append = [&](const char* a, const char* b, const char* c)
    {
        const char* parts[3] = {a, b, c};
        for (const char* part : parts)
        {
            if (!part)
                continue;
            const long n = static_cast<long>(std::strlen(part));
            // Once a piece does not fit, nothing more is added, but the loop below reads on to the
            // template's closing tag, so the parser stays in step.
            if (overflow || length + n + 1 > MAXEXPANDEDBYTES)
            {
                overflow = true;
                return;
            }
            if (length + n + 1 > capacity)
            {
                // The size doubles from 1024 until the piece and its terminator fit, so a long
                // body needs few moves.
                long next = capacity ? capacity * 2 : 1024;
                while (next < length + n + 1)
                    next *= 2;
                char* grown = static_cast<char*>(ZQREALLOC(recording, static_cast<int32_t>(next), tZODov::NORMAL));
                if (!grown)
                {
                    overflow = true;
                    return;
                }
                recording = grown;
                capacity = next;
            }
            std::memcpy(recording + length, part, static_cast<size_t>(n));
            length += n;
            recording[length] = '\0';
        }
    };
    // Parse may drop to a lower source while the body is read, so the source of the definition is
    // noted first.
    tTextFile* const definedIn = m_pTextFile;
    for (;;)
    {
        // The names of open tags are remembered up to a fixed depth, to report a wrong closing
        // tag. Deeper ones expect "all", which matches anything.
        const char* expect = depth == 0 ? open : depth <= MAXCOUNTEDATTRIBUTES ? names[depth - 1] : "all";
        char* contents = nullptr;
        char* tag = Parse(&contents, expect);
        if (tag == CloseTag())
        {
            if (depth == 0)
                break;
            append("</all>", nullptr, nullptr);
            --depth;
            continue;
        }
        if (!tag)
        {
            if (AtEnd())
            {
                MLREPORTF(false, ("7@QJ;End of the text inside template '%s'",
                                  m_pParsingTemplate ? m_pParsingTemplate->m_Path : ""));
                break;
            }
            continue; // text in a template body is not kept
        }
        append("<", tag, contents ? " " : " ");
        append(contents ? contents : "", "> ", nullptr);
        ++depth;
        if (depth <= MAXCOUNTEDATTRIBUTES)
            CopyName(names[depth - 1], NAMESIZE, tag);
        else if (depth == MAXCOUNTEDATTRIBUTES + 1)
            MLREPORTF(false, ("7@QJ;Template body nested deeper than %ld tags at line %ld of %s", MAXCOUNTEDATTRIBUTES,
                              GetLineNumber(), GetPath()));
    }
    MLREPORTF(!overflow, ("6@QJ;Template body too long at line %ld of %s", GetLineNumber(), GetPath()));
    if (m_pParsingTemplate)
        m_pParsingTemplate->SetContent(recording ? recording : "", definedIn);
    tZODov::Release(recording);
    m_pParsingTemplate = nullptr;
}

// Starts gathering values for a template. Those of an earlier use are cleared first, so a
// parameter not named this time expands to nothing.
void tMLXML::BeginUseTemplate(tTextFile* pTemplate)
{
    m_pUsingTemplate = pTemplate;
    if (pTemplate)
        pTemplate->ClearValues();
}

// Expands the template with the values gathered and puts it on the stack, so its text is read
// directly after the closing usetemplate tag.
void tMLXML::EndUseTemplate()
{
    tTextFile* t = m_pUsingTemplate;
    m_pUsingTemplate = nullptr;
    if (!t)
        return;
    // A template has a single block for its expansion. Using it while it is still on the stack
    // would overwrite the text being read.
    if (SourceOnStack(nullptr, t) || SourceDepth() >= MAXSOURCEDEPTH)
    {
        MLREPORTF(false, ("7@QJ;Template '%s' used inside itself at line %ld of %s; not used", t->m_Path,
                          GetLineNumber(), GetPath()));
        return;
    }
    if (t->UseAgain(this, m_pTextFile))
        PushSource(t);
}

// ---- the text-shaping tags -------------------------------------------------------------------------------------

void tMLXML::SkipBody()
{
    // Reads up to the close of a tag that is already open, without acting on anything inside. It
    // counts depth in a loop instead of recursing, so deep nesting costs no call stack. Expecting
    // "all" avoids reports about closing names.
    long depth = 1;
    while (depth > 0)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "all");
        if (tag == CloseTag())
            --depth;
        else if (tag)
            ++depth;
        else if (AtEnd())
            return;
    }
}

// Drops tags and text until a commentend tag, without counting depth, so the skipped part may hold
// unbalanced tags.
void tMLXML::ReadIgnoredTags()
{
    while (m_IgnoreTags)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "all");
        if (!tag && AtEnd())
        {
            MLREPORTF(false, ("7@QJ;<commentstart> without <commentend> before the end of %s", GetPath()));
            m_IgnoreTags = false;
            return;
        }
        if (tag && tag != CloseTag() && SameName(tag, "commentend"))
        {
            m_IgnoreTags = false;
            // The owed close of a self-closing commentend is cancelled; it would otherwise close
            // the tag around it.
            if (m_AutoClose)
                m_AutoClose = false;
        }
    }
}

// Handles the tags that shape the text itself. True means that the tag has been dealt with here;
// false passes it on to ParseOtherTag with its body still unread.
bool tMLXML::ParseTextTag(const char* pTag, char* /*pContents*/)
{
    char tag[NAMESIZE];
    CopyName(tag, NAMESIZE, pTag);
    // Noted now, because reading the body may move on to another line or source before a report is
    // made.
    [[maybe_unused]] const long line = GetLineNumber();
    [[maybe_unused]] char path[PATHSIZE];
    CopyName(path, PATHSIZE, GetPath());

    if (SameName(tag, "include"))
    {
        char file[PATHSIZE] = {};
        const char* value = FindAttribute("File");
        const bool fits = value && CopyName(file, PATHSIZE, value);
        MLREPORTF(value, ("7@QJ;include tag must contain a File attribute on line %ld of %s", line, path));
        MLREPORTF(!value || fits, ("7@QJ;include file name too long on line %ld of %s", line, path));
        CheckAttributesUsed(tag);
        for (;;)
        {
            char* contents = nullptr;
            char* t = Parse(&contents, tag);
            if (t == CloseTag() || (!t && AtEnd()))
                break;
            MLREPORTF(false, ("7@QJ;include tag should not contain any data or tags on line %ld of %s", GetLineNumber(),
                              GetPath()));
            if (t)
                SkipBody();
        }
        // The file is pushed after the include tag's close has been read. Pushed earlier, its text
        // would be taken for the body of the tag.
        if (value && fits)
            BeginInclude(file);
        return true;
    }
    if (SameName(tag, "define"))
    {
        const char* id = FindAttribute("Id");
        const char* value = FindAttribute("Value");
        MLREPORTF(id, ("7@QJ;<Define> tag must contain an id attribute on line %ld of %s", line, path));
        MLREPORTF(value, ("7@QJ;<Define> tag must contain an value attribute on line %ld of %s", line, path));
        CheckAttributesUsed(tag);
        // Made before the body is parsed, so it carries the level of the surrounding body.
        // ParseBody raises the level and sets it back, which leaves this define alive until the
        // surrounding body ends.
        if (id && value)
            ZQNEW(tZODov::NORMAL) tDefine(id, value);
        ParseBody(tag, true);
        return true;
    }
    if (SameName(tag, "template"))
    {
        const char* id = FindAttribute("Id");
        const char* parameters = FindAttribute("Parameters");
        const char* quoted = FindAttribute("quoted");
        CheckAttributesUsed(tag);
        if (m_pParsingTemplate || !id)
        {
            MLREPORTF(!m_pParsingTemplate, ("7@QJ;<Template> tags can not be nested. Allready inside template '%s' "
                                            "on line %ld in file '%s'",
                                            m_pParsingTemplate ? m_pParsingTemplate->m_Path : "", line, path));
            MLREPORTF(id, ("7@QJ;<Template> tag must contain an id attribute on line %ld of %s", line, path));
            // The body is skipped, not parsed, so the tags of a refused template do not act as if
            // they stood in the layout.
            SkipBody();
            return true;
        }
        tTextFile* t = BeginTemplate(id, parameters ? ToSInt32(parameters) : 0);
        if (quoted)
        {
            // The quoted text lies in the attribute buffer, which ParseBody uses again, so it is
            // stored first.
            if (t)
                t->SetContent(quoted, m_pTextFile);
            m_pParsingTemplate = nullptr;
            ParseBody(tag, true);
        }
        else
            RecordTemplateBody(tag);
        return true;
    }
    if (SameName(tag, "usetemplate"))
    {
        const char* id = FindAttribute("Id");
        CheckAttributesUsed(tag);
        tTextFile* t = id ? FindTemplate(id) : nullptr;
        if (m_pParsingTemplate || m_pUsingTemplate || !t)
        {
            MLREPORTF(!m_pParsingTemplate && !m_pUsingTemplate,
                      ("7@QJ;<UseTemplate> tags can not be nested or used inside a template tag on line %ld in file "
                       "'%s'",
                       line, path));
            MLREPORTF(id, ("7@QJ;<UseTemplate> tag must contain an id attribute on line %ld of %s", line, path));
            MLREPORTF(!id || t, ("7@QJ;<UseTemplate> tag uses template '%s' which has not been defined on line %ld of "
                                 "%s",
                                 id, line, path));
            // The body is still read, so the parser stays in step with the closing tag.
            ParseBody(tag, true);
            return true;
        }
        BeginUseTemplate(t);
        // The param tags in this body fill in the template's values through SetParameter; the
        // expansion has to wait until they have been read.
        ParseBody(tag, true);
        if (m_pUsingTemplate == t)
            EndUseTemplate();
        return true;
    }
    if (SameName(tag, "param"))
    {
        const char* id = FindAttribute("Id");
        const char* value = FindAttribute("Value");
        CheckAttributesUsed(tag);
        if (!m_pUsingTemplate)
            MLREPORTF(false,
                      ("7@QJ;<Param> tags can only exist inside a template on line %ld in file '%s'", line, path));
        else if (!id)
            MLREPORTF(false, ("7@QJ;<Param> tag must contain an id attribute on line %ld of %s", line, path));
        else if (!value)
            MLREPORTF(false, ("7@QJ;<Param> tag must contain a value attribute on line %ld of %s", line, path));
        else if (!m_pUsingTemplate->SetParameter(id, value))
            MLREPORTF(false, ("7@QJ;<Param> tag tried to define a parameter '%s' which does not exisit in template "
                              "'%s' on line %ld of %s",
                              id, m_pUsingTemplate->m_Path, line, path));
        ParseBody(tag, true);
        return true;
    }
    if (SameName(tag, "commentstart"))
    {
        // This only sets the flag; the skipping begins with the next turn of the loop in
        // ParseBodyAt. The owed close of a self-closing tag is cancelled, so that it does not
        // close the surrounding one.
        m_IgnoreTags = true;
        if (m_AutoClose)
            m_AutoClose = false;
        return true;
    }
    if (SameName(tag, "commentend"))
    {
        m_IgnoreTags = false;
        ParseBody(tag, true);
        return true;
    }
    return false;
}

void tMLXML::ParseBody(const char* pOpenTag, bool RaiseLevel)
{
    ParseBodyAt(pOpenTag, RaiseLevel, m_Nesting);
}

// Reads the tags of an open tag up to its close. Defines made inside end with the body if
// RaiseLevel is set. Bodies inside bodies come back here by recursion, with m_Nesting as the
// depth.
void tMLXML::ParseBodyAt(const char* pOpenTag, bool RaiseLevel, long Nesting)
{
    // Limits the recursion and so the use of the call stack. SkipBody still reads the body, so the
    // caller continues behind its closing tag.
    if (Nesting >= MAXNESTING)
    {
        MLREPORTF(false, ("7@QJ;Tags nested deeper than %ld at line %ld of %s; the body is skipped", MAXNESTING,
                          GetLineNumber(), GetPath()));
        SkipBody();
        return;
    }
    char open[NAMESIZE];
    // The caller's name is copied because it has to last until the close, while sources come and
    // go.
    CopyName(open, NAMESIZE, pOpenTag);
    const long level = tDefine::GetLevel();
    if (RaiseLevel)
        tDefine::SetLevel(level + 1);
    const long savedNesting = m_Nesting;
    m_Nesting = Nesting + 1;
    for (;;)
    {
        // Skipping applies inside a control's body, not directly inside MenuLib.
        if (m_IgnoreTags && RaiseLevel)
            ReadIgnoredTags();
        char* contents = nullptr;
        char* tag = Parse(&contents, open);
        if (tag == CloseTag())
            break;
        if (!tag)
        {
            if (AtEnd())
            {
                MLREPORTF(false, ("7@QJ;End of the text inside <%s>", open));
                break;
            }
            // Plain text inside a body has no effect; it is reported, and reading goes on.
            MLREPORTF(false, ("1@QJ;Text inside <%s> ignored on line %ld of %s", open, GetLineNumber(), GetPath()));
            continue;
        }
        char name[NAMESIZE];
        // The tag's name lies in the source's text, so it is copied before its handler reads
        // further.
        CopyName(name, NAMESIZE, tag);
        ReadAttributes(&contents);
        if (!ParseTextTag(name, contents))
            ParseOtherTag(name, contents);
    }
    m_Nesting = savedNesting;
    // Deletes the defines made in this body and restores the level that applied before it.
    if (RaiseLevel)
        tDefine::SetLevel(level);
}

void tMLXML::ParseOtherTag(const char* pTag, char* /*pContents*/)
{
    // A tag without a meaning of its own does nothing here, but the tags in its body are still
    // acted on.
    ParseBodyAt(pTag, true, m_Nesting);
}

void tMLXML::ParseMenuLibTag(char* /*pContents*/, tMLBaseControl* /*pParent*/)
{
    // The level is not raised, so a define directly inside the menulib tag stays alive after the
    // tag has closed.
    ParseBody("Menulib", false);
}
