// The generated message classes against the wire contract that other clients rely on.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "HexBytes.h"
#include "service/whiteboard/WhiteboardSDK.pb.h"

namespace pb = com::qorn::selvane::whiteboard::protocol;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using WhiteboardTest::Bytes;
using WhiteboardTest::Hex;

namespace {

// "name=number label type[=default]" for each field, joined by "; ".
std::string Signature(const Descriptor* d) {
    std::string out;
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        // The message and enum descriptors are null for fields of other kinds, so a scalar falls
        // through to its protobuf type name, such as "bytes" or "uint32".
        std::string type = f->message_type() ? f->message_type()->name()
                           : f->enum_type()  ? f->enum_type()->name()
                                             : f->type_name();
        const char* label = f->is_required() ? "req" : f->is_repeated() ? "rep" : "opt";
        out += (i ? "; " : "") + f->name() + "=" + std::to_string(f->number()) + " " + label + " " + type;
        // True only where the schema declares a default. That is why "x=1 req float=0" and
        // "penSize=1 opt float" differ, although both read as 0 when unset.
        if (f->has_default_value()) {
            char def[32];
            switch (f->cpp_type()) {
                case FieldDescriptor::CPPTYPE_FLOAT:
                    // %g drops trailing zeros, so a default of 1.0 appears as "1" in the expected
                    // text.
                    std::snprintf(def, sizeof def, "%g", f->default_value_float());
                    break;
                case FieldDescriptor::CPPTYPE_UINT32:
                    std::snprintf(def, sizeof def, "%u", f->default_value_uint32());
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    std::snprintf(def, sizeof def, "%s", f->default_value_bool() ? "true" : "false");
                    break;
                default:
                    // A default of another type shows as "?", which makes the comparison fail
                    // until the type is handled here.
                    std::snprintf(def, sizeof def, "?");
                    break;
            }
            out += std::string("=") + def;
        }
    }
    return out;
}

// Many commands share these three fields. Those with more append their own part to this text, so a
// change here alters the expectation for all of them.
const std::string kPointsFrom3 = "pageId=1 req string; shapeId=2 req string; points=3 rep WBPoint";

}  // namespace

TEST(WhiteboardSchema, DeclaresEveryMessageFieldAndEnumAsTheWireFormatFixes) {
    // Any generated message leads to the descriptor of its whole schema file, from which the rest
    // is read.
    const auto* file = pb::WBCommand::descriptor()->file();
    EXPECT_EQ(file->name(), "WhiteboardSDK.proto");
    EXPECT_EQ(file->package(), "com.qorn.selvane.whiteboard.protocol");
    EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);

    // The rows stand in the order of declaration, because the loop pairs them with the descriptors
    // by index. A message inserted in the middle therefore needs its row at the same place.
    const std::pair<const char*, std::string> messages[] = {
        {"WBCommand",
         "seq=1 req int32; commandType=2 req WBCommandType; subCommandType=3 req int32; "
         "commandData=4 req bytes; version=5 opt uint32=1"},
        {"WBPoint", "x=1 req float=0; y=2 req float=0; pressure=3 req float=1"},
        {"WBSize", "width=1 req float=0; height=2 req float=0"},
        {"WBTransform",
         "a=1 req float=1; b=2 req float=0; c=3 req float=0; d=4 req float=1; tx=5 req float=0; "
         "ty=6 req float=0"},
        {"WBShapePath", "penSize=1 opt float; color=2 opt string; points=3 rep WBPoint"},
        {"WBShapePicture", "origin=1 opt WBPoint; size=2 opt WBSize; url=3 opt string"},
        {"WBShapeInfo",
         "shapeId=1 req string; type=2 req WBShapeType; highlighted=3 req bool=false; "
         "path=4 opt WBShapePath; picture=5 opt WBShapePicture"},
        {"WBPageInfo", "pageId=1 req string; zoomScale=2 req float=1; shapeList=3 rep WBShapeInfo"},
        {"WBPenStartCmd",
         "pageId=1 req string; shapeId=2 req string; penSize=3 req float; color=4 req string; "
         "points=5 rep WBPoint; penType=6 req WBPenType"},
        {"WBPenProcessingCmd", kPointsFrom3},
        {"WBPenEndCmd", kPointsFrom3},
        {"WBPointEraserStartCmd", kPointsFrom3},
        {"WBPointEraserProcessingCmd", kPointsFrom3},
        {"WBPointEraserEndCmd", kPointsFrom3 + "; delShapeIds=4 rep string"},
        {"WBGestureEraserStartCmd", kPointsFrom3 + "; size=4 req WBSize"},
        {"WBGestureEraserProcessingCmd", kPointsFrom3},
        {"WBGestureEraserEndCmd", kPointsFrom3 + "; addShapes=4 rep WBShapeInfo; delShapeIds=5 rep string"},
        {"WBSelectStartCmd", kPointsFrom3},
        {"WBSelectProcessingCmd", kPointsFrom3},
        {"WBSelectEndCmd", kPointsFrom3 + "; selectShapeIds=4 rep string"},
        {"WBTransformStartCmd", "pageId=1 req string; shapeIds=2 rep string; transform=3 opt WBTransform"},
        {"WBTransformProcessingCmd",
         "pageId=1 req string; shapeIds=2 rep string; transform=3 req WBTransform"},
        {"WBTransformEndCmd", "pageId=1 req string; shapeIds=2 rep string; transform=3 req WBTransform"},
        {"WBAddPageCmd", "page=1 req WBPageInfo; goToPageId=2 opt string"},
        {"WBDelPageCmd", "pageId=1 req string; goToPageId=2 opt string"},
        {"WBSeekPageCmd", "pageId=1 req string"},
        {"WBClearPageCmd", "pageId=1 req string"},
        {"WBCompoundCmd",
         "pageId=1 req string; addShapes=2 rep WBShapeInfo; updateShapes=3 rep WBShapeInfo; "
         "delShapeIds=4 rep string"},
        {"WBSyncData",
         "maxSeq=1 req uint32; pages=2 rep WBPageInfo; currentPageId=3 req string; "
         "cachedCmds=4 rep WBCommand"},
    };
    // Must stop the test on a mismatch: the loop uses this number as its bound both for the table
    // and for the descriptors.
    ASSERT_EQ(file->message_type_count(), 29);
    for (int i = 0; i < 29; ++i) {
        const Descriptor* d = file->message_type(i);
        EXPECT_EQ(d->name(), messages[i].first) << "message index " << i;
        EXPECT_EQ(Signature(d), messages[i].second) << d->name();
        // The counts can't be negative, so 0 means that the message declares no nested type, enum
        // or oneof. Signature wouldn't show any of these by itself.
        EXPECT_EQ(d->nested_type_count() + d->enum_type_count() + d->oneof_decl_count(), 0) << d->name();
    }

    // Names and numbers are both compared, in declaration order. The first value matters beyond
    // its number, since proto2 uses it as the default of an enum field that declares none.
    const std::pair<const char*, const char*> enums[] = {
        {"WBCommandType", "Pen=1 PointEraser=2 GestureEraser=3 Select=4 Transform=5 Page=6 Compound=7"},
        {"WBSubCommandType", "None=0 Start=10 Processing=11 End=12"},
        {"WBSubPageCommandType", "AddPage=100 DelPage=101 SeekPage=102 ClearPage=103"},
        {"WBShapeType", "Path=1 Picture=2"},
        {"WBPenType", "Pencil=1 Pressure=2"},
    };
    ASSERT_EQ(file->enum_type_count(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto* e = file->enum_type(i);
        std::string values;
        for (int v = 0; v < e->value_count(); ++v) {
            // Builds text such as "Path=1 Picture=2", with a space before each value but the
            // first.
            values += (v ? " " : "") + e->value(v)->name() + "=" + std::to_string(e->value(v)->number());
        }
        EXPECT_EQ(e->name(), enums[i].first);
        EXPECT_EQ(values, enums[i].second) << e->name();
    }
}

namespace {

// Sets every field of a message (two elements per repeated field, sub-messages recursively) to a
// value that differs per field, so that a mixed-up number or type shows in the round trip.
void FillAll(Message& msg, int salt) {
    // Reflection lets one function fill each message type, so a field added to the schema is
    // covered without a change here, provided its type has a case below.
    const auto* refl = msg.GetReflection();
    const Descriptor* d = msg.GetDescriptor();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        const int n = f->is_repeated() ? 2 : 1;
        for (int k = 0; k < n; ++k) {
            // Combines depth, field number and element index. In a top-level message with salt 1,
            // field 3 gets 130, and a second element would get 131. The same field one level down
            // gets 230.
            const int v = salt * 100 + f->number() * 10 + k;
            switch (f->cpp_type()) {
                case FieldDescriptor::CPPTYPE_INT32:
                    // Negative numbers exercise the sign extension of int32 fields. The
                    // conditional picks the call because reflection has separate functions for
                    // adding to a list and setting a single field.
                    f->is_repeated() ? refl->AddInt32(&msg, f, -v) : refl->SetInt32(&msg, f, -v);
                    break;
                case FieldDescriptor::CPPTYPE_UINT32:
                    f->is_repeated() ? refl->AddUInt32(&msg, f, v) : refl->SetUInt32(&msg, f, v);
                    break;
                case FieldDescriptor::CPPTYPE_FLOAT:
                    // The half is exact in a float and would be lost if the field were handled as
                    // an integer.
                    f->is_repeated() ? refl->AddFloat(&msg, f, v + 0.5f) : refl->SetFloat(&msg, f, v + 0.5f);
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    f->is_repeated() ? refl->AddBool(&msg, f, true) : refl->SetBool(&msg, f, true);
                    // True, because writing the declared default of false would not show whether
                    // the value had travelled.
                    break;
                case FieldDescriptor::CPPTYPE_ENUM: {
                    // Takes the last declared value, since the first is what an unset enum field
                    // reads as.
                    const auto* e = f->enum_type()->value(f->enum_type()->value_count() - 1);
                    f->is_repeated() ? refl->AddEnum(&msg, f, e) : refl->SetEnum(&msg, f, e);
                    break;
                }
                // This C++ type covers both string and bytes fields, so commandData is filled here
                // too.
                case FieldDescriptor::CPPTYPE_STRING: {
                    const std::string s = f->name() + "-" + std::to_string(v);
                    f->is_repeated() ? refl->AddString(&msg, f, s) : refl->SetString(&msg, f, s);
                    break;
                }
                case FieldDescriptor::CPPTYPE_MESSAGE:
                    // Fills the new sub-message in place, as the parent owns it. The recursion
                    // ends because no message of this schema contains itself, directly or through
                    // others.
                    FillAll(f->is_repeated() ? *refl->AddMessage(&msg, f) : *refl->MutableMessage(&msg, f),
                            salt + 1);
                    break;
                default:
                    // FAIL returns from the current call only, which is why this function has to
                    // return void.
                    FAIL() << "unexpected field type in " << f->full_name();
            }
        }
    }
}

}  // namespace

TEST(WhiteboardSchema, EveryMessageRoundTripsWithAllItsFields) {
    const auto* file = pb::WBCommand::descriptor()->file();
    auto* factory = google::protobuf::MessageFactory::generated_factory();
    for (int i = 0; i < file->message_type_count(); ++i) {
        const Descriptor* d = file->message_type(i);
        // The prototype is shared and owned by the factory. New() makes an empty message of the
        // same type that the caller must free.
        std::unique_ptr<Message> original(factory->GetPrototype(d)->New());
        FillAll(*original, 1);
        // Checks required fields at every depth, so it confirms that FillAll reached them all
        // before the bytes are compared.
        ASSERT_TRUE(original->IsInitialized()) << d->name();
        const std::string bytes = original->SerializeAsString();

        // A fresh message, so nothing of the original can hide a field that was lost.
        std::unique_ptr<Message> decoded(original->New());
        ASSERT_TRUE(decoded->ParseFromString(bytes)) << d->name();
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*original, *decoded)) << d->name();
        // A field that the parser doesn't recognise is kept as unknown instead of causing an
        // error, so a successful parse alone would not prove that each one was understood.
        EXPECT_TRUE(decoded->GetReflection()->GetUnknownFields(*decoded).empty()) << d->name();
        // Writing again must give the same bytes, so neither the order nor the form of the fields
        // may change on the way.
        EXPECT_EQ(decoded->SerializeAsString(), bytes) << d->name();
    }
}

TEST(WhiteboardSchema, GoldenBytesDecodeAndEncodeAlike) {
    // A clear-page command for page "abc" with sequence number 5.
    const std::string clearPage = Bytes("08 05 10 06 18 67 22 05 0a 03 61 62 63");
    pb::WBCommand cmd;
    ASSERT_TRUE(cmd.ParseFromString(clearPage));
    EXPECT_EQ(cmd.seq(), 5);
    EXPECT_EQ(cmd.commandtype(), pb::Page);
    EXPECT_EQ(cmd.subcommandtype(), pb::ClearPage);
    // The absent field still reads as its declared default of 1 on the next line. Presence and
    // value have to be checked apart.
    EXPECT_FALSE(cmd.has_version());
    EXPECT_EQ(cmd.version(), 1u);
    pb::WBClearPageCmd page;
    // commandData is an opaque byte field to the envelope, so the inner message needs a parse of
    // its own.
    ASSERT_TRUE(page.ParseFromString(cmd.commanddata()));
    EXPECT_EQ(page.pageid(), "abc");
    EXPECT_EQ(Hex(cmd.SerializeAsString()), Hex(clearPage)) << "no version added on re-encoding";

    // 0d, 15 and 1d are the tags of fields 1, 2 and 3 as 32-bit values. The floats follow with the
    // least significant byte first, so 00 00 80 3f is 1.0.
    const std::string point = Bytes("0d 00 00 80 3f 15 00 00 00 40 1d 00 00 80 3f");
    pb::WBPoint p;
    ASSERT_TRUE(p.ParseFromString(point));
    EXPECT_EQ(p.x(), 1.0f);
    EXPECT_EQ(p.y(), 2.0f);
    EXPECT_EQ(p.pressure(), 1.0f);
    EXPECT_EQ(Hex(p.SerializeAsString()), Hex(point));

    // seq -1 takes a ten-byte varint.
    cmd.set_seq(-1);
    const std::string negative = cmd.SerializeAsString();
    // A negative int32 is extended to 64 bits before encoding, and 64 bits at seven per byte need
    // ten bytes. With the tag in front that makes the eleven bytes compared here.
    EXPECT_EQ(Hex(negative.substr(0, 11)), "08 ff ff ff ff ff ff ff ff ff 01");
    pb::WBCommand back;
    ASSERT_TRUE(back.ParseFromString(negative));
    EXPECT_EQ(back.seq(), -1);

    // Fields in descending order decode alike and are written back ascending.
    const std::string descending = Bytes("22 05 0a 03 61 62 63 18 67 10 06 08 05");
    // ParseFromString clears the message first, so the -1 from before can't leak into this result.
    ASSERT_TRUE(back.ParseFromString(descending));
    EXPECT_EQ(Hex(back.SerializeAsString()), Hex(clearPage));
}

TEST(WhiteboardSchema, UnknownAndRepeatedFieldsDecodeAsTheProtocolSays) {
    // Unknown field 9 survives and follows pageId when written again.
    pb::WBClearPageCmd page;
    // 48 is the tag of field 9 as a varint, and 07 is its value.
    ASSERT_TRUE(page.ParseFromString(Bytes("48 07 0a 03 61 62 63")));
    EXPECT_EQ(Hex(page.SerializeAsString()), "0a 03 61 62 63 48 07");

    // A repeated singular field keeps its last value.
    ASSERT_TRUE(page.ParseFromString(Bytes("0a 01 78 0a 01 79")));
    // The input holds the field twice, first as "x" and then as "y". The unknown field from the
    // parse before has been cleared too.
    EXPECT_EQ(page.pageid(), "y");

    // An empty input has nothing set, which the required pageId rejects.
    EXPECT_FALSE(page.ParseFromString(""));

    // commandType outside 1..7: rejected strictly; held as unknown field 2 and written back.
    for (const char* type : {"00", "08"}) {
        // 00 and 08 are the nearest values on either side of the valid range.
        const std::string bytes = Bytes(std::string("08 05 10 ") + type + " 18 67 22 00");
        pb::WBCommand cmd;
        EXPECT_FALSE(cmd.ParseFromString(bytes)) << type;
        // The partial parse skips the check for required fields, which is the only reason the
        // strict one refuses these bytes. This makes the state after parsing visible.
        ASSERT_TRUE(cmd.ParsePartialFromString(bytes)) << type;
        EXPECT_FALSE(cmd.has_commandtype());
        // The pair with tag 10 moves from second place to the end, because unknown fields are
        // written after the known ones.
        EXPECT_EQ(Hex(cmd.SerializePartialAsString()),
                  Hex(Bytes(std::string("08 05 18 67 22 00 10 ") + type)));
    }

    // subCommandType takes any 32-bit number.
    pb::WBCommand cmd;
    ASSERT_TRUE(cmd.ParseFromString(Bytes("08 01 10 01 18 ff ff ff ff 07 22 00")));
    // The field is declared as int32 and not as an enum, so numbers that no step enum lists are
    // kept as they are instead of becoming unknown fields.
    EXPECT_EQ(cmd.subcommandtype(), 0x7fffffff);
}

TEST(WhiteboardSchema, StrictDecodingNeedsEveryRequiredFieldAtAnyDepth) {
    using Build = std::function<std::string()>;
    // Sets all three required fields, so that a case which clears the pressure afterwards has
    // exactly one gap.
    auto point = [](pb::WBPoint* p) {
        p->set_x(1);
        p->set_y(2);
        p->set_pressure(1);
    };
    // Returns a new, complete message by value, so each case can alter its own copy without
    // affecting the others.
    auto penStart = [&] {
        pb::WBPenStartCmd m;
        m.set_pageid("p");
        m.set_shapeid("s");
        m.set_pensize(3);
        m.set_color("#ff");
        point(m.add_points());
        m.set_pentype(pb::Pencil);
        return m;
    };
    // Builds a complete shape including a path with one point. This gives the cases below two
    // depths at which to remove a required field.
    auto shape = [&](pb::WBShapeInfo* s) {
        s->set_shapeid("a");
        s->set_type(pb::Path);
        s->set_highlighted(false);
        point(s->mutable_path()->add_points());
    };
    // type is a reference to the default instance, which lives as long as the program and serves
    // only to create an empty message of the right class. The builders capture the helpers above
    // by reference, so they may only run while this test's scope lasts.
    struct Case {
        const char* what;
        const Message& type;
        Build bytes;
        bool complete;
    } cases[] = {
        {"pen start complete", pb::WBPenStartCmd::default_instance(),
         [&] { return penStart().SerializeAsString(); }, true},
        {"pen start without color", pb::WBPenStartCmd::default_instance(),
         [&] {
             auto m = penStart();
             m.clear_color();
             // The partial serializer writes whatever is set, which is needed wherever a case
             // leaves out a required field.
             return m.SerializePartialAsString();
         },
         false},
        {"pen start without penSize", pb::WBPenStartCmd::default_instance(),
         [&] {
             auto m = penStart();
             m.clear_pensize();
             return m.SerializePartialAsString();
         },
         false},
        {"pen start without penType", pb::WBPenStartCmd::default_instance(),
         [&] {
             auto m = penStart();
             m.clear_pentype();
             return m.SerializePartialAsString();
         },
         false},
        {"pen start with penType 3", pb::WBPenStartCmd::default_instance(),
         [&] {
             auto m = penStart();
             m.clear_pentype();
             // 30 03 is added as raw bytes because 3 is no value of the enum. The parser sets it
             // aside as unknown, so the required penType counts as missing.
             return m.SerializePartialAsString() + Bytes("30 03");
         },
         false},
        {"pen start whose point lacks pressure", pb::WBPenStartCmd::default_instance(),
         [&] {
             auto m = penStart();
             // The pen start's own fields are all present. It is refused because the check goes
             // down into its points.
             m.mutable_points(0)->clear_pressure();
             return m.SerializePartialAsString();
         },
         false},
        {"eraser start without size", pb::WBGestureEraserStartCmd::default_instance(),
         [] {
             pb::WBGestureEraserStartCmd m;
             m.set_pageid("p");
             m.set_shapeid("s");
             return m.SerializePartialAsString();
         },
         false},
        {"eraser start whose size lacks height", pb::WBGestureEraserStartCmd::default_instance(),
         [] {
             pb::WBGestureEraserStartCmd m;
             m.set_pageid("p");
             m.set_shapeid("s");
             // The size itself is present here, unlike in the case before, and only its height is
             // missing.
             m.mutable_size()->set_width(4);
             return m.SerializePartialAsString();
         },
         false},
        {"eraser end whose shape lacks highlighted", pb::WBGestureEraserEndCmd::default_instance(),
         [&] {
             pb::WBGestureEraserEndCmd m;
             m.set_pageid("p");
             m.set_shapeid("s");
             shape(m.add_addshapes());
             // highlighted declares a default of false, but a default doesn't satisfy a required
             // field: it has to be on the wire.
             m.mutable_addshapes(0)->clear_highlighted();
             return m.SerializePartialAsString();
         },
         false},
        {"transform start without transform", pb::WBTransformStartCmd::default_instance(),
         [] {
             pb::WBTransformStartCmd m;
             m.set_pageid("p");
             // transform is optional in the start command, so the message is complete and the
             // strict serializer can be used. The processing and end commands require it, and with
             // the same content they are refused.
             return m.SerializeAsString();
         },
         true},
        {"transform processing without transform", pb::WBTransformProcessingCmd::default_instance(),
         [] {
             pb::WBTransformProcessingCmd m;
             m.set_pageid("p");
             return m.SerializePartialAsString();
         },
         false},
        {"transform end without transform", pb::WBTransformEndCmd::default_instance(),
         [] {
             pb::WBTransformEndCmd m;
             m.set_pageid("p");
             return m.SerializePartialAsString();
         },
         false},
        {"empty shape path", pb::WBShapePath::default_instance(), [] { return std::string(); }, true},
        {"shape with type 3", pb::WBShapeInfo::default_instance(),
         [] { return Bytes("0a 01 61 10 03 18 00"); }, false},
        {"sync reply with a point lacking pressure deep inside", pb::WBSyncData::default_instance(),
         [&] {
             pb::WBSyncData m;
             m.set_maxseq(1);
             m.set_currentpageid("p");
             auto* page = m.add_pages();
             page->set_pageid("p");
             page->set_zoomscale(1);
             shape(page->add_shapelist());
             // The gap lies four levels down: page, shape, path and point. One incomplete point is
             // enough to refuse the whole reply.
             page->mutable_shapelist(0)->mutable_path()->mutable_points(0)->clear_pressure();
             return m.SerializePartialAsString();
         },
         false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Message> msg(c.type.New());
        // The bytes are built only now, one case at a time, and parsed into a new message of the
        // case's type. The result is false for broken bytes as well as for missing required
        // fields, and the inputs here are all well formed, so it tells about completeness alone.
        EXPECT_EQ(msg->ParseFromString(c.bytes()), c.complete) << c.what;
    }
}
