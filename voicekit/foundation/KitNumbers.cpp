/*
 * Reads decimal numbers from character ranges that need no terminating zero. Both parsers skip
 * blanks, take an optional sign and stop at the first character that does not fit; the integer is
 * summed up directly, while the float is only scanned here and then converted by strtod.
 */
#include "voicekit/foundation/KitNumbers.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cstdlib>
#include <cstring>

namespace Tivrel::Foundation
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int32_t ParseDecimalInteger(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The negative side reaches one further. Clamping after each digit keeps the 64-bit value far
    // from overflow.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    while (p < end && IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit; // saturated; the remaining digits cannot bring it back
        ++p;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

double ParseDecimalFloat(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && IsBlank(*p))
        ++p;
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    bool digits = false;
    while (p < end && IsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && IsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    // A sign or a point alone is not a number, though ".5" and "5." are.
    if (!digits)
        return 0.0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        // The exponent counts only if it has a digit: "2e3" gives 2000, while "2e+" gives 2.
        if (q < end && IsDigit(*q)) {
            while (q < end && IsDigit(*q))
                ++q;
            p = q;
        }
    }

    // Only the scanned number reaches the runtime's conversion, so it reads exactly what was scanned.
    const std::size_t length = static_cast<std::size_t>(p - start);
    char local[256];
    char* text = local;
    // The local buffer holds 255 characters and the terminator; longer numbers go to the heap.
    if (length >= sizeof(local)) {
        // Keeps length + 1 within the 32-bit size passed to Alloc.
        if (length >= UINT32_MAX)
            return 0.0;
        text = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(length + 1), 4));
        if (text == nullptr)
            return 0.0;
    }
    std::memcpy(text, start, length);
    text[length] = '\0';
    const double value = std::strtod(text, nullptr);
    if (text != local)
        MemoryManager::Free(text);
    return value;
}

} // namespace Tivrel::Foundation
