#pragma once

namespace varnel::platform {

// Decides whether the window turns its content to a new interface orientation (1 to 4), and
// hears when it has turned.
class InterfaceRotationDelegate {
public:
    virtual ~InterfaceRotationDelegate() = default;

    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) = 0;
    // Called after a turn with the orientation the window had before it.
    virtual void didRotateFromInterfaceOrientation(int fromOrientation) = 0;
};

} // namespace varnel::platform
