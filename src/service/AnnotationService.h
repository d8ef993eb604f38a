#pragma once

namespace Veltrano {
namespace Fenwyr {

// The whiteboard annotation service of a meeting, built over the engine's data
// stream when the meeting panel is made and handed to it by the main frame.
class AnnotationService {
public:
    virtual ~AnnotationService() = default;
};

}  // namespace Fenwyr
}  // namespace Veltrano
