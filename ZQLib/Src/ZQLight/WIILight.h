// The console's light class: a light with a shadow buffer. Up to three shadow-casting scene lights a frame draw
// their casters from the light's point of view into the frame buffer, which is then copied at half size into one
// of the screen's light buffers "//Corvane/LightBuffer0" .. 2; receivers project that bitmap through the light's
// shadow texture matrix.
//
// Per frame: models report each caster's bounding sphere (SetShadowExtents); the model renderer switches to each
// casting light with tZQLight::SetRenderingMode(scene-light index), which fits the light's shadow camera to the
// casters gathered so far and begins its buffer; the next switch copies the frame buffer into that buffer, and
// SetRenderingMode(NORMAL_RENDERING) (or EndShadowRendering) ends the pass. Light assets are created as this class.
// Main thread only, inside the frame's rendering.
#pragma once

#include "ZQCamera/ZQCamera.h"
#include "ZQLight/ZQLight.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQBitmap;

// The box around a light's shadow casters.
struct tZQScene_Extents
{
    zqvector Min;
    zqvector Max;
};

class tWIILight : public tZQLight
{
  public:
    // Creates the light assets that asset files name as this class; registered after the generic light type.
    class tType : public tZQLight::tType
    {
      public:
        tZQAsset* DoCreate(const char* pName) override;
    };

    static constexpr int32_t NUM_LIGHT_BUFFERS = 3;
    // Light buffer n's shadow matrix goes into texture-matrix register FIRST_TEXTURE_MATRIX + 3 n.
    static constexpr uint32_t FIRST_TEXTURE_MATRIX = 51;
    // The near and far planes a switch to a light's buffer fits its camera with.
    static constexpr float SHADOW_NEAR = 32.0f;
    static constexpr float SHADOW_FAR = 80000.0f;
    // How far a directional light's shadow camera stands back from the casters' centre.
    static constexpr float DIRECTIONAL_DISTANCE = 10000.0f;

    static tType& GetWiiAssetType();

    explicit tWIILight(const char* pName);
    ~tWIILight() override;

    const tZQAsset::tType* GetType() const override { return &GetWiiAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(tWIILight)); }

    // Begins drawing light buffer Index (0 to 2): a given cull box replaces the casters' extents; the buffer
    // becomes the light's render target and its texture-matrix register is chosen; the shadow camera is fitted
    // (SetupShadowCamera) and the extents reset for the next frame's casters; the projection, and a viewport and
    // scissor leaving a 2-pixel border, are sent. Returns the shadow camera.
    zqcamera* BeginShadowRendering(long Index, tZQCullBox* pCullBox, float Near, float Far) override;
    // Ends the shadow pass: SetRenderingMode(NORMAL_RENDERING).
    void EndShadowRendering() override;
    // World position to shadow-map texture coordinates (the index is not used).
    msmatrix* GetShadowUVMatrix(long Index) override;

    // Fits the shadow camera to the casters' extents: an orthographic box for a directional shadow type, with
    // the casters filling 90% of the map; a frustum from the light's position along its direction for a point or
    // spot shadow type, at most as wide as the spot's cut-off (an eighth of a turn when it is 0), narrowed to the
    // viewer's frustum when g_bFrustumClipShadows is set. Fills the camera's view and projection and the shadow
    // texture matrix. Returns the camera.
    zqcamera* SetupShadowCamera(long Index, float Near, float Far);

    // The next caster replaces the extents instead of growing them.
    void ResetShadowExtents() { m_ResetExtents = 1; }
    // Grows the extents by a caster's bounding sphere (or replaces them after a reset). A radius or centre
    // coordinate of 999999 or more is reported.
    void SetShadowExtents(const zqvector* pCentre, float Radius);
    void UpdateShadowExtents(const zqvector&, const zqvector&) {}
    void CheckInitialisation() {}
    const tZQScene_Extents& GetShadowExtents() const { return m_ShadowExtents; }

    void SetRenderTarget(tZQBitmap* pBitmap) { m_pRenderTarget = pBitmap; }
    tZQBitmap* GetRenderTarget() const { return m_pRenderTarget; }
    void SetTextureMatrixReg(uint32_t uTextureMatrixReg) { m_uTextureMatrixReg = uTextureMatrixReg; }
    uint32_t GetTextureMatrixReg() const { return m_uTextureMatrixReg; }

  private:
    tZQBitmap* m_pRenderTarget;
    uint32_t m_uTextureMatrixReg;
    msmatrix m_ShadowUVMatrix;
    long m_ResetExtents;
    tZQScene_Extents m_ShadowExtents;
};

// Narrows a point or spot light's shadow frustum to what the viewer sees (off until the game sets it).
extern bool g_bFrustumClipShadows;

// The viewer-frustum helpers of shadow-camera fitting.
class tZQLightShadow
{
  public:
    static constexpr int32_t NUM_FRUSTUM_POINTS = 8;
    static constexpr int32_t NUM_FRUSTUM_EDGES = 24;

    // One edge: its two end points, moved in place by clipping.
    struct tEdge
    {
        zqvector End[2];
    };

    // The screen size the viewer-frustum corners are spread over (the screen record's Width and Height).
    void SetScreenSize(float Width, float Height)
    {
        m_ScreenWidth = Width;
        m_ScreenHeight = Height;
    }
    // The 8 corners of the camera's frustum: 0 to 3 the near rectangle (top-left, top-right, bottom-right,
    // bottom-left), 4 to 7 the far rectangle in the same order.
    void CreateViewFrustumPoints(zqvector* pViewFrustum, const zqcamera* pCamera) const;
    // The 4 edges of each of the frustum's 6 faces (corner i to corner i + 1 of the face, wrapping): 24 edges.
    static void CreateViewFrustumEdges(tEdge* pViewFrustumEdges, const zqvector* pViewFrustum);
    // Clips each edge against each plane (normal X, Y, Z and offset W; points with N.p + W <= 0 are kept): the
    // end outside is moved onto the plane, an edge wholly outside is dropped. Writes pointers to the kept edges'
    // end points to ppOut (two per edge, room for 2 x NumEdges) and returns how many.
    static long ClipEdgesToPlanes(zqvector** ppOut, tEdge* pEdges, long NumEdges, const zqvector* pPlanes,
                                  long NumPlanes);
    // The component-wise minimum and maximum of the points (w 0); with no points the largest float and its
    // negative.
    static void CreateAABB(zqvector* pTopLeft, zqvector* pBotRight, zqvector* const* pVerts, long NumVerts);

  private:
    float m_ScreenWidth = 640.0f;
    float m_ScreenHeight = 480.0f;
};
