// libFuzzer entry for the whiteboard decoders (built with -DVELTRANO_FUZZ=ON under clang).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/whiteboard/WhiteboardMessages.h"

using namespace Veltrano::Whiteboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Envelope envelope;
    DrawCommand command;
    if (DecodeEnvelope(bytes, envelope) == DecodeStatus::Ok) {
        DecodeCommand(envelope, command);
    }
    SyncReply reply;
    DecodeSyncReply(bytes, reply);

    // The same bytes as the payload of every handled pair: first byte picks the pair.
    if (size > 0) {
        static const std::pair<CommandType, int32_t> pairs[] = {
            {CommandType::Pen, SubCommand::kStart},
            {CommandType::Pen, SubCommand::kProcessing},
            {CommandType::Pen, SubCommand::kEnd},
            {CommandType::GestureEraser, SubCommand::kStart},
            {CommandType::GestureEraser, SubCommand::kProcessing},
            {CommandType::GestureEraser, SubCommand::kEnd},
            {CommandType::Page, SubCommand::kClearPage},
        };
        const auto& pair = pairs[data[0] % (sizeof pairs / sizeof pairs[0])];
        DecodeCommand(Envelope{0, pair.first, pair.second, std::string(bytes.substr(1))}, command);
    }
    return 0;
}
