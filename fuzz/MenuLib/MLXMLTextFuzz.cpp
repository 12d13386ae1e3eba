// The layout reader's text level over any bytes. The input up to its first zero byte is a screen's layout, the
// rest a file "inc.xml" that it may include (or include itself from); every tag's attributes are read and
// queried, defines, templates and includes act, and the safe encoding of the text is taken.
#include "MenuLib/MLXMLText.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
class tQueryingReader : public tMLXML
{
  protected:
    void ParseOtherTag(const char* pTag, char* pContents) override
    {
        // Every attribute the way the tag parsers ask: by name, once consumed, then the rest reported.
        for (long i = 0; i < GetNumAttributes(); ++i)
            if (const char* name = GetAttributeName(i))
                (void)ToSInt32(FindAttribute(name));
        (void)FindAttribute("Id");
        CheckAttributesUsed(pTag);
        tMLXML::ParseOtherTag(pTag, pContents);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = []
    {
        ZQFile_Initialise();
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        // Texts that multiply themselves reach the budget within a few hundred kilobytes instead of megabytes.
        tMLXML::SetMaxExpandedBytes(256 * 1024);
        return true;
    }();
    (void)s_Ready;
    const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const std::string screen(reinterpret_cast<const char*>(data), split ? static_cast<size_t>(split - data) : size);
    const std::string include =
        split ? std::string(reinterpret_cast<const char*>(split + 1), size - static_cast<size_t>(split - data) - 1)
              : std::string();
    tNamedMemoryFiles::Register("screen.xml", screen.data(), static_cast<long>(screen.size()));
    tNamedMemoryFiles::Register("inc.xml", include.data(), static_cast<long>(include.size()));
    {
        tQueryingReader reader;
        reader.Load("screen.xml", false, nullptr, nullptr);
    }
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();
    tNamedMemoryFiles::Forget("screen.xml");
    tNamedMemoryFiles::Forget("inc.xml");
    (void)tMLXML::XMLSafeEncodeString(screen.c_str());
    return 0;
}
