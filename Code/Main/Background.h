// The menu backgrounds: the background screen chosen by song series at the bottom of the menu library's stack, the
// shared series screen above it, and the 3D curtain whose morph targets give one open shape per series. A change
// of series closes the curtain over 500 ms, switches the screens behind it and opens it on the new series' shape;
// the globe series switches at once. One manager, made when the first menu screen is shown. Main thread only.
#pragma once

#include "ZQCamera/ZQCamera.h"

class tMLScreen;
class tZQModel;

class tBackgroundManager
{
  public:
    static constexpr int NUM_MORPHS = 9;
    static constexpr long NUM_SERIES = 9;
    static constexpr long DEFAULT_SERIES = 6;
    static constexpr long GLOBE_SERIES = 7;
    static constexpr const char* SHARED_SCREEN = "//MenuLib/Main/series_shared";
    static constexpr const char* CURTAIN_MODEL = "//Backgrounds/series_shared/curtain";

    static void CreateBackgroundManager();
    static tBackgroundManager* GetBackgroundManager();
    // Forgets the manager (its screens stay where they are); for the tests.
    static void DestroyBackgroundManager();

    tMLScreen* GetBackground() const { return m_pBackground; }
    long GetBackgroundSeriesID() const { return m_BackgroundSeriesID; }
    float GetFade() const { return m_Fade; }
    void SetBackground(const char* pName);
    void SetBackgroundForSeries(long series);
    void Poll(long milliseconds);

    // The curtain's morph target for a series.
    static long CurtainMorphIndex(long series);
    // The weights the last Poll computed.
    static const float* GetMorphWeights() { return s_MorphWeights; }

  private:
    tBackgroundManager() = default;
    // The models' files may still be loading when the manager is made or a background shown: each model not yet
    // found is looked for again, and hung in its screen once found.
    void FindModels();
    // Whether the curtain, with this frame's shape, hides the whole backdrop from the menu camera; the backdrop
    // hidden or shown to match.
    bool CurtainHidesBackdrop();
    void ShowOrHideBackdrop();

    tMLScreen* m_pBackground = nullptr;
    long m_BackgroundSeriesID = DEFAULT_SERIES;
    long m_GoToBackGroundSeriesID = DEFAULT_SERIES;
    float m_Fade = 0.0f;
    tZQModel* m_pCurtainModel = nullptr;
    bool m_bBackdropHung = false;
    tMSCamera m_LastView{}; // the menu camera's matrices and the curtain's place at the last Poll
    msmatrix m_LastCurtain{};

    static float s_MorphWeights[NUM_MORPHS];
};

extern tBackgroundManager* g_pBackgroundManager;
