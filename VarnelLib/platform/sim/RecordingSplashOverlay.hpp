/*
 * A splash overlay for tests: each add call appends a View record instead of drawing,
 * setViewHidden flips the hidden flag on records, and layout calls are only counted. Screen size,
 * status bar thickness and orientation are public fields a test sets before use.
 */
#pragma once

#include "platform/SplashOverlay.hpp"

#include <vector>

namespace varnel::platform {

// A splash overlay that keeps what it was asked to show, on a screen whose size a test sets.
class RecordingSplashOverlay : public SplashOverlay {
public:
    struct View {
        int tag = 0;
        std::optional<std::string> imagePath;
        std::optional<SpinnerStyle> spinnerStyle;
        Point centre;
        double rotation = 0;
        bool added = false;
        bool animating = false;
        bool hidden = false;
    };

    Size screenSize() const override { return screen; }
    double statusBarThickness() const override { return statusBar; }
    int statusBarOrientation() const override { return statusBarOrientationValue; }

    void addImageView(int tag, const std::optional<std::string>& imagePath, Point centre, double rotation) override
    {
        // Image views are recorded as added and not animating.
        views.push_back({ tag, imagePath, std::nullopt, centre, rotation, true, false, false });
    }
    void addSpinner(int tag, SpinnerStyle style, Point centre, bool added) override
    {
        // Spinners are always recorded as animating, with rotation 0, and keep the caller's added
        // flag.
        views.push_back({ tag, std::nullopt, style, centre, 0, added, true, false });
    }
    void setViewHidden(int tag, bool hidden) override
    {
        // Every record with the tag changes, since a tag may be recorded more than once.
        for (auto& view : views)
            if (view.tag == tag)
                view.hidden = hidden;
    }
    void layoutSubviews() override { ++layouts; }

    // Returns the first record with the tag, or null when none has it.
    const View* viewWithTag(int tag) const
    {
        for (const auto& view : views)
            if (view.tag == tag)
                return &view;
        return nullptr;
    }

    Size screen { 768, 1024 };
    double statusBar = 20;
    int statusBarOrientationValue = 1;
    std::vector<View> views;
    int layouts = 0;
};

} // namespace varnel::platform
