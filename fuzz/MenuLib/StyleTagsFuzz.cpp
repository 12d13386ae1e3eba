// The <style>, <state>, <Anim> and <AnimKey> readers from any attribute lists: each input line is one tag, its first
// byte choosing the reader and the rest "name=value" pairs separated by ';'. What the tags built is then used as
// drawing would use it (colours and text styles of every state and a few sets beyond the style's, the animations
// at every time, the skins' bitmaps), so that a value that escaped the checks shows up under the sanitizers.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/ZQLib/MenuLib/MLStylePoolCleanUp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
volatile uint32_t s_Sink;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tMLStyle::Initialise();
    tMenuLib::Get().SetTexelSize(1.0f);
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void Use(tMLStyle* pStyle)
{
    for (long set = -1; set <= pStyle->GetNumSets() + 2; ++set)
        for (long state = 0; state < MLStates::NUMSTATES; ++state)
        {
            s_Sink = pStyle->GetBGColour(state, set, 0.5f, 0x808080FF, true);
            s_Sink = pStyle->GetZQFontStyle(state, set, 0xFFFFFFFF, 0.25f)->FGColour;
            for (int slot = 0; slot < tMLStyle::IMAGE_MAX; ++slot)
                if (tMLRectRender* pSkin = pStyle->GetImage(slot, set))
                    s_Sink = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pSkin->GetZQBitmap(state)));
        }
    tMLAnimTransition t;
    for (tMLAnim* pAnim : {pStyle->GetAnim(), pStyle->GetHighlightAnim(), pStyle->GetCheckedAnim()})
        for (long time = 0; pAnim != nullptr && time < 256; time += 17)
        {
            t.Init();
            pAnim->DoAnim(t, time, 0);
            s_Sink = t.m_Modulate;
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Setup();
    tZQAssetPool::CreateGroup("//Fuzz", true);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<tMLStyle*> styles;
    tMLStyle* pStyle = nullptr;
    tMLAnim* pAnim = nullptr;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // name=value pairs; the strings live until the line is read.
        std::vector<std::string> parts;
        for (size_t p = 1; p <= line.size();)
        {
            size_t q = line.find(';', p);
            if (q == std::string::npos)
                q = line.size();
            parts.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        std::vector<std::string> names, values;
        for (const std::string& part : parts)
        {
            const size_t eq = part.find('=');
            names.push_back(part.substr(0, eq));
            values.push_back(eq == std::string::npos ? std::string() : part.substr(eq + 1));
        }
        std::vector<tMLAttrPair> pairs;
        for (size_t i = 0; i < names.size() && i < tMLAttrList::MAXATTRS; ++i)
            pairs.push_back({names[i].c_str(), values[i].c_str()});
        const tMLAttrList attrs(pairs.data(), pairs.size(), "fuzz.xml", 1);
        switch (line[0] & 3)
        {
        case 0:
        {
            bool redefined = false;
            pStyle = tMLStyle::ParseXML(attrs, &redefined);
            if (pStyle != nullptr)
                styles.push_back(pStyle);
            break;
        }
        case 1:
            if (pStyle != nullptr)
                pStyle->ParseXMLState(attrs, false);
            break;
        case 2:
            pAnim = tMLAnim::ParseXML(attrs);
            if (pAnim != nullptr)
                pAnim->DecRef();
            break;
        case 3:
            if (pAnim != nullptr)
                pAnim->ParseKeyXML(attrs);
            break;
        }
    }
    for (tMLStyle* p : styles)
    {
        Use(p);
        p->DecRef();
    }
    ReleaseStylesAndEverythingElse();
    return 0;
}
