// The real program against the stand-in services: a copy of it with its own
// deployment settings, under the virtual X server and this test's temporary home.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Process.h>
#include <Poco/URI.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "ClientProgram.h"
#include "services/AccountStandIn.h"
#include "services/FileStorageService.h"
#include "support/ConfigFixture.h"
#include "support/HostileAnswers.h"
#include "support/ScopedDeployment.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using namespace Veltrano::Test;

namespace {

constexpr int kStandInWaitMs = 30000;

bool WaitFor(const std::function<bool()>& done) {
    return PumpUntil(done, kStandInWaitMs);
}

bool Logged(const std::string& text) {
    return AppLog().find(text) != std::string::npos;
}

using ClientStandIns = ClientProgramTest;

TEST_F(ClientStandIns, LogsInAtStartAndOpensThePushChannelOnTheServer) {
    AccountStandIn account(HttpTestServer::Tls::Trusted);
    const auto issued = account.GetIssued();
    RunningClient client(InstallClient(account.Url(), ""));
    ASSERT_TRUE(WaitFor([&] { return Logged("Home panel: logged in as " + issued.userId + "."); })) << AppLog();
    // (written by the login worker: it reaches the file when the GUI thread flushes the log)
    EXPECT_TRUE(WaitFor([] { return Logged("login success"); }));

    // The push channel goes to the server's base URL; the stand-in answers it 404,
    // but the connection request shows the query it carried.
    std::vector<RecordedRequest> push;
    ASSERT_TRUE(WaitFor([&] {
        push.clear();
        for (const auto& r : account.Requests()) {
            if (r.Path() == "/socket.io/") {
                push.push_back(r);
            }
        }
        return !push.empty();
    }));
    Poco::URI target(push[0].uri);
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : target.getQueryParameters()) {
        query[key] = value;
    }
    EXPECT_EQ(query["endpointId"], "sv/" + issued.userId);
    EXPECT_EQ(query["accessToken"], issued.accessToken);
    EXPECT_EQ(query["transport"], "websocket");

    // A first login shows the user agreement notice, modally: the signal still ends the client.
    client.Signal(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return client.Ended(); }));
    EXPECT_TRUE(Logged("Quit: closing a modal window."));
    EXPECT_EQ(AppLog().find(issued.accessToken), std::string::npos) << "the token is in the log in the clear";
}

TEST_F(ClientStandIns, FatalSignalSendsACrashReportToTheFileStorage) {
    FileStorageService storage;
    RunningClient client(InstallClient(storage.Server().Url(), storage.StorageBase()));
    ASSERT_TRUE(WaitFor([] { return Logged("Bootstrap complete."); })) << AppLog();

    ASSERT_TRUE(client.CrashTheGuiThreadWhileIdle(SIGSEGV, kStandInWaitMs));
    ASSERT_TRUE(WaitFor([&] { return !storage.Uploads().empty(); })) << AppLog();
    ASSERT_TRUE(WaitFor([&] { return client.Ended(); }));
    EXPECT_TRUE(WIFSIGNALED(client.RawStatus())) << "the program ends after the report";

    const auto upload = storage.Uploads()[0];
    ASSERT_EQ(upload.error, "");
    std::string labelText;
    std::string archive;
    for (const auto& part : upload.parts) {
        if (part.name == "x:label") {
            labelText = part.data;
        } else if (part.name == "file") {
            archive = part.data;
        }
    }
    auto label = Poco::JSON::Parser().parse(labelText).extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(label->getValue<std::string>("action_type"), "crash");
    EXPECT_EQ(label->getValue<std::string>("user_name"), "");
    EXPECT_EQ(label->getValue<std::string>("app_version"), "3.0.1.1959");
    std::vector<ZipEntryData> entries;
    ASSERT_TRUE(ReadZip(archive, entries));
    const bool hasAppLog = std::any_of(entries.begin(), entries.end(), [](const ZipEntryData& e) {
        return e.name.rfind("launch", 0) == 0 && e.data.find("Bootstrap complete.") != std::string::npos;
    });
    EXPECT_TRUE(hasAppLog) << "the application log is in the report";
    EXPECT_TRUE(Logged("Fatal exception."));
}

// A quit while the login worker is still busy: before its first request (setting up
// TLS), and while the account service keeps it waiting for an answer. The worker must
// neither keep the program from ending nor touch what the program tears down, and the
// program ends with status 0 every time.
// A login answer that is not what it must be (wrongly typed members, an answer dripping in
// past the deadline) is a failed login with the retry offered, never "logged in".
TEST_F(ClientStandIns, HostileLoginAnswersAreFailedLogins) {
    const struct {
        const char* name;
        AccountStandIn::Endpoint endpoint;
        Reply reply;
        int code;
    } cases[] = {
        {"wrongly typed device login", AccountStandIn::Endpoint::DeviceLogin,
         Reply::Json(200, R"({"access_token":"a1","userId":"12345","expires_in":"42x"})"), -9997},
        {"client token dripping in", AccountStandIn::Endpoint::ClientToken,
         DrippingAnswer(R"({"access_token":"0b7e4c1a-93d2-4f6e-a815-2c9d7f3b6e40","expires_in":7200})", 200), -1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountStandIn account(HttpTestServer::Tls::Trusted);
        account.Script(c.endpoint, c.reply);
        const size_t logged = AppLog().size();
        RunningClient client(InstallClient(account.Url(), "", {{"answerDeadlineMs", 2000}}));
        const std::string failed = "Home panel: login failed (code " + std::to_string(c.code) + "), retry offered.";
        ASSERT_TRUE(WaitFor([&] { return AppLog().find(failed, logged) != std::string::npos; })) << AppLog();
        const std::string log = AppLog().substr(logged);
        EXPECT_EQ(log.find("logged in as"), std::string::npos) << log;
        EXPECT_EQ(log.find("login success"), std::string::npos) << log;
        client.Signal(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return client.Ended(); }));
    }
}

TEST_F(ClientStandIns, QuitWhileTheLoginIsInFlightEndsWithStatusZero) {
    AccountStandIn account(HttpTestServer::Tls::Trusted);
    account.Delay(AccountStandIn::Endpoint::ClientToken, Reply::kForever);
    const std::string program = InstallClient(account.Url(), "");
    // The quit comes as start-up has completed (the login's worker is about to start), once
    // the worker has begun (its first line), and once its first request came.
    const char* const points[] = {"Bootstrap complete.", "]login:[", nullptr};
    for (int run = 0; run < 6; ++run) {
        const char* const point = points[run % 3];
        SCOPED_TRACE(std::string("quit after ") + (point ? point : "the first request") + ", run " +
                     std::to_string(run + 1));
        const size_t asked = account.Requests(AccountStandIn::Endpoint::ClientToken).size();
        const size_t logged = AppLog().size();
        RunningClient client(program);
        if (point) {
            ASSERT_TRUE(WaitFor([&] { return AppLog().find(point, logged) != std::string::npos; })) << AppLog();
        } else {
            ASSERT_TRUE(WaitFor([&] {
                return account.Requests(AccountStandIn::Endpoint::ClientToken).size() > asked;
            }));
        }
        client.Signal(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return client.Ended(); })) << "still running after the quit";
        ASSERT_TRUE(WIFEXITED(client.RawStatus())) << "ended by signal " << WTERMSIG(client.RawStatus());
        EXPECT_EQ(WEXITSTATUS(client.RawStatus()), 0);
        // The quit cancelled the login's requests (also one the worker began right after the
        // cancel) instead of waiting them out.
        EXPECT_EQ(AppLog().find("did not end within", logged), std::string::npos) << AppLog().substr(logged);
    }
}

}  // namespace
