// The video control: paths and bindings, shared movie streams, their polling and the picture's placement.
#include "MenuLib/MLVideo.h"

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "MenuLib/Shared/MLVarText.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// While this is set, Poll pauses a stream that already shows a frame. The flag is read again on
// each poll, so clearing it lets the movies run on without any restart.
bool tMLVideo::s_bPauseAll = false;
// One node per control that holds a stream, newest first. Several nodes may share one stream.
// Within such a group one control, the owner, has a null m_pReferences and reads the frames; the
// others point to it.
tMLVideo::tNode* tMLVideo::s_pRunningVideos = nullptr;

namespace
{
// A stream's picture is taken as 16:9 whatever its frame size.
constexpr float STREAM_ASPECT = 1.7777778f;

// A null path compares equal to an empty one, so clearing a path that is already empty counts as
// no change. Case is ignored.
bool SamePath(const char* a, const char* b)
{
    return strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
void DropBitmap(tZQBitmap*& rpBitmap)
{
    if (rpBitmap != nullptr)
        rpBitmap->DecRef();
    rpBitmap = nullptr;
}

// Copies a path into a field of MAX_PATH bytes; a path that does not fit is refused whole.
bool CopyPath(char* pDest, const char* pPath, const char* pControl)
{
    const char* pText = pPath != nullptr ? pPath : "";
    // The limit leaves one byte for the terminator, and the test comes before the copy, so a
    // refused path leaves the destination as it was.
    if (std::strlen(pText) >= static_cast<size_t>(tMLVideo::MAX_PATH))
    {
        ZQASSERTF(false, ("7QJ;Video control '%s': path of %zu characters refused (at most %ld)", pControl,
                          std::strlen(pText), tMLVideo::MAX_PATH - 1));
        return false;
    }
    std::snprintf(pDest, static_cast<size_t>(tMLVideo::MAX_PATH), "%s", pText);
    return true;
}
} // namespace

// Init releases whatever the control holds before it sets the defaults, so the stream, bitmap and
// binding pointers must already be null here; otherwise it would release garbage.
tMLVideo::tMLVideo(const char* pName, tMLStyle* pStyle)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_VIDEO, true), m_pStream(nullptr), m_pReferences(nullptr),
      m_IsReferenced(false), m_pBitmap(nullptr), m_pVideoBitmapQueue(nullptr),
      m_pAlphaBitmap(nullptr), m_pDS{}, m_pVariable{}
{
    Init(pStyle, false);
}

tMLVideo::~tMLVideo()
{
    // This takes the control out of the running list, so ProcessPlayingVideos can no longer reach
    // it.
    ReleaseResources();
    DropBitmap(m_pAlphaBitmap);
    // Only the data stores are counted references. The matching m_pVariable entries carry no count
    // of their own and need no release.
    for (tMLDS*& p : m_pDS)
    {
        if (p != nullptr)
            p->DecRef();
        p = nullptr;
    }
}

// Puts the control back to its defaults. bRecurse says whether the base class is reset too; the
// constructor passes false because the base part has just been built.
void tMLVideo::Init(tMLStyle* pStyle, bool bRecurse)
{
    if (bRecurse)
        tMLBaseControl::Init(pStyle);
    // A control the layout defines again lets its stream, bitmaps and bindings go first.
    ReleaseStream();
    DropBitmap(m_pAlphaBitmap);
    m_VideoPath[0] = 0;
    m_AlphaPath[0] = 0;
    m_pStream = nullptr;
    m_pReferences = nullptr;
    m_IsReferenced = false;
    m_pBitmap = nullptr;
    m_pVideoBitmapQueue = nullptr;
    m_pAlphaBitmap = nullptr;
    m_Loop = 1;
    m_Audio = 0;
    m_IgnoreStreamDueToError = 0;
    m_Aspect = ASPECT_LETTERBOX;
    m_AllowScale = true;
    // The subset is held as fractions of the sprite, so 0,0,1,1 is the whole picture.
    m_SubSet.Set(0.0f, 0.0f, 1.0f, 1.0f);
    // Zero means that no aspect is forced; Place tests for exactly this value.
    m_OverrideAspect = 0.0f;
    m_RGBA = 0xFFFFFFFFu;
    m_Looped = 0;
    m_State = 0;
    m_LastFrameTime = 0;
    for (long i = 0; i < VAR_MAX; ++i)
    {
        if (m_pDS[i] != nullptr)
            m_pDS[i]->DecRef();
        m_pDS[i] = nullptr;
        m_pVariable[i] = nullptr;
    }
}

// Looks a bitmap up in the control's own asset group and puts the previous group back afterwards,
// so the lookup does not change where later assets go. A control without a group searches the
// current one. Callers later give the result to DropBitmap, so they treat it as a reference they
// own.
tZQBitmap* tMLVideo::FindInGroup(const char* pName)
{
    if (pName == nullptr || *pName == 0)
        return nullptr;
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    if (GetGroup() != nullptr)
        tZQAssetPool::SetGroup(GetGroup());
    tZQBitmap* pBitmap = tZQBitmap::Find(pName);
    tZQAssetPool::SetGroup(pPrevious);
    return pBitmap;
}

void tMLVideo::SetVideoPath(const char* pNewPath)
{
    // SetTextFromData may call this every frame with the same text; without this test the stream
    // would restart each time.
    if (SamePath(pNewPath, m_VideoPath))
        return;
    // The new path goes into a local buffer first. A refused path then leaves the running stream
    // alone, and ReleaseStream can still name the old path in its message.
    char path[MAX_PATH];
    if (!CopyPath(path, pNewPath, GetName()))
        return;
    ReleaseStream();
    std::memcpy(m_VideoPath, path, sizeof path);
    // A new path gets a fresh try, even if the stream of the old one had failed.
    m_IgnoreStreamDueToError = 0;
    DropBitmap(m_pBitmap);
    // A bitmap with this name wins over a movie: ClaimResources opens a stream only while
    // m_pBitmap is null.
    m_pBitmap = FindInGroup(m_VideoPath);
}

void tMLVideo::SetAlphaPath(const char* pNewPath)
{
    if (SamePath(pNewPath, m_AlphaPath))
        return;
    char path[MAX_PATH];
    // As with the video path, a refused text returns before the present mask is dropped.
    if (!CopyPath(path, pNewPath, GetName()))
        return;
    DropBitmap(m_pAlphaBitmap);
    std::memcpy(m_AlphaPath, path, sizeof path);
    m_pAlphaBitmap = FindInGroup(m_AlphaPath);
}

// Ties one property to a data variable if the text names one, and otherwise reads the text as a
// literal value. The old binding is released in both cases, so a literal ends an earlier binding.
void tMLVideo::SetVideoVariable(tVarName Name, const char* pText)
{
    if (Name < 0 || Name >= VAR_MAX)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "Unhandled case");
        return;
    }
    if (m_pDS[Name] != nullptr)
        m_pDS[Name]->DecRef();
    m_pDS[Name] = nullptr;
    m_pVariable[Name] = nullptr;
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    if (FindVar(pText, &pStore, &pVar) != nullptr)
    {
        // The store found by FindVar is kept without another IncRef and released later with
        // DecRef, so its reference passes to this control.
        m_pDS[Name] = pStore;
        m_pVariable[Name] = pVar;
        // Poll writes the state only when it changes, so a newly bound variable is given the
        // present value at once.
        if (Name == VAR_STATE && pVar->GetVarType() == tZQVars::tVar::TYPE_INTEGER)
            pVar->SetInteger(pStore->GetValues(), m_State);
        return;
    }
    const char* pLiteral = pText != nullptr ? pText : "";
    switch (Name)
    {
    case VAR_COLOUR:
    {
        unsigned int argb = 0;
        // The literal is hexadecimal ARGB, while m_RGBA keeps alpha in the low byte, so the value
        // is rotated left by eight bits: 80FF0000 becomes FF000080. Text that does not parse
        // leaves the colour unchanged.
        if (std::sscanf(pLiteral, "%x", &argb) == 1)
            m_RGBA = (argb << 8) | (argb >> 24);
        break;
    }
    case VAR_SUBSET:
    {
        float l = 0.0f, t = 0.0f, r = 1.0f, b = 1.0f;
        // All four numbers are needed, or the subset stays as it was. For example, "0,0,0.5,1"
        // selects the left half of the picture.
        if (std::sscanf(pLiteral, "%f,%f,%f,%f", &l, &t, &r, &b) == 4)
            m_SubSet.Set(l, t, r, b);
        break;
    }
    case VAR_OVERRIDE_ASPECT:
        std::sscanf(pLiteral, "%f", &m_OverrideAspect);
        break;
    case VAR_VIDEO:
        SetVideoPath(pLiteral);
        break;
    case VAR_ALPHA:
        SetAlphaPath(pLiteral);
        break;
    // VAR_STATE ends up here when its text names no variable: it is an output and has no literal
    // form.
    default:
        ZQASSERTL(false, ASSERT_DEFAULT, "Unhandled case");
        break;
    }
}

// ---- streams -----------------------------------------------------------------------------------------------------

long tMLVideo::GetNumRunningVideos()
{
    // Counts controls, not streams: two controls that share one stream count as two.
    long n = 0;
    for (tNode* p = s_pRunningVideos; p != nullptr; p = p->m_pNext)
        ++n;
    return n;
}

// m_pStream must be set before this call, because RemovePlayingVideo finds the nodes of a group by
// comparing streams.
void tMLVideo::AddPlayingVideo(tMLVideo* pVideo)
{
    s_pRunningVideos = new tNode{pVideo, s_pRunningVideos};
}

// Unlinks a control and tells whether another one still uses its stream, in which case the caller
// must not delete it. A sharer that leaves only updates its owner's flag. An owner that leaves
// hands its picture, its frame bitmap and its role to another control.
bool tMLVideo::RemovePlayingVideo(tMLVideo* pVideo)
{
    tNode** ppMine = nullptr;
    tMLVideo* pOther = nullptr;
    // Walking by the address of the link lets the head of the list be unlinked like any other
    // node. The last match wins, so pOther ends up as the user of the stream nearest the tail,
    // which joined the list first.
    for (tNode** pp = &s_pRunningVideos; *pp != nullptr; pp = &(*pp)->m_pNext)
    {
        tMLVideo* p = (*pp)->m_pVideo;
        if (p->m_pStream != pVideo->m_pStream)
            continue;
        if (p == pVideo)
        {
            ZQASSERT(ppMine == nullptr, "Found >1 matching video node!");
            if (ppMine == nullptr)
                ppMine = pp;
        }
        else
            pOther = p;
    }
    bool bShared = pOther != nullptr;
    if (pVideo->m_pReferences != nullptr)
    {
        tMLVideo* pOwner = pVideo->m_pReferences;
        ZQASSERT(pOwner != pVideo, "Video shouldn't reference itself");
        ZQASSERT(pOwner->m_pReferences == nullptr, "Reference root shouldn't reference a video");
        ZQASSERT(pOther != nullptr, "Not the reference root, but no other video with same stream?!");
        // The owner stays marked as referenced only if a third control remains. With owner A and
        // sharers B and C, the flag stays true when C leaves and turns false when B follows.
        bool bOthers = false;
        for (tNode* p = s_pRunningVideos; p != nullptr; p = p->m_pNext)
            if (p->m_pVideo != pVideo && p->m_pVideo != pOwner && p->m_pVideo->m_pStream == pVideo->m_pStream)
                bOthers = true;
        pOwner->m_IsReferenced = bOthers;
    }
    else if (pOther != nullptr)
    {
        ZQDebug_Printf("Reducing reference on stream %s\n", pVideo->m_VideoPath);
        // The heir gives up its own reference to the picture and takes over the leaving owner's
        // pointer together with the reference behind it, so no IncRef is needed.
        DropBitmap(pOther->m_pBitmap);
        pOther->m_pBitmap = pVideo->m_pBitmap;
        ZQASSERT(pOther->m_pVideoBitmapQueue == nullptr,
                 "Other video using the same stream already has m_pVideoBitmapQueue set");
        pOther->m_pVideoBitmapQueue = pVideo->m_pVideoBitmapQueue;
        pOther->m_pReferences = nullptr;
        bool bFurther = false;
        for (tNode* p = s_pRunningVideos; p != nullptr; p = p->m_pNext)
        {
            tMLVideo* pV = p->m_pVideo;
            if (pV == pVideo || pV == pOther || pV->m_pStream != pVideo->m_pStream)
                continue;
            // The remaining sharers are pointed straight at the new owner. A reference is
            // therefore one step long, which ClaimStream and Poll rely on.
            pV->m_pReferences = pOther;
            pV->m_IsReferenced = false;
            ZQASSERT(pV->m_pVideoBitmapQueue == nullptr, "Video has m_pVideoBitmapQueue set");
            pV->m_pVideoBitmapQueue = nullptr;
            bFurther = true;
        }
        pOther->m_IsReferenced = bFurther;
        // The bitmap now belongs to the heir. Without this, ReleaseStream would drop the reference
        // just handed over.
        pVideo->m_pBitmap = nullptr;
        pVideo->m_pVideoBitmapQueue = nullptr;
    }
    // Unlinking comes last because the walks above need the complete list, and ppMine stays valid
    // as long as no node is removed.
    if (ppMine != nullptr)
    {
        tNode* pNode = *ppMine;
        *ppMine = pNode->m_pNext;
        delete pNode;
    }
    return bShared;
}

// Joins a stream that another control already plays from the same path, or opens a new one.
void tMLVideo::ClaimStream()
{
    // A path with either word in it, in this exact case, is taken as a still picture. The control
    // then opens no stream and waits for a bitmap of that name.
    if (std::strstr(m_VideoPath, "gallery") != nullptr || std::strstr(m_VideoPath, "covers") != nullptr)
    {
        ZQDebug_Printf("MLVideo hack: Assuming \"%s\" isn't a video\n", m_VideoPath);
        m_IgnoreStreamDueToError = 1;
    }
    if (m_VideoPath[0] == 0 || m_IgnoreStreamDueToError)
        return;
    for (tNode* p = s_pRunningVideos; p != nullptr; p = p->m_pNext)
    {
        tMLVideo* pOwner = p->m_pVideo;
        if (pOwner != this && pOwner->m_pStream != nullptr && SamePath(pOwner->m_VideoPath, m_VideoPath))
        {
            // The owner of the stream: a sharer points to it.
            if (pOwner->m_pReferences != nullptr)
                pOwner = pOwner->m_pReferences;
            // A sharer takes the stream as it runs; its own m_Loop and m_Audio have no effect,
            // since the stream was opened with the owner's.
            pOwner->m_IsReferenced = true;
            m_pReferences = pOwner;
            m_pStream = pOwner->m_pStream;
            AddPlayingVideo(this);
            ZQDebug_Printf("Referencing stream %s\n", m_VideoPath);
            return;
        }
    }
    ZQDebug_Printf("Starting stream %s\n", m_VideoPath);
    m_pStream = tZQFMV::OpenStream(m_VideoPath, m_Loop ? tZQFMV::LOOPED : tZQFMV::NORMAL, m_Audio != 0, 0, 1.0f);
    // A null stream is not listed and sets no error flag, so the next draw without a picture tries
    // to open it again.
    if (m_pStream != nullptr)
        AddPlayingVideo(this);
}

// Leaves the stream, and deletes it if no other control uses it. m_IgnoreStreamDueToError is left
// alone on purpose of order: Poll sets it just before this call, and the next draw must still find
// it set.
void tMLVideo::ReleaseStream()
{
    const bool bShared = m_pStream != nullptr && RemovePlayingVideo(this);
    if (!bShared && m_pStream != nullptr)
    {
        ZQDebug_Printf("Deleting stream %s\n", m_VideoPath);
        m_pStream->AsyncDelete();
    }
    // After a handover m_pBitmap is already null, so this releases a picture only if the control
    // still owns one.
    DropBitmap(m_pBitmap);
    m_pStream = nullptr;
    m_pVideoBitmapQueue = nullptr;
    m_pReferences = nullptr;
    m_IsReferenced = false;
    m_LastFrameTime = 0;
    m_Looped = 0;
}

void tMLVideo::ClaimResources()
{
    if (m_pBitmap == nullptr && m_VideoPath[0] != 0)
        m_pBitmap = FindInGroup(m_VideoPath);
    if (m_pBitmap == nullptr && m_pStream == nullptr)
        ClaimStream();
}

void tMLVideo::ReleaseResources()
{
    // A bound path is cleared, so the next SetTextFromData sees a difference and sets it again. A
    // fixed path keeps its text, and ClaimResources can reopen the stream from it.
    if (m_pVariable[VAR_VIDEO] != nullptr)
        SetVideoPath(nullptr);
    else
        ReleaseStream();
    tMLBaseControl::ReleaseResources();
}

void tMLVideo::WriteState()
{
    tZQVars::tVar* pVar = m_pVariable[VAR_STATE];
    if (pVar == nullptr || m_pDS[VAR_STATE] == nullptr)
        return;
    if (pVar->GetVarType() == tZQVars::tVar::TYPE_INTEGER)
        pVar->SetInteger(m_pDS[VAR_STATE]->GetValues(), m_State);
}

// Advances one control by a step: it notices failure and looping, brings in the newest picture and
// publishes the state. The owner pulls frames from the stream; a sharer only follows the owner's
// bitmap.
void tMLVideo::Poll()
{
    if (m_pStream == nullptr)
        return;
    const tZQFMV::tState s = m_pStream->GetState();
    if (s == tZQFMV::FAIL)
    {
        ZQASSERTF(false, ("MLVideo control '%s' stream '%s' failed to start", GetName(), m_VideoPath));
        // The flag keeps the next draw from opening the failed stream again. The state was read
        // into s beforehand, so the failure still reaches the bound variable below, although the
        // stream is gone.
        m_IgnoreStreamDueToError = 1;
        ReleaseStream();
    }
    else if (s != tZQFMV::WAITING)
    {
        const uint32_t t = m_pStream->GetTime();
        // A time that runs backwards means that the movie has started over. After 9000 a reading
        // of 40 sets the repeat bit and keeps 9000 as the last time. The bit stays set until the
        // stream is released.
        if (t < m_LastFrameTime && m_LastFrameTime != 0)
            m_Looped = STATE_REPEATED;
        else
            m_LastFrameTime = t;
        if (m_pReferences != nullptr)
        {
            if (m_pBitmap != m_pReferences->m_pBitmap)
            {
                DropBitmap(m_pBitmap);
                m_pBitmap = m_pReferences->m_pBitmap;
                // The sharer holds a reference of its own, so its picture outlives a change on the
                // owner's side.
                if (m_pBitmap != nullptr)
                    m_pBitmap->IncRef();
            }
        }
        else
        {
            // The frame bitmap is made here and not in ClaimStream because it takes its size from
            // the stream, which has left the waiting state by now.
            if (m_pVideoBitmapQueue == nullptr)
            {
                tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
                if (GetGroup() != nullptr)
                    tZQAssetPool::SetGroup(GetGroup());
                m_pVideoBitmapQueue =
                    tZQBitmap::CreateBitmap(GetName(), static_cast<unsigned long>(m_pStream->m_Width.load()),
                                            static_cast<unsigned long>(m_pStream->m_Height.load()), BITMAP_MOVIE,
                                            tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 4);
                tZQAssetPool::SetGroup(pPrevious);
                ZQASSERTF(m_pVideoBitmapQueue != nullptr, ("MLVideo control '%s' failed to create bitmap.", GetName()));
            }
            if (m_pVideoBitmapQueue != nullptr && !m_pStream->Finished())
            {
                // The two pointers are equal once a first frame has been copied. Until then the
                // stream is not paused, so a video that starts disabled still gets a picture to
                // show.
                if (m_pBitmap == m_pVideoBitmapQueue)
                    m_pStream->Pause(s_bPauseAll || GetDisabled());
                // When no new frame is ready, the previous picture simply stays.
                if (void* pFrame = m_pStream->GetNextFrame())
                {
                    m_pStream->CopyFrameToBitmap(pFrame, m_pVideoBitmapQueue);
                    if (m_pBitmap != m_pVideoBitmapQueue)
                    {
                        DropBitmap(m_pBitmap);
                        m_pBitmap = m_pVideoBitmapQueue;
                        m_pBitmap->IncRef();
                    }
                }
            }
        }
    }
    // The published value is the stream's state with the repeat bit added, and it is written only
    // when it differs from the last one.
    if (m_pVariable[VAR_STATE] != nullptr && (static_cast<int32_t>(s) | m_Looped) != m_State)
    {
        m_State = static_cast<int32_t>(s) | m_Looped;
        WriteState();
    }
}

void tMLVideo::ProcessPlayingVideos()
{
    for (tNode* p = s_pRunningVideos; p != nullptr;)
    {
        // Poll may release the stream and delete this very node, so the next one is fetched first.
        tNode* pNext = p->m_pNext;
        p->m_pVideo->Poll();
        p = pNext;
    }
}

// ---- data --------------------------------------------------------------------------------------------------------

void tMLVideo::SetTextFromData(bool bForce)
{
    if (TakeTextOutOfDate())
        bForce = true;
    if (bForce || GetUpdateTextPerFrame())
    {
        using tVar = tZQVars::tVar;
        // Reads the values through the store without testing it, so callers check that the
        // variable is bound first.
        auto text = [&](tVarName n)
        { return MLVarText(m_pVariable[n], m_pDS[n]->GetValues(), static_cast<uint32_t>(GetArrayIndex())); };
        // A variable that is not text gives null here, which clears the path and releases the
        // stream.
        if (m_pVariable[VAR_VIDEO] != nullptr)
            SetVideoPath(text(VAR_VIDEO));
        if (m_pVariable[VAR_ALPHA] != nullptr)
            SetAlphaPath(text(VAR_ALPHA));
        // A bound colour is taken as it stands, in the RGBA order of m_RGBA; only a literal is
        // rotated from ARGB.
        if (m_pVariable[VAR_COLOUR] != nullptr && m_pVariable[VAR_COLOUR]->GetVarType() == tVar::TYPE_INTEGER)
            m_RGBA = static_cast<uint32_t>(m_pVariable[VAR_COLOUR]->GetInteger(m_pDS[VAR_COLOUR]->GetValues()));
        if (m_pVariable[VAR_SUBSET] != nullptr && m_pVariable[VAR_SUBSET]->GetVarType() == tVar::TYPE_ZQ2DBOX)
            if (const tZQ2DBox* pBox = m_pVariable[VAR_SUBSET]->GetZQ2DBox(m_pDS[VAR_SUBSET]->GetValues()))
                m_SubSet = *pBox;
        if (m_pVariable[VAR_OVERRIDE_ASPECT] != nullptr &&
            m_pVariable[VAR_OVERRIDE_ASPECT]->GetVarType() == tVar::TYPE_FLOAT)
            m_OverrideAspect = m_pVariable[VAR_OVERRIDE_ASPECT]->GetFloat(m_pDS[VAR_OVERRIDE_ASPECT]->GetValues());
    }
    tMLBaseControl::SetTextFromData(bForce);
}

tMLBaseControl* tMLVideo::CreateCopy(const char* pName)
{
    return new tMLVideo(pName, nullptr);
}

void tMLVideo::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    // The type test must come before the cast, since any control may be passed in.
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_VIDEO)
        return;
    const tMLVideo* pVideo = static_cast<const tMLVideo*>(pSrc);
    m_RGBA = pVideo->m_RGBA;
    m_SubSet = pVideo->m_SubSet;
    for (long i = 0; i < VAR_MAX; ++i)
    {
        // The source's store is referenced before the old one is released. If both are the same
        // store, its count cannot fall to zero in between.
        if (pVideo->m_pDS[i] != nullptr)
            pVideo->m_pDS[i]->IncRef();
        if (m_pDS[i] != nullptr)
            m_pDS[i]->DecRef();
        m_pDS[i] = pVideo->m_pDS[i];
        m_pVariable[i] = pVideo->m_pVariable[i];
    }
    m_Aspect = pVideo->m_Aspect;
    m_OverrideAspect = pVideo->m_OverrideAspect;
    m_Audio = pVideo->m_Audio; // a layout attribute, as the aspect is
    // Only the text is copied. A copy that holds neither picture nor stream finds its own when it
    // is next claimed or drawn.
    std::memcpy(m_VideoPath, pVideo->m_VideoPath, sizeof m_VideoPath);
}

// ---- placement ---------------------------------------------------------------------------------------------------

bool tMLVideo::Place(const tZQ2DBox& Box, float SpriteW, float SpriteH, bool bStream, float Texel,
                     tPlacement* pOut) const
{
    // Works out which part of the sprite, in sprite pixels, goes to which part of the box. An
    // empty box or subset gives false and leaves pOut unwritten. A texel size that is not positive
    // counts as 1.
    if (Texel <= 0.0f)
        Texel = 1.0f;
    const float x0 = Box.TopLeft.X, y0 = Box.TopLeft.Y, x1 = Box.BotRight.X, y1 = Box.BotRight.Y;
    const float boxW = x1 - x0, boxH = y1 - y0;
    if (boxW <= 0.0f || boxH <= 0.0f)
        return false;
    const float B = boxW / boxH;
    // The fractions become pixels: a left edge of 0.25 on a sprite 640 wide gives 160.
    float left = SpriteW * m_SubSet.TopLeft.X, top = SpriteH * m_SubSet.TopLeft.Y;
    float right = SpriteW * m_SubSet.BotRight.X, bottom = SpriteH * m_SubSet.BotRight.Y;
    const float W = right - left, H = bottom - top;
    if (W <= 0.0f || H <= 0.0f)
        return false;
    const float a = bStream ? STREAM_ASPECT : W / H;
    // The product a * k is the aspect to show: the override if there is one, otherwise a itself.
    // An override of 1.3333 on a 16:9 stream gives k = 0.75.
    const float k = m_OverrideAspect != 0.0f ? m_OverrideAspect / a : 1.0f;
    tZQ2DBox dest = Box;
    switch (m_Aspect)
    {
    case ASPECT_CROP:
        // The picture is wider than the box, so its sides are cut. A 1920x1080 bitmap in a 400x300
        // box keeps w = 1080 * 1.3333 = 1440 pixels, from 240 to 1680.
        if (a * k > B)
        {
            const float w = H * B / k;
            left += (W - w) * 0.5f;
            right = left + w;
        }
        else
        {
            // The picture is too tall, so top and bottom are cut. The same bitmap in a 400x200 box
            // keeps h = 1920 / 2 = 960 lines, from 60 to 1020.
            const float h = k * W / B;
            top += (H - h) * 0.5f;
            bottom = top + h;
        }
        break;
    case ASPECT_LETTERBOX:
        // Here the source stays whole and the box shrinks. A 16:9 picture in a 400x300 box becomes
        // 225 high, with 37.5 free above and below.
        if (a * k > B)
        {
            const float ph = boxW / (a * k);
            dest.TopLeft.Y = y0 + (boxH - ph) * 0.5f;
            dest.BotRight.Y = dest.TopLeft.Y + ph;
        }
        else
        {
            const float pw = boxH * a * k;
            dest.TopLeft.X = x0 + (boxW - pw) * 0.5f;
            dest.BotRight.X = dest.TopLeft.X + pw;
        }
        break;
    case ASPECT_SQUASH:
        break;
    case ASPECT_DONTSCALE:
        ZQASSERTL(k == 1.0f, ASSERT_DEFAULT, "ASPECT_DONTSCALE should not be used with an overidden aspect ratio");
        // Each axis is handled by itself. With a texel size of 1, a picture 400 wide in a box of
        // 300 loses 50 pixels on each side; one 200 wide is centred with a margin of 50.
        if (W * Texel > boxW)
        {
            left += (W - boxW / Texel) * 0.5f;
            right = left + boxW / Texel;
        }
        else
        {
            dest.TopLeft.X = x0 + (boxW - W * Texel) * 0.5f;
            dest.BotRight.X = dest.TopLeft.X + W * Texel;
        }
        if (H * Texel > boxH)
        {
            top += (H - boxH / Texel) * 0.5f;
            bottom = top + boxH / Texel;
        }
        else
        {
            dest.TopLeft.Y = y0 + (boxH - H * Texel) * 0.5f;
            dest.BotRight.Y = dest.TopLeft.Y + H * Texel;
        }
        break;
    default:
        return false;
    }
    *pOut = {left, top, right, bottom, dest};
    return true;
}

void tMLVideo::Draw_Background(const tMLAnimTransition& rTransition, tMLState State, float Fraction)
{
    // The bitmap may be loaded after the path was set, so the lookup is repeated on each draw
    // until it succeeds.
    if (m_pBitmap == nullptr && m_VideoPath[0] != 0)
        m_pBitmap = FindInGroup(m_VideoPath);
    if (m_pBitmap == nullptr)
    {
        // Nothing can be drawn yet. Asking for a stream here is what starts the movie; its first
        // frame arrives through Poll.
        if (m_pStream == nullptr)
            ClaimResources();
        return;
    }
    const float* c = &rTransition.m_Coords[4 * tMLAnimTransition::BOX_CONTROL];
    tZQ2DBox box;
    box.Set(c[0], c[1], c[2], c[3]);
    const uint32_t bg = GetStyle() != nullptr
                            ? GetStyle()->GetBGColour(State, GetStateSet(), Fraction, rTransition.m_Modulate, true)
                            : rTransition.m_Modulate;
    const uint32_t colour = tMLStyle::Modulate(bg, m_RGBA);
    tPlacement place;
    // Whether a stream is held decides between the fixed movie aspect and the bitmap's own.
    if (!Place(box, m_pBitmap->GetSpriteWidth(), m_pBitmap->GetSpriteHeight(), m_pStream != nullptr,
               tMenuLib::Get().GetTexelSize(), &place))
        return;
    tZQBitmap::tSubSet subset = {place.m_Left, place.m_Top, place.m_Right, place.m_Bottom,
                                 colour,       colour,      colour,        colour};
    const tMenuLib::tAlphaDraw alpha(m_pAlphaBitmap, ASSERT_DEFAULT);
    m_pBitmap->PlotSubSet(&subset, &place.m_Dest, tZQBitmap::PLOTMODULATEALPHA);
}
