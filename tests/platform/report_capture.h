// The report capture helpers now live with the other console capture helpers;
// this name stays for the tests that include it.
#pragma once
#include "tests/platform/console_capture.h"
