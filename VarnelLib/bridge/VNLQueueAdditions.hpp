#pragma once

#include "platform/Json.hpp"

#include <optional>

namespace varnel {

// Queue operations on a JSON array; the front of the queue is index 0.
namespace VNLQueueAdditions {

void enqueue(Json& queue, Json value);
std::optional<Json> queueHead(const Json& queue);
std::optional<Json> dequeue(Json& queue);
std::optional<Json> pop(Json& queue);

} // namespace VNLQueueAdditions

} // namespace varnel
