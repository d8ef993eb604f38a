#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/thread.h>

#include "support/ConfigFixture.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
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
namespace {

// A thread the toolkit starts, running `body`.
class ToolkitThread : public wxThread {
public:
    explicit ToolkitThread(std::function<void()> body)
        : wxThread(wxTHREAD_JOINABLE), m_body(std::move(body)) {}

private:
    ExitCode Entry() override {
        m_body();
        return nullptr;
    }
    std::function<void()> m_body;
};

std::string KeyName(int writer, int key) {
    return "key_" + std::to_string(writer) + "_" + std::to_string(key);
}

}  // namespace

// Writers on threads the toolkit started (each with a ConfigFile of its own, beside the
// settings thread) and on threads it did not (through the settings thread), all at once:
// the process-wide lock loses no key.
TEST_F(ConfigFile_, ConcurrentWritersLoseNoKey) {
    constexpr int kThreads = 6;
    constexpr int kKeysPerThread = 25;
    std::vector<std::unique_ptr<ToolkitThread>> toolkitThreads;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
        if (t % 2 == 0) {
            toolkitThreads.push_back(std::make_unique<ToolkitThread>([t] {
                for (int k = 0; k < kKeysPerThread; ++k) {
                    ConfigFile config;
                    config.Write(KeyName(t, k), static_cast<long>(k));
                }
            }));
            ASSERT_EQ(toolkitThreads.back()->Run(), wxTHREAD_NO_ERROR);
        } else {
            threads.emplace_back([t, &refused] {
                for (int k = 0; k < kKeysPerThread; ++k) {
                    const bool ran = ConfigFile::Use(
                        [t, k](ConfigFile& config) { config.Write(KeyName(t, k), static_cast<long>(k)); });
                    refused += ran ? 0 : 1;
                }
            });
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto& thread : toolkitThreads) {
        thread->Wait();
    }
    EXPECT_EQ(refused, 0);
    ConfigFile config;
    int found = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysPerThread; ++k) {
            found += config.ReadLong(KeyName(t, k), -1) == k ? 1 : 0;
        }
    }
    EXPECT_EQ(found, kThreads * kKeysPerThread);
}

// (The test program also fails when a ConfigFile is made on a thread the toolkit did not
// start: wx's configuration logs through the toolkit.)
TEST_F(ConfigFile_, UseRunsOnAToolkitThreadOnlyAndInlineOnTheGuiThread) {
    {
        ConfigFile config;
        config.Write(ConfigAttr::SERVER_TYPE, 4L);
    }
    struct Seen {
        bool ran = false;
        bool onMain = false;
        bool onToolkitThread = false;
        wxThreadIdType thread = 0;
        long read = -1;
    };
    const auto block = [](Seen& seen) {
        return [&seen](ConfigFile& config) {
            seen.ran = true;
            seen.onMain = wxThread::IsMain();
            seen.onToolkitThread = wxThread::This() != nullptr;
            seen.thread = wxThread::GetCurrentId();
            seen.read = config.ReadLong(ConfigAttr::SERVER_TYPE, -1);
            config.Write(ConfigAttr::OTA_INTERVAL, seen.onMain ? 1L : 2L);
        };
    };

    Seen gui;
    EXPECT_TRUE(ConfigFile::Use(block(gui)));
    EXPECT_TRUE(gui.onMain) << "the GUI thread's block went through the hand-over";
    EXPECT_EQ(gui.read, 4);
    EXPECT_EQ(ConfigFile().ReadLong(ConfigAttr::OTA_INTERVAL, -1), 1);

    Seen worker;
    wxThreadIdType workerId = 0;
    bool workerRan = false;
    std::thread([&] {
        workerId = wxThread::GetCurrentId();
        workerRan = ConfigFile::Use(block(worker));
    }).join();
    EXPECT_TRUE(workerRan);
    ASSERT_TRUE(worker.ran);
    EXPECT_FALSE(worker.onMain);
    EXPECT_TRUE(worker.onToolkitThread) << "the block ran on a thread the toolkit did not start";
    EXPECT_NE(worker.thread, workerId);
    EXPECT_EQ(worker.read, 4);
    EXPECT_EQ(ConfigFile().ReadLong(ConfigAttr::OTA_INTERVAL, -1), 2);

    // A block that throws: the worker gets the exception, and the next block runs.
    bool thrown = false;
    std::thread([&thrown] {
        try {
            ConfigFile::Use([](ConfigFile&) { throw std::runtime_error("from the block"); });
        } catch (const std::runtime_error& e) {
            thrown = std::string(e.what()) == "from the block";
        }
    }).join();
    EXPECT_TRUE(thrown);
    bool ranAfter = false;
    std::thread([&ranAfter] { ranAfter = ConfigFile::Use([](ConfigFile&) {}); }).join();
    EXPECT_TRUE(ranAfter);
}

// Once the settings thread has ended (the program is on its way out), a worker's block is
// not run and nothing is written; one line says so. The GUI thread's blocks still run.
TEST_F(ConfigFile_, AfterTheSettingsThreadEndedAWorkersBlockIsRefused) {
    {
        ConfigFile config;
        config.Write(ConfigAttr::MEETING_STATUS, 1L);
    }
    const std::string before = ConfigText();
    Veltrano::Test::LogCapture log;
    ConfigFile::EndSettingsThread();
    EXPECT_FALSE(ConfigFile::SettingsThreadRuns());
    int ranBlocks = 0;
    bool results[2] = {true, true};
    std::thread([&] {
        for (bool& result : results) {
            result = ConfigFile::Use([&ranBlocks](ConfigFile& config) {
                ++ranBlocks;
                config.Write(ConfigAttr::MEETING_STATUS, 2L);
            });
        }
    }).join();
    const bool guiRan =
        ConfigFile::Use([](ConfigFile& config) { config.ReadLong(ConfigAttr::MEETING_STATUS, 0); });
    ConfigFile::StartSettingsThread();
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(ranBlocks, 0);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_TRUE(guiRan);
    size_t lines = 0;
    for (const auto& line : log.Lines()) {
        lines += line.text.find("the program is ending") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u) << log.All();

    // Started again, it takes blocks again.
    bool ran = false;
    std::thread([&ran] {
        ran = ConfigFile::Use([](ConfigFile& config) { config.Write(ConfigAttr::MEETING_STATUS, 3L); });
    }).join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ConfigFile().ReadLong(ConfigAttr::MEETING_STATUS, -1), 3);
}

// Lines that wx's parser cannot read cleanly (it asserts or logs with mismatched
// arguments), an oversized file and one that is no regular file: the file is moved aside,
// a line names both files, and the operation starts from the entries that were sound in
// it (from the defaults for what is no regular file).
TEST_F(ConfigFile_, RefusedFilesAreMovedAsideAndTheirSoundEntriesKept) {
    const std::string backup = std::string(ConfigFile::BackupPath().utf8_str());
    const std::string kept = "MeetingStatus=2\nServerMode=1\n";
    struct Case {
        const char* name;
        std::string text;  // empty: a symbolic link to /dev/zero
        wxLogLevel level;
        long status;       // MeetingStatus read
        bool selfActive;   // video_options/self_active read
        std::string after; // the file after a write of ServerMode
    } cases[] = {
        {"empty key", "MeetingStatus=2\n=x\n", wxLOG_Warning, 2, false, kept},
        {"text after a quoted value", "MeetingStatus=2\nPriServerAddress=\"x\"y\n", wxLOG_Warning, 2, false, kept},
        {"repeated group", "[video_options]\nself_active=1\n[video_options]\nself_active=0\n", wxLOG_Warning, 0,
         true, "ServerMode=1\n[video_options]\nself_active=1\n"},
        {"group header without end", "MeetingStatus=2\n[video_options\nself_active=1\n", wxLOG_Warning, 2, false,
         kept},
        {"NUL byte", std::string("MeetingStatus=2\nSN=a\0b\n", 24), wxLOG_Warning, 2, false, kept},
        {"too large", "MeetingStatus=2\n" + std::string(ConfigFile::kMaxBytes, '#') + "\n", wxLOG_Error, 2, false,
         kept},
        {"not a regular file", "", wxLOG_Error, 0, false, "ServerMode=1\n"},
    };
    for (const auto& c : cases) {
        std::remove(backup.c_str());
        std::remove(ConfigPath().c_str());
        if (c.text.empty()) {
            ASSERT_EQ(::symlink("/dev/zero", ConfigPath().c_str()), 0);
        } else {
            SetConfigText(c.text);
            ASSERT_EQ(::chmod(ConfigPath().c_str(), 0644), 0);  // as an older version left it
        }
        Veltrano::Test::LogCapture log;
        {
            ConfigFile config;
            EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), c.status) << c.name;
            EXPECT_EQ(config->ReadBool(ConfigKey::SELF_ACTIVE, false), c.selfActive) << c.name;
            config.Write(ConfigAttr::SERVER_MODE, 1L);
        }
        const std::vector<Veltrano::Test::LogCapture::Line> lines = log.Lines();
        bool named = false;
        for (const auto& line : lines) {
            named = named || (line.level == c.level && line.text.find(ConfigPath()) != std::string::npos &&
                              line.text.find(backup) != std::string::npos);
        }
        EXPECT_TRUE(named) << c.name << ": " << log.All();
        struct stat st {};
        EXPECT_EQ(::lstat(backup.c_str(), &st), 0) << c.name << ": the refused file is kept";
        if (!c.text.empty()) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name << ": kept readable by its owner only";
            EXPECT_EQ(Veltrano::Test::ReadFile(backup), c.text) << c.name;
        }
        EXPECT_EQ(ConfigText(), c.after) << c.name;
    }
}

// A file refused for an overlong value (what an earlier version wrote from a server's answer)
// keeps every other setting, and from then on the file is read without a refusal.
TEST_F(ConfigFile_, AnOverlongValueCostsOnlyItself) {
    SetConfigText("ServerMode=1\nPriServerAddress=https://pri.lan\ncamera=Sim Camera B\norg=" +
                  std::string(100000, 'x') + "\nSN=SN-1\n[video_options]\nvideo_mirror=0\n");
    {
        Veltrano::Test::LogCapture log;
        ConfigFile config;
        EXPECT_TRUE(log.Contains("refused", wxLOG_Error)) << log.All();
        EXPECT_EQ(config.ReadLong(ConfigAttr::SERVER_MODE, 0), 1);
    }
    Veltrano::Test::LogCapture log;
    ConfigFile restarted;
    EXPECT_EQ(restarted.ReadLong(ConfigAttr::SERVER_MODE, 0), 1);
    EXPECT_EQ(restarted.ReadString(ConfigAttr::PRI_SERVER_ADDR), "https://pri.lan");
    EXPECT_EQ(restarted->Read("camera", wxString()), "Sim Camera B");
    EXPECT_EQ(restarted.ReadUtf8(ConfigKey::SN), "SN-1");
    EXPECT_EQ(restarted.ReadUtf8(ConfigKey::ORG), "");
    EXPECT_FALSE(restarted->ReadBool(ConfigKey::VIDEO_MIRROR, true));
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

// The client never writes what its own reader would refuse: a value over its bound (in
// UTF-8 bytes) is not stored and the key keeps its old value; a write-back that would
// make the file too large does not happen and the file keeps its content.
TEST_F(ConfigFile_, NothingIsWrittenThatTheReaderWouldRefuse) {
    const std::string longest(ConfigFile::kMaxValueBytes, 'a');
    std::string overlong;
    while (overlong.size() + 2 <= ConfigFile::kMaxValueBytes) {
        overlong += "\xc3\xa6";  // æ: fewer characters than the bound, more bytes
    }
    overlong += "\xc3\xa6";
    {
        ConfigFile config;
        config.WriteUtf8(ConfigKey::ORG, "Old Org");
        config.Write(ConfigAttr::PRI_SERVER_ADDR, std::string("https://pri.lan"));
    }
    {
        Veltrano::Test::LogCapture log;
        ConfigFile config;
        EXPECT_FALSE(config.WriteUtf8(ConfigKey::ORG, overlong));
        EXPECT_FALSE(config.Write(ConfigAttr::PRI_SERVER_ADDR, std::string(ConfigFile::kMaxValueBytes + 1, 'u')));
        EXPECT_FALSE(config->Write("camera", wxString(ConfigFile::kMaxValueBytes + 1, 'c')));
        EXPECT_TRUE(config.WriteUtf8(ConfigKey::SN, longest));
        EXPECT_TRUE(log.Contains("org is not stored", wxLOG_Warning)) << log.All();
        EXPECT_EQ(log.All().find(overlong), std::string::npos) << "the value is not logged";
    }
    {
        ConfigFile config;
        EXPECT_EQ(config.ReadUtf8(ConfigKey::ORG), "Old Org");
        EXPECT_EQ(config.ReadString(ConfigAttr::PRI_SERVER_ADDR), "https://pri.lan");
        EXPECT_FALSE(config->HasEntry("camera"));
        EXPECT_EQ(config.ReadUtf8(ConfigKey::SN), longest);
    }

    // Many keys each within the bound, together more than the file may hold.
    const std::string before = ConfigText();
    {
        Veltrano::Test::LogCapture log;
        ConfigFile config;
        for (size_t i = 0; i * ConfigFile::kMaxValueBytes <= ConfigFile::kMaxBytes; ++i) {
            config->Write(wxString::Format("key%zu", i), wxString(longest));
        }
        EXPECT_FALSE(config->Flush());
        EXPECT_TRUE(log.Contains("is not written", wxLOG_Error)) << log.All();
    }
    EXPECT_EQ(ConfigText(), before);
}

// A refused file that cannot be moved aside is not read by wx either: its sound entries
// are, and a write-back replaces it.
TEST_F(ConfigFile_, RefusedFileThatCannotBeMovedIsNotReadButItsSoundEntriesAre) {
    const std::string backup = std::string(ConfigFile::BackupPath().utf8_str());
    ASSERT_EQ(::mkdir(backup.c_str(), 0700), 0);
    Veltrano::Test::WriteFile(backup + "/occupied", "");  // renaming onto it fails
    SetConfigText("MeetingStatus=2\n=x\n");
    Veltrano::Test::LogCapture log;
    {
        ConfigFile config;
        EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), 2);
        config.Write(ConfigAttr::SERVER_MODE, 1L);
    }
    EXPECT_TRUE(log.Contains("cannot be moved to " + backup, wxLOG_Error)) << log.All();
    EXPECT_EQ(ConfigText(), "MeetingStatus=2\nServerMode=1\n");
    std::remove((backup + "/occupied").c_str());
    ::rmdir(backup.c_str());
}

// What wx itself writes, and hand-written forms it reads cleanly, are not refused.
TEST_F(ConfigFile_, AcceptsEveryFormWxReadsCleanly) {
    SetConfigText(
        "; comment\n  # comment\n\nMeetingStatus = 2\r\nPriServerAddress=\"  x \\\"q\\\" \"\n"
        "org=a\\\\\n[video_options] ; note\nself_active=1\n");
    Veltrano::Test::LogCapture log;
    ConfigFile config;
    EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), 2);
    EXPECT_EQ(config.ReadString(ConfigAttr::PRI_SERVER_ADDR), "  x \"q\" ");
    EXPECT_EQ(config.ReadUtf8(ConfigKey::ORG), "a\\");
    EXPECT_TRUE(config->ReadBool(ConfigKey::SELF_ACTIVE, false));
    EXPECT_TRUE(log.Lines().empty()) << log.All();
    struct stat st {};
    EXPECT_NE(::stat(std::string(ConfigFile::BackupPath().utf8_str()).c_str(), &st), 0);
}

// Opening never changes the mode of anything but our own regular file, and the
// written file is 0600 from its creation on, whatever the old file's mode was.
TEST_F(ConfigFile_, WritesANewPrivateFileAndLeavesOtherModesAlone) {
    const std::string target = Veltrano::Test::MakeTempDir("conf-target") + "/shared.conf";
    Veltrano::Test::WriteFile(target, "MeetingStatus=1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), ConfigPath().c_str()), 0);
    {
        ConfigFile config;
        EXPECT_EQ(config.ReadLong(ConfigAttr::MEETING_STATUS, 0), 1);
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "reading changes no mode through a link";
    ASSERT_EQ(::lstat(ConfigPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "reading writes nothing";

    // Our own regular file left open to others is tightened when it is opened.
    std::remove(ConfigPath().c_str());
    SetConfigText("MeetingStatus=1\n");
    ASSERT_EQ(::chmod(ConfigPath().c_str(), 0644), 0);
    { ConfigFile config; }
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A world-writable file is replaced by a file made 0600 from the start: the only
    // mode change is the old file's, before the new content arrives (which is never
    // readable by others in between).
    std::remove(ConfigPath().c_str());
    SetConfigText("MeetingStatus=1\n");
    ASSERT_EQ(::chmod(ConfigPath().c_str(), 0666), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Veltrano::Test::HomeDir().c_str(), IN_ATTRIB | IN_MOVED_TO), 0);
    {
        ConfigFile config;
        config.Write(ConfigAttr::MEETING_STATUS, 2L);
    }
    // Mode changes after the new content is in place, or of any other file (the new
    // one before it replaces the old one).
    std::vector<std::string> lateModeChanges;
    bool replaced = false;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const std::string name = event->len ? event->name : "";
            if ((event->mask & IN_ATTRIB) && (replaced || name != ".VeltranoMeeting.conf")) {
                lateModeChanges.push_back(name);
            }
            replaced = replaced || ((event->mask & IN_MOVED_TO) && name == ".VeltranoMeeting.conf");
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(lateModeChanges, std::vector<std::string>{});
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ConfigText().find("MeetingStatus=2"), std::string::npos);
}
