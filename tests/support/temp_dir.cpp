#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/quorix-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& host_path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(host_path).parent_path());
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> tree_bytes(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_file(e.path());
    return out;
}

std::string read_file(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool host_exists(const std::string& host_path) { return std::filesystem::exists(host_path); }

void make_dirs(const std::string& host_path) { std::filesystem::create_directories(host_path); }

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string unwrapped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line end (LF, or CR LF and CR CR LF as a terminal's output may have it) followed
        // by the indent.
        std::size_t lf = i;
        while (lf < text.size() && text[lf] == '\r') ++lf;
        if (lf + 1 < text.size() && text[lf] == '\n' && text[lf + 1] == ' ') {
            out += ' ';
            i = lf;
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace testing_support
