// The full-screen menu blur: pop-ups, pauses and transitions blur and darken whatever is drawn behind them. The
// shell sets a target with a speed, a brightness and the blur at which the levels reach full weight, and registers
// Apply as the full-screen effect after a screen of the stack; each frame the blur moves towards the target by the
// speed, and Apply copies the frame drawn so far, halves it four times more and draws the copies back over the
// screen with weights growing with the blur, tinted grey by the brightness. Screens drawn after it stay sharp.
// Static only. Main thread only, inside the frame's drawing.
#pragma once

#include <cstdint>

class tZQBitmap;

// In a namespace of its own: the engine's screen keeps a blur record of the same name.
namespace FrontEnd
{
class tBlur
{
  public:
    static constexpr int NUM_PARAMS = 8;

    // Makes the six render-buffer bitmaps once, in the group "//Blur", and builds the renderer's programs the blur
    // draws with (again at each call, for a renderer started since).
    static void Initialise();
    static void SetBlur(float target);
    static void SetBlurSpeed(float speed) { s_Speed = speed; }
    static void SetBlurBrightness(float brightness) { s_Brightness = brightness; }
    static void SetBlurPercentOfBrightness(float percent) { s_Percent = percent; }
    static void BeginFrame();
    static void EndFrame();
    static void Apply();
    static float GetBlurAmount() { return Amount(s_fFrameBlur); }
    static float GetBlurValue() { return s_fFrameBlur; }
    static bool GetBlurAtTarget() { return s_fFrameBlur == s_fBlur; }
    static void CreateMaterials() {}

    // This frame's level weights and the grey of the tint, as Apply uses them.
    static float GetParam(int i) { return i >= 0 && i < NUM_PARAMS ? s_Param[i] : 0.0f; }
    static uint32_t GetTintGrey() { return Grey(s_fFrameBlur); }
    static bool IsTargetSet() { return s_bTargetSet; }
    // Back to the values at start (the bitmaps stay); for the tests.
    static void Reset();

  private:
    // What a frame at a given blur draws: the tint's grey, the five levels' weights (HalfFrame to Blur3) and the grey
    // left to the sharp copy under them.
    struct tDrawn
    {
        uint32_t grey = 0;
        uint32_t levels[5] = {};
        uint32_t keptGrey = 0;
    };
    static void BuildPrograms();
    static float Amount(float frameBlur);
    static uint32_t Grey(float frameBlur);
    // The blur of the frame after one at frameBlur, stepping towards the target by the speed.
    static float NextFrameBlur(float frameBlur);
    static void Weights(float frameBlur, float params[NUM_PARAMS]);
    static tDrawn Drawn(float frameBlur, const float params[NUM_PARAMS]);

    static tZQBitmap* s_pFullFrame;
    static tZQBitmap* s_pHalfFrame;
    static tZQBitmap* s_pBlur0;
    static tZQBitmap* s_pBlur1;
    static tZQBitmap* s_pBlur2;
    static tZQBitmap* s_pBlur3;
    // The five levels' weighted sum at half size, drawn over the screen in one go.
    static tZQBitmap* s_pLevels;
    static long s_RBWidth, s_RBHeight;
    static float s_fBlur;
    static float s_fFrameBlur;
    static float s_Speed;
    static float s_Brightness;
    static float s_Percent;
    static const float s_Min[NUM_PARAMS];
    static const float s_Max[NUM_PARAMS];
    static float s_Param[NUM_PARAMS];
    static bool s_bTargetSet;
    static bool s_bInitialsied;
};
} // namespace FrontEnd
