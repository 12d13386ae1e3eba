/*
 * Keeps one shared host pointer, which a destroyed host clears only if it is still the current
 * one.
 */
#include "voicekit/scoring/ScoringHost.h"

namespace Tivrel::VoiceMelodyScoring
{

ScoringHost* ScoringHost::s_pCurrent = nullptr;

ScoringHost::~ScoringHost()
{
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

} // namespace Tivrel::VoiceMelodyScoring
