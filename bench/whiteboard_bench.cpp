// Whiteboard decoding: the strict decode helpers against protobuf's ParseFromString into a
// message object that is reused from call to call (the fastest plain use of the generated
// classes), on the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "service/whiteboard/WhiteboardMessages.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace pb = com::qorn::selvane::whiteboard::protocol;
using namespace Veltrano::Whiteboard;

namespace {

std::vector<Point> Wiggle(int count, int seed) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({100 + (i * 7 + seed) % 1800, 80 + (i * 13 + seed * 3) % 1000});
    }
    return points;
}

std::vector<Path> Strokes(int strokes, int points) {
    std::vector<Path> paths;
    for (int i = 0; i < strokes; ++i) {
        paths.push_back(Path{"stroke-" + std::to_string(i), 4, 0x3366CCu, Wiggle(points, i)});
    }
    return paths;
}

// A pen step as it travels while someone draws: two points in an envelope (50 bytes).
const std::string& Stroke() {
    static const std::string bytes = EncodeEnvelope(4711, EncodePenMove("page-1", "s-17", Wiggle(2, 1)));
    return bytes;
}
// The history reply of a page drawn with long strokes: 64 KB, nearly all points.
const std::string& Page() {
    static const std::string bytes = EncodeSyncReply(900, "page-1", 1.0f, Strokes(16, 240));
    return bytes;
}
// The history reply of a page of many short strokes: ids and colours weigh more.
const std::string& Sync() {
    static const std::string bytes = EncodeSyncReply(900, "page-1", 1.0f, Strokes(400, 8));
    return bytes;
}
// At the limits: a whole message of the longest strokes allowed.
const std::string& AtLimits() {
    static const std::string bytes = [] {
        std::vector<Path> paths(kMaxMessageBytes / (kMaxPointsPerStroke * 17),
                                Path{"long", 4, 0x3366CCu, Wiggle(kMaxPointsPerStroke, 0)});
        return EncodeSyncReply(900, "page-1", 1.0f, paths);
    }();
    return bytes;
}
// At the limits the other way: as many shapes as allowed, one point each, in one erasure.
const std::string& ManyShapes() {
    static const std::string bytes =
        EncodeEraseEnd("page-1", "e", Strokes(kMaxShapesPerCommand, 1), {}, {1, 1}).data;
    return bytes;
}

void Label(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// ---- the helpers ----

void BM_Helpers_Stroke(benchmark::State& state) {
    Envelope envelope;
    DrawCommand command;
    for (auto _ : state) {
        if (DecodeEnvelope(Stroke(), envelope) != DecodeStatus::Ok || DecodeCommand(envelope, command) != DecodeStatus::Ok) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(command);
    }
    Label(state, Stroke());
}

template <const std::string& (*Bytes)()>
void BM_Helpers_Reply(benchmark::State& state) {
    SyncReply reply;
    for (auto _ : state) {
        if (DecodeSyncReply(Bytes(), reply) != DecodeStatus::Ok) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(reply);
    }
    Label(state, Bytes());
}

void BM_Helpers_ManyShapes(benchmark::State& state) {
    const Envelope envelope{1, CommandType::GestureEraser, SubCommand::kEnd, ManyShapes()};
    DrawCommand command;
    for (auto _ : state) {
        if (DecodeCommand(envelope, command) != DecodeStatus::Ok) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(command);
    }
    Label(state, ManyShapes());
}

// ---- protobuf into reused objects ----

void BM_Protobuf_Stroke(benchmark::State& state) {
    pb::WBCommand envelope;
    pb::WBPenProcessingCmd command;
    for (auto _ : state) {
        if (!envelope.ParseFromString(Stroke()) || !command.ParseFromString(envelope.commanddata())) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(command);
    }
    Label(state, Stroke());
}

template <const std::string& (*Bytes)()>
void BM_Protobuf_Reply(benchmark::State& state) {
    pb::WBSyncData reply;
    for (auto _ : state) {
        if (!reply.ParseFromString(Bytes())) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(reply);
    }
    Label(state, Bytes());
}

void BM_Protobuf_ManyShapes(benchmark::State& state) {
    pb::WBGestureEraserEndCmd command;
    for (auto _ : state) {
        if (!command.ParseFromString(ManyShapes())) {
            state.SkipWithError("refused");
        }
        benchmark::DoNotOptimize(command);
    }
    Label(state, ManyShapes());
}

}  // namespace

BENCHMARK(BM_Helpers_Stroke);
BENCHMARK(BM_Protobuf_Stroke);
BENCHMARK_TEMPLATE(BM_Helpers_Reply, Page)->Name("BM_Helpers_Page");
BENCHMARK_TEMPLATE(BM_Protobuf_Reply, Page)->Name("BM_Protobuf_Page");
BENCHMARK_TEMPLATE(BM_Helpers_Reply, Sync)->Name("BM_Helpers_Sync");
BENCHMARK_TEMPLATE(BM_Protobuf_Reply, Sync)->Name("BM_Protobuf_Sync");
BENCHMARK_TEMPLATE(BM_Helpers_Reply, AtLimits)->Name("BM_Helpers_LimitPoints")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Protobuf_Reply, AtLimits)->Name("BM_Protobuf_LimitPoints")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Helpers_ManyShapes)->Name("BM_Helpers_LimitShapes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Protobuf_ManyShapes)->Name("BM_Protobuf_LimitShapes")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
