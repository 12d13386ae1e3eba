#include "Code/Main/DefaultFont.h"

#include <cstdint>

// The two files are assembled into the read-only data as they are; ZQ_DEFAULT_FONT_FNT and ZQ_DEFAULT_FONT_AST name
// them. The pages' asset file is read in place, so it keeps the alignment of a file loaded into the heap.
asm(".section .rodata\n"
    ".balign 32\n"
    ".globl zq_default_font_fnt\n.hidden zq_default_font_fnt\nzq_default_font_fnt:\n"
    ".incbin \"" ZQ_DEFAULT_FONT_FNT "\"\n"
    ".globl zq_default_font_fnt_end\n.hidden zq_default_font_fnt_end\nzq_default_font_fnt_end:\n"
    ".balign 32\n"
    ".globl zq_default_font_ast\n.hidden zq_default_font_ast\nzq_default_font_ast:\n"
    ".incbin \"" ZQ_DEFAULT_FONT_AST "\"\n"
    ".globl zq_default_font_ast_end\n.hidden zq_default_font_ast_end\nzq_default_font_ast_end:\n"
    ".previous\n");

extern "C" const uint8_t zq_default_font_fnt[], zq_default_font_fnt_end[];
extern "C" const uint8_t zq_default_font_ast[], zq_default_font_ast_end[];

const void* DefaultFont_FntData()
{
    return zq_default_font_fnt;
}

long DefaultFont_FntSize()
{
    return static_cast<long>(zq_default_font_fnt_end - zq_default_font_fnt);
}

const void* DefaultFont_AstData()
{
    return zq_default_font_ast;
}

long DefaultFont_AstSize()
{
    return static_cast<long>(zq_default_font_ast_end - zq_default_font_ast);
}
