/*
 * Keeps the one shared chooser function and runs it on a tap, if one is set.
 */
#include "Main/Openings/NewPostOpening.h"

namespace mirel {

NewPostScreens& newPostScreens()
{
    static NewPostScreens screens;
    return screens;
}

void openNewPostChooser(kit::ViewController& host, const NewPostContext& context)
{
    if (auto& open = newPostScreens().chooser)
        open(host, context);
}

} // namespace mirel
