// Start-up to the first painted window, and the peak resident size of the process: the bare Qt
// window, the program in an empty folder and the program with the largest project, in alternating
// runs. Prints the medians of each, offscreen and, when DISPLAY is set, under X as well.
//
//   kw_startup_bench [RUNS] [--runs=N] [--entries=N] [--probe=PATH] [--against=PATH]
//
// --entries sets the size of the largest project (N PWADs and N patches, 32,767 by default);
// --against runs another build's kw_startup_probe alongside, alternately, and prints the ratios.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kMaxEntries = 32767;
// A probe that has not painted by then waits on something (a message box): the run fails.
constexpr int kProbeTimeoutMs = 60000;

long long nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Sample {
    double ms = 0;
    double rssMiB = 0;
    // What the program's window held at its first paint; -1 when the probe does not say.
    int pwads = -1;
    int patches = -1;
};

// The environment with QT_QPA_PLATFORM set to the platform.
std::vector<std::string> environmentFor(const std::string& platform)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            variables.emplace_back(*e);
    }
    variables.push_back("QT_QPA_PLATFORM=" + platform);
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// What a probe run left: its standard output, its resource use and when it was started.
struct Run {
    std::string output;
    rusage usage {};
    long long startNs = 0;
};

// Runs the probe to its end. Empty, with the reason on stderr, when it could not be started,
// did not end in time or ended with anything but status 0.
std::optional<Run> runProbe(const std::string& probe, std::vector<std::string> args, const std::string& platform)
{
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string what = probe + " " + args.front() + " (" + platform + ")";
    args.insert(args.begin(), probe);
    auto argv = pointers(args);
    auto variables = environmentFor(platform);
    auto envp = pointers(variables);
    Run run;
    run.startNs = nowNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        std::fprintf(stderr, "%s could not be started: %s\n", what.c_str(), std::strerror(rc));
        return std::nullopt;
    }
    bool timedOut = false;
    for (;;) {
        const long long left = kProbeTimeoutMs - (nowNs() - run.startNs) / 1000000;
        pollfd p {out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    wait4(pid, &status, 0, &run.usage);
    const char* failure = timedOut                   ? "did not end in time"
                          : !WIFEXITED(status)       ? "was ended by a signal"
                          : WEXITSTATUS(status) != 0 ? "ended with a failure status"
                                                     : nullptr;
    if (failure != nullptr) {
        std::fprintf(stderr, "%s %s\n", what.c_str(), failure);
        return std::nullopt;
    }
    return run;
}

// One start of a window: the time from the spawn to the first paint the probe reports, and the
// peak resident size wait4 gives for the whole run.
std::optional<Sample> firstPaint(const std::string& probe, const std::vector<std::string>& args,
                                 const std::string& platform)
{
    const auto run = runProbe(probe, args, platform);
    if (!run)
        return std::nullopt;
    Sample sample;
    long long paintNs = 0;
    if (std::sscanf(run->output.c_str(), "%lld %d %d", &paintNs, &sample.pwads, &sample.patches) < 1) {
        std::fprintf(stderr, "%s %s (%s) reported no paint\n", probe.c_str(), args.front().c_str(), platform.c_str());
        return std::nullopt;
    }
    sample.ms = static_cast<double>(paintNs - run->startNs) / 1e6;
    sample.rssMiB = static_cast<double>(run->usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum Case { kBare, kEmpty, kLargest, kCases };
const char* const kCaseNames[kCases] = {"bare window", "program, empty folder", "program, largest project"};

struct Options {
    int runs = 11;
    int entries = kMaxEntries;
    std::string probe;
    std::string against;
};

bool parseNumber(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < low || n > high)
        return false;
    value = static_cast<int>(n);
    return true;
}

std::optional<Options> parseOptions(int argc, char* argv[])
{
    Options options;
    const std::string self = argv[0];
    options.probe = self.substr(0, self.rfind('/') + 1) + "kw_startup_probe";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        bool ok = true;
        if (const char* v = value("--runs="))
            ok = parseNumber(v, 1, 100000, options.runs);
        else if (const char* v = value("--entries="))
            ok = parseNumber(v, 0, kMaxEntries, options.entries);
        else if (const char* v = value("--probe="))
            options.probe = v;
        else if (const char* v = value("--against="))
            options.against = v;
        else
            ok = parseNumber(argv[i], 1, 100000, options.runs);
        if (!ok) {
            std::fprintf(stderr, "usage: %s [RUNS] [--runs=N] [--entries=0..%d] [--probe=PATH] [--against=PATH]\n",
                         argv[0], kMaxEntries);
            return std::nullopt;
        }
    }
    return options;
}

// The platforms to measure on: the one QT_QPA_PLATFORM names, else offscreen, and X when there is a display.
std::vector<std::string> platforms()
{
    if (const char* chosen = getenv("QT_QPA_PLATFORM"); chosen != nullptr && *chosen != '\0')
        return {chosen};
    if (getenv("DISPLAY") != nullptr)
        return {"offscreen", "xcb"};
    return {"offscreen"};
}

void emptyFolder(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// One probe's runs of every case, in the order of the rounds.
struct Series {
    std::vector<double> ms[kCases];
    std::vector<double> rss[kCases];
    // The probe does not say what the window held: an older one, which also ends through the
    // closing procedure and so saves the project inside the run it is measured by.
    bool olderProbe = false;
};

// Rounds of every case with every probe. The cases' order turns by one each round, so that no
// case always follows the same one; the probes run right after each other in each case, first
// one then the other, so that the machine's load changes little between them. The first round
// only warms the caches.
std::optional<std::vector<Series>> measure(const Options& options, const std::vector<std::string>& probes,
                                           const std::string& platform, const fs::path& empty, const fs::path& largest)
{
    std::vector<Series> series(probes.size());
    for (int round = 0; round <= options.runs; ++round) {
        for (int k = 0; k < kCases; ++k) {
            const auto what = static_cast<Case>((k + round) % kCases);
            for (size_t q = 0; q < probes.size(); ++q) {
                const size_t p = round % 2 == 0 ? q : probes.size() - 1 - q;
                std::vector<std::string> args;
                if (what == kBare) {
                    args = {"bare"};
                } else if (what == kEmpty) {
                    emptyFolder(empty); // every run is a first start
                    args = {"program", empty.string()};
                } else {
                    args = {"program", largest.string()};
                }
                const auto sample = firstPaint(probes[p], args, platform);
                if (!sample)
                    return std::nullopt;
                if (what == kLargest && sample->pwads >= 0 &&
                    (sample->pwads != options.entries || sample->patches != options.entries)) {
                    std::fprintf(stderr, "%s: the largest project did not load (%d PWADs, %d patches)\n",
                                 probes[p].c_str(), sample->pwads, sample->patches);
                    return std::nullopt;
                }
                if (what == kLargest && sample->pwads < 0)
                    series[p].olderProbe = true;
                if (round > 0) {
                    series[p].ms[what].push_back(sample->ms);
                    series[p].rss[what].push_back(sample->rssMiB);
                }
            }
        }
    }
    return series;
}

void printAlone(const Series& s)
{
    double ms[kCases];
    double rss[kCases];
    std::printf("  %-26s %12s %12s\n", "", "first paint", "peak RSS");
    for (int c = 0; c < kCases; ++c) {
        ms[c] = median(s.ms[c]);
        rss[c] = median(s.rss[c]);
        std::printf("  %-26s %9.2f ms %8.1f MiB\n", kCaseNames[c], ms[c], rss[c]);
    }
    const auto ratio = [&](const char* name, Case a, Case b) {
        std::printf("  %-26s %12.3f %+8.1f MiB\n", name, ms[a] / ms[b], rss[a] - rss[b]);
    };
    ratio("empty / bare window", kEmpty, kBare);
    ratio("largest / empty", kLargest, kEmpty);
    ratio("largest / bare window", kLargest, kBare);
}

// The ratio of the medians, and the median of the ratios of the runs made one after the other
// in the same round, which a change in the machine's load between rounds moves less.
void printAgainst(const Series& s, const Series& a)
{
    std::printf("  %-26s %11s %11s %7s %7s   %10s %10s %9s\n", "", "this build", "against", "ratio", "paired",
                "RSS this", "against", "diff");
    for (int c = 0; c < kCases; ++c) {
        std::vector<double> paired;
        for (size_t i = 0; i < s.ms[c].size() && i < a.ms[c].size(); ++i)
            paired.push_back(s.ms[c][i] / a.ms[c][i]);
        const double ms = median(s.ms[c]);
        const double against = median(a.ms[c]);
        const double rss = median(s.rss[c]);
        const double rssAgainst = median(a.rss[c]);
        std::printf("  %-26s %8.2f ms %8.2f ms %7.3f %7.3f   %6.1f MiB %6.1f MiB %+5.1f MiB\n", kCaseNames[c], ms,
                    against, ms / against, median(paired), rss, rssAgainst, rss - rssAgainst);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const auto options = parseOptions(argc, argv);
    if (!options)
        return 2;
    std::vector<std::string> probes {options->probe};
    if (!options->against.empty())
        probes.push_back(options->against);
    for (const auto& probe : probes) {
        if (access(probe.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s: %s\n", probe.c_str(), std::strerror(errno));
            return 1;
        }
    }
    char pattern[] = "/tmp/kw-startup-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path empty = root / "empty";
    const fs::path largest = root / "largest";
    fs::create_directory(empty);
    fs::create_directory(largest);
    int status = 1;
    // The largest project is written once, by the program itself (this build's probe).
    const bool written =
        runProbe(probes[0], {"project", largest.string(), std::to_string(options->entries)}, "offscreen").has_value();
    std::error_code error;
    const std::uintmax_t projectBytes = fs::file_size(largest / "doom.cfg", error);
    if (!written || error || !fs::exists(largest / "launch.ini")) {
        std::fprintf(stderr, "%s could not write the largest project into %s\n", probes[0].c_str(), largest.c_str());
    } else {
        std::printf("start-up to first paint and peak resident size, median of %d alternating runs\n", options->runs);
        std::printf("largest project: %d PWADs and %d patches, a project file of %ju bytes\n", options->entries,
                    options->entries, projectBytes);
        if (probes.size() > 1)
            std::printf("this build: %s\nagainst:    %s\n", probes[0].c_str(), probes[1].c_str());
        status = 0;
        for (const auto& platform : platforms()) {
            std::fflush(stdout);
            std::optional<std::vector<Series>> series;
            try {
                series = measure(*options, probes, platform, empty, largest);
            } catch (const fs::filesystem_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            if (!series) {
                status = 1;
                break;
            }
            std::printf("\nplatform %s\n", platform.c_str());
            if (series->size() > 1)
                printAgainst((*series)[0], (*series)[1]);
            else
                printAlone((*series)[0]);
            for (size_t p = 0; p < series->size(); ++p) {
                if ((*series)[p].olderProbe)
                    std::printf("  note: %s is an older probe; it saves the project before it ends, so its "
                                "peak RSS includes that save\n",
                                probes[p].c_str());
            }
        }
    }
    fs::remove_all(root, error);
    return status;
}
