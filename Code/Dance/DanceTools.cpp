#include "Code/Dance/DanceTools.h"

#include "Code/Dance/DanceEd.h"

#include "Code/Dance/Gesture.h"
#include "Code/Dance/KalmanFilter.h"
#include "Code/Dance/RawData.h"
#include "Code/Dance/TimeLine.h"
#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
tDanceToolHooks s_ToolHooks;
constexpr unsigned long RECORDING_SAMPLES = 21600;
constexpr long SAMPLES_PER_MOVE = 60;

#if ZQ_DEVTOOLS
// The tools' pad buttons (action bits).
constexpr unsigned long PAD_UP = 0x4;
constexpr unsigned long PAD_DOWN = 0x8;
constexpr unsigned long PAD_BUTTON1 = 0x10;
constexpr unsigned long PAD_BUTTON3 = 0x40;
constexpr unsigned long PAD_WINGLEFT = 0x1000;
constexpr unsigned long PAD_START = 0x10000;

const char* const kMenuEntries[] = {"Dance and Edit", "Record Full Dance", "Create Moves From Raw Data",
                                    "Auto Create Moves From Raw Data", "Save", "Load", "Reset", "--",
                                    "Write TGA Video"};
constexpr long LAST_ENTRY = 8;
// Entries drawn: the rest are chosen only directly.
constexpr long DRAWN_ENTRIES = 7;
long s_MenuCursor = 0;
unsigned long s_PadWasHeld = 0;

bool PadHeld(unsigned long& rHeld)
{
    if (s_ToolHooks.pPadHeld != nullptr)
        return s_ToolHooks.pPadHeld(&rHeld);
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(0) : nullptr;
    const tZQInput::tReadData* pRead = pUser != nullptr ? pUser->ReadInput() : nullptr;
    if (pRead == nullptr)
        return false;
    rHeld = pRead->m_Pressed;
    return true;
}

std::string HostFilePath()
{
    const char* pRoot = DVDHost_GetOutputRoot();
    return std::string(pRoot != nullptr ? pRoot : ".") + "/MoveName.txt";
}

bool WriteHostFile(const char* pText)
{
    if (s_ToolHooks.pWriteHostFile != nullptr)
        return s_ToolHooks.pWriteHostFile(pText);
    std::FILE* pFile = std::fopen(HostFilePath().c_str(), "wb");
    if (pFile == nullptr)
        return false;
    std::fputs(pText, pFile);
    std::fclose(pFile);
    return true;
}

bool ReadHostFile(char* pBuffer, size_t Size)
{
    if (s_ToolHooks.pReadHostFile != nullptr)
        return s_ToolHooks.pReadHostFile(pBuffer, Size);
    std::FILE* pFile = std::fopen(HostFilePath().c_str(), "rb");
    if (pFile == nullptr)
        return false;
    const size_t read = std::fread(pBuffer, 1, Size - 1, pFile);
    pBuffer[read] = 0;
    std::fclose(pFile);
    return true;
}

// A name that stays a file name in the recordings' folder.
bool IsBareBaseName(const char* pName)
{
    return pName[0] != 0 && std::strchr(pName, '/') == nullptr && std::strchr(pName, '\\') == nullptr &&
           std::strstr(pName, "..") == nullptr;
}
#endif
} // namespace

void DanceTools::SetHooks(const tDanceToolHooks& Hooks)
{
    s_ToolHooks = Hooks;
}

char* tGesturePool::WaitForNamer(const char* pPrompt)
{
#if ZQ_DEVTOOLS
    static char s_Answer[64];
    const char* pAsk = pPrompt != nullptr ? pPrompt : "";
    WriteHostFile(pAsk);
    for (;;)
    {
        if (s_ToolHooks.pShow != nullptr)
            s_ToolHooks.pShow(pAsk);
        else
            ZQDebug_Printf("Check PC Move Namer App: %s\n", pAsk);
        if (s_ToolHooks.pWait != nullptr)
            s_ToolHooks.pWait();
        else
            ZQSys_Sleep(200);
        char text[64] = {};
        if (!ReadHostFile(text, sizeof text) || text[0] == 0 || std::strcmp(text, pAsk) == 0)
            continue;
        // The host's editor may end the answer with a line break.
        size_t length = std::strlen(text);
        while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
            text[--length] = 0;
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (!IsBareBaseName(text))
        {
            ZQASSERTF(false, ("The move namer's answer '%s' is not a bare file name; asking again", text));
            WriteHostFile(pAsk);
            continue;
        }
        std::snprintf(s_Answer, sizeof s_Answer, "%s", text);
        return s_Answer;
    }
#else
    (void)pPrompt;
    return nullptr;
#endif
}

long tDanceEd::GetMenuCursor()
{
#if ZQ_DEVTOOLS
    return s_MenuCursor;
#else
    return 0;
#endif
}

tDanceEd::tDanceEdMode tDanceEd::MainMenu(long SelectMenuOption)
{
#if ZQ_DEVTOOLS
    tDanceEdMode result = MAINMENU;
    bool bChoose = false;
    if (SelectMenuOption == -1)
    {
        unsigned long held = 0;
        if (PadHeld(held))
        {
            const unsigned long pressed = held & ~s_PadWasHeld;
            const unsigned long released = s_PadWasHeld & ~held;
            s_PadWasHeld = held;
            if ((pressed & (PAD_UP | PAD_BUTTON3)) != 0)
                s_MenuCursor = s_MenuCursor > 0 ? s_MenuCursor - 1 : 0;
            else if ((pressed & (PAD_DOWN | PAD_BUTTON1)) != 0)
                s_MenuCursor = s_MenuCursor < LAST_ENTRY ? s_MenuCursor + 1 : LAST_ENTRY;
            else if ((pressed & PAD_WINGLEFT) != 0)
                bChoose = true;
            if ((released & PAD_START) != 0)
                result = EXIT;
        }
    }
    else if (SelectMenuOption >= 0 && SelectMenuOption <= LAST_ENTRY)
    {
        s_MenuCursor = SelectMenuOption;
        bChoose = true;
    }
    if (bChoose)
    {
        switch (s_MenuCursor)
        {
        case 0: // Dance and Edit
            if (m_pStream != nullptr && IsLoaded())
            {
                m_pStream->Seek(0);
                result = EDITMODE;
            }
            break;
        case 1: // Record Full Dance
            CloseMovie();
            result = FULLDANCERECORD;
            break;
        case 2: // Create Moves From Raw Data
            if (m_pStream != nullptr && IsLoaded())
                result = CREATEMOVESFROMRAW;
            break;
        case 3: // Auto Create Moves From Raw Data
            CreatePresetMovesFromRawData(*m_pGesturePool[0], *m_pTimeLine[0]);
            break;
        case 4: // Save
            m_pGesturePool[0]->Save(m_Path);
            m_pTimeLine[0]->Save(m_Path);
            break;
        case 5: // Load
            if (!m_pGesturePool[0]->Load(m_Path))
                ZQASSERTF(false, ("Failed to read gesture pool %s", m_Path));
            else if (!m_pTimeLine[0]->Load(m_Path))
            {
                // A pool without its time line places nothing: both go.
                ZQASSERTF(false, ("Failed to read timeline %s", m_Path));
                m_pGesturePool[0]->Release();
            }
            break;
        case 6: // Reset
            m_pTimeLine[0]->Reset();
            m_pGesturePool[0]->Release();
            if (m_pStream != nullptr)
                m_pStream->Seek(0);
            result = OUTPUTVIDEOTGA;
            break;
        case 8: // Write TGA Video
            result = OUTPUTVIDEOTGA;
            break;
        default:
            break;
        }
    }
    for (long entry = 0; entry < DRAWN_ENTRIES; ++entry)
    {
        uint32_t colour = entry == s_MenuCursor ? 0xFFFF00FF : 0xFFFFFFFF;
        // The entries that cannot run now are dimmed.
        if ((entry == 1 && m_pStream != nullptr) || (entry == 2 && m_pStream == nullptr))
            colour &= 0x7F7F7F7F;
        ZQFont_PlotI(nullptr, 0, colour, kMenuEntries[entry], 100.0f, 100.0f + 24.0f * float(entry), nullptr, 1.0f,
                     1.0f);
    }
    return result;
#else
    (void)SelectMenuOption;
    return MAINMENU;
#endif
}

bool tDanceEd::CreatePresetMovesFromRawData(tGesturePool& Pool, tTimeLine& TimeLine)
{
    const char* pName = tGesturePool::WaitForNamer("Enter Name Of Dataset To Load");
    if (pName == nullptr)
        return false;
    tRawData raw(RECORDING_SAMPLES);
    char path[96];
    std::snprintf(path, sizeof path, "%s.bin", pName);
    if (!raw.Load(path))
        return false;
    TimeLine.Reset();
    tKalmanFilter<zqvector> filter;
    tGesture* pExample = nullptr;
    tTimeLine::tInstance* pInstance = nullptr;
    int exampleHand = 0;
    for (int hand = 0; hand < tGesture::NUM_HANDS; ++hand)
    {
        for (unsigned long i = 0; i < raw.GetLength(); ++i)
        {
            if (i % SAMPLES_PER_MOVE == 0)
            {
                if (pExample != nullptr)
                    pExample->End();
                tGestureSet* pSet = Pool.CreateGestureSet();
                char name[tGestureSet::NAME_LENGTH];
                std::snprintf(name, sizeof name, "Move %lu", i / SAMPLES_PER_MOVE);
                pSet->SetName(name);
                pExample = pSet->CreateGesture();
                exampleHand = hand;
                pInstance = TimeLine.CreateInstance(static_cast<long>(i * 1000 / SAMPLES_PER_MOVE));
                pInstance->m_pGestureSet = pSet;
            }
            zqvector sample = raw.GetSample(hand, STREAM_ACCEL, static_cast<float>(i));
            zqvector smoothed = filter.Filter(sample);
            pExample->Record(hand, STREAM_ACCEL, smoothed);
        }
    }
    if (pExample != nullptr)
    {
        pExample->End();
        pInstance->m_Duration = pExample->GetStream(exampleHand, STREAM_ACCEL)->GetLength() * 1000 / SAMPLES_PER_MOVE;
    }
    return true;
}
