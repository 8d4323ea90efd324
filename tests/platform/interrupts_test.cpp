// What an interrupt leaves behind: the registered files and the registered
// folders that are empty are removed, on the main thread, before the process
// ends by the signal; a signal that reaches another thread, or comes while
// the main thread holds interrupts back, waits for the main thread. A fatal
// report's exit and a fault remove them as well; an unheld folder that
// another program holds stays.
#include "platform/system/interrupts.h"
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <thread>
#include "platform/errors.h"

using namespace kzp;

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void remove_tree(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") remove_tree(path + "/" + name);
    }
    ::closedir(d);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

enum class Where {
  main,           // raised on the main thread
  main_deferred,  // raised on the main thread while it holds interrupts back
  worker,         // raised on another thread while the main thread holds them back
  exit,           // no signal: the main thread ends through a fatal report
  fault,          // another thread divides by zero
};

}  // namespace

TEST(Interrupts, RegisteredFilesAndEmptyFoldersGoBeforeTheSignalEndsTheProcess) {
  struct Case {
    int signal;
    Where where;
  };
  const Case cases[] = {{SIGINT, Where::main},
                        {SIGTERM, Where::main},
                        {SIGINT, Where::main_deferred},
                        {SIGTERM, Where::main_deferred},
                        {SIGINT, Where::worker},
                        {SIGTERM, Where::worker},
                        {0, Where::exit},
                        {SIGFPE, Where::fault}};
  for (const Case& c : cases) {
    char name[] = "/tmp/tarnex-interrupts-XXXXXX";
    const std::string root = ::mkdtemp(name);
    const std::string made = root + "/made", full = root + "/full";
    const std::string unheld = root + "/unheld", taken = root + "/taken";
    ::mkdir(taken.c_str(), 0755);
    const int other = ::open(taken.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // another program's lock
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::alarm(60);  // a handler that never ends the process fails instead of hanging
      install_interrupt_handlers();
      RemoveOnInterrupt removal;
      ::mkdir(made.c_str(), 0755);
      removal.add_folder(made);
      removal.add_file(made + "/a.sf");
      touch(made + "/a.sf");
      removal.add_file(made + "/never.sf");  // registered, never made
      ::mkdir(full.c_str(), 0755);
      removal.add_folder(full);
      touch(full + "/other.txt");  // not registered: the folder stays with it
      ::mkdir(unheld.c_str(), 0755);
      removal.add_unheld_folder(unheld);
      removal.add_unheld_folder(taken);
      {
        RemoveOnInterrupt ended({root + "/kept.sf"});
        touch(root + "/kept.sf");
      }
      if (c.where == Where::main) ::raise(c.signal);
      if (c.where == Where::exit) {
        fatal_exits_pause = false;
        exit_with_pause(1);
      }
      if (c.where == Where::fault) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::thread([] {
          volatile int zero = 0;
          volatile int quotient = 1 / zero;
          (void)quotient;
        }).join();
      }
      {
        const DeferInterrupts defer;
        if (c.where == Where::main_deferred) {
          ::raise(c.signal);
        } else {
          // The worker's handler hands the signal on and returns: the
          // process lives on until the main thread lets it in.
          std::thread([&] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, c.signal);
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // a thread starts with its maker's mask
            ::pthread_kill(::pthread_self(), c.signal);
          }).join();
        }
        touch(root + "/went-on");
        removal.add_file(made + "/b.sf");
        touch(made + "/b.sf");
      }
      ::_exit(3);  // not reached: the signal ended the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string label = "signal " + std::to_string(c.signal) + " case " + std::to_string(int(c.where));
    if (c.where == Where::exit)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << label << " status " << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << label << " status " << status;
    EXPECT_FALSE(exists(made)) << label;
    EXPECT_TRUE(exists(full + "/other.txt")) << label;
    EXPECT_TRUE(exists(root + "/kept.sf")) << label;
    EXPECT_FALSE(exists(unheld)) << label;
    EXPECT_TRUE(exists(taken)) << label;
    EXPECT_EQ(exists(root + "/went-on"), c.where == Where::main_deferred || c.where == Where::worker) << label;
    ::close(other);
    remove_tree(root);
  }
}
