// The movie module's state, shared by its files.
#pragma once

#include "Platform/Movie/CriMv.h"
#include "ZQFMV/ZQFMV.h"

#include <cstddef>
#include <cstdint>

class tWIIFMVStream;

namespace ZQFMVState
{
extern int32_t s_Playing;          // streams begun and not yet deleted
extern tWIIFMVStream* s_pPlayNext; // the queued stream
extern char s_pNextName[tZQFMV::MAX_NAME + 1];
extern int32_t s_NextPlayMode;
extern bool s_bNextAudio;
extern uint32_t s_NextSeekTime;
extern bool s_DiskError;
extern bool s_HomeMenuOpen;
extern tWIIFMVStream* s_pCurrentStream; // the stream that has begun
extern tZQFMV::tState s_State;
extern CriHeap s_pCRIHeap;
// Set once the shut-down has ended the movies' sound: the heap is about to be locked, so a stream asked for after it
// (a screen still closing may ask for one after the movies' own shut-down has ended) is refused and claims nothing.
extern bool s_bShutDown;
} // namespace ZQFMVState

// The frames are the program's clock (VIHost_GetFrameClock: headless runs, tests, tools, --fast): the movies' time
// then follows the frame clock, the frame swaps counted by the module, each taken as a frame of 60 a second, instead
// of the wall clock, and each frame shows the picture due at its time whatever the decoding threads' pace, so that a run repeats exactly.
bool ZQFMV_FollowsFrames();
// Microseconds of frame-clock time since the program started.
int64_t ZQFMV_FrameClockMicroseconds();
// Where frames wait for the work they need (headless runs, Platform/VI), a stream that is stopped is waited for
// (in real time, some seconds at most) until its decoding thread has stopped, and then deleted at once rather than at a later
// frame swap: the frame at which a movie is gone does not hang on the thread's pace. True when the condition holds.
bool ZQFMV_WaitWhileStopping(bool (*pStopped)(tZQFMV::tStream&), tZQFMV::tStream& rStream);

// The file name the kit is given for a movie name: see ZQFMV.h. False (and an empty name) when it does not fit.
bool ZQFMV_MakeFileName(const char* pName, char* pOut, size_t OutSize);
// The claim flags of the kit heap's blocks for an alignment in bytes.
uint32_t ZQFMV_CalcZODovAlign(long Align);
