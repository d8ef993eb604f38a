/*
 * Supplies byte strings for randomised decoding. Seeds builds the starting inputs: valid command
 * envelopes, the bare payloads inside them, and history replies. Mutate takes one such string by
 * value and returns an edited copy, so a seed can be reused for many runs. The random engine
 * belongs to the caller and advances with each draw, so a run is repeated by starting from the
 * same engine state and the same seed order.
 */
#pragma once
// Inputs for the decoders' random runs: valid messages of every handled kind, and edits of them.

#include <random>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "service/whiteboard/WhiteboardMessages.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace WhiteboardTest {

// Every handled envelope and its payload alone, and history replies (one with a picture shape,
// an unknown group and a held command).
inline std::vector<std::string> Seeds() {
    using namespace Veltrano::Whiteboard;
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
        // The bare payload lets edits reach the command decoder directly, without first having to
        // survive the envelope around it.
        seeds.push_back(c.data);
    }
    seeds.push_back(EncodeSyncReply(9, "p", 1, {stroke, stroke}));
    // A reply with a picture shape, an unknown group and a held command.
    namespace pb = com::qorn::selvane::whiteboard::protocol;
    pb::WBSyncData data;
    data.set_maxseq(3);
    data.set_currentpageid("p");
    auto* page = data.add_pages();
    page->set_pageid("p");
    page->set_zoomscale(1);
    auto* shape = page->add_shapelist();
    shape->set_shapeid("pic");
    shape->set_type(pb::Picture);
    shape->set_highlighted(false);
    // Point and size fields are required by the schema, so each one is set even though the values
    // don't matter here.
    shape->mutable_picture()->mutable_origin()->set_x(1);
    shape->mutable_picture()->mutable_origin()->set_y(1);
    shape->mutable_picture()->mutable_origin()->set_pressure(1);
    shape->mutable_picture()->mutable_size()->set_width(1);
    shape->mutable_picture()->mutable_size()->set_height(1);
    auto* held = data.add_cachedcmds();
    held->set_seq(1);
    held->set_commandtype(pb::Pen);
    held->set_subcommandtype(10);
    held->set_commanddata("x");
    // The appended bytes are start-group for field 9, field 1 with value 1, then end-group for
    // field 9.
    seeds.push_back(data.SerializeAsString() + Bytes("4b 08 01 4c"));
    return seeds;
}

// One to four edits: bytes changed, cut, inserted, slices repeated, runs of 0xff.
inline std::string Mutate(std::string bytes, std::mt19937& rng) {
    // The upper bound is inclusive: indexing needs size() - 1, while an insert position may be
    // size() itself. On an empty string size() - 1 would wrap around, hence the empty checks
    // below.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    static const char interesting[] = {'\x00', '\x03', '\x04', '\x0b', '\x0c', '\x7f', '\x80', '\xff',
                                       '\x0d', '\x15', '\x1d', '\x22', '\x2a', '\x08', '\x10', '\x30'};
    const int edits = 1 + static_cast<int>(pick(3));
    for (int i = 0; i < edits; ++i) {
        switch (pick(5)) {
            case 0:
                if (!bytes.empty()) bytes[pick(bytes.size() - 1)] = static_cast<char>(pick(255));
                break;
            case 1:
                if (!bytes.empty()) bytes[pick(bytes.size() - 1)] = interesting[pick(sizeof interesting - 1)];
                break;
            case 2:
                // The new length lies between 0 and the present one, so this step only shortens
                // and may leave later edits an empty string.
                bytes.resize(pick(bytes.size()));
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size())),
                             pick(1) ? interesting[pick(sizeof interesting - 1)] : static_cast<char>(pick(255)));
                break;
            case 4:
                if (!bytes.empty()) {
                    const std::size_t at = pick(bytes.size() - 1);
                    bytes.insert(pick(bytes.size()), bytes.substr(at, pick(12)));
                }
                break;
            default:
                // Each 0xff has the varint continuation bit set, and eleven of them exceed the ten
                // bytes a varint may take.
                bytes.insert(pick(bytes.size()), std::string(pick(11), '\xff'));
                break;
        }
    }
    return bytes;
}

}  // namespace WhiteboardTest
