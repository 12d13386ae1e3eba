/*
 * Starts the animation library once per process, then drives a loaded list or tree through its
 * public calls. The two Exercise overloads are picked by argument type and return at once for an
 * asset that isn't valid. Results are fed into further calls or dropped, not compared with
 * expected values, so trouble shows as a stop or a crash. Targets call FuzzSetup before they load
 * an asset.
 */
#pragma once
// What the animation fuzz targets do with what loaded: every animation of a list is played, sampled at whole,
// fractional and out-of-range frames, built into poses that are blended and turned into matrix stacks, and asked
// for its camera, velocity and events; every group of a tree is found by its path and asked for its animations.

#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQDebug/ZQDebug.h"

#include <vector>

inline void FuzzSetup()
{
    // A static in an inline function exists once per program, so FuzzSetup can be called for each
    // input and still start the library once.
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQAnim_Initialise();
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

inline void Exercise(tZQAnimList& rList)
{
    if (!rList.IsValid())
        return;
    const long maxNodes = rList.GetMaxNodes();
    tZQDisplayFrame frames[2];
    frames[0].Initialise(static_cast<unsigned long>(maxNodes), -1, 2);
    frames[1].Initialise(static_cast<unsigned long>(maxNodes), -1, 2);
    // One entry more than the largest node count, so data() points at a real element even when
    // that count is 0.
    std::vector<msmatrix> stack(static_cast<size_t>(maxNodes) + 1);
    for (long a = 0; a < rList.GetNumAnims(); ++a)
    {
        tZQAnim* pAnim = rList.GetAnim(a);
        const float last = static_cast<float>(pAnim->NumFrames() - 1);
        // With 11 frames last is 10, giving 0, 0.5, 5, 9.75, 10, 13.5 and -2; with a single frame,
        // last - 0.25 is already below zero.
        for (float f : {0.0f, 0.5f, last * 0.5f, last - 0.25f, last, last + 3.5f, -2.0f})
        {
            long fa, fb;
            pAnim->GetFrameNos(f, fa, fb);
            for (long n = 0; n < pAnim->NumNodes(); ++n)
            {
                tZQRotTransScale prs;
                pAnim->GetNodeRotationTranslationScale(n, fa, &prs);
                pAnim->GetNodeVisibility(n, f);
                if (const msnodedata* p = pAnim->NodeData(n))
                {
                    p->GetPRS(f, &prs);
                    float fov, roll;
                    p->GetCameraData(f, fov, roll);
                }
            }
            tZQAnimVelocity v;
            pAnim->GetVelocity(v, f);
            for (long r = 0; r < pAnim->NumRoots(); ++r)
            {
                zqvector pos(0, 0, 0), target(0, 0, 0);
                float fov, roll;
                pAnim->GetCamera(pAnim->Skeleton()->RootNode(r)->Name(), &pos, fov, roll, f, &target);
            }
            // Even animations go to frames[0] and odd ones to frames[1], so the blends below mix
            // neighbouring animations. The flip flag changes every two: animation 2 is the first
            // flipped one.
            frames[a & 1].SetFlipFlag((a & 2) != 0);
            frames[a & 1].Build(pAnim, f, nullptr);
            for (long s = 0; s < frames[a & 1].GetNumSubAnims(); ++s)
                frames[a & 1].BuildMatrixStack(stack.data(), static_cast<unsigned long>(s), nullptr, nullptr);
            for (int mode = 0; mode < 4; ++mode)
                frames[0].Blend(&frames[0], &frames[1], 0.5f, static_cast<tZQDisplayFrame::tBlendMode>(mode), nullptr,
                                nullptr);
            frames[1].Add(&frames[0]);
            frames[1].Subtract(&frames[0]);
        }
        for (uint32_t flags : {2u, 4u, 5u, 256u})
        {
            float frame = 0.0f;
            for (int i = 0; i < 8; ++i)
            {
                // Steps grow from -1 (i = 0) through -0.25 and 0.5 to 4.25 (i = 7), so playback is
                // first asked to go backwards.
                const float next = pAnim->NextFrame(frame, 0.75f * static_cast<float>(i) - 1.0f, &flags);
                for (long t = 0; t < pAnim->GetNumEventTracks(); ++t)
                    if (const tZQAnimEventTrack* pTrack = pAnim->GetEventTrack(t))
                        pTrack->GetEventIndex(frame, next);
                frame = next;
            }
        }
    }
}

inline void Exercise(tZQAnimTree& rTree)
{
    if (!rTree.IsValid())
        return;
    rTree.GetAnim(-1);
    char path[256];
    for (long g = 0; g < rTree.GetNumGroups(); ++g)
    {
        tZQAnimGroup* pGroup = rTree.GetGroup(g);
        pGroup->GetAnimGroupPath(path, sizeof(path), false);
        rTree.Get(path, true);
        pGroup->Get(pGroup->GetDescrip(), true);
        // Runs from one below to one past the valid indices: with 3 animations, -1 to 3.
        for (long i = -1; i <= pGroup->NumAnims(); ++i)
            if (tZQAnim* pAnim = pGroup->GetAnim(i))
                rTree.FindAnim(pAnim, path, nullptr);
        rTree.SetSelectGroup(pGroup);
        rTree.GetAnim(0);
    }
    rTree.SetSelectGroup(nullptr);
    rTree.DoGetSize();
}
