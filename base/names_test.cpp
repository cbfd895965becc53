// The hidden names of moves across file systems and the UUID and time-stamp
// texts they are built from: each made in one place and recognised in the
// same place, so a clean-up takes exactly what a move makes.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/ids.h"
#include "base/move.h"

namespace vostrel {
namespace {

TEST(Names, WhatIsMadeIsRecognisedAndNothingElse) {
  for (const std::string name : {"vostrel", "vostrel-2025-03-04T05-06-07Z-0A1B2C3D-0000-4000-8000-00000000000F"})
    EXPECT_EQ(fm::partialOf(fm::partialName(name)), name);
  EXPECT_TRUE(isUUID(uuidString()));
  EXPECT_TRUE(isTimeStamp(timeStamp(std::chrono::system_clock::now())));

  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
  const struct {
    std::string entry;
    std::optional<std::string> of;
  } cases[] = {
      {".vostrel.partial-" + uuid, "vostrel"},
      {".a.b.partial-" + uuid, "a.b"},
      {"vostrel.partial-" + uuid, std::nullopt},                    // not hidden
      {".partial-" + uuid, std::nullopt},                           // no name
      {".vostrel.partial-" + uuid + "x", std::nullopt},             // something after
      {".vostrel.partial-0a1b2c3d-0000-4000-8000-00000000000f", std::nullopt},  // lower case
      {".vostrel.partial-0A1B2C3D00000-4000-8000-00000000000F", std::nullopt},  // a dash missing
      {".vostrel-partial-" + uuid, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fm::partialOf(c.entry), c.of) << c.entry;

  for (const char* stamp : {"2025-03-04T05:06:07Z", "2025-03-04T05-06-07", "2025-3-04T05-06-07Z", "2025-03-04 05-06-07Z"})
    EXPECT_FALSE(isTimeStamp(stamp)) << stamp;
}

}  // namespace
}  // namespace vostrel
