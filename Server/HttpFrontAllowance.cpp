#include "Server/HttpFront.h"

#include "Server/HttpFrontConnection.h"

#include <algorithm>

// The request bytes the front holds, in all and by client address, and the fair share that lets
// a client holding little in by refusing the unfinished requests of clients holding more.

namespace mirel::server {

void HttpFront::recount(Connection& c)
{
    std::size_t now = c.buffer.size() + c.chunkData.size();
    if (now >= c.counted)
        m_buffered += now - c.counted;
    else
        m_buffered -= c.counted - now;
    charge(c.client, now, c.counted);
    c.counted = now;
}

void HttpFront::charge(std::uint32_t client, std::size_t add, std::size_t remove)
{
    if (add == remove)
        return;
    std::lock_guard lock(m_clientMutex);
    std::size_t& held = m_clientBytes[client];
    held = held + add - remove;
    if (held == 0)
        m_clientBytes.erase(client);
}

std::size_t HttpFront::heldBy(std::uint32_t client) const
{
    std::lock_guard lock(m_clientMutex);
    auto it = m_clientBytes.find(client);
    return it == m_clientBytes.end() ? 0 : it->second;
}

bool HttpFront::makeRoom(Connection& c, std::size_t bytes)
{
    if (m_buffered + bytes <= m_limits.maxBufferedBytes)
        return true;
    std::size_t clients = 0, mine = 0;
    {
        std::lock_guard lock(m_clientMutex);
        clients = m_clientBytes.size();
        auto it = m_clientBytes.find(c.client);
        if (it == m_clientBytes.end())
            ++clients;
        else
            mine = it->second;
    }
    const std::size_t share = m_limits.maxBufferedBytes / std::max<std::size_t>(1, clients);
    if (mine + bytes > share)
        return false;
    // The largest unfinished requests of clients over their share go first. Requests a worker
    // is handling cannot be taken back: when they alone fill the allowance, the answer is no.
    while (m_buffered + bytes > m_limits.maxBufferedBytes) {
        Connection* victim = nullptr;
        for (auto& slot : m_connections) {
            if (slot && slot.get() != &c && !slot->lingering && slot->counted > 0 && slot->client != c.client
                && (!victim || slot->counted > victim->counted) && heldBy(slot->client) > share)
                victim = slot.get();
        }
        if (!victim)
            return false;
        refuse(*victim, 503, "the server holds too many requests at once; try again soon");
    }
    return true;
}

} // namespace mirel::server
