// The program's own folder on POSIX systems (own_folder_posix.cpp), for the
// start-up of the platform layer.
#ifndef PLATFORM_OWN_FOLDER_POSIX_HPP
#define PLATFORM_OWN_FOLDER_POSIX_HPP

#include <string>

namespace platform {

// The folder of the running program with its trailing "/", or "" when it
// cannot be told; found as startUp() in platform.hpp says.  Call it before
// anything changes the current folder.
std::string findOwnFolder(const char* programName);

}  // namespace platform

#endif  // PLATFORM_OWN_FOLDER_POSIX_HPP
