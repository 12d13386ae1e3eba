// The OpenGL side of the graphics layer: the embedded frame buffer as a framebuffer object, draws, texture
// uploads, copies and read-backs. Called by the GX calls only, on the thread whose device context is current.
#pragma once

#include "Platform/GX/GXState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One vertex as immediate mode collects it.
struct GXHostVertex
{
    float pos[3];
    float nrm[3];
    uint8_t clr[2][4];
    float tex[8][2];
};

namespace GXRenderer
{
// Creates the GL objects on the current context; false (with a message) when the context lacks what is needed.
bool Init();
// Drops every GL object (the context stays).
void Shutdown();
bool IsReady();

// Draws wait and are sent as one GL draw while they read the same state and values; copies, peeks, read-backs and
// Finish end them first, and Flush ends them at once.
//
// A frame (what is drawn and copied from one display copy to the next) that is the same as the last one, draw for
// draw, and that reads only what it drew or cleared itself, is not drawn again: its picture is the last one's. Its
// draws, clears and copies are kept back while they match the last frame's, and sent as soon as one differs, or a
// peek, a read-back or a texture's change needs them drawn. A texture copy is kept back only where its memory holds
// what it would write already.
void Draw(const GXHostState& state, uint32_t primitive, const std::vector<GXHostVertex>& vertices);
void CopyDisp(const GXHostState& state, void* dest, bool clear);
void CopyTex(const GXHostState& state, void* dest, bool clear);
// Marks the frame so far as worth keeping: the embedded buffer as it leaves it is kept, and a later frame whose
// operations up to the same mark are those of the frame before it starts from the kept buffer instead of drawing
// them again (the part of a frame under a full-screen effect, the same while what is drawn over the effect changes).
void KeepFrameSoFar();
// While on, a draw builds the program it would draw with, and draws, uploads and records nothing: a program first
// needed mid-game (compiling one costs a software rasteriser a frame or more) is built ahead, at a moment that shows
// nothing. A blended draw is taken as blending (a real draw of opaque texels and colours may leave its blend out).
void BuildProgramsOnly(bool on);
uint32_t PeekARGB(const GXHostState& state, uint16_t x, uint16_t y);
uint32_t PeekZ(uint16_t x, uint16_t y);
// Sends everything recorded to the rasteriser and returns without waiting for it to be drawn: whatever reads a
// result (peeks, read-backs, copies to memory, a device showing a display texture) waits for the drawing it reads.
void Finish();
void Flush();
// GL state is sent only when it changes: code that sets GL state on the context outside the graphics layer (a
// device presenting a frame) calls this after, so that the next draw sets everything again.
void ForgetGLState();

// Forgets uploaded textures whose data overlaps the range (the CPU changed it).
void InvalidateRange(const void* start, size_t size);

// The display copy last made into dest: its GL texture (RGBA8, rows from the top) and size; 0 when none.
unsigned XfbTexture(const void* dest, int* width, int* height);
// The picture a display texture holds: the same number while it holds the same picture (a frame the same as the last
// one keeps it, in whichever display buffer), a new one at each display copy drawn; 0 for any other texture.
// Numbers are not used again while the program runs, a renderer started again included.
uint64_t DisplayPicture(unsigned texture);
// Reads a texture made here back as RGBA rows from the top.
bool ReadTexture(unsigned texture, int width, int height, std::vector<uint8_t>* rgba);

struct Stats
{
    uint64_t shaderLookups;
    uint64_t shaderHits;
    uint64_t programsBuilt;
    uint64_t programsFailed; // generated code the driver refused (a fault of the generator)
    uint64_t textureUploads;
    uint64_t draws;
    uint64_t glDraws;     // GL draws sent: draws reading the same state are sent as one
    uint64_t copyBlits;   // display copies made as a blit (nothing to filter, no gamma, alpha kept)
    uint64_t copyFetches;  // display copies made by one fetch per pixel (no filter or gamma, alpha made opaque)
    uint64_t copyFiltered; // display copies whose lines were filtered (a filter, no scaling, no gamma)
    uint64_t copyCleared;  // display copies of a part holding one colour, made by filling the copy's texture
    uint64_t copiesKept;  // texture copies kept as the destination's texture (drawn without decoding it again)
    uint64_t framesReused; // display copies of a frame the same as the last one: nothing of the frame was drawn
    uint64_t keptTaken;    // the embedded buffer kept at a mark
    uint64_t keptRestored; // a frame's first part not drawn again: the buffer kept at its mark put back
    uint64_t nearestReads; // textures of a draw read by the nearest texel, met one texel a pixel
    uint64_t texelOnlyDraws; // blended draws of a texel and one alpha, drawn by the texel alone and a blend constant
};
Stats GetStats();
// Frames the same as the last one are left undrawn unless this sets it off; tests draw both ways.
void SetReuseFrames(bool reuse);
// Where the display copy's vertical filter runs: on the CPU (read back, filtered, uploaded) when the renderer is a
// software rasteriser, in a shader elsewhere. Both give the same bytes; tests run each.
bool FiltersOnCpu();
void SetFiltersOnCpu(bool onCpu);
// A texture each pixel reads at a texel's centre (one texel a pixel) is read with the nearest filter, which gives
// the texel a linear filter gives there at a fraction of its cost; tests and benches draw both ways.
void SetNearestAtTexelCentres(bool nearest);
// A blend by the source's alpha of a draw whose colour is its texel and whose alpha is one value takes that value as
// the blend's constant, its program reading the texel alone; tests draw both ways.
void SetTexelOnly(bool texelOnly);
void ResetStats();
} // namespace GXRenderer
