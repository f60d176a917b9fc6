/*
 * Splits a batch run into shards and later merges the shards' CSV summaries. A "K/N" text is
 * parsed into a checked pair, and a hash of each relative path assigns that path to one shard, so
 * the runs need no contact with each other. For the merge, each file is read whole, cut into rows
 * that keep their exact bytes, then sorted by path and concatenated under the common header. Bad
 * shard text yields an empty optional, while bad files raise std::runtime_error.
 */
#include "shard.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "core/errnotext.h"
#include "core/openfile.h"

namespace orl::batch {

namespace {

// A decimal number of 1 to kMaxShards, digits only, no leading zero.
std::optional<unsigned> Count(const std::string& digits) {
    // The length limit comes before the arithmetic: seven digits give at most 9999999, which a
    // 32-bit unsigned holds, so the loop cannot wrap round and slip under kMaxShards. Refusing a
    // leading '0' also rules out zero itself.
    if (digits.empty() || digits.size() > 7 || digits[0] == '0') return std::nullopt;
    unsigned n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > kMaxShards) return std::nullopt;
    return n;
}

std::string ReadWhole(const std::string& name) {
    const RegularFile file = OpenRegularFile(name);
    switch (file.status) {
    case RegularFile::Status::kOpen:
        break;
    case RegularFile::Status::kDirectory:
        throw std::runtime_error(name + ": a folder, not a summary");
    case RegularFile::Status::kNotRegular:
        throw std::runtime_error(name + ": not a regular file");
    case RegularFile::Status::kFailed:
    case RegularFile::Status::kTooLarge:
        throw std::runtime_error(name + ": cannot be read: " + EnglishErrnoText(file.error));
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd.get(), buf, sizeof buf);
        // A signal can interrupt the read before any byte arrives; that is retried, not reported
        // as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(name + ": cannot be read: " + EnglishErrnoText(errno));
        if (n == 0) break;
        // A read may return fewer bytes than the buffer holds, so only n bytes are appended and
        // the loop runs until a read gives 0.
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

std::optional<Shard> ParseShard(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto k = Count(text.substr(0, slash));
    // Only the first slash splits the text. In "3/8/2" the second part is "8/2", which Count
    // refuses because '/' is not a digit.
    const auto n = Count(text.substr(slash + 1));
    if (!k || !n || *k > *n) return std::nullopt;
    return Shard{*k, *n};
}

// `count` must not be 0, since it is the divisor; ParseShard never yields 0.
unsigned ShardOf(const std::string& relative, unsigned count) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : relative) {
        // Plain char may be signed on some platforms. Without the cast, bytes from 0x80 up would
        // be sign-extended there and the same path would land in different shards.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // With a count of 4 the remainder is 0 to 3, so the shard is 1 to 4, matching Shard::index.
    return static_cast<unsigned>(hash % count) + 1;
}

std::string SummaryName(const std::optional<Shard>& shard) {
    if (!shard) return "summary.csv";
    return "summary-" + std::to_string(shard->index) + "-of-" + std::to_string(shard->count) +
           ".csv";
}

SummaryRows ParseSummary(const std::string& text, const std::string& name) {
    SummaryRows out;
    const auto headerEnd = text.find('\n');
    if (headerEnd == std::string::npos || headerEnd == 0 || text.compare(0, 8, "dataset,") != 0)
        throw std::runtime_error(name +
                                 ", line 1: not a summary of orlinde-batch --recursive "
                                 "(its header begins \"dataset,\")");
    // The header keeps its line end, so JoinSummaries can put rows straight after it, and files
    // with different line ends count as having different headers.
    out.header = text.substr(0, headerEnd + 1);
    std::size_t at = headerEnd + 1;
    std::size_t line = 2;
    while (at < text.size()) {
        const std::size_t start = at;
        // A quoted field may span lines, so errors name the line where the row starts, not the one
        // the scan has reached.
        const std::size_t startLine = line;
        std::string key;
        bool quoted = false, inFirst = true, ended = false;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '\n') ++line;
            if (quoted) {
                if (c == '"') {
                    // Inside quotes, two quotes stand for one: the field "a""b" gives the key a"b.
                    // The second is skipped so that it does not close the field.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        if (inFirst) key += '"';
                        ++at;
                    } else {
                        quoted = false;
                    }
                } else if (inFirst) {
                    key += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                inFirst = false;
            } else if (c == '\n') {
                // Stepping past the line end puts it into this row's bytes and starts the next row
                // after it. A line end inside quotes never gets here.
                ++at;
                ended = true;
                break;
            } else if (inFirst) {
                key += c;
            }
        }
        // An unclosed quote swallows the rest of the text, so `ended` is false as well; testing
        // this first gives the more exact message.
        if (quoted)
            throw std::runtime_error(name + ", line " + std::to_string(startLine) +
                                     ": a quote is not closed");
        if (!ended)
            throw std::runtime_error(name + ", line " + std::to_string(startLine) +
                                     ": the row has no line end (a summary cut short?)");
        out.rows.push_back({std::move(key), text.substr(start, at - start)});
    }
    return out;
}

std::string JoinSummaries(const std::vector<std::string>& files) {
    std::string header;
    struct Entry {
        SummaryRows::Row row;
        std::size_t file;
    };
    std::vector<Entry> all;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SummaryRows s = ParseSummary(ReadWhole(files[f]), files[f]);
        if (f == 0)
            header = s.header;
        else if (s.header != header)
            throw std::runtime_error(files[f] + ": its header is not that of " + files[0] +
                                     " (summaries of runs asked for other outputs?)");
        for (SummaryRows::Row& row : s.rows) all.push_back({std::move(row), f});
    }
    // Sorting makes equal paths neighbours, which the duplicate test below relies on. Stability
    // keeps them in the order of `files`, so the message names the earlier file first.
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry& a, const Entry& b) { return a.row.key < b.row.key; });
    std::string joined = header;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0 && all[i].row.key == all[i - 1].row.key)
            throw std::runtime_error(files[all[i - 1].file] + " and " + files[all[i].file] +
                                     " both list " + all[i].row.key +
                                     " (a shard given twice, or summaries of other runs?)");
        joined += all[i].row.bytes;
    }
    return joined;
}

}  // namespace orl::batch
