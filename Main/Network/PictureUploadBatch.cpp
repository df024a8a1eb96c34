/*
 * Uploads a set of pictures and reports once, with the addresses in the pictures' order or with
 * the first failure. Uploads either start together or, in the prepared form, are read one at a
 * time off the main thread while a limit holds back further reads. Pending work refers to the
 * batch weakly, so whoever started it must hold the returned pointer; letting it go abandons the
 * outcome.
 */
#include "Main/Network/PictureUploadBatch.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

PictureUploadBatch::PictureUploadBatch(std::string addressKey, Done done, std::function<void()> eachAnswer, std::size_t count)
    : m_addressKey(std::move(addressKey))
    , m_done(std::move(done))
    , m_eachAnswer(std::move(eachAnswer))
    , m_addresses(count)
{
}

std::shared_ptr<PictureUploadBatch> PictureUploadBatch::start(std::vector<StartUpload> uploads, std::string addressKey, Done done,
    std::function<void()> eachAnswer)
{
    auto batch = std::make_shared<PictureUploadBatch>(std::move(addressKey), std::move(done), std::move(eachAnswer), uploads.size());
    std::weak_ptr<PictureUploadBatch> weak = batch;
    if (uploads.empty()) {
        // Even with nothing to upload the outcome comes later, so the caller has the returned
        // pointer before its callback runs.
        kit::dispatchMainAsync([weak] {
            if (auto self = weak.lock(); self && !self->hasEnded())
                self->end(Outcome {true, {}, std::nullopt});
        });
        return batch;
    }
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        // The number of places was fixed at construction, so an upload that answers during this
        // loop cannot complete the batch early.
        uploads[i](kit::bindWeak(weak, &PictureUploadBatch::answer, i));
    }
    return batch;
}

std::shared_ptr<PictureUploadBatch> PictureUploadBatch::startPrepared(std::vector<Prepare> prepares, std::string addressKey, Done done,
    std::function<void()> eachAnswer)
{
    // Without this the batch would never end, as no answer would arrive to finish it.
    if (prepares.empty())
        return start({}, std::move(addressKey), std::move(done), std::move(eachAnswer));
    auto batch = std::make_shared<PictureUploadBatch>(std::move(addressKey), std::move(done), std::move(eachAnswer), prepares.size());
    batch->m_prepares = std::move(prepares);
    batch->prepareMore();
    return batch;
}

// One read runs at a time, and no more than preparedAtOnce pictures are read or awaiting an
// answer. Were the limit 2, the third of three pictures would wait until one of the first two is
// answered.
void PictureUploadBatch::prepareMore()
{
    if (m_preparing || hasEnded() || m_nextPrepare >= m_prepares.size() || m_unanswered >= preparedAtOnce)
        return;
    m_preparing = true;
    ++m_unanswered;
    prepareNext(m_nextPrepare++);
}

void PictureUploadBatch::prepareNext(std::size_t position)
{
    if (hasEnded() || position >= m_prepares.size())
        return;
    std::weak_ptr<PictureUploadBatch> weak = shared_from_this();
    // The preparation is moved out of its place, so a position can be run only once; m_nextPrepare
    // only moves forward.
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [weak, position, prepare = std::move(m_prepares[position])]() mutable {
        if (weak.expired())
            return; // the batch was dropped: nothing more is read
        auto bytes = prepare();
        prepare = nullptr; // what it read goes here, not on the main thread
        kit::dispatchMainAsync([weak, position, bytes = std::move(bytes)]() mutable {
            auto self = weak.lock();
            if (!self || self->hasEnded())
                return;
            self->m_preparing = false;
            if (!bytes || bytes->empty()) {
                // The last flag marks a picture that gave no bytes, as opposed to a failed upload.
                self->end(Outcome {false, {}, std::nullopt, true});
                return;
            }
            PostbbsModel::postbbsImageData(std::move(*bytes), [weak, position](bool ok, const ReplyResult& result) {
                if (auto batch = weak.lock()) {
                    batch->answer(position, ok, result);
                    // An answer makes room for the next picture.
                    if (batch->m_unanswered > 0)
                        --batch->m_unanswered;
                    batch->prepareMore();
                }
            });
            self->prepareMore();
        });
    });
}

std::string PictureUploadBatch::joined(const std::vector<std::string>& addresses)
{
    std::string out;
    for (const auto& address : addresses) {
        if (!out.empty())
            out += ",";
        out += address;
    }
    return out;
}

void PictureUploadBatch::answer(std::size_t position, bool ok, const ReplyResult& result)
{
    if (hasEnded() || position >= m_addresses.size())
        return;
    if (!ok) {
        end(Outcome {false, {}, result});
        return;
    }
    auto address = kit::jsonToText(kit::jsonValue(ReplyReader::replyOf(result), m_addressKey));
    if (!address || address->empty()) {
        // A picture the server does not name cannot go into the post.
        end(Outcome {false, {}, std::nullopt});
        return;
    }
    // A repeated answer replaces the address but is not counted again: answers for places 0, 0 and
    // 1 count as two.
    if (!m_addresses[position])
        ++m_answered;
    m_addresses[position] = *address;
    // The progress callback is skipped for the answer that completes the batch and for failures.
    if (m_answered < m_addresses.size()) {
        if (m_eachAnswer)
            m_eachAnswer();
        return;
    }
    Outcome outcome {true, {}, std::nullopt};
    // Every place is filled once the count reaches the size, so each can be dereferenced.
    for (auto& stored : m_addresses)
        outcome.addresses.push_back(*stored);
    end(std::move(outcome));
}

void PictureUploadBatch::end(Outcome outcome)
{
    // The batch may be let go by the callback: keep it until the callback is done with it.
    auto keep = shared_from_this();
    // Emptied before the call, so a callback that reenters the batch cannot be run a second time.
    Done done = std::move(m_done);
    m_done = nullptr;
    std::move(done)(std::move(outcome));
}

} // namespace mirel
