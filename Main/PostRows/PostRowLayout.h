#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Main/Model/PostListModel.h"

#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// The measures every post list shares with its row (the square's list, the essence list, a
// theme's list), as pure functions of the post, so the list's row height and the cell's layout
// can never disagree.

// The side of a post's square pictures, and of the strip that holds them: (W − 75) / 4.
double postPictureSide(double screenWidth);

// The title as the row draws it: the pinned, essence and kind marks as inline pictures, each
// followed by a space, then the title in bold 17. A kind other than 1 to 3 keeps its mark's room
// without a picture.
kit::AttributedString postTitleText(const PostListModel& post);

// The row's height for a list `listWidth` wide on a screen `screenWidth` wide:
// 17 + title + (8 + 15 with text) + 12 + picture side + 36 + (17 while the row keeps the theme
// link's room). The picture strip counts also for a post without pictures.
double postRowHeight(const PostListModel& post, double listWidth, double screenWidth);

// Whether the post's text counts as present, and the gaps that follow from its theme name.
bool postHasText(const PostListModel& post);
// Whether the row keeps the theme link's room: the theme name is not exactly the empty text (an
// absent name keeps it too).
bool postKeepsThemeRoom(const PostListModel& post);
double postStripGap(const PostListModel& post);  // from the text (or title) bottom to the pictures
double postFooterGap(const PostListModel& post); // from the pictures' bottom to the author line

// pic1 to pic4 in order, empty ones left out.
std::vector<std::string> postPicturePaths(const PostListModel& post);

// The address a post row loads a picture from: the picture host's 300 x 300 copy of a path
// (the path, "@", then kPostPictureSuffix), so a list downloads a fraction of the picture. A
// value that is already a whole address is loaded as it is (see pictureAddress).
inline constexpr const char* kPostPictureSuffix = "1e_300w_300h_1c_0i_1o_100q_1x.jpg";
std::string postPictureAddress(std::string_view pathOrAddress);

} // namespace mirel
