// The screening's lists at a million lines each, none of which decides the caller's number (so
// each is read to its end): QRIX_BAD.FON, PRE_VAL.LST, QrixFon.lst and the trashcan list, each
// read by the screening itself (callback::decide_screening) through readers that read as the
// door's do (a TextFile and records::next_line). Each list's time per line is judged against
// the floor measured in the same run over the same file: a small C line reader (fgets into a
// buffer, counting the lines). Five rounds of each, in turns, the fastest kept (the run least
// disturbed by the rest of the machine); the files are in the host's cache for all.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_report.h"
#include "callback/screening_decision.h"
#include "pc/devices/devices.h"
#include "pc/dos/dos.h"
#include "pc/dos/files.h"
#include "pc/machine/machine.h"
#include "pc/settings/settings.h"
#include "records/text_utils.h"

namespace {

using callback::ScreeningList;

constexpr int kLines = 1'000'000;
constexpr int kRounds = 5;
constexpr const char* kNumber = "555-123-4567";
constexpr const char* kName = "JOHN SMITH";

double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds one run of `floor` and of `door` take, measured in turns so that both see the same
// machine: the fastest of kRounds each, the run least disturbed by the rest of the machine.
template <typename Floor, typename Door>
std::pair<double, double> timed(Floor floor, Door door) {
    double floor_s = 1e9, door_s = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        double t0 = monotonic_s();
        floor();
        floor_s = std::min(floor_s, monotonic_s() - t0);
        t0 = monotonic_s();
        door();
        door_s = std::min(door_s, monotonic_s() - t0);
    }
    return {floor_s, door_s};
}

// Line i of a list, none of them deciding kNumber for kName.
std::string list_line(ScreeningList list, int i) {
    char buf[160];
    const int a = 200 + i % 700, b = 1000 + i % 9000;
    switch (list) {
        case ScreeningList::bad_numbers:
            std::snprintf(buf, sizeof buf, "9?9-%03d-%04d", a, b);
            break;
        case ScreeningList::pre_validation:
            std::snprintf(buf, sizeof buf, "KEY=A  MARY JONES  %03d-%03d-%04d  ; called %d", a, a,
                          b, i);
            break;
        case ScreeningList::translation:
            std::snprintf(buf, sizeof buf, "1-%03d-%03d/%03d-", a, a, a);
            break;
        case ScreeningList::trashcan:
            std::snprintf(buf, sizeof buf,
                          "666-%03d-%04d ;DATA   JOHN SMITH                     123    03/07/92", a,
                          b);
            break;
    }
    return buf;
}

const char* file_name(ScreeningList list) {
    switch (list) {
        case ScreeningList::bad_numbers: return "QRIX_BAD.FON";
        case ScreeningList::pre_validation: return "PRE_VAL.LST";
        case ScreeningList::translation: return "QRIXFON.LST";
        case ScreeningList::trashcan: return "QRIXTRSH.FON";
    }
    return "";
}

// A list read as the door reads one.
class DoorLikeList final : public callback::ListReader {
public:
    explicit DoorLikeList(const std::string& name) {
        file_.assign(name);
        ok_ = file_.reset() == pc::dos::kOk;
    }
    bool ok() const { return ok_; }
    bool next_line(std::string& line) override { return records::next_line(file_, line); }

private:
    pc::dos::TextFile file_;
    bool ok_ = false;
};

// The readers of one measured list: that list, a one-rule translation list that makes the
// number a local call where the translation list is not the one measured (so the screening
// reads on to the trashcan list), and no other list.
class Readers final : public callback::ScreeningReaders {
public:
    explicit Readers(ScreeningList measured) : measured_(measured) {}
    std::unique_ptr<callback::ListReader> open(ScreeningList list) override {
        std::string name;
        if (list == measured_)
            name = file_name(list);
        else if (list == ScreeningList::translation)
            name = "LOCAL.LST";
        else
            return nullptr;
        auto reader = std::make_unique<DoorLikeList>(name);
        if (!reader->ok()) return nullptr;
        return reader;
    }
    bool key_exists(char) override { return false; }

private:
    ScreeningList measured_;
};

// The floor: the file's lines counted by fgets.
long c_reader_lines(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return -1;
    long n = 0;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) ++n;
    std::fclose(f);
    return n;
}

}  // namespace

int main() {
    char dir_template[] = "/tmp/quorix-lists-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return 2;
    const std::string dir = dir_template;
    constexpr std::array<ScreeningList, 4> kLists = {
        ScreeningList::bad_numbers, ScreeningList::pre_validation, ScreeningList::translation,
        ScreeningList::trashcan};
    for (const ScreeningList list : kLists) {
        FILE* f = std::fopen((dir + "/" + file_name(list)).c_str(), "w");
        if (f == nullptr) return 2;
        for (int i = 0; i < kLines; ++i) std::fprintf(f, "%s\r\n", list_line(list, i).c_str());
        std::fclose(f);
    }
    if (FILE* f = std::fopen((dir + "/LOCAL.LST").c_str(), "w")) {
        std::fprintf(f, "1-555/555\r\n");
        std::fclose(f);
    }
    pc::Settings s;
    s.drives['C'] = dir;
    std::filesystem::current_path(dir);
    pc::boot(s);

    const struct {
        ScreeningList list;
        const char* what;
        callback::ScreeningOutcome outcome;
    } runs[] = {
        {ScreeningList::bad_numbers, "QRIX_BAD.FON", callback::ScreeningOutcome::approved},
        {ScreeningList::pre_validation, "PRE_VAL.LST", callback::ScreeningOutcome::approved},
        {ScreeningList::translation, "QrixFon.lst", callback::ScreeningOutcome::not_local},
        {ScreeningList::trashcan, "trashcan list", callback::ScreeningOutcome::approved},
    };
    int wrong = 0;
    for (const auto& r : runs) {
        const std::string path = dir + "/" + file_name(r.list);
        long counted = 0;
        c_reader_lines(path);  // the file into the host's cache
        callback::ScreeningOutcome outcome{};
        const auto [floor_s, door_s] =
            timed([&] { counted = c_reader_lines(path); },
                  [&] {
                      Readers readers(r.list);
                      callback::ScreeningRequest request;
                      request.number = kNumber;
                      request.name = kName;
                      request.phone_vals = 3;
                      outcome = callback::decide_screening(request, readers).outcome;
                  });
        if (counted != kLines || outcome != r.outcome) {
            std::printf("%s: %ld lines counted, outcome %d\n", r.what, counted,
                        static_cast<int>(outcome));
            ++wrong;
            continue;
        }
        const std::string what = std::string(r.what) + ": per line";
        bench::note((what + ", C reader").c_str(), floor_s * 1e9 / kLines, "ns");
        bench::note((what + ", screening").c_str(), door_s * 1e9 / kLines, "ns");
        bench::figure((std::string(r.what) + " per line over the C reader").c_str(),
                      door_s / floor_s, "x", bench::Bound::at_most, 1.5);
    }
    pc::machine_shutdown();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return wrong == 0 ? bench::exit_code() : 1;
}
