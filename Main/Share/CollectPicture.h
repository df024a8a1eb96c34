#pragma once

#include "Main/Share/StandardShare.h"
#include "Main/Store/LocalSaveModelPicModel.h"
#include "Main/Store/SQLiteManager.h"

#include <memory>

namespace kit { class View; }

namespace mirel {

// The text a collect of a picture that is a favourite already says (the collect buttons' own).
inline constexpr const char* kAlreadyCollectedText = "已收藏";

// The collect every screen makes of a picture whose key is worked out (a line, a reply row, the
// viewer's page, the wall's panel): the picture goes into the recent list and the favourites
// under `row` (its key and the address it was collected from), and "shandBoxDataUpdateNotifition"
// is posted. When `album` is given, the collect also saves that picture's file to the album, but
// only a collect that made the picture a favourite does: a picture that was one already (the same
// file posted again has a new address, which the line could not know for a favourite) is not
// saved a second time; its new address is kept beside it and "已收藏" shows over `messages`.
// A collect the store could not write still saves, as it asked (the line then reads as not
// collected, and may be tapped again). Main thread.
CollectOutcome collectPicture(const LocalSaveModelPicModel& row, const std::weak_ptr<kit::View>& messages,
    const StandardShare::Picture* album = nullptr);

} // namespace mirel
