#include "base/ids.h"

#include <chrono>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vostrel {
namespace {

TEST(Identifiers, UuidsAreRandomVersionFourInUpperCase) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string uuid = uuidString();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Identifiers, TimeStampsAreUtcWholeSecondsWithoutColons) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point when;
    const char* text;
  };
  const Case cases[] = {
      {sys_days{2025y / 3 / 4} + 5h + 6min + 7s, "2025-03-04T05-06-07Z"},
      {sys_days{2025y / 3 / 4} + 5h + 6min + 7s + 999ms, "2025-03-04T05-06-07Z"},
      {sys_days{1970y / 1 / 1}, "1970-01-01T00-00-00Z"},
      {sys_days{2024y / 12 / 31} + 23h + 59min + 59s, "2024-12-31T23-59-59Z"},
      {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms, "1969-12-31T23-59-59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(timeStamp(c.when), c.text);
  }
}

TEST(Identifiers, WhatIsMadeIsRecognisedAndNothingElse) {
  EXPECT_TRUE(isUUID(uuidString()));
  EXPECT_TRUE(isTimeStamp(timeStamp(std::chrono::system_clock::now())));
  for (const char* stamp : {"2025-03-04T05:06:07Z", "2025-03-04T05-06-07", "2025-3-04T05-06-07Z", "2025-03-04 05-06-07Z"})
    EXPECT_FALSE(isTimeStamp(stamp)) << stamp;
}

}  // namespace
}  // namespace vostrel
