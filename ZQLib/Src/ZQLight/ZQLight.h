// Lights: directional, positional and spot lights, assets of type 'LGHT' loaded from asset files and placed in
// scenes, and the frame's table of scene lights from
// which every model picks the few that reach it (GetLights), ranked by how strongly each lights the model's
// bounding sphere, for the hardware light manager (WIILightManager.h). The global ambient colour and multiplier
// are the manager's and are set through here.
//
// Angles are integers in 4096ths of a turn. A light's matrix holds its frame: column 2 (rows 0 to 2) is the
// direction, column 3 the position. Main thread only: the scene-light table is one static table.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCull/ZQCull.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>

class tZQBitmap;

class tZQLight : public tZQAssetReferenceable, public tZQWorldProcessAPI
{
  public:
    // The light asset type ("Light"): creates the lights that asset files name.
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Light") {}
        tZQAsset* DoCreate(const char* pName) override;
    };

    enum tLightType : int32_t
    {
        DIRECTION = 0,
        POSITION = 1,
        SPOT = 2,
    };

    enum tShadowType : int32_t
    {
        SHADOW_TYPE_NORMAL = 0,
        SHADOW_TYPE_EXP = 1,
        SHADOW_TYPE_DISTATT = 2,
    };

    // Colour components, nominally 0 to 1. Assignment copies red, green and blue only.
    struct tColour
    {
        float m_R = 0.0f;
        float m_G = 0.0f;
        float m_B = 0.0f;
        float m_A = 0.0f;

        tColour() = default;
        tColour(const tColour&) = default;
        tColour& operator=(const tColour& o)
        {
            m_R = o.m_R;
            m_G = o.m_G;
            m_B = o.m_B;
            return *this;
        }
    };

    // One entry of the scene-light table.
    struct tLightInfo
    {
        tZQLight* m_pLight;
        float m_Range;
        float m_Intensity;
    };

    struct tShadowParams
    {
        int32_t m_NumCascades;
        int32_t m_Size;
        tShadowType m_Type;
        int32_t m_Filter;
        float m_fSampleSize;
    };

    static constexpr int32_t MAX_SCENE_LIGHTS = 64;
    static constexpr int32_t MAX_REQUESTED_LIGHTS = 16;

    // Registers the light type, then loads the asset file "Corvane/Lights" into the group "//Corvane/Lights" (once;
    // the lights stay loaded) and returns to the group that was current.
    static void Initialise();
    static uint32_t TypeID() { return ZQAsset_FourCC("LGHT"); }
    static tType& GetAssetType();
    // The light of that name in the current group, with a reference for the caller; null when there is none.
    static tZQLight* Find(const char* pName);

    // Identity frame, black, attenuation (1, 0, 0), cut-off 2048 (half a turn), exponent 0, a directional light
    // that casts shadows and reaches every user group.
    explicit tZQLight(const char* pName);
    ~tZQLight() override;

    // ---- The asset ----
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    tZQAsset* GetAsset() override { return this; }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQLight)); }
    // A light record of versions 1 to 4 (see ZQLight.cpp). A later version, a short record or a value that is not
    // a finite number fails the load and leaves the light as it was.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // The preview lines below, drawn from X, Y downwards.
    void Preview(float& X, float& Y) override;

    // ---- Properties ----
    void SetAmbient(float R, float G, float B);
    void SetDiffuse(float R, float G, float B);
    void SetSpecular(float R, float G, float B);
    void GetAmbient(float* pR, float* pG, float* pB) const;
    void GetDiffuse(float* pR, float* pG, float* pB) const;
    void GetSpecular(float* pR, float* pG, float* pB) const;
    const tColour& GetAmbient() const { return m_Ambient; }
    const tColour& GetDiffuse() const { return m_Diffuse; }
    const tColour& GetSpecular() const { return m_Specular; }
    void SetPosition(float X, float Y, float Z);
    void SetPosition(const zqvector& Position) { SetPosition(Position.X, Position.Y, Position.Z); }
    void SetDirection(float X, float Y, float Z);
    void SetDirection(const zqvector& Direction) { SetDirection(Direction.X, Direction.Y, Direction.Z); }
    zqvector GetPosition() const;
    zqvector GetDirection() const;
    void SetConstantAttenuation(float f) { m_ConstantAttenuation = f; }
    void SetLinearAttenuation(float f) { m_LinearAttenuation = f; }
    void SetQuadraticAttenuation(float f) { m_QuadraticAttenuation = f; }
    float GetConstantAttenuation() const { return m_ConstantAttenuation; }
    float GetLinearAttenuation() const { return m_LinearAttenuation; }
    float GetQuadraticAttenuation() const { return m_QuadraticAttenuation; }
    // Also sets the angle scale 1024 / CutOff (0 for a cut-off of 0), which maps the cone onto a quarter turn.
    void SetSpotCutOff(int32_t CutOff);
    int32_t GetSpotCutOff() const { return m_SpotCutOff; }
    void SetSpotExponent(float Exponent) { m_SpotExponent = Exponent; }
    float GetSpotExponent() const { return m_SpotExponent; }
    float GetAngleScale() const { return m_AngleScale; }
    void SetType(tLightType Type) { m_LightType = Type; }
    tLightType GetLightType() const { return m_LightType; }
    void SetShadowType(tLightType Type) { m_LightShadowType = Type; }
    tLightType GetLightShadowType() const { return m_LightShadowType; }
    void SetCastShadows(bool Flag);
    bool CastShadows() const { return (m_Flags & 1) != 0; }
    void SetShadowParams(int32_t NumCascades, int32_t Size, tShadowType Type);
    const tShadowParams& GetShadowParams() const { return m_ShadowParams; }
    uint32_t GetUserGroups() const { return m_UserGroups; }
    void SetUserGroups(uint32_t Groups) { m_UserGroups = Groups; }
    uint32_t GetFlags() const { return m_Flags; }
    msmatrix* GetMatrix() { return &m_Matrix; }
    const msmatrix* GetMatrix() const { return &m_Matrix; }
    void SetID(int32_t ID) { m_ID = ID; }
    int32_t GetID() const { return m_ID; }
    void ClearOccluderCount() { m_ShadowOccluders = 0; }
    void IncOccluderCount() { ++m_ShadowOccluders; }
    int32_t GetOccluderCount() const { return m_ShadowOccluders; }
    zqcamera* GetCamera() { return &m_Cam; }

    // The distance at which the attenuation c + l d + q d^2 reaches 100; the largest float when it never does.
    float GetRange() const;
    // 1 / (c + l d + q d^2), the quadratic term left out below 0.0001; a spot light's is scaled by Cos raised to
    // the spot exponent.
    float GetIntensity(float Distance, float Cos) const;

    // The lines of the asset browser's preview, from 0 while Line names one: type, colours, position and direction,
    // attenuation and its intensity equation, spot cut-off in degrees and exponent, user groups, shadows. False
    // past the last line.
    bool FormatPreviewLine(int32_t Line, char* pBuffer, int32_t Size) const;
    static constexpr int32_t NUM_PREVIEW_LINES = 14;

    // ---- Shadow buffers (the console's light class, WIILight.h, fills them in) ----
    // The rendering mode of normal drawing, as opposed to drawing a scene light's shadow buffer.
    static constexpr long NORMAL_RENDERING = 255;
    // Switches drawing to scene light Index's shadow buffer, or back to normal rendering: the buffer being drawn
    // is first copied into its light buffer (unless the switch is to the same light). Only the first three
    // shadow-casting lights of the scene-light table get buffers; a switch to a later one draws into none.
    static void SetRenderingMode(long Index);
    virtual zqcamera* BeginShadowRendering(long Index, tZQCullBox* pCullBox, float Near, float Far);
    virtual void EndShadowRendering();
    virtual msmatrix* GetShadowUVMatrix(long Index);
    virtual tZQBitmap* GetRenderBuffer(long Index);

    // ---- The scene graph ----
    // A directional light is always visible (ZQCULL_UNSCISSORED); another is culled when the sphere its range
    // reaches lies outside the current frustum.
    tZQCullResult IsVisible(tZQCullResult Result, zqcamera* pCamera) override;
    // Appends the light to the frame's scene-light table with its range; its ID becomes its index there. 1.
    long Process(zqcamera* pCamera, tZQCullResult Result) override;
    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    msmatrix* GetPreBuiltStack() override { return nullptr; }
    // Adds the light to the table when it is visible, outside the scene graph.
    void Plot();

    // ---- The frame's lights ----
    static void ClearLights();
    static int32_t GetNumSceneLights();
    static tLightInfo* GetSceneLight(int32_t Index);
    // The lights among the scene's that share a user group with UserGroups and reach the sphere, at most
    // MaxLights (16 at most) of the strongest, written to ppLights as pointers into the scene-light table in the
    // order of the slots they won (not sorted). Returns how many.
    static long GetLights(const tZQCullSphere* pSphere, long MaxLights, tLightInfo** ppLights, uint32_t UserGroups);
    // Empties the hardware light manager and adds the lights given (their position is not used).
    static void SetLights(const zqvector* pPos, long NumLights, tLightInfo** ppLightData);

    // ---- The manager's global ambient and multiplier ----
    static void SetGlobalAmbient(uint32_t Color); // 0xRRGGBBAA
    static uint32_t GetGlobalAmbient();
    static void GetGlobalAmbient(long& R, long& G, long& B);
    static void SetGlobalMultiplier(float Multiplier);
    static float GetGlobalMultiplier();

  protected:
    msmatrix m_Matrix;
    tColour m_Ambient;
    tColour m_Diffuse;
    tColour m_Specular;
    float m_ConstantAttenuation;
    float m_LinearAttenuation;
    float m_QuadraticAttenuation;
    int32_t m_SpotCutOff;
    float m_SpotExponent;
    tLightType m_LightType;
    tLightType m_LightShadowType;
    uint32_t m_UserGroups;
    uint32_t m_Flags; // bit 0: casts shadows
    tShadowParams m_ShadowParams;
    float m_AngleScale;
    uint16_t m_LightNumber;
    uint16_t m_Dynamic;
    zqcamera m_Cam;
    zqvector m_Target;
    int32_t m_ID;
    int32_t m_NearestShadowZ;
    int32_t m_ShadowRange;
    int32_t m_ShadowOccluders;
};
