/*
 * Runs a Node child process and talks to it over two pipes: commands go to its standard input as
 * lines, and a reader thread sorts its output lines into a port number, JSON records and
 * unreadable lines. Callers read that state under m_mutex, and m_changed wakes them after each
 * line and once more when the output ends. The other waits are built on WaitFor; Command and
 * PushRemoteCommand send first and then wait for the answering record. Stop ends the child before
 * joining the reader, which leaves its loop only when the output closes.
 */
#include "support/SioPeer.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/PipeStream.h>

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

namespace {

constexpr int PEER_START_TIMEOUT_MS = 10000;
constexpr int COMMAND_TIMEOUT_MS = 5000;
constexpr int EXIT_TIMEOUT_MS = 3000;

std::string PeerDir() {
    return SourceDir() + "/tests/peers";
}

}  // namespace

SioPeer::SioPeer(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        m_tls = m_tls || a == "--tls-cert";
    }
    std::vector<std::string> argv{PeerDir() + "/sio-peer.js"};
    argv.insert(argv.end(), args.begin(), args.end());
    m_process = std::make_unique<Poco::ProcessHandle>(
        Poco::Process::launch("node", argv, PeerDir(), &m_in, &m_out, nullptr));
    m_reader = std::thread([this] { ReadLoop(); });

    // The wait also ends when the child's output closes, so a child that fails at once is reported
    // without using up the bound. The second look at m_port tells that case from a real start.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Node starts in a second on a quiet machine, but in well over ten on a loaded one.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(WaitBoundMs(PEER_START_TIMEOUT_MS)),
                            [this] { return m_port != 0 || m_ended; }) ||
        m_port == 0) {
        // ReadLoop needs m_mutex to finish, so joining it in Stop with the lock held would
        // deadlock. Stop has to be called here because a constructor that throws gets no
        // destructor call, and destroying a joinable std::thread terminates the program.
        lock.unlock();
        Stop();
        throw std::runtime_error(
            "the socket.io test peer did not start (are the npm packages in tests/peers "
            "installed? run scripts/install-deps)");
    }
}

SioPeer::~SioPeer() {
    Stop();
}

// Asks the child to exit, polls for up to EXIT_TIMEOUT_MS, then kills it. Resetting m_process at
// the end makes a later call return at once.
void SioPeer::Stop() {
    if (!m_process) {
        return;
    }
    try {
        Poco::PipeOutputStream out(m_in);
        out << "{\"cmd\":\"exit\"}\n";
        out.flush();
    } catch (...) {
    }
    // Closing the write end gives the child an end of file on its input, a second sign to finish
    // besides the exit line.
    m_in.close(Poco::Pipe::CLOSE_WRITE);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(EXIT_TIMEOUT_MS);
    // tryWait gives -1 while the child runs; another value means it has ended and been collected,
    // so wait is needed only after a kill.
    bool ended = m_process->tryWait() != -1;
    while (!ended && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = m_process->tryWait() != -1;
    }
    if (!ended) {
        Poco::Process::kill(*m_process);
        m_process->wait();
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
    m_process.reset();
}

std::string SioPeer::Url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void SioPeer::ReadLoop() {
    Poco::PipeInputStream in(m_out);
    std::string line;
    while (std::getline(in, line)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (line.rfind("PORT ", 0) == 0) {
            m_port = static_cast<unsigned short>(std::stoi(line.substr(5)));
        } else if (!line.empty()) {
            // Text that is not JSON, or is JSON but not an object (the extract throws), is kept in
            // m_errors, so m_records holds objects only.
            try {
                Poco::JSON::Parser parser;
                m_records.push_back(parser.parse(line).extract<Poco::JSON::Object::Ptr>());
            } catch (const Poco::Exception&) {
                m_errors.push_back(line);
            }
        }
        m_changed.notify_all();
    }
    // Waiters must learn that no more records can come, or they would sit out their whole bound.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

// The number is not part of the text sent: the peer has to count command lines itself, from 0, and
// answer the first with "ok" and seq 0, the second with seq 1. Lines must therefore reach the pipe
// in the order their numbers were taken. Throws when no such answer comes.
void SioPeer::Command(const std::string& json) {
    int seq = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        seq = m_nextSeq++;
    }
    Poco::PipeOutputStream out(m_in);
    out << json << "\n";
    out.flush();
    const Record done = WaitFor(
        [seq](const Record& r) {
            return r->optValue<std::string>("ev", "") == "ok" && r->optValue<int>("seq", -1) == seq;
        },
        COMMAND_TIMEOUT_MS);
    if (!done) {
        throw std::runtime_error("the test peer did not carry out " + json);
    }
}

std::vector<SioPeer::Record> SioPeer::Records() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::vector<SioPeer::Record> SioPeer::Records(const std::string& ev) {
    std::vector<Record> result;
    for (const auto& r : Records()) {
        if (r->optValue<std::string>("ev", "") == ev) {
            result.push_back(r);
        }
    }
    return result;
}

// Looks at the records already there before it waits, so an answer that arrived between sending
// and waiting is not missed. `match` runs with m_mutex held and must not call back into Records or
// another method that locks it. The bound is stretched by WaitBoundMs.
SioPeer::Record SioPeer::WaitFor(const std::function<bool(const Record&)>& match, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Kept across wake-ups so that `match` sees each record once per call; WaitForEvent counts
    // inside its `match` and would count records twice without this.
    size_t checked = 0;
    Record found;
    m_changed.wait_for(lock, std::chrono::milliseconds(WaitBoundMs(timeoutMs)), [&] {
        for (; checked < m_records.size(); ++checked) {
            if (match(m_records[checked])) {
                found = m_records[checked];
                return true;
            }
        }
        // Once the output has ended the wait stops with `found` still null.
        return m_ended;
    });
    return found;
}

// Counts from the first record ever received, not from the time of the call: with n = 2 and
// records "in", "open", "in", the third one is returned, even if it came earlier.
SioPeer::Record SioPeer::WaitForEvent(const std::string& ev, int n, int timeoutMs) {
    int seen = 0;
    return WaitFor([&](const Record& r) { return r->optValue<std::string>("ev", "") == ev && ++seen == n; },
                   timeoutMs);
}

std::vector<std::string> SioPeer::Inbound(const std::string& sid) {
    std::vector<std::string> texts;
    for (const auto& r : Records("in")) {
        if (sid.empty() || r->optValue<std::string>("sid", "") == sid) {
            texts.push_back(r->getValue<std::string>("text"));
        }
    }
    return texts;
}

bool SioPeer::WaitForInbound(const std::string& text, int timeoutMs) {
    return WaitFor(
               [&](const Record& r) {
                   return r->optValue<std::string>("ev", "") == "in" &&
                          r->optValue<std::string>("text", "") == text;
               },
               timeoutMs) != nullptr;
}

bool SioPeer::PushRemoteCommand(const std::string& topic, const std::string& action, const std::string& dataJson,
                                const std::string& from, int timeoutMs) {
    const auto text = [](const Poco::JSON::Object& object) {
        std::ostringstream out;
        object.stringify(out);
        return out.str();
    };
    Poco::JSON::Object fields;
    fields.set("routing-key", topic);
    Poco::JSON::Object::Ptr headers = new Poco::JSON::Object;
    headers->set("from", from);
    Poco::JSON::Object::Ptr properties = new Poco::JSON::Object;
    properties->set("headers", headers);
    Poco::JSON::Object::Ptr body = new Poco::JSON::Object;
    Poco::JSON::Object command;
    command.set("action", action);
    std::string data = text(command);
    // Drops the closing brace and pastes the data in as it stands, so dataJson must be valid JSON:
    // {"action":"open"} with {"a":1} becomes {"action":"open","data":{"a":1}}.
    if (!dataJson.empty()) {
        data = data.substr(0, data.size() - 1) + ",\"data\":" + dataJson + "}";
    }
    body->set("data", data);
    Poco::JSON::Object message;
    message.set("fields", text(fields));
    message.set("properties", properties);
    message.set("body", body);
    // Ties the acknowledgement to this push, since records of earlier pushes stay in the list and
    // are searched too.
    const int id = ++m_pushes;
    Poco::JSON::Object push;
    push.set("cmd", "push");
    push.set("event", topic);
    Poco::JSON::Array::Ptr args = new Poco::JSON::Array;
    args->add(message);
    push.set("args", args);
    push.set("ack", true);
    push.set("id", id);
    Command(text(push));
    // Command has only shown that the peer carried out the push; the client's acknowledgement is a
    // separate record with its own bound.
    return WaitFor(
               [id](const Record& r) {
                   return r->optValue<std::string>("ev", "") == "ack" && r->optValue<int>("id", -1) == id;
               },
               timeoutMs) != nullptr;
}

}  // namespace Test
}  // namespace Veltrano
