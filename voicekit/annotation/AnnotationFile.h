// One song's annotation in memory: a named, ordered set of layers that the file owns. It reads a text held in
// memory through the reader of the text's format, finds layers by name, and shifts or measures all their dates.
#pragma once

#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/foundation/MemoryManager.h"

#include <cstdint>
#include <list>

namespace Tivrel::AnnotationLibrary
{

class AnnotationFile
{
  public:
    enum zrFileType : uint32_t
    {
        E_PRAAT = 0, // Praat TextGrid, long text form
        E_TRLA = 4,  // the kit's own annotation format (".trla")
        E_ASS = 5,   // subtitle script with karaoke syllable tags
    };

    using LayerList = std::list<AnnotationLayer*, Foundation::STLAllocator<AnnotationLayer*>>;
    // Dereferenced, a position gives the layer; layers come in the order they were added.
    using Position = LayerList::const_iterator;

    explicit AnnotationFile(const TivString& name);
    AnnotationFile(const AnnotationFile&) = delete;
    AnnotationFile& operator=(const AnnotationFile&) = delete;
    // Destroys every layer in order, then the list and the name.
    ~AnnotationFile();

    // Reads the text with the reader of its format and appends the layers it holds after those already here.
    // 1 when the reader finished; 0 when it failed or the type has no reader. A failed read leaves the file as
    // it was: no layer of that text stays. The buffer is only read, and not kept.
    uint32_t Read(zrFileType type, const uint8_t* buffer, uint32_t length);

    // The file owns the layer from now on. Neither a null pointer nor a repeated name is checked.
    void AddLayer(AnnotationLayer* layer);
    // Moves every layer of other, in order, to the end of this file; other is left empty. Claims nothing, so
    // it cannot fail: the readers build a text's layers apart and hand them over once the text has been read.
    void TakeLayers(AnnotationFile& other);

    // The first layer, in file order, whose name has the same hash; null when none has.
    AnnotationLayer* GetLayer(const TivString& name) const;
    // Destroys the first layer whose name matches; later layers of the same name stay.
    void EraseLayer(const TivString& name);

    Position Begin() const { return m_oLayers.begin(); }
    Position End() const { return m_oLayers.end(); }

    // The latest last date over the layers that carry dates; zero when there is none.
    TivDate GetLastDate() const;
    // Shifts every layer by d, later when the flag is not 0, else earlier (each layer kind has its own rule).
    void Offset(TivDate d, uint8_t later);

  private:
    LayerList m_oLayers;
    TivString m_oName;
};

} // namespace Tivrel::AnnotationLibrary
