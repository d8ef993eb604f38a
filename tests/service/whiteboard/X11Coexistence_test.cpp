// The helper header must compile in a source file that has X11's macros (None, Status, Bool) in
// force, as the annotation service's neighbours do. (GoogleTest itself does not survive them, so
// it comes first.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "service/whiteboard/WhiteboardMessages.h"

TEST(WhiteboardMessages, UsableBesideX11Headers) {
    using namespace Veltrano::Whiteboard;
    Envelope envelope;
    ASSERT_EQ(DecodeEnvelope(EncodeEnvelope(3, EncodePenEnd("p", "s", {1, 2})), envelope), DecodeStatus::Ok);
    EXPECT_EQ(KindOf(envelope), CommandKind::PenEnd);
    EXPECT_EQ(None, 0L);
}
