#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "testsupport/texts.h"

namespace vostrel {
namespace {

using Version = std::optional<std::pair<std::int64_t, std::int64_t>>;
using testing::texts::kShown;
using testing::texts::kUser;
using testing::texts::kUserBelow;

TEST(VersionRules, ParseAndMinimum) {
  struct Case {
    std::string text;
    Version version;
    bool supported;
  };
  const Case cases[] = {
      {"5.2", {{5, 2}}, true},
      {"5.2.0", {{5, 2}}, true},
      {"5.2.1rc", {{5, 2}}, true},
      {"05.02", {{5, 2}}, true},
      {"+5.2", {{5, 2}}, true},
      {"5..2", {{5, 2}}, true},
      {".5.2.", {{5, 2}}, true},
      {"5.10", {{5, 10}}, true},
      {"6.0", {{6, 0}}, true},
      {"5.99", {{5, 99}}, true},
      {"10.0", {{10, 0}}, true},
      {"5.1", {{5, 1}}, false},
      {"4.3", {{4, 3}}, false},
      {"2.0", {{2, 0}}, false},
      {"1.9", std::nullopt, false},
      {"-5.2", std::nullopt, false},
      {"5.100", std::nullopt, false},
      {"5.-1", std::nullopt, false},
      {"5.-0", {{5, 0}}, false},
      {"5", std::nullopt, false},
      {"5.", std::nullopt, false},
      {"5.x", std::nullopt, false},
      {"5.2a", std::nullopt, false},
      {"+-5.2", std::nullopt, false},
      {"++5.2", std::nullopt, false},
      {"+.2", std::nullopt, false},
      {" 5.2", std::nullopt, false},
      {"5. 2", std::nullopt, false},
      {"", std::nullopt, false},
      {"...", std::nullopt, false},
      {"12345678901234567890.2", std::nullopt, false},
      {"9223372036854775807.0", {{9223372036854775807, 0}}, true},
      {"9223372036854775808.0", std::nullopt, false},
      {"5.00000000000000000000000002", {{5, 2}}, true},
      {"\uFF15.\uFF12", std::nullopt, false},  // full-width digits are not ASCII digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(Engine::version(c.text), c.version);
    EXPECT_EQ(Engine::supported(c.text), c.supported);
  }
}

TEST(VersionRules, CanonicalText) {
  EXPECT_EQ(canonicalVersion({5, 2}), "5.2");
  EXPECT_EQ(canonicalVersion({5, 10}), "5.10");
  EXPECT_EQ(canonicalVersion(*Engine::version("05.02.1")), "5.2");
  EXPECT_EQ(canonicalVersion(*Engine::version("+10.0")), "10.0");
}

// Where the add-on goes, from any spelling of the same root.
TEST(EngineModel, ThePlaceOfTheAddonIsDerivedFromTheStandardisedRoot) {
  const struct {
    const char* root;
    const char* standard;
  } cases[] = {
      {"/Users/u/Library/Application Support/Blender/5.2", "/Users/u/Library/Application Support/Blender/5.2"},
      {"/Users/u/Library/Application Support/Blender/5.2/", "/Users/u/Library/Application Support/Blender/5.2"},
      {"/Users/u/Library/Application Support/Blender/x/../5.2/.", "/Users/u/Library/Application Support/Blender/5.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    const AddonPlace place = Target{"5.2", c.root, kUser}.place();
    const std::string root = c.standard;
    EXPECT_EQ(place.root.string(), root);
    EXPECT_EQ(place.addons.string(), root + "/scripts/addons");
    EXPECT_EQ(place.addon.string(), root + "/scripts/addons/vostrel");
    EXPECT_EQ(place.backups.string(), root + "/vostrel_backups");
  }
}

TEST(EngineModel, LabelAndBase) {
  const Target target{"4.3", "/Users/u/Library/Application Support/Blender/4.3", kUserBelow};
  EXPECT_EQ(target.label(), kShown.targetLabel("4.3", kUserBelow));
  EXPECT_EQ(Target({"5.2", "/x", kUser}).label(), kShown.targetLabel("5.2", kUser));

  const Engine engine{"/Users/u", "/Applications/Blender.app"};
  EXPECT_EQ(engine.base().string(), "/Users/u/Library/Application Support/Blender");
  EXPECT_EQ(engine.base().parent_path().filename().string(), "Application Support");
}

}  // namespace
}  // namespace vostrel
