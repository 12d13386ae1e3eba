// The layout reader's text level over any bytes. The input up to its first zero byte is a screen's layout, the
// rest a file "inc.xml" that it may include (or include itself from); every tag's attributes are read and
// queried, defines, templates and includes act, and the safe encoding of the text is read back as a value.
#include "MenuLib/MLXMLText.h"

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
char s_Root[] = "/tmp/zqlayoutfuzz-XXXXXX";
std::string s_Screen, s_Include;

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

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = []
    {
        if (!mkdtemp(s_Root))
            return false;
        s_Screen = std::string(s_Root) + "/screen.xml";
        s_Include = std::string(s_Root) + "/inc.xml";
        DVDHost_SetDataRoot(s_Root);
        ZQFile_Initialise();
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        std::atexit(
            []
            {
                std::remove(s_Screen.c_str());
                std::remove(s_Include.c_str());
                rmdir(s_Root);
            });
        return true;
    }();
    if (!s_Ready)
        return 0;
    const uint8_t* split = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    const size_t screenSize = split ? static_cast<size_t>(split - data) : size;
    const size_t includeSize = split ? size - screenSize - 1 : 0;
    if (!Write(s_Screen, data, screenSize) || !Write(s_Include, split ? split + 1 : data, includeSize))
        return 0;
    DVDHost_RescanDataRoot();

    {
        tQueryingReader reader;
        reader.Load("screen.xml", false, nullptr, nullptr);
    }
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();

    const std::string text = screenSize ? std::string(reinterpret_cast<const char*>(data), screenSize) : std::string();
    (void)tMLXML::XMLSafeEncodeString(text.c_str());
    return 0;
}
