/*
 * Keeps one process-wide, mutex-guarded map from class names to maker functions; registerClass
 * fills it, hasClass and create read it, and create builds a fresh object through the stored
 * maker.
 */
#include "platform/ClassFactory.hpp"

#include <mutex>
#include <unordered_map>

namespace varnel::platform {

namespace {
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, ClassFactory::Maker> makers;
};
Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void ClassFactory::registerClass(const std::string& className, Maker maker)
{
    auto& classes = registry();
    std::lock_guard lock(classes.mutex);
    // A second registration under the same name replaces the earlier maker.
    classes.makers[className] = std::move(maker);
}

bool ClassFactory::hasClass(const std::string& className)
{
    auto& classes = registry();
    std::lock_guard lock(classes.mutex);
    return classes.makers.count(className) > 0;
}

std::unique_ptr<DynamicObject> ClassFactory::create(const std::string& className)
{
    Maker maker;
    {
        auto& classes = registry();
        std::lock_guard lock(classes.mutex);
        auto found = classes.makers.find(className);
        if (found == classes.makers.end())
            return nullptr;
        maker = found->second;
    }
    // The maker is copied and then called after the lock is released, so a maker may itself
    // register or create classes without deadlocking.
    return maker();
}

} // namespace varnel::platform
