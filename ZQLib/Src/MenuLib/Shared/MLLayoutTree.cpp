// The layout's control tree: the control-level tags, repeat, the base library's control tags, and the look-ups
// that let a control name a style or animation defined further on.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// A style or animation made ahead of its definition. The asset is only compared, never reached through: it may be
// gone by the time the placeholder is reported.
struct tPlaceHolder
{
    const void* m_pAsset;
    // Written when the name is first used, because the line and path of that use are no longer at
    // hand when the report is made.
    char m_Error[256];
    tPlaceHolder* m_pNext;
};
tPlaceHolder* s_pPlaceHolders = nullptr;

void AddPlaceHolder(const void* pAsset, const char* pError)
{
    // One record for each asset: later uses of the same undefined name keep the message of the
    // first.
    for (tPlaceHolder* p = s_pPlaceHolders; p; p = p->m_pNext)
        if (p->m_pAsset == pAsset)
            return;
    tPlaceHolder* p = new tPlaceHolder;
    p->m_pAsset = pAsset;
    std::snprintf(p->m_Error, sizeof p->m_Error, "%s", pError);
    p->m_pNext = s_pPlaceHolders;
    s_pPlaceHolders = p;
}
} // namespace

bool tMLXML::ReleasePlaceHolder(const void* pAsset)
{
    // Walks the links and not the records, so the head of the list is unlinked in the same way as
    // any other. Only the record is deleted; the asset and its references are not touched. The
    // result tells ParseAnimTag whether the animation was still waiting for its definition.
    for (tPlaceHolder** pp = &s_pPlaceHolders; *pp; pp = &(*pp)->m_pNext)
        if ((*pp)->m_pAsset == pAsset)
        {
            tPlaceHolder* p = *pp;
            *pp = p->m_pNext;
            delete p;
            return true;
        }
    return false;
}

// Whatever is still in the list was used but never defined. Each record is reported and freed, and
// the list is empty afterwards, so a second call returns 0.
long tMLXML::ReportPlaceHolders()
{
    long count = 0;
    while (s_pPlaceHolders)
    {
        tPlaceHolder* p = s_pPlaceHolders;
        s_pPlaceHolders = p->m_pNext;
        MLREPORTF(false, ("7@QJ;%s", p->m_Error));
        delete p;
        ++count;
    }
    return count;
}

// Returns the style under that name, making an empty one with a placeholder if there is none.
// Either way the caller gets a pointer without a reference of its own and must not release it. A
// null or empty name gives null.
tMLStyle* tMLXML::GetPlaceHolderStyle(const char* pName)
{
    if (pName == nullptr || *pName == '\0')
        return nullptr;
    if (tMLStyle* pStyle = tMLStyle::Find(pName, false))
    {
        // The look-up added a reference, which is taken off again so that both routes hand out the
        // pointer on the same terms.
        pStyle->DecRef();
        return pStyle;
    }
    tMLStyle* pStyle = tMLStyle::Find(pName, true);
    if (pStyle == nullptr)
        return nullptr;
    char error[256];
    std::snprintf(error, sizeof error, "Style %s not found on line %ld of %s", pName, GetLineNumber(), GetPath());
    // The reference the creating look-up gave stays with the group, as a registered asset's does.
    AddPlaceHolder(pStyle, error);
    return pStyle;
}

// Does for animations what GetPlaceHolderStyle does for styles, with the same rule about
// references. ParseStyleTag calls it only for its effect: the animation then exists before the
// style that names it is read.
tMLAnim* tMLXML::FindAnim(const char* pName)
{
    if (pName == nullptr || *pName == '\0')
        return nullptr;
    if (tMLAnim* pAnim = tMLAnim::Find(pName, false))
    {
        pAnim->DecRef();
        return pAnim;
    }
    tMLAnim* pAnim = tMLAnim::Find(pName, true);
    if (pAnim == nullptr)
        return nullptr;
    char error[256];
    std::snprintf(error, sizeof error, "Anim %s not found on line %ld of %s", pName, GetLineNumber(), GetPath());
    // The reference the creating look-up gave stays with the group, as a registered asset's does.
    AddPlaceHolder(pAnim, error);
    return pAnim;
}

// Gives the control a tag defines. One that exists under the name is initialised again in place,
// so pointers to it stay good; otherwise pCreate makes it. Null means that the name belongs to
// another type or can not be registered, and the tag then has no control of its own.
tMLBaseControl* tMLXML::FindOrCreateControl(const char* pTag, const char* pName, tMLStyle* pStyle,
                                            tMLBaseControl::tCtrlType Type,
                                            tMLBaseControl* (*pCreate)(const char* pName, tMLStyle* pStyle))
{
    if (tMLBaseControl* pCtrl = tMLBaseControl::Find(pName, false))
    {
        // Only the look-up's reference goes: releasing would free a control that nothing else holds (a name taken
        // ahead by a sub-menu whose item was redefined) while it is still being checked and used.
        pCtrl->DecRef();
        // Checked before Init, so a control of another type is left as it was. Callers may treat
        // the result as the Type they asked for.
        if (pCtrl->GetCtrlType() != Type)
        {
            MLREPORTF(false, ("6@QJ;Control '%s' already exists but is of the wrong type at line %ld of %s (<%s>)",
                              pName, GetLineNumber(), GetPath(), pTag));
            return nullptr;
        }
        // m_DefinedControls tells a second definition by this reader from a first definition of a
        // control that merely existed already. Only the former is reported.
        const bool again = std::find(m_DefinedControls.begin(), m_DefinedControls.end(), pCtrl) !=
                           m_DefinedControls.end();
        MLREPORTF(!again, ("5@QJ;Control '%s' is defined a second time at line %ld of %s (<%s>): the first "
                           "definition is replaced and leaves its place",
                           pName, GetLineNumber(), GetPath(), pTag));
        if (!again)
            m_DefinedControls.push_back(pCtrl);
        pCtrl->Init(pStyle);
        return pCtrl;
    }
    tMLBaseControl* pCtrl = pCreate(pName, pStyle);
    if (pCtrl != nullptr && pCtrl->GetGroup() == nullptr)
    {
        // A name the pool would not take (a group path it cannot make): nothing would ever free the control.
        MLREPORTF(false, ("7@QJ;Control name '%s' can not be registered at line %ld of %s (<%s>)", pName,
                          GetLineNumber(), GetPath(), pTag));
        // Without a group this is the only reference, so the control is given up here.
        pCtrl->Release();
        return nullptr;
    }
    if (pCtrl != nullptr)
        m_DefinedControls.push_back(pCtrl);
    return pCtrl;
}

namespace
{
bool SameName(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Cuts a name that is too long and ends it with a terminator in any case.
void CopyName(char* pDest, size_t Size, const char* pSource)
{
    std::snprintf(pDest, Size, "%s", pSource);
}

// The nesting depth of repeats while their copies are made (names "[depth:row]").
long s_RepeatStack = 0;

tMLBaseControl* CreateBaseControl(const char* pName, tMLStyle* pStyle)
{
    return new tMLBaseControl(pName, pStyle, tMLBaseControl::CTRLTYPE_BASE, true);
}
} // namespace

// Handles one tag together with its body. True means the tag was taken and the caller can go on to
// the next one. False after an unknown tag means its body is still unread, which is why
// ReadControlBody then calls SkipBody.
bool tMLXML::ParseTagForControls(char* pTag, char* pContents, tMLBaseControl* pParent)
{
    if (pTag == nullptr)
    {
        MLREPORTF(false, ("6@QJ;tMLXML::ParseTagForControls, pTag is NULL"));
        return false;
    }
    if (pTag == CloseTag())
    {
        MLREPORTF(false, ("6@QJ;tMLXML::ParseTagForControls, pTag is bad (-1)"));
        return false;
    }
    char tag[NAMESIZE];
    CopyName(tag, sizeof tag, pTag);

    // Every return from here on must put this back, or the tags that follow would be read under
    // the wrong parent.
    tMLBaseControl* const savedParent = m_pBodyParent;
    m_pBodyParent = pParent;
    tMLBaseControl* pCtrl = nullptr;
    bool repeat = false;
    long copies = 0;
    char prefix[NAMESIZE] = {};
    if (SameName(tag, "repeat"))
    {
        repeat = true;
        copies = ParseRepeatTag(pContents, prefix);
        // A repeat has no control of its own: its body goes straight into the parent as the first
        // row, and the copies are made once that body has been read.
        pCtrl = pParent;
    }
    else if (SameName(tag, "trigger"))
    {
        if (pParent != nullptr && pParent->GetCtrlType() == tMLBaseControl::CTRLTYPE_CONTROL3)
        {
            // The cast holds because the parent's type was tested just above.
            tMLControl3::ParseTriggerTag(this, pContents, static_cast<tMLControl3*>(pParent));
            CheckAttributesUsed(tag);
        }
        else
            MLREPORTF(false,
                      ("1@QJtrigger only supported within control3 at line %ld of %s", GetLineNumber(), GetPath()));
        SkipBody();
        m_pBodyParent = savedParent;
        return true;
    }
    else if (SameName(tag, "breakpoint"))
    {
        MLREPORTF(false, ("7@QJ;Breakpoint reached on line %ld of file %s", GetLineNumber(), GetPath()));
        pCtrl = pParent;
    }
    else if (ParseTextTag(tag, pContents))
    {
        m_pBodyParent = savedParent;
        return true;
    }
    else if (tMLControlTagFn fn = MLLayout_FindControlTag(tag))
    {
        pCtrl = fn(this, pContents, pParent);
        // A tag function that returns null leaves the parent in charge, so the controls in the
        // tag's body are added to the parent and not lost.
        if (pCtrl == nullptr)
            pCtrl = pParent;
    }
    else
    {
        m_pBodyParent = savedParent;
        return false;
    }
    // Has to come before the body is read, as the nested tags bring attributes of their own.
    CheckAttributesUsed(tag);
    // Linked to its parent before its body is read. ParseCopyCtrlTag depends on this: it walks up
    // the parents to see whether a control is being copied into itself. A function that returned
    // the parent itself made nothing to link.
    if (pCtrl != nullptr && pParent != nullptr && pCtrl != pParent && !repeat)
        pCtrl->AddControlInside(pParent);
    ReadControlBody(tag, pCtrl);
    if (repeat && copies > 0)
        RepeatChildren(pParent, prefix, copies);
    m_pBodyParent = savedParent;
    return true;
}

void tMLXML::ReadControlBody(const char* pOpenTag, tMLBaseControl* pCtrl)
{
    // Nested tags come back here through ParseTagForControls, so this limit bounds the recursion.
    // The body is skipped and not left unread, which keeps the parser in step.
    if (m_Nesting >= MAXNESTING)
    {
        MLREPORTF(false, ("7@QJ;Tags nested deeper than %ld at line %ld of %s; the body is skipped", MAXNESTING,
                          GetLineNumber(), GetPath()));
        SkipBody();
        return;
    }
    char open[NAMESIZE];
    CopyName(open, sizeof open, pOpenTag);
    ++m_Nesting;
    const long level = tDefine::GetLevel();
    // The body is read one define level deeper than its tag, and the level saved here is put back
    // at the end.
    tDefine::SetLevel(level + 1);
    tMLBaseControl* const savedParent = m_pBodyParent;
    m_pBodyParent = pCtrl;
    for (;;)
    {
        if (m_IgnoreTags)
            ReadIgnoredTags();
        char* contents = nullptr;
        char* tag = Parse(&contents, open);
        if (tag == CloseTag())
            break;
        if (tag == nullptr)
        {
            MLREPORTF(false, ("7@QJ;NULL pTag inside <%s> on line %ld of %s", open, GetLineNumber(), GetPath()));
            // A layout that ends before the tag is closed leaves the loop here; other stray text
            // is reported and the reading goes on.
            if (AtEnd())
                break;
            continue;
        }
        char name[NAMESIZE];
        CopyName(name, sizeof name, tag);
        ReadAttributes(&contents);
        if (!ParseTagForControls(name, contents, pCtrl))
        {
            if (pCtrl != nullptr)
                MLREPORTF(false, ("1@QJ;%s tag not supported inside a control (%s) at line %ld of %s. The %s will have "
                                  "been ignored!",
                                  name, pCtrl->GetName(), GetLineNumber(), GetPath(), name));
            else
                MLREPORTF(false, ("1@QJ;%s tag not supported inside a control at line %ld of %s. The %s will have been "
                                  "ignored!",
                                  name, GetLineNumber(), GetPath(), name));
            SkipBody();
        }
    }
    // The loop is left only by break, so the parent, the define level and the nesting count are
    // put back on every way out.
    m_pBodyParent = savedParent;
    tDefine::SetLevel(level);
    --m_Nesting;
}

// Returns how many copies to make besides the row the body itself forms, and writes the prefix,
// empty if there is none. pPrefix must have room for NAMESIZE characters.
long tMLXML::ParseRepeatTag(char* /*pContents*/, char* pPrefix)
{
    const char* prefix = FindAttribute("Prefix");
    const char* times = FindAttribute("Times");
    pPrefix[0] = '\0';
    if (prefix != nullptr)
    {
        MLREPORTF(std::strlen(prefix) < NAMESIZE,
                  ("7@QJ;<Repeat> prefix '%s' longer than %ld characters on line %ld of %s; cut", prefix, NAMESIZE - 1,
                   GetLineNumber(), GetPath()));
        CopyName(pPrefix, NAMESIZE, prefix);
    }
    if (times == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<Repeat> tag '%s' must contain a Times attribute on line %ld of %s", pPrefix,
                          GetLineNumber(), GetPath()));
        return 0;
    }
    // The body counts as the first row, so Times 5 means 4 copies.
    long copies = ToSInt32(times) - 1;
    if (copies > MAXREPEATCOPIES)
    {
        MLREPORTF(false, ("7@QJ;<Repeat> Times %s is more than %ld on line %ld of %s; %ld copies made", times,
                          MAXREPEATCOPIES + 1, GetLineNumber(), GetPath(), MAXREPEATCOPIES));
        copies = MAXREPEATCOPIES;
    }
    // Times 0 gives -1 here and is raised to 0: the row that was read stays, and no copies are
    // added.
    return copies < 0 ? 0 : copies;
}

namespace
{
// The controls of a subtree, counted up to Limit.
long CountControls(const tMLBaseControl* p, long Limit)
{
    // Counts the control itself, then each child with what is left of Limit, so a huge tree is not
    // walked to its end. With a Limit of 3 and five childless children, n goes 1, 2, 3 and stops.
    // For a Limit of at least 1 the result never exceeds it.
    long n = 1;
    for (const tMLBaseControl* c = p->GetChild(); c != nullptr && n < Limit; c = c->GetNext())
        n += CountControls(c, Limit - n);
    return n;
}
} // namespace

// The row is every child the parent has at this point, so it must be called after the body of the
// repeat has been read. A null or childless parent leaves nothing to copy.
void tMLXML::RepeatChildren(tMLBaseControl* pParent, const char* pPrefix, long Copies)
{
    if (pParent == nullptr || pParent->GetChild() == nullptr)
        return;
    tMLBaseControl* first = pParent->GetChild();
    tMLBaseControl* last = first;
    // Counts to one more than allowed, so that a row over the limit can be told from one that just
    // fits.
    long perRow = CountControls(first, MAXREPEATCONTROLS + 1);
    while (last->GetNext() != nullptr && perRow <= MAXREPEATCONTROLS)
    {
        last = last->GetNext();
        perRow += CountControls(last, MAXREPEATCONTROLS + 1 - perRow);
    }
    // The count above may stop early, but last must still be the true last child: the copies are
    // placed after it and the copying loop ends at it.
    while (last->GetNext() != nullptr)
        last = last->GetNext();
    // Copies of copies (nested repeats) multiply: what one repeat, and all the repeats of a load, may add is
    // bounded.
    const long room = MAXREPEATCONTROLS < m_RepeatBudget ? MAXREPEATCONTROLS : m_RepeatBudget;
    if (perRow > room || perRow * Copies > room)
    {
        // Cuts to whole rows only. With rows of 30 controls, 5 copies and room for 100, 150 is too
        // many, so 100 / 30 = 3 copies are made and 90 is taken from the budget.
        const long rows = perRow > room ? 0 : room / perRow;
        MLREPORTF(false, ("7@QJ;<Repeat> of %ld controls %ld times would make more than %ld controls at line %ld of "
                          "%s; %ld copies made",
                          perRow, Copies, room, GetLineNumber(), GetPath(), rows));
        Copies = rows;
    }
    // Charged before copying, for the full number planned, even if a single copy fails.
    m_RepeatBudget -= perRow * Copies;
    ++s_RepeatStack;
    tMLBaseControl* after = last;
    for (long row = 1; row <= Copies; ++row)
    {
        char postfix[32];
        // Row 2 at a stack depth of 1 gets "[1:2]", which keeps the names of different rows apart.
        std::snprintf(postfix, sizeof postfix, "[%ld:%ld]", s_RepeatStack, row);
        // Ends at the remembered last control and not at the end of the list, because the list
        // grows with the copies and the walk would run on into them.
        for (tMLBaseControl* p = first;; p = p->GetNext())
        {
            tMLBaseControl* pCopy = p->Copy(pPrefix, postfix, true, nullptr);
            if (pCopy != nullptr)
            {
                pCopy->AddControlAfter(after);
                // Each copy goes behind the one before, so rows keep their order: A, B, then both
                // copies of row 1, then those of row 2. A failed copy leaves the place unchanged.
                after = pCopy;
            }
            if (p == last)
                break;
        }
    }
    --s_RepeatStack;
}

namespace
{
// "//menulib/serror", made on first need: opaque red in every state of every set. The reference the creating
// look-up gave stays with its group, as a registered asset's does.
tMLStyle* ErrorStyle()
{
    if (tMLStyle* pStyle = tMLStyle::Find("//menulib/serror", false))
    {
        // Returned without a reference for the caller, as GetPlaceHolderStyle does. No placeholder
        // is recorded for this style, so it is never reported as undefined.
        pStyle->DecRef();
        return pStyle;
    }
    tMLStyle* pStyle = tMLStyle::Find("//menulib/serror", true);
    if (pStyle != nullptr)
        pStyle->SetColour(0xFF0000FF, 8, -1);
    return pStyle;
}

// Id and Style of a control tag, each reported when missing.
bool ReadIdAndStyleName(tMLXML* pXML, const char* pTagTitle, const char** ppId, const char** ppStyle)
{
    *ppId = pXML->FindAttribute("Id");
    *ppStyle = pXML->FindAttribute("Style");
    // Unlike tMLXML::ReadIdAndStyle this gives the style's name and not the style, so that the
    // caller can put another style in its place. Both outputs are written even when the result is
    // false.
    if (*ppId == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<%s> tag must contain an id attribute on line %ld of %s", pTagTitle,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return false;
    }
    if (*ppStyle == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<%s> tag '%s' must contain a style attribute on line %ld of %s", pTagTitle, *ppId,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return false;
    }
    return true;
}
} // namespace

tMLBaseControl* tMLXML::ParseBaseCtrlTag(tMLXML* pXML, char* /*pContents*/, tMLBaseControl* pParent)
{
    const char* id = nullptr;
    const char* styleName = nullptr;
    // Returning the parent, here and at the other failures, tells ParseTagForControls that there
    // is no new control; the controls nested in the tag then go into the parent.
    if (!ReadIdAndStyleName(pXML, "BaseControl", &id, &styleName))
        return pParent;
    tMLStyle* pStyle = pXML->GetPlaceHolderStyle(styleName);
    if (pStyle == nullptr)
    {
        // A style that cannot be had at all (an empty name, a path the pool cannot make): the control is kept, in
        // a red that shows on screen where the layout needs mending.
        MLREPORTF(false, ("6@QJ;Style '%s' not found for <BaseControl> '%s' on line %ld of %s. Will replace with "
                          "serror style, Do not save this screen without fixing this assert.",
                          styleName, id, pXML->GetLineNumber(), pXML->GetPath()));
        pStyle = ErrorStyle();
        if (pStyle == nullptr)
            return pParent;
    }
    tMLBaseControl* pCtrl =
        pXML->FindOrCreateControl("basectrl", id, pStyle, tMLBaseControl::CTRLTYPE_BASE, &CreateBaseControl);
    if (pCtrl == nullptr)
        return pParent;
    // Applied to a new control and to one initialised again alike, before ParseTagForControls
    // links it to its parent.
    pXML->ParseDefaultAttributes(pCtrl, pParent);
    return pCtrl;
}

tMLBaseControl* tMLXML::ParseCopyCtrlTag(tMLXML* pXML, char* /*pContents*/, tMLBaseControl* pParent)
{
    const char* id = pXML->FindAttribute("Id");
    const char* from = pXML->FindAttribute("From");
    const char* prefix = pXML->FindAttribute("Prefix");
    const char* postfix = pXML->FindAttribute("Postfix");
    if (id == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<CopyCtrl> tag must contain an id attribute on line %ld of %s", pXML->GetLineNumber(),
                          pXML->GetPath()));
        return pParent;
    }
    if (from == nullptr)
    {
        MLREPORTF(false, ("7@QJ;<CopyCtrl> tag '%s' must contain a From attribute on line %ld of %s", id,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return pParent;
    }
    tMLBaseControl* pFrom = tMLBaseControl::Find(from, false);
    if (pFrom == nullptr)
    {
        MLREPORTF(false, ("7@QJ;From control '%s' not found for <copyctrl> '%s' on line %ld of %s", from, id,
                          pXML->GetLineNumber(), pXML->GetPath()));
        return pParent;
    }
    pFrom->Release();
    // A copy of a control into itself would copy without end.
    for (tMLBaseControl* p = pParent; p != nullptr; p = p->GetParent())
        if (p == pFrom)
        {
            MLREPORTF(false, ("7@QJ;<copyctrl> '%s' copies '%s', which contains it, on line %ld of %s", id, from,
                              pXML->GetLineNumber(), pXML->GetPath()));
            return pParent;
        }
    // The children are copied only if a prefix or postfix can give them names of their own.
    // Without either, just the control itself is copied, under id.
    const bool children = prefix != nullptr || postfix != nullptr;
    tMLBaseControl* pCopy = pFrom->Copy(prefix, postfix, children, id);
    if (pCopy == nullptr)
        return pParent;
    // The tag's own attributes come after the copy, so they override what was taken over from the
    // source control.
    pXML->ParseDefaultAttributes(pCopy, pParent);
    return pCopy;
}
