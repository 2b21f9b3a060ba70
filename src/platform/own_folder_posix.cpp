// The program's own folder on POSIX systems, where the pause looks for its
// interpreter first: from the system's own name for the running program's
// file, else from the path it was started by.
#include "platform/own_folder_posix.hpp"

#include <limits.h>
#include <stdlib.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The running program's file as the system names it, or "" where the
// system does not tell.
std::string systemPath() {
#if defined(__APPLE__)
  char path[PATH_MAX];
  std::uint32_t size = sizeof path;
  return _NSGetExecutablePath(path, &size) == 0 ? path : "";
#elif defined(__FreeBSD__)
  const int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  char path[PATH_MAX];
  std::size_t size = sizeof path;
  return sysctl(name, 4, path, &size, nullptr, 0) == 0 ? path : "";
#else
  return "/proc/self/exe";  // a link to it, where /proc is mounted
#endif
}

// The path the program's file was started by, as the system passed it to
// the program at start (AT_EXECFN, Linux), or "" where it does not.  Unlike
// argv[0], the starting program cannot set it apart from the file.
std::string execPath() {
#if defined(__linux__) && defined(AT_EXECFN)
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is the string's address
  const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return path != nullptr ? path : "";
#else
  return {};
#endif
}

// The folder of `file` with its trailing "/", links and relative parts
// resolved (so an installed program finds its own libexec folder), or ""
// when `file` cannot be resolved.
std::string folderOf(const std::string& file) {
  char* real = realpath(file.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string folder = real;
  std::free(real);
  return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

std::string findOwnFolder(const char* programName) {
  std::string folder = folderOf(systemPath());
  if (folder.empty()) folder = folderOf(execPath());
  if (folder.empty() && programName != nullptr && std::strchr(programName, '/') != nullptr) {
    folder = folderOf(programName);
  }
  return folder;
}

}  // namespace platform
