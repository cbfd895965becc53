// What every operation of the file-system layer passes first: the test-only
// settings (planted faults, the hook, the component walk) and the errors it
// raises, which name what was attempted.
#include <cerrno>
#include <utility>

#include "base/error.h"
#include "base/fs_inner.h"
#include "base/fs_system.h"
#include "base/texts.h"

namespace vostrel::fm {

using namespace inner;

namespace {

struct TestSettings {
  std::vector<Fault> faults;
  BeforeEachOperation beforeEachOperation;
  bool componentWalk = false;
};

TestSettings& settings() {
  static TestSettings test;
  return test;
}

}  // namespace

namespace inner {

std::optional<int> plantedError(Operation operation, const path& item) {
  for (const Fault& fault : settings().faults)
    if (fault.operation == operation && fault.path == item) return fault.error;
  return std::nullopt;
}

// The hook is set aside while it runs, so that the layer's own calls inside
// it (or inside the operation) do not run it again.
void runBeforeEachOperation(Operation operation, const path& item) {
  if (!settings().beforeEachOperation) return;
  BeforeEachOperation running = std::exchange(settings().beforeEachOperation, nullptr);
  try {
    running(operation, item);
  } catch (...) {
    settings().beforeEachOperation = std::move(running);
    throw;
  }
  settings().beforeEachOperation = std::move(running);
}

void raise(const Text<2>& cannot, const path& item, int code) { throw SystemError(cannot, item, code); }
void raise(const Text<2>& cannot, const path& item) { raise(cannot, item, errno); }
void raiseMove(const path& from, const path& to, int code) {
  throw SystemError(texts::kShown.cannotMoveTo, from, to, code);
}
void raiseMove(const path& from, const path& to) { raiseMove(from, to, errno); }

void enter(Operation operation, const Text<2>& cannot, const path& item) {
  runBeforeEachOperation(operation, item);
  if (const std::optional<int> error = plantedError(operation, item)) raise(cannot, item, *error);
}

bool enterQuietly(Operation operation, const path& item) {
  runBeforeEachOperation(operation, item);
  return !plantedError(operation, item);
}

bool componentWalk() { return settings().componentWalk; }

}  // namespace inner

// The layer keeps no state of its own apart from the test-only settings:
// every operation is a direct system call. Binding therefore only makes sure
// the program starts with real operations.
void bind() { settings() = TestSettings{}; }

void setFaults(std::vector<Fault> list) { settings().faults = std::move(list); }

void setBeforeEachOperation(BeforeEachOperation hook) { settings().beforeEachOperation = std::move(hook); }

void setComponentWalk(bool on) { settings().componentWalk = on; }

}  // namespace vostrel::fm
