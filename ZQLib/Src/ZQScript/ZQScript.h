// A minimal reader of small setting files: one whole text file at a time, handed out token by token. Tokens are
// separated by white space (any byte of 32 or below) and ';' starts a comment that runs to the end of the line.
// Tokens are terminated in place and stay valid until the next ZQScript_Load.
#pragma once

// Loads "name" (".txt" added when the name has no '.') in place of the current script. Returns the size read; 0
// when the file cannot be read, which leaves an empty script.
long ZQScript_Load(const char* name);

// The next token, or null at the end of the script.
char* ZQScript_Parse();
