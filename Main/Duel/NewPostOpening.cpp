/*
 * Opens the new-post chooser through a replaceable function held in one program-wide
 * NewPostScreens, which starts out calling NewPostChooser::show.
 */
#include "Main/Duel/NewPostOpening.h"

#include "Main/Post/NewPostChooser.h"

namespace mirel {

NewPostScreens NewPostScreens::standard()
{
    NewPostScreens screens;
    screens.chooser = [](kit::ViewController& host, const NewPostContext& context) { NewPostChooser::show(host, context); };
    return screens;
}

NewPostScreens& newPostScreens()
{
    static NewPostScreens screens = NewPostScreens::standard();
    return screens;
}

void openNewPostChooser(kit::ViewController& host, const NewPostContext& context)
{
    // While the function is empty, the request is dropped silently.
    if (auto& open = newPostScreens().chooser)
        open(host, context);
}

} // namespace mirel
