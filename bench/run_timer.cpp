// Runs a command several times and prints the median wall time in
// milliseconds and the largest peak memory (maximum resident set) in KiB.
//   run_timer RUNS COMMAND [ARGUMENT...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_timer RUNS COMMAND [ARGUMENT...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<double> milliseconds;
  long peak_kib = 0;
  for (int run = -1; run < runs; ++run) {  // run -1 warms the caches up
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run_timer: %s failed\n", argv[2]);
      return 1;
    }
    if (run < 0) continue;
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  size_t n = milliseconds.size();
  double median = n % 2 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
  std::printf("%.2f %ld\n", median, peak_kib);
  return 0;
}
