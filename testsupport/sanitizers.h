// VOSTREL_ASAN is defined when the build runs under AddressSanitizer, which
// reserves far more address space than a test's memory limit allows: such
// tests skip themselves then.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VOSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSTREL_ASAN 1
#endif
#endif
