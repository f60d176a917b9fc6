// The exception of the signal-processing library.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/apperror.h"

namespace orl::dsp {

// Every failure of dsp (invalid argument, a transform beyond the memory)
// raises DspError; what() is a complete English sentence fit for a message
// box.
class DspError : public AppError {
public:
    using AppError::AppError;
};

// Raises DspError unless the dwell time is a finite positive number of
// seconds.
inline void CheckDwell(double dwellSeconds) {
    if (!(std::isfinite(dwellSeconds) && dwellSeconds > 0.0))
        throw DspError("The dwell time must be a positive number of seconds.");
}

}  // namespace orl::dsp
