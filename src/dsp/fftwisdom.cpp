#include "dsp/fftwisdom.h"

#include <fcntl.h>
#include <fftw3.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "core/files.h"
#include "core/openfile.h"
#include "core/settingslocation.h"
#include "dsp/processor.h"

namespace orl::dsp {

std::mutex& FftwPlannerLock() {
    static std::mutex m;
    return m;
}

std::string LocateFftWisdomFile(const std::optional<std::string>& xdgCacheHome,
                                const std::optional<std::string>& home) {
    const auto absolute = [](const std::optional<std::string>& p) { return p && !p->empty() && (*p)[0] == '/'; };
    std::string base;
    if (absolute(xdgCacheHome))
        base = *xdgCacheHome;
    else if (absolute(home))
        base = *home + (home->back() == '/' ? "" : "/") + ".cache";
    else
        return {};
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + (base == "/" ? "" : "/") + "orlinde/fftw-wisdom";
}

std::string LocateFftWisdomFile() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    return LocateFftWisdomFile(xdg ? std::optional<std::string>(xdg) : std::nullopt,
                               SettingsEnvironment::OfProcess().home);
}

namespace {

// Runs `check` in a child process, a copy of this one made while no planner
// call is half done, and tells whether it returned true. Whatever the check
// does, even abort(), this process goes on.
bool PassesInChild(const std::function<bool()>& check) {
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    {
        const std::unique_lock<std::mutex> lock(FftwPlannerLock());
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            // An abort here ends the child alone: no handler of the parent's
            // (a crash reporter, a fuzzer's) runs in its copy.
            ::signal(SIGABRT, SIG_DFL);
            // FFTW reports a failed assertion on stderr before it aborts.
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::_exit(check() ? 0 : 1);
        }
    }
    if (pid < 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// FFTW's import of a damaged file may fail an assertion and abort (flags out
// of range, seen with single changed characters), and wisdom that imports
// could still upset the planner. So the text is first imported in a child,
// which then plans every power of two up to 2^24 with it, the way this
// program plans; only what passes there is imported here.
bool WisdomIsSafe(const std::string& text) {
    return PassesInChild([&text] {
        if (fftw_import_wisdom_from_string(text.c_str()) == 0) return false;
        constexpr int kMaxLog = 24;
        // Planning from wisdom or by estimate never touches the array: its
        // pages are never mapped in.
        fftw_complex* data = fftw_alloc_complex(std::size_t{1} << kMaxLog);
        if (!data) return false;
        for (int k = 0; k <= kMaxLog; ++k) {
            for (const unsigned flags : {unsigned{FFTW_ESTIMATE}, unsigned{FFTW_MEASURE | FFTW_WISDOM_ONLY}}) {
                fftw_plan p = fftw_plan_dft_1d(1 << k, data, data, FFTW_FORWARD, flags);
                if (p) fftw_destroy_plan(p);
                else if (flags == FFTW_ESTIMATE) return false;
            }
        }
        return true;
    });
}

bool ImportTrustedWisdom(const std::string& text) {
    if (text.empty() || text.size() > kMaxWisdomBytes || text.find('\0') != std::string::npos) return false;
    const std::lock_guard<std::mutex> lock(FftwPlannerLock());
    return fftw_import_wisdom_from_string(text.c_str()) != 0;
}

}  // namespace

bool ImportFftWisdom(const std::string& text) {
    if (text.empty() || text.size() > kMaxWisdomBytes || text.find('\0') != std::string::npos) return false;
    return WisdomIsSafe(text) && ImportTrustedWisdom(text);
}

WisdomLoad LoadFftWisdom(const std::string& path) {
    RegularFile f = OpenRegularFile(path, kMaxWisdomBytes);
    switch (f.status) {
    case RegularFile::Status::kOpen:
        break;
    case RegularFile::Status::kTooLarge:
        return WisdomLoad::kTooLarge;
    case RegularFile::Status::kFailed:
        return f.error == ENOENT ? WisdomLoad::kMissing : WisdomLoad::kUnreadable;
    default:
        return WisdomLoad::kUnreadable;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(f.fd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return WisdomLoad::kUnreadable;
        if (got == 0) break;
        text.append(buf, static_cast<std::size_t>(got));
        // The file may have grown since it was opened.
        if (text.size() > kMaxWisdomBytes) return WisdomLoad::kTooLarge;
    }
    return ImportFftWisdom(text) ? WisdomLoad::kLoaded : WisdomLoad::kRejected;
}

int SaveFftWisdom(const std::string& path) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(FftwPlannerLock());
        char* w = fftw_export_wisdom_to_string();
        if (!w) return ENOMEM;
        text = w;
        std::free(w);
    }
    const std::string dir = ExtractFileDir(path);
    if (!dir.empty()) MakeSettingsDirectory(dir);
    return ReplaceFile(path, text, NewFileMode(), TargetLink::kFollow);
}

namespace {

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// The child's side of MeasureFftInChild: measures, writes its wisdom to `fd`
// and ends without running this program's exit handlers.
[[noreturn]] void MeasureAndExit(std::size_t n, int fd, pid_t parent) {
    // The child goes when the thread that made it goes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    // Should memory run short, the child is the first to go.
    const int adj = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adj >= 0) {
        WriteAll(adj, "1000", 4);
        ::close(adj);
    }
    fftw_complex* data = fftw_alloc_complex(n);
    fftw_plan plan =
        data ? fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE) : nullptr;
    char* wisdom = plan ? fftw_export_wisdom_to_string() : nullptr;
    const bool ok = wisdom && WriteAll(fd, wisdom, std::strlen(wisdom));
    ::_exit(ok ? 0 : 1);
}

// The pid of the measuring child (0: none), for DisableMeasuredFft to end it.
// Cleared under its lock before the child is reaped, so that a pid read under
// the lock is never one the system has given to another process.
std::mutex childLock;
pid_t measuringChild = 0;

void SetMeasuringChild(pid_t pid) {
    const std::lock_guard<std::mutex> lock(childLock);
    measuringChild = pid;
}

void KillMeasuringChild() {
    const std::lock_guard<std::mutex> lock(childLock);
    if (measuringChild > 0) ::kill(measuringChild, SIGKILL);
}

}  // namespace

std::string MeasureFftInChild(std::size_t n, const std::atomic<bool>* cancel) {
    if (n == 0 || n > std::size_t{1} << 30) return {};
    // The child's array and FFTW's own, with room to spare.
    if (AvailableMemoryBytes() < 4 * n * sizeof(fftw_complex) + (std::uint64_t{256} << 20)) return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    {
        // No planner call may be half done in the copy the child gets.
        std::unique_lock<std::mutex> lock(FftwPlannerLock());
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            MeasureAndExit(n, fds[1], parent);
        }
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    SetMeasuringChild(pid);
    // A stop that came before the child was known.
    if (cancel && cancel->load()) KillMeasuringChild();
    std::string text;
    bool whole = false;
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) whole = true;
        if (got <= 0) break;
        text.append(buf, static_cast<std::size_t>(got));
        if (text.size() > kMaxWisdomBytes) break;
    }
    // A child that sent too much, or whose pipe failed, is not waited for.
    if (!whole) KillMeasuringChild();
    ::close(fds[0]);
    SetMeasuringChild(0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return text;
}

namespace {

// A measured plan and the alignment of the array it was made on.
struct MeasuredPlan {
    fftw_plan plan = nullptr;
    int alignment = 0;
};

// The plan of size n made from wisdom alone (FFTW_WISDOM_ONLY), on an array
// of its own that is never written (with wisdom, FFTW does not touch the
// arrays while planning, so its pages are never even mapped in).
MeasuredPlan PlanFromWisdom(std::size_t n) {
    fftw_complex* data = fftw_alloc_complex(n);
    if (!data) return {};
    MeasuredPlan m;
    {
        const std::lock_guard<std::mutex> lock(FftwPlannerLock());
        m.plan = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    }
    m.alignment = fftw_alignment_of(reinterpret_cast<double*>(data));
    fftw_free(data);
    return m;
}

// The measured plans and the background planner: one thread, started with
// the first request, taking one size at a time.
class Planner {
public:
    ~Planner() { Stop(false); }

    WisdomLoad Enable(MeasuredFftOptions options) {
        Stop(true);
        WisdomLoad loaded = WisdomLoad::kMissing;
        const bool later = !options.wisdomFile.empty() && options.loadLater;
        if (later)
            loaded = WisdomLoad::kDeferred;
        else if (!options.wisdomFile.empty())
            loaded = LoadFftWisdom(options.wisdomFile);
        if (!options.measure) options.measure = [this](std::size_t n) { return MeasureFftInChild(n, &cancel_); };
        cancel_.store(false);
        const std::lock_guard<std::mutex> lock(mutex_);
        options_ = std::move(options);
        enabled_ = true;
        stop_ = false;
        loadPending_ = later;
        return loaded;
    }

    // Ends the thread (a measuring child killed); with `destroyPlans` the
    // measured plans go too.
    void Stop(bool destroyPlans) {
        std::thread thread;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            enabled_ = false;
            stop_ = true;
            queue_.clear();
            thread.swap(thread_);
        }
        cancel_.store(true);
        wake_.notify_all();
        KillMeasuringChild();
        if (thread.joinable()) thread.join();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (destroyPlans) {
            const std::lock_guard<std::mutex> planner(FftwPlannerLock());
            for (auto& [n, m] : plans_) fftw_destroy_plan(m.plan);
        }
        if (destroyPlans) plans_.clear();
        seen_.clear();
        busy_ = false;
        idle_.notify_all();
    }

    void Request(std::size_t n) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!enabled_ || n < options_.minPoints || n > std::size_t{1} << 30 || !seen_.insert(n).second) return;
            queue_.push_back(n);
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_one();
    }

    bool Execute(std::size_t n, std::complex<double>* data) {
        MeasuredPlan m;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto it = plans_.find(n);
            if (it == plans_.end()) return false;
            m = it->second;
        }
        auto* d = reinterpret_cast<fftw_complex*>(data);
        if (fftw_alignment_of(reinterpret_cast<double*>(d)) != m.alignment) return false;
        fftw_execute_dft(m.plan, d, d);
        return true;
    }

    bool Ready(std::size_t n) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return plans_.count(n) != 0;
    }

    void WaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    void Loop() {
        // Lowest priority for this thread and the children it makes.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
        for (;;) {
            std::size_t n = 0;
            std::function<std::string(std::size_t)> measure;
            std::string wisdomFile;
            bool load = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                busy_ = false;
                idle_.notify_all();
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                n = queue_.front();
                queue_.pop_front();
                busy_ = true;
                measure = options_.measure;
                wisdomFile = options_.wisdomFile;
                load = std::exchange(loadPending_, false);
            }
            if (load) LoadFftWisdom(wisdomFile);
            MeasuredPlan m = PlanFromWisdom(n);
            if (!m.plan) {
                // Measured with no lock held: the text comes back whole.
                const std::string wisdom = measure(n);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    if (stop_) return;
                }
                // The child's wisdom comes from this very FFTW: no trial needed.
                if (ImportTrustedWisdom(wisdom)) {
                    m = PlanFromWisdom(n);
                    if (m.plan && !wisdomFile.empty()) SaveFftWisdom(wisdomFile);
                }
            }
            if (m.plan) {
                const std::lock_guard<std::mutex> lock(mutex_);
                plans_[n] = m;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    MeasuredFftOptions options_;
    bool enabled_ = false;
    bool stop_ = false;
    bool busy_ = false;
    // The wisdom file is still to be loaded (loadLater).
    bool loadPending_ = false;
    std::deque<std::size_t> queue_;
    // Sizes queued once already (measured or not): never queued again.
    std::set<std::size_t> seen_;
    std::map<std::size_t, MeasuredPlan> plans_;
    std::thread thread_;
    // Set by Stop for a measurement whose child may not be known yet.
    std::atomic<bool> cancel_{false};
};

Planner& ThePlanner() {
    // The lock is made first, so that it outlives the planner at the end.
    FftwPlannerLock();
    static Planner p;
    return p;
}

}  // namespace

WisdomLoad EnableMeasuredFft(MeasuredFftOptions options) { return ThePlanner().Enable(std::move(options)); }

void DisableMeasuredFft() { ThePlanner().Stop(true); }

void RequestMeasuredFft(std::size_t n) { ThePlanner().Request(n); }

bool ExecuteMeasuredFft(std::size_t n, std::complex<double>* data) { return ThePlanner().Execute(n, data); }

bool MeasuredFftReady(std::size_t n) { return ThePlanner().Ready(n); }

void WaitForFftPlanner() { ThePlanner().WaitIdle(); }

}  // namespace orl::dsp
