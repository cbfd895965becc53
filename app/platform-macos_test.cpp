// The macOS lookups: libproc's process list, the program's own path from
// dyld, and the payload in the built bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/platform.h"
#include "testsupport/support.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

TEST(RunningApplications, ListsThisProcessByItsName) {
  const std::vector<RunningApplication> list = runningApplications();
  // A test program lies in no application bundle: it has a name only.
  const auto self = std::find_if(list.begin(), list.end(),
                                 [](const RunningApplication& a) { return a.name == "platform_test"; });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->identifier, std::nullopt);
}

TEST(Payload, TheBuiltBundleHoldsThePayloadAndItsInfoPlist) {
  const fs::path program = fs::canonical(VOSTREL_PROGRAM);
  const auto bundle = enclosingBundle(program);
  ASSERT_TRUE(bundle.has_value()) << program << " is not a bundle's executable";
  const auto payload = payloadInBundle(program);
  ASSERT_TRUE(payload.has_value()) << "no payload in " << *bundle;
  EXPECT_EQ(testing::slurp(*payload), testing::slurp(VOSTREL_PAYLOAD_ZIP)) << "the copy is not the built archive";
  EXPECT_EQ(identifierOf(program), VOSTREL_BUNDLE_IDENTIFIER);
}

}  // namespace
}  // namespace vostrel
