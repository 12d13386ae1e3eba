/*
 * Holds short text in m_sString and longer text in a block claimed from MemoryManager, with
 * m_bDynamicMode telling which one is in use. Once a string has moved to a claimed block,
 * assigning or appending text keeps it in one. Changes to the text end in Rehash, because equality
 * compares only the stored CRC32 hashes; an edit that skipped it would make comparisons wrong.
 * SubStringLight does the cutting for SubString, GetField, Split and the prefix and suffix tests.
 */
#include "voicekit/foundation/TivString.h"

#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace Tivrel::Foundation
{

namespace
{

char* ClaimText(uint32_t size)
{
    return static_cast<char*>(MemoryManager::Alloc(size, 4));
}

uint32_t TextLength(const char* text)
{
    return static_cast<uint32_t>(std::strlen(text));
}

} // namespace

TivString::TivString()
{
    m_sString[0] = '\0';
}

TivString::TivString(const char* text)
{
    m_sString[0] = '\0';
    m_iLength = TextLength(text);
    // Strictly less, to leave room for the terminator: the longest inline text has kInlineCapacity
    // - 1 characters.
    if (m_iLength < kInlineCapacity) {
        std::memcpy(m_sString, text, m_iLength + 1);
    } else {
        m_pString = ClaimText(m_iLength + 1);
        std::memcpy(m_pString, text, m_iLength + 1);
        m_iBufferLength = m_iLength + 1;
        m_bDynamicMode = true;
    }
    Rehash();
}

// The size is a capacity that includes the terminator, not a text length. Formatted text that does
// not fit in a claimed block is cut to size - 1 characters. A size up to kInlineCapacity claims
// nothing and uses the inline buffer.
TivString::TivString(uint32_t size, const char* format, ...)
{
    m_sString[0] = '\0';
    if (size > kInlineCapacity) {
        m_pString = ClaimText(size);
        m_pString[0] = '\0';
        m_iBufferLength = size;
        m_bDynamicMode = true;
    }
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
}

TivString::TivString(const TivString& other)
{
    m_sString[0] = '\0';
    CopyFrom(other);
}

TivString::~TivString()
{
    if (m_bDynamicMode)
        MemoryManager::Free(m_pString);
}

// Overwrites m_pString without giving it back, so the caller must have released an old block
// first. The copy takes over the source's capacity and its hash, which needs no recomputing as the
// text is the same.
void TivString::CopyFrom(const TivString& other)
{
    m_iLength = other.m_iLength;
    m_iBufferLength = other.m_iBufferLength;
    m_uiHashedString = other.m_uiHashedString;
    m_bDynamicMode = other.m_bDynamicMode;
    if (m_bDynamicMode) {
        m_pString = ClaimText(m_iBufferLength);
        std::memcpy(m_pString, other.m_pString, m_iLength + 1);
    } else {
        m_pString = nullptr;
        std::memcpy(m_sString, other.m_sString, m_iLength + 1);
    }
}

TivString& TivString::operator=(const TivString& other)
{
    // Without this test, a dynamic string assigned to itself would free its block and then copy
    // from it.
    if (this == &other)
        return *this;
    if (m_bDynamicMode)
        MemoryManager::Free(m_pString);
    CopyFrom(other);
    return *this;
}

// The text may lie in this string's own buffer, so the old buffer is given back only after the copy.
TivString& TivString::operator=(const char* text)
{
    const uint32_t length = TextLength(text);
    // A dynamic string stays dynamic however short the new text is, and its capacity becomes
    // exactly length + 1. After assigning "abc" the capacity is 4, so a later SetText keeps at
    // most 3 characters.
    if (m_bDynamicMode) {
        char* buffer = ClaimText(length + 1);
        std::memcpy(buffer, text, length + 1);
        MemoryManager::Free(m_pString);
        m_pString = buffer;
        m_iBufferLength = length + 1;
    } else if (length < kInlineCapacity) {
        std::memmove(m_sString, text, length + 1);
        m_iBufferLength = kInlineCapacity;
    } else {
        m_pString = ClaimText(length + 1);
        std::memcpy(m_pString, text, length + 1);
        m_iBufferLength = length + 1;
        m_bDynamicMode = true;
    }
    m_iLength = length;
    Rehash();
    return *this;
}

// Does not grow the buffer; call Resize first when the result may be longer. The arguments must
// not point into this string's own text, since vsnprintf does not allow its output to overlap its
// input.
void TivString::SetText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
}

// Formats into the current buffer, never past its capacity.
void TivString::FormatInto(const char* format, va_list args)
{
    char* buffer = Buffer();
    const int written = std::vsnprintf(buffer, m_iBufferLength, format, args);
    if (written < 0) {
        buffer[0] = '\0';
        m_iLength = 0;
    } else if (static_cast<uint32_t>(written) >= m_iBufferLength) {
        // vsnprintf returns the length the full text would have had, not what it stored. With a
        // capacity of 16 and a 20-character result, the length kept is 15.
        m_iLength = m_iBufferLength - 1;
    } else {
        m_iLength = static_cast<uint32_t>(written);
    }
    Rehash();
}

void TivString::Rehash()
{
    // Hashes exactly m_iLength bytes without the terminator, so the length must be set before this
    // is called.
    m_uiHashedString = CRC32::Hash(reinterpret_cast<const unsigned char*>(Buffer()), m_iLength);
}

int32_t TivString::ToInteger() const
{
    return ParseDecimalInteger(Buffer(), Buffer() + m_iLength);
}

int32_t TivString::Find(const TivString& what) const
{
    return Find(what.GetString());
}

int32_t TivString::Find(const char* what) const
{
    const char* found = std::strstr(Buffer(), what);
    return found == nullptr ? -1 : static_cast<int32_t>(found - Buffer());
}

bool TivString::StartsWith(const TivString& prefix) const
{
    if (prefix.m_iLength > m_iLength)
        return false;
    // The cut piece and the prefix are compared by hash. For an empty prefix the last index wraps
    // to 0xFFFFFFFF, which SubStringLight rejects, so a default string is compared instead.
    return SubString(0, prefix.m_iLength - 1) == prefix;
}

bool TivString::EndsWith(const TivString& suffix) const
{
    if (suffix.m_iLength > m_iLength)
        return false;
    return SubString(m_iLength - suffix.m_iLength, m_iLength - 1) == suffix;
}

// Both indexes are inclusive: 2 to 4 gives three characters. A range outside the text gives an
// empty string.
TivString TivString::SubString(uint32_t first, uint32_t last) const
{
    TivString result;
    SubStringLight(first, last, result);
    return result;
}

void TivString::SubStringLight(uint32_t first, uint32_t last, TivString& out) const
{
    // A bad range leaves out as it was rather than emptying it, so a caller that reuses a string
    // must clear it itself.
    if (first > m_iLength || last >= m_iLength || last < first)
        return;
    const uint32_t count = last - first + 1;
    if (count >= out.m_iBufferLength)
        out.Resize(count + 1);
    // Fetched only after Resize, which may have moved the text to a new block. The memmove below
    // lets out be this same string.
    char* target = out.Buffer();
    std::memmove(target, Buffer() + first, count);
    target[count] = '\0';
    out.m_iLength = count;
    out.Rehash();
}

// Looks for name="value" and hands back what stands between the quotes. It returns false with an
// empty value when the name or the closing quote is missing; an empty field also gives an empty
// value, but returns true.
bool TivString::GetField(const TivString& name, TivString& value) const
{
    TivString pattern(name);
    pattern.Append("=\"");
    const int32_t pos = Find(pattern);
    if (pos < 0) {
        value = "";
        return false;
    }
    // Skips the name, the equals sign and the opening quote. Looking up id in <a id="x7"> finds
    // position 3, so start is 3 + 2 + 2 = 7, close is 9, and characters 7 to 8 are taken.
    const uint32_t start = static_cast<uint32_t>(pos) + name.m_iLength + 2;
    const char* quote = std::strchr(Buffer() + start, '"');
    if (quote == nullptr) {
        value = "";
        return false;
    }
    const uint32_t close = static_cast<uint32_t>(quote - Buffer());
    // An empty field needs its own case: SubStringLight would reject the reversed range and leave
    // the old value in place.
    if (close == start)
        value = "";
    else
        SubStringLight(start, close - 1, value);
    return true;
}

// Appends to the list without clearing it. The separator must not be empty, since it would be
// found at position 0 each time and the rest would never get shorter.
void TivString::Split(const TivString& separator, TivList<TivString>& parts) const
{
    if (Find(separator) == -1) {
        parts.PushBack(*this);
        return;
    }
    TivString rest(*this);
    int32_t pos;
    while ((pos = rest.Find(separator)) != -1) {
        // With the separator at position 0 the last index wraps and the range is rejected, which
        // yields an empty part. So "a,,b" split at a comma gives "a", an empty part and "b".
        parts.PushBack(rest.SubString(0, static_cast<uint32_t>(pos) - 1));
        rest = rest.SubString(static_cast<uint32_t>(pos) + separator.m_iLength, rest.m_iLength - 1);
    }
    // The text after the last separator is a part too, and is empty when the text ends in the
    // separator.
    parts.PushBack(rest);
}

uint32_t TivString::HashText(const char* text, uint32_t length)
{
    return CRC32::Hash(reinterpret_cast<const unsigned char*>(text), length);
}

void TivString::Append(const char* text)
{
    AppendBytes(text, TextLength(text));
}

void TivString::Append(const TivString& text)
{
    AppendBytes(text.GetString(), text.m_iLength);
}

// Growth is exact, to the size needed. The text may lie in this string's own buffer (appending a string to
// itself), so its place is found again after the buffer moves.
void TivString::AppendBytes(const char* text, uint32_t count)
{
    const char* own = Buffer();
    // std::less orders pointers into unrelated buffers reliably, which the built-in < does not
    // promise.
    const std::less<const char*> before;
    const bool inside = !before(text, own) && before(text, own + m_iBufferLength);
    const std::size_t offset = inside ? static_cast<std::size_t>(text - own) : 0;

    if (m_bDynamicMode) {
        if (m_iLength + count > m_iBufferLength - 1) {
            // Resize frees the old buffer, so the appended text is taken over first when it lives there.
            char* grown = ClaimText(m_iLength + count + 2);
            // The whole old buffer is copied, so text that lay inside it is found at the same
            // offset in the new block.
            std::memcpy(grown, m_pString, m_iBufferLength);
            std::memcpy(grown + m_iLength, inside ? grown + offset : text, count);
            MemoryManager::Free(m_pString);
            m_pString = grown;
            m_iBufferLength = m_iLength + count + 1;
        } else {
            std::memmove(m_pString + m_iLength, inside ? m_pString + offset : text, count);
        }
    } else if (m_iLength + count <= kInlineCapacity - 1) {
        std::memmove(m_sString + m_iLength, text, count);
    } else {
        char* heap = ClaimText(m_iLength + count + 1);
        std::memcpy(heap, m_sString, m_iLength);
        // No offset is needed here: m_sString is still intact, so text pointing into it can be
        // read directly.
        std::memcpy(heap + m_iLength, text, count);
        m_pString = heap;
        m_iBufferLength = m_iLength + count + 1;
        m_bDynamicMode = true;
    }
    // The length is updated first, because both the terminator's place and the range that Rehash
    // covers depend on it.
    m_iLength += count;
    Buffer()[m_iLength] = '\0';
    Rehash();
}

void TivString::ToUpper()
{
    char* text = Buffer();
    for (uint32_t i = 0; i < m_iLength; ++i) {
        // Changes only ASCII letters, which lie 0x20 above their capitals; other bytes, such as
        // those of UTF-8 sequences, stay as they are.
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 0x20);
    }
    Rehash();
}

// Only grows the capacity, which includes the terminator. Text, length and hash stay the same, but
// pointers taken from the string earlier must not be used after it has grown.
void TivString::Resize(uint32_t capacity)
{
    if (capacity <= m_iBufferLength)
        return;
    if (!m_bDynamicMode) {
        m_pString = ClaimText(capacity);
        std::memcpy(m_pString, m_sString, m_iLength + 1);
        m_iBufferLength = capacity;
        m_bDynamicMode = true;
    } else {
        char* grown = ClaimText(capacity + 1);
        std::memcpy(grown, m_pString, m_iBufferLength);
        MemoryManager::Free(m_pString);
        m_pString = grown;
        m_iBufferLength = capacity;
    }
}

bool operator==(const TivString& a, const TivString& b)
{
    return a.GetHash() == b.GetHash();
}

bool operator!=(const TivString& a, const TivString& b)
{
    return !(a == b);
}

bool operator==(const TivString& a, const char* b)
{
    // Hashes the plain text on each call, over the same bytes that Rehash would cover, so that the
    // two values can be compared.
    return TivString::HashText(b, static_cast<uint32_t>(std::strlen(b))) == a.GetHash();
}

bool operator!=(const TivString& a, const char* b)
{
    return !(a == b);
}

bool operator<(const TivString& a, const TivString& b)
{
    // Ordering goes by the characters, not by the hash that equality uses.
    return std::strcmp(a.GetString(), b.GetString()) < 0;
}

TivString operator+(const TivString& a, const char* b)
{
    TivString result(a);
    result.Append(b);
    return result;
}

} // namespace Tivrel::Foundation
