#include "call-dialog/RingTone.h"

#include <gtest/gtest.h>

#include "call-dialog/FakePlayer.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {
namespace {

class RingToneTest : public GuiTest {};

// Where the toolkit cannot play (no OSS device here), a player of the system rings; it
// ends with Stop and with the object, and a player that cannot play ends the ringing
// instead of being restarted for ever.
TEST_F(RingToneTest, PlayerRingsUntilStoppedAndEndsWithTheObject) {
    FakePlayer player;
    pid_t ring = 0;
    {
        RingTone tone("res/call_in.wav");
        ASSERT_TRUE(tone.IsLoaded());
        ASSERT_EQ(tone.Play(), RingTone::Backend::Player);
        ring = tone.RingProcess();
        ASSERT_TRUE(player.WaitForStarts(1));
        EXPECT_EQ(player.File(), wxGetCwd().utf8_string() + "/res/call_in.wav");
        EXPECT_EQ(tone.Play(), RingTone::Backend::Player);  // ringing already: no second player
        PumpFor(200);
        EXPECT_EQ(player.Starts().size(), 1u);
        EXPECT_FALSE(ProcessEnded(player.Starts()[0]));
    }
    EXPECT_TRUE(ProcessEnded(ring));
    EXPECT_TRUE(WaitProcessEnded(player.Starts()[0]));
}

// The ended ring process is reaped while the dialog stays open: no zombie, and the tone knows
// it no longer rings.
TEST_F(RingToneTest, FailingPlayerEndsTheRingProcessWhichIsReaped) {
    FakePlayer player(true);
    LogCapture log;
    RingTone tone("res/call_in.wav", {{"paplay", {}}});
    ASSERT_EQ(tone.Play(), RingTone::Backend::Player);
    const pid_t ring = tone.RingProcess();
    ASSERT_TRUE(player.WaitForStarts(1));
    EXPECT_TRUE(PumpUntil([&] { return kill(ring, 0) != 0 && errno == ESRCH; }, 5000)) << "reaped, not a zombie";
    EXPECT_EQ(tone.RingProcess(), 0);
    EXPECT_EQ(tone.Playing(), RingTone::Backend::None);
    EXPECT_TRUE(log.Contains("ring tone player stopped", wxLOG_Warning));
    EXPECT_EQ(player.Starts().size(), 1u);
    tone.Stop();
}

TEST_F(RingToneTest, MissingFileOrPlayerRingsSilentlyWithAWarning) {
    FakePlayer player;
    {
        LogCapture log;
        RingTone missing("res/no_such_tone.wav");
        EXPECT_FALSE(missing.IsLoaded());
        EXPECT_EQ(missing.Play(), RingTone::Backend::None);
        EXPECT_TRUE(log.Contains("no_such_tone.wav", wxLOG_Warning));
    }
    {
        const std::string text = MakeTempDir() + "/text.wav";
        WriteFile(text, "not a sound");
        RingTone notWav(text);
        EXPECT_FALSE(notWav.IsLoaded());
    }
    {
        LogCapture log;
        RingTone nobody("res/call_in.wav", {{"no-such-player-program", {}}});
        EXPECT_EQ(nobody.Play(), RingTone::Backend::None);
        EXPECT_TRUE(log.Contains("No sound player", wxLOG_Warning));
    }
    EXPECT_TRUE(player.Starts().empty());
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
