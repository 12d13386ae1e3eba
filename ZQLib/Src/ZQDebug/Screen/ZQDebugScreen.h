// The drawn assertion screen of the development build: the report in its level's colours over the whole screen,
// the program's version on top and a help line below; a button press answers it. Button 3 toggles the stack view
// (the trace is taken the first time), the skip buttons (BACK, button 2, LEFT) skip the assertion for the rest of
// the run, the other buttons continue. UP and DOWN do nothing.
//
// ZQDebugScreen_Initialise installs it as the debug module's screen; start-up does so when the pictures are shown in
// a window (headless nobody sees it, and the debug module's own screen prints the report). The report and its stack
// trace are always printed too; with no controller connected there is nobody to answer, so the screen is drawn once
// and the program goes on.
#pragma once

#include "ZQDebug/ZQDebug.h"

#include <cstddef>
#include <cstdint>

// Where the controller button pictures are ("//Corvane/DebugAsset/controller/BUTTONA", ...): the pictures file
// "Corvane/Assert" that start-up loads into the debug asset group.
#define ZQDEBUGSCREEN_PICTURES "//Corvane/DebugAsset/controller/"

void ZQDebugScreen_Initialise();

// The screen: returns 1 to skip the assertion for the rest of the run, else 0.
long ZQDebugScreen_Show(const char* text, tAssertLevel level, bool breakAfterwards);

// A control's picture for text that is plotted: the inline picture reference "{//Corvane/DebugAsset/controller/
// NAME}" when that picture is loaded and a font that draws pictures is; otherwise the control's name itself (the
// text form, also while another thread holds the asset tree, which the screen never waits for). Writes into pBuffer
// (size bytes) and returns it.
const char* ZQDebugScreen_ButtonPicture(const char* pSpriteName, char* pBuffer, size_t size);

// Background and text colour of each level (0xRRGGBBAA).
uint32_t ZQDebugScreen_BGCol(tAssertLevel level);
uint32_t ZQDebugScreen_FGCol(tAssertLevel level);

// The input step of one frame with the masked held actions of the answering user. Released is set once all
// buttons have been up since the screen opened; Result becomes 1 for a skip; Traced is set when the stack was
// traced; StackView toggles. Returns 1 when the screen is answered (the caller then waits until all buttons are
// up), else 0.
long ZQDebug_AssertInputStep(uint32_t held, long& released, long& result, long& traced, long& stackView);
// Polls the input and runs the step for the first user (0 to 7) pressing anything (user 7 when none is); on an
// answer it waits, presenting frames, until that user lets go of everything.
long ZQDebug_ProcessAssertInput(long& released, long& result, long& traced, long& stackView);

// One frame of the screen without presenting it (tests): the background, the version, the report or the stack
// view, and the help line.
void ZQDebugScreen_DrawFrame(const char* text, tAssertLevel level, bool stackView);
