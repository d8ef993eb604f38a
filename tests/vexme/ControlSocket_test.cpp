// The control commands, in process and over the private Unix socket.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>

#include "EngineFixture.h"
#include "support/TestEnv.h"

using namespace VexME;
using VexMETest::EngineTest;

namespace {

// Sends one line and reads the reply up to its final "ok"/"error" line.
std::string Ask(int fd, const std::string& line) {
    std::string out = line + "\n";
    EXPECT_EQ(write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    std::string reply;
    char buf[512];
    for (int i = 0; i < 200; ++i) {
        size_t start = reply.rfind('\n', reply.size() >= 2 ? reply.size() - 2 : 0);
        std::string last = reply.substr(start == std::string::npos ? 0 : start + 1);
        if (!reply.empty() && reply.back() == '\n' &&
            (last.rfind("ok", 0) == 0 || last.rfind("error", 0) == 0))
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
}

int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

}  // namespace

TEST_F(EngineTest, ControlSocketDrivesTheMeetingFromAPrivateFolder) {
    Start();
    const std::string folder = Veltrano::Test::MakeTempDir("vexme") + "/control";
    const std::string path = folder + "/sim.sock";
    std::string error;
    ASSERT_TRUE(Sim::startControlSocket(path, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int fd = Connect(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, "add sim-9 name=Sim%209 type=5 video=0"), "ok\n");
    EXPECT_TRUE(rec.waitFor("onUserJoin", "sim-9 Sim 9"));
    EXPECT_EQ(Ask(fd, "audio sim-2 off"), "ok\n");
    EXPECT_TRUE(rec.waitFor("onAudioMute", "sim-2 2 sim-2"));
    std::string members = Ask(fd, "members");
    EXPECT_NE(members.find("sim-9 name=Sim%209 type=5 audio=1 video=0 role=3 local=0\n"), std::string::npos);
    EXPECT_EQ(members.substr(members.size() - 3), "ok\n");
    // The colour a script looks for on the screen where the engine draws a member.
    char colour[32];
    std::snprintf(colour, sizeof colour, "colour %06x\nok\n", static_cast<unsigned>(Sim::patternColour("Sim 9")));
    EXPECT_EQ(Ask(fd, "pattern Sim%209"), colour);
    EXPECT_EQ(Ask(fd, "pattern"), "error pattern needs 1 argument(s)\n");
    EXPECT_EQ(Ask(fd, "frobnicate"), "error unknown command frobnicate (try help)\n");
    EXPECT_EQ(Ask(fd, "role sim-9"), "error role needs 2 argument(s)\n");
    EXPECT_EQ(Ask(fd, "script transferHost 99997 0"), "ok\n");
    EXPECT_EQ(Ask(fd, "dismiss"), "ok\n");
    EXPECT_TRUE(rec.waitFor("onDismiss"));
    close(fd);

    Sim::stopControlSocket();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(Connect(path), -1);
}

TEST_F(EngineTest, ControlSocketRefusesAFolderOthersCanReach) {
    const std::string folder = Veltrano::Test::MakeTempDir("vexme") + "/shared";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string error;
    EXPECT_FALSE(Sim::startControlSocket(folder + "/sim.sock", &error));
    EXPECT_NE(error.find("not private"), std::string::npos) << error;
    // A non-socket file in the way is left alone.
    const std::string mine = Veltrano::Test::MakeTempDir("vexme") + "/own";
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    Veltrano::Test::WriteFile(mine + "/sim.sock", "data");
    EXPECT_FALSE(Sim::startControlSocket(mine + "/sim.sock", &error));
    EXPECT_EQ(Veltrano::Test::ReadFile(mine + "/sim.sock"), "data");
}

// A running client gets its control socket and start-up commands from the environment.
TEST_F(EngineTest, EnvironmentOpensTheSocketAndRunsTheStartupScript) {
    engine.reset();
    VexMediaEngineI::destroy();
    const std::string folder = Veltrano::Test::MakeTempDir("vexme");
    const std::string script = folder + "/start.txt";
    Veltrano::Test::WriteFile(script, "# set-up\nscript startConference 4003103 0\nsimulated-nonsense\n");
    const std::string path = folder + "/ctl/sim.sock";
    setenv("VEXME_SIM_SOCKET", path.c_str(), 1);
    setenv("VEXME_SIM_SCRIPT", script.c_str(), 1);
    engine = VexMediaEngineI::create();
    unsetenv("VEXME_SIM_SOCKET");
    unsetenv("VEXME_SIM_SCRIPT");

    std::promise<int32_t> code;
    engine->getConferenceManager()->startConference(ConferenceSettings{},
                                                    [&](Result r) { code.set_value(r.code); });
    EXPECT_EQ(code.get_future().get(), 4003103);
    int fd = Connect(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, "status"), "meeting=- self=\nok\n");
    close(fd);
}
