// The particle effects' manager: the effect files read with TinyXML-2 over the bytes of the engine's file layer, and
// the effects processed once a frame.
#include "Code/Particles/ParticleSystem.h"

#include "Code/Main/Units.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ParticleSystem
{
namespace
{
using tinyxml2::XMLElement;

// An emitter's children are told apart by position, so this count, kNames and the indexes in
// ReadEmitter must change together.
constexpr int kEmitterChildren = 16;

// The children of one emitter element, by position, and what the emitter lacks when it cannot be read.
struct tReader
{
    const XMLElement* Children[kEmitterChildren] = {};
    const char* pMissing = nullptr; // what the emitter lacks

    // Goes by order and ignores element names. With only 12 children it stops at index 12 and
    // reports the 13th child; children past the 16th are ignored.
    bool Collect(const XMLElement* pEmitter)
    {
        const XMLElement* p = pEmitter->FirstChildElement();
        for (int i = 0; i < kEmitterChildren; ++i, p = p != nullptr ? p->NextSiblingElement() : nullptr)
        {
            if (p == nullptr)
            {
                static const char* const kNames[kEmitterChildren] = {
                    "name",       "particle count", "lifetime", "release amount", "enabled flag", "speed",
                    "colours",    "alpha",          "size",     "angle",          "momentum",     "bitmap",
                    "13th child", "blending",       "offset",   "trigger period"};
                pMissing = kNames[i];
                return false;
            }
            Children[i] = p;
        }
        return true;
    }
    // The text of an element: its first child node's value; null when it has none.
    static const char* Text(const XMLElement* p)
    {
        if (p == nullptr || p->FirstChild() == nullptr)
            return nullptr;
        return p->FirstChild()->Value();
    }
    const char* Text(int Index, const char* pWhat)
    {
        const char* p = Text(Children[Index]);
        // Keeps the first thing missing, so that a caller can read several texts in a row and test
        // pMissing once.
        if (p == nullptr && pMissing == nullptr)
            pMissing = pWhat;
        return p;
    }
    // A pair: two child elements holding the minimum and the range.
    bool Pair(int Index, const char* pWhat, float& rFirst, float& rSecond)
    {
        const XMLElement* pFirst = Children[Index]->FirstChildElement();
        const XMLElement* pSecond = pFirst != nullptr ? pFirst->NextSiblingElement() : nullptr;
        const char* a = Text(pFirst);
        const char* b = Text(pSecond);
        // On failure the outputs stay as they were. Text that is no number reads as 0 through atof
        // and is accepted.
        if (a == nullptr || b == nullptr)
        {
            if (pMissing == nullptr)
                pMissing = pWhat;
            return false;
        }
        rFirst = static_cast<float>(std::atof(a));
        rSecond = static_cast<float>(std::atof(b));
        return true;
    }
    // Count numbers separated by single spaces.
    bool Numbers(const char* pText, const char* pWhat, float* pOut, int Count)
    {
        const char* p = pText;
        for (int i = 0; i < Count; ++i)
        {
            if (p == nullptr)
            {
                if (pMissing == nullptr)
                    pMissing = pWhat;
                return false;
            }
            pOut[i] = static_cast<float>(std::atof(p));
            // Steps past one space: in "0.5 1 0" the second round starts at the 1. After two
            // spaces the next number would be read twice. Past the last number p is null, which
            // matters only if another is still wanted.
            p = std::strchr(p, ' ');
            if (p != nullptr)
                ++p;
        }
        return true;
    }
};

// Seconds as whole milliseconds; false for a time no millisecond count holds.
bool Milliseconds(const char* pText, unsigned long& rMS)
{
    const double ms = std::atof(pText) * 1000.0;
    // The negated test also refuses NaN; "1.5" gives 1500 ms, and the limit keeps the cast within
    // 32 bits.
    if (!(ms >= 0.0 && ms < 4294967295.0))
        return false;
    rMS = static_cast<unsigned long>(ms);
    return true;
}

// A channel value truncated towards zero, its low 8 bits; one no integer holds gives 0.
unsigned long Truncated(double Value)
{
    if (!(std::fabs(Value) < 2147483647.0))
        return 0;
    // Values outside 0 to 255 wrap: 300 gives 44 and -1 gives 255.
    return static_cast<unsigned long>(static_cast<long>(Value)) & 0xFF;
}

// 255 x the value, truncated.
unsigned long Byte(double Value)
{
    return Truncated(255.0 * Value);
}

// The release colour from R G B, or the variation colour from 255 - 255 R and so on; alpha 0xFF.
unsigned long Colour(const float* pRGB, bool Inverted)
{
    unsigned long c[3];
    for (int i = 0; i < 3; ++i)
    {
        const double scaled = 255.0 * static_cast<double>(pRGB[i]);
        // Inverted, 0.25 gives 255 - 63.75 = 191.25, so 191; otherwise 63.
        c[i] = Truncated(Inverted ? 255.0 - scaled : scaled);
    }
    // Red is in the top byte, as Trigger's shifts of 24, 16 and 8 expect; the alpha here goes
    // unread there, since Trigger draws it from m_nMinAlpha and m_nMaxAlpha.
    return c[0] << 24 | c[1] << 16 | c[2] << 8 | 0xFF;
}

// A count from atoi; false when negative.
bool Count(const char* pText, unsigned long& rCount)
{
    // Text that is no number counts as 0 here; ReadEmitter refuses a release amount of 0 later.
    const long v = std::atol(pText);
    if (v < 0)
        return false;
    rCount = static_cast<unsigned long>(v);
    return true;
}

// Reads one emitter; false (with the reason in the reader) leaves it out.
bool ReadEmitter(tReader& r, tEmitter& e)
{
    // The texts are fetched before the one test of pMissing, so below it none of these pointers is
    // null. They point into the XML document, so what the emitter keeps is copied.
    const char* pName = r.Text(0, "name");
    const char* pMax = r.Text(1, "particle count");
    const char* pLife = r.Text(2, "lifetime");
    const char* pRelease = r.Text(3, "release amount");
    const char* pEnabled = r.Text(4, "enabled flag");
    const char* pMomentum = r.Text(10, "momentum");
    const char* pBitmap = r.Text(11, "bitmap");
    const char* pBlend = r.Text(13, "blending");
    const char* pOffset = r.Text(14, "offset");
    const char* pPeriod = r.Text(15, "trigger period");
    if (r.pMissing != nullptr)
        return false;
    std::snprintf(e.cName, sizeof e.cName, "%s", pName);
    if (!Count(pMax, e.m_nMaxParticles) || !Count(pRelease, e.m_nMaxReleaseAmount))
    {
        r.pMissing = "a count of at least 0";
        return false;
    }
    // A release larger than the array would never find a block in Trigger: 20 with 10 places
    // becomes 10.
    if (e.m_nMaxReleaseAmount > e.m_nMaxParticles)
        e.m_nMaxReleaseAmount = e.m_nMaxParticles;
    if (!Milliseconds(pLife, e.m_nDeathTime) || !Milliseconds(pPeriod, e.m_nMinTriggerPeriod))
    {
        r.pMissing = "a time of at least 0";
        return false;
    }
    // Only the exact text true enables the emitter; True or 1 leaves it disabled.
    e.m_bEnabled = std::strcmp(pEnabled, "true") == 0;

    float first = 0.0f, second = 0.0f;
    if (!r.Pair(5, "speed", first, second))
        return false;
    e.m_fMinVelocity = first;
    // The file gives a minimum and a range: 50 and 20 mean speeds from 50 to 70.
    e.m_fMaxVelocity = first + second;

    const XMLElement* pRelease2 = r.Children[6]->FirstChildElement();
    const XMLElement* pVariation = pRelease2 != nullptr ? pRelease2->NextSiblingElement() : nullptr;
    float rgb[3] = {}, variation[3] = {};
    if (!r.Numbers(tReader::Text(pRelease2), "release colour", rgb, 3) ||
        !r.Numbers(tReader::Text(pVariation), "variation colour", variation, 3))
        return false;
    e.m_nInitColour = Colour(rgb, false);
    e.m_nVariationColour = Colour(variation, true);

    if (!r.Pair(7, "alpha", first, second))
        return false;
    e.m_nMinAlpha = static_cast<unsigned char>(Byte(first));
    // Each part is truncated before the sum: 0.5 and 0.5 give 127 + 127 = 254.
    e.m_nMaxAlpha = static_cast<unsigned char>((e.m_nMinAlpha + Byte(second)) & 0xFF);
    if (!r.Pair(8, "size", first, second))
        return false;
    e.m_fMinScale = first;
    e.m_fMaxScale = first + second;
    if (!r.Pair(9, "angle", first, second))
        return false;
    // Stored in steps of the trigonometry tables, the unit TableAngle takes.
    e.m_fMinRotation = first * tEmitter::RADIANS_TO_ANGLE;
    e.m_fMaxRotation = e.m_fMinRotation + second * tEmitter::RADIANS_TO_ANGLE;

    float xy[2] = {};
    if (!r.Numbers(pMomentum, "momentum", xy, 2))
        return false;
    e.m_vecMomentum.Set(xy[0], xy[1], 0.0f, 0.0f);
    if (!r.Numbers(pOffset, "offset", xy, 2))
        return false;
    e.m_vecOffset.Set(xy[0], xy[1], 0.0f, 0.0f);

    char path[128];
    std::snprintf(path, sizeof path, "//GUI/ingame/%s", pBitmap);
    // The emitter keeps this reference until its destructor, which also runs when a later check
    // refuses the emitter. A picture not found leaves null here and does not stop the load.
    e.m_pParticleBitmap = tZQBitmap::Find(path);
    e.m_ePlotType = std::strcmp(pBlend, "Add") == 0 ? ZQ2D_PLOTADDMODULATEALPHA : ZQ2D_PLOTMODULATEALPHA;

    // Blocks of no particles would never end the walk over the array.
    if (e.m_nMaxReleaseAmount == 0)
    {
        r.pMissing = "a release amount of at least 1";
        return false;
    }
    if (e.m_nMaxParticles > tEmitter::MAX_PARTICLES)
    {
        r.pMissing = "a particle count the game can hold";
        return false;
    }
    if (!e.CreateParticles())
    {
        r.pMissing = "memory for its particles";
        return false;
    }
    return true;
}
} // namespace

tParticleManager& tParticleManager::GetInstance()
{
    // Made on the first call and kept by pointer, so its destructor does not run at program exit.
    static tParticleManager* s_pManager = new tParticleManager;
    return *s_pManager;
}

// Loads the picture file once: if the probe picture is found, there is nothing to do. ReadEmitter
// looks its bitmap up only once, so pictures loaded later do not reach emitters already read.
void tParticleManager::LoadPictures()
{
    if (tZQBitmap* pLoaded = tZQBitmap::Find(PICTURE_PROBE))
    {
        pLoaded->DecRef();
        return;
    }
    if (ZQFile_GetSize(PICTURE_FILE) <= 0)
        return;
    // The caller's asset group is put back at the end, so its later loads are not made in //GUI.
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::CreateGroup("//GUI", true);
    tZQAssetPool::Load(PICTURE_FILE, nullptr, true);
    tZQAssetPool::SetGroup(pPrevious);
}

tParticleEffect* tParticleManager::LoadParticleEffect(const char* pcXMLFile)
{
    void* pBuffer = nullptr;
    const long size = pcXMLFile != nullptr ? ZQFile_ReadAll(pcXMLFile, static_cast<long>(tZODov::NORMAL), &pBuffer, 1) : 0;
    tParticleEffect* pEffect = nullptr;
    if (size > 0 && pBuffer != nullptr)
        pEffect = LoadParticleEffect(static_cast<const char*>(pBuffer), size, pcXMLFile);
    else
        ZQASSERTF(false, ("Failed to open xml particle file %s", pcXMLFile != nullptr ? pcXMLFile : "(none)"));
    // The buffer can go now: parsing is over and the effect holds copies, not pointers into it.
    // The failure path comes through here as well.
    if (pBuffer != nullptr)
        tZODov::Release(pBuffer);
    return pEffect;
}

// The effect returned stays in listParticleEffects and belongs to the manager until Release; a
// failure gives null and leaves the list unchanged.
tParticleEffect* tParticleManager::LoadParticleEffect(const char* pData, long Size, const char* pName)
{
    tinyxml2::XMLDocument document;
    if (pData == nullptr || Size <= 0 ||
        document.Parse(pData, static_cast<size_t>(Size)) != tinyxml2::XML_SUCCESS)
    {
        ZQASSERTF(false, ("Failed to open xml particle file %s", pName));
        return nullptr;
    }
    const XMLElement* pRoot = document.RootElement();
    // The emitters are the grandchildren of the root, inside its first child element.
    const XMLElement* pContainer = pRoot != nullptr ? pRoot->FirstChildElement() : nullptr;
    const XMLElement* pFirst = pContainer != nullptr ? pContainer->FirstChildElement() : nullptr;
    if (pFirst == nullptr)
    {
        ZQASSERTF(false, ("there are no emitter in the file %s", pName));
        return nullptr;
    }
    tParticleEffect* pEffect = new tParticleEffect;
    int index = 0;
    // The first emitter may have any name; the run goes on through the siblings named "Item".
    for (const XMLElement* p = pFirst; p != nullptr && (p == pFirst || std::strcmp(p->Name(), "Item") == 0);
         p = p->NextSiblingElement(), ++index)
    {
        tReader reader;
        tEmitter* pEmitter = new tEmitter;
        // Collect must succeed first, as ReadEmitter uses the children without testing them for
        // null.
        if (reader.Collect(p) && ReadEmitter(reader, *pEmitter))
        {
            pEffect->AddEmitter(pEmitter);
            continue;
        }
        // One bad emitter costs only itself. The number counts places in the file, so those left
        // out before are included.
        ZQASSERTF(false, ("3@;particles: %s: emitter %d left out: it lacks %s", pName, index + 1, reader.pMissing));
        delete pEmitter;
    }
    if (pEffect->GetNumEmitters() == 0)
    {
        ZQASSERTF(false, ("there are no emitter in the file %s", pName));
        delete pEffect;
        return nullptr;
    }
    listParticleEffects.push_back(pEffect);
    return pEffect;
}

void tParticleManager::Release(tParticleEffect* pEffect)
{
    if (pEffect == nullptr)
        return;
    // Taken off the list before deletion, or the next Process would run through a dead pointer.
    listParticleEffects.remove(pEffect);
    delete pEffect;
}

void tParticleManager::Process()
{
    const unsigned long dt = FrameDeltaMilli();
    // The release build's effects never start (tParticleEffect::Trigger): there is nothing to advance.
    if (!ZQ_LATER)
        Process(dt);
}

void tParticleManager::Process(unsigned long dt)
{
    // This also draws, through tEmitter::Process, so a second call in a frame would show the
    // particles twice.
    for (tParticleEffect* pEffect : listParticleEffects)
        pEffect->Process(dt);
}
} // namespace ParticleSystem
