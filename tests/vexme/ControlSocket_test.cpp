// The control commands, in process and over the private Unix socket.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>

#include "EngineFixture.h"
#include "support/EngineSocket.h"
#include "support/TestEnv.h"

using namespace VexME;
using VexMETest::EngineTest;

using Veltrano::Test::EngineSocket;

// Drives the simulated engine through text commands on a Unix socket and checks both the reply
// text and the client callbacks each command sets off. The tests open the socket either by a
// direct call or through environment variables read when the engine is created. A successful reply
// ends with an "ok" line after any data, and a refused command gets one "error" line. Callbacks
// are awaited through the fixture's recorder, separately from the reply.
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

    {
        EngineSocket control(path);
        ASSERT_TRUE(control.Connected());
        // A space separates arguments, so one inside a name travels as %20: the callback reports
        // "Sim 9", while the member list escapes it again.
        EXPECT_EQ(control.Ask("add sim-9 name=Sim%209 type=5 video=0"), "ok\n");
        EXPECT_TRUE(rec.waitFor("onUserJoin", "sim-9 Sim 9"));
        EXPECT_EQ(control.Ask("audio sim-2 off"), "ok\n");
        EXPECT_TRUE(rec.waitFor("onAudioMute", "sim-2 2 sim-2"));
        std::string members = control.Ask("members");
        EXPECT_NE(members.find("sim-9 name=Sim%209 type=5 audio=1 video=0 role=3 local=0\n"),
                  std::string::npos);
        EXPECT_EQ(members.substr(members.size() - 3), "ok\n");
        // The colour a script looks for on the screen where the engine draws a member.
        char colour[32];
        // %06x keeps leading zeros, so 0x00ff10 reads 00ff10.
        std::snprintf(colour, sizeof colour, "colour %06x\nok\n",
                      static_cast<unsigned>(Sim::patternColour("Sim 9")));
        EXPECT_EQ(control.Ask("pattern Sim%209"), colour);
        EXPECT_EQ(control.Ask("pattern"), "error pattern needs 1 argument(s)\n");
        EXPECT_EQ(control.Ask("frobnicate"), "error unknown command frobnicate (try help)\n");
        EXPECT_EQ(control.Ask("role sim-9"), "error role needs 2 argument(s)\n");
        EXPECT_EQ(control.Ask("script transferHost 99997 0"), "ok\n");
        EXPECT_EQ(control.Ask("dismiss"), "ok\n");
        EXPECT_TRUE(rec.waitFor("onDismiss"));
    }

    Sim::stopControlSocket();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(EngineSocket(path).Connected());
}

TEST_F(EngineTest, ControlSocketRefusesAFolderOthersCanReach) {
    const std::string folder = Veltrano::Test::MakeTempDir("vexme") + "/shared";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The umask can strip bits from mkdir's mode (077 turns 0755 into 0700), which would make the
    // folder private and defeat the test.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string error;
    EXPECT_FALSE(Sim::startControlSocket(folder + "/sim.sock", &error));
    EXPECT_NE(error.find("not private"), std::string::npos) << error;
    // A non-socket file in the way is left alone.
    const std::string mine = Veltrano::Test::MakeTempDir("vexme") + "/own";
    // This folder is private, so the refusal below comes from the file in the way.
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    Veltrano::Test::WriteFile(mine + "/sim.sock", "data");
    EXPECT_FALSE(Sim::startControlSocket(mine + "/sim.sock", &error));
    EXPECT_EQ(Veltrano::Test::ReadFile(mine + "/sim.sock"), "data");
}

// A running client gets its control socket and start-up commands from the environment.
TEST_F(EngineTest, EnvironmentOpensTheSocketAndRunsTheStartupScript) {
    // The fixture's engine has to go first, because the variables take effect in the create()
    // below.
    engine.reset();
    VexMediaEngineI::destroy();
    const std::string folder = Veltrano::Test::MakeTempDir("vexme");
    const std::string script = folder + "/start.txt";
    Veltrano::Test::WriteFile(script, "# set-up\nscript startConference 4003103 0\nsimulated-nonsense\n");
    const std::string path = folder + "/ctl/sim.sock";
    setenv("VEXME_SIM_SOCKET", path.c_str(), 1);
    setenv("VEXME_SIM_SCRIPT", script.c_str(), 1);
    engine = VexMediaEngineI::create();
    // Unset again so that engines created later in this process do not inherit them.
    unsetenv("VEXME_SIM_SOCKET");
    unsetenv("VEXME_SIM_SCRIPT");

    std::promise<int32_t> code;
    engine->getConferenceManager()->startConference(ConferenceSettings{},
                                                    [&](Result r) { code.set_value(r.code); });
    // get() blocks until the callback has run, which keeps its reference to the local promise
    // valid. The code is the one scripted above, so the unknown last line did not undo that
    // command.
    EXPECT_EQ(code.get_future().get(), 4003103);
    EXPECT_EQ(EngineSocket::AskOnce(path, "status"), "meeting=- self=\nok\n");
}
