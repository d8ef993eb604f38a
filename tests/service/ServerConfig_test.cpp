/*
 * Tests the server table: how it is built from the deployment settings, how the current type and
 * mode choose an entry, and how a selection is loaded, saved and announced. Type and mode together
 * decide the host entry and the credentials, with private mode taking precedence over the type.
 * Changing the mode touches the configuration or queues an event only when the caller asks for it.
 * The remaining tests cover copies of the selection taken while another thread changes the table,
 * and the instance shared by the process.
 */
#include <thread>

#include <gtest/gtest.h>

#include "model/Events.h"
#include "service/ServerConfig.h"
#include "support/ConfigFixture.h"
#include "support/TestApp.h"
#include "util/Config.h"
#include "util/Deployment.h"

using namespace Veltrano;
using Veltrano::Test::ConfigFixture;

class ServerConfig_ : public ConfigFixture {
protected:
    // The event recorder is shared between tests, so events left by an earlier one are dropped
    // before the new test counts its own.
    void SetUp() override {
        ConfigFixture::SetUp();
        Veltrano::Test::Recorder().Clear();
    }
};

TEST_F(ServerConfig_, BuiltInTableFollowsTheDeploymentSettings) {
    ServerConfig table;
    auto settings = Deployment::Current();
    // Listed in table order; the position is the number used for a type, and the last entry, 8, is
    // the private server.
    const char* names[] = {"PRO", "UAT", "FAT", "DEV", "QoE-FAT", "BE-FAT", "STRESS-TEST", "PRE-PRO", "PRI"};
    for (int i = 0; i < ServerConfig::HOST_COUNT; ++i) {
        auto item = table.GetHostItemAt(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name, names[i]);
        EXPECT_EQ(item->tag, (i >= 1 && i <= 6) ? "mix" : "") << i;
        // Entries 0 to 7 take their address from "servers.0.url" to "servers.7.url". The private
        // one has none until somebody sets it.
        if (i < 8) {
            EXPECT_EQ(item->url, settings->GetString("servers." + std::to_string(i) + ".url"));
            EXPECT_FALSE(item->url.empty());
        } else {
            EXPECT_EQ(item->url, "");
        }
    }
    // Credential sets 1,2,3,4,3,3,3,1; the private entry is a copy of set 1.
    const int sets[] = {1, 2, 3, 4, 3, 3, 3, 1};
    for (int i = 0; i < 8; ++i) {
        // Sets are counted from 1 but their keys from 0: entry 3 uses set 4 and so reads
        // "authSets.3.".
        const std::string prefix = "authSets." + std::to_string(sets[i] - 1) + ".";
        EXPECT_EQ(table.GetAuthConfigAt(i).appId, settings->GetString(prefix + "appId")) << i;
        EXPECT_EQ(table.GetAuthConfigAt(i).appKey, settings->GetString(prefix + "appKey")) << i;
        EXPECT_EQ(table.GetAuthConfigAt(i).productId, settings->GetString("productId"));
    }
    EXPECT_EQ(table.GetAuthConfigAt(8).appId, table.GetAuthConfigAt(0).appId);
    // Equal values at different addresses: the private entry owns its copy, so it does not alias
    // the credentials of entry 0.
    EXPECT_NE(&table.GetAuthConfigAt(8).appId, &table.GetAuthConfigAt(0).appId);
    EXPECT_EQ(table.GetWebHost(), settings->GetString("webHost"));
}

// Compares pointers, not texts: entries 1 to 6 must refer to the very same string. Entry 7 has no
// base at all, and GetStorageBase turns that missing pointer into an empty string.
TEST_F(ServerConfig_, TestEnvironmentsShareOneStorageBase) {
    ServerConfig table;
    ASSERT_TRUE(table.GetStorageBasePtr(0));
    EXPECT_EQ(*table.GetStorageBasePtr(0), Deployment::Current()->GetString("storageBaseProduction"));
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(table.GetStorageBasePtr(i).get(), table.GetStorageBasePtr(1).get()) << i;
    }
    EXPECT_FALSE(table.GetStorageBasePtr(7));
    table.SetCurrentType(PRE_PRO);
    EXPECT_EQ(table.GetStorageBase(), "");
}

// The fallback counts only for a type outside the table: 9 with fallback 3 gives DEV and -1 with
// fallback 2 gives FAT, while 7 is valid and stays PRE-PRO.
TEST_F(ServerConfig_, GetHostItemFollowsModeTypeAndFallback) {
    ServerConfig table;
    struct Case {
        int type, fallback;
        const char* name;
    } cases[] = {{0, 0, "PRO"}, {9, 3, "DEV"}, {-1, 2, "FAT"}, {7, 0, "PRE-PRO"}, {3, 0, "DEV"}};
    for (const auto& c : cases) {
        EXPECT_EQ(
            table.GetHostItem(static_cast<ServerType>(c.type), static_cast<ServerType>(c.fallback))->name,
            c.name)
            << c.type << "," << c.fallback;
    }
    // From here on the private entry wins, whatever type and fallback say, even for the invalid
    // type 9.
    table.SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    EXPECT_EQ(table.GetHostItem(PRO, PRO)->name, "PRI");
    EXPECT_EQ(table.GetHostItem(static_cast<ServerType>(9), DEV)->name, "PRI");
}

// The last argument is the fallback. It replaces 9, and the negative -2 as well; 5 lies within the
// range and is kept although the fallback is 1.
TEST_F(ServerConfig_, ModesAboveSevenBecomeTheFallback) {
    ServerConfig table;
    table.SetCurrentServerMode(9, false, false, 1);
    EXPECT_EQ(table.GetCurrentMode(), 1);
    table.SetCurrentServerMode(-2, false, false, 0);
    EXPECT_EQ(table.GetCurrentMode(), 0);
    table.SetCurrentServerMode(5, false, false, 1);
    EXPECT_EQ(table.GetCurrentMode(), 5);
    EXPECT_EQ(ConfigText(), "") << "nothing is written without write";
}

TEST_F(ServerConfig_, LoadConfigFromLocalClampsOutOfRangeValues) {
    // Out-of-range and unreadable values both become 0. Type 8 is refused too, though the table
    // has an entry 8, because private service is chosen by mode and not by type. 4294967299 is
    // 2^32 + 3, which leaves 3 in the low 32 bits.
    struct Case {
        const char* file;
        int type, mode;
        const char* url;
    } cases[] = {
        {"ServerType=3\nServerMode=1\nPriServerAddress=https://10.1.2.3:8443\n", 3, 1,
         "https://10.1.2.3:8443"},
        {"ServerType=8\nServerMode=-1\n", 0, 0, ""},
        {"ServerType=abc\nServerMode=x1\n", 0, 0, ""},
        // Only the low 32 bits count.
        {"ServerType=4294967299\nServerMode=7\n", 3, 7, ""},
    };
    for (const auto& c : cases) {
        SetConfigText(c.file);
        ServerConfig table;
        table.LoadConfigFromLocal();
        EXPECT_EQ(table.GetCurrentType(), c.type) << c.file;
        EXPECT_EQ(table.GetCurrentMode(), c.mode) << c.file;
        EXPECT_EQ(table.GetPrivateUrl(), c.url) << c.file;
        // The loaded address must also reach the private host entry, not only the getter.
        EXPECT_EQ(table.GetHostItemAt(8)->url, c.url);
    }
}

TEST_F(ServerConfig_, WriteAndNotifyCombinations) {
    struct Case {
        bool write, notify;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        // Starts each round with mode 0 and no private address, so finding either new value can
        // only mean that this round wrote it.
        SetConfigText("ServerType=4\nServerMode=0\n");
        Veltrano::Test::Recorder().Clear();
        ServerConfig table;
        // Changes the table alone; the address gets into the configuration together with the mode,
        // and only when writing is asked for.
        table.SetPrivateUrl("http://meet.example.lan:8080");
        table.SetCurrentServerMode(SERVER_MODE_PRIVATE, c.write, c.notify, 0);

        const std::string text = ConfigText();
        EXPECT_EQ(text.find("ServerMode=1") != std::string::npos, c.write) << text;
        EXPECT_EQ(text.find("PriServerAddress=http://meet.example.lan:8080") != std::string::npos, c.write);
        // This table never loaded the 4, so writing out its own type would have altered the line.
        EXPECT_NE(text.find("ServerType=4"), std::string::npos) << "ServerType is never written";

        auto events = Veltrano::Test::Recorder().Take();
        // Fatal on a wrong count, which keeps the access to the first event below within bounds.
        ASSERT_EQ(events.size(), c.notify ? 1u : 0u);
        if (c.notify) {
            auto* event = dynamic_cast<Fenwyr::ChangeServerEvent*>(events[0].get());
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->GetEventType(), Fenwyr::fwEVT_SERVER_CHANGE);
            EXPECT_EQ(event->GetId(), 0);
            EXPECT_TRUE(event->relogin);
        }
    }
    // The queued events reach a handler bound on the application object.
    int handled = 0;
    // Two of the four rounds ask for a notification, so two events must still arrive here,
    // although the handler is bound only after they were queued. The lambda is kept in a variable
    // because Unbind has to be given the same object that was bound.
    auto handler = [&handled](Fenwyr::ChangeServerEvent& e) { handled += e.relogin ? 1 : 0; };
    wxTheApp->Bind(Fenwyr::fwEVT_SERVER_CHANGE, handler);
    EXPECT_TRUE(Veltrano::Test::PumpUntil([&] { return handled == 2; }, 2000));
    wxTheApp->Unbind(Fenwyr::fwEVT_SERVER_CHANGE, handler);
}

// One thread keeps switching address and mode while the other takes copies. Each copy must hold
// one of the complete addresses, or none from before the first change.
TEST_F(ServerConfig_, SelectionIsAConsistentCopyUnderConcurrentChanges) {
    ServerConfig table;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            // The addresses differ in length and content, so a copy made in the middle of a change
            // would equal neither.
            table.SetPrivateUrl(i % 2 ? "https://a.example"
                                      : "https://bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.example");
            table.SetCurrentServerMode(i % 2, false, false, 0);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const ServerSelection s = table.GetSelection();
        ASSERT_TRUE(s.privateUrl == "" || s.privateUrl == "https://a.example" ||
                    s.privateUrl == "https://bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.example");
        // The entry is looked up from the copy and not from the live table, so mode and entry
        // agree even if the writer has moved on in between.
        auto item = table.GetHostItem(s, PRO, PRO);
        EXPECT_EQ(item->name, s.mode == 1 ? "PRI" : "PRO");
    }
    stop = true;
    // The writer refers to local variables of this test and has to end before they do.
    writer.join();
}

// Credentials follow the same rule as hosts: the current type decides, here DEV with entry 3,
// until private mode switches to entry 8.
TEST_F(ServerConfig_, CredentialRuleAndSharedInstance) {
    ServerConfig table;
    table.SetCurrentType(DEV);
    EXPECT_EQ(table.GetAuthConfig().appId, table.GetAuthConfigAt(3).appId);
    table.SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    EXPECT_EQ(table.GetAuthConfig().appId, table.GetAuthConfigAt(8).appId);
    // 12 is no valid type, and the setter stores PRO in its place.
    table.SetCurrentType(12);
    EXPECT_EQ(table.GetCurrentType(), PRO);

    // Repeated calls return the same object, whereas the tables constructed directly in these
    // tests are independent of it.
    auto a = ServerConfig::GetServerConfig();
    auto b = ServerConfig::GetServerConfig();
    EXPECT_EQ(a.get(), b.get());
}
