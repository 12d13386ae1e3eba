// The gesture recorder's recording screen: a modal loop of its own over recorder 0 and input user 0, drawn with the
// engine font and 2D lines. Kept apart from the recorder so that the input module does not draw.
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/Screen/ZQDebugScreen.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/MSInputGestureRecorder.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>

namespace
{
using tRecorder = tMSInputGestureRecorder;

constexpr uint32_t kTextFormat = ZQFONT_CENTRE | ZQFONT_MIDDLE;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kCurrentColour = 0xFFFF00FF;
constexpr uint32_t kStoredColour = 0xFF0000FF;
constexpr uint32_t kSelectedColour = 0x00FF00FF;
constexpr float kEditStep = 0.005f;
// A gesture in progress is drawn divided by this, so a raw 3.4 gives the same 65-unit line as a
// finished value of 1.
constexpr float kClipped = 3.4f;
constexpr int32_t kValues = tRecorder::GESTURE_SAMPLES * 3;

void Text(const char* pText, float y)
{
    ZQFont_PlotI(gMSFont.pDefaultFont, kTextFormat, kWhite, pText, 320.0f, y, nullptr, 1.0f, 1.0f);
}

const char* Picture(tZQInput::tAction action, char* pBuffer, size_t size)
{
    return ZQDebugScreen_ButtonPicture(tZQInput::Get()->GetUser(0)->ActionToSpriteName(action), pBuffer, size);
}
} // namespace

tRecorder::tRecordScreen::tRecordScreen(tRecorder& rRecorder, bool averaging, const bool axes[3])
    : m_rRecorder(rRecorder), m_Averaging(averaging), m_Axes{axes[0], axes[1], axes[2]}
{
    // With both counts at 0 nothing counts as finished, so a gesture left from before the screen
    // opened can be neither accepted nor saved. The ignore flag is static and so idles every
    // recorder; it matches m_Recording, which starts off.
    m_rRecorder.m_NumSamplesRecorded = 0;
    m_rRecorder.m_TotalSamplesRecorded = 0;
    ms_IgnoreSamples = true;
}

void tRecorder::tRecordScreen::Prompt(char* pBuffer, size_t size) const
{
    // Six separate buffers, because snprintf reads all six strings in one call and a shared buffer
    // could be overwritten before then.
    char record[80], edit[80], clear[80], back[80], accept[80], save[80];
    std::snprintf(pBuffer, size, "%s Record: %s %s Edit: %s %s Clear %s Back %s Accept %s Save",
                  Picture(tZQInput::ACTION_BUTTON1, record, sizeof record), m_Recording ? "ON" : "OFF",
                  Picture(tZQInput::ACTION_BUTTON3, edit, sizeof edit), m_Editing ? "ON" : "OFF",
                  Picture(tZQInput::ACTION_BUTTON4, clear, sizeof clear),
                  Picture(tZQInput::ACTION_BUTTON2, back, sizeof back),
                  Picture(tZQInput::ACTION_WINGLEFT, accept, sizeof accept),
                  Picture(tZQInput::ACTION_WINGRIGHT, save, sizeof save));
}

// Mode switches, leaving, accepting, saving and moving the selection need m_Armed, so they happen
// once per press. Changing the selected value does not, so it repeats on each pass while the
// control is held. The else-if chains settle simultaneous presses: the control tested first wins.
tRecorder::tRecordScreen::tPass tRecorder::tRecordScreen::Step(uint32_t pressed)
{
    tPass pass = PASS_CONTINUE;
    if (m_Armed)
    {
        if (pressed & tZQInput::ACTION_BUTTON1)
        {
            m_Recording = !m_Recording;
            ms_IgnoreSamples = !m_Recording;
            if (m_Recording)
            {
                // Editing changes the same recorder samples that recording fills, so each mode
                // switches the other off.
                m_Editing = false;
                m_Selected = -1;
            }
        }
        else if (pressed & tZQInput::ACTION_BUTTON3)
        {
            m_Editing = !m_Editing;
            if (m_Editing)
            {
                m_Selected = 0;
                m_Recording = false;
            }
            else
                m_Selected = -1;
            ms_IgnoreSamples = m_Editing;
        }
        else if (pressed & tZQInput::ACTION_BUTTON2)
            return PASS_LEAVE;
        else if (pressed & tZQInput::ACTION_BUTTON5)
            return PASS_LEAVE_ACCEPT;

        if (!m_Editing)
        {
            // Both counts are needed: a gesture in progress also has a total above 0, but its
            // m_NumSamplesRecorded is not 0 until it ends.
            const bool bFinished = m_rRecorder.m_TotalSamplesRecorded > 0 && m_rRecorder.m_NumSamplesRecorded == 0;
            if (bFinished && (pressed & tZQInput::ACTION_WINGLEFT))
                Accept();
            else if (bFinished && (pressed & tZQInput::ACTION_WINGRIGHT) && Save())
                pass = PASS_SAVED;
        }
        else if (pressed & tZQInput::ACTION_LEFT)
            m_Selected = m_Selected == 0 ? kValues - 1 : m_Selected - 1;
        else if (pressed & tZQInput::ACTION_RIGHT)
            m_Selected = m_Selected == kValues - 1 ? 0 : m_Selected + 1;
    }
    if (m_Editing && m_Selected >= 0)
    {
        // The selection runs axis by axis: 23 is sample 3 of axis 2 (z). The edit changes the
        // recorder's current gesture, not the stored one, so it reaches a file only after edit
        // mode is left and the gesture is accepted again.
        float& value = m_rRecorder.m_Samples[m_Selected % GESTURE_SAMPLES][m_Selected / GESTURE_SAMPLES];
        if (pressed & tZQInput::ACTION_BUTTON4)
            value = 0.0f;
        else if (pressed & tZQInput::ACTION_UP)
            value = value - kEditStep < -1.0f ? -1.0f : value - kEditStep;
        else if (pressed & tZQInput::ACTION_DOWN)
            value = value + kEditStep > 1.0f ? 1.0f : value + kEditStep;
    }
    // Starts false and becomes true only after a pass with nothing held, so a button still down
    // from opening the screen does nothing until it is released.
    m_Armed = pressed == 0;
    return pass;
}

// Copies the first 10 of the recorder's samples, which are the whole gesture once it is finished;
// Step calls this only then. Without averaging, each accept replaces the stored gesture.
void tRecorder::tRecordScreen::Accept()
{
    if (!m_Averaging)
    {
        std::memcpy(m_Stored, m_rRecorder.m_Samples, sizeof m_Stored);
        return;
    }
    ++m_Takes;
    // The history is a ring: take 65 goes to slot 64 % 64 = 0 and replaces the oldest, while the
    // divisor stays at 64. Accepting the same gesture twice gives it two slots and so twice the
    // weight.
    std::memcpy(m_History[(m_Takes - 1) % HISTORY], m_rRecorder.m_Samples, sizeof m_Stored);
    const int32_t takes = m_Takes < HISTORY ? m_Takes : HISTORY;
    for (int32_t i = 0; i < GESTURE_SAMPLES; ++i)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            // The mean is rebuilt from the kept takes each time, so a replaced take leaves no
            // trace. Takes of 0.2 and 0.6 store 0.4.
            float sum = 0.0f;
            for (int32_t take = 0; take < takes; ++take)
                sum += m_History[take][i][axis];
            m_Stored[i][axis] = sum / static_cast<float>(takes);
        }
}

bool tRecorder::tRecordScreen::Save()
{
    // The stored gesture starts as all zeros, so this catches a save before the first accept.
    // Excluded axes are tested too: a value on one of them is enough to pass.
    bool bEmpty = true;
    for (const auto& sample : m_Stored)
        for (float value : sample)
            bEmpty = bEmpty && value == 0.0f;
    if (bEmpty)
    {
        ZQASSERT(false, "Saving gesture which contains no data (did you remember to press the accept button prior to "
                        "saving?");
        return false;
    }
    return SaveGesture(m_Stored, m_Axes);
}

void tRecorder::tRecordScreen::Draw(const char* pPrompt) const
{
    Text(pPrompt, 40.0f);
    Text("Current Gesture", 80.0f);
    Text("Stored Gesture", 265.0f);
    Text("Gestures Saved To \"cd\\wii\\gestures\\temp\" - directory must exist!", 445.0f);
    m_rRecorder.RenderSampling(175.0f, kCurrentColour, m_rRecorder.m_Samples, true, m_Axes, m_Selected);
    m_rRecorder.RenderSampling(360.0f, kStoredColour, m_Stored, false, m_Axes, -1);
}

void tRecorder::RenderSampling(float y, uint32_t colour, const float samples[][3], bool current, const bool axes[3],
                               int32_t selected) const
{
    const bool bRaw = current && m_NumSamplesRecorded != 0; // a gesture in progress: raw accelerations
    int32_t count = current ? m_TotalSamplesRecorded : GESTURE_SAMPLES;
    // The clamp keeps the loop inside the recorder's 64 samples whatever its count says.
    count = count < 0 ? 0 : (count > MAX_SAMPLES ? MAX_SAMPLES : count);
    // Raw samples lie 2.97 apart so that a long recording fits. The 10 finished ones are spread
    // 5.75 times wider, 17.07 apart, so the last is drawn at x0 + 165.1, inside the 180-wide
    // frame.
    const float scale = bRaw ? 1.0f : 5.75f;
    const float width = 2.0f * scale, step = 2.96875f * scale;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const float x0 = 40.0f + 190.0f * static_cast<float>(axis);
        // An excluded axis loses only its sample lines; its label and frame are still drawn, so
        // the three graphs keep their places.
        if (axes[axis])
            for (int32_t i = 0; i < count; ++i)
            {
                float v = samples[i][axis];
                if (bRaw)
                    v /= kClipped;
                const float x = x0 + static_cast<float>(i) * step + width;
                const bool bSelected =
                    selected >= 0 && selected % GESTURE_SAMPLES == i && selected / GESTURE_SAMPLES == axis;
                ZQ2D_PlotLine(tZQ2DCoord{x, y}, tZQ2DCoord{x, y + 65.0f * v}, bSelected ? kSelectedColour : colour,
                              width);
            }
        static const char* const kLabels[3] = {"(X)", "(Y)", "(Z)"};
        ZQFont_DrawString(x0 + 85.0f, y - 75.0f, "%s", kLabels[axis]);
        ZQ2D_PlotLine(tZQ2DCoord{x0, y - 70.0f}, tZQ2DCoord{x0, y + 70.0f}, kWhite, 1.0f);
        ZQ2D_PlotLine(tZQ2DCoord{x0, y}, tZQ2DCoord{x0 + 180.0f, y}, kWhite, 1.0f);
        ZQ2D_PlotLine(tZQ2DCoord{x0 + 180.0f, y - 70.0f}, tZQ2DCoord{x0 + 180.0f, y + 70.0f}, kWhite, 1.0f);
    }
    const float screenWidth = static_cast<float>(g_ZQScreen->Width);
    ZQ2D_PlotLine(tZQ2DCoord{40.0f, y - 80.0f}, tZQ2DCoord{screenWidth - 40.0f, y - 80.0f}, kWhite, 1.0f);
}

bool tRecorder::RecordGesture(bool averaging, const bool axes[3])
{
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(0);
    tRecordScreen screen(*this, averaging, axes);
    char prompt[512];
    bool bResult = false;
    for (;;)
    {
        // The prompt is built before Step, so a mode switched in this pass shows its new ON or OFF
        // one frame later.
        screen.Prompt(prompt, sizeof prompt);
        const tRecordScreen::tPass pass = screen.Step(pUser->ReadInput()->m_Pressed);
        if (pass == tRecordScreen::PASS_LEAVE || pass == tRecordScreen::PASS_LEAVE_ACCEPT)
        {
            bResult = pass == tRecordScreen::PASS_LEAVE_ACCEPT;
            break;
        }
        if (pass == tRecordScreen::PASS_SAVED)
        {
            // Draw is skipped here, so this text is all that the screen itself draws for the last
            // frame, which is presented before the sleep.
            Text("Gesture Saved", 240.0f);
            ZQScreen_Ready();
            ZQSys_Sleep(1000);
            break;
        }
        screen.Draw(prompt);
        ZQScreen_Ready();
    }
    // Each way out of the loop ends here. The flag is shared by all recorders, and leaving it set
    // would keep them idle after the screen has closed.
    ms_IgnoreSamples = false;
    return bResult;
}
