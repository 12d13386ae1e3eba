// Fuzz target for the Ass annotation reader (see ReaderFuzz.h for what is checked).
#include "ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ReaderFuzz::Run(ReaderFuzz::AnnotationFile::E_ASS, data, size);
}
