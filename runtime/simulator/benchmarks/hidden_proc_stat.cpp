#include "hidden_proc_stat.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace kova::benchmarks {

namespace {

constexpr const char* kProcStat = "/proc/stat";

// Why the process has no mounts of its own; empty once it has.
std::string& OwnMountsError() {
  static std::string error = "HiddenProcStat::TakeOwnMounts was not called";
  return error;
}

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

void HiddenProcStat::TakeOwnMounts() {
  // Without the right to change mounts, a user namespace of its own gives
  // the process that right over mounts of its own.
  if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    OwnMountsError() = Failed("cannot take mounts of its own");
    return;
  }
  // Copied mounts may still pass changes on to the machine's: they must not.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    OwnMountsError() = Failed("cannot keep its mounts to itself");
    return;
  }
  OwnMountsError().clear();
}

HiddenProcStat::HiddenProcStat() : error_(OwnMountsError()) {
  if (error_.empty() && mount("/dev/null", kProcStat, nullptr, MS_BIND, nullptr) != 0) {
    error_ = Failed("cannot hide /proc/stat");
  }
}

HiddenProcStat::~HiddenProcStat() {
  // Detached, since a board thread may have it open at this moment.
  if (error_.empty()) umount2(kProcStat, MNT_DETACH);
}

}  // namespace kova::benchmarks
