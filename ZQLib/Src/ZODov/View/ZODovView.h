// The heap view: a development screen that draws one heap's normal memory as two bars, an overview of the used
// range and a zoomable bar in which single blocks, their headers and, zoomed in closely, their bytes and bits can be
// read, with a label per visible block and a panel of the memory's debug features (switchable) beside its counters.
//
// ZODovView_Initialise installs it as the heap's view (tZODov::Debug runs it for the calling thread's current
// heap). It takes over the frame loop until START: it draws, reads input user 0 and presents frames itself.
// Controls: the control pad's left and right pan, the wing buttons zoom, STOP shows or hides the panel, UP and DOWN
// choose a panel row and SELECT switches its feature for blocks claimed from then on.
//
// Other threads may go on claiming and releasing while the view runs: each frame walks and reads the blocks under
// the heap mutex, and a frame after the heap has changed finds its first visible block again from the start.
#pragma once

#include "ZODov/ZODovHeap.h"
#include "ZQInput/ZQInput.h"

#include <cstdint>

// Installs the view as the heaps' on-screen debug view.
void ZODovView_Initialise();
// Runs the view over the memory until the user leaves it.
void ZODovView_Run(tZODov_MemType& memory);

// The rows of the option panel, in feature-bit order, and the counters beside them.
constexpr int32_t ZODOVVIEW_NUM_OPTIONS = 11;
constexpr int32_t ZODOVVIEW_NUM_VALUES = 8;
extern const char* const s_pOptions[ZODOVVIEW_NUM_OPTIONS];
extern const char* const s_pValues[ZODOVVIEW_NUM_VALUES];

// When non-zero at the end of a frame, the zoom centre moves to this (physical) address and the word is cleared.
extern uint32_t g_MemJump;

// One run of the view, in steps that the run's loop calls frame by frame (and tests call one at a time).
class tZODovHeapView
{
  public:
    explicit tZODovHeapView(tZODov_MemType& memory);

    // Start of a run: the used range from the first block to the highest end of a claimed block, the zoom at the
    // start + 1 MiB with a half-width of 1 MiB (clamped at the first frame), the held flag set, the layout.
    void Begin();
    // The overview bar, its frame and ruler (drawn in the first two frames only).
    void DrawOverview();
    // The area below the overview: the zoom bar with its blocks and labels, the used range's frame, the ruler and
    // bytes, the zoom marker under the overview.
    void DrawFrame();
    // One frame's input: pan and zoom by the analogue values, the buttons on the first frame of a press, the jump,
    // the clamps. False when the user leaves (START).
    bool Input(const tZQInput::tReadData& data);
    // The option panel (when shown).
    void DrawPanel();

    // Block label: draws it at (X, Y) with its frame and returns the text's rectangle (x0, y0, x1, y1).
    const float* DrawText(const tZODov_Block* block, float X, float Y);
    // The label's text, as DrawText draws it.
    static const char* LabelText(const tZODov_Block* block);

    double GetCentre() const { return m_Centre; }
    double GetHalfWidth() const { return m_HalfWidth; }
    uint32_t GetStart() const { return m_Start; }
    uint32_t GetTop() const { return m_Top; }
    // The block the last frame's zoom bar started from.
    const tZODov_Block* GetFirstVisible() const { return m_pFirstVisible; }
    void SetZoom(double Centre, double HalfWidth)
    {
        m_Centre = Centre;
        m_HalfWidth = HalfWidth;
    }

    // Statics kept from one run to the next: the panel is shown, the selected row.
    static int32_t s_ZODovDebug_Menu;
    static int32_t s_Selected;

  private:
    float ToX(double Address, double From, double To) const;
    void FindFirstVisible(double Lo);
    void DrawValues(double Lo, double Hi, float XL, float XR, float Y, bool ShowBytes);
    uint32_t ChangeCount() const;

    tZODov_MemType& m_Memory;
    uint32_t m_Start = 0; // physical address of the first block
    uint32_t m_Top = 0;   // highest end of a claimed block
    double m_Centre = 0.0;
    double m_HalfWidth = 0.0;
    bool m_bHeld = true;
    const tZODov_Block* m_pFirstVisible = nullptr;
    int32_t m_Parity = 0;
    uint32_t m_SeenChanges = 0; // the heap's operation count when m_pFirstVisible was last found
    // Layout.
    float m_X0r = 0, m_Y0r = 0, m_X1r = 0, m_Y1r = 0;
    float m_X0 = 0, m_W = 0, m_YA = 0, m_YB = 0, m_YC = 0, m_YD = 0;
};
