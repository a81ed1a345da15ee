// A fresh host directory for one test, removed afterwards, and small file helpers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

void write_file(const std::string& host_path, const std::string& bytes);
std::string read_file(const std::string& host_path);
bool host_exists(const std::string& host_path);
void make_dirs(const std::string& host_path);

// Every file of a tree with its bytes, by its path below the root: what a check that must
// change nothing compares before and after.
std::map<std::string, std::string> tree_bytes(const std::string& root);

// The lines of a CR LF text (a last line without a line end included).
std::vector<std::string> crlf_lines(const std::string& text);

// How many times `what` stands in the text (matches may overlap).
std::size_t occurrences(const std::string& text, const std::string& what);

// A program's messages as one line each again: the line breaks a message longer than 80
// columns was given (LF, or CR LF on a terminal, and the continuation's indent) taken back
// to single blanks.
std::string unwrapped(const std::string& text);

}  // namespace testing_support
