/*
 * Fills the strings shared by the layer kinds and defines the virtual destructor through which
 * AnnotationFile deletes them.
 */
#include "voicekit/annotation/AnnotationLayer.h"

namespace Tivrel::AnnotationLibrary
{

AnnotationLayer::AnnotationLayer(const TivString& name, const TivString& units, const TivString& description)
    : m_oName(name), m_oUnits(units), m_oDescription(description)
{
}

AnnotationLayer::~AnnotationLayer() = default;

} // namespace Tivrel::AnnotationLibrary
