// A bounded random run of the decoders over mutated valid messages and plain random bytes: nothing
// may crash, and a refused input must leave the output as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "service/whiteboard/WhiteboardMessages.h"

using namespace Veltrano::Whiteboard;

namespace {

std::vector<std::string> Seeds() {
    const Path stroke{"s", 2, 0xFF, {{1, 2}, {3, 4}}};
    const Command commands[] = {
        EncodePenBegin("p", "s", 2, {1, 2}, 0xFF),
        EncodePenMove("p", "s", {{1, 2}, {3, 4}}),
        EncodePenEnd("p", "s", {1, 2}),
        EncodeEraseBegin("p", "e", {1, 2}, 10, 10),
        EncodeEraseMove("p", "e", {{5, 6}}),
        EncodeEraseEnd("p", "e", {stroke}, {"x"}, {1, 1}),
        EncodePageClear("p"),
    };
    std::vector<std::string> seeds;
    for (const Command& c : commands) {
        seeds.push_back(EncodeEnvelope(1, c));
    }
    seeds.push_back(EncodeSyncReply(9, "p", 1, {stroke, stroke}));
    return seeds;
}

std::string Mutate(std::string bytes, std::mt19937& rng) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    const int edits = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < edits; ++i) {
        switch (pick(4)) {
            case 0:  // flip a byte
                if (!bytes.empty()) bytes[pick(bytes.size() - 1)] = static_cast<char>(pick(255));
                break;
            case 1:  // cut
                bytes.resize(pick(bytes.size()));
                break;
            case 2:  // insert a random byte
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size())),
                             static_cast<char>(pick(255)));
                break;
            case 3:  // duplicate a slice (repeated fields, nested lengths)
                if (!bytes.empty()) {
                    const std::size_t at = pick(bytes.size() - 1);
                    bytes.insert(pick(bytes.size()), bytes.substr(at, pick(8)));
                }
                break;
            default:  // a maximal varint byte run
                bytes.insert(pick(bytes.size()), std::string(pick(11), '\xff'));
                break;
        }
    }
    return bytes;
}

}  // namespace

TEST(WhiteboardDecoder, SurvivesRandomAndMutatedInput) {
    const std::vector<std::string> seeds = Seeds();
    std::mt19937 rng(20240609);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int accepted = 0, iterations = 0;
    for (; iterations < 30000 && std::chrono::steady_clock::now() < deadline; ++iterations) {
        std::string input;
        if (iterations % 4 == 0) {
            input.resize(std::uniform_int_distribution<std::size_t>(0, 64)(rng));
            for (char& c : input) c = static_cast<char>(rng());
        } else {
            input = Mutate(seeds[static_cast<std::size_t>(iterations) % seeds.size()], rng);
        }

        Envelope envelope{-5, CommandType::Select, 77, "old"};
        const DecodeStatus status = DecodeEnvelope(input, envelope);
        if (status != DecodeStatus::Ok) {
            ASSERT_EQ(envelope.seq, -5);
            ASSERT_EQ(envelope.data, "old");
        } else {
            DrawCommand command = PenEnd{"old"};
            if (DecodeCommand(envelope, command) == DecodeStatus::Ok) {
                ++accepted;
            } else {
                ASSERT_EQ(std::get<PenEnd>(command).shapeId, "old");
            }
        }

        // The same bytes straight as a payload of a handled pair, and as a history reply.
        DrawCommand command = PenEnd{"old"};
        const Envelope asPayload{0, iterations % 2 ? CommandType::Pen : CommandType::GestureEraser,
                                 SubCommand::kStart + iterations % 3, input};
        if (DecodeCommand(asPayload, command) != DecodeStatus::Ok) {
            ASSERT_EQ(std::get<PenEnd>(command).shapeId, "old");
        }
        SyncReply reply;
        reply.counter = 123;
        if (DecodeSyncReply(input, reply) != DecodeStatus::Ok) {
            ASSERT_EQ(reply.counter, 123);
            ASSERT_FALSE(reply.hasPage);
        }
    }
    RecordProperty("iterations", iterations);
    RecordProperty("accepted", accepted);
    EXPECT_GT(iterations, 1000);
    EXPECT_GT(accepted, 0) << "the mutations should leave some inputs valid";
}
