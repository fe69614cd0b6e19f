// What a fuzz target asserts: a broken property aborts with its text, and libFuzzer keeps
// the input that did it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QY_FUZZ_CHECK(condition, ...)                                                    \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: property broken: %s\n  ", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, __VA_ARGS__);                                                 \
      std::fprintf(stderr, "\n");                                                        \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
