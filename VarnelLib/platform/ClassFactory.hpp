#pragma once

#include <functional>
#include <memory>
#include <string>

namespace varnel::platform {

// Base of every object the factory can make, so that callers can test what they got.
class DynamicObject {
public:
    virtual ~DynamicObject() = default;
};

// Creates objects by class name, as a dynamic runtime does.
class ClassFactory {
public:
    using Maker = std::function<std::unique_ptr<DynamicObject>()>;

    static void registerClass(const std::string& className, Maker maker);
    template <typename T>
    static void registerClass(const std::string& className)
    {
        registerClass(className, [] { return std::make_unique<T>(); });
    }
    static bool hasClass(const std::string& className);
    // Nothing when no class of that name is registered.
    static std::unique_ptr<DynamicObject> create(const std::string& className);
};

} // namespace varnel::platform
