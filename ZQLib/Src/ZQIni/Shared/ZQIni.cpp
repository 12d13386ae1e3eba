/*
 * Reads a text file of bracketed sections and "name = value ; comment" lines into linked lists,
 * then answers lookups by section and variable name without regard to case. The constructor loads
 * the whole file, Parse copies the strings out of it, and the text buffer is then released. New
 * sections and variables go to the head of their lists, so the last of several equal names in the
 * file is the one found. One shared instance, replaced by SetDefault, serves GetDefaultVar.
 */
#include "ZQSys/Shared/ZQSysCompare.h"
#include "ZQIni/ZQIni.h"

#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

tZQIni* tZQIni::m_pDefault = nullptr;

namespace
{
// White space, line breaks, control characters and (as signed chars) bytes of 128 and above.
bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

char* CopyRange(const char* begin, const char* end)
{
    const size_t length = static_cast<size_t>(end - begin);
    char* copy = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(length) + 1, tZODov::NORMAL));
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

char* CopyString(const char* text)
{
    return text ? CopyRange(text, text + std::strlen(text)) : nullptr;
}

// A copy of the range with its leading and trailing blanks removed.
char* CopyTrimmed(const char* begin, const char* end)
{
    while (begin < end && IsBlank(*begin) && !IsLineEnd(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]) && !IsLineEnd(end[-1]))
        --end;
    return CopyRange(begin, end);
}

void ReplaceString(char*& field, const char* text)
{
    // The copy is made before the old string is released, so text may point into the field's own
    // string. A null text leaves the field null.
    char* copy = CopyString(text);
    tZODov::Release(field);
    field = copy;
}
} // namespace

// ---- tVariable --------------------------------------------------------------------------------------------------

tZQIni::tVariable::tVariable(const char* name, const char* value, const char* comment)
    : m_pName(CopyString(name)), m_pComment(CopyString(comment)), m_pValue(CopyString(value))
{
}

tZQIni::tVariable::~tVariable()
{
    tZODov::Release(m_pName);
    tZODov::Release(m_pComment);
    tZODov::Release(m_pValue);
}

int32_t tZQIni::tVariable::GetInteger() const
{
    if (!m_pValue)
        return 0;
    if (ZQSys_SameIgnoringCase(m_pValue, "TRUE") || ZQSys_SameIgnoringCase(m_pValue, "YES"))
        return 1;
    if (ZQSys_SameIgnoringCase(m_pValue, "FALSE") || ZQSys_SameIgnoringCase(m_pValue, "NO"))
        return 0;
    // Reading stops at the first character that is not a decimal digit: "12px" gives 12, while
    // "0x10" and "high" give 0. Where long is 64 bits wide, "3000000000" is limited to 2147483647
    // below.
    const long value = std::strtol(m_pValue, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void tZQIni::tVariable::SetName(const char* name)
{
    ReplaceString(m_pName, name);
}

void tZQIni::tVariable::SetString(const char* value)
{
    ReplaceString(m_pValue, value);
}

void tZQIni::tVariable::SetComment(const char* comment)
{
    ReplaceString(m_pComment, comment);
}

// ---- tSection ---------------------------------------------------------------------------------------------------

tZQIni::tSection::tSection(const char* name) : m_pName(CopyString(name)), m_pVariable(nullptr)
{
}

tZQIni::tSection::~tSection()
{
    if (m_pVariable)
        m_pVariable->ReleaseList();
    tZODov::Release(m_pName);
}

tZQIni::tVariable* tZQIni::tSection::GetVariable(const char* name) const
{
    // Variables with a null name are passed over. After "a=1" and "a=2" in one section, "a" gives
    // the variable holding 2.
    for (tVariable* variable = m_pVariable; variable; variable = variable->GetNext())
        if (variable->m_pName && ZQSys_SameIgnoringCase(variable->m_pName, name))
            return variable;
    return nullptr;
}

// ---- tZQIni -----------------------------------------------------------------------------------------------------

// The reader and the parser stay functions of their own even in an optimised build: the stack trace of a report about
// a bad file then names them.
__attribute__((noinline)) tZQIni::tZQIni(const char* fileName)
    : m_pRootSection(nullptr), m_pTextStart(nullptr), m_pTextEnd(nullptr)
{
    void* buffer = nullptr;
    // The last argument asks for one byte beyond the file's content, which the line break below
    // fills. When no buffer comes back the object has no sections, and GetSection returns null.
    const long size = ZQFile_ReadAll(fileName, tZODov::NORMAL, &buffer, 1);
    if (!buffer)
        return;
    m_pTextStart = static_cast<char*>(buffer);
    // The spare byte becomes the final line break, so a file without one keeps its last character.
    m_pTextStart[size] = '\n';
    m_pTextEnd = m_pTextStart + size + 1;
    m_pFileName = fileName;
    Parse();
    m_pFileName = nullptr;
    tZODov::Release(m_pTextStart);
    m_pTextStart = nullptr;
    m_pTextEnd = nullptr;
}

tZQIni::~tZQIni()
{
    if (m_pRootSection)
        m_pRootSection->ReleaseList();
}

__attribute__((noinline)) void tZQIni::Parse()
{
    const char* p = m_pTextStart;
    const char* const end = m_pTextEnd;
    tSection* current = nullptr;
    while (p < end)
    {
        while (p < end && IsBlank(*p))
            ++p;
        if (p >= end)
            break;

        if (*p == '[')
        {
            const char* start = p + 1;
            const char* q = start;
            while (q < end && *q != ']')
            {
                if (static_cast<signed char>(*q) < 32)
                {
                    // The file's author needs to know where, in either build.
                    long line = 1;
                    for (const char* c = m_pTextStart; c < p; ++c)
                        line += *c == '\n';
#if ZQ_DEVTOOLS
                    ZQASSERTF(false, ("Missing closing ] on line %ld of %s", line, m_pFileName));
#else
                    OSReport("Missing closing ] on line %ld of %s\n", line, m_pFileName);
#endif
                    break;
                }
                ++q;
            }
            // A header cut off by a line break still opens a section: "[abc" gives "abc". A
            // repeated header adds a second section instead of reopening the first, and GetSection
            // then finds the newer one.
            current = new tSection(nullptr);
            current->m_pName = CopyRange(start, q);
            current->Init(nullptr, m_pRootSection, false); // newest first
            m_pRootSection = current;
            // Reading resumes right after the bracket, so in "[a] x=1" the rest becomes variable x
            // of section a.
            p = q < end ? q + 1 : end;
            continue;
        }

        // name = value ; comment. Without '=' the name is empty and the text before the ';' is the value, so
        // such lines (comment lines among them) can never be found by name.
        const char* q = p;
        // The first '=' splits the line, so "a=b=c" gives name "a" and value "b=c". From "speed =
        // 10 ; fast" come "speed", "10" and "fast"; from "; note" come an empty name, an empty
        // value and the comment "note".
        while (q < end && *q != '=' && *q != ';' && !IsLineEnd(*q))
            ++q;
        const char* nameEnd = p;
        const char* valueStart = p;
        const char* r = q;
        if (q < end && *q == '=')
        {
            nameEnd = q;
            valueStart = q + 1;
            r = valueStart;
        }
        while (r < end && *r != ';' && !IsLineEnd(*r))
            ++r;
        const char* lineEnd = r;
        char* comment = nullptr;
        if (r < end && *r == ';')
        {
            lineEnd = r + 1;
            while (lineEnd < end && !IsLineEnd(*lineEnd))
                ++lineEnd;
            comment = CopyTrimmed(r + 1, lineEnd);
        }
        char* name = CopyTrimmed(p, nameEnd);
        char* value = CopyTrimmed(valueStart, r);

        // Lines before the first header go into a section with an empty name, made when the first
        // such line arrives.
        if (!current)
        {
            current = new tSection("");
            current->Init(nullptr, m_pRootSection, false);
            m_pRootSection = current;
        }
        // Built empty and then handed the strings claimed above, which its destructor releases.
        // Passing them to the constructor would copy them a second time.
        tVariable* variable = new tVariable(nullptr, nullptr, nullptr);
        variable->m_pName = name;
        variable->m_pValue = value;
        variable->m_pComment = comment;
        variable->Init(nullptr, current->m_pVariable, false);
        current->m_pVariable = variable;
        p = lineEnd;
    }
}

tZQIni::tSection* tZQIni::GetSection(const char* name) const
{
    for (tSection* section = m_pRootSection; section; section = section->GetNext())
        if (ZQSys_SameIgnoringCase(section->m_pName, name))
            return section;
    return nullptr;
}

void tZQIni::SetDefault(const char* fileName)
{
    // Variables obtained from GetDefaultVar belong to the old object and must not be used after
    // this call.
    delete m_pDefault;
    // While the new file is being read, GetDefaultVar sees null and reports it instead of reading
    // the deleted object.
    m_pDefault = nullptr;
    m_pDefault = new tZQIni(fileName);
}

tZQIni::tVariable* tZQIni::GetDefaultVar(const char* section, const char* name)
{
    if (!m_pDefault)
    {
        ZQASSERT(false, "Attempt to access default ini file values before they have been loaded");
        return nullptr;
    }
    // A missing section and a missing variable both give null, so callers must test the result.
    tSection* found = m_pDefault->GetSection(section);
    return found ? found->GetVariable(name) : nullptr;
}
