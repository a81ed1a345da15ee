// Rounds of several nodes started at once, on sample BBS trees side by side: each tree (a
// door directory that its nodes share) in a process of its own, which runs its rounds one
// after the other and keeps what went wrong.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/door_launch.h"
#include "tests/support/sample_bbs.h"
#include "tests/support/temp_dir.h"
#include "tools/mkbbs/description.h"

namespace e2e {

// `count` sample trees under dir (tree0, tree1 ...), drive C: in each one's "c", the
// description adjusted first; their directories.
inline std::vector<std::string> sample_trees(
    const testing_support::TempDir& dir, int count,
    const std::function<void(mkbbs::Description&)>& adjust = nullptr) {
    std::vector<std::string> roots;
    for (int t = 0; t < count; ++t) {
        const std::string root = dir / ("tree" + std::to_string(t));
        mkbbs::Description bbs = testing_support::sample_bbs(root + "/c");
        if (adjust) adjust(bbs);
        testing_support::write_tree(bbs);
        roots.push_back(root);
    }
    return roots;
}

// Runs `rounds` rounds on every tree, the trees side by side; a round gives "" when it went
// as it should, else what went wrong. What went wrong in each tree's rounds, in the trees'
// order ("" for a tree whose rounds all went well).
inline std::vector<std::string> rounds_side_by_side(
    const std::vector<std::string>& roots, int rounds,
    const std::function<std::string(const std::string& root, int round)>& round, int timeout_ms) {
    std::vector<pid_t> workers;
    for (const std::string& root : roots) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string problems;
            for (int r = 0; r < rounds; ++r)
                if (const std::string p = round(root, r); !p.empty())
                    problems += "round " + std::to_string(r) + ": " + p + "\n";
            testing_support::write_file(root + "/problems.txt", problems);
            _exit(0);
        }
        workers.push_back(pid);
    }
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const int code = wait_door(workers[i], timeout_ms);
        const std::string file = roots[i] + "/problems.txt";
        if (code != 0 || !testing_support::host_exists(file))
            problems.push_back("the tree's rounds ended with " + std::to_string(code));
        else
            problems.push_back(testing_support::read_file(file));
    }
    return problems;
}

}  // namespace e2e
