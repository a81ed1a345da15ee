// The letter numbering on a big e-mail board: a message directory of 100,000 N.MSG files,
// scanned by the door's own routines (validation::next_message_number, which reads every
// N.MSG name through find-first and find-next; and the bare find-first/find-next loop over
// "*.MSG" reading each name), each per file beside the floor measured in the same run: `ls DIR
// | wc -l` over the same directory (the C locale, so ls sorts as bytes, as the door does).
// Five rounds each, the fastest kept (the run least disturbed by the rest of the machine); the
// directory's entries are in the host's cache for all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "pc/devices/devices.h"
#include "pc/dos/dos.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "validation/letters.h"

namespace {

constexpr int kFiles = 100'000;
constexpr int kRounds = 5;

double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds one run of `what` takes: the fastest of kRounds, the run least disturbed by the
// rest of the machine.
template <typename What>
double timed(What what) {
    std::vector<double> s;
    for (int i = 0; i < kRounds; ++i) {
        const double t0 = monotonic_s();
        what();
        s.push_back(monotonic_s() - t0);
    }
    return *std::min_element(s.begin(), s.end());
}

// The floor: the names of the directory counted by ls and wc.
long ls_count(const std::string& dir) {
    FILE* p = popen(("LC_ALL=C ls " + dir + " | wc -l").c_str(), "r");
    long n = -1;
    if (p == nullptr || std::fscanf(p, "%ld", &n) != 1) n = -1;
    if (p != nullptr) pclose(p);
    return n;
}

long find_count(const char* pattern) {
    long n = 0;
    pc::dos::SearchRec rec;
    pc::dos::find_first(pattern, pc::dos::kAttrAny, rec);
    for (; pc::dos::dos_error() == pc::dos::kOk; pc::dos::find_next(rec))
        if (!rec.name().empty()) ++n;
    return n;
}

}  // namespace

int main() {
    char dir_template[] = "/tmp/quorix-board-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return 2;
    const std::string dir = dir_template;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string name = dir + "/" + std::to_string(i) + ".MSG";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return 2;
        ::close(fd);
    }
    pc::Settings s;
    s.drives['C'] = dir;
    std::filesystem::current_path(dir);
    pc::boot(s);

    long listed = 0, found = 0;
    std::uint32_t next = 0;
    ls_count(dir);  // the directory into the host's cache
    const double ls_s = timed([&] { listed = ls_count(dir); });
    const double find_s = timed([&] { found = find_count("C:\\*.MSG"); });
    const double numbering_s = timed([&] { next = validation::next_message_number("C:\\"); });
    pc::machine_shutdown();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);

    if (listed != kFiles || found != kFiles || next != kFiles + 1) {
        std::printf("the scans disagree: ls %ld, find %ld, next number %u of %d files\n", listed,
                    found, next, kFiles);
        return 1;
    }
    const double per_file = 1e6 / kFiles;
    bench::note("ls | wc -l over 100,000 files: per file", ls_s * per_file, "us");
    bench::note("*.MSG find-first/next: per file", find_s * per_file, "us");
    bench::note("letter numbering (next_message_number): per file", numbering_s * per_file, "us");
    bench::figure("*.MSG find-first/next per file over ls | wc -l", find_s / ls_s, "x",
                  bench::Bound::at_most, 1.5);
    bench::figure("letter numbering per file over ls | wc -l", numbering_s / ls_s, "x",
                  bench::Bound::at_most, 1.5);
    return bench::exit_code();
}
