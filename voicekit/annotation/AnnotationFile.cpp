/*
 * Keeps one list of layer pointers and walks it front to back for lookup, dates, shifts and
 * destruction. Reading only picks a converter, which gets this file to fill. Name searches stop at
 * the first match, so list order decides between layers of equal name.
 */
#include "voicekit/annotation/AnnotationFile.h"

#include "voicekit/annotation/AssConverter.h"
#include "voicekit/annotation/PraatConverter.h"
#include "voicekit/annotation/TivrelConverter.h"

namespace Tivrel::AnnotationLibrary
{

AnnotationFile::AnnotationFile(const TivString& name) : m_oName(name) {}

AnnotationFile::~AnnotationFile()
{
    for (AnnotationLayer* layer : m_oLayers)
        Foundation::ZR_DELETE(layer);
    m_oLayers.clear();
}

uint32_t AnnotationFile::Read(zrFileType type, const uint8_t* buffer, uint32_t length)
{
    // A null buffer of length 0 passes on to the reader as an empty text.
    if (buffer == nullptr && length != 0)
        return 0;
    switch (type) {
    case E_PRAAT:
        return PraatConverter::Read(buffer, length, this);
    case E_TRLA:
        return TivrelConverter::Read(buffer, length, this);
    case E_ASS:
        return AssConverter::Read(buffer, length, this);
    }
    return 0;
}

void AnnotationFile::AddLayer(AnnotationLayer* layer)
{
    m_oLayers.push_back(layer);
}

void AnnotationFile::TakeLayers(AnnotationFile& other)
{
    // Splicing a whole list into itself is undefined. Otherwise the nodes are relinked, so
    // ownership moves with them and other's destructor has nothing left to free.
    if (&other != this)
        m_oLayers.splice(m_oLayers.end(), other.m_oLayers);
}

AnnotationLayer* AnnotationFile::GetLayer(const TivString& name) const
{
    for (AnnotationLayer* layer : m_oLayers) {
        if (layer->GetName() == name)
            return layer;
    }
    return nullptr;
}

void AnnotationFile::EraseLayer(const TivString& name)
{
    for (auto it = m_oLayers.begin(); it != m_oLayers.end(); ++it) {
        if ((*it)->GetName() == name) {
            // The pointer is saved first because erase invalidates the iterator, which is also why
            // the loop must end here.
            AnnotationLayer* layer = *it;
            m_oLayers.erase(it);
            Foundation::ZR_DELETE(layer);
            return;
        }
    }
}

// The first datable layer's date is taken whatever it is; later ones only when strictly later.
TivDate AnnotationFile::GetLastDate() const
{
    TivDate last = TivDate::ZeroTime;
    bool first = true;
    for (const AnnotationLayer* layer : m_oLayers) {
        if (!layer->IsDatable())
            continue;
        const TivDate date = layer->GetLastDate();
        // Last dates of 5 s, 9 s and 7 s give 5, then 9, and 7 changes nothing.
        if (first || date > last)
            last = date;
        first = false;
    }
    return last;
}

void AnnotationFile::Offset(TivDate d, uint8_t later)
{
    for (AnnotationLayer* layer : m_oLayers)
        layer->Offset(d, later);
}

} // namespace Tivrel::AnnotationLibrary
