#!/usr/bin/env bash
# On a Mac, engine/plist-macos.cpp compiles its own CoreFoundation declarations
# (those the Linux compile check relies on) beside the real header when
# VOSTREL_CHECK_DECLARATIONS is set. That check must turn any drift between
# the two into a compile error. Here, without a Mac, a stand-in for the real
# header, shaped as Apple's header reads to a C++ compiler (CF_ENUM a named
# enumeration with a fixed type, CF_OPTIONS a typedef and an unnamed one),
# takes its place: as it is, the file compiles beside it; with any one
# declaration or value changed, it does not, and the error is in
# plist-macos.cpp. Proves the check, not Apple's header: the macOS workflow
# compiles against that.
#
# usage: cmake/macos_declarations_test.sh CLANG++ SOURCE_DIR GENERATED_DIR
set -euo pipefail
cxx=$1 source_dir=$2 generated=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "declarations check: $*" >&2; exit 1; }

mkdir -p "$work/sound/CoreFoundation" "$work/mactypes"
cat >"$work/mactypes/MacTypes.h" <<'H'
typedef unsigned char UInt8;
typedef unsigned int UInt32;
typedef unsigned char Boolean;
H
cat >"$work/sound/CoreFoundation/CoreFoundation.h" <<'H'
#include <MacTypes.h>
extern "C" {
typedef const void *CFTypeRef;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef signed long CFIndex;
typedef UInt32 CFStringEncoding;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFString *CFStringRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFError *CFErrorRef;
typedef CFTypeRef CFPropertyListRef;
typedef struct { CFIndex location; CFIndex length; } CFRange;
typedef enum CFPropertyListFormat : CFIndex CFPropertyListFormat;
enum CFPropertyListFormat : CFIndex { kCFPropertyListOpenStepFormat = 1, kCFPropertyListXMLFormat_v1_0 = 100, kCFPropertyListBinaryFormat_v1_0 = 200 };
typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFOptionFlags { kCFPropertyListImmutable = 0, kCFPropertyListMutableContainers = 1 };
typedef enum CFStringBuiltInEncodings : CFStringEncoding CFStringBuiltInEncodings;
enum CFStringBuiltInEncodings : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8 *bytes, CFIndex length);
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options, CFPropertyListFormat *format, CFErrorRef *error);
CFTypeID CFDictionaryGetTypeID(void);
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
CFTypeID CFStringGetTypeID(void);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte, Boolean isExternalRepresentation, UInt8 *buffer, CFIndex maxBufLen, CFIndex *usedBufLen);
}
H

# compile HEADER-FOLDER: the file beside that header, the check on, as the
# build compiles it (its warnings, as errors); the compiler's words in $work/said.
compile() {
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror \
    -DVOSTREL_CHECK_DECLARATIONS -I "$source_dir" -I "$generated" -isystem "$work/mactypes" -isystem "$1" \
    "$source_dir/engine/plist-macos.cpp" >"$work/said" 2>&1
}

compile "$work/sound" || { cat "$work/said" >&2; fail "the file does not compile beside a header that matches it"; }

# One drift a row: what changed in the header.
drifts=(
  's/^CFIndex CFStringGetLength/int CFStringGetLength/'
  's/const UInt8 \*bytes, CFIndex length/const char *bytes, CFIndex length/'
  's/CFPropertyListFormat \*format, CFErrorRef/CFIndex *format, CFErrorRef/'
  's/^CFTypeID CFGetTypeID/CFIndex CFGetTypeID/'
  's/typedef signed long CFIndex/typedef signed long long CFIndex/'
  's/typedef const struct __CFString \*CFStringRef/typedef struct __CFString *CFStringRef/'
  's/kCFPropertyListXMLFormat_v1_0 = 100/kCFPropertyListXMLFormat_v1_0 = 101/'
  's/kCFPropertyListImmutable = 0/kCFPropertyListImmutable = 2/'
  's/kCFStringEncodingUTF8 = 0x08000100/kCFStringEncodingUTF8 = 0x0600/'
  's/{ CFIndex location; CFIndex length; }/{ CFIndex length; CFIndex location; }/'
)
for drift in "${drifts[@]}"; do
  rm -rf "$work/drift"
  cp -r "$work/sound" "$work/drift"
  sed "$drift" "$work/sound/CoreFoundation/CoreFoundation.h" >"$work/drift/CoreFoundation/CoreFoundation.h"
  cmp -s "$work/sound/CoreFoundation/CoreFoundation.h" "$work/drift/CoreFoundation/CoreFoundation.h" &&
    fail "the row \"$drift\" changes nothing in the stand-in"
  if compile "$work/drift"; then fail "a drifted declaration compiled: $drift"; fi
  grep -q 'plist-macos.cpp:[0-9]*:[0-9]*: error' "$work/said" || { cat "$work/said" >&2; fail "no error in plist-macos.cpp for: $drift"; }
done
echo "declarations check: the file compiles beside a matching header and fails on each of ${#drifts[@]} drifts"
