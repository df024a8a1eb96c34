#pragma once

#include "Main/Model/FindThemeModel.h"

namespace mirel {

// The theme row's model: the theme lists hand their rows FindThemeModel objects, which have
// exactly these fields, so the two names are one type.
using ThemeListModel = FindThemeModel;

} // namespace mirel
