// The video control: shows a bitmap asset named by its path, or a movie opened as a stream whose frames are copied
// each menu update into a movie bitmap. Controls showing the same path share one stream: the first owns it, the
// others reference it. The picture is drawn through a sub-rectangle of texels with an aspect mode, an optional
// aspect override, a colour modulating the style's background colour and an optional alpha bitmap.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "ZQ2D/ZQ2DTypes.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>

class tZQBitmap;

class tMLVideo : public tMLBaseControl
{
  public:
    static constexpr long MAX_PATH = 128;

    enum tAspect : int8_t
    {
        ASPECT_CROP = 0,
        ASPECT_LETTERBOX = 1,
        ASPECT_SQUASH = 2,
        ASPECT_DONTSCALE = 3,
    };
    enum tVideoState : int32_t
    {
        STATE_WAITING = 0,
        STATE_BUFFERING = 1,
        STATE_READY = 2,
        STATE_PLAYING = 3,
        STATE_PAUSED = 4,
        STATE_FINISHED = 6,
        STATE_FAIL = 7,
        STATE_REPEATED = 16,
        STATE_PLAYREPEATED = 19,
        STATE_PAUSDEDREPEATED = 20,
    };
    enum tVarName : int32_t
    {
        VAR_SUBSET = 0,
        VAR_OVERRIDE_ASPECT = 1,
        VAR_VIDEO = 2,
        VAR_COLOUR = 3,
        VAR_STATE = 4,
        VAR_ALPHA = 5,
        VAR_MAX = 6,
    };

    // The texels of the picture shown and where they go on the screen.
    struct tPlacement
    {
        float m_Left, m_Top, m_Right, m_Bottom; // texels
        tZQ2DBox m_Dest;
    };

    tMLVideo(const char* pName, tMLStyle* pStyle);
    ~tMLVideo() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bRecurse);

    // A path longer than the field is refused whole with a report (a cut path could name another file).
    void SetVideoPath(const char* pNewPath);
    void SetAlphaPath(const char* pNewPath);
    const char* GetVideoPath() const { return m_VideoPath; }
    const char* GetAlphaPath() const { return m_AlphaPath; }
    void SetVideoAspect(tAspect Aspect) { m_Aspect = Aspect; }
    // Whether the movie's own sound plays (off after Init); taken at the next stream the control opens.
    void SetVideoAudio(bool bAudio) { m_Audio = bAudio ? 1 : 0; }
    bool GetVideoAudio() const { return m_Audio != 0; }
    tAspect GetVideoAspect() const { return static_cast<tAspect>(m_Aspect); }
    void SetVideoVariable(tVarName Name, const char* pText);
    unsigned long GetVideoColour() const { return m_RGBA; }
    const tZQ2DBox& GetSubSet() const { return m_SubSet; }
    float GetOverrideAspect() const { return m_OverrideAspect; }
    tZQFMV::tStream* GetStream() const { return m_pStream; }
    tMLVideo* GetReferences() const { return m_pReferences; }
    bool GetIsReferenced() const { return m_IsReferenced; }
    tZQBitmap* GetBitmap() const { return m_pBitmap; }
    long GetVideoState() const { return m_State; }

    // Where the sub-rectangle of a picture of SpriteW x SpriteH texels goes in the box by the aspect mode; false
    // when the mode draws nothing. A stream's picture is taken as 16:9; Texel is the screen units of one texel.
    bool Place(const tZQ2DBox& Box, float SpriteW, float SpriteH, bool bStream, float Texel, tPlacement* pOut) const;

    static void PauseAll(bool bPause) { s_bPauseAll = bPause; }
    // Polls every running video; the menu manager's update calls it once per update.
    static void ProcessPlayingVideos();
    static long GetNumRunningVideos();

    void ClaimStream();
    void ReleaseStream();
    void Poll();

    // Draws the picture in place of the style's background.
    void Draw_Background(const tMLAnimTransition& rTransition, tMLState State, float Fraction) override;
    void ClaimResources() override;
    void ReleaseResources() override;
    void SetTextFromData(bool bForce) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

  private:
    struct tNode
    {
        tMLVideo* m_pVideo;
        tNode* m_pNext;
    };
    static void AddPlayingVideo(tMLVideo* pVideo);
    // True when another video still shares the stream.
    static bool RemovePlayingVideo(tMLVideo* pVideo);
    tZQBitmap* FindInGroup(const char* pName);
    void WriteState();

    tZQFMV::tStream* m_pStream;
    tMLVideo* m_pReferences;
    bool m_IsReferenced;
    tZQBitmap* m_pBitmap;
    tZQBitmap* m_pVideoBitmapQueue;
    tZQBitmap* m_pAlphaBitmap;
    int8_t m_Loop;
    int8_t m_Audio;
    int8_t m_IgnoreStreamDueToError;
    int8_t m_Aspect;
    bool m_AllowScale;
    int32_t m_Looped;
    int32_t m_State;
    uint32_t m_LastFrameTime;
    tMLDS* m_pDS[VAR_MAX];
    tZQVars::tVar* m_pVariable[VAR_MAX];
    tZQ2DBox m_SubSet;
    float m_OverrideAspect;
    uint32_t m_RGBA;
    char m_VideoPath[MAX_PATH];
    char m_AlphaPath[MAX_PATH];

    static bool s_bPauseAll;
    static tNode* s_pRunningVideos;
};
