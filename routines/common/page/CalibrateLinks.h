#pragma once
// The two "Calibrate model" boxes that exclude each other: the Regression I
// page's and the travel-demand page "Calibrate model"'s. When the user clicks
// one page's box, that page tells the other the box's new state; the other
// page changes its own box without calling back, so locking ends both ways.
// Each page finds the other through its owner by the other's link
// (CPageOwner::FindPageLink), without naming the other's tab.

// The travel-demand page "Calibrate model".
class CTripCalibrateLink {
public:
    virtual ~CTripCalibrateLink() = default;
    // Locked: clears and disables the page's own box; unlocked: frees it.
    virtual void SetCalibrateLocked(bool locked) = 0;
};

// The Regression I page.
class CRegressionCalibrateLink {
public:
    virtual ~CRegressionCalibrateLink() = default;
    // Locked: clears and disables the page's own box; unlocked: frees it.
    virtual void SetCalibrateMode(bool locked) = 0;
};
