#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "util/Config.h"

namespace Veltrano {
namespace Test {

// Starts every test with no configuration file in the temporary home.
class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override { RemoveFiles(); }
    void TearDown() override { RemoveFiles(); }

    // The file, and the copy a refused one was moved to.
    static void RemoveFiles() {
        std::remove(ConfigPath().c_str());
        std::remove(std::string(Fenwyr::ConfigFile::BackupPath().utf8_str()).c_str());
    }

    static std::string ConfigPath() { return std::string(Fenwyr::ConfigFile::Path().utf8_str()); }
    static std::string ConfigText() { return ReadFile(ConfigPath()); }
    static void SetConfigText(const std::string& text) { WriteFile(ConfigPath(), text); }
};

}  // namespace Test
}  // namespace Veltrano
