#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace varnel::platform {

struct Notification {
    std::string name;
    std::any object;
};

// Observers are called on the thread that posts, in the order they were added.
class NotificationCenter {
public:
    using Token = uint64_t;
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    Token addObserver(const std::string& name, Observer observer);
    void removeObserver(Token token);
    void post(const std::string& name, std::any object = {});

private:
    struct Entry {
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex m_mutex;
    std::map<Token, Entry> m_observers;
    Token m_nextToken = 1;
};

} // namespace varnel::platform
