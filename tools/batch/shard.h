// orlinde-batch --recursive --shard K/N: a split of the places found into N
// parts that N runs on any machines make alike, and the joining of their
// summaries into the summary of one run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orl::batch {

struct Shard {
    unsigned index = 1;  // K, from 1
    unsigned count = 1;  // N
};

// The most shards a run may be split into.
constexpr unsigned kMaxShards = 1000000;

// "K/N" with 1 <= K <= N <= kMaxShards, in decimal digits; nothing else.
std::optional<Shard> ParseShard(const std::string& text);

// The shard, 1 to `count`, of a place whose path below the folder searched
// is `relative`: the 64-bit FNV-1a hash of its bytes, modulo `count`, plus 1.
// It hangs on nothing but those bytes: the same on every machine, whatever
// the folder is called or mounted on there.
unsigned ShardOf(const std::string& relative, unsigned count);

// The file name of a run's summary: "summary.csv", or "summary-K-of-N.csv"
// for shard K of N (the shards may write into one folder).
std::string SummaryName(const std::optional<Shard>& shard);

// One summary CSV read: its header line and its rows, each with the bytes
// it has in the file (its line end included) and the text of its first
// field (the data set's path, unquoted).
struct SummaryRows {
    std::string header;
    struct Row {
        std::string key;
        std::string bytes;
    };
    std::vector<Row> rows;
};

// Parses a summary's text; `name` is for the messages. Raises
// std::runtime_error naming the file and line for a text that is no
// summary: none or an empty header, a quote not closed, a row without its
// line end.
SummaryRows ParseSummary(const std::string& text, const std::string& name);

// The summaries named `files` joined into one: the header they share, then
// every row in the byte order of the paths, each as it was written; the
// summary of one run over the same folders when `files` are the summaries of
// all its shards. Raises std::runtime_error for a file that cannot be read
// or is no summary, headers that differ, and a path in two of the files (a
// shard given twice, or summaries of other runs).
std::string JoinSummaries(const std::vector<std::string>& files);

}  // namespace orl::batch
