// The text reader of FID data files.
#pragma once

#include "data/fiddata.h"

namespace orl {

// Reads the file named by ds.DataFileName and replaces the data set. Raises
// orl::Error subclasses; the state left behind on each failure is that of the
// documented failure table. Only regular files are read: a directory, FIFO or
// device raises AccessDeniedError at once.
void LoadFIDText(FIDDataSet& ds);

}  // namespace orl
