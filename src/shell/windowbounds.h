// The window bounds helpers live in the window layer (forms/windowbounds.h),
// shared by the main and the inspect window.
#pragma once

#include "forms/windowbounds.h"
