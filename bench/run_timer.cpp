// Runs one or more commands RUNS times each, taking turns so that a noisy
// machine slows them alike, and prints for each, on a line of its own, the
// median wall time in milliseconds and the largest peak memory (maximum
// resident set) in KiB. Commands are separated by "::".
//   run_timer RUNS COMMAND [ARGUMENT...] [:: COMMAND [ARGUMENT...]]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Timing {
  std::vector<char*> argv;
  std::vector<double> milliseconds;
  long peak_kib = 0;
};

bool RunOnce(Timing& timing, bool record) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execvp(timing.argv[0], timing.argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  wait4(child, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run_timer: %s failed\n", timing.argv[0]);
    return false;
  }
  if (record) {
    timing.milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    timing.peak_kib = std::max(timing.peak_kib, usage.ru_maxrss);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_timer RUNS COMMAND [ARGUMENT...] [:: COMMAND [ARGUMENT...]]...\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<Timing> timings(1);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "::") == 0) {
      timings.back().argv.push_back(nullptr);
      timings.emplace_back();
    } else {
      timings.back().argv.push_back(argv[i]);
    }
  }
  timings.back().argv.push_back(nullptr);
  for (int run = -1; run < runs; ++run) {  // run -1 warms the caches up
    for (auto& timing : timings) {
      if (!RunOnce(timing, run >= 0)) return 1;
    }
  }
  for (auto& timing : timings) {
    auto& ms = timing.milliseconds;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%.2f %ld\n", median, timing.peak_kib);
  }
  return 0;
}
