// The default font's two files (the glyph records and their glyph pages), carried in the program itself so that
// text can be drawn whatever the data folder holds. The build renders them from the demo font (Code/Main's
// CMakeLists.txt).
#pragma once

const void* DefaultFont_FntData();
long DefaultFont_FntSize();
const void* DefaultFont_AstData();
long DefaultFont_AstSize();
