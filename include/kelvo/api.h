#pragma once
/// Marks what the shared library exports: the host interface of kelvo.h and nothing else (the rest is hidden).
#if defined(__GNUC__)
#define KELVO_API __attribute__((visibility("default")))
#else
#define KELVO_API
#endif
