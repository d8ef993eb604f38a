// The developer window: shows the stored values, stores the chosen ones and ends the client.
#include <gtest/gtest.h>

#include "service/ServerConfig.h"
#include "support/GuiTest.h"
#include "util/Config.h"
#include "view/launch/LaunchTesting.h"
#include "view/launch/more/DebugFrame.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// The stored type in ServerConfig is shared by the whole process, so both SetUp and TearDown put
// it back to PRO. The window's exit action is replaced by a counter, which lets a test save
// without ending the test program.
class DebugFrameTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::remove(ConfigFile::Path().utf8_str());
        MakeHost(wxPoint(0, 0), wxSize(200, 100));
        ServerConfig::GetServerConfig()->SetCurrentType(PRO);
    }
    void TearDown() override {
        if (m_window) {
            m_window->Destroy();
        }
        ServerConfig::GetServerConfig()->SetCurrentType(PRO);
        GuiTest::TearDown();
    }

    // Values the window should show must be stored before this call. TearDown destroys just the
    // latest window, so a test that opens a second one must destroy the first itself.
    DebugFrame* Open() {
        m_window = new DebugFrame();
        m_window->m_exit = [this] { ++m_exits; };
        m_window->Create(m_frame, wxID_ANY, wxS("Developer"), wxDefaultPosition, wxSize(600, 700));
        m_window->Show();
        PumpFor(50);
        return m_window;
    }

    // -99 means the key is missing. It differs from wxNOT_FOUND, which is -1, so an unchosen entry
    // written as it stands would not pass for one left out.
    static long Stored(const std::string& key) {
        ConfigFile config;
        return config.ReadLong(key, -99);
    }

    DebugFrame* m_window = nullptr;
    int m_exits = 0;
};

}  // namespace

TEST_F(DebugFrameTest, ShowsTheCurrentValuesAndDefaults) {
    {
        ConfigFile config;
        config.Write(ConfigAttr::DEFAULT_AUTH, 1L);
    }
    ServerConfig::GetServerConfig()->SetCurrentType(UAT);
    DebugFrame* window = Open();
    EXPECT_EQ(window->GetServerChoice()->GetCount(), 8u);
    EXPECT_EQ(window->GetServerChoice()->GetString(7), "PRE-PRO");
    // The list position equals the server type's value, which is why the tests can pass a type
    // straight to SetSelection.
    EXPECT_EQ(window->GetServerChoice()->GetSelection(), UAT);
    EXPECT_EQ(window->GetAuthChoice()->GetSelection(), 1);
    // No interval was stored, so this is the default.
    EXPECT_EQ(window->GetIntervalField()->GetValue(), "180");
}

TEST_F(DebugFrameTest, SaveStoresTheChoicesAndEndsTheClient) {
    // The interval is read as a leading number: "abc" gives 0 and " 45min" gives 45. An unchosen
    // server leaves its key unwritten, while an unchosen auth is stored as 0.
    struct Case {
        const char* name;
        int server;
        int auth;
        const char* interval;
        long storedType;
        long storedAuth;
        long storedInterval;
    } cases[] = {
        {"DEV, yes, 30", DEV, 1, "30", DEV, 1, 30},
        {"letters", UAT, 0, "abc", UAT, 0, 0},
        {"nothing chosen", wxNOT_FOUND, wxNOT_FOUND, " 45min", -99, 0, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(ConfigFile::Path().utf8_str());
        if (m_window) {
            m_window->Destroy();
        }
        m_exits = 0;
        DebugFrame* window = Open();
        window->GetServerChoice()->SetSelection(c.server);
        window->GetAuthChoice()->SetSelection(c.auth);
        // ChangeValue sends no text event, so the value must be picked up from the field when Save
        // is clicked.
        window->GetIntervalField()->ChangeValue(c.interval);
        ClickButton(window->GetSaveButton());
        EXPECT_FALSE(window->IsShown());
        EXPECT_EQ(m_exits, 1);
        EXPECT_EQ(Stored(ConfigAttr::SERVER_TYPE), c.storedType);
        EXPECT_EQ(Stored(ConfigAttr::DEFAULT_AUTH), c.storedAuth);
        EXPECT_EQ(Stored(ConfigAttr::OTA_INTERVAL), c.storedInterval);
        // With no server chosen the type must be PRO, even though the case before saved UAT.
        EXPECT_EQ(ServerConfig::GetServerConfig()->GetCurrentType(), c.storedType < 0 ? PRO : c.storedType);
    }
}

// SetUp removed the file, so its absence at the end shows that neither opening nor cancelling the
// window writes one, even with a changed choice.
TEST_F(DebugFrameTest, CancelStoresNothing) {
    DebugFrame* window = Open();
    window->GetAuthChoice()->SetSelection(1);
    ClickButton(window->GetCancelButton());
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(m_exits, 0);
    EXPECT_FALSE(wxFileExists(ConfigFile::Path()));
}
