#include "Code/Dance/DanceTools.h"

#include "Code/Dance/DanceEd.h"

#include "Code/Dance/Gesture.h"
#include "Code/Dance/KalmanFilter.h"
#include "Code/Dance/RawData.h"
#include "Code/Dance/TimeLine.h"
#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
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
