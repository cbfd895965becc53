// The installer's speed and memory against the floors it cannot beat,
// measured side by side in one run; after the usual table, the ratios of the
// medians are printed against their goals:
//
//   validateZIP, worst case (33,554,431 bytes, no end record)   at most 20 µs
//   validateZIP, the same size, a window of false signatures    under 1 ms
//   sha on 32 MiB against sha256sum on the same file           at least as fast
//   a replacing installation against a bare bsdtar -x          at most twice
//   peak memory of an installation of the largest archive      archive + 16 MiB
//   time to the first box against a bare Qt message box         at most 1.15 times
//
// Run it with scripts/bench.sh (several repetitions, medians).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "archive/digest.h"
#include "archive/runner.h"
#include "archive/zip.h"
#include "base/error.h"
#include "base/fs.h"
#include "engine/engine.h"
#include "testsupport/support.h"
#include "testsupport/texts.h"
#include "testsupport/xserver.h"
#include "tools/zipwriter.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;
namespace support = vostrel::testing;
using fs::path;
using support::texts::kShown;

constexpr const char* kPayload = VOSTREL_PAYLOAD_ZIP;
constexpr const char* kInstallOnce = VOSTREL_INSTALL_ONCE;
constexpr const char* kInstaller = VOSTREL_PROGRAM;
constexpr const char* kFixtures = VOSTREL_FIXTURES_PROGRAM;
constexpr const char* kPeakMemory = VOSTREL_PEAK_MEMORY_PROGRAM;
constexpr const char* kBareBox = VOSTREL_BARE_BOX_PROGRAM;

constexpr std::size_t kLargestArchive = 33'554'431;
constexpr std::size_t kShaBytes = 32u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// One folder for everything the benchmarks write, TMPDIR pointing into it so
// that the installer stages there too.
struct World {
  World() {
    fs::create_directory(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    fs::create_directory(home);
  }
  support::TempDir dir;
  const path temporary = dir / "tmp";
  const path home = dir / "home";
  const Engine engine{home, dir / "Blender.app"};
  const Target target{"5.2", engine.base() / "5.2", support::texts::kUser};
  const path addon = target.root / "scripts" / "addons" / "vostrel";
  const path backups = target.root / "vostrel_backups";
};

World& world() {
  static World instance;
  return instance;
}

struct Ended {
  int status = -1;
  double maxResidentMiB = 0;  // only when measured
  std::string err;
};

// Runs a program to its end, its standard output thrown away; its standard
// error comes back, and its peak memory when `measured`. Started with
// posix_spawn, as the installer starts its extractor: a fork of this process,
// which holds tens of MiB of test data, would cost more than the program.
Ended spawn(std::vector<std::string> argv, bool measured = false) {
  const path errors = world().dir / "spawn.err";
  const path report = world().dir / "spawn.peak";
  if (measured) argv.insert(argv.begin(), {kPeakMemory, report.string()});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int code = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) throw std::runtime_error("cannot start " + argv.front());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid");
  Ended ended;
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.err = support::readWholeFile(errors);
  if (measured) ended.maxResidentMiB = std::stod(support::readWholeFile(report)) / 1024.0;  // KiB
  return ended;
}

std::string message(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

std::uint32_t field32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// ---------------------------------------------------------------------------
// Validation

void BM_ValidatePayload(benchmark::State& state) {
  const std::string bytes = support::readWholeFile(kPayload);
  for (auto _ : state) validateZIP(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ValidatePayload)->Unit(benchmark::kMicrosecond);

// Times the refusal of `bytes`, which must be refused for a missing end record.
void refuseWithoutEndRecord(benchmark::State& state, const std::string& bytes) {
  if (const std::string said = message([&] { validateZIP(bytes); }); said != kShown.zipEndRecordMissing()) {
    state.SkipWithError(("not a missing end record: " + said).c_str());
    return;
  }
  for (auto _ : state) {
    try {
      validateZIP(bytes);
    } catch (const InstallError& error) {
      benchmark::DoNotOptimize(error.message.data());
    }
  }
}

// The longest search there is: the largest size admitted and no end record,
// so all 65,536 positions are passed over before the refusal.
void BM_ValidateWorstCase(benchmark::State& state) {
  refuseWithoutEndRecord(state, std::string(kLargestArchive, '\0'));
}
BENCHMARK(BM_ValidateWorstCase)->Unit(benchmark::kMicrosecond);

// The costliest search: every fourth position a signature, none of whose
// comment lengths lines up, so 16,384 of them are read and judged.
void BM_ValidateFalseSignatures(benchmark::State& state) {
  std::string bytes(kLargestArchive, '\0');
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) bytes.replace(at, 4, "PK\x05\x06");
  refuseWithoutEndRecord(state, bytes);
}
BENCHMARK(BM_ValidateFalseSignatures)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// SHA-256

const std::string& shaInput() {
  static const std::string bytes = [] {
    std::string b(kShaBytes, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(b.data() + i, &v, 8);
    }
    return b;
  }();
  return bytes;
}

void BM_Sha32MiB(benchmark::State& state) {
  const std::string& bytes = shaInput();
  for (auto _ : state) benchmark::DoNotOptimize(sha(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum32MiB(benchmark::State& state) {
  const path file = world().dir / "sha-input";
  support::writeFileWithParents(file, shaInput());
  if (const Ended ended = spawn({"/usr/bin/sha256sum", file.string()}); ended.status != 0) {
    state.SkipWithError("sha256sum failed");
    return;
  }
  for (auto _ : state) spawn({"/usr/bin/sha256sum", file.string()});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kShaBytes));
  fs::remove(file);
}
BENCHMARK(BM_Sha256sum32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Installation against bare extraction

void BM_BareExtraction(benchmark::State& state) {
  const path folder = world().dir / "bare";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directory(folder);
    state.ResumeTiming();
    const Ended ended = spawn({"/usr/bin/bsdtar", "-x", "-f", kPayload, "-C", folder.string()});
    if (ended.status != 0) state.SkipWithError(("bsdtar failed: " + ended.err).c_str());
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_BareExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstInstallation(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(w.home);
    fs::create_directories(w.target.root / "config");
    state.ResumeTiming();
    if (const std::string said = message([&] { w.engine.install(w.target, kPayload, true); }); !said.empty())
      state.SkipWithError(said.c_str());
  }
}
BENCHMARK(BM_FirstInstallation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplacingInstallation(benchmark::State& state) {
  World& w = world();
  fs::remove_all(w.home);
  fs::create_directories(w.target.root / "config");
  w.engine.install(w.target, kPayload, true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(w.backups);  // one backup entry per run would pile up
    state.ResumeTiming();
    if (const std::string said = message([&] { w.engine.install(w.target, kPayload, true); }); !said.empty())
      state.SkipWithError(said.c_str());
  }
}
BENCHMARK(BM_ReplacingInstallation)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Peak memory, of whole processes

void BM_PeakMemorySelfTest(benchmark::State& state) {
  const path fixtures = world().dir / "fixtures";
  fs::remove_all(fixtures);
  if (spawn({kFixtures, fixtures.string()}).status != 0) {
    state.SkipWithError("the fixture program failed");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    const Ended ended = spawn({kInstaller, "--self-test", "--fixtures", fixtures.string()}, true);
    if (ended.status != 0) state.SkipWithError(("the self-test failed: " + ended.err).c_str());
    peak = std::max(peak, ended.maxResidentMiB);
  }
  state.counters["max_rss_MiB"] = peak;
}
BENCHMARK(BM_PeakMemorySelfTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The largest archive the validator admits: the genuine entries, then filler
// where the validator does not look (before the central directory), up to
// 33,554,431 bytes. It is read, validated and hashed whole; its digest is not
// the payload's, so the installation stops there, before the extractor.
void BM_PeakMemoryLargestArchive(benchmark::State& state) {
  const std::string payload = support::readWholeFile(kPayload);
  const std::size_t directory = field32(payload, payload.size() - 6);
  std::string largest = payload.substr(0, directory);
  largest.append(kLargestArchive - payload.size(), '\0');
  std::string rest = payload.substr(directory);
  // The end record's central directory offset moves by the filler's size.
  const auto moved = static_cast<std::uint32_t>(largest.size());
  for (int i = 0; i < 4; ++i) rest[rest.size() - 6 + i] = static_cast<char>((moved >> (8 * i)) & 0xFF);
  largest += rest;
  if (const std::string said = message([&] { validateZIP(largest); }); largest.size() != kLargestArchive || !said.empty()) {
    state.SkipWithError(("not admitted: " + said).c_str());
    return;
  }
  World& w = world();
  const path archive = w.dir / "largest.zip";
  support::writeFileWithParents(archive, largest);
  fs::remove_all(w.home);
  fs::create_directories(w.target.root / "config");

  double peak = 0;
  for (auto _ : state) {
    const Ended ended =
        spawn({kInstallOnce, w.home.string(), (w.dir / "Blender.app").string(), archive.string(), "5.2"}, true);
    if (ended.err.find(kShown.payloadDamaged()) == std::string::npos)
      state.SkipWithError(("not refused at the digest: " + ended.err).c_str());
    peak = std::max(peak, ended.maxResidentMiB);
  }
  state.counters["max_rss_MiB"] = peak;
  state.counters["archive_MiB"] = static_cast<double>(kLargestArchive) / kMiB;
  fs::remove(archive);
}
BENCHMARK(BM_PeakMemoryLargestArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---------------------------------------------------------------------------
// Time to the first box

// An X server of the benchmarks' own (testsupport/xserver.h), with a client
// that watches for top-level windows being mapped: a box has appeared when
// its window is mapped.
class Screen {
public:
  Screen() : server_("1280x1024x24") {
    if (server_.display().empty()) return;
    watcher_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(watcher_) != 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(watcher_, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(watcher_);
    ready_ = true;
  }
  ~Screen() {
    if (watcher_ != nullptr) xcb_disconnect(watcher_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool ready() const { return ready_; }
  const std::string& display() const { return server_.display(); }

  // Forgets what was mapped or destroyed before.
  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(watcher_)) std::free(event);
  }

  // Waits until a top-level window is mapped; false after `limit`.
  bool waitForMap(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(watcher_)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(watcher_) != 0) return false;
      pollfd wait{xcb_get_file_descriptor(watcher_), POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(left.count()));
    }
  }

private:
  const support::XServer server_;
  xcb_connection_t* watcher_ = nullptr;
  bool ready_ = false;
};

Screen& screen() {
  static Screen instance;
  return instance;
}

// The environment of a desktop session on `display`, X11 only: no Qt
// platform chosen, no compositor, the benchmarks' home (a Blender 5.2 user
// folder, so the installer's first box is its version choice).
std::vector<std::string> desktopEnvironment(const std::string& display) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name == "DISPLAY" || name == "HOME" || name == "WAYLAND_DISPLAY" || name == "WAYLAND_SOCKET" ||
        name == "XDG_SESSION_TYPE" || name == "BLENDER_USER_SCRIPTS" || name.rfind("QT_", 0) == 0)
      continue;
    result.push_back(text);
  }
  result.push_back("DISPLAY=" + display);
  result.push_back("HOME=" + world().home.string());
  return result;
}

// Starts `program` on the benchmarks' screen and waits for its first box;
// the seconds from the start to the window's mapping, and the processor
// time the program had used by then. Nothing when no box came.
struct FirstBox {
  double seconds = 0;
  double processorSeconds = 0;
};
std::optional<FirstBox> firstBox(const char* program) {
  Screen& s = screen();
  const std::vector<std::string> environment = desktopEnvironment(s.display());
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The installer reads the world's home the Mac way.
  std::vector<char*> argv{const_cast<char*>(program)};
  if (std::string_view(program) == kInstaller) {
    argv.push_back(const_cast<char*>("--layout"));
    argv.push_back(const_cast<char*>("macos"));
  }
  argv.push_back(nullptr);

  s.drain();
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const int code = ::posix_spawn(&child, program, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) return std::nullopt;
  const bool shown = s.waitForMap(std::chrono::seconds(20));
  const auto shownAt = std::chrono::steady_clock::now();
  ::kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!shown) return std::nullopt;
  const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return FirstBox{std::chrono::duration<double>(shownAt - start).count(), cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}

// The installer and the bare box in turns, the order swapped every time, so
// that both meet the same load of a shared machine: compared one after the
// other, a change of load between the two runs would show as a difference
// between the programs. The iteration's time is the installer's; the
// counters hold both programs' times to the box and their processor times.
void BM_FirstBox(benchmark::State& state) {
  if (!screen().ready()) {
    state.SkipWithError("no Xvfb to show boxes on (scripts/setup.sh --tests installs xvfb)");
    return;
  }
  fs::create_directories(world().target.root);
  const char* programs[] = {kInstaller, kBareBox};
  // Once untimed each: the font and shader caches are warm on a desktop too.
  for (const char* program : programs) {
    if (!firstBox(program)) {
      state.SkipWithError((std::string(program) + " showed no box").c_str());
      return;
    }
  }
  FirstBox installer, bare;
  bool installerFirst = true;
  for (auto _ : state) {
    std::optional<FirstBox> boxes[2];
    for (int i = 0; i < 2; ++i) {
      const int which = installerFirst ? i : 1 - i;
      boxes[which] = firstBox(programs[which]);
      if (!boxes[which]) {
        state.SkipWithError((std::string(programs[which]) + " showed no box").c_str());
        return;
      }
    }
    installerFirst = !installerFirst;
    state.SetIterationTime(boxes[0]->seconds);
    installer.seconds += boxes[0]->seconds;
    installer.processorSeconds += boxes[0]->processorSeconds;
    bare.seconds += boxes[1]->seconds;
    bare.processorSeconds += boxes[1]->processorSeconds;
  }
  const auto average = [](double seconds) { return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations); };
  state.counters["installer_ms"] = average(installer.seconds);
  state.counters["bare_ms"] = average(bare.seconds);
  state.counters["installer_cpu_ms"] = average(installer.processorSeconds);
  state.counters["bare_cpu_ms"] = average(bare.processorSeconds);
}
BENCHMARK(BM_FirstBox)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// ---------------------------------------------------------------------------
// The ratios

double seconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond: return value * 1e-9;
    case benchmark::kMicrosecond: return value * 1e-6;
    case benchmark::kMillisecond: return value * 1e-3;
    case benchmark::kSecond: return value;
  }
  return value;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Shows the usual table and keeps every repetition's time and counters, by
// benchmark, for the medians.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        failed_.insert(name);
        continue;
      }
      // Either every repetition, or (with aggregates only) their median.
      Values* into = nullptr;
      if (run.run_type == Run::RT_Iteration) {
        into = &repetitions_[name];
        ++count_[name];
      } else if (run.aggregate_name == "median") {
        into = &medians_[name];
        count_[name] = static_cast<std::size_t>(run.repetitions);
      } else {
        continue;
      }
      into->times.push_back(seconds(run.GetAdjustedRealTime(), run.time_unit));
      for (const auto& [counter, value] : run.counters) into->counters[counter].push_back(value.value);
    }
  }

  std::optional<double> time(const std::string& name) const {
    const Values* values = find(name);
    if (values == nullptr) return std::nullopt;
    return median(values->times);
  }
  std::optional<double> counter(const std::string& name, const std::string& counter) const {
    const Values* values = find(name);
    if (values == nullptr || !values->counters.contains(counter)) return std::nullopt;
    return median(values->counters.at(counter));
  }
  std::size_t repetitions() const {
    std::size_t most = 0;
    for (const auto& [name, count] : count_) most = std::max(most, count);
    return most;
  }

private:
  struct Values {
    std::vector<double> times;
    std::map<std::string, std::vector<double>> counters;
  };
  const Values* find(const std::string& name) const {
    if (failed_.contains(name)) return nullptr;
    if (medians_.contains(name)) return &medians_.at(name);
    if (repetitions_.contains(name)) return &repetitions_.at(name);
    return nullptr;
  }

  std::map<std::string, Values> repetitions_;
  std::map<std::string, Values> medians_;
  std::map<std::string, std::size_t> count_;
  std::set<std::string> failed_;
};

void line(const char* what, const std::optional<double>& value, const char* unit, const char* compared,
          const std::optional<double>& ratio, const char* goal, bool met) {
  if (!value || !ratio) {
    std::printf("%-44s  not measured\n", what);
    return;
  }
  std::printf("%-44s %10.3f %-4s %-26s ratio %7.3f  goal %-10s %s\n", what, *value, unit, compared, *ratio, goal,
              met ? "met" : "MISSED");
}

void printRatios(const Collector& c) {
  const auto times = [&](const char* name, double scale) -> std::optional<double> {
    const auto t = c.time(name);
    return t ? std::optional<double>(*t * scale) : std::nullopt;
  };
  const auto ratio = [](const std::optional<double>& a, const std::optional<double>& b) -> std::optional<double> {
    return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
  };
  std::printf("\nMedians of %zu repetitions, side by side:\n", c.repetitions());

  const auto payload = times("BM_ValidatePayload", 1e6);
  const auto worst = times("BM_ValidateWorstCase", 1e6);
  const auto falseSignatures = times("BM_ValidateFalseSignatures", 1e6);
  line("validateZIP, the real payload", payload, "us", "against 1 ms", ratio(payload, 1000.0), "< 1", payload && *payload < 1000);
  line("validateZIP, worst case (no end record)", worst, "us", "against 20 us", ratio(worst, 20.0), "<= 1",
       worst && *worst <= 20);
  line("validateZIP, a window of false signatures", falseSignatures, "us", "against 1 ms",
       ratio(falseSignatures, 1000.0), "< 1", falseSignatures && *falseSignatures < 1000);

  const auto sha = c.time("BM_Sha32MiB");
  const auto sum = c.time("BM_Sha256sum32MiB");
  const auto mbps = [](const std::optional<double>& t) -> std::optional<double> {
    return t ? std::optional<double>(kShaBytes / kMiB / *t) : std::nullopt;
  };
  char against[64];
  std::snprintf(against, sizeof against, "sha256sum %.0f MiB/s", mbps(sum).value_or(0));
  const auto speedup = ratio(sum, sha);
  line("sha on 32 MiB (throughput, MiB/s)", mbps(sha), "", against, speedup, ">= 1", speedup && *speedup >= 1);

  const auto bare = times("BM_BareExtraction", 1e3);
  const auto first = times("BM_FirstInstallation", 1e3);
  const auto replacing = times("BM_ReplacingInstallation", 1e3);
  std::snprintf(against, sizeof against, "bare bsdtar -x %.2f ms", bare.value_or(0));
  const auto firstRatio = ratio(first, bare);
  const auto replacingRatio = ratio(replacing, bare);
  line("first installation", first, "ms", against, firstRatio, "-", true);
  line("replacing installation", replacing, "ms", against, replacingRatio, "<= 2", replacingRatio && *replacingRatio <= 2);

  const auto installerBox = c.counter("BM_FirstBox", "installer_ms");
  const auto bareBox = c.counter("BM_FirstBox", "bare_ms");
  std::snprintf(against, sizeof against, "bare Qt box %.1f ms", bareBox.value_or(0));
  const auto boxRatio = ratio(installerBox, bareBox);
  line("time to the first box (Xvfb)", installerBox, "ms", against, boxRatio, "<= 1.15", boxRatio && *boxRatio <= 1.15);
  const auto installerCpu = c.counter("BM_FirstBox", "installer_cpu_ms");
  const auto bareCpu = c.counter("BM_FirstBox", "bare_cpu_ms");
  std::snprintf(against, sizeof against, "bare Qt box %.1f ms", bareCpu.value_or(0));
  line("processor time to the first box", installerCpu, "ms", against, ratio(installerCpu, bareCpu), "-", true);

  const auto selfTest = c.counter("BM_PeakMemorySelfTest", "max_rss_MiB");
  const auto largest = c.counter("BM_PeakMemoryLargestArchive", "max_rss_MiB");
  const double bound = kLargestArchive / kMiB + 16;
  std::snprintf(against, sizeof against, "archive + 16 MiB = %.1f MiB", bound);
  line("peak memory, full self-test run (MiB)", selfTest, "MiB", against, ratio(selfTest, bound), "<= 1",
       selfTest && *selfTest <= bound);
  const auto largestRatio = ratio(largest, bound);
  line("peak memory, largest admitted archive (MiB)", largest, "MiB", against, largestRatio, "<= 1",
       largestRatio && *largestRatio <= 1);
}

}  // namespace
}  // namespace vostrel

int main(int argc, char** argv) {
  vostrel::fm::bind();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vostrel::Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  vostrel::printRatios(collector);
  benchmark::Shutdown();
  return 0;
}
