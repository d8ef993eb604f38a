// A bounded random run of the decoders over mutated valid messages and plain random bytes: nothing
// may crash, and a refused input must leave the output as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "MutatedInput.h"
#include "service/whiteboard/WhiteboardMessages.h"

using namespace Veltrano::Whiteboard;

using WhiteboardTest::Mutate;
using WhiteboardTest::Seeds;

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
