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
    void SetUp() override { std::remove(ConfigPath().c_str()); }
    void TearDown() override { std::remove(ConfigPath().c_str()); }

    static std::string ConfigPath() { return std::string(Fenwyr::ConfigFile::Path().utf8_str()); }
    static std::string ConfigText() { return ReadFile(ConfigPath()); }
    static void SetConfigText(const std::string& text) { WriteFile(ConfigPath(), text); }
};

}  // namespace Test
}  // namespace Veltrano
