// Start-up to the first painted window: the program against a bare Qt window built the same way.
// Prints the median of each over alternating runs, and their ratio.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from the spawn to the first paint the probe reports, or -1.
double runOnce(const std::string& probe, const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv {const_cast<char*>(probe.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const long long start = nowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (text.empty())
        return -1;
    return static_cast<double>(std::atoll(text.c_str()) - start) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string self = argv[0];
    const std::string probe = self.substr(0, self.rfind('/') + 1) + "kw_startup_probe";
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    char pattern[] = "/tmp/kw-startup-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr)
        return 1;
    if (getenv("DISPLAY") == nullptr && getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> program;
    std::vector<double> bare;
    for (int i = 0; i < runs + 1; ++i) {
        const double p = runOnce(probe, {"program", directory});
        const double b = runOnce(probe, {"bare"});
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "a probe run failed\n");
            return 1;
        }
        if (i > 0) { // the first pair warms the caches
            program.push_back(p);
            bare.push_back(b);
        }
    }
    const double mp = median(program);
    const double mb = median(bare);
    std::printf("start-up to first paint, median of %d runs (platform %s)\n", runs,
                getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "xcb");
    std::printf("  program     %8.2f ms\n  bare window %8.2f ms\n  ratio       %8.3f\n", mp, mb, mp / mb);
    return 0;
}
