// PENDING: stand-ins for the game services that the shell (start-up, the frame, the modes) calls and that are not in
// the game yet. Each names the call it stands for and where that comes from; when the service lands, its call
// replaces the stand-in at its callers, and the stand-in goes. The start-up requests whose loaders wait for a
// service are listed apart, in MainLoaders.cpp.
#pragma once

#include <cstdint>

class tZQCursor;

namespace GamePending
{
// ---- the save chunk of the fitness screen still to come ----
// tScreenShapeUp::RegisterSaveChunk(), before the save image is laid out.
inline void RegisterScreenSaveChunks() {}


// ---- the front end's services (cursors, blur, lights, backgrounds, screens) ----
// tCursor::Claim(): the engine's pointer cursor, placed by the remote's pointer; the direction buttons move the
// highlight, not the cursor (moving it would count as pointer movement and take the highlight away once the
// buttons' lock on the pointer ends).
tZQCursor* ClaimCursor();
// tCursor::InitMenuLibEvents() on the first cursor; tCursor::SetMenuLibUser(user); tCursor::InitCursorModel(n).
inline void InitCursorEvents(tZQCursor*) {}
inline void SetCursorMenuLibUser(tZQCursor*, long) {}
inline void InitCursorModel(tZQCursor*, long) {}
// tCursor::ShowPCCursor(false, false), then RenderCursor2D() and DrawDebugCursor(-180 x n) of each cursor.
inline void RenderCursors(tZQCursor* const*) {}
// tCursor::GetEnableMultiUser(), tCursor::SetMultiUserInput(b), tCursor::SetUserCursorsToNoTeam().
inline bool CursorsMultiUser()
{
    return false;
}
inline void SetCursorsMultiUser(bool) {}
inline void SetCursorsToNoTeam() {}
// tBackgroundManager::Poll(ms); CreateBackgroundManager() and SetBackground("background_home").
inline void PollBackground(long) {}
inline void CreateBackground() {}
// The shared screen "//MenuLib/Main/series_shared" beneath every screen: there is no such layout yet.
inline const char* SharedScreenPath()
{
    return nullptr;
}

} // namespace GamePending
