// service-standin: every server of the deployment settings on 127.0.0.1, for running the
// client on this machine without the real service. See README ("Running against the
// stand-ins").
//
//   service-standin [--deployment FILE] [--state DIR] [--push-script FILE] [--no-push]
//                   [--free-ports FILE] [--update-package FILE.deb [--update-version V]]
//
// --deployment  the settings whose hosts are served (default: deployment.json beside this program)
// --state       private folder (0700) for the local certificate authority and the push
//               stand-in's control socket (default: $XDG_CACHE_HOME/veltrano-standin,
//               else ~/.cache/veltrano-standin)
// --push-script the push-channel stand-in run with node (default: the source tree's)
// --no-push     no push channel
// --update-package  offer this Debian package as an update of the client (its digest and size
//               in the update information, the file at "/packages/update.deb" of the update host)
// --update-version  the version announced with it (default 99.0.0.0)
// --free-ports  serve on ports from the OS and write to FILE a copy of the deployment settings
//               naming them (for a client copy beside that file; tests on a shared machine)
//
// It prints what it serves, "ready" once every server listens, then one line per request
// answered; it ends on SIGTERM or SIGINT. A port it cannot listen on ends it with exit code 1.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include "services/LocalCa.h"
#include "services/ServiceStandIn.h"
#include "util/Deployment.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

std::mutex g_outMutex;

void Say(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string DefaultStateDir() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') {
        return std::string(cache) + "/veltrano-standin";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/veltrano-standin";
}

// The push-channel stand-in, a child process on node: takes the access token on its
// standard input (never on the command line), reports its port, then logs; it ends when
// its standard input closes.
class PushStandIn {
public:
    PushStandIn(const std::string& script, const std::string& controlSocket, const std::string& token) {
        m_process = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
            "node", {script, "serve", "--control", controlSocket}, &m_in, &m_out, nullptr));
        Poco::PipeOutputStream in(m_in);
        in << token << "\n";
        in.flush();
        m_reader = std::thread([this] { ReadLoop(); });
    }

    ~PushStandIn() { Stop(); }

    pid_t Pid() const { return m_process ? m_process->id() : 0; }

    // The port it listens on; 0 when it did not report one within `seconds`.
    int WaitForPort(int seconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_port != 0 || m_ended; });
        return m_port;
    }

    void Stop() {
        if (!m_process) {
            return;
        }
        m_in.close(Poco::Pipe::CLOSE_WRITE);
        const pid_t pid = m_process->id();
        bool reaped = false;
        for (int i = 0; i < 50 && !reaped; ++i) {
            reaped = ::waitpid(pid, nullptr, WNOHANG) == pid;
            if (!reaped) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        m_process.reset();
    }

private:
    void ReadLoop() {
        Poco::PipeInputStream out(m_out);
        std::string line;
        while (std::getline(out, line)) {
            if (line.compare(0, 5, "PORT ") == 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_port = std::atoi(line.c_str() + 5);
                m_changed.notify_all();
            } else {
                Say("push: " + line);
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    std::unique_ptr<Poco::ProcessHandle> m_process;
    Poco::Pipe m_in;
    Poco::Pipe m_out;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_port = 0;
    bool m_ended = false;
};

// The folder of this program (its deployment settings lie beside it).
std::string ProgramDir() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.empty() ? std::string(".") : exe.substr(0, exe.rfind('/'));
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "service-standin: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string deployment = ProgramDir() + "/deployment.json";
    std::string state = DefaultStateDir();
    std::string pushScript =
        std::string(VELTRANO_SOURCE_DIR_DEFAULT) + "/platform/services/push/push-standin.js";
    bool push = true;
    std::string freePorts;
    std::string updatePackage;
    std::string updateVersion = "99.0.0.0";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--deployment" && hasValue) {
            deployment = argv[++i];
        } else if (arg == "--state" && hasValue) {
            state = argv[++i];
        } else if (arg == "--push-script" && hasValue) {
            pushScript = argv[++i];
        } else if (arg == "--no-push") {
            push = false;
        } else if (arg == "--free-ports" && hasValue) {
            freePorts = argv[++i];
        } else if (arg == "--update-package" && hasValue) {
            updatePackage = argv[++i];
        } else if (arg == "--update-version" && hasValue) {
            updateVersion = argv[++i];
        } else {
            return Fail("unknown option " + arg +
                        " (options: --deployment FILE, --state DIR, --push-script FILE, --no-push,"
                        " --free-ports FILE, --update-package FILE.deb, --update-version V)");
        }
    }

    // SIGINT and SIGTERM are taken by sigwait below; every thread started from here on
    // inherits the mask. A client that hangs up must not end the program.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!Deployment::Load(deployment)) {
        return Fail("cannot use the deployment settings " + deployment + ": " +
                    Deployment::Current()->Error());
    }

    ServiceStandIn::Options options;
    std::string caFile;
    try {
        MakePrivateDir(state);
        LocalCa ca(state + "/ca", "Veltrano Local Stand-in CA", 3650);
        const LocalCa::Pair certificate = ca.ServerCertificate("server", 825);
        caFile = ca.CaFile();
        options.certFile = certificate.certFile;
        options.keyFile = certificate.keyFile;
        if (ca.Created()) {
            Say("made a local certificate authority in " + ca.Dir());
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    options.issued = FreshTokens();
    options.anyPort = !freePorts.empty();
    options.updatePackage = updatePackage;
    options.updateVersion = updateVersion;
    options.log = Say;

    // Every port first: a second stand-in (or another program) on them ends this one
    // before it touches the push stand-in's control socket.
    std::unique_ptr<ServiceStandIn> service;
    try {
        service = std::make_unique<ServiceStandIn>(options);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }

    std::unique_ptr<PushStandIn> pushStandIn;
    const std::string controlSocket = state + "/push.sock";
    int pushPort = 0;
    if (push) {
        if (::access(pushScript.c_str(), R_OK) != 0) {
            return Fail("no push-channel stand-in at " + pushScript + " (or start with --no-push)");
        }
        try {
            pushStandIn =
                std::make_unique<PushStandIn>(pushScript, controlSocket, options.issued.accessToken);
        } catch (const Poco::Exception& e) {
            return Fail("cannot start node: " + e.displayText());
        }
        pushPort = pushStandIn->WaitForPort(30);
        if (pushPort <= 0) {
            service->Stop();
            pushStandIn->Stop();
            return Fail("the push-channel stand-in did not start (is `npm ci` done in its folder?)");
        }
        service->SetPushPort(static_cast<uint16_t>(pushPort));
    }

    if (!freePorts.empty()) {
        std::string error;
        if (!ServiceStandIn::WriteDeploymentWithPorts(deployment, freePorts, service->Ports(), error)) {
            service->Stop();
            if (pushStandIn) {
                pushStandIn->Stop();
            }
            return Fail(error);
        }
        Say("deployment settings with these ports: " + freePorts);
    }
    Say("CA certificate: " + caFile);
    for (const auto& url : service->Urls()) {
        Say("serving " + url);
    }
    Say("avatars: " + service->AvatarsUrl());
    if (push) {
        Say("push channel: 127.0.0.1:" + std::to_string(pushPort) + ", commands on " + controlSocket +
            " (node process " + std::to_string(pushStandIn->Pid()) + ")");
    }
    Say("ready");

    int received = 0;
    sigwait(&stopSignals, &received);
    Say(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
    service->Stop();
    if (pushStandIn) {
        pushStandIn->Stop();
    }
    return 0;
}
