/*
 * Loads light assets, keeps the table of lights that take part in the current scene, and picks
 * from it the lights that matter most to an object. Initialise registers the asset types, and
 * StartLoad turns a record into a light. For a scene, ClearLights empties the table, Plot adds a
 * light through Process if it passes IsVisible, GetLights ranks the table against one sphere, and
 * SetLights hands chosen entries to tWIILightManager. The table holds bare pointers, so a light
 * must outlive its entry, and pointers from GetLights go stale once the table is refilled. Angles
 * are 4096ths of a turn.
 */
#include "ZQLight/ZQLight.h"

#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQTrig/ZQTrig.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Entries 0 to s_NumSceneLights - 1 are valid; whatever lies beyond is left over from earlier use
// and must not be read.
tZQLight::tLightInfo s_SceneLights[tZQLight::MAX_SCENE_LIGHTS];
int32_t s_NumSceneLights = 0;

// Radians to 4096ths of a turn.
constexpr float RADIANS_TO_ANGLE = 651.8986f;

float TableCos(int32_t Angle)
{
    return ZQTrig_TableCos(Angle);
}

// The lights that start-up loads stay loaded for the program's life.
tZQAssetBlock* s_pLightBlock = nullptr;

// The newest light record this program reads.
constexpr long LIGHT_VERSION = 4;
} // namespace

// ---- The asset -------------------------------------------------------------------------------------------------

tZQAsset* tZQLight::tType::DoCreate(const char* pName)
{
    return new tZQLight(pName);
}

tZQLight::tType& tZQLight::GetAssetType()
{
    // Built on the first call, so the type can be asked for during static initialisation whatever
    // the order.
    static tType s_Type;
    return s_Type;
}

void tZQLight::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
    // Registered last, the console's type is the one that creates light assets.
    tZQAssetPool::RegisterAssetType(tWIILight::GetWiiAssetType());
    // The caller's group is remembered before the lights group is created and put back at the end,
    // even when the creation fails, so the code that follows carries on in the group it had
    // chosen.
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    if (tZQAssetPool::CreateGroup("//Corvane/Lights", true) != nullptr)
    {
        // The block is made once and kept, so a repeated call does not leave a second one behind.
        if (s_pLightBlock == nullptr)
            s_pLightBlock = new tZQAssetBlock;
        // A disc without the file has no stock lights; scenes bring their own.
        tZQAssetPool::Load("Corvane/Lights", s_pLightBlock, false);
    }
    tZQAssetPool::SetGroup(pCurrent);
}

tZQLight* tZQLight::Find(const char* pName)
{
    return tZQAssetPool::Find<tZQLight>(pName);
}

// The record: version 4 holds the whole frame as 16 floats, column by column, whose columns 1 and 2 face the
// other way from this program's; earlier versions hold the position and the direction. Then the colours and the
// attenuation, the spot cut-off in radians, the spot exponent and the type; version 2 adds the user groups and
// versions 3 and 4 the flags as well. Everything is read before anything is set, so a record that ends early or
// holds a value that is not a finite number leaves the light as it was.
bool tZQLight::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    // Older numbers are read by their own layout; only a newer one is refused, since its length
    // and order cannot be known.
    if (Version > LIGHT_VERSION)
    {
        ZQASSERTF(false, ("Light asset version number %d unrecognised", static_cast<int>(Version)));
        tZQAssetErr::Set("light record of an unknown version");
        return false;
    }
    float frame[16];
    const int32_t numFrame = Version == 4 ? 16 : 6;
    float values[13];
    float exponent = 0.0f;
    int32_t type = 0;
    // These start from the light's present values, so a record too old to hold groups or flags
    // leaves them unchanged.
    uint32_t userGroups = m_UserGroups, flags = m_Flags;
    // Every value takes four bytes: version 1 needs 6 + 13 + 2 = 21 values or 84 bytes, version 4
    // needs 16 + 13 + 2 + 1 + 1 = 33 values or 132 bytes.
    const long needed = 4L * (numFrame + 13 + 2 + (Version >= 2 ? 1 : 0) + (Version >= 3 ? 1 : 0));
    // The record's chunks follow its data: a record too short for its version must not read them as light.
    bool ok = DataSize >= needed;
    // The calls stand in the order of the fields in the file and cannot be rearranged; the first
    // one that fails stops the rest.
    ok = ok && File.Get32s(frame, numFrame) && File.Get32s(values, 13) && File.Get32(&exponent) && File.Get32(&type);
    if (ok && Version >= 2)
        ok = File.Get32(&userGroups);
    if (ok && Version >= 3)
        ok = File.Get32(&flags);
    if (!ok)
    {
        ZQASSERTF(false, ("Light asset '%s' ends before its record does", GetName()));
        tZQAssetErr::Set("light record too short");
        return false;
    }
    bool finite = std::isfinite(exponent);
    for (int32_t i = 0; i < numFrame; ++i)
        finite = finite && std::isfinite(frame[i]);
    for (float v : values)
        finite = finite && std::isfinite(v);
    // The cut-off becomes a whole angle, which must fit one.
    const float cutOff = values[12] * RADIANS_TO_ANGLE;
    // Casting a float beyond the range of int32_t is undefined, and 2147483520 is the largest
    // float below 2^31. The test also refuses a product that overflowed to infinity and, being
    // negated, a NaN.
    if (!finite || !(std::fabs(cutOff) < 2147483520.0f))
    {
        ZQASSERTF(false, ("Light asset '%s' holds a value that is not a finite number", GetName()));
        tZQAssetErr::Set("light record holds a value that is not a finite number");
        return false;
    }

    if (Version == 4)
    {
        // k runs down one column after another: k = 6 lands in row 2 of column 1, and k = 12 to 14
        // fill the top of column 3, the position.
        for (int k = 0; k < 16; ++k)
            m_Matrix.m44[k % 4][k / 4] = frame[k];
        for (int r = 0; r < 3; ++r)
        {
            // Two axes are flipped together, which keeps the handedness of the frame; flipping
            // column 2 alone would mirror it.
            m_Matrix.m44[r][1] = -m_Matrix.m44[r][1];
            m_Matrix.m44[r][2] = -m_Matrix.m44[r][2];
        }
    }
    else
    {
        // Only the position and direction columns change here; columns 0 and 1 keep what the light
        // already had.
        SetPosition(frame[0], frame[1], frame[2]);
        SetDirection(frame[3], frame[4], frame[5]);
    }
    SetAmbient(values[0], values[1], values[2]);
    SetDiffuse(values[3], values[4], values[5]);
    SetSpecular(values[6], values[7], values[8]);
    m_ConstantAttenuation = values[9];
    m_LinearAttenuation = values[10];
    m_QuadraticAttenuation = values[11];
    // The setter also works out m_AngleScale; writing m_SpotCutOff directly would leave GetLights
    // with the old scale.
    SetSpotCutOff(static_cast<int32_t>(cutOff));
    m_SpotExponent = exponent;
    m_LightType = static_cast<tLightType>(type);
    m_UserGroups = userGroups;
    m_Flags = flags;
    // A load makes the shadow type follow the light's own type again, whatever was set before.
    m_LightShadowType = m_LightType;
    return true;
}

void tZQLight::Preview(float& X, float& Y)
{
    char line[256];
    for (int32_t i = 0; FormatPreviewLine(i, line, sizeof line); ++i)
        Y = ZQFont_DrawString(X, Y, "%s", line);
}

// ---- The light -------------------------------------------------------------------------------------------------

tZQLight::tZQLight(const char* pName) : tZQAssetReferenceable(pName)
{
    // With the identity frame the light sits at the origin and points along +Z.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Matrix.m44[r][c] = r == c ? 1.0f : 0.0f;
    m_ConstantAttenuation = 1.0f;
    m_LinearAttenuation = 0.0f;
    m_QuadraticAttenuation = 0.0f;
    m_SpotCutOff = 0;
    m_AngleScale = 0.0f;
    // Half a turn, which makes the scale 1024 / 2048 = 0.5.
    SetSpotCutOff(2048);
    m_SpotExponent = 0.0f;
    m_LightType = DIRECTION;
    m_LightShadowType = DIRECTION;
    // All 32 bits are set, so a new light matches every mask that has at least one bit.
    m_UserGroups = 0xFFFFFFFFu;
    m_Flags = 1;
    m_ShadowParams = {0, 0, SHADOW_TYPE_NORMAL, 0, 0.0f};
    m_LightNumber = 0;
    m_Dynamic = 0;
    ZQCamera_Initialise(&m_Cam);
    m_Target = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    // No place in the scene table yet; Process stores the real index.
    m_ID = -1;
    m_NearestShadowZ = 0;
    m_ShadowRange = 0;
    m_ShadowOccluders = 0;
}

tZQLight::~tZQLight() = default;

void tZQLight::SetAmbient(float R, float G, float B)
{
    m_Ambient.m_R = R;
    m_Ambient.m_G = G;
    m_Ambient.m_B = B;
}

void tZQLight::SetDiffuse(float R, float G, float B)
{
    m_Diffuse.m_R = R;
    m_Diffuse.m_G = G;
    m_Diffuse.m_B = B;
}

void tZQLight::SetSpecular(float R, float G, float B)
{
    m_Specular.m_R = R;
    m_Specular.m_G = G;
    m_Specular.m_B = B;
}

void tZQLight::GetAmbient(float* pR, float* pG, float* pB) const
{
    *pR = m_Ambient.m_R;
    *pG = m_Ambient.m_G;
    *pB = m_Ambient.m_B;
}

void tZQLight::GetDiffuse(float* pR, float* pG, float* pB) const
{
    *pR = m_Diffuse.m_R;
    *pG = m_Diffuse.m_G;
    *pB = m_Diffuse.m_B;
}

void tZQLight::GetSpecular(float* pR, float* pG, float* pB) const
{
    *pR = m_Specular.m_R;
    *pG = m_Specular.m_G;
    *pB = m_Specular.m_B;
}

void tZQLight::SetPosition(float X, float Y, float Z)
{
    m_Matrix.m44[0][3] = X;
    m_Matrix.m44[1][3] = Y;
    m_Matrix.m44[2][3] = Z;
}

// The vector is stored as given, without normalising. GetLights treats its dot product with a unit
// vector as a cosine, so a spot light needs a direction of length 1.
void tZQLight::SetDirection(float X, float Y, float Z)
{
    m_Matrix.m44[0][2] = X;
    m_Matrix.m44[1][2] = Y;
    m_Matrix.m44[2][2] = Z;
}

zqvector tZQLight::GetPosition() const
{
    return zqvector(m_Matrix.m44[0][3], m_Matrix.m44[1][3], m_Matrix.m44[2][3]);
}

zqvector tZQLight::GetDirection() const
{
    return zqvector(m_Matrix.m44[0][2], m_Matrix.m44[1][2], m_Matrix.m44[2][2]);
}

void tZQLight::SetSpotCutOff(int32_t CutOff)
{
    m_SpotCutOff = CutOff;
    // The scale stretches the cone onto a quarter turn, so that the cosine in GetLights falls from
    // 1 on the axis to about 0 at the edge. With a cut-off of 512 it is 2: an angle of 256,
    // halfway out, becomes 512 and gives a cosine of about 0.71. A cut-off of 0 gets scale 0
    // instead of a division by zero.
    m_AngleScale = CutOff != 0 ? 1024.0f / static_cast<float>(CutOff) : 0.0f;
}

// Only bit 0 is touched; the other flag bits, which may come from the file, are kept.
void tZQLight::SetCastShadows(bool Flag)
{
    if (Flag)
        m_Flags |= 1u;
    else
        m_Flags &= ~1u;
}

void tZQLight::SetShadowParams(int32_t NumCascades, int32_t Size, tShadowType Type)
{
    m_ShadowParams.m_NumCascades = NumCascades;
    m_ShadowParams.m_Size = Size;
    m_ShadowParams.m_Type = Type;
}

// The range is the distance at which the attenuation reaches 100, where the light has dropped to a
// hundredth. It solves c + l*d + q*d*d = 100 for d, with k as c - 100.
float tZQLight::GetRange() const
{
    const float c = m_ConstantAttenuation, l = m_LinearAttenuation, q = m_QuadraticAttenuation;
    const float k = c - 100.0f;
    // The larger root for a positive q. With c = 1, l = 0 and q = 0.01, k is -99 and the range is
    // sqrt(3.96) / 0.02, about 99.5. A q near zero must not get here, as it is the divisor.
    if (std::fabs(q) >= 0.0001f)
        return (-l + std::sqrt(l * l - 4.0f * q * k)) / (2.0f * q);
    // Without the square term the equation is linear: c = 1 and l = 0.5 give 99 / 0.5 = 198.
    if (std::fabs(l) >= 0.0001f)
        return -k / l;
    // A light that does not fade with distance reaches everything.
    return FLT_MAX;
}

// Cos counts for spot lights only; other callers can pass 1. The square term uses the same
// threshold as GetRange, so both work with the same curve.
float tZQLight::GetIntensity(float Distance, float Cos) const
{
    float attenuation = m_ConstantAttenuation + m_LinearAttenuation * Distance;
    if (std::fabs(m_QuadraticAttenuation) >= 0.0001f)
        attenuation += m_QuadraticAttenuation * Distance * Distance;
    float intensity = 1.0f / attenuation;
    // With an exponent of 0 the power is 1 for every Cos, so the spot is equally bright across its
    // cone.
    if (m_LightType == SPOT)
        intensity *= std::pow(Cos, m_SpotExponent);
    return intensity;
}

// Writes one line of text and returns false past the last one, which is what ends the loop in
// Preview. Output is cut to Size and always terminated.
bool tZQLight::FormatPreviewLine(int32_t Line, char* pBuffer, int32_t Size) const
{
    if (!pBuffer || Size <= 0 || Line < 0 || Line >= NUM_PREVIEW_LINES)
        return false;
    const size_t size = static_cast<size_t>(Size);
    const auto colour = [&](const char* pLabel, const tColour& c)
    { std::snprintf(pBuffer, size, "%s:\t(%.2f, %.2f, %.2f)", pLabel, c.m_R, c.m_G, c.m_B); };
    const zqvector position = GetPosition(), direction = GetDirection();
    const float c = m_ConstantAttenuation, l = m_LinearAttenuation, q = m_QuadraticAttenuation;
    switch (Line)
    {
    case 0:
        std::snprintf(pBuffer, size, "Type:\t\t%s",
                      m_LightType == DIRECTION  ? "Directional"
                      : m_LightType == POSITION ? "Positional"
                      : m_LightType == SPOT     ? "Spotlight"
                                                : "No idea");
        break;
    case 1:
        colour("Ambient", m_Ambient);
        break;
    case 2:
        colour("Diffuse", m_Diffuse);
        break;
    case 3:
        colour("Specular", m_Specular);
        break;
    case 4:
        std::snprintf(pBuffer, size, "Position:\t(%.2f, %.2f, %.2f)", position.X, position.Y, position.Z);
        break;
    case 5:
        std::snprintf(pBuffer, size, "Direction:\t(%.2f, %.2f, %.2f)", direction.X, direction.Y, direction.Z);
        break;
    case 6:
        std::snprintf(pBuffer, size, "Constant attenuation:\t%f", c);
        break;
    case 7:
        std::snprintf(pBuffer, size, "Linear attenuation:\t%f", l);
        break;
    case 8:
        std::snprintf(pBuffer, size, "Quadratic attenuation:\t%f", q);
        break;
    case 9:
    {
        char text[256];
        // With only a constant term the quotient is a plain number and is printed as such: c = 2
        // gives "I = ( 0.5000 )".
        if (c != 0.0f && l == 0.0f && q == 0.0f)
            std::snprintf(text, sizeof text, "Intensity equation:\tI = ( %.4f", 1.0f / c);
        else
        {
            std::snprintf(text, sizeof text, "Intensity equation:\tI = 1.0 / ( ");
            char term[64];
            if (c != 0.0f)
            {
                // Each term adds the " + " itself, and only if a later term follows. With c = 1, l
                // = 0.5 and q = 0 the line ends in "1.0 / ( 1.0 + 0.5 * d )".
                std::snprintf(term, sizeof term, "%.1f%s", c, l != 0.0f || q != 0.0f ? " + " : "");
                std::strncat(text, term, sizeof text - std::strlen(text) - 1);
            }
            if (l != 0.0f)
            {
                if (l != 1.0f)
                    std::snprintf(term, sizeof term, "%.1f * d%s", l, q != 0.0f ? " + " : "");
                else
                    std::snprintf(term, sizeof term, "d%s", q != 0.0f ? " + " : "");
                std::strncat(text, term, sizeof text - std::strlen(text) - 1);
            }
            if (q != 0.0f)
            {
                if (q != 1.0f)
                    std::snprintf(term, sizeof term, "%.4f * d * d", q);
                else
                    std::snprintf(term, sizeof term, "d * d");
                std::strncat(text, term, sizeof text - std::strlen(text) - 1);
            }
        }
        std::snprintf(pBuffer, size, "%s )", text);
        break;
    }
    case 10:
        // The product is formed in 64 bits because a large cut-off times 360 would overflow 32.
        // 512 * 360 / 4096 gives 45 degrees.
        std::snprintf(pBuffer, size, "Spot cutoff:\t\t%d degrees",
                      static_cast<int>(static_cast<int64_t>(m_SpotCutOff) * 360 / 4096));
        break;
    case 11:
        std::snprintf(pBuffer, size, "Spot exponent:\t%.2f", m_SpotExponent);
        break;
    case 12:
    {
        // All 32 groups take 10 * 2 + 22 * 3 = 86 characters, so the list fits.
        char groups[160] = "";
        for (int bit = 0; bit < 32; ++bit)
            if (m_UserGroups & (1u << bit))
            {
                char number[8];
                std::snprintf(number, sizeof number, "%d,", bit);
                std::strncat(groups, number, sizeof groups - std::strlen(groups) - 1);
            }
        std::snprintf(pBuffer, size, "User groups:\t%s", groups);
        break;
    }
    case 13:
        std::snprintf(pBuffer, size, "Cast shadows:\t\t%s", CastShadows() ? "Yes" : "No");
        break;
    default:
        return false;
    }
    return true;
}

// The base light renders no shadow map and returns null; tWIILight has its own version of this
// call, of the one that ends it and of the matrix getter.
zqcamera* tZQLight::BeginShadowRendering(long, tZQCullBox*, float, float)
{
    return nullptr;
}

void tZQLight::EndShadowRendering() {}

msmatrix* tZQLight::GetShadowUVMatrix(long)
{
    return nullptr;
}

tZQBitmap* tZQLight::GetRenderBuffer(long)
{
    return nullptr;
}

// Neither argument is used. A directional light has no place to test and is never culled; the
// others are tested as a sphere around their position with GetRange as the radius.
tZQCullResult tZQLight::IsVisible(tZQCullResult, zqcamera*)
{
    if (m_LightType == DIRECTION)
        return ZQCULL_UNSCISSORED;
    tZQCullSphere sphere;
    sphere.m_Centre = GetPosition();
    sphere.m_Radius = GetRange();
    if (ZQCull_SphereInFrustum(ZQMatrix_GetUnity(), &sphere, 0) == ZQCULL_CULLED)
        return ZQCULL_CULLED;
    return ZQCULL_UNSCISSORED;
}

// Adds the light to the scene table and records its index in m_ID. The range is worked out once
// here, so changing the attenuation afterwards alters the intensity in GetLights but not the reach
// test. The return value is 1 even when the light was dropped.
long tZQLight::Process(zqcamera*, tZQCullResult)
{
    ZQASSERTF(s_NumSceneLights < MAX_SCENE_LIGHTS, ("Max lights (%d) exceeded", static_cast<int>(MAX_SCENE_LIGHTS)));
    // A full table drops the light, which then keeps its earlier m_ID.
    if (s_NumSceneLights >= MAX_SCENE_LIGHTS)
        return 1;
    tLightInfo& info = s_SceneLights[s_NumSceneLights];
    info.m_pLight = this;
    info.m_Range = GetRange();
    info.m_Intensity = 0.0f;
    m_ID = s_NumSceneLights++;
    m_ShadowOccluders = 0;
    return 1;
}

void tZQLight::Plot()
{
    const tZQCullResult result = IsVisible(ZQCULL_UNDEFINED, nullptr);
    if (result != ZQCULL_CULLED)
        Process(nullptr, result);
}

void tZQLight::ClearLights()
{
    // Resetting the count is enough, since GetSceneLight and GetLights never look past it.
    s_NumSceneLights = 0;
}

int32_t tZQLight::GetNumSceneLights()
{
    return s_NumSceneLights;
}

tZQLight::tLightInfo* tZQLight::GetSceneLight(int32_t Index)
{
    return Index >= 0 && Index < s_NumSceneLights ? &s_SceneLights[Index] : nullptr;
}

// Fills ppLights with up to MaxLights of the brightest lights that reach the sphere and share a
// group bit with UserGroups, and returns how many. They are not sorted by brightness. ppLights
// needs room for MaxLights entries, and those past the count are not written.
long tZQLight::GetLights(const tZQCullSphere* pSphere, long MaxLights, tLightInfo** ppLights, uint32_t UserGroups)
{
    ZQASSERT(MaxLights <= MAX_REQUESTED_LIGHTS, "Request for more than 16 lights in tZQLight::GetLights");
    if (MaxLights > MAX_REQUESTED_LIGHTS)
        MaxLights = MAX_REQUESTED_LIGHTS;
    if (MaxLights <= 0)
        return 0;

    tLightInfo* slots[MAX_REQUESTED_LIGHTS];
    float slotIntensity[MAX_REQUESTED_LIGHTS];
    for (long i = 0; i < MaxLights; ++i)
    {
        slots[i] = nullptr;
        // -1 marks an empty slot and loses to any intensity of 0 or more, so even a light that
        // adds nothing fills a free slot.
        slotIntensity[i] = -1.0f;
    }

    for (int32_t n = 0; n < s_NumSceneLights; ++n)
    {
        tLightInfo& info = s_SceneLights[n];
        const tZQLight& light = *info.m_pLight;
        if ((light.m_UserGroups & UserGroups) == 0)
            continue;
        // Directional lights keep this value, since they have neither distance nor cone.
        float intensity = 1.0f;
        if (light.m_LightType != DIRECTION)
        {
            zqvector toObject(0.0f);
            const zqvector position = light.GetPosition();
            ZQVector_Sub(&toObject, &pSphere->m_Centre, &position);
            const float length = ZQVector_NormaliseLength(&toObject);
            // Distance from the light to the nearest point of the sphere; it is negative when the
            // light is inside, and the intensity is then taken at distance 0.
            const float d = length - pSphere->m_Radius;
            // Written as a negation so that a range or distance that is NaN also skips the light.
            if (!(info.m_Range > d))
                continue;
            if (light.m_LightType == POSITION)
                intensity = light.GetIntensity(d > 0.0f ? d : 0.0f, 1.0f);
            else if (light.m_LightType == SPOT)
            {
                const zqvector direction = light.GetDirection();
                const float cs = ZQVector_Dot(&toObject, &direction);
                const int32_t cutOff = light.m_SpotCutOff;
                const float cosCutOff = TableCos(cutOff);
                // acos of a rounding error past +-1 would be NaN.
                const float clamped = cs > 1.0f ? 1.0f : (cs < -1.0f ? -1.0f : cs);
                int32_t angle = static_cast<int32_t>(std::acos(clamped) * RADIANS_TO_ANGLE);
                // Either the sphere's centre lies inside the cone, or the light lies inside the
                // sphere.
                bool reached = cs > cosCutOff || d < 0.0f;
                // Getting past this test means cosCutOff is at least cs and so above 0, which
                // makes the divisions by it below valid.
                if (!reached && cs > 0.0f)
                {
                    // The sphere touches the cone when its nearest point lies within the cone's widened edge.
                    const float h = d + pSphere->m_Radius;
                    // Depth of the sphere's centre along the light's axis.
                    const float s = h * TableCos(angle);
                    const float tanCutOff = ZQTrig_TableSin(cutOff) / cosCutOff;
                    // Radius of the cone at that depth, widened by the sphere. For a cut-off of
                    // 512, a sphere of radius 1 whose centre is 5 along the axis and 6 to the side
                    // gives 5 * 1 + 1 / 0.707, about 6.41. As 6 is less, the sphere is reached
                    // although its centre is outside the cone; at 7 to the side it would not be.
                    const float reach = s * tanCutOff + pSphere->m_Radius / cosCutOff;
                    // The same comparison in squares, as h * h - s * s is the squared distance
                    // from the axis.
                    reached = h * h <= s * s + reach * reach;
                }
                if (!reached)
                    continue;
                // A sphere that only touches the cone has its centre beyond the edge and is rated
                // as if it were on it; a larger angle would scale past the quarter turn into
                // negative cosines.
                if (angle > cutOff)
                    angle = cutOff;
                const int32_t index = static_cast<int32_t>(static_cast<float>(angle) * light.m_AngleScale);
                intensity = light.GetIntensity(d > 0.0f ? d : 0.0f, TableCos(index));
            }
        }
        // Each call overwrites this, so the entry holds the rating for the last sphere the light
        // was rated for.
        info.m_Intensity = intensity;

        long lowest = 0;
        // Finds the weakest slot, the first one on a tie, so empty slots fill from 0 upwards.
        for (long i = 1; i < MaxLights; ++i)
            if (slotIntensity[i] < slotIntensity[lowest])
                lowest = i;
        // With two slots and intensities 1.0, 0.2 and 0.5 in turn, the third light replaces the
        // second. An equal intensity replaces nothing, so the earlier light stays.
        if (intensity > slotIntensity[lowest])
        {
            slots[lowest] = &info;
            slotIntensity[lowest] = intensity;
        }
    }

    long count = 0;
    // As slots fill in order, the first negative intensity marks the end of the list.
    while (count < MaxLights && !(slotIntensity[count] < 0.0f))
    {
        ppLights[count] = slots[count];
        ++count;
    }
    return count;
}

void tZQLight::SetLights(const zqvector*, long NumLights, tLightInfo** ppLightData)
{
    tWIILightManager& manager = tWIILightManager::Get();
    // The manager starts empty each time, so the lights given here replace the previous object's
    // instead of adding to them. Every entry must be a valid pointer.
    manager.Reset();
    for (long i = 0; i < NumLights; ++i)
        manager.AddLight(ppLightData[i]->m_pLight);
}

// Red sits in the top byte and alpha in the lowest: 0x204060FF gives red 0x20, green 0x40, blue
// 0x60 and alpha 0xFF. GetGlobalAmbient packs them back the same way.
void tZQLight::SetGlobalAmbient(uint32_t Color)
{
    tWIILightManager::Get().SetAmbient({static_cast<uint8_t>(Color >> 24), static_cast<uint8_t>(Color >> 16),
                                        static_cast<uint8_t>(Color >> 8), static_cast<uint8_t>(Color)});
}

uint32_t tZQLight::GetGlobalAmbient()
{
    const GXColor c = tWIILightManager::Get().GetAmbient();
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 | static_cast<uint32_t>(c.b) << 8 | c.a;
}

// Gives the three colour parts as 0 to 255 and leaves out alpha.
void tZQLight::GetGlobalAmbient(long& R, long& G, long& B)
{
    const GXColor c = tWIILightManager::Get().GetAmbient();
    R = c.r;
    G = c.g;
    B = c.b;
}

void tZQLight::SetGlobalMultiplier(float Multiplier)
{
    tWIILightManager::Get().SetMultiplier(Multiplier);
}

float tZQLight::GetGlobalMultiplier()
{
    return tWIILightManager::Get().GetMultiplier();
}
