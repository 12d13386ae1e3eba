// The start-up requests that tMain::StartUp queues on the loading manager, found by name.
#pragma once

class tLMFile;

// Queues the named start-up request with its loader and asset group. A request kept until loading ends ("main") is
// returned with its reference; the others are released at once (the loading manager keeps a queued request until
// it has run), and null is returned for them.
tLMFile* MainLoaders_Queue(const char* pName);
