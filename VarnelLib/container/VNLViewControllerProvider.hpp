#pragma once

namespace varnel {

class VNLViewController;

// An application delegate that holds the application's web container.
class VNLViewControllerProvider {
public:
    virtual ~VNLViewControllerProvider() = default;
    virtual VNLViewController* viewController() const = 0;
};

} // namespace varnel
