/*
 * Turns a video mode's name into a tZQScreenMode by reading a text descriptor from the registry.
 * ZQScreen_GetModeDescrip first fills the mode from the built-in descriptor, then ReadDescriptor
 * walks the registry text and ApplyToken stores each accepted number. A setting that the text
 * omits thus keeps its default: "H480 F60" still gives a width of 640.
 */
#include "ZQScreen/ZQScreen.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cerrno>
#include <cstdlib>

namespace
{
constexpr const char* kDefaultModeName = "pal";
constexpr const char* kDefaultMode = "W640 H528 F50 A0 Z24 D16 R32";
constexpr int kMaxTokens = 8;

bool OneOf(int32_t value, int32_t a, int32_t b)
{
    return value == a || value == b;
}

// One token: a letter and a number. False (the mode unchanged) for an unknown letter, a missing or unreadable
// number, or a value the field cannot take.
bool ApplyToken(tZQScreenMode& rMode, char Letter, const char* pNumber, const char** ppEnd)
{
    // strtol sets errno on overflow but never clears it, so an older error would refuse a good
    // number.
    errno = 0;
    char* pEnd = nullptr;
    const long value = std::strtol(pNumber, &pEnd, 10);
    *ppEnd = pEnd;
    // The number must end at a blank or the end of the text, so "F50x" is refused. The upper limit
    // makes the narrowing to int32_t lossless.
    const bool number = pEnd != pNumber && errno == 0 && value >= 0 && value <= 0x7FFFFFFF &&
                        (*pEnd == '\0' || *pEnd == ' ' || *pEnd == '\t');
    if (!number)
        return false;
    const int32_t v = static_cast<int32_t>(value);
    switch (Letter)
    {
    case 'W':
        rMode.m_Width = v;
        return true;
    case 'H':
        rMode.m_Height = v;
        return true;
    case 'F':
        if (!OneOf(v, 50, 60))
            return false;
        rMode.m_Freq = v;
        return true;
    case 'A':
        rMode.m_AaLevel = v;
        return true;
    case 'Z':
        if (!OneOf(v, 16, 24))
            return false;
        rMode.m_ZBuffer = v;
        return true;
    case 'D':
        if (v != 16)
            return false;
        rMode.m_DispDepth = v;
        return true;
    case 'R':
        if (!OneOf(v, 24, 32))
            return false;
        rMode.m_RenderDepth = v;
        return true;
    default:
        return false;
    }
}

// Reads the descriptor's tokens over what the mode holds; false when one was refused (and skipped).
bool ReadDescriptor(tZQScreenMode& rMode, const char* pText)
{
    bool bAllRead = true;
    const char* p = pText;
    for (int tokens = 0;; ++tokens)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        // Refused tokens count too. A ninth token ends the reading, and what the first eight
        // stored remains.
        if (tokens == kMaxTokens)
        {
            ZQASSERTF(false, ("@;Video mode '%s' has more than %d settings", pText, kMaxTokens));
            return false;
        }
        const char letter = *p;
        const char* pEnd = p + 1;
        if (!ApplyToken(rMode, letter, p + 1, &pEnd))
        {
            ZQASSERTF(false, ("@;Invalid setting '%c' in video mode '%s'", letter, pText));
            bAllRead = false;
            // Skips the rest of the refused token: for "F50x" pEnd stands at the "x", and reading
            // resumes at the next blank.
            while (*pEnd != '\0' && *pEnd != ' ' && *pEnd != '\t')
                ++pEnd;
        }
        p = pEnd;
    }
    return bAllRead;
}
} // namespace

bool ZQScreen_GetModeDescrip(tZQScreenMode* pMode, const char* pID)
{
    *pMode = tZQScreenMode{};
    ReadDescriptor(*pMode, kDefaultMode);
    const char* pName = pID != nullptr ? pID : ZQSys_GetRegString("vmode", kDefaultModeName);
    if (pName == nullptr)
        pName = kDefaultModeName;
    const char* pText = ZQSys_GetRegString(pName, nullptr);
    if (pText == nullptr)
    {
        // The mode still holds the built-in defaults when this returns false.
        ZQASSERT(false, "Video mode not found in ZQScreen_GetModeDescrip");
        return false;
    }
    return ReadDescriptor(*pMode, pText);
}
