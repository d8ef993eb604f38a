#include "view/MainFrame.h"

namespace Veltrano {
namespace Fenwyr {

void MainFrame::CreateIndex() {}

void MainFrame::Thaw() {
    if (IsIconized()) {
        Iconize(false);
    }
    Show(true);
    Raise();
}

}  // namespace Fenwyr
}  // namespace Veltrano
