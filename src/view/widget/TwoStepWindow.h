#pragma once

#include <type_traits>
#include <utility>

#include <wx/toplevel.h>

#include "view/widget/Stacking.h"

namespace Veltrano {

// A window of class T built in two steps: the constructor only sets fields and binds
// handlers, and Create(), which takes T's own Create arguments (nullptr, not NULL, for a
// missing parent), makes the native window and then calls the virtual PostCreation().
// A window builds its children by overriding PostCreation(), calling its base's version first,
// and never writes a Create() of its own (wx 3.2's PostCreation() is not virtual: this one hides it).
// A top-level window's shown state follows the toolkit's (FollowToolkitShownState).
template <class T>
class TwoStepWindow : public T {
public:
    using T::T;

    template <typename... Args>
    bool Create(Args&&... args) {
        if (!T::Create(std::forward<Args>(args)...)) {
            return false;
        }
        if constexpr (std::is_base_of<wxTopLevelWindow, T>::value) {
            FollowToolkitShownState(this);
        }
        PostCreation();
        return true;
    }

protected:
    virtual void PostCreation() {}
};

}  // namespace Veltrano
