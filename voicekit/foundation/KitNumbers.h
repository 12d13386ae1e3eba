// Float-to-integer truncation as the console's conversion instructions do it: toward zero, saturating at the
// ends of the range, NaN giving the most negative value. The kit's conversions never hit the ends in use; this
// only keeps odd inputs defined.
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

inline int32_t TruncateToInt32(double x)
{
    if (!(x > -2147483649.0)) // also NaN
        return INT32_MIN;
    if (x >= 2147483648.0)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

inline uint32_t TruncateToUInt32(double x)
{
    if (!(x > 0.0)) // also NaN
        return 0;
    if (x >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

} // namespace Tivrel::Foundation

namespace Tivrel::Foundation
{

// Reads a decimal integer from the text [begin, end) as the console's runtime did: leading white space, an
// optional sign, digits up to the first other character; 0 without digits; beyond the signed 32-bit range it
// saturates at 2147483647 (or -2147483648 with a minus sign).
int32_t ParseDecimalInteger(const char* begin, const char* end);

// Reads a decimal number (optional fraction and exponent) from the text [begin, end) after leading white space
// and an optional sign; 0.0 when nothing is readable.
double ParseDecimalFloat(const char* begin, const char* end);

} // namespace Tivrel::Foundation
