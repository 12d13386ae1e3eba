// The kit's string. Texts below 128 bytes live in the inline buffer, longer ones on the kit heap; once on the
// heap a string stays there. It carries the CRC-32 of its text: equality compares those hashes only (two texts
// with the same CRC compare equal), ordering compares the bytes.
#pragma once

#include "voicekit/foundation/TivList.h"

#include <cstdarg>
#include <cstdint>

namespace Tivrel::Foundation
{

class TivString
{
  public:
    static constexpr uint32_t kInlineCapacity = 128;

    TivString();
    TivString(const char* text);
    // Formats into a buffer of the given capacity (at least the inline 128 bytes); text that does not fit is
    // cut at capacity - 1 bytes.
    TivString(uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    TivString(const TivString& other);
    ~TivString();

    TivString& operator=(const TivString& other);
    TivString& operator=(const char* text);
    // Formats into the current buffer without growing it; text that does not fit is cut at capacity - 1 bytes.
    void SetText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* GetString() const { return Buffer(); }
    uint32_t GetLength() const { return m_iLength; }
    uint32_t GetCapacity() const { return m_iBufferLength; }
    bool IsDynamic() const { return m_bDynamicMode; }
    uint32_t GetHash() const { return m_uiHashedString; }

    int32_t ToInteger() const;
    // Byte index of the first occurrence, -1 when absent; the empty text is found at 0.
    int32_t Find(const TivString& what) const;
    int32_t Find(const char* what) const;
    bool StartsWith(const TivString& prefix) const;
    bool EndsWith(const TivString& suffix) const;
    // Characters first..last (inclusive); an invalid range gives the empty string.
    TivString SubString(uint32_t first, uint32_t last) const;
    // As SubString, written into out; an invalid range leaves out unchanged.
    void SubStringLight(uint32_t first, uint32_t last, TivString& out) const;
    // The value of an attribute written name="value": false and empty when absent or unterminated.
    bool GetField(const TivString& name, TivString& value) const;
    // Appends the parts between separators, empty ones included. The separator must not be empty.
    void Split(const TivString& separator, TivList<TivString>& parts) const;
    static uint32_t HashText(const char* text, uint32_t length);

    void Append(const char* text);
    void Append(const TivString& text);
    void ToUpper();
    // Grows the buffer to the capacity; a capacity not above the current one leaves the string as it is.
    void Resize(uint32_t capacity);

  private:
    char* Buffer() { return m_bDynamicMode ? m_pString : m_sString; }
    const char* Buffer() const { return m_bDynamicMode ? m_pString : m_sString; }
    void AppendBytes(const char* text, uint32_t count);
    void FormatInto(const char* format, va_list args);
    void CopyFrom(const TivString& other);
    void Rehash();

    char* m_pString = nullptr;
    uint32_t m_iLength = 0;
    uint32_t m_iBufferLength = kInlineCapacity;
    char m_sString[kInlineCapacity];
    bool m_bDynamicMode = false;
    uint32_t m_uiHashedString = 0;
};

bool operator==(const TivString& a, const TivString& b);
bool operator!=(const TivString& a, const TivString& b);
bool operator==(const TivString& a, const char* b);
bool operator!=(const TivString& a, const char* b);
bool operator<(const TivString& a, const TivString& b);
TivString operator+(const TivString& a, const char* b);

} // namespace Tivrel::Foundation
