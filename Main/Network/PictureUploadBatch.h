#pragma once

#include "Kit/Core/Once.h"
#include "Main/Network/PostbbsModel.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// Pictures uploaded side by side to the storage host, their stored addresses handed back in the
// order the pictures were given, whatever order the uploads answer in. Replies and new posts
// both post through it.
//
// The batch ends exactly once: with every address, or at the first failure (a refused upload,
// a transport error, or an upload reported as a success whose reply lacks the address asked
// for). Answers that come after the end change nothing. The owner keeps the batch; a batch that
// is dropped (its screen went, its send was superseded) ends with nothing at all, so no late
// answer reaches a screen that is gone.
class PictureUploadBatch : public std::enable_shared_from_this<PictureUploadBatch> {
public:
    // Starts one upload and hands its answer to the block.
    using StartUpload = std::function<void(PostbbsModel::Block)>;

    // Makes one picture's upload bytes; runs on the worker pool. An error when the picture
    // cannot be read.
    using Prepare = std::function<std::expected<std::string, std::string>()>;

    struct Outcome {
        bool ok = false;
        // Every picture's address in the given order (ok only).
        std::vector<std::string> addresses;
        // What the failed upload answered; nothing for a success that named no address.
        std::optional<ReplyResult> failure;
        // A picture could not be read, so nothing of it was sent.
        bool unreadable = false;
    };
    using Done = kit::OnceCallback<void(Outcome)>;

    // Sends every upload at once. `addressKey` is the reply key that names the stored picture
    // ("full_url" for a reply, "file_path" for a new post). `eachAnswer` runs after every
    // accepted upload before the last (owners restart their deadlines with it). With no uploads
    // the batch ends with success on the next turn of the main loop.
    static std::shared_ptr<PictureUploadBatch> start(std::vector<StartUpload> uploads, std::string addressKey, Done done,
        std::function<void()> eachAnswer = {});

    // Prepares the pictures one after the other on the worker pool and sends each as soon as
    // it is ready, while the next one is prepared: a batch of large photos holds one decoded
    // picture at a time, and the main thread only hands the bytes over. At most
    // `preparedAtOnce` pictures are being prepared or sent and not yet answered: the next is
    // prepared when an answer makes room, so twenty camera photos are not all held (each as
    // its bytes and its request body) while the first are still going out. A picture that cannot
    // be prepared ends the batch (unreadable); the others' answers then change nothing.
    static constexpr std::size_t preparedAtOnce = 3;
    static std::shared_ptr<PictureUploadBatch> startPrepared(std::vector<Prepare> prepares, std::string addressKey, Done done,
        std::function<void()> eachAnswer = {});

    // The addresses as the requests carry them: joined by "," without spaces.
    static std::string joined(const std::vector<std::string>& addresses);

    std::size_t count() const { return m_addresses.size(); }
    std::size_t answered() const { return m_answered; }
    bool hasEnded() const { return !m_done; }

    PictureUploadBatch(std::string addressKey, Done done, std::function<void()> eachAnswer, std::size_t count);

private:
    void answer(std::size_t position, bool ok, const ReplyResult& result);
    void end(Outcome outcome);
    void prepareNext(std::size_t position);
    // Starts preparing the next picture when none is being prepared and there is room.
    void prepareMore();

    std::string m_addressKey;
    Done m_done;
    std::function<void()> m_eachAnswer;
    std::vector<std::optional<std::string>> m_addresses;
    std::size_t m_answered = 0;
    std::vector<Prepare> m_prepares;
    std::size_t m_nextPrepare = 0; // the next picture to prepare
    std::size_t m_unanswered = 0;  // prepared or being prepared, and not answered
    bool m_preparing = false;      // one picture is prepared at a time
};

} // namespace mirel
