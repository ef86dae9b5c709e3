#pragma once
// Fixture for tests that start the program: a private working folder with the program's
// files, an administrator's XP machine, and message boxes scripted and recorded.
#include <gtest/gtest.h>

#include "platform/dialogi/Dialogi.h"
#include "support/FolderRoboczy.h"

namespace test {

struct ProgramWFolderze : ::testing::Test {
  FolderRoboczy f;
  platform::DialogiNagrane dialogi;
  platform::ZamianaDialogow zamiana{dialogi};
  void SetUp() override {
    f.przygotujProgram();
    f.ustawMaszyne("5.1", true);
  }
};

}  // namespace test
