// What the fuzz targets share: a Qt application object and the shipped demonstration set.
#pragma once

#include "core/store/DataSet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

// A QCoreApplication for the life of the process (the SQL drivers are plugins).
void startQt();
// The five files of the shipped demonstration set, by name.
const DataSetFiles::SourceFiles& shippedFiles();

}  // namespace FuzzSupport

// A broken promise of the code under test: the input that broke it is kept by libFuzzer.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
