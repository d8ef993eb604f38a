// Push-channel packet reading: a received frame's text to the event name and the argument values
// that the listeners receive, as the connection reads it (Engine.IO type, socket.io packet,
// arguments). scripts/bench runs Node's socket.io-parser on the same frames beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>

#include "frames.h"
#include "socketio/SIOParser.h"

namespace {

void ReadFrame(benchmark::State& state, const std::string& frame) {
    const SIOParser parser;
    // As a connection keeps them from event to event: the buffers are the last frame's.
    SIOEventArgs args;
    const auto read = [&] {
        int control = -1;
        std::string_view payload;
        parser.separateDataControl(frame.data(), static_cast<int>(frame.size()), control, payload);
        SIOEventInfo info;
        parser.getEventInfo(info, payload);
        parser.extractReceiveJson(info.data, info.eventName, args);
        return control == 4 && info.type == 2 && args.size() == 1;
    };
    read();
    for (auto _ : state) {
        if (!read()) {
            state.SkipWithError("frame not read");
        }
        benchmark::DoNotOptimize(args);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    state.counters["bytes"] = static_cast<double>(frame.size());
}

}  // namespace

int main(int argc, char** argv) {
    // --print-frames: the frames as JSON lines, for the Node side of the comparison.
    if (argc > 1 && std::strcmp(argv[1], "--print-frames") == 0) {
        for (const auto& [name, frame] : Bench::Frames()) {
            std::cout << "{\"name\":" << Bench::Quoted(name) << ",\"frame\":" << Bench::Quoted(frame) << "}\n";
        }
        return 0;
    }
    for (const auto& [name, frame] : Bench::Frames()) {
        benchmark::RegisterBenchmark(("BM_Reader/" + name).c_str(), ReadFrame, frame);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
