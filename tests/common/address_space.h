// An address-space limit (RLIMIT_AS) for a scope of a test: what the
// process uses now plus `room` bytes, restored at the end of the scope. A
// read whose memory follows what it should passes under it; one that
// allocates by a factor of its input runs out of memory.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace orltest {

// The bytes of address space the process maps now.
inline std::uint64_t MappedBytes() {
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t room) {
        ::getrlimit(RLIMIT_AS, &old_);
        const std::uint64_t used = MappedBytes();
        rlimit lower = old_;
        lower.rlim_cur = static_cast<rlim_t>(used + room);
        if (old_.rlim_max != RLIM_INFINITY && lower.rlim_cur > old_.rlim_max)
            lower.rlim_cur = old_.rlim_max;
        ok_ = used > 0 && ::setrlimit(RLIMIT_AS, &lower) == 0;
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &old_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

}  // namespace orltest
