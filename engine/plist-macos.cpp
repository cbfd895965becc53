// Property lists on macOS, read with CoreFoundation's own reader
// (CFPropertyListCreateWithData), the one every Mac application reads its
// Info.plist with.
//
// The declarations below are what this file uses of CoreFoundation, as its
// headers give them: the cross-compile check on Linux (scripts/
// macos_compile.sh) has macOS headers without the frameworks and compiles
// against them alone. A Mac compiles against the real header; with
// VOSTREL_CHECK_DECLARATIONS (the tests' preset, so the macOS workflow) it
// compiles these beside it, so that a declaration that drifted from Apple's
// is a compile error there rather than a program that links against a stub
// here and misbehaves on a Mac.
#if __has_include(<CoreFoundation/CoreFoundation.h>)
#include <CoreFoundation/CoreFoundation.h>
#define VOSTREL_REAL_COREFOUNDATION 1
#else
#include <MacTypes.h>
#define VOSTREL_REAL_COREFOUNDATION 0
#endif

#include <cstddef>
#include <type_traits>

#if !VOSTREL_REAL_COREFOUNDATION || defined(VOSTREL_CHECK_DECLARATIONS)
#define VOSTREL_DECLARE_COREFOUNDATION 1
#else
#define VOSTREL_DECLARE_COREFOUNDATION 0
#endif

// Types that may be declared twice: beside the real ones they must be the
// same, or the compiler refuses them.
#if VOSTREL_DECLARE_COREFOUNDATION
extern "C" {
typedef const void* CFTypeRef;
typedef CFTypeRef CFPropertyListRef;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef signed long CFIndex;
typedef UInt32 CFStringEncoding;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFError* CFErrorRef;
// A CF_ENUM type, as C++ sees it.
enum CFPropertyListFormat : CFIndex;
typedef enum CFPropertyListFormat CFPropertyListFormat;
}
#endif

// Definitions, which may stand only once: given here where the real header is
// missing, compared with the real ones where it is there.
#if !VOSTREL_REAL_COREFOUNDATION
extern "C" {
typedef struct {
  CFIndex location;
  CFIndex length;
} CFRange;
enum CFPropertyListFormat : CFIndex {
  kCFPropertyListOpenStepFormat = 1,
  kCFPropertyListXMLFormat_v1_0 = 100,
  kCFPropertyListBinaryFormat_v1_0 = 200,
};
enum : CFOptionFlags { kCFPropertyListImmutable = 0 };
enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
}
#elif defined(VOSTREL_CHECK_DECLARATIONS)
static_assert(kCFPropertyListOpenStepFormat == 1 && kCFPropertyListXMLFormat_v1_0 == 100 &&
              kCFPropertyListBinaryFormat_v1_0 == 200);
static_assert(kCFPropertyListImmutable == 0 && kCFStringEncodingUTF8 == 0x08000100);
static_assert(std::is_same_v<decltype(CFRange::location), CFIndex> &&
              std::is_same_v<decltype(CFRange::length), CFIndex> && offsetof(CFRange, location) == 0 &&
              offsetof(CFRange, length) == sizeof(CFIndex) && sizeof(CFRange) == 2 * sizeof(CFIndex));
#endif

// The functions, declared twice as the types are.
#if VOSTREL_DECLARE_COREFOUNDATION
extern "C" {
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length);
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error);
CFTypeID CFDictionaryGetTypeID(void);
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);
CFTypeID CFStringGetTypeID(void);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
}
#endif

#include <string>

#include "engine/plist_system.h"

namespace vostrel::plist::system {

namespace {

// Owns one CoreFoundation object (the Create rule: whoever creates releases).
class Owned {
public:
  explicit Owned(CFTypeRef object) : object_(object) {}
  ~Owned() {
    if (object_ != nullptr) CFRelease(object_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  CFTypeRef get() const { return object_; }

private:
  CFTypeRef object_;
};

// The UTF-8 bytes of `text`; false when a character has no UTF-8 form (a
// lone UTF-16 surrogate, which a binary list can hold).
bool utf8(CFStringRef text, std::string& value) {
  const CFRange whole{0, CFStringGetLength(text)};
  CFIndex size = 0;
  if (CFStringGetBytes(text, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size) != whole.length) return false;
  value.assign(static_cast<std::size_t>(size), '\0');
  CFIndex written = 0;
  CFStringGetBytes(text, whole, kCFStringEncodingUTF8, 0, false, reinterpret_cast<UInt8*>(value.data()), size,
                   &written);
  value.resize(static_cast<std::size_t>(written));
  return true;
}

}  // namespace

Found stringEntry(std::string_view bytes, const char* key, std::string& value) {
  // The caller has bounded the length to 32 bits.
  const Owned data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size())));
  if (data.get() == nullptr) return Found::notAPropertyList;
  CFPropertyListFormat format{};
  CFErrorRef error = nullptr;
  const Owned root(CFPropertyListCreateWithData(nullptr, static_cast<CFDataRef>(data.get()), kCFPropertyListImmutable,
                                                &format, &error));
  const Owned reason(error);
  if (root.get() == nullptr) return Found::notAPropertyList;
  // The reader falls back to the OpenStep text form, in which almost any
  // text parses (a bare word is a string): that is no Info.plist.
  if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0)
    return Found::notAPropertyList;

  if (CFGetTypeID(root.get()) != CFDictionaryGetTypeID()) return Found::noString;
  const Owned name(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
  if (name.get() == nullptr) return Found::noString;
  const CFTypeRef entry = CFDictionaryGetValue(static_cast<CFDictionaryRef>(root.get()), name.get());
  if (entry == nullptr || CFGetTypeID(entry) != CFStringGetTypeID()) return Found::noString;
  if (!utf8(static_cast<CFStringRef>(entry), value)) return Found::noString;
  return Found::string;
}

}  // namespace vostrel::plist::system
