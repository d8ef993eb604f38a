#include <sys/stat.h>

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConfigFixture.h"
#include "util/Config.h"

using namespace Veltrano::Fenwyr;
using Veltrano::Test::ConfigFixture;

class ConfigFile_ : public ConfigFixture {};

TEST_F(ConfigFile_, LivesInHomeAndIsPrivateToTheUser) {
    {
        ConfigFile config;
        config.Write(ConfigAttr::MEETING_STATUS, 2L);
    }
    EXPECT_EQ(ConfigPath(), Veltrano::Test::HomeDir() + "/.VeltranoMeeting.conf");
    struct stat st {};
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ConfigText().find("MeetingStatus=2"), std::string::npos);
}

TEST_F(ConfigFile_, ReadDefaultsForMissingOrNonNumericValues) {
    SetConfigText("ServerMode=abc\nOtaInterval=\n");
    ConfigFile config;
    EXPECT_EQ(config.ReadLong(ConfigAttr::SERVER_MODE, 0), 0);
    EXPECT_EQ(config.ReadLong(ConfigAttr::OTA_INTERVAL, ConfigKey::OTA_INTERVAL_DEFAULT), 180);
    EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), 0);
    EXPECT_EQ(config.ReadString(ConfigAttr::PRI_SERVER_ADDR), "");
    EXPECT_FALSE(config->ReadBool(ConfigKey::SELF_ACTIVE, ConfigKey::SELF_ACTIVE_DEFAULT));
    EXPECT_TRUE(config->ReadBool(ConfigKey::VIDEO_MIRROR, ConfigKey::VIDEO_MIRROR_DEFAULT));
    wxString camera;
    EXPECT_FALSE(config->Read(wxS("camera"), &camera));
    EXPECT_TRUE(camera.empty());
}

TEST_F(ConfigFile_, VideoOptionsLiveInTheirGroupAndTextKeysRoundTrip) {
    {
        ConfigFile config;
        config->Write(ConfigKey::SELF_ACTIVE, true);
        config->Write(ConfigKey::VIDEO_MIRROR, false);
        config.Write(ConfigAttr::LAST_MEETING_NUMBER, std::string("1234 5678"));
        config.Write(ConfigAttr::MEETING_NUMBER, std::string("12345678"));
        config.WriteUtf8(ConfigKey::ORG, "研发部 \"A\"");
        config.WriteUtf8(ConfigKey::SN, "SN-42");
    }
    const std::string text = ConfigText();
    EXPECT_NE(text.find("[video_options]\nself_active=1\nvideo_mirror=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LastMeetingNumber=1234 5678\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MeetingNumber=12345678\n"), std::string::npos) << text;
    EXPECT_NE(text.find("org=研发部"), std::string::npos) << "org is stored as UTF-8: " << text;
    // The root group comes before the group.
    EXPECT_LT(text.find("SN=SN-42"), text.find("[video_options]"));

    ConfigFile config;
    EXPECT_TRUE(config->ReadBool(ConfigKey::SELF_ACTIVE, false));
    EXPECT_FALSE(config->ReadBool(ConfigKey::VIDEO_MIRROR, true));
    EXPECT_EQ(config.ReadUtf8(ConfigKey::ORG), "研发部 \"A\"");
    EXPECT_EQ(config.ReadString(ConfigAttr::LAST_MEETING_NUMBER), "1234 5678");
}

TEST_F(ConfigFile_, HonoursAByteOrderMark) {
    SetConfigText("\xEF\xBB\xBFMeetingStatus=2\norg=\xE5\x8C\x97\n");
    ConfigFile config;
    EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), 2);
    EXPECT_EQ(config.ReadUtf8(ConfigKey::ORG), "\xE5\x8C\x97");
}

// Writers on several threads each open the file, change their own keys and close it:
// no change may be lost to another writer's write-back.
TEST_F(ConfigFile_, ConcurrentWritersLoseNoKey) {
    constexpr int kThreads = 6;
    constexpr int kKeysPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < kKeysPerThread; ++k) {
                ConfigFile config;
                config.Write("key_" + std::to_string(t) + "_" + std::to_string(k), static_cast<long>(k));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ConfigFile config;
    int found = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysPerThread; ++k) {
            found += config.ReadLong("key_" + std::to_string(t) + "_" + std::to_string(k), -1) == k ? 1 : 0;
        }
    }
    EXPECT_EQ(found, kThreads * kKeysPerThread);
}
