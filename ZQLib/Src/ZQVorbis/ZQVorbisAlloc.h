// The engine heap under libogg and libvorbis. The build links both libraries from copies whose malloc, calloc,
// realloc and free are renamed to the ZQOgg_ functions below, so every block they claim comes from MEM1.
#pragma once

#include <cstddef>

void* WII_OGG_MALLOC(unsigned long size, long line, const char* file);
void* WII_OGG_CALLOC(unsigned long count, unsigned long size);
void* ZERIS_SUPER_OGG_REALLOC(void* block, unsigned long size);

extern "C"
{
    void* ZQOgg_malloc(size_t size);
    void* ZQOgg_calloc(size_t count, size_t size);
    void* ZQOgg_realloc(void* block, size_t size);
    void ZQOgg_free(void* block);
}
