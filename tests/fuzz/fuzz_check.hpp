// What the fuzz targets share: a check that stops the run.
#ifndef APSOLUTNA_TESTS_FUZZ_CHECK_HPP
#define APSOLUTNA_TESTS_FUZZ_CHECK_HPP

#include <cstdio>
#include <cstdlib>

// A false condition is printed to stderr with its place and then aborts, which the fuzzer records
// as a crash; unlike assert, this still runs under NDEBUG, and the do-while keeps it one statement
// after an unbraced if.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

#endif  // APSOLUTNA_TESTS_FUZZ_CHECK_HPP
