#pragma once

namespace corvane {

// Lets screen readers read the dial's and the bars' values, and see the window as a frame. Safe to call more than
// once.
void installAccessibleControls();

} // namespace corvane
