// Automatic input for unattended soak tests: while the registry key "soaktest" is present, user 0 is fed random
// buttons and directions whenever no real input has arrived for the key's number of frames. Real input takes over
// at once and restarts the wait.
#pragma once

#include "ZQInput/ZQInput.h"

class tDebugAutoInput
{
  public:
    bool m_On = false;
    int32_t m_MoveTimer = 0;       // frames left for the current directions
    int32_t m_MoveButton = 0;      // direction actions held
    int32_t m_ButtonTimer = 0;     // frames left for the current buttons
    int32_t m_Button = 0;          // button actions held
    float m_AnalogueValue = 0.0f;  // analogue value of every automatic action
    uint32_t m_Seed = 1000;        // seed of the private random sequence
    uint32_t m_Delay = 0xFFFFFFFF; // frames of quiet left before the input plays; 0xFFFFFFFF never

    // Reads "soaktest" (default -1) into the delay, once for the whole run; the input is on unless it is -1.
    void SetUpOnce();
    // Adds this frame's automatic input to user 0's sample, after its sticks were split into half-axes.
    void Process(tZQInput::tReadData& sample);
    // Back to the state before the first read, set-up included.
    void Reset();
};

extern tDebugAutoInput DebugAutoInput;
