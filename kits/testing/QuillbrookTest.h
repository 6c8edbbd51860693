#pragma once

// The headless test harness: an application on the headless display that a
// test drives with real input events, waits for, and reads the pixels of.
#include "HeadlessApp.h"
#include "Image.h"
