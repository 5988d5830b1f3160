/*
 * Keeps a process-wide registry of named observers: addObserver hands out increasing tokens,
 * removeObserver drops one, and post calls every observer registered under a name without holding
 * the lock during the calls.
 */
#include "platform/NotificationCenter.hpp"

#include <vector>

namespace varnel::platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers that outlive static destruction may still remove themselves.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Tokens start at 1 and only grow, and the map is ordered by token, so iteration follows the
    // order of adding.
    Token token = m_nextToken++;
    m_observers.emplace(token, Entry { name, std::make_shared<Observer>(std::move(observer)) });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

void NotificationCenter::post(const std::string& name, std::any object)
{
    // Observers are copied out under the lock and called outside it, so they may add, remove or
    // post freely; ones added during a post are not called for it.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [token, entry] : m_observers)
            if (entry.name == name)
                matching.emplace_back(token, entry.observer);
    }
    const Notification notification { name, std::move(object) };
    for (const auto& [token, observer] : matching) {
        bool stillObserving;
        {
            std::lock_guard lock(m_mutex);
            // An observer removed by an earlier one in this same post is skipped; the shared
            // pointer keeps its function alive until the loop ends.
            stillObserving = m_observers.count(token) > 0;
        }
        if (stillObserving)
            (*observer)(notification);
    }
}

} // namespace varnel::platform
