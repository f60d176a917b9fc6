#include "io/discover.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "io/zipfile.h"

namespace orl::io {

namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec)) && !ec;
}

std::string LowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsBrukerExperiment(const fs::path& dir) {
    return IsFile(dir / "acqus") &&
           (IsFile(dir / "fid") || IsFile(dir / "ser") || IsFile(dir / "acqu2s"));
}

bool IsVarianFolder(const fs::path& dir) {
    return LowerExtension(dir) == ".fid" && IsFile(dir / "fid") && IsFile(dir / "procpar");
}

// Whether the first kilobytes of a text file are numbers: digits, signs,
// decimal points, exponents, separators and line ends only, with a digit.
bool LooksLikeNumbers(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return true;  // its reader tells why it cannot be read
    std::array<char, 4096> buf{};
    in.read(buf.data(), buf.size());
    const auto n = static_cast<std::size_t>(in.gcount());
    bool digit = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '+' || c == '-' ||
                   c == '.' || c == 'e' || c == 'E' || c == ',' || c == ';'))
            return false;
    }
    return digit;
}

bool IsDataFile(const fs::path& file, bool textFiles) {
    const std::string ext = LowerExtension(file);
    if (ext == ".jdf" || ext == ".jdx" || ext == ".dx" || ext == ".jcamp") return true;
    if (ext == ".zip") return ZipExperimentCount(file.string()) == 1;
    if (textFiles && (ext == ".txt" || ext == ".dat" || ext == ".asc" || ext == ".xy"))
        return LooksLikeNumbers(file);
    return false;
}

void Walk(const fs::path& dir, bool textFiles, std::vector<std::string>& out, int depth) {
    constexpr int kMaxDepth = 64;
    if (IsBrukerExperiment(dir) || IsVarianFolder(dir)) {
        out.push_back(dir.string());
        return;
    }
    if (depth > kMaxDepth) return;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    for (const fs::path& p : entries) {
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec) continue;
        if (fs::is_directory(st))
            Walk(p, textFiles, out, depth + 1);
        else if (fs::is_regular_file(st) && IsDataFile(p, textFiles))
            out.push_back(p.string());
    }
}

}  // namespace

std::vector<std::string> FindDataSets(const std::string& root, bool textFiles) {
    std::vector<std::string> out;
    Walk(fs::path(root), textFiles, out, 0);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orl::io
