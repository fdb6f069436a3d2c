// Disk helpers for tests: a folder of its own for each test, named after
// the process and the test so that parallel runs and repeated tests never
// meet, and whole-file reads and writes to set up and check files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// <temp>/<prefix><pid>_<test name>/ with the trailing slash, emptied and
// created; the test removes it (std::filesystem::remove_all in TearDown).
inline std::string FreshTestFolder(const std::string& prefix) {
  const std::string folder = testing::TempDir() + prefix + std::to_string(::getpid()) + "_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The file's bytes; empty when it cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces the file with content, or appends content to it.
inline void WriteFileBytes(const std::string& path, const std::string& content, bool append = false) {
  std::ofstream(path, append ? std::ios::binary | std::ios::app : std::ios::binary) << content;
}
