// A folder of the running test program's own, for the files its tests write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

/// A folder under the test temporary folder that belongs to this process
/// alone (it is named after the process id), made on first use and removed
/// when the program ends normally. Two test runs at once on one machine, or
/// one program's tests run as separate processes in parallel, then never
/// write into each other's files.
inline const std::filesystem::path& QOBTestFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
#if defined(_WIN32)
      const int process = _getpid();
#else
      const int process = static_cast<int>(getpid());
#endif
      path = std::filesystem::path(::testing::TempDir()) / ("qob-tests-" + std::to_string(process));
      std::filesystem::create_directories(path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}
