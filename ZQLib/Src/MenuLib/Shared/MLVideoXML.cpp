// The <Video> layout tag. Paths go through the control's setters, which refuse one longer than its field whole.
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLVideo.h"
#include "MenuLib/MLXMLText.h"
#include "ZQDebug/ZQDebug.h"

#include <strings.h>

namespace
{
// Factory for FindOrCreateControl, which calls it when the id has no control yet.
tMLBaseControl* NewVideo(const char* pName, tMLStyle* pStyle)
{
    return new tMLVideo(pName, pStyle);
}
} // namespace

// Finds or makes the control, fills it from the tag's attributes and returns it. If that fails,
// the caller gets the parent back.
tMLBaseControl* MLLayout_ParseVideoTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Video", &pId, &pStyle))
        return pParent;
    // This lookup only answers whether the control existed before. Its reference is given back at
    // once, and the pointer is then merely compared with null.
    tMLBaseControl* pExisting = tMLBaseControl::Find(pId, false);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl("Video", pId, pStyle, tMLBaseControl::CTRLTYPE_VIDEO, NewVideo);
    if (pCtrl == nullptr)
        return pParent;
    tMLVideo* pVideo = static_cast<tMLVideo*>(pCtrl);
    // A control defined again starts from the defaults, so nothing of its earlier definition
    // lingers. A new one has run Init in its constructor.
    if (pExisting != nullptr)
        pVideo->Init(pStyle, false);
    pXML->ParseDefaultAttributes(pVideo, pParent);
    // A missing or unknown value leaves the letterbox mode that Init has set.
    if (const char* p = pXML->FindAttribute("Aspect"))
    {
        if (strcasecmp(p, "crop") == 0)
            pVideo->SetVideoAspect(tMLVideo::ASPECT_CROP);
        else if (strcasecmp(p, "squash") == 0)
            pVideo->SetVideoAspect(tMLVideo::ASPECT_SQUASH);
        else if (strcasecmp(p, "dontscale") == 0)
            pVideo->SetVideoAspect(tMLVideo::ASPECT_DONTSCALE);
    }
    // A movie plays silent unless its layout asks for its sound: "Audio" "true" (in any case).
    if (const char* p = pXML->FindAttribute("Audio"))
        pVideo->SetVideoAudio(strcasecmp(p, "true") == 0);
    static const struct
    {
        const char* m_pAttribute;
        tMLVideo::tVarName m_Var;
    } s_Vars[] = {
        {"VideoSubSet", tMLVideo::VAR_SUBSET}, {"VideoOverride", tMLVideo::VAR_OVERRIDE_ASPECT},
        {"Path", tMLVideo::VAR_VIDEO},         {"VideoCol", tMLVideo::VAR_COLOUR},
        {"VideoState", tMLVideo::VAR_STATE},   {"VideoAlpha", tMLVideo::VAR_ALPHA},
    };
    // Properties are applied in table order, whatever their order in the tag.
    for (const auto& v : s_Vars)
        if (const char* p = pXML->FindAttribute(v.m_pAttribute))
            pVideo->SetVideoVariable(v.m_Var, p);
    return pVideo;
}
