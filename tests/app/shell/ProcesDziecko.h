#pragma once
// A copy of sleep placed at a path and started as the test's own child: the only process the
// page tests ever end. Killed and reaped at the end if it still runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace test {

class ProcesDziecko {
 public:
  explicit ProcesDziecko(const std::filesystem::path& plik) {
    namespace fs = std::filesystem;
    fs::create_directories(plik.parent_path());
    fs::copy_file("/usr/bin/sleep", plik, fs::copy_options::overwrite_existing);
    std::string a0 = plik.filename().string(), a1 = "600";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, plik.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  ~ProcesDziecko() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ProcesDziecko(const ProcesDziecko&) = delete;
  ProcesDziecko& operator=(const ProcesDziecko&) = delete;

  int pid() const { return pid_; }
  bool zyje() {
    int stan = 0;
    return pid_ > 0 && ::waitpid(pid_, &stan, WNOHANG) == 0;
  }
  // Waits (at most 10 s) for the child's end; true when SIGKILL ended it.
  bool zabity() {
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      int stan = 0;
      if (::waitpid(pid_, &stan, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFSIGNALED(stan) && WTERMSIG(stan) == SIGKILL;
      }
      ::usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace test
