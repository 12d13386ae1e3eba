/*
 * Reads the <MenuLib> tag of a layout, passing each tag in its body to the parser for that tag,
 * and can write a finished control tree out as text. ParseMenuLibTag sets m_pBodyParent for the
 * time it reads a body, and ParseOtherTag uses it as the parent for control tags met elsewhere.
 * Tags that nobody knows are reported and skipped, so one bad tag does not stop the load.
 * MLLayout_Install must run before screens can load layouts through tMLLayoutLoader.
 */
#include "MenuLib/MLLayout.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

void tMLLayout::ParseMenuLibTag(char* /*pContents*/, tMLBaseControl* pParent)
{
    if (const char* grid = FindAttribute("GridSize"))
        tMenuLib::SetGridSize(ToSInt32(grid));
    if (const char* grid = FindAttribute("GridOnOff"))
        tMenuLib::SetGridOnOff(strcasecmp(grid, "true") == 0);
    if (const char* version = FindAttribute("Version"))
        if (GetTextFile() != nullptr)
            GetTextFile()->m_Version = ToSInt32(version);
    // Saved and put back at the end, so that a body read inside another one leaves the outer
    // parent in place.
    tMLBaseControl* const savedParent = m_pBodyParent;
    m_pBodyParent = pParent;
    for (;;)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "Menulib");
        // The closing tag is known by its pointer, not by its text.
        if (tag == CloseTag())
            break;
        // Null means either the end of the input or loose text between tags. Loose text is
        // reported and reading goes on.
        if (tag == nullptr)
        {
            if (AtEnd())
                break;
            MLREPORTF(false, ("1@QJ;<MenuLib> tag should not contain any data other than style, loadasset or control "
                              "tags on line %ld of %s",
                              GetLineNumber(), GetPath()));
            continue;
        }
        char name[NAMESIZE];
        // The name is copied before the attributes are read, and the copy serves the comparisons
        // and the report. A longer name is cut to fit.
        std::snprintf(name, sizeof name, "%s", tag);
        ReadAttributes(&contents);
        if (strcasecmp(name, "settings") == 0)
            ParseSettingsTag(contents);
        else if (strcasecmp(name, "style") == 0)
            ParseStyleTag(contents);
        else if (strcasecmp(name, "anim") == 0)
            ParseAnimTag(contents);
        else if (strcasecmp(name, "loadasset") == 0)
            ParseLoadAssetTag(contents);
        else if (strcasecmp(name, "loadfont") == 0)
            ParseLoadFontTag(contents);
        else if (strcasecmp(name, "setnumfonts") == 0)
            ParseSetNumFontsTag(contents);
        else if (strcasecmp(name, "loadscreen") == 0)
            ParseLoadScreenTag(contents);
        else if (strcasecmp(name, "linkfn") == 0)
            ParseLinkFnTag(contents);
        else if (!ParseTagForControls(name, contents, pParent))
        {
            MLREPORTF(false, ("1@QJ;Unknown Tag '%s' on line %ld of %s", name, GetLineNumber(), GetPath()));
            // Passes over the unknown tag's body, so that its inner tags are not taken for tags of
            // this one.
            SkipBody();
        }
    }
    m_pBodyParent = savedParent;
}

// Tries the tag as a control under the parent of the body being read.
void tMLLayout::ParseOtherTag(const char* pTag, char* pContents)
{
    char name[NAMESIZE];
    std::snprintf(name, sizeof name, "%s", pTag);
    if (!ParseTagForControls(name, pContents, m_pBodyParent))
    {
        MLREPORTF(false, ("1@QJ;%s tag not supported inside a control at line %ld of %s. The %s will have been "
                          "ignored!",
                          name, GetLineNumber(), GetPath(), name));
        SkipBody();
    }
}

bool tMLLayoutLoader::Load(const char* pPath, bool Flag, tMLBaseControl* pParent, tMLScreen* pScreen)
{
    tMLLayout reader;
    const bool read = reader.Load(pPath, Flag, pParent, pScreen);
    // Placeholders are not reported while a screen is still loading, so a load made from within a
    // screen's load leaves them out.
    if (tMLXML::GetCurrentLoadingScreen() == nullptr)
        tMLXML::ReportPlaceHolders();
    return read;
}

void tMLLayoutLoader::ReleaseCache()
{
    tMLXML::ReleaseCache();
}

void MLLayout_Install()
{
    // Static because the screen class is handed its address and uses it after this function
    // returns. A second call installs the same object.
    static tMLLayoutLoader s_Loader;
    tMLScreen::SetLayoutReader(&s_Loader);
}

namespace
{
// Appends formatted text to a fixed buffer and keeps it terminated. m_p stands on the terminator
// and m_Left counts the bytes from there, the terminator included.
struct tWriter
{
    char* m_p;
    long m_Left;
    void Put(const char* pFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_Left <= 1)
            return;
        va_list args;
        va_start(args, pFormat);
        const int n = std::vsnprintf(m_p, static_cast<size_t>(m_Left), pFormat, args);
        va_end(args);
        if (n < 0)
            return;
        // vsnprintf returns the length it wanted, which may be more than it wrote. With 10 bytes
        // left and 25 wanted, 9 are used and 1 stays for the terminator, after which Put adds
        // nothing more.
        const long used = n < m_Left ? n : m_Left - 1;
        m_p += used;
        m_Left -= used;
    }
};

// Writes one line for the control, then its children in order, each level two spaces further in.
// Values at their defaults are left out.
void Dump(const tMLBaseControl* p, long Depth, tWriter& w)
{
    if (p == nullptr)
        return;
    // Indexed by the control type, so the order must match the type numbers 0 to 16; other types
    // are shown as "?".
    static const char* const s_Kinds[] = {"base",      "control3", "box",    "button",       "text", "table",
                                          "tr",        "td",       "tab",    "tabcontainer", "menu", "menuitem",
                                          "seperator", "hooks",    "slider", "video",        "none"};
    {
        const long kind = p->GetCtrlType();
        w.Put("%*s%s %s", static_cast<int>(Depth * 2), "", kind >= 0 && kind <= 16 ? s_Kinds[kind] : "?", p->GetName());
        if (p->GetStyle() != nullptr)
            w.Put(" style=%s", p->GetStyle()->GetName());
        if (p->GetRelativeX() != 0 || p->GetRelativeY() != 0)
            w.Put(" pos=%d,%d", p->GetRelativeX(), p->GetRelativeY());
        if (p->GetInitialWidth() != -1)
            w.Put(" w=%d", p->GetInitialWidth());
        if (p->GetInitialHeight() != -1)
            w.Put(" h=%d", p->GetInitialHeight());
        if (p->GetText() != nullptr)
            w.Put(" text=\"%s\"", p->GetText());
        if (p->GetSubText() != nullptr && p->GetSubText()[0] != '\0')
            w.Put(" sub=\"%s\"", p->GetSubText());
        // A bound variable is shown before a list of values; when both are set the list is not
        // mentioned.
        if (p->GetVariable() != nullptr)
            w.Put(" data=%s", p->GetVariable()->GetName());
        else if (p->GetValues() != nullptr)
            w.Put(" data=[rows]");
        if (p->GetDataType() != tMLBaseControl::NO_DATA_TYPE)
            w.Put(" type=%ld", p->GetDataType());
        if (p->GetSelectFn() != nullptr)
            w.Put(" fn=%s", p->GetSelectFn()->GetName());
        if (p->GetSelectFnParam() != 0)
            w.Put(" param=%d", p->GetSelectFnParam());
        if (p->GetRadioGroup() != 0)
            w.Put(" radio=%d", p->GetRadioGroup());
        if (p->GetChecked())
            w.Put(" checked");
        if (p->GetDisabled())
            w.Put(" disabled");
        w.Put(" flags=%08x,%08x\n", p->GetFlags(), p->GetFlags2());
        for (const tMLBaseControl* c = p->GetChild(); c != nullptr; c = c->GetNext())
            Dump(c, Depth + 1, w);
    }
}
} // namespace

void MLLayout_DumpTree(const tMLBaseControl* pRoot, char* pOut, long Size)
{
    if (pOut == nullptr || Size < 1)
        return;
    // Set first, so that a null root still gives the caller an empty string.
    pOut[0] = '\0';
    tWriter w{pOut, Size};
    if (pRoot == nullptr)
        return;
    Dump(pRoot, 0, w);
}
