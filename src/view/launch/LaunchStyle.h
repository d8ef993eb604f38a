#pragma once

// The launch screen's fonts come from the style tables; DesignFont (Style.h) gives the few
// sizes the tables do not carry.
#include "view/widget/Style.h"
