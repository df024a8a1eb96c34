#pragma once

#include "Main/Network/PictureUploadBatch.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class View;
} // namespace kit

namespace mirel {

class PostingWaitWindow;

// What a failed send says. Each screen keeps the words its users have always read.
struct SendFailureTexts {
    std::string offline;                            // a transport failure: no reply at all
    std::string serverError;                        // a refusal without a message; an upload that named no picture
    std::string refusalFormat = "错误：%@";          // a refusal with the server's message
    std::string unreadablePicture = "图片读取失败"; // a chosen picture that cannot be read
};

// One send at a time, from the tap to one outcome, behind the wait window: a reply from the
// composer or a new post. begin() starts a send and hands back its token; each of the send's
// callbacks asks isCurrent(token) first, so the late answers of a send that has ended, or been
// superseded, change nothing. end() is every outcome's last step: the uploads are let go (their
// answers then never come), the window hides, the token goes stale and the message is shown.
class SendRun {
public:
    using Token = std::uint64_t;

    explicit SendRun(SendFailureTexts texts);
    ~SendRun();
    SendRun(const SendRun&) = delete;
    SendRun& operator=(const SendRun&) = delete;

    // A new send's token; none while a send is under way, which then goes on unchanged.
    std::optional<Token> begin();
    bool isRunning() const { return m_running; }
    bool isCurrent(Token token) const { return m_running && token == m_token; }

    void showWaitWindow();
    // The send's uploads, kept until the send ends.
    void keepUploads(std::shared_ptr<PictureUploadBatch> uploads) { m_uploads = std::move(uploads); }
    const std::shared_ptr<PictureUploadBatch>& uploads() const { return m_uploads; }
    // Ends the send; a message that is not empty shows over `view` (none: nothing is said).
    void end(const std::string& message, kit::View* view);

    // What a failed request says: `offline` after a transport failure, the server's words (in an
    // envelope, whatever the HTTP status) in the refusal format, else a refusal as too large as
    // such, else `serverError`.
    std::string failureText(const ReplyResult& result) const;
    // What failed uploads say: an unreadable picture, else the failed upload's answer.
    std::string failureText(const PictureUploadBatch::Outcome& outcome) const;
    const SendFailureTexts& texts() const { return m_texts; }

    // Built hidden on first use.
    PostingWaitWindow& waitWindow();

private:
    SendFailureTexts m_texts;
    bool m_running = false;
    Token m_token = 0;
    std::shared_ptr<PictureUploadBatch> m_uploads;
    std::unique_ptr<PostingWaitWindow> m_waitWindow;
};

} // namespace mirel
