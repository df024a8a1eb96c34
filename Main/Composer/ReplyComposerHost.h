#pragma once

#include "Kit/Core/Json.h"
#include "Main/Composer/SendRun.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class View;
class ViewController;
} // namespace kit

namespace mirel {

// The reply the user has just had accepted, as the screen shows it before the server's copy
// arrives with the next page: the signed-in user's name and avatar (empty when the session holds
// no record), the moment of acceptance and what was sent. The pictures are the uploaded
// pictures' full addresses, in the order the user chose them.
struct ComposerOwnReply {
    std::string name;
    std::string avatar;
    std::int64_t publishTime = 0; // milliseconds since 1970
    std::string content;          // the text sent; empty for a reply of pictures only
    std::vector<std::string> pictures;
};

// How the composer's bar looks and what a send carries.
enum class ReplyComposerForm {
    // One wide field ("发图片"): a reply of pictures only (a picture request).
    PicturesOnly,
    // A text box with a picture button and its count badge, and the send button: text and up
    // to eight pictures.
    TextAndPictures,
    // Two pages side by side on a bar that pages sideways: the picture field ("发表情") and the
    // text box, each peeking in at the edge of the other, where a tap turns to it. The send
    // button shows while the panel is open or the user types.
    PagedPicturesAndText,
};

enum class ReplyContentRule {
    // Pictures go with the text whenever any are chosen (a discussion).
    PicturesWhenChosen,
    // Text or pictures by what the user touched last: the text box sends text alone, the picture
    // panel sends the chosen pictures with any text typed (a duel thread).
    ByLastTouched,
};

// The texts that differ between the screens that host a composer. Each screen keeps the words
// its users have always read. What a failed send says is the send run's (SendFailureTexts); its
// unreadable-picture text is also what a picked picture that cannot be read says.
struct ReplyComposerTexts : SendFailureTexts {
    std::string pictureFieldTitle;               // the picture field with nothing chosen
    std::string hint = "和楼主说点什么吧！";
    std::string success = "回复成功";            // an accepted reply; empty: no message
    std::string successFollowed = "回复成功，并成功关注主题";
    std::string empty = "输入为空";                // a send with nothing to send; empty: nothing is said

    // The duel thread's words, and the discussion page's.
    static ReplyComposerTexts forThread();
    static ReplyComposerTexts forDiscussion();
};

// What a composer needs of the screen it sits at the bottom of. The screen owns the composer
// (ReplyComposer::install, which also puts the bar in place) and answers these; the composer
// holds the screen weakly. The screen's taps and drags that end composing call closeKeyboards().
class ReplyComposerHost {
public:
    virtual ~ReplyComposerHost() = default;

    // The screen whose view the bar and the panel sit in, and which presents the nickname
    // question, the nickname editor and the album picker.
    virtual kit::ViewController& composerScreen() = 0;
    // The thread's theme (followed before a reply), the thread, and the reply answered (0: the
    // thread itself).
    virtual std::int64_t composerThemeId() const = 0;
    // False while the thread's theme is still to come with the screen's first page (a screen
    // opened without it). A send tapped meanwhile waits for it before it follows or replies:
    // the composer asks for it with composerLearnTheme(), and the screen tells the composer how
    // its first page ended (ReplyComposer::themeArrived and themeFailed).
    virtual bool composerThemeKnown() const { return true; }
    // Makes sure a first page is out: one in flight is kept, else (the last one failed) the
    // first page is asked again.
    virtual void composerLearnTheme() {}
    virtual std::int64_t composerTopicId() const = 0;
    virtual std::int64_t composerResponseId() const { return 0; }
    // The reply list directly above the bar: its bottom edge follows the bar's top. None: the
    // composer moves nothing of the screen's own.
    virtual std::shared_ptr<kit::View> composerReplyList() { return nullptr; }
    // A view of the screen's own that covers the bar when it shows (the duel thread's mute
    // banner): the bar goes in under it. None: the bar goes on top of the screen's views.
    virtual std::shared_ptr<kit::View> composerBarCover() { return nullptr; }

    // The reply was accepted: show it at once (the duel thread appends rows, the discussion page
    // puts a floor at the top). The screen's next page replaces it by the server's copy.
    virtual void composerDidPostReply(const ComposerOwnReply& reply) = 0;
    // The server refused the reply (its dictionary). True when the screen answers the refusal
    // itself, as the duel thread opens its privilege window for "not_follow_this_theme"; the
    // composer then shows no message. It can send again with sendAfterFollow().
    virtual bool composerHandlesRefusal(const kit::Json& reply) { return false; }
    // True when a reply refused with "not_follow_this_theme" (the first send, whose nickname
    // question skips the follow) should follow the theme and post again within the same send.
    virtual bool composerFollowsWhenRefusedForNotFollowing() const { return false; }
};

} // namespace mirel
