// Which sanitizers a test program is built with, for the tests that cannot run
// as they are under one. GCC names AddressSanitizer and ThreadSanitizer by
// macros and clang by __has_feature; neither names UndefinedBehaviorSanitizer,
// so the build does (VELLUMINE_UBSAN_BUILD, see the top CMakeLists.txt).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELLUMINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLUMINE_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VELLUMINE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLUMINE_TSAN 1
#endif
#endif

#if defined(VELLUMINE_UBSAN_BUILD)
#define VELLUMINE_UBSAN 1
#endif

#ifndef VELLUMINE_ASAN
#define VELLUMINE_ASAN 0
#endif
#ifndef VELLUMINE_TSAN
#define VELLUMINE_TSAN 0
#endif
#ifndef VELLUMINE_UBSAN
#define VELLUMINE_UBSAN 0
#endif

// The address and thread sanitizers map a shadow of the whole address space
// and bring their own allocator: a limit on the address space cannot be set
// under them, and the heap in use is theirs to count.
#define VELLUMINE_SANITIZED_HEAP (VELLUMINE_ASAN || VELLUMINE_TSAN)
