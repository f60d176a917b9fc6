/*
 * Frees the raw FID block; FIDCount, extremes and FIDNorm stay.
 */
#include "data/fiddata.h"

namespace orl {

void FIDDataSet::Release() {
    FIDData.reset();
    FilledCount = 0;
    // From here SaveFID1r raises NoDataToSaveError.
    LoadSucceeded = false;
}

}  // namespace orl
