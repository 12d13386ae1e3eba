// The asset browser's previews of a material and of its effect chunks: lines of text, each drawn where the last
// one ended. A 3D preview model has no place on this platform: its hooks do nothing.
#include "ZQMaterial/ZQMaterial.h"

#include "ZQBitmap/ZQBitmap.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQMaterial/ZQShader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Turns the fields of a material or an effect into text and steers a countdown for the preview
// model. Preview moves the countdown one step per call, asks for a model or plots it at set
// values, then lets PreviewLines send the text. PreviewLines knows nothing of drawing: it hands
// finished strings to a callback with an opaque context, and DrawLine is the callback that puts
// them on screen. The countdown, the model and its name are shared by the whole program, so there
// is one preview at a time.
long tZQMaterial::PreviewCreate = 2;
long tZQMaterial::PreviewWait = 2;

namespace
{
long s_Timer = 0;
tZQAsset* s_pPreviewModel = nullptr;
char s_PreviewName[64] = "";

using tLineFn = void (*)(void* pContext, const char* pText);

// The format attribute lets the compiler check the arguments against the text, which is why
// callers cast long and int32_t values to int or unsigned first.
void Line(tLineFn pLine, void* pContext, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));
void Line(tLineFn pLine, void* pContext, const char* pFormat, ...)
{
    // Text past 255 characters is cut. The buffer is gone when Line returns, so a callback that
    // wants to keep the text must copy it.
    char text[256];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof text, pFormat, args);
    va_end(args);
    pLine(pContext, text);
}

struct tDraw
{
    float X;
    float* pY;
};

void DrawLine(void* pContext, const char* pText)
{
    // pY points at the Y of whoever called Preview, so that caller ends up with the height below
    // the last line. The text goes in as an argument, so a percent sign in an asset name is not
    // read as a format.
    tDraw* pDraw = static_cast<tDraw*>(pContext);
    *pDraw->pY = ZQFont_DrawString(pDraw->X, *pDraw->pY, "%s", pText);
}

const char* ShaderName(const tZQMaterial::tEffect& rEffect)
{
    return rEffect.GetShader() != nullptr ? rEffect.GetShader()->GetName() : "None";
}
} // namespace

void tZQMaterial::ReleasePreview()
{
    // Without a model there is no reference to drop, so a second call in a row does nothing.
    // Emptying the name makes the next Preview see a change of material.
    if (s_pPreviewModel == nullptr)
        return;
    s_pPreviewModel->DecRef();
    s_pPreviewModel = nullptr;
    s_PreviewName[0] = 0;
}

void tZQMaterial::Preview(float& X, float& Y)
{
    if (s_Timer > 0)
        --s_Timer;
    // A different name restarts the wait, but not while the countdown still stands at
    // PreviewCreate or above. The comparison covers 63 characters, so names that first differ
    // after that count as the same. With both settings at 2, a change sets the timer to 2 and
    // CreatePreview runs in the same call.
    if (s_Timer < PreviewCreate && std::strncmp(s_PreviewName, GetName(), sizeof s_PreviewName - 1) != 0)
        s_Timer = PreviewWait;
    if (s_Timer == PreviewCreate)
        CreatePreview();
    if (s_Timer == 0)
        PlotPreview();
    tDraw draw{X, &Y};
    PreviewLines(DrawLine, &draw);
}

void tZQMaterial::PreviewLines(tLineFn pLine, void* pContext) const
{
    Line(pLine, pContext, "Num Effects:\t\t\t%d", static_cast<int>(m_NumEffects));
    Line(pLine, pContext, "Ambient col:\t\t\t0x%08x", static_cast<unsigned>(m_Ambient));
    Line(pLine, pContext, "Diffuse col:\t\t\t0x%08x", static_cast<unsigned>(m_Diffuse));
    Line(pLine, pContext, "Specular col:\t\t\t0x%08x", static_cast<unsigned>(m_Specular));
    Line(pLine, pContext, "Shininess:\t\t\t\t%.1f", static_cast<double>(m_Shininess));
    Line(pLine, pContext, "Specular Power:\t\t%.1f", static_cast<double>(m_SpecularPower));
    Line(pLine, pContext, "Index of Refraction:\t%.1f", static_cast<double>(m_IndexOfRefraction));
    Line(pLine, pContext, "Sort Index:\t\t\t%d", static_cast<int>(m_SortIndex));
    if (m_CullMode == CULL_NONE)
        pLine(pContext, "Cull mode:\t\tNone");
    else if (m_CullMode == CULL_CW)
        pLine(pContext, "Cull mode:\t\tClockwise");
    else
        pLine(pContext, "Cull mode:\t\tCounter-clockwise");

    tZQAssetChunkIterator<tEffect> effects(this, tEffect::TypeID());
    int number = 0;
    for (const tEffect* pEffect = effects.GetNext(); pEffect != nullptr; pEffect = effects.GetNext(), ++number)
    {
        Line(pLine, pContext, "Effect %d:", number);
        Line(pLine, pContext, "\t\tShader '%s'", ShaderName(*pEffect));
        for (long m = 0; m < MAX_MAPS; ++m)
            if (const tZQBitmap* pBitmap = pEffect->GetBitmap(m))
                Line(pLine, pContext, "\t\tMap %d '%s'", static_cast<int>(m), pBitmap->GetName());
    }
}

void tZQMaterial::tEffect::Preview(float& X, float& Y)
{
    tDraw draw{X, &Y};
    PreviewLines(DrawLine, &draw);
}

void tZQMaterial::tEffect::PreviewLines(tLineFn pLine, void* pContext) const
{
    Line(pLine, pContext, "Shader name:\t%s", ShaderName(*this));
    // Counts the maps that are set, and that count decides how many blend entries are listed
    // below: two set maps list blends 0 and 1.
    long maps = 0;
    for (long m = 0; m < MAX_MAPS; ++m)
        if (const tZQBitmap* pBitmap = GetBitmap(m))
        {
            Line(pLine, pContext, "Map %d name:\t%s", static_cast<int>(m), pBitmap->GetName());
            ++maps;
        }

    static const char* const kBlendNames[] = {"None",    "Additive", "Subtractive", "Averaged",
                                              "Blended", "Lightmap", "Modulate add"};
    for (long b = 0; b < maps; ++b)
    {
        const tMaterialBlend* pBlend = GetBlend(b);
        const int32_t type = pBlend->m_BlendType;
        // The type may come from a file, so it is checked before it indexes the names. The names
        // must stay in the order of the blend enumerators.
        const bool known = type >= tMaterialBlend::BLEND_NONE && type <= tMaterialBlend::BLEND_MODULATEADD;
        Line(pLine, pContext, "Blend %d type:\t%s", static_cast<int>(b), known ? kBlendNames[type] : "I have no idea");
        Line(pLine, pContext, "Blend %d value:\t%.2f", static_cast<int>(b), static_cast<double>(pBlend->m_BlendValue));
    }

    for (long s = 0; s < MAX_STREAMS; ++s)
    {
        const tMaterialStream* pStream = GetStream(s);
        const int n = static_cast<int>(s);
        const int id = static_cast<int>(pStream->m_StreamID);
        switch (pStream->m_StreamType)
        {
        case DATA_POSXYZ:
            Line(pLine, pContext, "Stream %d:\tDATA_POSXYZ", n);
            break;
        case DATA_UV:
            Line(pLine, pContext, "Stream %d:\tDATA_UV (ID:%d)", n, id);
            break;
        case DATA_RGBA:
            Line(pLine, pContext, "Stream %d:\tDATA_RGBA (ID:%d)", n, id);
            break;
        case DATA_NORMXYZ:
            Line(pLine, pContext, "Stream %d:\tDATA_NORMXYZ (ID:%d)", n, id);
            break;
        case DATA_BUMPMATRIX:
            Line(pLine, pContext, "Stream %d:\tDATA_BUMPMAT (ID:%d)", n, id);
            break;
        case DATA_TANXYZFLIP:
            Line(pLine, pContext, "Stream %d:\tDATA_TANXYZFLIP (ID:%d)", n, id);
            break;
        case DATA_NONE:
            Line(pLine, pContext, "Stream %d:\tDATA_NONE", n);
            break;
        default:
            // DATA_END, or a type no stream has: the list ends.
            return;
        }
    }
}
