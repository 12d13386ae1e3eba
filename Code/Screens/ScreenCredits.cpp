/*
 * Turns a file of 16-bit text into rows of one or two credit entries and scrolls them through a
 * menu table. Load reads the file and Parse packs the entries into one text block, with two arrays
 * of offsets that say which entries share a row; the data store then hands the rows to the table
 * one at a time. InitialisePostLoad must have found the styles before rows can be styled. The
 * screen events start the scroll animation, stop it while focus is lost or the home menu is up,
 * and go back to the previous screen at the end of the scroll or when a quit button is let go.
 */
#include "Code/Screens/ScreenCredits.h"

#include "Code/Main/Cursor.h"
#include "Code/Main/Main.h"
#include "Code/Main/SolmarGame.h"
#include "Code/Screens/ScreenServices.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQText/ZQFontEncode.h"
#include "ZQText/ZQText.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

tScreenCredits::tScreenCreditsDS* tScreenCredits::m_pDS = nullptr;
// Offset of the row's first entry in the text block. Offsets are kept rather than pointers, so the
// block may move when it is resized.
int32_t* tScreenCredits::m_ppLines = nullptr;
// Offset of the second entry, or -1 when the row has one entry.
int32_t* tScreenCredits::m_ppLines2 = nullptr;
long tScreenCredits::m_NumLines = 0;
// The entries one after another: a style byte, the encoded text, a zero byte.
uint8_t* tScreenCredits::m_pCreditsZQText = nullptr;
long tScreenCredits::m_TextSize = 0;
// Index 0 is the normal style, n the heading style "h" followed by n. The pointers hold no
// reference of their own.
tMLStyle* tScreenCredits::m_pStyles[tScreenCredits::NUM_STYLES] = {};
tMLBaseControl* tScreenCredits::m_pScroll = nullptr;
// False from opening the screen until PostOpenScreen has looked up the scroll control, so focus
// and home menu events in between do not touch the animation.
bool tScreenCredits::m_ReadyToScroll = false;
// A quit button has been seen down and its release is awaited.
bool tScreenCredits::m_QuitButtonPressed = false;
// Remembers that the home menu stopped the scroll, so that it is stopped and started once per
// change and not every frame.
bool tScreenCredits::m_HomeMenuPaused = false;

namespace
{
using tDS = tScreenCredits::tScreenCreditsDS;
using tVar = tZQVars::tVar;

const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_CONSTPSTRING, "Text", tDS::VAR_TEXT, 0},
    {tVar::TYPE_CONSTPSTRING, "Text2", tDS::VAR_TEXT2, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

constexpr long kInitialRows = 512;
constexpr long kGrowRows = 256;
constexpr uint16_t kCR = 0x000D;
constexpr uint16_t kLF = 0x000A;

constexpr uint32_t kQuitButtons = tMenuLib::ACTION_SELECT | tMenuLib::ACTION_BUTTON1;

// The units of the file, in host order; the byte behind an odd last byte reads as 0, as the file is read with two
// zero bytes behind it.
uint16_t Unit(const uint8_t* pData, long Size, long Index)
{
    // Both bytes are checked against the size: with 5 bytes, unit 2 takes its low byte from byte 4
    // and its high byte is 0.
    const long at = Index * 2;
    const uint16_t lo = at < Size ? pData[at] : 0;
    const uint16_t hi = at + 1 < Size ? pData[at + 1] : 0;
    return static_cast<uint16_t>(lo | hi << 8);
}

// Copies the longest run of whole characters of the encoded pSrc that fits in Room bytes; returns the bytes copied.
long CopyEncoded(uint8_t* pDest, const unsigned char* pSrc, long Room)
{
    const unsigned char* p = pSrc;
    while (*p != 0)
    {
        // Going character by character keeps a cut from splitting one: with room for 3 bytes, two
        // characters of 2 bytes each give a copy of 2 bytes. No terminator is written; the caller
        // adds it.
        const unsigned char* pNext = ZQFont_EncodeStringNextChar(p);
        if (pNext - pSrc > Room)
            break;
        p = pNext;
    }
    const long bytes = static_cast<long>(p - pSrc);
    std::memcpy(pDest, pSrc, static_cast<size_t>(bytes));
    return bytes;
}

// The row being built while the file is read: the rows so far, their room, and the open row.
struct tRowBuilder
{
    // References to the screen's own statics, so an array moved by growing and each new row are
    // seen there at once.
    int32_t*& rLines;
    int32_t*& rLines2;
    long& rNumLines;
    long Room;
    // 0 when the next entry starts a row, 1 when a row is open with its first entry in place. An
    // open row is not yet counted in rNumLines.
    int Column = 0;
    long OpenStyle = -1;

    // False when the row arrays could not grow: the reading ends with the rows so far.
    bool Add(int32_t Offset, long Style, const char* pText)
    {
        // Two entries share a row only when they follow each other and both have style 0; a
        // heading closes the open row and starts its own. Styles 1, 0, 0, 0, 2 give four rows: the
        // heading, a pair, a single entry and the next heading.
        if (Column == 0)
        {
            rLines[rNumLines] = Offset;
            rLines2[rNumLines] = -1;
            Column = 1;
            OpenStyle = Style;
            ZQDebug_Printf("1: %s ", pText);
        }
        else if (OpenStyle == 0 && Style == 0)
        {
            rLines2[rNumLines++] = Offset;
            Column = 0;
            OpenStyle = -1;
            ZQDebug_Printf("2: %s\n", pText);
        }
        else
        {
            // The open row stays with one entry. Counting it moves the write position on to a
            // fresh row.
            ++rNumLines;
            rLines[rNumLines] = Offset;
            rLines2[rNumLines] = -1;
            OpenStyle = Style;
            ZQDebug_Printf("\n1: %s ", pText);
        }
        // One spare row is always kept, because the branch above steps on before it writes. With
        // room for 512 rows the arrays grow to 768 when the count reaches 511.
        if (rNumLines < Room - 1)
            return true;
        const long room = Room + kGrowRows;
        const int32_t size = static_cast<int32_t>(room * static_cast<long>(sizeof(int32_t)));
        // Each array that did grow is stored at once, even if the other fails, since its old block
        // is no longer valid. Room goes up only when both have grown, so it holds for the smaller
        // of the two.
        void* pLines = ZQREALLOC(rLines, size, tZODov::NORMAL);
        if (pLines != nullptr)
            rLines = static_cast<int32_t*>(pLines);
        void* pLines2 = ZQREALLOC(rLines2, size, tZODov::NORMAL);
        if (pLines2 != nullptr)
            rLines2 = static_cast<int32_t*>(pLines2);
        if (pLines == nullptr || pLines2 == nullptr)
            return false;
        Room = room;
        return true;
    }
    void Close()
    {
        // Counts a last row that never got a second entry; without this it would be lost.
        if (Column == 1)
            ++rNumLines;
        Column = 0;
        OpenStyle = -1;
    }
};
} // namespace

tDS::tScreenCreditsDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
    SetString(VAR_TEXT, "");
    SetString(VAR_TEXT2, "");
}

tDS::~tScreenCreditsDS() = default;

long tDS::GetNumIndices(long)
{
    return m_NumLines;
}

// Called for a row before it is shown: the texts go into the variables, the style onto the
// controls below the row. Without a row control only the variables are set.
void tDS::SetIndex(long SubIndex, tMLTableR* pRowCtrl)
{
    SetString(VAR_TEXT, GetText(SubIndex));
    SetString(VAR_TEXT2, GetText2(SubIndex));
    if (pRowCtrl == nullptr)
        return;
    tMLBaseControl* pEntry = pRowCtrl->GetChild();
    tMLBaseControl* pText = pEntry != nullptr ? pEntry->GetChild() : nullptr;
    // The first entry's style serves both texts, as paired entries both have style 0.
    tMLStyle* pStyle = m_pStyles[GetStyle(SubIndex)];
    if (pText == nullptr || pStyle == nullptr)
        return;
    pText->SetStyle(pStyle, false);
    if (tMLBaseControl* pNext = pText->GetNext())
        pNext->SetStyle(pStyle, false);
}

long tScreenCredits::InitialisePreLoad()
{
    if (m_pDS != nullptr)
        return 1;
    m_pDS = new tScreenCreditsDS("//Menulib/Main/Credits/CreditsDS");
    return 1;
}

// Registers the screen's events and collects the styles. It needs the layout loaded, as screen and
// styles are looked up by name.
long tScreenCredits::InitialisePostLoad()
{
    // Without its layout there are no credits to show, and no styles to look for.
    tMLScreen* pScreen = tMLScreen::Find(SCREEN_NAME, false);
    if (pScreen == nullptr)
        return 1;
    pScreen->DecRef();
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OpenScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, CloseScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, LoseFocus);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, GainFocus);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREENPOSTUPDATE, PostOpenScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTRENDER, PostRender);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, PostReadInput);
    // The styles live in the asset pool for the whole run.
    tMLStyle* pNormal = tMLStyle::Find("//MenuLib/Main/Credits/normal", false);
    if (pNormal != nullptr)
        pNormal->DecRef();
    ZQASSERTL(pNormal != nullptr, ASSERT_FATAL, "Can't find stye //MenuLib/Main/Credits/normal");
    m_pStyles[0] = pNormal;
    for (long n = 1; n < NUM_STYLES; ++n)
    {
        char name[64];
        std::snprintf(name, sizeof name, "//MenuLib/Main/Credits/h%ld", n);
        tMLStyle* pStyle = tMLStyle::Find(name, false);
        if (pStyle != nullptr)
            pStyle->DecRef();
        // A heading style the layout lacks falls back to the normal one.
        m_pStyles[n] = pStyle != nullptr ? pStyle : pNormal;
    }
    return 1;
}

// Clearing the pointers and counts makes a second call harmless and lets the row accessors answer
// with empty text and style 0.
void tScreenCredits::Release()
{
    if (m_ppLines != nullptr)
        tZODov::Release(m_ppLines);
    if (m_ppLines2 != nullptr)
        tZODov::Release(m_ppLines2);
    if (m_pCreditsZQText != nullptr)
        tZODov::Release(m_pCreditsZQText);
    m_ppLines = nullptr;
    m_ppLines2 = nullptr;
    m_pCreditsZQText = nullptr;
    m_NumLines = 0;
    m_TextSize = 0;
}

// The old credits go first, so a failed read leaves none. The file's buffer is temporary: Parse
// copies what it needs, and the buffer is released here whatever came of it.
void tScreenCredits::Load(const char* pPath)
{
    Release();
    void* pData = nullptr;
    const long size = ZQFile_ReadAll(pPath, static_cast<long>(tZODov::NORMAL), &pData, 2);
    if (size > 0 && pData != nullptr)
        Parse(static_cast<const uint8_t*>(pData), size, tMain::Get().GetCreditsText());
    if (pData != nullptr)
        tZODov::Release(pData);
}

void tScreenCredits::Parse(const uint8_t* pData, long Size, const tZQText* pTable)
{
    Release();
    // Offsets into the text are 32-bit; no credits file comes near that.
    if (pData == nullptr || Size <= 0 || Size > INT32_MAX / 2)
        return;
    const int32_t rowBytes = static_cast<int32_t>(kInitialRows * static_cast<long>(sizeof(int32_t)));
    m_ppLines = static_cast<int32_t*>(ZQCLAIM(rowBytes, tZODov::NORMAL));
    m_ppLines2 = static_cast<int32_t*>(ZQCLAIM(rowBytes, tZODov::NORMAL));
    // As many bytes as the file has. Plain text takes less, but looked-up messages can be longer
    // than their keys, so every write below is held to the room left.
    m_pCreditsZQText = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(Size), tZODov::NORMAL));
    if (m_ppLines == nullptr || m_ppLines2 == nullptr || m_pCreditsZQText == nullptr)
    {
        Release();
        return;
    }
    uint8_t* const pTextEnd = m_pCreditsZQText + Size;
    uint8_t* pOut = m_pCreditsZQText;
    tRowBuilder rows{m_ppLines, m_ppLines2, m_NumLines, kInitialRows};

    // The first unit is the byte-order mark, whatever it holds.
    const long units = (Size + 1) / 2;
    long at = 1;
    while (at < units)
    {
        long start = at;
        // Finds the end of the line. A zero unit ends a line like a line break does, and reading
        // goes on behind it.
        while (at < units)
        {
            const uint16_t u = Unit(pData, Size, at);
            if (u == kCR || u == kLF || u == 0)
                break;
            ++at;
        }
        const long end = at;
        if (at < units)
        {
            // A carriage return with a line feed counts as one break; taken as two it would add an
            // empty entry after every line. A truly blank line does become an entry with empty
            // text, and can fill half of a pair.
            const bool crlf = Unit(pData, Size, at) == kCR && at + 1 < units && Unit(pData, Size, at + 1) == kLF;
            at += crlf ? 2 : 1;
        }

        // A record needs its style byte and its terminator; a buffer with no room for them ends the reading.
        if (pTextEnd - pOut < 2)
            break;
        // A heading begins with "h", a digit from 1 to 8 and a dot: "h2. Music" gives style 2 and
        // the text "Music". Something like "h9." is no heading and stays in the text with style 0.
        long style = 0;
        if (end - start >= 3 && Unit(pData, Size, start) == 'h' && Unit(pData, Size, start + 1) >= '1' &&
            Unit(pData, Size, start + 1) <= '8' && Unit(pData, Size, start + 2) == '.')
        {
            style = Unit(pData, Size, start + 1) - '0';
            start += 3;
            while (start < end && Unit(pData, Size, start) >= 1 && Unit(pData, Size, start) <= 32)
                ++start;
        }
        uint8_t* const pRecord = pOut;
        *pOut++ = static_cast<uint8_t>(style);
        // Text bytes may fill the room left but for the terminator.
        const long room = static_cast<long>(pTextEnd - pOut) - 1;
        // A line that begins with a colon names a message: ":KEY:" looks up KEY, and whatever
        // follows the second colon is ignored. A key too long for the buffer is cut, and without a
        // table the key itself is shown.
        if (start < end && Unit(pData, Size, start) == ':')
        {
            char key[KEY_SIZE];
            long keyLength = 0;
            for (long i = start + 1; i < end && Unit(pData, Size, i) != ':'; ++i)
                if (keyLength < KEY_SIZE - 1)
                    key[keyLength++] = static_cast<char>(Unit(pData, Size, i) & 0xFF);
            key[keyLength] = 0;
            const char* pText = pTable != nullptr ? pTable->MessageLookUp(key) : key;
            const long length = static_cast<long>(std::strlen(pText));
            const long copied = CopyEncoded(pOut, reinterpret_cast<const unsigned char*>(pText), room);
            if (copied < length)
                ZQDebug_Printf("credits: the text of key %s is cut to the %ld bytes left\n", key, room);
            pOut += copied;
        }
        else
        {
            long i = start;
            for (; i < end; ++i)
            {
                unsigned char encoded[4];
                // Plain text is encoded unit by unit. The bracket is the text written so far
                // without the style byte: with room 5 and 4 bytes written, a character of 2 bytes
                // no longer fits and the line ends there.
                const long bytes = ZQFont_EncodeChar(Unit(pData, Size, i), encoded);
                if (bytes > room - (pOut - pRecord - 1))
                    break;
                std::memcpy(pOut, encoded, static_cast<size_t>(bytes));
                pOut += bytes;
            }
            if (i < end)
                ZQDebug_Printf("credits: a line is cut to the %ld bytes left\n", room);
        }
        *pOut++ = 0;
        // The offset points at the style byte, so the text is found one byte further on.
        if (!rows.Add(static_cast<int32_t>(pRecord - m_pCreditsZQText), style,
                      reinterpret_cast<const char*>(pRecord + 1)))
            break;
    }
    // Needed after an early end too, so that a row still open is counted.
    rows.Close();
    ZQDebug_Printf("\n");

    // What was not used goes back to the heap; a shrink that cannot be made keeps the larger block.
    const int32_t usedRows = static_cast<int32_t>((m_NumLines > 0 ? m_NumLines : 1) * static_cast<long>(sizeof(int32_t)));
    // At least one element is asked for, so an empty result never resizes to zero bytes.
    if (void* p = ZQREALLOC(m_ppLines, usedRows, tZODov::NORMAL))
        m_ppLines = static_cast<int32_t*>(p);
    if (void* p = ZQREALLOC(m_ppLines2, usedRows, tZODov::NORMAL))
        m_ppLines2 = static_cast<int32_t*>(p);
    m_TextSize = static_cast<long>(pOut - m_pCreditsZQText);
    // The block may move here; the rows stay valid because they hold offsets.
    if (m_TextSize > 0)
        if (void* p = ZQREALLOC(m_pCreditsZQText, static_cast<int32_t>(m_TextSize), tZODov::NORMAL))
            m_pCreditsZQText = static_cast<uint8_t*>(p);
}

const char* tScreenCredits::GetText(long Row)
{
    if (Row < 0 || Row >= m_NumLines)
        return "";
    // The 1 steps over the style byte.
    return reinterpret_cast<const char*>(m_pCreditsZQText + m_ppLines[Row] + 1);
}

const char* tScreenCredits::GetText2(long Row)
{
    if (!HasSecondEntry(Row))
        return "";
    return reinterpret_cast<const char*>(m_pCreditsZQText + m_ppLines2[Row] + 1);
}

bool tScreenCredits::HasSecondEntry(long Row)
{
    // The range is tested before the array is read, so any row number may be passed, also while
    // nothing is loaded.
    return Row >= 0 && Row < m_NumLines && m_ppLines2[Row] >= 0;
}

long tScreenCredits::GetStyle(long Row)
{
    if (Row < 0 || Row >= m_NumLines)
        return 0;
    return m_pCreditsZQText[m_ppLines[Row]];
}

// Stopping deletes the animation, and neither way touches the scroll offset, so a restart does not
// send the credits back to the top.
void tScreenCredits::StartStop(bool Start)
{
    if (m_pScroll == nullptr)
        return;
    tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, m_pScroll, Start);
    if (!Start)
    {
        delete pAnim;
        return;
    }
    if (pAnim == nullptr)
        return;
    // The offset at which the last row is fully in view: 3000 of content in a visible height of
    // 400 gives 2600. PostReadInput recognises the end by the same sum, so the two must stay
    // alike.
    const float bottom =
        static_cast<float>(m_pScroll->GetTotalHeight() - m_pScroll->GetInternalHeight(m_pScroll->GetHeight()));
    pAnim->SetTarget(0.0f, bottom, SCROLL_ACCELERATION);
    pAnim->SetMaxSpeed(SCROLL_SPEED);
}

void* tScreenCredits::OpenScreen(tMLScreen*, long, void*, void*)
{
    // The release build's credits roll without the pointers over them.
    if (ZQ_LATER)
        tCursor::ShowCursors(false);
    ScreenServices_Get().SetBackgroundForSeries(6);
    tSolmarGame::Get()->SetPresence(tMenuLib::Get().GetCurrentUser(0), tSolmarGame::tPresence(8), false);
    m_QuitButtonPressed = false;
    m_ReadyToScroll = false;
    m_HomeMenuPaused = false;
    return nullptr;
}

// The offset is set to 0 before the animation starts, so every opening begins at the top. If the
// control is missing, nothing scrolls and the screen is left by button.
void* tScreenCredits::PostOpenScreen(tMLScreen*, long, void*, void*)
{
    m_ReadyToScroll = true;
    m_pScroll = tMLBaseControl::Find(SCROLL_NAME, false);
    if (m_pScroll != nullptr)
    {
        m_pScroll->DecRef();
        m_pScroll->SetVScrollOffset(0);
        StartStop(true);
    }
    return nullptr;
}

void* tScreenCredits::GainFocus(tMLScreen*, long, void*, void*)
{
    if (m_ReadyToScroll)
        StartStop(true);
    return nullptr;
}

void* tScreenCredits::LoseFocus(tMLScreen*, long, void*, void*)
{
    if (m_ReadyToScroll)
        StartStop(false);
    return nullptr;
}

void* tScreenCredits::PostRender(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void* tScreenCredits::CloseScreen(tMLScreen*, long, void*, void*)
{
    if (ZQ_LATER)
    {
        tSolmarGame::Get()->SetPresence(tMenuLib::Get().GetCurrentUser(0), tSolmarGame::tPresence(7), false);
        tCursor::ShowCursors(true);
    }
    // Without this the animation would go on working on the control after the screen has closed.
    if (m_pScroll != nullptr)
        delete tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, m_pScroll, false);
    return nullptr;
}

void* tScreenCredits::PostReadInput(tMLScreen* pScreen, long, void*, void*)
{
    tMenuLib& lib = tMenuLib::Get();
    const bool homeMenu = MSScreenHomeMenu_IsActive();
    // Acts on the change, not the state: the first frame with the menu up stops the scroll, the
    // first without it starts it again.
    if (homeMenu && m_ReadyToScroll && !m_HomeMenuPaused)
    {
        StartStop(false);
        m_HomeMenuPaused = true;
    }
    else if (!homeMenu && m_ReadyToScroll && m_HomeMenuPaused)
    {
        StartStop(true);
        m_HomeMenuPaused = false;
    }

    // The end needs both tests: a paused scroll has no animation either, but its offset is still
    // short of the bottom.
    if (m_pScroll != nullptr &&
        m_pScroll->GetVScrollOffset() >= m_pScroll->GetTotalHeight() - m_pScroll->GetInternalHeight(m_pScroll->GetHeight()) &&
        tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, m_pScroll, false) == nullptr)
    {
        tMLHistory::Prev(false, 1, false);
        if (pScreen != nullptr && pScreen->GetRoot() != nullptr)
            pScreen->GetRoot()->ResetScrollPositions();
    }

    // Leaving waits for the release: a press sets the flag, and the first frame with both quit
    // buttons up goes back, so the press is over before the previous screen returns.
    if ((lib.GetButtons(0) & kQuitButtons) != 0)
        m_QuitButtonPressed = true;
    else if (m_QuitButtonPressed)
    {
        m_QuitButtonPressed = false;
        tMLHistory::Prev(false, 1, false);
    }
    // Comes after the quit test, which needs the full set of buttons; from here on just the back
    // button's bit is left for user 0.
    lib.SetButtons(0, lib.GetButtons(0) & tMLScreen::BUTTON_BACK);
    return nullptr;
}
