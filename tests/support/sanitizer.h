// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// NIMBREL_TEST_ASAN is defined in a build with the address sanitizer
// (GCC's macro, or clang's feature test), which reserves far more address
// space than any limit a test sets.
#if defined(__SANITIZE_ADDRESS__)
#define NIMBREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMBREL_TEST_ASAN 1
#endif
#endif
