/*
 * Keeps one send's state between begin() and end(): a running flag, a counter both advance, the
 * uploads and the wait window. The failureText overloads change nothing; they turn a result into
 * words a caller can hand to end().
 */
#include "Main/Composer/SendRun.h"

#include "Kit/Core/Text.h"
#include "Main/Composer/PostingWaitWindow.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

SendRun::SendRun(SendFailureTexts texts)
    : m_texts(std::move(texts))
{
}

// Defined here because the unique_ptr needs PostingWaitWindow's full type, which the header only
// forward-declares.
SendRun::~SendRun() = default;

std::optional<SendRun::Token> SendRun::begin()
{
    if (m_running)
        return std::nullopt;
    m_running = true;
    // The first send gets 1, its end moves the count to 2, the next send gets 3.
    return ++m_token;
}

void SendRun::showWaitWindow() { waitWindow().show(); }

void SendRun::end(const std::string& message, kit::View* view)
{
    m_uploads.reset();
    if (m_waitWindow)
        m_waitWindow->hide();
    m_running = false;
    ++m_token; // whatever of this send still answers changes nothing
    if (!message.empty() && view)
        UIUtilTool::showHUD(message, 1.0, *view);
}

std::string SendRun::failureText(const ReplyResult& result) const
{
    std::string shown = ReplyReader::failureMessage(result, m_texts.offline, m_texts.serverError);
    // Only a result carrying server words is wrapped: by default "x" shows as "错误：x".
    if (!ReplyReader::serverWords(result).empty())
        shown = kit::format(m_texts.refusalFormat, shown);
    return shown;
}

std::string SendRun::failureText(const PictureUploadBatch::Outcome& outcome) const
{
    if (outcome.unreadable)
        return m_texts.unreadablePicture;
    // An upload reported as a success that names no picture cannot go into the send.
    return outcome.failure ? failureText(*outcome.failure) : m_texts.serverError;
}

PostingWaitWindow& SendRun::waitWindow()
{
    if (!m_waitWindow)
        m_waitWindow = std::make_unique<PostingWaitWindow>();
    return *m_waitWindow;
}

} // namespace mirel
