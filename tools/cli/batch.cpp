#include "batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "failure_words.h"
#include "paths.h"
#include "platform/files.h"
#include "platform/host_services.h"
#include "source_checks.h"

namespace tavelin::cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Job {
  fs::path source;
  std::string shown;  // the source as given
  fs::path target;
  uint64_t size = 0;
  std::optional<Refusal> refusal;  // why the program did not call the system
  int32_t result = RESULT_FAILED;
};

bool EndsWithTvl(const std::u16string& name) {
  if (name.size() <= 4) return false;
  const std::u16string end = name.substr(name.size() - 4);
  return end[0] == u'.' && (end[1] == u't' || end[1] == u'T') &&
         (end[2] == u'v' || end[2] == u'V') && (end[3] == u'l' || end[3] == u'L');
}

std::string FormatBytes(double bytes) {
  char text[32];
  if (bytes < 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, bytes == 1.0 ? "%.0f byte" : "%.0f bytes", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  }
  return text;
}

std::string FormatRate(double bytes, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB/s",
                seconds > 0 ? bytes / (1024.0 * 1024.0) / seconds : 0.0);
  return text;
}

// The path with links resolved as far as it exists, for telling whether two paths name one
// file.
fs::path ComparableKey(const fs::path& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::absolute(path).lexically_normal() : canonical;
}

// Names every target and refuses, before anything runs, a target that would replace one of
// the sources or that an earlier source already claims.
std::vector<Job> PlanJobs(const BatchRequest& request) {
  std::vector<Job> jobs;
  std::set<fs::path> sources;
  for (const std::string& shown : request.sources) {
    Job job;
    job.shown = shown;
    job.source = ArgumentPath(shown);
    sources.insert(ComparableKey(job.source));
    job.refusal = CheckSource(*request.operation, shown);
    // Sized only when it is a file: opening a FIFO to size it could wait for ever.
    if (job.refusal || !FileSize(job.source, &job.size)) job.size = 0;
    job.target = request.outDir / TargetFileName(job.source, request.operation->encrypting);
    // A folder in a target's place is never replaced; the output folder itself is checked
    // once, when it is made.
    if (!job.refusal && IsFolder(job.target)) job.refusal = CheckTargetPath(job.target);
    jobs.push_back(std::move(job));
  }

  std::set<fs::path> targets;
  for (Job& job : jobs) {
    // A source refused already claims no target.
    if (job.refusal) continue;
    const fs::path key = ComparableKey(job.target);
    if (sources.count(key) != 0) {
      job.refusal =
          Refusal{RESULT_FAILED, "its target " + Display(job.target) + " would replace a source"};
    } else if (!targets.insert(key).second) {
      job.refusal = Refusal{RESULT_FAILED, "its target " + Display(job.target) +
                                               " is the target of an earlier source"};
    }
  }
  return jobs;
}

// What the workers share: the next job, the counters of the progress line, and the right
// to write to standard error.
class Run {
 public:
  Run(const SystemLibrary& system, LogCapture& log, const BatchRequest& request,
      unsigned workers, std::vector<Job>& jobs)
      : system_(system), log_(log), request_(request), workers_(workers), jobs_(jobs),
        memoryBudget_(platform::AddressableMemory()), output_(request.progress) {
    for (const Job& job : jobs_) totalBytes_ += job.size;
  }

  void Work() {
    for (;;) {
      const size_t index = next_.fetch_add(1);
      if (index >= jobs_.size()) return;
      Job& job = jobs_[index];
      std::vector<std::string> lines;
      if (job.refusal) {
        job.result = job.refusal->result;
      } else {
        // One worker runs the calls one after another, so what the log gained belongs to
        // this call alone.
        const bool attribute = workers_ == 1;
        const uint64_t memory = AdmitMemory(job);
        if (attribute) log_.Mark();
        job.result = system_.Call(*request_.operation, job.source.u16string(),
                                  job.target.u16string());
        if (attribute && job.result != RESULT_OK) lines = log_.LinesSinceMark();
        ReleaseMemory(memory);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      doneBytes_ += job.size;
      ++doneFiles_;
      if (job.result != RESULT_OK) ReportFailure(job, lines);
      if (doneFiles_ == jobs_.size()) finished_.notify_all();
    }
  }

  // Redraws the progress line until every job is done, and draws it at least once: a batch
  // whose files are all done before the first redraw still gives a log that asked for its
  // progress a line of what it did.
  void ShowProgress(Clock::time_point start) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      DrawProgress(start);
      if (doneFiles_ == jobs_.size()) break;
      finished_.wait_for(lock, std::chrono::milliseconds(200));
    }
    ClearProgress();
  }

 private:
  // A key device the system cannot drive piece by piece makes it hold a file and its result
  // in memory at once: the files in flight, doubled, stay within what the process can have,
  // and a file larger than that alone runs by itself, as it would with one worker.
  uint64_t AdmitMemory(const Job& job) {
    const uint64_t need = 2 * job.size;
    std::unique_lock<std::mutex> lock(mutex_);
    memoryFreed_.wait(lock, [&] {
      return memoryInFlight_ == 0 || memoryBudget_ == 0 || memoryInFlight_ + need <= memoryBudget_;
    });
    memoryInFlight_ += need;
    return need;
  }

  void ReleaseMemory(uint64_t memory) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      memoryInFlight_ -= memory;
    }
    memoryFreed_.notify_all();
  }

  void DrawProgress(Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    output_.Draw(std::to_string(doneFiles_) + "/" + std::to_string(jobs_.size()) + " files, " +
                 FormatBytes(static_cast<double>(doneBytes_)) + " of " +
                 FormatBytes(static_cast<double>(totalBytes_)) + ", " +
                 FormatRate(static_cast<double>(doneBytes_), seconds));
  }

  void ClearProgress() { output_.Clear(); }

  void ReportFailure(const Job& job, const std::vector<std::string>& lines) {
    ClearProgress();
    if (job.refusal) {
      platform::WriteStandardError(RefusalLine(*request_.operation, job.shown, *job.refusal));
      return;
    }
    FailedCall call;
    call.operation = request_.operation;
    call.shownSource = job.shown;
    call.source = job.source;
    call.target = job.target;
    call.result = job.result;
    call.lines = lines;
    call.linesKnown = workers_ == 1;
    platform::WriteStandardError(FailureReport(call, log_.File()));
  }

  const SystemLibrary& system_;
  LogCapture& log_;
  const BatchRequest& request_;
  const unsigned workers_;
  std::vector<Job>& jobs_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::condition_variable memoryFreed_;
  const uint64_t memoryBudget_;
  uint64_t memoryInFlight_ = 0;
  size_t doneFiles_ = 0;
  uint64_t doneBytes_ = 0;
  uint64_t totalBytes_ = 0;
  ProgressOutput output_;
};

}  // namespace

fs::path TargetFileName(const fs::path& source, bool encrypting) {
  std::u16string name = source.filename().u16string();
  if (encrypting) return fs::path(name + u".tvl");
  if (EndsWithTvl(name)) return fs::path(name.substr(0, name.size() - 4));
  return fs::path(name + u".out");
}

int Worseness(int32_t result) {
  switch (result) {
    case RESULT_OK: return 0;
    case RESULT_ALREADY_PROTECTED: return 1;
    case RESULT_NOT_PROTECTED: return 2;
    default: return 3;
  }
}

std::vector<fs::path> ExistingTargets(const BatchRequest& request) {
  std::vector<fs::path> existing;
  for (const Job& job : PlanJobs(request)) {
    if (!job.refusal && Exists(job.target)) existing.push_back(job.target);
  }
  return existing;
}

int RunBatch(const SystemLibrary& system, LogCapture& log, const BatchRequest& request) {
  std::error_code error;
  fs::create_directories(request.outDir, error);
  if (error || !fs::is_directory(request.outDir, error)) {
    platform::WriteStandardError(std::string("tavelin ") + request.operation->command +
                                 ": the output folder " + Display(request.outDir) +
                                 " cannot be made" + (error ? ": " + error.message() : "") + "\n");
    return RESULT_FAILED;
  }
  if (!platform::MayWrite(request.outDir.u16string())) {
    platform::WriteStandardError(std::string("tavelin ") + request.operation->command +
                                 ": the output folder " + Display(request.outDir) +
                                 " exists, but you may not write in it\n");
    return RESULT_FAILED;
  }

  std::vector<Job> jobs = PlanJobs(request);
  const unsigned workers =
      static_cast<unsigned>(std::min<size_t>(std::max(request.jobs, 1u), jobs.size()));
  log.Mark();
  const auto start = Clock::now();
  Run run(system, log, request, workers, jobs);
  const bool progress = request.progress != ProgressOutput::Mode::kNone;

  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&run] { run.Work(); });
  if (progress) run.ShowProgress(start);
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  size_t counts[4] = {};
  uint64_t bytes = 0;
  int32_t worst = RESULT_OK;
  for (const Job& job : jobs) {
    const int32_t result = job.result >= 0 && job.result <= 3 ? job.result : RESULT_FAILED;
    ++counts[result];
    bytes += job.size;
    if (Worseness(result) > Worseness(worst)) worst = result;
  }

  const std::string command = request.operation->command;
  // Asked only now that no call runs: the check opens the key device's one container.
  if (counts[RESULT_FAILED] != 0) {
    const std::string lacks = AlsoLacksWords(CheckInstallationStatus(request.installation));
    if (!lacks.empty()) platform::WriteStandardError("tavelin " + command + ":\n" + lacks);
  }
  if (worst != RESULT_OK && workers > 1) {
    const size_t appended = log.LinesSinceMark().size();
    if (appended != 0) {
      const std::string note = "tavelin " + command + ": the output library wrote " +
                               std::to_string(appended) + (appended == 1 ? " line to " : " lines to ") + Display(log.File()) +
                               " during this run (calls ran side by side, so they are not told "
                               "apart by file; -j 1 shows each failure's lines)";
      platform::WriteStandardError(note + "\n");
    }
  }
  char timing[64];
  std::snprintf(timing, sizeof timing, "%.2f s", seconds);
  const std::string summary =
      command + ": " + std::to_string(jobs.size()) + (jobs.size() == 1 ? " file: " : " files: ") +
      std::to_string(counts[RESULT_OK]) + " written, " + std::to_string(counts[RESULT_FAILED]) +
      " failed, " + std::to_string(counts[RESULT_ALREADY_PROTECTED]) + " already protected, " +
      std::to_string(counts[RESULT_NOT_PROTECTED]) + " not protected; " +
      FormatBytes(static_cast<double>(bytes)) + " in " + timing + ", " +
      FormatRate(static_cast<double>(bytes), seconds);
  platform::WriteStandardOutput(summary + "\n");
  return worst;
}

}  // namespace tavelin::cli
