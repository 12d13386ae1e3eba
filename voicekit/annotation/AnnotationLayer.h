// The base of the annotation library's three layer kinds (instant, interval and setting layers): a named, typed
// collection of elements that the annotation file holds, offsets and destroys through this interface.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::AnnotationLibrary
{

using Foundation::TivDate;
using Foundation::TivString;

class AnnotationLayer
{
  public:
    AnnotationLayer(const AnnotationLayer&) = delete;
    AnnotationLayer& operator=(const AnnotationLayer&) = delete;
    // Destroys the elements (in the layer kind's destructor), then the three strings.
    virtual ~AnnotationLayer();

    virtual void Clear() = 0;
    virtual uint32_t GetSize() const = 0;
    // 0 instant layer, 1 interval layer, 2 setting layer.
    virtual uint32_t GetLayerType() const = 0;
    virtual const char* GetDataTypeName() const = 0;
    virtual bool IsDatable() const = 0;
    virtual TivDate GetFirstDate() const = 0;
    virtual void SetFirstDate(TivDate date) = 0;
    virtual TivDate GetLastDate() const = 0;
    virtual void SetLastDate(TivDate date) = 0;
    // Shifts every date by d, later when the flag is not 0, else earlier; each kind has its own rule for what
    // would move before time zero.
    virtual void Offset(TivDate d, uint8_t later) = 0;

    // Copies: changing one does not rename the layer.
    TivString GetName() const { return m_oName; }
    TivString GetUnits() const { return m_oUnits; }
    TivString GetDescription() const { return m_oDescription; }

  protected:
    AnnotationLayer(const TivString& name, const TivString& units, const TivString& description);

  private:
    TivString m_oName;
    TivString m_oUnits;
    TivString m_oDescription;
};

} // namespace Tivrel::AnnotationLibrary
