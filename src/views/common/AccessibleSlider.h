#pragma once

namespace sorvela {

// A slider that assistive technology reads in the numbers its user reads on screen: a
// standard slider, named by its accessible name, whose value, range and step are the ones
// given here; setting its value moves the slider as a drag does. For sliders Qt cannot
// read at all (drawn by hand) or reads in units of their own rather than the ones shown.
class AccessibleSlider {
public:
    struct Range {
        double lower;
        double upper;
        double step;
    };

    // The value as the screen shows it.
    virtual double shownValue() const = 0;
    virtual Range shownRange() const = 0;
    // Takes `value`, in the numbers shown, as the user's own choice.
    virtual void moveToShownValue(double value) = 0;

protected:
    // Tells Qt, once, how to find such sliders.
    AccessibleSlider();
    ~AccessibleSlider() = default;
    AccessibleSlider(const AccessibleSlider&) = delete;
    AccessibleSlider& operator=(const AccessibleSlider&) = delete;
};

}  // namespace sorvela
