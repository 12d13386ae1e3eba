// The attributes every control tag shares: the common attribute table, then the texts and the display data type,
// each failure reported with the file and line; a binding that cannot be made leaves the control unbound.
#include "MenuLib/MLAttributes.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLKeyboard.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Finds out why a Data binding failed and reports the first reason that fits: no separator in the
// value, no such data store, or a store without that variable.
void ReportDataFailure(tMLXML* pXML, tMLBaseControl* pCtrl, const char* pValue)
{
    const char* pSlash = std::strrchr(pValue, '/');
    const char* pBack = std::strrchr(pValue, '\\');
    // Both kinds of slash may occur in one value; the later one splits the store from the
    // variable.
    if (pBack != nullptr && (pSlash == nullptr || pBack > pSlash))
        pSlash = pBack;
    if (pSlash == nullptr)
    {
        MLREPORTF(false, ("1@QJ;Data attribute for control '%s' must contain the dataset name and path followed by a "
                          "\\ or / and the variable name on line %ld of %s",
                          pCtrl->GetName(), pXML->GetLineNumber(), pXML->GetPath()));
        return;
    }
    char store[256];
    // Copies the part before the slash: "Game/Options/Volume" gives the store "Game/Options", and
    // the variable is "Volume".
    std::snprintf(store, sizeof store, "%.*s", static_cast<int>(pSlash - pValue), pValue);
    tZQAsset* pStore = tZQAssetPool::Find(store, tZQAssetEx::TypeID(), false);
    if (pStore == nullptr)
    {
        MLREPORTF(false, ("8@QJ;Data store '%s' not found for control '%s' on line %ld of %s", store, pCtrl->GetName(),
                          pXML->GetLineNumber(), pXML->GetPath()));
        return;
    }
    // The look-up was made just to see whether the store exists, so its reference is given back at
    // once.
    pStore->Release();
    MLREPORTF(false, ("8@QJ;Variable '%s' not found in '%s' for control '%s' on line %ld of %s", pSlash + 1, store,
                      pCtrl->GetName(), pXML->GetLineNumber(), pXML->GetPath()));
}

// A text from the string table the value names ("TRC:" picks the other table), or the value itself. Sets the
// control's text-number through SetID and reports a missing translation when asked.
const char* LookUpText(tMLXML* pXML, tMLBaseControl* pCtrl, const char* pValue, bool Main, bool ReportMissing)
{
    const bool trc = strncasecmp(pValue, "TRC:", 4) == 0;
    // The prefix is not part of the key: "TRC:Quit" looks up "Quit" in the other table.
    const char* key = trc ? pValue + 4 : pValue;
    // One setting serves both texts, so the last look-up decides it.
    pCtrl->SetUsesTRCText(trc);
    const tZQText* pTable = trc ? tMLScreen::GetTRCText() : tMLScreen::GetMainText();
    // Keys have numbers in a compiled table only; one that holds none (nothing loaded yet) translates nothing.
    const int32_t id = pTable != nullptr && pTable->GetStringTable().IsLoaded() ? pTable->GetStringID(key) : -1;
    const char* pMessage = id >= 0 ? pTable->MessageLookUp(id) : nullptr;
    if (pMessage == nullptr)
    {
        MLREPORTF(!ReportMissing, ("5@QJ;String '%s' does not have a translation on line %ld of %s", key,
                                   pXML->GetLineNumber(), pXML->GetPath()));
        if (Main)
            pCtrl->SetMainTextID(tMLBaseControl::NO_TEXT_ID, false);
        else
            pCtrl->SetSubTextID(tMLBaseControl::NO_TEXT_ID, false);
        // The untranslated key is shown as the text, without any "TRC:" prefix.
        return key;
    }
    if (Main)
        pCtrl->SetMainTextID(static_cast<uint16_t>(id), false);
    else
        pCtrl->SetSubTextID(static_cast<uint16_t>(id), false);
    return pMessage;
}

// Finds the main text and sub text, makes room for both in one call, then copies them into the
// control. When neither is given, the control's texts are left alone.
void ApplyTexts(tMLXML* pXML, tMLBaseControl* pCtrl, const char* pText, const char* pSubText, bool HasData)
{
    if (pText == nullptr && pSubText == nullptr)
        return;
    // Looked up before the main text, so that when both are looked up the main text's table choice
    // is the one that stays.
    const char* sub = pSubText != nullptr ? LookUpText(pXML, pCtrl, pSubText, false, false) : nullptr;
    // A value of -1 means the text is not an edited one; 0 is a valid room.
    long editRoom = -1;
    const char* text = nullptr;
    // An edited text starts empty, and the number after the tag is its room in characters:
    // "[Edit]20" asks for 20.
    if (pText != nullptr && strncasecmp(pText, "[Edit]", 6) == 0)
    {
        editRoom = tMLXML::ToSInt32(pText + 6);
        if (editRoom < 0 || editRoom > 255)
        {
            MLREPORTF(false, ("5@QJ;Edit text room '%s' out of range (0 to 255) on line %ld of %s", pText + 6,
                              pXML->GetLineNumber(), pXML->GetPath()));
            // A number out of range is still used after the report, at the nearer limit: 300
            // becomes 255.
            editRoom = editRoom < 0 ? 0 : 255;
        }
        text = "";
    }
    else if (pText != nullptr)
    {
        // A missing translation is no fault when bound data will supply the text, when the
        // control's name starts with "NoAssert", or when the text is a single space.
        const bool report =
            !HasData && strncasecmp(pCtrl->GetName(), "NoAssert", 8) != 0 && std::strcmp(pText, " ") != 0;
        text = LookUpText(pXML, pCtrl, pText, true, report);
    }
    // An edited text also holds the menu keyboard's caret while it is typed into.
    const long mainSize = text == nullptr   ? 1
                          : editRoom >= 0   ? editRoom + tMLKeyboard::CaretNameLength() + 1
                                            : static_cast<long>(std::strlen(text)) + 1;
    const long subSize = sub != nullptr ? static_cast<long>(std::strlen(sub)) + 1 : 0;
    // For "[Edit]20" with a caret of 21 characters the main size is 20 + 21 + 1 = 42. The sub size
    // is 0 when no sub text is given.
    pCtrl->EnsureDataLargeEnough(mainSize, subSize, false, false);
    // The size is read back from the control before copying, so nothing is written when the buffer
    // did not grow enough.
    if (text != nullptr && pCtrl->GetText() != nullptr && pCtrl->GetMainSize() >= mainSize)
        std::snprintf(pCtrl->GetText(), static_cast<size_t>(mainSize), "%s", text);
    if (sub != nullptr && pCtrl->GetSubText() != nullptr && pCtrl->GetSubSize() >= subSize)
        std::snprintf(pCtrl->GetSubText(), static_cast<size_t>(subSize), "%s", sub);
}

// Sets the control's display type. It relies on the variable, edit length and text update setting
// that the attribute table has already applied.
void ApplyDataType(tMLXML* pXML, tMLBaseControl* pCtrl, const char* pName)
{
    bool indexFromSelectParam = false;
    const long type = tMLDataType::FindForLayout(pName, &indexFromSelectParam);
    tMLDataType* pType = type == tMLDataType::NOTYPE ? nullptr : tMLDataType::GetDataType(type);
    if (pType == nullptr)
    {
        MLREPORTF(false, ("5@QJ;Unknown DataType '%s' in control '%s' on line %ld of '%s'", pName, pCtrl->GetName(),
                          pXML->GetLineNumber(), pXML->GetPath()));
        return;
    }
    // An index source the control already has is kept; the one that comes with the type name only
    // fills the gap.
    if (indexFromSelectParam && pCtrl->GetArrayIndexSource() == tMLBaseControl::ARRAYINDEX_NONE)
        pCtrl->SetArrayIndexSource(tMLBaseControl::ARRAYINDEX_SELECTPARAM);
    // A type that needs a variable is not set on a control without one. Some types are refused
    // without a report, because the macro reports only when its condition is false.
    if (pCtrl->GetVariable() == nullptr && !pType->AllowNoDataStore())
    {
        MLREPORTF(pType->AllowNoDataStoreInXMLOnly(),
                  ("5@QJ;DataType set but no data value set in control '%s' on line %ld of '%s'", pCtrl->GetName(),
                   pXML->GetLineNumber(), pXML->GetPath()));
        return;
    }
    pCtrl->SetDataType(type);
    // A string value is edited in the control's own buffer, so it needs the edit length plus a
    // terminator.
    if (strcasecmp(pType->GetName(), "string") == 0 && pCtrl->GetEditLength() > 0)
        pCtrl->EnsureDataLargeEnough(pCtrl->GetEditLength() + 1, 0, true, true);
    // Just a warning: the type has been set by now and stays set.
    MLREPORTF(!(pCtrl->GetUpdateTextPerFrame() && pType->TextUpdateIsSlow()),
              ("0@QJ;Text update with a datatype that is slow to update in control '%s' on line %ld of '%s'",
               pCtrl->GetName(), pXML->GetLineNumber(), pXML->GetPath()));
}
} // namespace

// Applies the shared attributes in a fixed order: the table first, then the texts, then the data
// type. The texts need to know whether data was bound, and the data type needs the variable
// itself.
void tMLXML::ParseDefaultAttributes(tMLBaseControl* pCtrl, tMLBaseControl* pParent)
{
    if (pCtrl == nullptr)
        return;
    tMLScreen* pScreen = GetCurrentLoadingScreen();
    // The first control without a parent that has one of these two names becomes the screen's
    // root; a later one does not replace it.
    if (pParent == nullptr && pScreen != nullptr && pScreen->GetRoot() == nullptr &&
        (strcasecmp(pCtrl->GetName(), "croot") == 0 || strcasecmp(pCtrl->GetName(), "cscreen") == 0))
        pScreen->SetRoot(pCtrl);

    long count = 0;
    const tMLControlAttribute* table = MLAttributes_GetTable(&count);
    bool hasData = false;
    bool textUpdateGiven = false;
    // Attributes are applied in the table's order, whatever their order in the layout.
    for (long i = 0; i < count; ++i)
    {
        const char* value = FindAttribute(table[i].pName);
        if (value == nullptr)
            continue;
        const char* name = table[i].pName;
        // Noted before it is applied, so a TextUpdate value that fails still stops the parent's
        // setting from being inherited.
        if (std::strcmp(name, "TextUpdate") == 0)
            textUpdateGiven = true;
        if (table[i].Apply(pCtrl, value))
        {
            // Counts as data only when the binding worked; after a failed one, a missing
            // translation is still reported.
            hasData = hasData || std::strcmp(name, "Data") == 0;
            continue;
        }
        if (std::strcmp(name, "Visible") == 0)
            MLREPORTF(false, ("8@QJ;Visible attribute '%s' for control '%s' on line '%ld' of %s can not be evaluated.",
                              value, pCtrl->GetName(), GetLineNumber(), GetPath()));
        else if (std::strcmp(name, "Checked") == 0)
            MLREPORTF(false, ("8@QJ;Checked attribute '%s' for control '%s' on line '%ld' of %s can not be evaluated. "
                              "(Does the variable exist in code?)",
                              value, pCtrl->GetName(), GetLineNumber(), GetPath()));
        else if (std::strcmp(name, "Disabled") == 0)
            MLREPORTF(false, ("8@QJ;Disabled attribute '%s' for control '%s' on line '%ld' of %s can not be evaluated.",
                              value, pCtrl->GetName(), GetLineNumber(), GetPath()));
        else if (std::strcmp(name, "Data") == 0)
            ReportDataFailure(this, pCtrl, value);
        else if (std::strcmp(name, "SelectFn") == 0)
            MLREPORTF(false, ("5@QJ;Select function '%s' is not defined but called at line %ld of %s", value,
                              GetLineNumber(), GetPath()));
        else
            MLREPORTF(false, ("5@QJ;%s '%s' for control '%s' can not be applied on line %ld of %s", name, value,
                              pCtrl->GetName(), GetLineNumber(), GetPath()));
    }
    // Without its own TextUpdate attribute a control takes over its parent's setting. This runs
    // before the data type is applied, whose slow update warning reads it.
    if (!textUpdateGiven && pParent != nullptr)
        pCtrl->SetUpdateTextPerFrame(pParent->GetUpdateTextPerFrame());

    const char* subText = FindAttribute("SubText");
    const char* text = FindAttribute("Text");
    ApplyTexts(this, pCtrl, text, subText, hasData);

    if (const char* dataType = FindAttribute("DataType"))
        ApplyDataType(this, pCtrl, dataType);
    // Also reached when a DataType was given but refused above, so such a control loses its
    // variable too.
    if (pCtrl->GetVariable() != nullptr && pCtrl->GetDataType() == tMLBaseControl::NO_DATA_TYPE)
    {
        // Without a type nothing could show the value: the binding goes.
        MLREPORTF(false, ("8@QJ;Variable used without DataType in control '%s' on line %ld of '%s'", pCtrl->GetName(),
                          GetLineNumber(), GetPath()));
        pCtrl->SetVariable(nullptr, nullptr);
    }
}
