#pragma once

#include <optional>
#include <string>

namespace varnel::platform {

// The spinner looks: large white, white and gray.
enum class SpinnerStyle { WhiteLarge = 0, White = 1, Gray = 2 };

struct Point {
    double x = 0;
    double y = 0;
};

struct Size {
    double width = 0;
    double height = 0;
};

// The surface above the web view that holds the launch image and its spinner, and what it
// knows of the screen it covers. Views are found again by their tags. Main thread only.
class SplashOverlay {
public:
    virtual ~SplashOverlay() = default;

    virtual Size screenSize() const = 0;
    virtual double statusBarThickness() const = 0;
    // The interface orientation the screen is shown in (1 to 4).
    virtual int statusBarOrientation() const = 0;

    // Lays an image view over the web view; with no image the view is empty. The rotation is
    // in radians, positive turning clockwise on screen.
    virtual void addImageView(int tag, const std::optional<std::string>& imagePath, Point centre, double rotation) = 0;
    // Makes a spinner; only an added one is laid over the web view. Every made spinner animates.
    virtual void addSpinner(int tag, SpinnerStyle style, Point centre, bool added) = 0;
    virtual void setViewHidden(int tag, bool hidden) = 0;
    virtual void layoutSubviews() = 0;
};

} // namespace varnel::platform
