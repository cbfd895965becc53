// Info.plist contents for the fake Blender.app of the tests. The XML form is
// written out by hand rather than by a property-list library, so that
// discovery is checked against text it did not help to make; the binary form
// comes from libplist, the one writer of it at hand.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vostrel::testing {

// An XML property list whose root element is `body`:
// "<dict/>" => <?xml ...?><!DOCTYPE plist ...><plist version="1.0"><dict/></plist>
inline std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" +
         body + "\n</plist>\n";
}

// Blender.app's Info.plist, as XML, saying `version` beside another key.
inline std::string infoPlist(const std::string& version) {
  return xmlPlist("<dict>\n<key>CFBundleName</key><string>Blender</string>\n"
                  "<key>CFBundleShortVersionString</key><string>" +
                  version + "</string>\n</dict>");
}

// A binary property list: a dictionary that `fill` fills.
inline std::string binaryPlist(const std::function<void(plist_t)>& fill) {
  const std::unique_ptr<void, decltype(&plist_free)> root(plist_new_dict(), &plist_free);
  fill(root.get());
  char* data = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root.get(), &data, &length);
  std::string bytes(data, length);
  plist_to_bin_free(data);
  return bytes;
}

// Blender.app's Info.plist in the binary form, saying `version`.
inline std::string binaryInfoPlist(const std::string& version) {
  return binaryPlist([&](plist_t root) {
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_string(version.c_str()));
  });
}

}  // namespace vostrel::testing
