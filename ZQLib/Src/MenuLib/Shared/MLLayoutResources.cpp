// The layout's top-level tags other than controls: styles and animations (handed to their own readers), assets,
// fonts, nested screen loads with the load percentages, event functions and the screen's settings.
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The attribute table as the style and animation readers take it.
struct tAttrTable
{
    // Takes at most MAXATTRS pairs from the tag the reader stands on. Attributes beyond that are
    // left out without a report, so the arrays in this struct can not overrun.
    explicit tAttrTable(tMLXML* pXML)
        : m_Count(pXML->GetNumAttributes() < static_cast<long>(tMLAttrList::MAXATTRS)
                      ? pXML->GetNumAttributes()
                      : static_cast<long>(tMLAttrList::MAXATTRS))
    {
        for (long i = 0; i < m_Count; ++i)
            m_Pairs[i] = {pXML->GetAttributeName(i), pXML->GetAttributeValue(i)};
    }
    tMLAttrPair m_Pairs[tMLAttrList::MAXATTRS];
    // Only the first m_Count entries of m_Pairs are set; the rest hold nothing usable.
    long m_Count;
};

// Reads a tag's body up to its close; every token in it is reported with pMessage (when given).
void ReadEmptyBody(tMLXML* pXML, const char* pTag, const char* pMessage)
{
    // Text and nested tags go through the same report. The loop ends only at the tag's own close
    // or at the end of the layout text.
    for (;;)
    {
        char* contents = nullptr;
        char* tag = pXML->Parse(&contents, pTag);
        // A null tag by itself is loose text, not the end, so AtEnd is asked as well. Without that
        // test a layout cut short would keep this loop turning for ever.
        if (tag == tMLXML::CloseTag() || (tag == nullptr && pXML->AtEnd()))
            return;
        ZQASSERTF(pMessage == nullptr, ("%s on line %ld of %s", pMessage, pXML->GetLineNumber(), pXML->GetPath()));
        if (tag != nullptr)
        {
            // The nested tag's own body goes with it.
            long depth = 1;
            // Counts opens and closes until the nested tag's own close has been taken. For a tag a
            // holding a tag b, depth goes 1, 2, 1, 0. Stopping earlier would let a nested close
            // pass for the close of the tag this function was called for.
            while (depth > 0)
            {
                char* c = nullptr;
                char* t = pXML->Parse(&c, "all");
                if (t == tMLXML::CloseTag())
                    --depth;
                else if (t != nullptr)
                    ++depth;
                else if (pXML->AtEnd())
                    return;
            }
        }
    }
}

// Gives the text that replaces "%s" in a localised asset name. Only English looks at the locality
// as well. A language without a case falls back to "enGB" and not to null, so LocalisedFileName
// has a code to work with for every language.
const char* LanguageCode()
{
    switch (ZQSys_GetLanguage())
    {
    case ZQSYS_GERMAN:
        return "de";
    case ZQSYS_FRENCH:
        return "fr";
    case ZQSYS_SPANISH:
        return "es";
    case ZQSYS_ITALIAN:
        return "it";
    case ZQSYS_ENGLISH:
        return ZQSys_GetLocality() == ZQSYS_US ? "enUS" : "enGB";
    default:
        return "enGB";
    }
}

// Writes *pValue only on success, so a caller's earlier value survives a missing or unreadable
// attribute. sscanf stops at the first character that does not fit: "50%" reads as 50, while
// "half" is refused.
bool ReadInt(const char* pText, long* pValue)
{
    int v = 0;
    if (pText == nullptr || std::sscanf(pText, "%d", &v) != 1)
        return false;
    *pValue = v;
    return true;
}
} // namespace

// Builds the name from three copied pieces: the text before "%s", the code, and the text after it.
// "Text_%s.zqa" with "de" has a head of 5, a code of 2 and a tail of 4, so it needs 12 bytes with
// the terminator and becomes "Text_de.zqa".
bool tMLXML::LocalisedFileName(const char* pFormat, const char* pCode, char* pOut, long Size)
{
    if (pFormat == nullptr || pCode == nullptr || pOut == nullptr || Size < 1)
        return false;
    // Emptied before the format is checked, so a refused format or a name too long leaves an empty
    // string and not old contents.
    pOut[0] = '\0';
    const char* pMark = std::strchr(pFormat, '%');
    // Refuses a format without "%", with "%" before anything but 's', or with a second "%" later
    // on; "%%" therefore fails too. The order matters: pMark + 2 is looked at only once pMark[1]
    // is known to be 's' and not the terminator.
    if (pMark == nullptr || pMark[1] != 's' || std::strchr(pMark + 2, '%') != nullptr)
        return false;
    const size_t head = static_cast<size_t>(pMark - pFormat);
    const size_t code = std::strlen(pCode);
    const size_t tail = std::strlen(pMark + 2);
    // The 1 is for the terminator. A name that does not fit is refused whole, since a cut name
    // could point at another file.
    if (head + code + tail + 1 > static_cast<size_t>(Size))
        return false;
    std::memcpy(pOut, pFormat, head);
    std::memcpy(pOut + head, pCode, code);
    // The extra byte copied with the tail is its terminator, which ends the whole name.
    std::memcpy(pOut + head + code, pMark + 2, tail + 1);
    return true;
}

// ---- styles and animations ---------------------------------------------------------------------------------

void tMLXML::ParseStyleTag(char* /*pContents*/)
{
    // Animations the style names may be defined further on: they are made ahead, with placeholders.
    for (const char* name : {"Anim", "HighlightAnim", "CheckedAnim"})
        if (const char* anim = FindAttribute(name))
            FindAnim(anim);
    // Taken before the loop below, where ReadAttributes moves the reader on to the attributes of
    // the nested tags.
    tAttrTable table(this);
    tMLAttrList attrs(table.m_Pairs, static_cast<size_t>(table.m_Count), GetPath(), GetLineNumber());
    bool redefined = false;
    tMLStyle* pStyle = tMLStyle::ParseXML(attrs, &redefined);
    // The style is defined now, so its record must go or ReportPlaceHolders would still report it
    // as not found. Only the record is removed; the style's references are left alone.
    if (pStyle != nullptr)
        ReleasePlaceHolder(pStyle);
    for (;;)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "Style");
        if (tag == CloseTag())
            break;
        if (tag == nullptr)
        {
            // Text that ends before the style is closed leaves the loop here; loose text inside
            // the tag is reported and passed over.
            if (AtEnd())
                break;
            MLREPORTF(false, ("7@QJ;<style> tag '%s' should not contain any data other than tags on line %ld of %s",
                              pStyle ? pStyle->GetName() : "", GetLineNumber(), GetPath()));
            continue;
        }
        // The name is copied out before ReadAttributes runs, because the report and ReadEmptyBody
        // further down still need it.
        char name[NAMESIZE];
        std::snprintf(name, sizeof name, "%s", tag);
        ReadAttributes(&contents);
        MLREPORTF(
            strcasecmp(name, "state") == 0,
            ("7@QJ;<style> tag '%s' can only contain state tags on line %ld of %s", name, GetLineNumber(), GetPath()));
        tAttrTable state(this);
        tMLAttrList stateAttrs(state.m_Pairs, static_cast<size_t>(state.m_Count), GetPath(), GetLineNumber());
        // When no style could be made the nested tags are still read to their ends, so that the
        // parser stands behind the style's close for whatever comes next.
        if (pStyle != nullptr)
            pStyle->ParseXMLState(stateAttrs, false);
        ReadEmptyBody(this, name, "7@QJ;<state> tag should not contain anything");
    }
    if (pStyle != nullptr)
    {
        // Controls that already use a redefined style are brought up to date from the asset root
        // down. This waits until all states have been read, or they would be given a half-read
        // style.
        if (redefined)
            pStyle->UpdateControlsUsingStyle(tZQAssetPool::GetRoot());
        // Gives back the reference ParseXML returned; it has to come last because the style is
        // used up to here.
        pStyle->Release();
    }
}

// An animation gets here by one of two routes. If FindAnim made it ahead of time, that same object
// is filled in, so pointers already handed out stay good. Otherwise ParseXML makes it from the
// attributes. Both routes then share the key loop and EndParse.
void tMLXML::ParseAnimTag(char* /*pContents*/)
{
    tAttrTable table(this);
    tMLAttrList attrs(table.m_Pairs, static_cast<size_t>(table.m_Count), GetPath(), GetLineNumber());
    tMLAnim* pAnim = nullptr;
    // ParseXML hands over an animation whose one reference is its group's; a look-up's reference is ours.
    bool ownReference = false;
    const char* id = FindAttribute("Id");
    tMLAnim* pAhead = id != nullptr ? tMLAnim::Find(id, false) : nullptr;
    // ReleasePlaceHolder is test and removal in one: it returns true only if the animation was
    // waiting for its definition, and from then on it is no longer reported as missing.
    if (pAhead != nullptr && ReleasePlaceHolder(pAhead))
    {
        // Made empty by a reference before this definition: filled here.
        pAnim = pAhead;
        ownReference = true;
        pAnim->SetPart(tMLAnim::ANIMPART_ClipChildren, tMLAttrList::IsTrue(attrs.Find("ClipChildren")));
        pAnim->SetPart(tMLAnim::ANIMPART_ClipBox, tMLAttrList::IsTrue(attrs.Find("ClipBox")));
        pAnim->SetPart(tMLAnim::ANIMPART_Children, tMLAttrList::IsTrue(attrs.Find("Children")));
        pAnim->SetAllwaysPlay(tMLAttrList::IsTrue(attrs.Find("AllwaysPlay")));
        // Only the low byte is kept: a Loop of 256 becomes 0, and -1 becomes 255.
        if (const char* loop = attrs.Find("Loop"))
            pAnim->SetLoop(static_cast<uint8_t>(tMLAttrList::ToInt(loop, 255) & 0xFF));
    }
    else
    {
        // The name exists but is not waiting for a definition, so the look-up's reference goes
        // back before ParseXML deals with the repeated Id.
        if (pAhead != nullptr)
            pAhead->Release();
        pAnim = tMLAnim::ParseXML(attrs);
    }
    for (;;)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "Anim");
        if (tag == CloseTag() || (tag == nullptr && AtEnd()))
            break;
        if (tag == nullptr)
            continue;
        char name[NAMESIZE];
        std::snprintf(name, sizeof name, "%s", tag);
        ReadAttributes(&contents);
        MLREPORTF(
            strcasecmp(name, "AnimKey") == 0,
            ("7@QJ;<Anim> tag '%s' can only contain AnimKey tags on line %ld of %s", name, GetLineNumber(), GetPath()));
        ParseAnimKeyTag(contents, pAnim);
        ReadEmptyBody(this, name, "7@QJ;<AnimKey> tag should not contain anything");
    }
    if (pAnim != nullptr)
    {
        // Runs once all keys are in, on both routes, and before our own reference is given up.
        pAnim->EndParse(attrs);
        if (ownReference)
            pAnim->Release();
    }
}

// Reads the attributes the reader holds at this moment, so the caller must have called
// ReadAttributes for this tag first. With a null pAnim the key is dropped, and the caller still
// reads the tag's body.
void tMLXML::ParseAnimKeyTag(char* /*pContents*/, tMLAnim* pAnim)
{
    tAttrTable table(this);
    tMLAttrList attrs(table.m_Pairs, static_cast<size_t>(table.m_Count), GetPath(), GetLineNumber());
    if (pAnim != nullptr)
        pAnim->ParseKeyXML(attrs);
}

// ---- resources -----------------------------------------------------------------------------------------------

void tMLXML::ParseLoadAssetTag(char* /*pContents*/)
{
    // The percentage is passed on unchanged: asset tags do not advance it, ParseLoadScreenTag
    // does. The call gives the callback a turn before each asset.
    if (m_pPollLoadFn)
        m_pPollLoadFn(m_PercentLoaded, m_pLoadFnData);
    const char* file = FindAttribute("File");
    const char* group = FindAttribute("Group");
    const char* group2 = FindAttribute("Group2");
    // The presence of the attribute decides, not its value.
    const bool localised = FindAttribute("IsLocalisedAsset") != nullptr;
    char name[512];
    bool usable = file != nullptr;
    MLREPORTF(usable,
              ("7@QJ;loadasset tag must contain a File attribute on line %ld of %s", GetLineNumber(), GetPath()));
    if (usable && localised)
    {
        // The layout's text is never a format: its one "%s" is replaced as text.
        usable = LocalisedFileName(file, LanguageCode(), name, sizeof name);
        MLREPORTF(usable, ("7@QJ;loadasset File '%s' must hold exactly one %%s and no other %% (and fit 511 "
                           "characters) on line %ld of %s",
                           file, GetLineNumber(), GetPath()));
    }
    else if (usable)
    {
        // Strictly less, so that 511 characters and the terminator fill the 512 bytes exactly.
        usable = std::strlen(file) < sizeof name;
        MLREPORTF(usable,
                  ("7@QJ;loadasset File longer than 511 characters on line %ld of %s", GetLineNumber(), GetPath()));
        if (usable)
            std::snprintf(name, sizeof name, "%s", file);
    }
    char label[NAMESIZE];
    std::snprintf(label, sizeof label, "LoadAsset");
    // Read even when the File is unusable, so that the early return below leaves the parser behind
    // this tag's close.
    ReadEmptyBody(this, label, "5@QJ;loadasset tag should not contain any data or tags");
    if (!usable)
        return;
    // Saved before Group is applied and put back at the end of both routes below, so a Group
    // attribute affects this one asset and not the tags that follow.
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetGroup* pGroup2 = group2 != nullptr ? tZQAssetPool::CreateGroup(group2, false) : nullptr;
    if (group != nullptr)
        tZQAssetPool::CreateGroup(group, true);
    tLoadingManager* pManager = tLoadingManager::Get();
    if (pManager != nullptr && pManager->IsLoadingThread())
    {
        // A layout read by the loading thread queues its assets behind itself.
        if (tLMFile* pRequest = pManager->LoadFile(name, tZQAssetPool::GetCurrentGroup(), pGroup2, nullptr, nullptr))
            pRequest->DecRef();
    }
    else
    {
        // Group2 serves as the secondary search group only while this one Load runs. The earlier
        // one is put back straight after it, and is left alone when there is no Group2.
        tZQAssetGroup* pPreviousSecondary = tZQAssetPool::GetSecondarySearchGroup();
        if (pGroup2 != nullptr)
            tZQAssetPool::SetSecondarySearchGroup(pGroup2);
        tZQAssetPool::Load(name, nullptr, true);
        if (pGroup2 != nullptr)
            tZQAssetPool::SetSecondarySearchGroup(pPreviousSecondary);
    }
    tZQAssetPool::SetGroup(pPrevious);
}

void tMLXML::ParseSetNumFontsTag(char* /*pContents*/)
{
    const char* sizes = FindAttribute("Sizes");
    const char* styles = FindAttribute("Styles");
    MLREPORTF(sizes && styles, ("7@QJ;setnumfonts tag must contain a sizes and styles attribute on line %ld of %s",
                                GetLineNumber(), GetPath()));
    // A missing attribute counts as 0, which passes the range check below. It is the separate test
    // of both pointers that keeps the font table from being set to nothing.
    const long numSizes = sizes ? ToSInt32(sizes) : 0;
    const long numStyles = styles ? ToSInt32(styles) : 0;
    // The table is claimed whole: a count from the layout must not ask for gigabytes.
    const bool fits = numSizes >= 0 && numSizes <= MAXFONTTABLESIDE && numStyles >= 0 && numStyles <= MAXFONTTABLESIDE;
    MLREPORTF(fits, ("7@QJ;setnumfonts Sizes %ld and Styles %ld must each be 0 to %ld on line %ld of %s; the font "
                     "table is left as it was",
                     numSizes, numStyles, MAXFONTTABLESIDE, GetLineNumber(), GetPath()));
    // With m_IgnoreAssets set the tag is still checked and its body read; only the change to the
    // font table is left out.
    if (sizes && styles && fits && !m_IgnoreAssets)
        tMLStyle::SetNumFonts(numSizes, numStyles);
    ReadEmptyBody(this, "SetNumFonts", "5@QJ;setnumfonts tag should not contain any data or tags");
}

void tMLXML::ParseLoadFontTag(char* /*pContents*/)
{
    const char* file = FindAttribute("File");
    const char* size = FindAttribute("Size");
    const char* style = FindAttribute("Style");
    const char* xScale = FindAttribute("XScale");
    const char* yScale = FindAttribute("YScale");
    const char* italic = FindAttribute("Italic");
    MLREPORTF(file && size && style, ("7@QJ;loadfont tag must contain a File, size and style attribute on line %ld "
                                      "of %s",
                                      GetLineNumber(), GetPath()));
    // The three optional attributes have neutral defaults: a scale of 1 each way and an italic of
    // 0. The required ones have none, so a tag lacking File, Size or Style loads nothing.
    if (file && size && style && !m_IgnoreAssets)
        tMLStyle::LoadFont(ToSInt32(size), ToSInt32(style), file, xScale ? ToFloat(xScale) : 1.0f,
                           yScale ? ToFloat(yScale) : 1.0f, italic ? ToFloat(italic) : 0.0f);
    ReadEmptyBody(this, "LoadFont", "5@QJ;loadfont tag should not contain any data or tags");
}

// Does two separate jobs: it moves the load percentage on, and it may load another screen. The
// first is done even when Platforms or a missing Screen attribute stops the second.
void tMLXML::ParseLoadScreenTag(char* /*pContents*/)
{
    const char* screen = FindAttribute("Screen");
    const char* platforms = FindAttribute("Platforms");
    long value = 0;
    // The limits are read before Percent, so a tag carrying all three has its Percent placed
    // between its own new limits. A limit that is missing or not a number keeps its earlier value.
    if (ReadInt(FindAttribute("MaxLoadPercent"), &value))
        m_MaxLoadPercent = value;
    if (ReadInt(FindAttribute("MinLoadPercent"), &value))
        m_MinLoadPercent = value;
    long percent = -1;
    if (ReadInt(FindAttribute("Percent"), &percent))
    {
        // Percent is a share of the span between the limits: with 20, 80 and a Percent of 50 this
        // gives 20 + 60 * 50 / 100 = 50. The multiplication has to come first, as 50 / 100 in
        // whole numbers is 0.
        m_PercentLoaded = m_MinLoadPercent + (m_MaxLoadPercent - m_MinLoadPercent) * percent / 100;
        if (m_pPollLoadFn)
            m_pPollLoadFn(m_PercentLoaded, m_pLoadFnData);
    }
    MLREPORTF(screen,
              ("7@QJ;loadscreen tag must contain a Screen attribute on line %ld of %s", GetLineNumber(), GetPath()));
    bool load = screen != nullptr;
    if (load && platforms != nullptr)
    {
        // Either kind of slash may separate the path, and the last one of both kinds counts.
        // Platforms is read as the path of a variable if it has a slash and FindVar finds it, and
        // otherwise as plain text.
        const char* slash = std::strrchr(platforms, '/');
        const char* back = std::strrchr(platforms, '\\');
        if (back != nullptr && (slash == nullptr || back > slash))
            slash = back;
        tMLDS* pStore = nullptr;
        tZQVars::tVar* pVar = nullptr;
        if (slash != nullptr && tMLBaseControl::FindVar(platforms, &pStore, &pVar) != nullptr)
        {
            // Any value but 0 lets the screen load. The value is read while the reference to
            // pStore is still held, and Release follows.
            load = pVar->GetInteger(pStore->GetValues()) != 0;
            pStore->Release();
        }
        else
        {
            char upTo[256];
            // Only the text before the last slash is searched for "WII", or all of it if there is
            // no slash. "WII/menu" gives n = 3 and loads; "menu/WII" gives n = 4, leaving "menu",
            // and does not.
            const size_t n = slash != nullptr ? static_cast<size_t>(slash - platforms) : std::strlen(platforms);
            std::snprintf(upTo, sizeof upTo, "%.*s", static_cast<int>(n < sizeof upTo ? n : sizeof upTo - 1),
                          platforms);
            load = std::strstr(upTo, "WII") != nullptr;
        }
    }
    char name[NAMESIZE * 4] = {};
    if (screen != nullptr)
        std::snprintf(name, sizeof name, "%s", screen);
    // This tag is finished before the nested screen is loaded, so the parser already stands behind
    // it when Load begins.
    ReadEmptyBody(this, "LoadScreen", "5@QJ;loadscreen tag should not contain any data or tags");
    if (load)
    {
        // The nested layout may leave another group current. Putting this one back afterwards
        // keeps the rest of this layout's assets in their own group.
        tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
        // A screen that is found comes with a reference, and every branch below that has pExisting
        // must release it.
        tMLScreen* pExisting = tMLScreen::Find(name, false);
        // Each nested screen is read from inside the reading of the one before it. The limit keeps
        // a long chain of screens from using up the stack.
        if (GetScreenNesting() >= MAXSCREENNESTING)
        {
            MLREPORTF(false, ("6@QJ;Screens loaded inside one another deeper than %ld at line %ld of %s; '%s' is not "
                              "loaded",
                              MAXSCREENNESTING, GetLineNumber(), GetPath(), name));
            if (pExisting != nullptr)
                pExisting->Release();
        }
        else if (IsScreenLoading(pExisting, name) || (pExisting != nullptr && pExisting->IsLoaded()))
        {
            // Loading it again would throw away the tree the first load built (or is building now).
            MLREPORTF(false, ("6@QJ;Screen '%s' is loaded twice (line %ld of %s); the second is ignored", name,
                              GetLineNumber(), GetPath()));
            if (pExisting != nullptr)
                pExisting->Release();
        }
        else if (pExisting != nullptr)
        {
            // Named before (a select function that goes to it) but not read yet.
            pExisting->Load(false);
            // Released only after Load, so that our reference holds the screen while its layout is
            // being read.
            pExisting->Release();
        }
        else if (tMLScreen* pScreen = tMLScreen::Find(name, true))
        {
            // The reference of the creating look-up stays with the screen's group, as a registered screen's does.
            pScreen->Load(false);
        }
        tZQAssetPool::SetGroup(pPrevious);
    }
}

void tMLXML::ParseLinkFnTag(char* /*pContents*/)
{
    const char* event = FindAttribute("Event");
    const char* function = FindAttribute("Function");
    MLREPORTF(event, ("5@QJ;linkfn tag must contain an Event attribute on line %ld of %s", GetLineNumber(), GetPath()));
    MLREPORTF(function,
              ("5@QJ;linkfn tag must contain a Function attribute on line %ld of %s", GetLineNumber(), GetPath()));
    // Used only as an argument of reports, hence maybe_unused.
    [[maybe_unused]] const long line = GetLineNumber();
    char path[PATHSIZE];
    std::snprintf(path, sizeof path, "%s", GetPath());
    if (event != nullptr && function != nullptr)
    {
        long e = 0;
        // A linear search that ignores case and steps over events without a name. If nothing
        // matches, e ends at EVENT_NUMEVENTS, which the branch below takes as an unknown event.
        while (e < tMenuLib::EVENT_NUMEVENTS &&
               (tMenuLib::s_pEventNames[e] == nullptr || strcasecmp(tMenuLib::s_pEventNames[e], event) != 0))
            ++e;
        if (m_pScreen == nullptr)
            MLREPORTF(false, ("1@QJ;LinkFn tried to link function when no screen is currently being defined on line "
                              "%ld of %s",
                              line, path));
        else if (e >= tMenuLib::EVENT_NUMEVENTS)
            MLREPORTF(false, ("1@QJ;LinkFn tried to link function to an unknown event (%s) on line %ld of %s.", event,
                              line, path));
        else if (tMLScreenEventFn* pFn = tMLScreenEventFn::Find(function, true))
        {
            const tMenuLib::tEvents ev = static_cast<tMenuLib::tEvents>(e);
            // The screen's link holds the reference the look-up gave.
            tMLScreenEventFn* pOld = m_pScreen->GetScreenEvent(ev);
            MLREPORTF(pOld == nullptr || pOld == pFn,
                      ("1@QJ;%s fn already linked to screen %s on line %ld of %s. (New link will override it)",
                       tMenuLib::s_pEventNames[e], m_pScreen->GetName(), line, path));
            // The new link is set before the old reference goes. Linking the same function twice
            // also works out: the look-up added one reference and the release takes one away, so
            // the link still holds exactly one.
            m_pScreen->SetScreenEvent(ev, pFn);
            if (pOld != nullptr)
                pOld->Release();
        }
        else
            MLREPORTF(false, ("1@QJ;LinkFn tried to link function '%s' which could not be found on line %ld of %s",
                              function, line, path));
    }
    ReadEmptyBody(this, "LinkFn", "5@QJ;linkfn tag should not contain any data or tags");
}

// Changes only the settings whose attributes are present; the screen keeps the rest. With no
// current screen the attributes are passed over and only the body is read.
void tMLXML::ParseSettingsTag(char* /*pContents*/)
{
    tMLScreen* pScreen = m_pScreen;
    if (pScreen != nullptr)
    {
        // Starts from the screen's present switches, so an absent attribute keeps its bit. With 1
        // and 4 set the value is 5; WrapHighlightVertically true makes it 7, and
        // DontClearHighlightHistoryOnGoto false then makes it 6.
        uint32_t flags = (pScreen->GetDontClearHighlightHistoryOnGoto() ? 1u : 0u) |
                         (pScreen->GetWrapHighlightVertically() ? 2u : 0u) |
                         (pScreen->GetWrapHighlightHorizontally() ? 4u : 0u);
        const struct
        {
            const char* pName;
            // Must agree with the bits given to the three getters above, or one switch would
            // change another.
            uint32_t Bit;
        } switches[] = {
            {"DontClearHighlightHistoryOnGoto", 1}, {"WrapHighlightVertically", 2}, {"WrapHighlightHorizontally", 4}};
        for (const auto& s : switches)
            if (const char* v = FindAttribute(s.pName))
                flags = tMLAttrList::IsTrue(v) ? flags | s.Bit : flags & ~s.Bit;
        pScreen->SetScreenFlags(flags);
        if (const char* v = FindAttribute("Leave"))
        {
            // The position in this list is cast straight to tLeaveScreen, so the order must stay
            // that of the enumeration. A word not in the list changes nothing.
            static const char* const s_Leave[] = {"Keep", "Remove", "GoTo", "Prev"};
            for (long i = 0; i < 4; ++i)
                if (strcasecmp(v, s_Leave[i]) == 0)
                    pScreen->SetLeaveOption(static_cast<tMLScreen::tLeaveScreen>(i));
        }
        if (const char* v = FindAttribute("Insert"))
        {
            if (strcasecmp(v, "First") == 0)
                pScreen->SetInsertPosition(tMLScreen::INSERT_FIRST);
            else if (strcasecmp(v, "Last") == 0)
                pScreen->SetInsertPosition(tMLScreen::INSERT_LAST);
        }
        if (const char* v = FindAttribute("ResetToolTipParentText"))
            pScreen->SetResetToolTipParentText(v);
        if (const char* v = FindAttribute("ResetToolTip"))
            pScreen->SetResetToolTip(v);
        if (const char* v = FindAttribute("SetScreenSize"))
            pScreen->SetSetScreenSize(tMLAttrList::IsTrue(v));
        // Numbers apply only when they read as one.
        const struct
        {
            const char* pName;
            void (tMLScreen::*Set)(float);
        } numbers[] = {{"MinCamDist", &tMLScreen::SetMinCameraDist}, {"MaxCamDist", &tMLScreen::SetMaxCameraDist},
                       {"DefCamDist", &tMLScreen::SetDefCameraDist}, {"DefCamAngle", &tMLScreen::SetDefCameraAngle},
                       {"DefCamX", &tMLScreen::SetDefCameraX},       {"DefCamY", &tMLScreen::SetDefCameraY},
                       {"Scale", &tMLScreen::SetScale}};
        // Each setter is called through its member pointer, and only if sscanf finds a number:
        // "2.5" is applied, "wide" leaves the screen's value as it was.
        for (const auto& n : numbers)
            if (const char* v = FindAttribute(n.pName))
                if (float f = 0.0f; std::sscanf(v, "%f", &f) == 1)
                    (pScreen->*n.Set)(f);
        if (const char* v = FindAttribute("LockCamera"))
            pScreen->SetLockCamera(tMLAttrList::IsTrue(v));
        if (const char* v = FindAttribute("ScreenSpace"))
        {
            // "true" stands for a value of 1000 and a number stands for itself. Other words,
            // "false" among them, are neither and leave the setting alone.
            float f = 0.0f;
            if (strcasecmp(v, "true") == 0)
                pScreen->SetScreenSpace(1000.0f);
            else if (std::sscanf(v, "%f", &f) == 1)
                pScreen->SetScreenSpace(f);
        }
    }
    for (;;)
    {
        char* contents = nullptr;
        char* tag = Parse(&contents, "Settings");
        if (tag == CloseTag() || (tag == nullptr && AtEnd()))
            break;
        if (tag != nullptr)
        {
            MLREPORTF(false,
                      ("7@QJ;<Settings> tag can not contain tags on line %ld of %s", GetLineNumber(), GetPath()));
            // Takes the nested tag's body along, so that its close is not mistaken for the close
            // of Settings. Loose text is passed over without a report.
            SkipBody();
        }
    }
}
