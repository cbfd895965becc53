// The helpers of installations in processes of their own and the installed
// tree, under this folder's names; they live in testsupport.
#pragma once

#include "testsupport/install_fixture.h"
#include "testsupport/installer.h"

namespace vostrel::hardening {

using testing::installedTree;
using testing::Installer;
using testing::without;

}  // namespace vostrel::hardening
