#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/View.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kit {
class Button;
class Control;
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// The row of four share buttons under a made picture: WeChat chat, WeChat moments, QQ chat and
// Qzone, each with its label. It has no actions of its own; the screen wires the buttons.
class ShareView : public kit::View {
public:
    static constexpr std::int64_t qqzoneTag = 150;
    static constexpr std::int64_t weiChatTag = 151;
    static constexpr std::int64_t qqTag = 152;
    static constexpr std::int64_t friendTag = 153;

    explicit ShareView(const kit::Rect& frame);
    const char* className() const override { return "ShareView"; }

    std::shared_ptr<kit::Button> qqzoneButtonView;
    std::shared_ptr<kit::Label> qqzoneLable;
    std::shared_ptr<kit::Button> weiChatButtonView;
    std::shared_ptr<kit::Label> weiChatLable;
    std::shared_ptr<kit::Button> qqButtonView;
    std::shared_ptr<kit::Label> qqLable;
    std::shared_ptr<kit::Button> friendButtonView;
    std::shared_ptr<kit::Label> friendLable;
};

// The screen after a save: the made picture, a note saying where it was kept, and the share row.
// A share button sends the picture through the share service and logs two usage events.
// "首页" goes back to the root of the stack, the back arrow to the maker.
class SaveAndShareViewController : public kit::ViewController {
public:
    static constexpr const char* savedNote = "已保存到本地相册和我的制作";
    // The note when the album refused the picture: the made list still has it.
    static constexpr const char* savedToMadeListNote = "已保存到我的制作";
    // The note when the made list could not keep the picture: the album has it.
    static constexpr const char* savedToAlbumNote = "已保存到本地相册";

    // The picture view's size in points for a picture of that height over width (the main
    // screen's), and the most pixels a picture is drawn at there (its height fixed, its width
    // following the picture: any width).
    static kit::Size pictureViewSize(float heightAndWidthRatio);
    static kit::Size pictureViewPixels();

    const char* className() const override { return "SaveAndShareViewController"; }

    std::shared_ptr<ShareView> shareView;
    float heightAndWidthRatio = 0;  // picture height / width
    kit::ImagePtr shareImage;       // the made picture (an animation's first frame, as a still)
    // A made animation: shared as the GIF bytes stored under its key, and played in the picture
    // view from its file (the image cache's) at the view's pixel size when one is given.
    bool sharesAnimation = false;
    std::filesystem::path animationFile;
    std::string imageUrlStr;        // sent with the picture-send events
    std::string imageLocalName;     // the made picture's key in the image cache
    std::int64_t templateId = 0;    // sent with the template-share events
    // Whether the album and the made list took the picture; the note says only what is true.
    bool savedToAlbum = true;
    bool savedToMadeList = true;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A share button (by its tag); other tags do nothing.
    void tapClick(kit::Control& sender);
    void backAction();
    void homeButtonClick();
    void clickButton() {}

    // What the screen shows, for tests.
    const std::shared_ptr<kit::ImageView>& pictureView() const { return m_pictureView; }
    const std::shared_ptr<kit::Label>& noteLabel() const { return m_noteLabel; }
    const std::shared_ptr<kit::Label>& sendToLabel() const { return m_sendToLabel; }
    const std::shared_ptr<kit::ImageView>& checkMarkView() const { return m_checkMark; }
    const std::shared_ptr<kit::Button>& homeButton() const { return m_homeButton; }
    const std::shared_ptr<kit::Button>& backButton() const { return m_backButton; }

private:
    void initViews();
    void initNavView();

    std::shared_ptr<kit::ImageView> m_pictureView;
    std::shared_ptr<kit::Label> m_noteLabel;
    std::shared_ptr<kit::Label> m_sendToLabel;
    std::shared_ptr<kit::ImageView> m_checkMark;
    std::shared_ptr<kit::Button> m_homeButton;
    std::shared_ptr<kit::Button> m_backButton;
};

} // namespace mirel
