// The whole layout reader over any bytes: a screen's layout read as the menu library reads it, with the control
// tree, attributes and bindings, styles, animations, resource tags and nested screen loads. The input is cut at
// zero bytes into the screen's layout "Screens/fz.xml", a file "inc.xml" it may include and a second screen's
// layout "Screens/sub.xml" it may load (which may load the first again). Everything built is then released.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/MenuLib.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/ZQLib/MenuLib/MLStylePoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQFile_Initialise();
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tMLBaseControl::Initialise();
    tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
    tMLStyle::Initialise();
    tMenuLib::Get().SetTexelSize(1.0f);
    MLLayout_Install();
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
    // Texts that multiply themselves reach the budget within a few hundred kilobytes instead of megabytes.
    tMLXML::SetMaxExpandedBytes(256 * 1024);
}

std::string Part(const uint8_t* data, size_t size, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i)
    {
        const void* zero = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
        if (zero == nullptr)
            return std::string();
        start = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
    }
    const void* zero = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
    const size_t end = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    return std::string(reinterpret_cast<const char*>(data) + start, end - start);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Setup();
    const std::string screen = Part(data, size, 0);
    const std::string include = Part(data, size, 1);
    const std::string sub = Part(data, size, 2);
    tNamedMemoryFiles::Register("Screens/fz.xml", screen.data(), static_cast<long>(screen.size()));
    tNamedMemoryFiles::Register("inc.xml", include.data(), static_cast<long>(include.size()));
    tNamedMemoryFiles::Register("Screens/sub.xml", sub.data(), static_cast<long>(sub.size()));

    tZQAssetPool::CreateGroup("//Fuzz", true);
    if (tMLScreen* pScreen = tMLScreen::Find("fz", true))
        pScreen->Load(false);

    // Controls before the styles and stores they hold, screens before the functions their events name.
    UnlinkControls();
    ReleaseAllOfType(tMLBaseControl::TypeID());
    ReleaseAllOfType(tMLScreen::GetAssetType().GetID());
    ReleaseStylesAndEverythingElse();
    tMLScreen::ResetClassState();
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();
    tMLXML::ReportPlaceHolders();
    tMLXML::SetLoadPercentWindow(0, 100);
    tNamedMemoryFiles::Forget("Screens/fz.xml");
    tNamedMemoryFiles::Forget("inc.xml");
    tNamedMemoryFiles::Forget("Screens/sub.xml");
    return 0;
}
