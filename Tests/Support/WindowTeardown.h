#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Picker/QPImagePickerController.h"

#include <memory>

namespace mirel::test {

// The end of a test that showed a screen in its own window: the window goes, the shared picker
// and picture cache start afresh, and the work still out on the pool and the main loop is done,
// so nothing of this test lands in the next.
inline void closeWindowAndDrain(std::shared_ptr<kit::Window>& window)
{
    if (window)
        window->setHidden(true);
    window.reset();
    QPImagePickerController::resetSharedForTesting();
    kit::ImageCache::shared().resetForTesting();
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().runPending();
}

} // namespace mirel::test
