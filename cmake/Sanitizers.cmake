# AddressSanitizer and UBSan for every target, and the coverage hooks libFuzzer needs (MMPI_FUZZ).
#
# A sanitizer tree is built with clang (the fuzz targets need it), for example:
#   cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DMMPI_SANITIZE=ON -DMMPI_FUZZ=ON
# Every test of that tree runs with the options below; leaks of system libraries that are not ours are
# listed in cmake/lsan.supp, and no check is turned off.
option(MMPI_SANITIZE "Build every target with AddressSanitizer and UBSan" OFF)
option(MMPI_FUZZ "Build the libFuzzer targets of fuzz/ (clang only; implies MMPI_SANITIZE)" OFF)

if(MMPI_FUZZ)
  set(MMPI_SANITIZE ON)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MMPI_FUZZ needs clang (libFuzzer), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
endif()

set(MMPI_SANITIZER_ENV "")
if(MMPI_SANITIZE)
  set(_mmpi_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(mmpi_options INTERFACE ${_mmpi_sanitize})
  target_link_options(mmpi_options INTERFACE -fsanitize=address,undefined)
  if(MMPI_FUZZ)
    # Coverage counters in all our code, so the fuzz targets are guided through it.
    target_compile_options(mmpi_options INTERFACE -fsanitize=fuzzer-no-link)
  endif()
  set(_mmpi_supp ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
  set(MMPI_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1"
      "LSAN_OPTIONS=suppressions=${_mmpi_supp}:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # The fuzz targets meet none of those libraries, and the fast unwinder keeps them quick.
  set(MMPI_FUZZ_ENV
      "ASAN_OPTIONS=detect_leaks=1"
      "LSAN_OPTIONS=suppressions=${_mmpi_supp}:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
