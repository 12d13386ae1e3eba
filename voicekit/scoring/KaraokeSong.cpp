/*
 * Loads a song's annotation text, checks its note layers, shifts every layer by an offset and
 * answers lookups by layer name. Trouble during loading goes to the logger only, so the caller
 * gets an object in every case and has to ask LayerExists what it holds. The score multipliers
 * form a separate table keyed by note layer name, which is filled through AddScoreMultipliers and
 * read back when points are worked out.
 */
#include "voicekit/scoring/KaraokeSong.h"

#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/Logger.h"

#include <cmath>
#include <cstdarg>

namespace Tivrel::VoiceMelodyScoring
{

using AnnotationLibrary::AnnotationLayer;
using AnnotationLibrary::IntervalLayer;

namespace
{

// The attribute makes the compiler check arguments against the format as it does for printf. It
// sits on a separate declaration because GCC does not accept it in this position on a definition.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...)
{
    Foundation::Logger* logger = Foundation::Logger::s_pLogger;
    if (logger == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    logger->Write(format, arguments);
    va_end(arguments);
}

// A null layer fails the test, so callers can pass the result of GetLayer straight in.
bool IsUint8IntervalLayer(const AnnotationLayer* layer)
{
    if (layer == nullptr || layer->GetLayerType() != 1)
        return false;
    TivString type(layer->GetDataTypeName());
    type.ToUpper();
    return type == "UINT8";
}

} // namespace

KaraokeSong::KaraokeSong(const uint8_t* buffer, uint32_t length, float offset)
{
    m_pAnnotationFile = ZR_NEW(AnnotationFile, TivString("trla file"));
    if (m_pAnnotationFile == nullptr) {
        Report("KaraokeSong: no memory for the annotation file\n");
        return;
    }
    if (m_pAnnotationFile->Read(AnnotationFile::E_TRLA, buffer, length) == 0)
        Report("KaraokeSong: the annotation text could not be read; the song has no layers\n");
    if (!CheckAnnotationFile(m_pAnnotationFile))
        Report("KaraokeSong: a note layer breaks the layer conventions; players will refuse it\n");
    Offset(offset);
    m_fOffset = offset;
    // Read after the shift, so the song's end includes the offset. A later direct call to Offset
    // moves the layers but updates neither this date nor m_fOffset.
    m_oSongEnd = m_pAnnotationFile->GetLastDate();
    m_oSongStart = TivDate::ZeroTime;
}

KaraokeSong::~KaraokeSong()
{
    Foundation::ZR_DELETE(m_pAnnotationFile);
    oScoreMultiplierList.clear();
}

AnnotationIterator KaraokeSong::GetAnnotationAtTime(const TivString& layerName, const TivDate& date) const
{
    AnnotationLayer* layer = m_pAnnotationFile != nullptr ? m_pAnnotationFile->GetLayer(layerName) : nullptr;
    if (layer == nullptr)
        return AnnotationIterator::NullIterator;
    return AnnotationIterator(layer, date);
}

bool KaraokeSong::LayerExists(const TivString& name) const
{
    return m_pAnnotationFile != nullptr && m_pAnnotationFile->GetLayer(name) != nullptr;
}

bool KaraokeSong::CheckAnnotationFile(const AnnotationFile* file)
{
    if (file == nullptr)
        return true;
    bool result = true;
    for (auto it = file->Begin(); it != file->End(); ++it) {
        const AnnotationLayer* layer = *it;
        const TivString name = layer->GetName();
        // Companions are skipped here because they are checked along with their main layer. A
        // player's scoring layer such as "P1_notes" also holds the word, so the check suits a
        // freshly read file.
        if (name.Find("notes") < 0 || name.EndsWith(TivString("_golden")) || name.EndsWith(TivString("_rap")))
            continue;
        if (!IsUint8IntervalLayer(layer))
            result = false;
        // Once a layer has failed, later layers are still typed but their companions are not looked at.
        if (!result)
            continue;
        const auto* notes = dynamic_cast<const IntervalLayer<uint8_t>*>(layer);
        if (notes == nullptr) {
            result = false; // named "UINT8" but holding something else
            continue;
        }
        bool hasRapNote = false;
        for (auto note = notes->Begin(); note != notes->End() && !hasRapNote; ++note)
            hasRapNote = (*note)->GetValue() == 0;
        // Notes 60, 0, 62 in "notes" make "notes_rap" compulsory; a missing companion comes back
        // null and fails like a wrongly typed one. A golden companion may be absent.
        if (hasRapNote && !IsUint8IntervalLayer(file->GetLayer(name + "_rap")))
            result = false;
        const AnnotationLayer* golden = file->GetLayer(name + "_golden");
        if (golden != nullptr && !IsUint8IntervalLayer(golden))
            result = false;
    }
    return result;
}

void KaraokeSong::Offset(float seconds)
{
    if (seconds == 0.0f || m_pAnnotationFile == nullptr)
        return;
    // The length is passed without its sign and the direction as a flag: -1.5 becomes 1.5 seconds
    // and 0.
    const TivDate d = TivDate::FromSeconds(std::fabs(seconds));
    m_pAnnotationFile->Offset(d, seconds > 0.0f ? 1 : 0);

    // The first page of each page layer is stretched back to time zero: it gets the offset's length on top of
    // its own duration (not its end), so what comes before the first page shows with it.
    for (auto it = m_pAnnotationFile->Begin(); it != m_pAnnotationFile->End(); ++it) {
        AnnotationLayer* layer = *it;
        if (layer->GetLayerType() != 1 || layer->GetName().Find("page") < 0)
            continue;
        // A layer that already starts at zero needs no stretching, and an empty one has no first
        // page to read below.
        if (layer->GetFirstDate() == TivDate::ZeroTime || layer->GetSize() == 0)
            continue;
        auto* pages = dynamic_cast<IntervalLayer<TivString>*>(layer);
        if (pages == nullptr)
            continue; // only page layers of strings are stretched
        auto first = pages->Begin();
        AnnotationLibrary::Interval<TivString>* page = *first;
        // With an offset of -2 s, pages at 3 to 5 s and from 5 s on move to 1 to 3 s and from 3 s
        // on. The sum is 2 + 2 = 4 s, past the second page's start, so the end is cut to 3 s.
        TivDate end = d + page->GetDuration();
        // Moved earlier by more than half its start, the first page would reach into the second one: it then
        // stops where the second one starts, so the layer keeps its pages apart.
        if (++first != pages->End() && (*first)->GetDate() < end)
            end = (*first)->GetDate();
        page->SetDate(TivDate::ZeroTime);
        // The end can serve as the duration because the page now starts at zero.
        page->SetDuration(end);
    }
}

// The pointer refers into the vector, so it holds only until the next entry is appended.
const KaraokeSong::ScoreMultiplier* KaraokeSong::FindScoreMultiplier(const TivString& layerName) const
{
    for (const ScoreMultiplier& multiplier : oScoreMultiplierList) {
        if (multiplier.sLayerName == layerName)
            return &multiplier;
    }
    return nullptr;
}

// Overwriting in place keeps one entry per layer, so pre-processing a track again replaces its old
// values.
void KaraokeSong::AddScoreMultipliers(const TivString& layerName, float pitch, float rap)
{
    for (ScoreMultiplier& multiplier : oScoreMultiplierList) {
        if (multiplier.sLayerName == layerName) {
            multiplier.fScoreMultiplierPitch = pitch;
            multiplier.fScoreMultiplierRap = rap;
            return;
        }
    }
    ScoreMultiplier added;
    added.sLayerName = layerName;
    added.fScoreMultiplierPitch = pitch;
    added.fScoreMultiplierRap = rap;
    oScoreMultiplierList.push_back(added);
}

float KaraokeSong::GetScoreMultiplierPitch(const TivString& layerName) const
{
    const ScoreMultiplier* multiplier = FindScoreMultiplier(layerName);
    // With 0.0 for an unknown layer, MelodyNote::GetMaxScore comes out as 0 for its notes.
    return multiplier != nullptr ? multiplier->fScoreMultiplierPitch : 0.0f;
}

float KaraokeSong::GetScoreMultiplierRap(const TivString& layerName) const
{
    const ScoreMultiplier* multiplier = FindScoreMultiplier(layerName);
    return multiplier != nullptr ? multiplier->fScoreMultiplierRap : 0.0f;
}

} // namespace Tivrel::VoiceMelodyScoring
