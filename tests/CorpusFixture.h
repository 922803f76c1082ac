#pragma once
// Tests on the real files start from a fresh application state that knows the shipped
// collations, so 8-bit text reads in each database's own code page.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationState.h"

namespace orodorev::test {

class CorpusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    resetApplicationState();
    std::ifstream shipped(ORODOREV_SHIPPED_COLLATIONS, std::ios::binary);
    readCollationLines(shipped, appState().collations);
  }
  void TearDown() override {
    resetApplicationState();
    appState().collations.clear();
  }
};

}  // namespace orodorev::test
