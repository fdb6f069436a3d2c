// What a server window needs around it in a test: a program folder of the
// test's own with the delivered pictures and an empty scenery folder, the
// user's data folder and registry keys of the test's own, and message boxes
// recorded and answered with Answer. Everything is put back at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/prog_info.h"
#include "foundation/registry_settings.h"
#include "platform/core/testing/test_folders.h"
#include "server/app/server_dialogs.h"
#include "server/testing/server_resources.h"

class TServerWindowFixture : public ::testing::Test {
 protected:
  // FolderPrefix names the test folder; KeyName goes into the registry key.
  TServerWindowFixture(std::string FolderPrefix, std::string KeyName)
      : FFolderPrefix(std::move(FolderPrefix)), FKeyName(std::move(KeyName)) {}

  void SetUp() override {
    Folder = FreshTestFolder(FFolderPrefix);
    std::filesystem::create_directories(Folder + "sceneries");
    // Session files go to the user's data folder: one of the test's own.
    if (const char* d = std::getenv("XDG_DATA_HOME")) DataHome = d;
    ::setenv("XDG_DATA_HOME", (Folder + "data").c_str(), 1);
    SetMainRegistryKeys("Ondrevik Helm " + FKeyName + " Test " + std::to_string(::getpid()) + " " +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                        "1");
    Info = new TProgInfo("Ondrevik Helm", TGUID{}, 0x01000000, false, 0);
    Info->ProgramFolder = Folder;
    CopyServerResources(Folder);
    SetProgInfo(Info);
    SetServerMessageBox([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      Boxes.push_back(text);
      return Answer;
    });
  }

  void TearDown() override {
    if (DataHome.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", DataHome.c_str(), 1);
    SetServerMessageBox(nullptr);
    SetProgInfo(nullptr);
    delete Info;
    Info = nullptr;
    std::filesystem::remove_all(Folder);
  }

  std::string Folder, DataHome;
  TProgInfo* Info = nullptr;
  // The texts of the message boxes shown, and the answer each one gets.
  std::vector<std::string> Boxes;
  TModalResult Answer = mrYes;

 private:
  std::string FFolderPrefix, FKeyName;
};
