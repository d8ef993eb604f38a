/*
 * Runs the start-up configuration step on a config file and compares the file's whole text
 * afterwards, so the order of the keys matters as much as their values.
 */
#include <gtest/gtest.h>

#include "app/Application.h"
#include "support/ConfigFixture.h"

using Veltrano::Fenwyr::Application;
using Veltrano::Test::ConfigFixture;

class SetupConfigurations : public ConfigFixture {};

TEST_F(SetupConfigurations, WritesExactlyTheStartUpKeysIntoAnEmptyHome) {
    Application::SetupConfigurations();
    EXPECT_EQ(
        ConfigText(),
        "MeetingStatus=0\nAgreementVersion=\nServerMode=0\nServerType=0\nPriServerAddress=\nDefaultAuth=0\n");
}

// ServerType=3, MeetingStatus=2 and DefaultAuth=1 go back to 0 on their own lines, while
// ServerMode, PriServerAddress and AgreementVersion keep their values.
TEST_F(SetupConfigurations, KeepsTheUsersChoicesAndResetsTheRest) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"ServerType=3\nServerMode=1\nPriServerAddress=https://pri.lan\nMeetingStatus=2\nDefaultAuth=1\n"
         "AgreementVersion=20200501\n",
         "ServerType=0\nServerMode=1\nPriServerAddress=https://pri.lan\nMeetingStatus=0\nDefaultAuth=0\n"
         "AgreementVersion=20200501\n"},
        // A group of the same name counts as present.
        {"[ServerMode]\nx=1\n",
         "MeetingStatus=0\nAgreementVersion=\nServerType=0\nPriServerAddress=\nDefaultAuth=0\n"
         "[ServerMode]\nx=1\n"},
    };
    for (const auto& c : cases) {
        // Replaces the text left by the previous case; the second case expects an empty
        // PriServerAddress, not the first one's.
        SetConfigText(c.before);
        Application::SetupConfigurations();
        EXPECT_EQ(ConfigText(), c.after);
    }
}
