// The earlier home of the helpers of installations in processes of their own
// and of the installed tree; they live in testsupport now, under these names
// too.
#pragma once

#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"

namespace vostrel::hardening {

using testing::installedTree;
using testing::Installer;
using testing::without;

}  // namespace vostrel::hardening
