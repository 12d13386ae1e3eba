// The value holder that instants, intervals and settings derive from.
#pragma once

namespace Tivrel::AnnotationLibrary
{

template <class T> class AnnotationElement
{
  public:
    // The value starts default-constructed (empty string, empty array, zero); the deriving element assigns it.
    AnnotationElement() : m_oValue() {}

    // For reading or writing the value in place.
    T* GetValuePtr() { return &m_oValue; }
    const T& GetValue() const { return m_oValue; }

  protected:
    T m_oValue;
};

} // namespace Tivrel::AnnotationLibrary
