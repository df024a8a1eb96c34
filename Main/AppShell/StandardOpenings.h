#pragma once

namespace mirel {

// Puts the app's own screens behind every opening seam (Main/Openings): the duel thread and the
// discussion page behind openPost, the theme page, the official post list and the member list
// behind the theme openings, the post-kind chooser behind openNewPostChooser. The seams sit below
// the screens that call them, so until this runs a tap opens nothing; the launch runs it first.
// A seam something already fills (a test's recorder) keeps what it has.
void installStandardOpenings();

} // namespace mirel
