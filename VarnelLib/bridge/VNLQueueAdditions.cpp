/*
 * Treats a JSON array as a queue with index 0 as its head. Reads of a non-array or empty queue
 * answer nothing, while enqueue first replaces a non-array with an empty array.
 */
#include "bridge/VNLQueueAdditions.hpp"

namespace varnel::VNLQueueAdditions {

void enqueue(Json& queue, Json value)
{
    if (!queue.is_array())
        queue = Json::array();
    queue.push_back(std::move(value));
}

std::optional<Json> queueHead(const Json& queue)
{
    if (!queue.is_array() || queue.empty())
        return std::nullopt;
    return queue.front();
}

std::optional<Json> dequeue(Json& queue)
{
    if (!queue.is_array() || queue.empty())
        return std::nullopt;
    Json head = std::move(queue.front());
    queue.erase(queue.begin());
    return head;
}

std::optional<Json> pop(Json& queue)
{
    // pop takes from the front as well, not the back.
    return dequeue(queue);
}

} // namespace varnel::VNLQueueAdditions
