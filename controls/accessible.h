#pragma once

namespace corvane {

// Lets screen readers read the dial's and the bars' values. Safe to call more than once.
void installAccessibleControls();

} // namespace corvane
